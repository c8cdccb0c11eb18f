/*
 * Lets the user choose files and brings them in, either as a project that replaces the open one or
 * as an import. One shared chooser serves opening, importing and saving, and onFileChosen sends
 * its result on by mode and action name. Opening checks the project files first, settles unsaved
 * changes, and then restarts with the file or clears the scene before reading. Both ways end in an
 * import dock that is created once, prepared with the requests and started by RunFileDialog. The
 * docks' behaviour comes from the hooks in WindowContent, which may be empty.
 */
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QDir>
#include <QTimer>

namespace KALTO
{
namespace
{
// The dock of an import dialog, made on first use: the dialog is created and handed to the slot that
// wraps it. Null while the slot is empty or no dialog could be made.
template <class Dialog, class Wrap, class Create>
DockWidget<Dialog>* DialogOnFirstUse(WindowManager& manager, DockWidget<Dialog>*& dock, Wrap const& wrap,
                                     Create const& create)
{
    // The dock is passed by reference, so the result is stored in the caller's member and later
    // calls return it directly. After a failure the member stays null and the next call tries
    // again.
    if (dock == nullptr && wrap)
    {
        if (Dialog* dialog = create())
            dock = wrap(manager, dialog);
    }
    return dock;
}

// Uses the English text both to form the translation label and as the text itself. Equal English
// texts thus give equal translation ids, which onFileChosen relies on to recognise an action.
TranslatedString Label(String const& english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// Closing the chooser must never be all that happens: one box says why nothing was read.
void ShowMissingImportDialog(FileRequest const& request, PopupInfo const& popup)
{
    TranslatedString text("import_dialog_missing_message",
                          "[file] cannot be imported as [format]: this program has no import dialog for it.");
    text.replace("[file]", request.file.getPath(File::NAME | File::EXTENSION));
    text.replace("[format]", request.format.name);
    QTTools::ShowMessageBox(Label("Import Not Available"), text, QMessageBox::Ok, nullptr, popup);
}

/// The restart arguments that open the file in the new instance: the path is absolute, so that it can
/// never read as an option, and travels as one argument of its own.
Buffer<String> OpenArguments(File const& file)
{
    // For example, a file named "--new" in the working directory /work is passed as "/work/--new",
    // which the new instance cannot take for an option.
    String path = file.getPath();
    if (!path.beginsWith("/"))
        path = String(QDir::current().absoluteFilePath(QString::fromUtf8(path.c_str())).toUtf8().constData());
    return Buffer<String>{"--open", path};
}

// Accepts a request by its format id or, failing that, by the file's extension. An unset id on the
// project format is ruled out first, since a request without an id would otherwise match it.
bool IsProjectFileRequest(FileRequest const& request)
{
    UUID const project = KTOFactory::KTOFormat().id;
    if (project != UUID() && request.format.id == project)
        return true;
    return request.file.getPath().endsWith(KTOFactory::KTOFormat().extension, true);
}

/// The folder of an option path (with its trailing separator).
File FolderOf(String path)
{
    // "/data/projects" becomes "/data/projects/", while an empty path stays empty so that callers
    // can still tell that no folder is set.
    if (!path.isEmpty() && !path.endsWith(File::PathSepS))
        path += File::PathSepS;
    return File(path);
}
} // namespace

// Creates the chooser on first use and connects its signals in the same step, so they are
// connected once however often the chooser is shown. Callers have to set action name, formats and
// file name themselves, as the chooser keeps what its last user left.
FileChooserDialog* WindowManager::fileChooser()
{
    if (m_file_chooser == nullptr)
    {
        m_file_chooser = createFileChooserDialog();
        connect(m_file_chooser, &FileChooserDialog::onCanceledSignal, this,
                [this]()
                {
                    // Cancelling also drops whatever waited for a Save As to finish, and calls off
                    // an exit that was waiting for it. Otherwise a later, unrelated save could run
                    // the old continuation.
                    m_file_chooser->autoHideDialog(PopupInfo());
                    m_save_as_completion = nullptr;
                    if (m_is_exiting)
                        m_is_exiting = false;
                });
        connect(m_file_chooser, &FileChooserDialog::onFileChoosenSignal, this, [this]() { onFileChosen(); });
    }
    // Set on each call and not just at creation, so a default folder changed in between is picked
    // up.
    m_file_chooser->setAdditionalFavorites(Buffer<File>{Project::DefaultFolder()});
    return m_file_chooser;
}

// Serves all uses of the shared chooser. Save mode is tested first, and only then does the action
// name decide between opening and importing.
void WindowManager::onFileChosen()
{
    FileChooserDialog* chooser = m_file_chooser;
    Buffer<FileRequest> const requests = chooser->getSelectedRequests();
    // Whatever is opened, imported or exported through the shared chooser is offered again among its recents.
    for (FileRequest const& request : requests)
        chooser->addToRecents(request.file);
    PopupInfo const from_chooser(chooser);
    if (chooser->isSaveMode())
    {
        // Accepting a save without a selection is treated like cancelling: the waiting
        // continuation and a pending exit are both dropped.
        if (!chooser->getSelected().isEmpty())
            exportFiles(chooser->saveContent(), requests, from_chooser);
        else
        {
            m_save_as_completion = nullptr;
            if (m_is_exiting)
                m_is_exiting = false;
        }
    }
    else if (!chooser->getSelected().isEmpty())
    {
        // The ids are compared and not the shown texts, so the choice does not depend on the
        // language. Changing the label in userOpenProject without changing it here would send
        // project files to the import.
        if (chooser->actionName().translationID() == Label("Open Project").translationID())
            openUserFiles(requests, from_chooser);
        else
            importUserFiles(requests, from_chooser);
    }
    chooser->autoHideDialog(PopupInfo());
}

void WindowManager::userOpenProject(PopupInfo popup)
{
    FileChooserDialog* chooser = fileChooser();
    // The chooser may last have been used for a Save As whose continuation is still stored, and
    // that must not run because of a file chosen here.
    m_save_as_completion = nullptr;
    chooser->setActionName(Label("Open Project"));
    chooser->setOptions(Buffer<FileFormat>{KTOFactory::KTOFormat()}, false);
    chooser->setShowRecents(true);
    chooser->setCurrentFileName("");
    chooser->setCurrentExtension("", false);
    File const folder = FolderOf(FileAndFolderOptions::default_project_path.value.get());
    // A default folder that is unset or does not exist is skipped, and the chooser keeps the
    // fallback it had.
    if (!folder.getPath().isEmpty() && folder.exists())
        chooser->setFallbackDirectory(folder);
    chooser->autoShowDialog(popup);
}

void WindowManager::userImportFile(PopupInfo popup)
{
    Buffer<FileFormat> formats;
    ModelFactory::DefaultFactory().getSupportedFormats(formats, true);
    userImportFile(popup, formats);
}

// Differs from userOpenProject in the formats offered and in the action name, which makes
// onFileChosen call importUserFiles and so leaves the open project in place.
void WindowManager::userImportFile(PopupInfo popup, Buffer<FileFormat> const& formats)
{
    FileChooserDialog* chooser = fileChooser();
    m_save_as_completion = nullptr;
    chooser->setActionName(Label("Import File"));
    chooser->setOptions(formats, false);
    chooser->setShowRecents(true);
    chooser->setCurrentFileName("");
    chooser->setCurrentExtension("", false);
    File const folder = FolderOf(FileAndFolderOptions::default_project_path.value.get());
    if (!folder.getPath().isEmpty() && folder.exists())
        chooser->setFallbackDirectory(folder);
    chooser->autoShowDialog(popup);
}

// Replaces the open project by the requested files. The order matters: the files are checked
// first, the user is asked next, and the old project is given up last, so a bad file or a Cancel
// leaves everything as it was.
void WindowManager::openUserFiles(Buffer<FileRequest> const& requests, PopupInfo popup)
{
    if (m_model_manager == nullptr || requests.isEmpty())
        return;
    // The open project is given up only for a file that is a project file at all: a damaged, foreign or
    // missing one is reported and changes nothing.
    for (FileRequest const& request : requests)
    {
        // Requests that do not look like project files are not checked here but stay in the list,
        // and are handed on with the others.
        if (!IsProjectFileRequest(request))
            continue;
        try
        {
            (void)KTOFactory::getData(request.file);
        }
        catch (Exception const& error)
        {
            // The first project file that cannot be read ends the whole request, including the
            // files that passed before it.
            QTErrorDialog::CreateErrorDialog(error);
            return;
        }
    }
    if (m_model_manager->activeProject() == UUID())
    {
        // No project is open, yet the history may still hold one closed by undoing its creation: the file is
        // read into a cleared scene, so that nothing from before the open can be undone or redone into it.
        DesignCommandManager const& history = m_model_manager->commandManager();
        if (history.canUndo() || history.canRedo())
            openAfterClear(requests, popup);
        else
            showImportDialogIfNeeded(requests, popup);
        return;
    }
    QPointer<WindowManager> guard(this);
    // Nothing is unsaved, so no question is asked. The restart takes a single path, that of the
    // last request, while reading in this process takes the whole list.
    if (!m_model_manager->hasBeenModified())
    {
        if (WindowOptions::spawn_new_process_on_new.value.get())
            exit(true, OpenArguments(requests.last().file));
        else
            QTimer::singleShot(1000, Qt::PreciseTimer, this,
                               [this, requests, popup]() { openAfterClear(requests, popup); });
        return;
    }
    // The step after the question, shared by both answers that go on: Discard runs it directly,
    // Save hands it to saveThenContinue. It may run much later, so it tests the guard itself and
    // reads the option at that moment.
    auto discard = [guard, requests, popup]()
    {
        if (guard.isNull())
            return;
        if (WindowOptions::spawn_new_process_on_new.value.get())
            guard->exit(true, OpenArguments(requests.last().file));
        else
            guard->openAfterClear(requests, popup);
    };
    QTTools::ShowMessageBox(
        TranslatedString("save_project_changes_dialog_title", "Save Changes to Current Project?"),
        TranslatedString("save_project_changes_dialog_message",
                         "Do you want to save changes?\nAll unsaved edits will be lost."),
        QFlags<QTTools::StandardButton>(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel),
        [guard, popup, discard](QTTools::StandardButton answer, PopupInfo)
        {
            if (guard.isNull())
                return;
            if (answer == QMessageBox::Save)
                guard->saveThenContinue(popup, false, discard);
            else if (answer == QMessageBox::Discard)
                discard();
        },
        popup);
}

void WindowManager::openAfterClear(Buffer<FileRequest> const& requests, PopupInfo popup)
{
    // clearAll() only posts the clear: the read is prepared once the old project is gone, so that it is
    // neither placed as into an open project nor removed by the clear.
    connect(
        m_model_manager, &QTModelManager::onClearAllSignal, this,
        [this, requests, popup]() { showImportDialogIfNeeded(requests, popup); }, Qt::SingleShotConnection);
    // The connection is made before the clear is posted, so the signal cannot be missed. It fires
    // a single time, as a later clear for another reason must not read these files again.
    clearAll();
}

// Chooses between the automatic and the ASCII importer for the whole list by looking at the first
// request alone. Unlike openUserFiles it neither clears the scene nor asks about changes.
void WindowManager::importUserFiles(Buffer<FileRequest> const& requests, PopupInfo popup)
{
    if (requests.isEmpty())
        return;
    // A format that uses a template goes to the ASCII importer without the file being probed.
    bool ascii = requests[0].format.uses_template;
    if (!ascii)
    {
        try
        {
            FactoryParameters parameters(requests[0], "default");
            ascii = !ModelFactory::DefaultFactory().canRead(parameters);
        }
        catch (...)
        {
            // A probe that throws counts as "cannot read", so the user gets the ASCII importer and
            // not an error at this point.
            ascii = true;
        }
    }
    if (!ascii)
    {
        showImportDialogIfNeeded(requests, popup);
        return;
    }
    QCustomDockWidget* const dock = asciiImporterWindow(requests);
    if (dock == nullptr)
    {
        ShowMissingImportDialog(requests[0], popup);
        return;
    }
    RunFileDialog(dock, popup, WidgetOptions::IsTouchOptimized(), 300);
}

// Prepares the automatic importer and runs it. Both opening and importing end here, and the
// prepare hook learns from the active project which situation it is in.
void WindowManager::showImportDialogIfNeeded(Buffer<FileRequest> const& requests, PopupInfo popup)
{
    QCustomDockWidget* const dock = importerWindow(requests);
    if (dock == nullptr)
    {
        if (!requests.isEmpty())
            ShowMissingImportDialog(requests[0], popup);
        return;
    }
    RunFileDialog(dock, popup, WidgetOptions::widget_mode.value.get() == e_mobile, 300);
}

// Showing the dialog and starting its work are separate: the dock is shown only if the needsUser
// hook says so, but the work is started in either case. A file that needs no answers is thus read
// without a dialog being shown from here.
void WindowManager::RunFileDialog(QCustomDockWidget* dock, PopupInfo const& popup, bool fullscreen, int delay_ms)
{
    if (dock == nullptr)
        return;
    auto const& content = WindowContent::Get().file_dialogs;
    if (content.needsUser && content.needsUser(*dock))
    {
        if (fullscreen)
            dock->showDockFullscreen(true, popup);
        else
            dock->showDock(true, popup, nullptr);
    }
    // The hook is looked up when the work starts and not when the timer is set, and a missing hook
    // means nothing is started.
    auto begin = [dock]()
    {
        auto const& start = WindowContent::Get().file_dialogs.beginProcess;
        if (start)
            start(*dock);
    };
    // A delay of zero or less starts the work before this function returns. Otherwise the dock is
    // the timer's context, so a dock destroyed within the delay, 300 ms for the imports here, is
    // not touched.
    if (delay_ms <= 0)
        begin();
    else
        QTimer::singleShot(delay_ms, Qt::PreciseTimer, dock, begin);
}

DockWidget<AutoModelFileDialog>* WindowManager::importerWindow()
{
    return DialogOnFirstUse(*this, m_importer_window, WindowContent::Get().file_dialogs.importerWindow,
                            [this] { return createAutoModelFileDialog(true); });
}

DockWidget<AsciiModelFileDialog>* WindowManager::asciiImporterWindow()
{
    return DialogOnFirstUse(*this, m_ascii_importer_window, WindowContent::Get().file_dialogs.asciiImporterWindow,
                            [this] { return createAsciiModelFileDialog(true); });
}

// The dock is reused between imports, so it has to be prepared anew with each list of requests.
// The last argument tells the hook whether a project is already open, which is why openAfterClear
// waits for the clear before coming here.
DockWidget<AutoModelFileDialog>* WindowManager::importerWindow(Buffer<FileRequest> const& requests)
{
    DockWidget<AutoModelFileDialog>* dock = importerWindow();
    auto const& prepare = WindowContent::Get().file_dialogs.prepareImport;
    if (dock != nullptr && prepare)
        prepare(*dock, convertRequest(requests), m_model_manager->activeProject() != UUID());
    return dock;
}

DockWidget<AsciiModelFileDialog>* WindowManager::asciiImporterWindow(Buffer<FileRequest> const& requests)
{
    DockWidget<AsciiModelFileDialog>* dock = asciiImporterWindow();
    auto const& prepare = WindowContent::Get().file_dialogs.prepareImport;
    if (dock != nullptr && prepare)
        prepare(*dock, convertRequest(requests), m_model_manager->activeProject() != UUID());
    return dock;
}

// Gives one entry per request in the same order. Each carries the log manager, or null when there
// is no model manager.
std::vector<FactoryParameters> WindowManager::convertRequest(Buffer<FileRequest> const& requests) const
{
    std::vector<FactoryParameters> parameters;
    for (FileRequest const& request : requests)
    {
        FactoryParameters each(request, "default");
        each.setInfoPipe(m_model_manager != nullptr ? m_model_manager->logManager() : nullptr);
        // The readers and writers work in the application's registry.
        each.lookup = m_model_manager;
        parameters.push_back(each);
    }
    return parameters;
}
} // namespace KALTO
