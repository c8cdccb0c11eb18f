/*
 * Each dial picture makes a round trip: a setter or a refresh signal leads to makeRequest, which
 * fills a capture and hands it to the graphics manager, and the finished image comes back through
 * a callback that posts to the user-interface thread, where showPicture puts it on the dial. The
 * setters store their value before asking, because makeRequest reads targets, included objects and
 * snap locations from the members at that moment. Requests for several dials pass through
 * requestDialsInUse, which skips dials whose bit in the mask is off.
 */
#include "KALTO/Editors/ModelOrientationEditor.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Containers/DynamicPointer.h"
#include "KALTO/Graphics/CaptureInfo.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QPixmap>
#include <QPointer>
#include <algorithm>

namespace KALTO
{
namespace
{
// The capture background: white, fully transparent, as the capture reads it (alpha in the top byte).
constexpr std::uint32_t OrientationPreviewBackground()
{
    // The input has red in its top byte and alpha in its lowest, so the shifts below reorder it:
    // 0xFFFFFF00 becomes 0x00FFFFFF.
    constexpr RGBColor color = RGBColor::CreateRGBA32BitColor(0xFFFFFF00u);
    return std::uint32_t(color.a) << 24 | std::uint32_t(color.r) << 16 | std::uint32_t(color.g) << 8 | color.b;
}
} // namespace

ModelOrientationEditor::ModelOrientationEditor(QWidget* parent) : OrientationEditor(parent)
{
    m_mask_listener = new QTResourceListener([this] { requestDialsInUse(); }, this);
    dial_mask.addListener(m_mask_listener);
}

ModelOrientationEditor::~ModelOrientationEditor()
{
    // Detached before the base's mask goes, so that no change reaches a half-destroyed editor.
    delete m_mask_listener;
    m_mask_listener = nullptr;
}

// The manager is kept as a plain pointer and not owned, so it has to be replaced or set to null
// here before it is destroyed.
void ModelOrientationEditor::setManager(QTModelManager* manager)
{
    // Connecting the same manager twice would run the slot twice for one refresh.
    if (m_manager == manager)
        return;
    if (m_manager != nullptr)
        disconnect(m_manager, &QTModelManager::onRefreshObject, this, &ModelOrientationEditor::modelUpdatedSlot);
    m_manager = manager;
    if (m_manager != nullptr)
        connect(m_manager, &QTModelManager::onRefreshObject, this, &ModelOrientationEditor::modelUpdatedSlot);
}

void ModelOrientationEditor::setTargetObject(UUID const& id)
{
    for (UUID& target : m_targets)
        target = id;
    requestDialsInUse();
}

// Unlike the overload for all dials, this asks for dial i without looking at the mask.
void ModelOrientationEditor::setTargetObject(unsigned char i, UUID const& id)
{
    if (i >= 3)
        return;
    m_targets[i] = id;
    makeRequest(i);
}

void ModelOrientationEditor::setIncludedObjects(Buffer<UUID> const& ids)
{
    m_common_included = ids;
    requestDialsInUse();
}

void ModelOrientationEditor::setIncludedObject(unsigned char i, Buffer<UUID> const& ids)
{
    if (i >= 3)
        return;
    m_included[i] = ids;
    makeRequest(i);
}

void ModelOrientationEditor::updateFromModel()
{
    requestDialsInUse();
}

// One match asks again for all dials in use, not just the matching one. A refresh of an included
// object that is no target does nothing here.
void ModelOrientationEditor::modelUpdatedSlot(UUID id)
{
    if (id == m_targets[0] || id == m_targets[1] || id == m_targets[2])
        requestDialsInUse();
}

// The dial number keeps requests apart when several dials show the same target.
UUID ModelOrientationEditor::getUUID(unsigned char i) const
{
    return UUID::CreateUUID("ModelOrientationEditor").appendUUID(m_targets[i]).appendUUID(int(i));
}

void ModelOrientationEditor::requestDialsInUse()
{
    BitFlag const mask = dial_mask.get();
    for (unsigned char i = 0; i < 3; ++i)
        if (mask.hasBit(i))
            makeRequest(i);
}

void ModelOrientationEditor::makeRequest(unsigned char i)
{
    // The index is tested first, so m_targets is not read out of range. Callers need no checks of
    // their own.
    if (i >= 3 || m_manager == nullptr || m_targets[i] == UUID())
        return;
    QCustomDial* dial = getUIDial(i);
    // The picture is square, as wide as the dial's shorter side but at least 128: a dial of 200 by
    // 150 gives 150, one of 60 by 40 gives 128, and so does a missing dial. The inner maximum
    // keeps a negative size from turning into a huge unsigned number.
    std::uint32_t const side =
        std::max(128u, dial == nullptr ? 0u : std::uint32_t(std::max(0, std::min(dial->width(), dial->height()))));

    DynamicPointer<CaptureInfo> capture(new CaptureInfo());
    capture->size = Vector<2, std::uint32_t>{side, side};
    capture->referenceSize = double(side);
    capture->orientation = Vector<3, double>{0.0, 0.0, 0.0};
    capture->snapLocation = SnapLocation(std::int32_t(m_snap_locations[i]));
    capture->object = m_targets[i];
    // The common list is copied, so adding the dial's own objects leaves m_common_included as it
    // was.
    capture->models = m_common_included;
    for (UUID const& id : m_included[i])
        capture->models.add(id);
    capture->background = OrientationPreviewBackground();
    capture->orthographic = true;
    // Cropping is left to the callback, which runs AutoCrop on the finished image.
    capture->autoCrop = false;
    capture->id = getUUID(i);
    // The answer comes on the capture thread: only the image is touched there. The editor may be deleted
    // meanwhile, so the capture thread never dereferences it: the guard is read on the user-interface thread,
    // which drops the picture once the editor is gone, and the pixmap is made there, where Qt allows it.
    QPointer<ModelOrientationEditor> self(this);
    capture->callback = [self, i](QImage const& image)
    {
        QImage cropped = QTIconManager::AutoCrop(image, 0, false);
        QTTools::postToThread(
            [self, i, cropped]()
            {
                if (self)
                    self->showPicture(i, cropped);
            });
    };

    GraphicsManagerBase* graphics = m_manager->graphicsManager();
    if (graphics == nullptr)
        return;
    graphics->requestCapture(capture);
}

void ModelOrientationEditor::showPicture(unsigned char i, QImage const& image)
{
    if (QCustomDial* dial = getUIDial(i))
        dial->setIcon(QPixmap::fromImage(image), true, false);
}
} // namespace KALTO
