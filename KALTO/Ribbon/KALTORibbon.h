#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Settings/BasicKeyController.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"

#include <QWidget>
#include <cstdint>
#include <functional>

namespace KALTO
{
class Button;
class ColorChooserButton;
class MainWindow;
class QTModelManager;
class QTResourceListener;
class Ribbon;
class RibbonGroup;
class RibbonSubGroup;
class QTWindowManager;
class WindowManager;
struct RibbonControlStates;

/// Which controls of the main ribbon are shown. A plain value; the View group is hidden by default.
struct KALTORibbonOptions
{
    /// When a control is shown.
    enum RibbonShowMode : std::uint32_t
    {
        e_show = 0,
        e_hide = 1,
        e_automatic = 2
    };

    std::uint32_t show_general = e_automatic;
    std::uint32_t show_file = e_automatic;
    std::uint32_t show_view = e_hide;
    std::uint32_t show_draw = e_automatic;
    std::uint32_t show_edit = e_automatic;
    std::uint32_t show_measure = e_automatic;
    std::uint32_t show_layers = e_automatic;
    std::uint32_t show_main_button = e_automatic;
    std::uint32_t show_save = e_automatic;
    std::uint32_t show_save_as = e_automatic;
    std::uint32_t show_color_theme = e_automatic;
    std::uint32_t show_touch_desktop = e_automatic;
    /// Reserved: no control uses it.
    std::uint32_t show_reports = e_automatic;
    std::uint32_t show_about = e_automatic;
    std::uint32_t show_browse = e_automatic;
    std::uint32_t show_log = e_automatic;
    std::uint32_t show_wifi = e_automatic;
    std::uint32_t show_exit = e_automatic;
};

/// The ribbon of a main window: a dock holding the widget-library ribbon with the Home, View, Edit, Draw
/// and Measure groups, the product, undo and redo buttons and the layer chooser, and the key controller
/// "Main Actions" of its commands. Some buttons and groups exist only when the window manager is the
/// main window manager.
class KALTORibbon : public QCustomDockWidget, public BasicKeyController
{
    Q_OBJECT
    // Shows the Home tab of every window once start-up ends.
    friend class QTWindowManager;

  public:
    /// The content widget: while vertical, half the width of its screen.
    class KALTORibbonWidget : public QWidget
    {
      public:
        explicit KALTORibbonWidget(QWidget* parent = nullptr);
        [[nodiscard]] QSize sizeHint() const override;

        bool vertical = false;
    };

    KALTORibbon(MainWindow* window, WindowManager* window_manager, QTModelManager* model_manager, RibbonArea area);
    KALTORibbon(WindowManager* window_manager, QTModelManager* model_manager, RibbonArea area);
    ~KALTORibbon() override;
    KALTORibbon(KALTORibbon const&) = delete;
    KALTORibbon& operator=(KALTORibbon const&) = delete;

    // --- Key commands ------------------------------------------------------------------------------
    /// Also ends the press of a command whose key is let go after its modifiers (Ctrl released first).
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;
    bool processKeyEvent(String const& command, KeyEvent const& event, DesignObjectLookup* lookup,
                         Camera* camera) override;
    void resetKeyControllerToDefaults() override;

    // --- Options and state -------------------------------------------------------------------------
    void setRibbonOptions(KALTORibbonOptions const& options);
    [[nodiscard]] KALTORibbonOptions const& options() const { return m_options; }
    [[nodiscard]] Ribbon* ribbon() const { return m_ribbon; }
    void setIsVertical(bool vertical);
    void setSceneVisible(bool visible);
    void setup();
    void setMainButtonCallback(std::function<void(PopupInfo const&)> const& callback);
    void addLeftWidget(QWidget* widget);
    void addRightWidget(QWidget* widget);
    /// Adds a button to the General sub-group of Home (kept until that group exists).
    void addButtonToGeneralHome(Button* button, bool follow_scene);
    /// Adds a button to the File sub-group of Home (kept until that group exists).
    void addButtonToGeneralFile(Button* button, bool follow_scene);
    /// The layer chosen in the layer chooser becomes the active layer.
    void setActiveLayerFromChooser(UUID const& layer);

    [[nodiscard]] RibbonGroup* homeRibbonGroup() const { return m_home_group; }
    [[nodiscard]] RibbonSubGroup* homeFileRibbonSubGroup() const { return m_file_sub_group; }
    [[nodiscard]] RibbonSubGroup* homeGeneralRibbonSubGroup() const { return m_general_sub_group; }
    [[nodiscard]] RibbonGroup* editRibbonGroup() const { return m_edit_group; }
    void createEditRibbonGroup();
    /// Does nothing.
    void createDrawRibbonGroup();
    /// Does nothing.
    void retranslate();

