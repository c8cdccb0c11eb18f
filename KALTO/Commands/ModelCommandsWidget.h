#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/SoftwareServiceManager.h"
#include "Base/Text/UUID.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Widgets/Containers/RelocatableQPointer.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>

class QTimer;

namespace KALTO
{
class Button;
class ModelOffsetCommandWidget;
class QCustomLabel;
class QCustomStackedWidget;
class QTModelManager;
class QTResourceListener;
class RibbonGroup;
class RibbonSubGroup;
class SelectionController;
class VertexOffsetWidget;

/// The interactive model edit commands of the lookup's edit controller: command and grip-mode buttons in
/// every ribbon group handed to it, the selection mode, inclusion and mask controls in its own ribbon group,
/// and the option page of the running command (Translate: the offset options; Vertex Offset: the vertex
/// offset panel; other commands: the active model function's option widget; else an empty page).
///
/// The edit mode of the controller is the panel's state: every ribbon shows its button checked, and after
/// every change controlModeSet and requestVisibleSignal follow. While another party holds the command lock
/// only the running command's button stays enabled. The controllers' callbacks may come on any thread; they
/// post one refresh at a time to the panel, and work posted to a panel that is gone is dropped. The panel
/// registers the edit controller as mouse and key controller under its own id for its lifetime.
/// User-interface thread only otherwise.
class ModelCommandsWidget : public QWidget, public SoftwareServiceManager
{
    Q_OBJECT

  public:
    ModelCommandsWidget(QTModelManager* model_manager, QWidget* parent);
    ~ModelCommandsWidget() override;

    // --- Ribbons ------------------------------------------------------------------------------------------
    /// The "Transform" and "Selection" commands and one button per model function; then a forced refresh.
    void setupCommandModeRibbon(RibbonGroup* group);
    /// The "Grips" buttons, checked by the controller's grip flags.
    void setupGripModeRibbon(RibbonGroup* group);

    // --- Commands -----------------------------------------------------------------------------------------
    void setControl(ModelEditController::ModelEditMode mode);
    /// Activates the model function with that id; an id the controller does not hold does nothing.
    void setControl(UUID const& function);
    void setControlEnabled(bool enabled);
    /// Finishes (true) or cancels the running command, then the mode becomes 0.
    void removeControl(bool finish);
    void updateCheckedButtons();

    [[nodiscard]] UUID const& controllerID() const { return m_controller_id; }
    [[nodiscard]] QCustomStackedWidget* optionStack() const { return m_option_stack; }
    [[nodiscard]] ModelOffsetCommandWidget* offsetOptions() const { return m_offset_options; }
    [[nodiscard]] RibbonGroup* localRibbonGroup() const { return m_local_group; }

  signals:
    void controlModeSet(ModelEditController::ModelEditMode mode);
    void requestVisibleSignal(bool visible);

  protected slots:
    void onSelectedSlot(Buffer<UUID> ids, bool selected);

  protected:
    void init();
    void refreshUI(bool force);
    void updateSelectionMode(bool force);
    void refreshButtonEnabled();
    void refreshMaskWidgets();
    void setupForOffsetCommand();
    void setupForVertexOffsetCommand();

  private:
    /// Posts one refresh to the panel unless one is on its way.
    void postRefresh();
    void onModeChanged();
    void onGripFlagsChanged();
    void onCommandLockChanged();
    void onCommandClicked(ModelEditController::ModelEditMode mode, bool checked);
    void onGripClicked(std::uint8_t slot, bool checked);
    void onMaskHovered(std::uint32_t index, bool hovered);
    void showPage(QWidget* page);
    void showPage(int index);
    /// Ends the running command with the controller's finish, then mode 0.
    void finishCommand();

    QTModelManager* m_manager;
    DynamicPointer<ModelEditController> m_controller;
    DynamicPointer<SelectionController> m_selection;
    // Buttons belong to their ribbon sub-groups, which may go before the panel.
    Buffer<Buffer<QPointer<Button>>> m_command_tables;
    Buffer<Buffer<QPointer<Button>>> m_grip_tables;
    Buffer<Dictionary<UUID, QPointer<Button>>> m_function_tables;
    Buffer<Button*> m_selection_buttons;
    RibbonSubGroup* m_selection_group = nullptr;
    Buffer<RibbonSubGroup*> m_inclusion_groups;
    RibbonSubGroup* m_masks_group = nullptr;
    Buffer<Button*> m_mask_buttons;
    RibbonGroup* m_local_group = nullptr;
    QTResourceListener* m_lock_listener = nullptr;
    QTResourceListener* m_mode_listener = nullptr;
    QTResourceListener* m_grip_listener = nullptr;
    UUID m_controller_id;
    QTimer* m_highlight_timer = nullptr;
    std::uint32_t m_hovered_mask = 0xFFFFFFFF;
    QCustomStackedWidget* m_option_stack = nullptr;
    ModelOffsetCommandWidget* m_offset_options = nullptr;
    /// The model the offset page was last set up for.
    UUID m_offset_model;
    VertexOffsetWidget* m_vertex_offset = nullptr;
    QCustomLabel* m_hint = nullptr;
    std::uint32_t m_cached_mode = 0;
    std::uint32_t m_cached_sub_selection = 0;
    bool m_controls_enabled = true;
    bool m_cached_inversion = false;
    std::atomic<bool> m_refresh_posted{false};
};
} // namespace KALTO
