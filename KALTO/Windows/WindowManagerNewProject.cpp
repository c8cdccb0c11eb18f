/*
 * Starts a new project and, if asked, opens its properties. A request passes a question about
 * unsaved changes, then createNewProjectNow, which gets any open project out of the way, then
 * createNewProject, which posts a command that builds the project scene. That command calls back
 * into onNewProjectAdded on its first run and into onProjectBroughtBack on later ones.
 * m_new_project_pending covers the time from the request to the arrival of the scene. Callbacks
 * that can run late hold a QPointer or use this object as timer context, so they do nothing once
 * the window manager is destroyed.
 */
#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Startup/InitialSetupDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/NewModelCommand.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QTimer>
#include <QWindow>
#include <memory>
#include <utility>

namespace KALTO
{
void WindowManager::onNewProjectSelected(PopupInfo const& popup)
{
    onNewProjectSelected(WindowOptions::show_new_project_dialog.value.get(), popup);
}

// Asks about unsaved changes only when there are some. Without a model manager the call still goes
// on to createNewProjectNow, which then does nothing. Cancel matches neither branch of the answer,
// so the open project stays as it is.
void WindowManager::onNewProjectSelected(bool show_properties, PopupInfo const& popup)
{
    if (m_model_manager == nullptr || !m_model_manager->hasBeenModified())
    {
        createNewProjectNow(show_properties, popup);
        return;
    }
    QPointer<WindowManager> guard(this);
    QTTools::ShowMessageBox(
        TranslatedString(Translator::DefaultLabel("Create New Project"), "Create New Project"),
        TranslatedString("exit_dialog_save_changes", "Do you want to save changes?\nAll unsaved edits will be lost."),
        QFlags<QTTools::StandardButton>(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel),
        [guard, show_properties](QTTools::StandardButton answer, PopupInfo placement)
        {
            if (guard.isNull())
                return;
            if (answer == QMessageBox::Save)
            {
                // Written at once: go on. Written through Save As: ask again, which finds the
                // changes saved unless the user changed more meanwhile.
                auto direct = std::make_shared<bool>(true);
                // The flag is still true while saveThenContinue runs and turns false as soon as it
                // returns. A continuation called from inside that call therefore creates the
                // project, while one called later starts over with onNewProjectSelected.
                guard->saveThenContinue(placement, true,
                                        [guard, show_properties, placement, direct]()
                                        {
                                            if (guard.isNull())
                                                return;
                                            if (*direct)
                                                guard->createNewProjectNow(show_properties, placement);
                                            else
                                                guard->onNewProjectSelected(show_properties, placement);
                                        });
                *direct = false;
            }
            else if (answer == QMessageBox::Discard)
                guard->createNewProjectNow(show_properties, placement);
        },
        popup);
}

// Takes one of three ways: with no project open it creates at once, with the option for a new
// process it restarts with "--new", and otherwise it clears the scene and creates a little later.
// Unsaved changes are not looked at here, so callers must have settled them.
void WindowManager::createNewProjectNow(bool show_properties, PopupInfo const& popup)
{
    if (m_model_manager == nullptr)
        return;
    if (m_model_manager->activeProject() == UUID())
    {
        createNewProject(show_properties, popup);
        return;
    }
    if (WindowOptions::spawn_new_process_on_new.value.get())
    {
        exit(true, Buffer<String>{"--new"});
        return;
    }
    clearAll();
    // clearAll() only posts the clear, so the old project is still active when it returns.
    // Creating right away would fail the check for an active project in createNewProject, which is
    // made again when the timer fires.
    QTimer::singleShot(500, this, [this, show_properties, popup]() { createNewProject(show_properties, popup); });
}

// Needs a model manager and no active project, and returns silently otherwise. From the exchange
// below on, every way out must either clear m_new_project_pending or post the command whose
// callback clears it.
void WindowManager::createNewProject(bool show_properties, PopupInfo const& popup)
{
    if (m_model_manager == nullptr || m_model_manager->activeProject() != UUID())
        return;
    // One new project at a time: a second request before the first one's scene arrived does nothing.
    if (m_new_project_pending.exchange(true))
        return;
    String path = FileAndFolderOptions::default_project_path.value.get();
    // The project folder is made ready before any scene exists, so a failure here leaves nothing
    // to undo. An empty option stays empty and does not become the root folder by gaining a
    // separator.
    try
    {
        String folder_path = path;
        if (!folder_path.isEmpty() && !folder_path.endsWith(File::PathSepS))
            folder_path += File::PathSepS;
        File const folder(folder_path);
        if (!folder.exists())
            folder.create(false);
    }
    catch (...)
    {
        // No command will be posted after this failure, so the flag is released here. Left set, it
        // would turn down each later request for a new project.
        m_new_project_pending = false;
        TranslatedString message("project_folder_creation_failt",
                                 "Project folder could not be created at location:\n[location]\nPlease adjust the "
                                 "path via Settings->Project Folder.");
        message.replace("[location]", path);
        QTErrorDialog::CreateErrorDialog(
            Exception(TranslatedString(Translator::DefaultLabel("Could Not Create Project Folder"),
                                       "Could Not Create Project Folder"),
                      message),
            nullptr);
        return;
    }
    TranslatedString name("default_project_name", "Project [date]");
    name.replace("[date]", Time::SystemTime().toString(true, "YY-MM-DD HH mm"));

    QPointer<WindowManager> guard(this);
    // Shared by all copies of the callback, so that the first run is told from a redo however
    // often the callback object is copied. The first call reads true and leaves false, and each
    // later call reads false.
    auto first = std::make_shared<bool>(true);
    auto* command = new NewModelCommand(
        name, [](Model& scene) { Project const project(scene); },
        [guard, show_properties, popup, first](Model& scene)
        {
            if (guard.isNull())
                return;
            if (std::exchange(*first, false))
                guard->onNewProjectAdded(scene.uuid(), show_properties, popup);
            else
                guard->onProjectBroughtBack(scene.uuid());
        });
    command->groupable = false;
    command->combinable = false;
    // The pending flag stays set past this return. It is cleared in onNewProjectAdded, once the
    // command has delivered its scene.
    m_model_manager->postCommand(DynamicPointer<DesignCommand>(command));
}

// Runs as the callback of the creation command. The project becomes active before the pending flag
// is cleared, so a second request is turned down first by the flag and then by the active project,
// with no gap between. Everything that touches signals and windows is posted to the thread of this
// object.
void WindowManager::onNewProjectAdded(UUID const& id, bool show_properties, PopupInfo const& popup)
{
    m_model_manager->setActiveProject(id);
    m_new_project_pending = false;
    QPointer<WindowManager> guard(this);
    QTTools::postToThread(
        [guard, id, show_properties, popup]()
        {
            if (guard.isNull())
                return;
            emit guard->userDataAdded(Buffer<UUID>{id});
            // Without the properties the new project counts as ready at once. With them,
            // onNewProjectSignal waits until the user confirms, through on_confirm below.
            if (!show_properties)
            {
                emit guard->onNewProjectSignal();
                return;
            }
            ShowPropertiesSettings settings(id, popup);
            settings.setupForStyle(DesignDialogStyle(1));
            if (WidgetOptions::IsTouchOptimized())
                settings.popup.setFlag(PopupInfo::e_full_screen);
            settings.on_confirm = [guard]()
            {
                if (!guard.isNull())
                    emit guard->onNewProjectSignal();
            };
            // Holds its own copy of the settings, because it may run long after this function has
            // returned, when the setup wizard's window changes its visibility.
            auto show = [guard, settings]()
            {
                if (!guard.isNull())
                    guard->showModelProperties(settings);
            };
            // The first-run pages wait in front of the main window, which takes no input until they are
            // answered: the properties open once they are gone (finished, or closed by the window manager).
            if (InitialSetupDialog* const wizard = guard->m_initial_setup_dialog;
                wizard != nullptr && wizard->isVisible() && wizard->windowHandle() != nullptr)
                QObject::connect(
                    wizard->windowHandle(), &QWindow::visibleChanged, guard.data(), [show](bool) { show(); },
                    static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
            else
                show();
        },
        static_cast<QObject*>(this));
}

void WindowManager::onProjectBroughtBack(UUID const& id)
{
    // A redo of the project's creation: the project opens again as it was, named already.
    m_model_manager->setActiveProject(id);
    // The check inside the posted call compares against this very id, so a different project made
    // active meanwhile is not announced as this one either.
    QPointer<WindowManager> guard(this);
    QTTools::postToThread(
        [guard, id]()
        {
            // Undone again meanwhile: nothing to set up (with no project, the added data would start one).
            if (!guard.isNull() && guard->m_model_manager->activeProject() == id)
                emit guard->userDataAdded(Buffer<UUID>{id});
        },
        static_cast<QObject*>(this));
}
} // namespace KALTO
