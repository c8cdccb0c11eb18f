#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Base/Time/TimeSpan.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Formats/FileFormat.h"
#include "FormatHub/Formats/FileRequest.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Popups/PopupManager.h"

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QCloseEvent;
class QWidget;

namespace KALTO
{
class AboutDialog;
class AsciiModelFileDialog;
class AutoModelFileDialog;
class BasicThread;
class DesignObjectDialog;
class DockInit;
class FileChooserDialog;
class InitialSetupDialog;
class Keypad;
class LogManagerDialog;
class QTDesignObject;
class QTModelManager;
class SettingsDialog;
class WidgetInit;

/// The application's base window manager: the one object (made once, after the model manager) that owns
/// the dialogs and docks shared by every main window, places the pop-ups of the widget library and runs
/// the user's flows: new project, open, import, export, Save As, image save, delete, close and exit.
///
/// Abstract: the main window manager adds the windows (mainWindow, updateModified, clearAll). Docks,
/// dialogs and choosers are made by their accessors on first use and kept for the run; the window
/// manager deletes none of them. Contents of classes that this library part cannot name come from
/// WindowContent; while a slot there is empty, the accessor returns null and its flow stops.
///
/// Invariants: m_is_exiting is read and written on the user-interface thread only (threads post their
/// changes); no flow clears, restarts or ends anything before the save it asked for has finished; at
/// most one "Exit Thread" and one "Exporting files" thread exist, each joined before it is replaced and
/// in the destructor.
class WindowManager : public PopupManager
{
    Q_OBJECT

  public:
    /// Ends the process; receives the relaunch flag and the argument list of the new instance.
    using CloseFunction = std::function<void(bool relaunch, Buffer<String> const& arguments)>;

    /// The model manager must exist and outlive the window manager.
    explicit WindowManager(QTModelManager* model_manager);
    ~WindowManager() override;
    WindowManager(WindowManager const&) = delete;
    WindowManager& operator=(WindowManager const&) = delete;

    /// Replaces what ends the process (default: ApplicationResource::CloseApp); an empty function
    /// restores the default. For tests.
    static void SetCloseFunction(CloseFunction function);

  signals:
    void onNewProjectSignal();
    /// The objects that an import or a new project added.
    void userDataAdded(Buffer<UUID> object);

  public slots:
    void initialSetupFinishedSlot();

  public:
    // --- Placement (pop-up manager) ----------------------------------------------------------------
    DropArea defaultDropArea(QCustomDockWidget const* dock) override;
    [[nodiscard]] SectionWidget* defaultDropReference(QCustomDockWidget const* dock) const override;
    [[nodiscard]] virtual QWidget* mainWindow() const = 0;
    virtual void updateModified() = 0;
    virtual void clearAll() = 0;

    // --- Flows -------------------------------------------------------------------------------------
    virtual void userDeleteObjects(Buffer<UUID> const& ids);
    virtual void exportFile(ExportRequest request);
    virtual void exportFiles(Buffer<UUID> ids, Buffer<FileRequest> const& requests, PopupInfo const& popup);
    virtual void saveImage(String const& image, File const& file, PopupInfo popup);
    virtual void saveProjectAs(PopupInfo const& popup);
    /// Save As whose completion (saved, target) is told once the chosen target was written; a cancelled
    /// or empty choice drops it untold.
    virtual void saveProjectAs(PopupInfo const& popup, std::function<void(bool, File)> const& on_saved);
    virtual void userOpenProject(PopupInfo popup);
    virtual void userImportFile(PopupInfo popup, Buffer<FileFormat> const& formats);
    virtual void userImportFile(PopupInfo popup);
    virtual void importUserFiles(Buffer<FileRequest> const& requests, PopupInfo popup);
    virtual void openUserFiles(Buffer<FileRequest> const& requests, PopupInfo popup);
    virtual void showImportDialogIfNeeded(Buffer<FileRequest> const& requests, PopupInfo popup);
    virtual void showModelProperties(ShowPropertiesSettings const& settings);
    virtual void closeAll(PopupInfo const& popup);

    // --- Docks, pages and the main screen ----------------------------------------------------------
    virtual void addCustomDockWidget(DockInit* dock);
    virtual void removeCustomDockWidget(DockInit* dock);
    virtual void showMainScreen();
    virtual void addSettingsMenu(WidgetInit* page, std::function<void()> reset);
    virtual void removeSettingsMenu(WidgetInit* page);
    virtual void addInitialSetupSettingsMenu(WidgetInit* page, bool always_show);
    virtual void removeInitialSetupSettingsMenu(WidgetInit* page);

