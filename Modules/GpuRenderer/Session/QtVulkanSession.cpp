#include "Modules/GpuRenderer/Session/QtVulkanSession.h"

#include "Base/Settings/ResourceResolver.h"
#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Shaders/SpirvCode.h"
#include "Modules/GpuRenderer/Shaders/VulkanShader.h"

#include <QFile>
#include <cstring>

namespace KALTO
{
QtVulkanSession::QtVulkanSession(DynamicPointer<VulkanDevice> const& device) : VulkanSession(device) {}

void QtVulkanSession::readShader(String const& name)
{
    // The callback holds the shader manager, not the session: a resolver that answers late finds it alive.
    DynamicPointer<VulkanShaderManager> const shaders = shaderManager();
    void const* const sessionKey = this;
    Buffer<String> const& variants = ShaderVariantNames();
    for (int index = 0; index < 6; ++index)
    {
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
                WLock lock(sessionKey);
                shaders->setShaderCode(shaderName, index, code);
            },
            false);
    }
}
} // namespace KALTO