  public slots:
    void updateUndoRedoSlot(UUID last_command);
    void onClearAllSlot();

  protected:
    [[nodiscard]] RibbonGroup* viewRibbonGroup() const { return m_view_group; }
    [[nodiscard]] RibbonGroup* drawRibbonGroup() const { return m_draw_group; }
    [[nodiscard]] RibbonGroup* measureRibbonGroup() const { return m_measure_group; }
    void updateButtonStates();
    void refreshWidget();
    void initializeRibbon();
    void showHome(bool show);
    void showEdit(bool show);
    void showView(bool show);
    void showDraw(bool show);
    void showMeasure(bool show);

  private:
    /// The action wrapped so that no exception leaves a button's click: it is shown to the user instead.
    [[nodiscard]] static std::function<void(Button*)> Guarded(std::function<void(Button*)> action);
    /// The window manager as the main window manager; null for any other window manager.
    [[nodiscard]] QTWindowManager* mainWindowManager() const;
    [[nodiscard]] RibbonControlStates controlStates() const;
    void showGroups(RibbonControlStates const& states);
    void commandLockChanged();
    void undoRedo(bool undo);
    void mainButtonPressed(Button* button);
    void buildHome();
    void toggleDock(QCustomDockWidget* dock, Button* button, bool settings);
    void showGroupDock(RibbonGroup* group, bool show);
    /// Edit and Measure: the group filled by a command panel of the main window manager.
    void showPanelGroup(bool show, TranslatedString const& title,
                        std::function<QCustomDockWidget*(QTWindowManager&)> const& panel_dock,
                        std::function<void(QWidget*, RibbonGroup*)> const& setup, RibbonGroup*& group);
    [[nodiscard]] Button* commandButton(unsigned command) const;
    void registerKeyCommands();
    void unregisterKeyCommands();

    Ribbon* m_ribbon = nullptr;
    QTModelManager* m_model_manager = nullptr;
    WindowManager* m_window_manager = nullptr;
    MainWindow* m_main_window = nullptr;
    QWidget* m_snaps_widget = nullptr;
    QWidget* m_layer_chooser = nullptr;
    QWidget* m_main_button_column = nullptr;
    Buffer<QWidget*> m_left_widgets;
    Buffer<QWidget*> m_right_widgets;
    RibbonGroup* m_home_group = nullptr;
    RibbonGroup* m_view_group = nullptr;
    RibbonGroup* m_edit_group = nullptr;
    RibbonGroup* m_draw_group = nullptr;
    RibbonGroup* m_measure_group = nullptr;
    RibbonSubGroup* m_file_sub_group = nullptr;
    RibbonSubGroup* m_general_sub_group = nullptr;
    Buffer<Button*> m_pending_file_buttons;
    Buffer<Button*> m_pending_general_buttons;
    Button* m_product_button = nullptr;
    Button* m_undo_button = nullptr;
    Button* m_redo_button = nullptr;
    Button* m_open_button = nullptr;
    Button* m_import_button = nullptr;
    /// The key of the command pressed by a key and not yet let go (0: none), and that command.
    std::uint32_t m_pressed_key = 0;
    unsigned m_pressed_command = 0;
    Button* m_save_button = nullptr;
    Button* m_save_as_button = nullptr;
    Button* m_export_button = nullptr;
    Button* m_browse_button = nullptr;
    Button* m_project_button = nullptr;
    Button* m_settings_button = nullptr;
    Button* m_about_button = nullptr;
    Button* m_log_button = nullptr;
    Button* m_wifi_button = nullptr;
    Button* m_exit_button = nullptr;
    Buffer<Button*> m_layout_buttons;
    Buffer<Button*> m_color_theme_buttons;
    Buffer<Button*> m_touch_desktop_buttons;
    Buffer<Button*> m_scene_buttons;
    QTResourceListener* m_command_listener = nullptr;
    QTResourceListener* m_background_listener = nullptr;
    QTResourceListener* m_widget_mode_listener = nullptr;
    QTResourceListener* m_exit_listener = nullptr;
    ColorChooserButton* m_background_button = nullptr;
    std::function<void(PopupInfo const&)> m_main_button_callback;
    bool m_vertical = false;
    bool m_scene_visible = false;
    KALTORibbonOptions m_options;
};
} // namespace KALTO