    // --- Exit --------------------------------------------------------------------------------------
    virtual void requestExit(QCloseEvent* event, PopupInfo const& popup);
    virtual void requestExit(PopupInfo const& popup);
    virtual void requestExitWithFunction(std::function<void()> exit_function, PopupInfo const& popup);
    /// The final steps; ends the process (through the close function).
    virtual void exit(bool relaunch, Buffer<String> const& arguments);

    // --- Dialogs and docks, made on first use ------------------------------------------------------
    virtual FileChooserDialog* fileChooser();
    virtual DockWidget<AboutDialog>* aboutDialog();
    virtual DockWidget<SettingsDialog>* settingsDialog();
    virtual DockWidget<LogManagerDialog>* logView();
    virtual DockWidget<AsciiModelFileDialog>* asciiImporterWindow(Buffer<FileRequest> const& requests);
    virtual DockWidget<AsciiModelFileDialog>* asciiImporterWindow();
    virtual DockWidget<AutoModelFileDialog>* importerWindow(Buffer<FileRequest> const& requests);
    virtual DockWidget<AutoModelFileDialog>* importerWindow();
    virtual DockWidget<AutoModelFileDialog>* exporterWindow(Buffer<UUID> ids, Buffer<FileRequest> const& requests);
    virtual DockWidget<AsciiModelFileDialog>* asciiExporterWindow(Buffer<UUID> ids,
                                                                  Buffer<FileRequest> const& requests);

    // --- New project -------------------------------------------------------------------------------
    virtual void onNewProjectSelected(bool show_properties, PopupInfo const& popup);
    virtual void onNewProjectSelected(PopupInfo const& popup);
    virtual void createNewProjectNow(bool show_properties, PopupInfo const& popup);
    /// Makes the new project when none is active and none is on its way.
    void createNewProject(bool show_properties, PopupInfo const& popup);

    // --- Further operations ------------------------------------------------------------------------
    virtual void setMainWindowCallback(std::function<void(QWidget*)> const& callback);
    virtual void recoverLastData();
    virtual AboutDialog* createAboutDialog();
    virtual SettingsDialog* createSettingsDialog();
    virtual LogManagerDialog* createLogView();
    virtual AutoModelFileDialog* createAutoModelFileDialog(bool import);
    virtual AsciiModelFileDialog* createAsciiModelFileDialog(bool import);
    virtual FileChooserDialog* createFileChooserDialog();
    virtual DesignObjectDialog* createDesignObjectDialog(DynamicPointer<QTDesignObject> const& object,
                                                         ShowPropertiesSettings const& settings);
    virtual void hideSplashScreen(TimeSpan const& delay, TimeSpan const& fade);
    virtual void layoutAll();
    virtual void updateFromWindowOptions();

  protected:
    /// Prepares the dock's export dialog: reset, the requests, then the ids or the dialog's own choice.
    virtual void setupExporterWindow(QCustomDockWidget* dock, Buffer<UUID> ids, Buffer<FileRequest> const& requests);
    /// The object's properties dock, made and recorded when there is none; null for unknown objects or
    /// without a properties dialog.
    virtual DockWidget<DesignObjectDialog>* setupDesignDock(ShowPropertiesSettings const& settings);

  public:
    virtual void addProjectFolderToRecents();
    virtual InitialSetupDialog* initialSetupDialog();

    /// Sends a key press and release of the key to the main window (none: nothing).
    void simulateKeyPress(int key);
    [[nodiscard]] QTModelManager* modelManager() const { return m_model_manager; }
    [[nodiscard]] bool isExiting() const { return m_is_exiting; }

  protected:
    /// The settings pages that modules added, in order.
    struct SettingsMenuEntry
    {
        std::function<void()> reset;
        WidgetInit* page = nullptr;
    };
    /// The initial-setup pages that modules added, in order.
    struct InitialSetupEntry
    {
        bool always_show = false;
        WidgetInit* page = nullptr;
    };

