/*
 * Builds the ribbon's Home group the first time it is asked for; after that, showHome only shows
 * or hides the group's dock. buildHome fills a File and a General sub-group with buttons whose
 * actions capture this and forward each click to the window manager or the model manager. Other
 * code can add its own buttons at any time: before the build they wait in two pending lists, which
 * the end of buildHome empties, and afterwards they go straight in. The enabled state of the
 * scene-dependent buttons is taken from m_scene_visible.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Files/File.h"
#include "Base/Text/Translator.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Projects/SaveOptions.h"
#include "KALTO/Ribbon/ColorThemeButton.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Ribbon/RibbonControlStates.h"
#include "KALTO/Ribbon/TouchDesktopThemeButton.h"
#include "KALTO/Ribbon/ViewportLayoutButton.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

namespace KALTO
{
namespace
{
/// Index that appends a button to a sub-group.
constexpr std::uint32_t append_index = 4294967295u;

// Anchors the popup on the button and writes all three flags explicitly, so a false argument also
// overrides whatever PopupInfo's constructor set.
PopupInfo FlaggedPopup(Button* button, bool first, bool second, bool third)
{
    PopupInfo popup(button);
    popup.setFlag(PopupInfo::e_first, first);
    popup.setFlag(PopupInfo::e_second, second);
    popup.setFlag(PopupInfo::e_third, third);
    return popup;
}
} // namespace

// Only a show request without a built group leads to buildHome. A hide request before that finds
// nothing to remove and returns, so hiding never creates the group.
void KALTORibbon::showHome(bool show)
{
    if (!show || m_home_group != nullptr)
    {
        // The dock is looked up by title, so this must be the same translated text that buildHome
        // hands to addGroup.
        TranslatedString const home = _t("Home");
        if (m_ribbon->hasGroup(home))
        {
            if (QCustomDockWidget* const dock = m_ribbon->groupDock(home))
            {
                if (show)
                    dock->showDock(true, e_center, m_ribbon->section());
                else
                    dock->removeDock(false);
            }
        }
        // Reached even if no dock was found, so that an existing m_home_group is never built a
        // second time.
        return;
    }
    buildHome();
}

void KALTORibbon::buildHome()
{
    // Kept before the button states run, which come back here with the group in place.
    m_home_group = m_ribbon->addGroup(_t("Home"));
    // Once these two pointers are set, addButtonToGeneralHome and addButtonToGeneralFile stop
    // queueing and insert directly, even while the rest of the build is still running.
    m_file_sub_group = m_home_group->addSubGroup(_t("File"));
    m_general_sub_group = m_home_group->addSubGroup(_t("General"));
    // Null when there is no main window manager; the New button and the viewport-layout button are
    // then left out.
    QTWindowManager* const main_manager = mainWindowManager();
    // Shared recipe for the plain buttons: translate the label, wrap the action in Guarded and
    // append. The order of the calls below is therefore the order within the sub-group.
    auto const make =
        [](RibbonSubGroup* sub_group, char const* label, char const* icon, std::function<void(Button*)> action)
    {
        auto* const button = new Button();
        button->setup(_t(label), String(icon), Guarded(std::move(action)));
        sub_group->addButton(button, append_index, false);
        return button;
    };

    // File.
    if (main_manager != nullptr)
    {
        Button* const new_button = make(m_file_sub_group, "New", "new",
                                        [this](Button*)
                                        {
                                            // Asked for again on each click instead of using the
                                            // pointer from build time, so a manager that is null
                                            // by then makes the click do nothing.
                                            if (QTWindowManager* const manager = mainWindowManager())
                                                manager->onNewProjectSelected(true, PopupInfo());
                                        });
        new_button->setToolTip(TooltipType(2));
    }
    // Open and Import share the window manager's one file chooser. While it is visible, a click on
    // either button hands it to autoHideDialog and starts nothing; otherwise import picks the
    // call.
    auto const open_or_import = [this](Button* button, bool import)
    {
        PopupInfo const popup = FlaggedPopup(button, true, true, false);
        FileChooserDialog* const chooser = m_window_manager->fileChooser();
        if (chooser != nullptr && chooser->isVisible())
            chooser->autoHideDialog(popup);
        else if (import)
            m_window_manager->userImportFile(popup);
        else
            m_window_manager->userOpenProject(popup);
    };
    // open_or_import is a local, so each button's action holds its own copy; a reference would
    // dangle as soon as buildHome returns.
    m_open_button = make(m_file_sub_group, "Open", "open", [open_or_import](Button* b) { open_or_import(b, false); });
    m_open_button->setToolTip(_td("open_file_btn_tooltip", "Open an existing project file"));
    // A Qt connection passes on later emissions only, so connecting does not itself bring the
    // button to the current state.
    connect(m_model_manager, &QTModelManager::canOpenProjectSignal, m_open_button, &QWidget::setEnabled);
    m_import_button =
        make(m_file_sub_group, "Import", "open_ascii", [open_or_import](Button* b) { open_or_import(b, true); });
    m_import_button->setToolTip(
        _td("import_btn_tooltop", "Import an existing project file, scan, model, or design into an existing project"));
    connect(m_model_manager, &QTModelManager::canImportFileSignal, m_import_button, &QWidget::setEnabled);
    m_save_button = make(m_file_sub_group, "Save", "save",
                         [this](Button* button)
                         {
                             SaveOptions options;
                             options.popup = PopupInfo(button);
                             m_model_manager->projectFileManager()->userSaveProject(options);
                         });
    m_save_button->setToolTip(TooltipType(52));
    m_save_as_button =
        make(m_file_sub_group, "Save As", "save_as",
             [this](Button* button) { m_window_manager->saveProjectAs(FlaggedPopup(button, false, false, true)); });
    m_save_as_button->setToolTip(TooltipType(54));
    m_export_button = make(m_file_sub_group, "Export", "export",
                           [this](Button* button)
                           {
                               ExportRequest request;
                               request.popup = PopupInfo(button);
                               m_model_manager->exportModels(request);
                           });
    m_export_button->setToolTip(TooltipType(55));
    m_browse_button =
        make(m_file_sub_group, "Browse", "open_project_folder",
             [this](Button*)
             {
                 // Read at click time, so the button follows a change of project. An empty path,
                 // or one that is not a directory on disk, falls back to the default project path
                 // from the options.
                 File const directory = m_model_manager->projectFileManager()->projectDirectory();
                 if (!directory.getPath().isEmpty() && directory.isDirectory())
                     ApplicationResource::OpenExplorerWindow(directory.getPath());
                 else
                     ApplicationResource::OpenExplorerWindow(FileAndFolderOptions::default_project_path.value.get());
             });
    m_browse_button->setToolTip(TooltipType(0));
    // Open and Import are not in this list because their enabled state comes from the model
    // manager's signals, not from the scene.
    for (Button* const button : {m_browse_button, m_save_button, m_save_as_button, m_export_button})
        button->setEnabled(m_scene_visible);

    // General.
    m_project_button = make(m_general_sub_group, "Project", "open_popup",
                            [this](Button* button)
                            {
                                // A click on a button that is already checked is ignored, so
                                // ShowProperties is not called a second time.
                                if (button->isChecked())
                                    return;
                                ShowPropertiesSettings settings(m_model_manager->activeProject(),
                                                                FlaggedPopup(button, false, false, true));
                                settings.setupForStyle(DesignDialogStyle(0));
                                m_model_manager->ShowProperties(settings);
                            });
    // A snapshot for the rest of the build. Only Exit's visibility is worked out again below, by a
    // listener on its window option.
    RibbonControlStates const states = controlStates();

    auto* const color_theme = new Button();
    new ColorThemeButton(color_theme, false);
    m_general_sub_group->addButton(color_theme, append_index, false);
    m_color_theme_buttons.add(color_theme);

    auto* const touch_desktop = new Button();
    // The pointer is not kept because the helper is a Qt child of the button and is deleted with
    // it. The same holds for ViewportLayoutButton below.
    new TouchDesktopThemeButton(m_window_manager, touch_desktop);
    m_general_sub_group->addButton(touch_desktop, append_index, false);
    m_touch_desktop_buttons.add(touch_desktop);
    touch_desktop->setVisible(states.touch_desktop_shown);

    if (main_manager != nullptr)
    {
        auto* const layout = new Button();
        // The helper stores this address and uses it on menu clicks, so the camera manager has to
        // outlive the button.
        new ViewportLayoutButton(&m_model_manager->cameraManager(), layout);
        layout->setArrowType(Qt::NoArrow);
        m_general_sub_group->addButton(layout, append_index, false);
        m_layout_buttons.add(layout);
        // Two independent conditions: the scene decides whether the button can be pressed, the
        // touch mode whether it is seen. Without a scene on a desktop it is visible but grey.
        layout->setEnabled(m_scene_visible);
        layout->setVisible(states.snaps_and_layout_shown);
    }
    m_ribbon->setFixedNumOfRows(WidgetOptions::IsTouchOptimized() ? 255 : 3);

    m_settings_button = make(m_general_sub_group, "Settings", "settings",
                             [this](Button* button) { toggleDock(m_window_manager->settingsDialog(), button, true); });
    m_settings_button->setToolTip(TooltipType(6));
    m_about_button = make(m_general_sub_group, "About", "information",
                          [this](Button* button) { toggleDock(m_window_manager->aboutDialog(), button, false); });
    m_about_button->setToolTip(TooltipType(4));
    m_log_button = make(m_general_sub_group, "Log", "log",
                        [this](Button* button)
                        {
                            // Asked for on each click; with no log view the click has no effect.
                            if (QCustomDockWidget* const log = m_window_manager->logView())
                                log->showDockFullscreen(true, FlaggedPopup(button, true, false, true));
                        });
    m_log_button->setToolTip(TooltipType(5));
    m_log_button->setVisible(states.log_shown);
    m_wifi_button =
        make(m_general_sub_group, "Wi-Fi", "wifi", [](Button*) { ApplicationResource::OpenOSWifiDialog(); });
    m_wifi_button->setVisible(states.wifi_shown);
    m_exit_button = make(m_general_sub_group, "Exit", "exit",
                         [this](Button* button)
                         {
                             // As with Project, a checked button does not send another exit
                             // request.
                             if (!button->isChecked())
                                 m_window_manager->requestExit(nullptr, FlaggedPopup(button, false, false, true));
                         });
    connect(m_model_manager, &QTModelManager::canExitApplicationSignal, m_exit_button, &QWidget::setEnabled);
    m_exit_button->setVisible(states.exit_shown);

    // Keeps Exit in step with the show_exit_in_touch option after the build. With show_exit
    // automatic in touch mode, switching the option on makes the button appear; with e_hide it
    // stays hidden whatever the option says.
    m_exit_listener = new QTResourceListener(
        [this]()
        {
            if (m_exit_button == nullptr)
                return;
            m_exit_button->setVisible(RibbonControlStates::ExitShown(
                m_options.show_exit, WidgetOptions::IsTouchOptimized(), WindowOptions::show_exit_in_touch.value.get()));
            // Showing or hiding the button changes the space the sub-group needs, so its layout is
            // redone after the visibility is set.
            m_general_sub_group->updateRibbonLayout();
        },
        this);
    WindowOptions::show_exit_in_touch.value.addListener(m_exit_listener, true);

    // These run once the buttons and sub-groups above exist, because they work on the finished
    // group.
    updateButtonStates();
    refreshWidget();
    // Set after the two calls above, so this value is the one that stands when the build ends.
    m_project_button->setEnabled(m_scene_visible);

    // Each button goes in at index 0, so the last one queued comes first: A then B ends up as B,
    // A, followed by the built-in buttons. Direct additions through addButtonToGeneralHome give
    // the same order.
    for (Button* const button : m_pending_general_buttons)
        m_general_sub_group->addButton(button, 0, false);
    for (Button* const button : m_pending_file_buttons)
        m_file_sub_group->addButton(button, append_index, false);
    // The buttons now belong to their sub-groups; a list left filled would add them again on
    // another build.
    m_pending_general_buttons.clear();
    m_pending_file_buttons.clear();
}

// One click handler for both docks: a visible dock is hidden, a hidden one is shown, and a null
// dock is ignored. The settings flag selects the differences between Settings and About.
void KALTORibbon::toggleDock(QCustomDockWidget* dock, Button* button, bool settings)
{
    if (dock == nullptr)
        return;
    PopupInfo const popup = FlaggedPopup(button, true, false, true);
    if (dock->isDockVisible())
    {
        // Settings hides towards a plain anchor, About with the flagged one.
        dock->showDock(false, PopupInfo(), settings ? PopupInfo(button) : popup, nullptr);
        return;
    }
    if (settings)
    {
        // The hook runs only on the way to showing and before the dock appears, so the dialog is
        // prepared by the time it is seen. It is skipped when none is installed or the dock has no
        // main widget.
        auto const& prepare = WindowContent::Get().dialogs.prepareToShow;
        // The dock's main widget is the settings dialog itself, a plain QWidget subclass.
        if (prepare && dock->mainWidget() != nullptr)
            prepare(*reinterpret_cast<SettingsDialog*>(dock->mainWidget()));
    }
    // Only Settings goes fullscreen in touch mode; About opens as an ordinary dock in both modes.
    if (settings && WidgetOptions::IsTouchOptimized())
        dock->showDockFullscreen(true, popup);
    else
        dock->showDock(true, popup, nullptr);
}

// May be called before or after the Home group is built; a null button is ignored. Buttons are put
// at the front of the General sub-group.
void KALTORibbon::addButtonToGeneralHome(Button* button, bool follow_scene)
{
    if (button == nullptr)
        return;
    if (m_general_sub_group != nullptr)
        m_general_sub_group->addButton(button, 0, false);
    else
        m_pending_general_buttons.add(button);
    // The enabled state is set right away, even for a button still waiting in the pending list, so
    // it is correct when the button first shows.
    if (follow_scene)
    {
        m_scene_buttons.add(button);
        button->setEnabled(m_scene_visible);
    }
}

// Works like addButtonToGeneralHome but appends, so queued buttons keep their order: A then B come
// after Browse as A, B.
void KALTORibbon::addButtonToGeneralFile(Button* button, bool follow_scene)
{
    if (button == nullptr)
        return;
    if (m_file_sub_group != nullptr)
        m_file_sub_group->addButton(button, append_index, false);
    else
        m_pending_file_buttons.add(button);
    if (follow_scene)
    {
        m_scene_buttons.add(button);
        button->setEnabled(m_scene_visible);
    }
}
} // namespace KALTO
