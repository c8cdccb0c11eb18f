#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Controllers/GeometryMaker.h"
#include "Outside/Widgets/Containers/RelocatableQPointer.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>

class QHideEvent;
class Ui_DrawTool;

namespace KALTO
{
class Button;
class DesignWidget;
class Editor;
class QTModelManager;
class QTResourceListener;
class Ribbon;
class RibbonGroup;

/// The draw tools: one GeometryMaker, driven by checkable tool buttons in the panel's own (local) ribbon and
/// in every ribbon group handed to setupRibbon. Every button change goes through the maker's one create mode,
/// so all ribbons always show the same checked and enabled tool. While a tool is active the model being
/// drawn stays selected and is shown in the information panel (or in the custom draw widget registered for
/// the tool), the views' cursor follows the snap kind, and requestVisibleSignal(true) asks for the dock.
///
/// The maker is registered as mouse and key controller under the panel's own id for the panel's lifetime.
/// Its callbacks may come on any thread: they only post work (coalesced) to the panel, which drops it once
/// the panel is gone. User-interface thread only otherwise.
class DrawCommandsWidget : public QWidget
{
    Q_OBJECT

  public:
    DrawCommandsWidget(QTModelManager* manager, QWidget* parent);
    ~DrawCommandsWidget() override;

    // --- Ribbons ------------------------------------------------------------------------------------------
    /// Adds a row of tool buttons (2D tools and/or solids) and the Step buttons to the group, then refreshes.
    void setupRibbon(RibbonGroup* group, bool add_2d, bool add_3d);
    /// Finish and Clear in the group's "Step" sub-group.
    void setupRibbonStep(RibbonGroup* group);
    /// With false brings the local ribbon's "Active" group forward; with true does nothing.
    void showLocalRibbon(bool touch);

    // --- Tools --------------------------------------------------------------------------------------------
    void setControl(GeometryMaker::GeometryCreateMode mode);
    /// Enables or disables every tool button (Finish and Clear keep their own rules).
    void setControlEnabled(bool enabled);
    /// Unchecks every tool, finishes (true) or cancels the maker's drawing and sets the create mode to 0.
    void removeControl(bool finish);
    [[nodiscard]] GeometryMaker::GeometryCreateMode mode() const;

    /// The widget shown instead of the information panel while the mode is active; held weakly. A later
    /// registration replaces the record, the earlier widget stays a page.
    void addCustomDrawWidget(GeometryMaker::GeometryCreateMode mode, Editor* widget);
    void removeCustomDrawWidget(GeometryMaker::GeometryCreateMode mode);

    [[nodiscard]] GeometryMaker& geometryMaker() { return m_maker; }
    [[nodiscard]] Ribbon* localRibbon() const { return m_ribbon; }
    [[nodiscard]] DesignWidget* informationPanel() const { return m_info; }
    [[nodiscard]] UUID const& controllerID() const { return m_controller_id; }

  signals:
    bool requestVisibleSignal(bool visible);
    void controlModeSet(GeometryMaker::GeometryCreateMode mode);

  protected slots:
    void onSelectedSlot(Buffer<UUID> ids, bool is_selected);
    void onDeletedSlot(UUID id);
    void setStep(std::uint32_t step, GeometryMaker::GeometrySpecMode mode);

  protected:
    void setupRibbon();
    void setupRibbon2D(std::uint32_t row, RibbonGroup* group);
    void setupRibbon3D(std::uint32_t row, RibbonGroup* group);
    void refreshUI(bool force);
    void updateSnapIcon();
    void updateSpecificContainer();
    [[nodiscard]] static TranslatedString specText(GeometryMaker::GeometrySpecMode mode);
    [[nodiscard]] static String specIcon(GeometryMaker::GeometrySpecMode mode);
    void hideEvent(QHideEvent* event) override;

  private:
    struct ToolEntry;
    void addTools(std::uint32_t row, RibbonGroup* group, TranslatedString const& sub_group, ToolEntry const* begin,
                  ToolEntry const* end);
    void onModeChanged();
    void onCommandLockChanged();
    /// Posts one refresh to the panel unless one is on its way.
    void postRefresh();
    [[nodiscard]] bool controlsAllowed() const;

    Dictionary<GeometryMaker::GeometryCreateMode, QPointer<Editor>> m_custom_widgets;
    GeometryMaker m_maker;
    QTModelManager* m_manager;
    DesignWidget* m_info = nullptr;
    Ui_DrawTool* m_ui = nullptr;
    Ribbon* m_ribbon = nullptr;
    /// Guarded: a ribbon group may go before the panel.
    Buffer<Buffer<QPointer<Button>>> m_tool_rows;
    QTResourceListener* m_lock_listener = nullptr;
    QTResourceListener* m_mode_listener = nullptr;
    QTResourceListener* m_snap_listener = nullptr;
    GeometryMaker::GeometryCreateMode m_cached_mode = GeometryMaker::NO_TOOL;
    UUID m_controller_id;
    Buffer<QPointer<Button>> m_finish_buttons;
    Buffer<QPointer<Button>> m_clear_buttons;
    bool m_controls_enabled = true;
    std::atomic<bool> m_refresh_posted{false};
};
} // namespace KALTO