    void lockScreenToWindowSize();
    void initKeypad();
    /// One parameter set per request, reporting to the model manager's log manager.
    [[nodiscard]] std::vector<FactoryParameters> convertRequest(Buffer<FileRequest> const& requests) const;
    void updateFileDialog(Buffer<UUID> const& ids, Buffer<FileFormat> const& formats, String extension,
                          bool show_recents, bool save);
    void updateFileDialogToProject();

    /// Saves the active project and waits for the write. When that cannot happen now and the project was
    /// never saved, a second request lets the project file manager open Save As: then the flow stops,
    /// unless with_completion is set, in which case continuation runs once a Save As has written the
    /// project. continuation runs at most once, and only after the project is on disk.
    void saveThenContinue(PopupInfo const& popup, bool with_completion, std::function<void()> const& continuation);
    /// The exit question and the "Exit Thread" save; runs exit_function once the changes are settled.
    void askToSaveThenExit(std::function<void()> exit_function, PopupInfo const& popup);
    /// Waits for the project writers and ends the process through the close function.
    void closeApplication(bool relaunch, Buffer<String> const& arguments);
    /// Runs one exit step; a failure is written to the log and the caller goes on with the next step.
    static void RunExitStep(char const* step, std::function<void()> const& job);
    /// The base exit steps (without the virtual exit), each guarded.
    void baseExitSteps(bool relaunch, Buffer<String> const& arguments);
    /// Shows the dock of an import or export dialog when the dialog needs the user (full screen or at the
    /// placement), then starts the dialog: at once, or delay_ms later while the dock lives.
    static void RunFileDialog(QCustomDockWidget* dock, PopupInfo const& popup, bool fullscreen, int delay_ms);
    /// The exit function of the exit requests: exit(false, {"--relaunch"}) 100 ms later.
    [[nodiscard]] std::function<void()> delayedExit();
    /// Starts the "Exit Thread" (the previous one is joined first).
    void startExitThread(std::function<void()> const& work);
    /// Starts the "Exporting files" thread (the previous one is joined first).
    void startExportThread(std::function<void()> const& work);

    QPointer<DockWidget<Keypad>> m_keypad_dock;
    std::vector<SettingsMenuEntry> m_settings_menus;
    std::vector<InitialSetupEntry> m_initial_setup_menus;
    Dictionary<UUID, QPointer<DockWidget<DesignObjectDialog>>> m_design_docks;
    Buffer<DockInit*> m_custom_docks;
    QTModelManager* m_model_manager;
    InitialSetupDialog* m_initial_setup_dialog = nullptr;
    std::function<void(QWidget*)> m_main_window_callback;
    DockWidget<AutoModelFileDialog>* m_importer_window = nullptr;
    DockWidget<AutoModelFileDialog>* m_exporter_window = nullptr;
    DockWidget<AsciiModelFileDialog>* m_ascii_importer_window = nullptr;
    DockWidget<AsciiModelFileDialog>* m_ascii_exporter_window = nullptr;
    FileChooserDialog* m_image_chooser = nullptr;
    String m_image_to_save;
    DockWidget<LogManagerDialog>* m_log_view = nullptr;
    DockWidget<AboutDialog>* m_about_dialog = nullptr;
    DockWidget<SettingsDialog>* m_settings_dialog = nullptr;
    FileChooserDialog* m_file_chooser = nullptr;
    bool m_is_exiting = false;

  private:
    /// The settings-accepted step.
    void settingsAccepted();
    void keypadPopup();
    void keypadHide();
    /// Forgets an object's properties dock and removes it.
    void forgetDesignDock(UUID const& id);
    void onFileChosen();
    /// Clears the open project, then shows the import of the requests once the clear has run.
    void openAfterClear(Buffer<FileRequest> const& requests, PopupInfo popup);
    /// The added step of the new project's command (on the thread that ran it).
    void onNewProjectAdded(UUID const& id, bool show_properties, PopupInfo const& popup);
    /// The same step when the command runs forward again (a redo): the project becomes active and its views
    /// are set up, with no properties to confirm.
    void onProjectBroughtBack(UUID const& id);
    /// Writes the active project to the target of a Save As choice.
    void saveProjectTo(File const& target, PopupInfo const& popup);

    SettingsDialog* m_settings_content = nullptr;
    std::unique_ptr<BasicThread> m_exit_thread;
    std::unique_ptr<BasicThread> m_export_thread;
    std::function<void(bool, File)> m_save_as_completion;
    std::atomic<bool> m_new_project_pending{false};
};
} // namespace KALTO
