/*
 * Supplies a Vulkan session with SPIR-V from the program's resources and returns display toggles
 * to materials whose pipelines could not be built. Both jobs finish in callbacks that may run
 * after the calling method has returned, so each callback captures what it needs by value. Shader
 * bytes go from resolver to file to validity check, and reach the shader manager only under the
 * session's lock. Toggles are posted to the thread of the design lookup and written there under
 * the scene's write lock.
 */
#include "Modules/GpuRenderer/Session/QtVulkanSession.h"

#include "Base/Settings/ResourceResolver.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Modules/GpuRenderer/Shaders/SpirvCode.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QFile>
#include <QObject>
#include <cstring>

namespace KALTO
{
QtVulkanSession::QtVulkanSession(DynamicPointer<VulkanDevice> const& device) : VulkanSession(device) {}

void QtVulkanSession::readShader(String const& name)
{
    // The callback holds the shader manager, not the session: a resolver that answers late finds it alive.
    DynamicPointer<VulkanShaderManager> const shaders = shaderManager();
    // Kept as a plain address because the callback only needs it as the lock key, the same one the
    // session's own methods lock on.
    void const* const sessionKey = this;
    Buffer<String> const& variants = ShaderVariantNames();
    for (int index = 0; index < 6; ++index)
    {
        // The position in ShaderVariantNames is also the slot number: name "A" with index 2 reads
        // "Shaders/A/" plus the third variant name plus ".spv" and fills slot 2. Reordering the
        // names would therefore put code into the wrong slots.
        String const path = String("Shaders/") + name + String("/") + variants[index] + String(".spv");
        String const shaderName = name;
        ResourceResolver::ResolveResource(
            path,
            [shaders, shaderName, index, sessionKey](bool found, String const& resolved)
            {
                if (!found || resolved.isEmpty())
                    return;
                QFile file(QString::fromUtf8(resolved.c_str(), int(resolved.size())));
                if (!file.open(QIODevice::ReadOnly))
                    return;
                // The size is taken before reading so that a short read shows up as a mismatch
                // below.
                qint64 const expected = file.size();
                QByteArray const bytes = file.readAll();
                // Only what was read, and only when it is the whole file and SPIR-V.
                if (bytes.isEmpty() || bytes.size() != expected)
                    return;
                Buffer<std::uint8_t> code;
                code.setSize(std::uint32_t(bytes.size()));
                std::memcpy(code.data(), bytes.constData(), std::size_t(bytes.size()));
                if (!IsValidSpirvCode(code.data(), code.size()))
                    return;
                // Taken only for the store; resolving, reading and checking the file run without
                // blocking the session.
                WLock lock(sessionKey);
                shaders->setShaderCode(shaderName, index, code);
            },
            false);
    }
}

void QtVulkanSession::putBackToggles(std::vector<DrawnToggles> const& toggles, DesignObjectLookup* lookup)
{
    // The lookup serves as the receiver of the posted call, which needs a QObject. A null lookup,
    // or one that is no QObject, gives null here and the toggles are dropped.
    auto* const owner = dynamic_cast<QObject*>(lookup);
    if (owner == nullptr)
        return;
    // createRenderPipelines reaches this while createPipeline still holds the scene's read lock,
    // so the write lock is left to the posted call. The list is copied because the caller's is a
    // local variable.
    QTTools::postToThread(
        [toggles, lookup]
        {
            WLock const lock = lookup->writeLock();
            Time const now = Time::SystemTime();
            for (DrawnToggles const& toggle : toggles)
            {
                // The material may have been deleted between posting and running.
                if (!lookup->hasMaterialID(toggle.material.uuid()))
                    continue;
                unsigned const wire = Material::PropertyCell(Material::WIREFRAME);
                unsigned const sides = Material::PropertyCell(Material::TWO_SIDED);
                // Only a value that differs is written, while the modified time below is stamped
                // in either case.
                if (toggle.material.getProperty<bool>(wire) != toggle.wireframe)
                    toggle.material.setProperty(wire, toggle.wireframe);
                if (toggle.material.getProperty<bool>(sides) != toggle.two_sided)
                    toggle.material.setProperty(sides, toggle.two_sided);
                toggle.material.updateModifiedTime(now);
            }
        },
        owner);
}
} // namespace KALTO
