#pragma once

#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Formats/FileFormat.h"
#include "Outside/Design/Controllers/MeasurementManager.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Ui_MeasurementToolsUI;

namespace KALTO
{
class Button;
class Model;
class QTModelManager;
class QTResourceListener;
class RibbonGroup;

/// The measure panel: drives one MeasurementManager (points, distances, angles, cross sections) for the
/// model manager, shows and edits its options, lists the point and distance measurements of the current
/// measurement group, and keeps its own buttons and those of every ribbon it filled in the manager's mode.
///
/// The manager is registered with the camera manager as a mouse controller for the panel's lifetime, so the
/// views' clicks measure while a mode other than 0 is set. Every ribbon set holds five slots indexed by mode
/// (slot 0 empty); the buttons belong to the ribbon sub-groups that received them. The manager's callbacks
/// may come from any thread: a change posts one refresh to the user-interface thread however many arrive
/// before it runs; everything else runs on the user-interface thread.
class MeasurementCommandsWidget : public QWidget
{
    Q_OBJECT

  public:
    MeasurementCommandsWidget(QTModelManager* model_manager, QWidget* parent = nullptr);
    ~MeasurementCommandsWidget() override;

    // --- Mode ---------------------------------------------------------------------------------------
    [[nodiscard]] MeasurementManager::MeasureMode mode() const;
    /// Switches the manager's mode when it differs (its listeners are told).
    void setControl(MeasurementManager::MeasureMode mode);
    /// Enables or disables every ribbon mode button, when the flag changes.
    void setControlEnabled(bool enabled);
    /// Stops measuring: empties both tables, unchecks every ribbon mode button, mode 0, releases the manager.
    void removeControl();

    // --- Group --------------------------------------------------------------------------------------
    /// Makes the model the current measurement group and lists its measurements.
    void setRootModel(Model const& group);
    /// Whether the model manager holds a valid "measurement_group" model of the id.
    [[nodiscard]] bool canHandle(UUID const& id) const;
    [[nodiscard]] UUID rootModelID() const;

    // --- Ribbons ------------------------------------------------------------------------------------
    /// Adds the "Measurements" buttons to the group, and the "Step" buttons when with_step is set.
    void setupRibbon(RibbonGroup* group, bool with_step);
    /// Adds "Export" and "Clear" to the group's "Step" sub-group.
    void setupRibbonStep(RibbonGroup* group);
    void setDefaultExportFormat(FileFormat const& format, bool export_group_only);

    // --- Parts (for the window manager and tests) -------------------------------------------------
    [[nodiscard]] Ui_MeasurementToolsUI* form() const { return m_ui.get(); }
    [[nodiscard]] MeasurementManager& measurementManager() { return m_manager; }
    /// The icon name of a mode: "kalto" for 0 and any unknown value.
    [[nodiscard]] static String modeIcon(MeasurementManager::MeasureMode mode);

  signals:
    /// After each mode change other than to 0, asks the host to show the panel.
    bool requestVisibleSignal(bool visible);
    void controlModeSet(MeasurementManager::MeasureMode mode);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void setupRibbon(unsigned index, RibbonGroup* group);
    /// Re-applies the mode to the buttons only when it differs from the mode last shown, unless forced.
    void refreshUI(bool force);

  private:
    // The ribbons own their buttons and may go first: the panel holds them guarded.
    using RibbonSet = std::array<QPointer<Button>, 5>;
    using ButtonList = std::vector<QPointer<Button>>;
    struct Refresh;

    void onModeChanged();
    void applyCommandLock();
    void exportGroup(Button* origin, bool from_panel);
    void addAnnotation();
    void showGroupName();
    void namingEdited(bool point);
    void markerEdited(bool point);
    void setupCombos();
    void setupTables(bool with_projection);

    std::vector<RibbonSet> m_ribbon_sets;
    ButtonList m_export_buttons;
    ButtonList m_clear_buttons;
    ButtonList m_finish_buttons;
    MeasurementManager m_manager;
    QTModelManager* m_model_manager;
    std::unique_ptr<Ui_MeasurementToolsUI> m_ui;
    QTResourceListener* m_command_lock_listener;
    MeasurementManager::MeasureMode m_last_mode = MeasurementManager::NO_MEASURE;
    FileFormat m_default_export_format;
    bool m_control_enabled = true;
    bool m_export_group_only = true;
    UUID m_controller_id;
    std::shared_ptr<Refresh> m_refresh;
};
} // namespace KALTO
