#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Settings/BasicKeyController.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "KALTO/Editors/SmoothDialog.h"
#include "KALTO/Properties/DesignObjectWidgetInterface.h"

#include <QWidget>
#include <cstdint>

class QHBoxLayout;
class QTimer;

namespace KALTO
{
class Button;
class DesignCommand;
class DesignObjectVisibleButton;
class DesignWidget;
class FilteringWidget;
class GridButton;
class QTModelManager;
class RibbonSubGroup;
class SelectionButtonFactory;
} // namespace KALTO


namespace KALTO
{
/// The panel of what the user has selected: it follows the model manager's selection, keeps the selected
/// objects as its targets, shows an information panel beside a "Tools" ribbon sub-group of commands, and
/// shows, enables and checks those commands to suit the targets. Other code adds buttons to every panel
/// through SelectionButtonFactory.
///
/// onSelectedSignal follows every selection change that added a target; when the last target goes the
/// panel empties itself at once and emits onClearSignal 300 ms later, unless targets arrived meanwhile.
/// Target updates are folded into at most one controls update per 100 ms; the information panel is only
/// recomputed when the list of target ids changed.
///
/// The panel owns, besides its Qt children, the object behind the Gridlines button, the smoothing,
/// filtering and gridlines dialogs (top-level windows made on first use) and its factory clones.
/// Its key controller ("Selection") binds Ctrl+Shift+S to Export and Delete to Delete.
/// User-interface thread only.
class SelectionWidget : public QWidget, public DesignObjectWidgetInterface, public BasicKeyController
{
    Q_OBJECT
    Q_INTERFACES(KALTO::DesignObjectWidgetInterface)

  public:
    enum SizeMode : std::uint32_t
    {
        e_auto = 0,
        e_horizontal = 1,
        e_vertical = 2,
        e_horizontal_untitled = 3,
        e_vertical_untitled = 4
    };

    SelectionWidget(QTModelManager* manager, QWidget* parent);
    ~SelectionWidget() override;

    // --- Setup -------------------------------------------------------------------------------------
    /// Ties the panel to an object type: selected objects are taken as their nearest ancestor of it.
    void setSelectionType(String const& type);
    [[nodiscard]] String const& selectionType() const { return m_selection_type; }
    void setSizeMode(SizeMode mode);
    [[nodiscard]] SizeMode sizeMode() const { return m_size_mode; }
    /// Installs one more extra-button factory (the panel owns it) unless its id is installed already,
    /// in which case the factory is deleted. Its buttons appear at the next controls update.
    void addFactory(SelectionButtonFactory* factory);

    // --- Targets -----------------------------------------------------------------------------------
    /// Drops all targets and resets the controls.
    void clear();
    /// Brings every button up to date with the targets.
    void updateControls();
    /// Hands the targets to the dependent widgets after the target set changed.
    void updateSelected();
    /// The same as onSelectedSlot with the one id, selected.
    void onAddedSlot(UUID id);
    void onTargetUpdated(UUID id) override;
    /// A target changed: schedules one controls update when the change matters.
    void onTargetUpdatedSlot(UUID id);

    // --- Queries -----------------------------------------------------------------------------------
    /// Whether the panel can take the object.
    [[nodiscard]] bool canShow(UUID id) const;
    /// Whether the panel shows the object.
    [[nodiscard]] bool isShowing(UUID id) const;

    // --- Keys --------------------------------------------------------------------------------------
    bool processKeyEvent(String const& command, KeyEvent const& event, DesignObjectLookup* lookup,
                         Camera* camera) override;
    using BasicKeyController::processKeyEvent;
    void resetKeyControllerToDefaults() override;

    // --- Parts (for the window manager and tests) --------------------------------------------------
    [[nodiscard]] DesignWidget* designWidget() const { return m_design_widget; }
    [[nodiscard]] RibbonSubGroup* ribbonGroup() const { return m_ribbon_group; }
    [[nodiscard]] DesignObjectVisibleButton* visibleButton() const { return m_visible_button; }
    [[nodiscard]] GridButton* gridButton() const { return m_grid_button; }
    [[nodiscard]] SmoothDialog* smoothDialog() const { return m_smooth_dialog; }
    [[nodiscard]] FilteringWidget* filteringDialog() const { return m_filtering_dialog; }
    [[nodiscard]] Time lastControlsUpdate() const { return m_last_update; }
    /// How many controls updates with targets ran.
    [[nodiscard]] std::uint64_t controlsUpdateCount() const { return m_controls_updates; }

    bool event(QEvent* event) override;

  signals:
    void onSelectedSignal();
    void onClearSignal();

  public slots:
    /// The selection of these ids changed.
    void onSelectedSlot(Buffer<UUID> selected, bool is_selected);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    /// Builds the information panel and all command buttons; called once by the constructor.
    void createGroup();

  private:
    void updateTitle();
    void startClearSignalTimer();
    void stopClearSignalTimer();
    void startUpdateSignalTimer();
    void stopUpdateSignalTimer();
    void applyOrientation();
    /// Whether a selection type ties the panel.
    [[nodiscard]] bool isTied() const;
    [[nodiscard]] Buffer<DynamicPointer<QTDesignObject>> targetList() const;
    [[nodiscard]] QString noTargetTitle() const;
    Button* addCommandButton(char const* text, char const* icon, std::function<void(Button*)> click);
    void postToTargets(DynamicPointer<DesignCommand> const& command);
    void postMaterialCommand(std::uint32_t property, bool on);
    void explodeOrGroup();
    void showSmoothing(Button* origin);
    void showFiltering(Button* origin);

    SizeMode m_size_mode = e_auto;
    Dictionary<UUID, Buffer<Button*>> m_factory_buttons;
    Dictionary<UUID, SelectionButtonFactory*> m_factories;
    DesignObjectVisibleButton* m_visible_button = nullptr;
    Button* m_invert = nullptr;
    Button* m_delete = nullptr;
    Button* m_export = nullptr;
    Button* m_smooth = nullptr;
    Button* m_fill_holes = nullptr;
    Button* m_wireframe = nullptr;
    Button* m_two_sided = nullptr;
    Button* m_gridlines = nullptr;
    Button* m_register = nullptr;
    Button* m_geo_reference = nullptr;
    Button* m_explode = nullptr;
    Button* m_filter = nullptr;
    GridButton* m_grid_button = nullptr;
    Time m_last_update;
    DesignWidget* m_design_widget = nullptr;
    QTModelManager* m_manager;
    FilteringWidget* m_filtering_dialog = nullptr;
    SmoothDialog* m_smooth_dialog = nullptr;
    RibbonSubGroup* m_ribbon_group;
    String m_selection_type;
    QHBoxLayout* m_layout = nullptr;
    QTimer* m_clear_timer = nullptr;
    QTimer* m_update_timer = nullptr;
    std::uint64_t m_controls_updates = 0;
    bool m_in_intake = false;
    bool m_design_fresh = false;
};
} // namespace KALTO
