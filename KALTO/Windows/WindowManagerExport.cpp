/*
 * Leads the user from an export, Save As, image save or delete request to the dialog that settles
 * it, and then to the code that does the work. Export and Save As share one file chooser, so each
 * sets it up afresh before showing it. The chosen files come to exportFiles, which sends a project
 * to saveProjectTo and other requests to one of two exporter docks. A Save As callback waits in
 * m_save_as_completion until saveProjectTo takes it, and m_is_exiting decides there whether the
 * save is followed by the end of the application. Images use a chooser of their own.
 */
#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Models/ImageModel.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

namespace KALTO
{
namespace
{
TranslatedString Label(String const& english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// The id of the Save As formats (project file and project folder).
UUID ProjectFormatID()
{
    // exportFiles recognises a project save by comparing with this id, so the formats offered by
    // updateFileDialogToProject must carry it.
    return UUID::CreateUUID("Project");
}

/// The folder path with its trailing separator.
String FolderPath(File const& folder)
{
    // "/p" becomes "/p/" and "/p/" stays as it is. An empty path stays empty: with a separator
    // added it would name the root on Unix, and callers that test for an empty folder would no
    // longer notice it.
    String path = folder.getPath();
    if (!path.isEmpty() && !path.endsWith(File::PathSepS))
        path += File::PathSepS;
    return path;
}

/// A project folder typed with the project file's extension ("proj.kto", any letter case) names the project
/// without it: the folder and its file are "proj/proj.kto", not "proj.kto/proj.kto.kto".
File ProjectFolderTarget(File const& typed)
{
    String const extension(".kto");
    String const name = typed.getFolderName();
    // For "/a/proj.kto/" the name has 8 characters and the extension 4, so the first 4 are kept
    // and the result is "/a/proj/". A folder named just ".kto" is returned unchanged, since
    // cutting it would leave no name.
    if (name.size() <= extension.size() || !name.endsWith(extension, true))
        return typed;
    String path = FolderPath(typed.getParentDirectory());
    path += name.substr(0, name.size() - extension.size());
    path += File::PathSepS;
    return File(path);
}

/// The object's name in the current language.
String NameOf(Model const& model)
{
    return model.getProperty<TranslatedString>(DesignProperty::NAME).translation();
}

/// The image factory's writable formats as chooser formats.
Buffer<FileFormat> ImageFileFormats()
{
    Buffer<FileFormat> formats;
    for (ImageFormat const& image : ImageFactory::imageFormats())
    {
        // The check for an empty list also protects the access to extensions[0] below. Only that
        // first extension is offered: a format listing "jpg" and "jpeg" appears as "jpg".
        if (!image.write || image.extensions.isEmpty())
            continue;
        FileFormat format(UUID::CreateUUID(image.name.c_str()));
        format.name = TranslatedString(image.name);
        format.extension = image.extensions[0];
        format.write_supported = true;
        format.read_supported = image.read;
        formats.add(format);
    }
    return formats;
}
} // namespace

// --- Export -----------------------------------------------------------------------------------------

void WindowManager::exportFile(ExportRequest request)
{
    if (m_model_manager == nullptr)
        return;
    // A caller may pass its own formats; the factory is asked only when there are none. If the
    // list is still empty after that, or the project has no root objects, the user gets a message
    // instead of a chooser.
    if (request.formats.isEmpty())
        ModelFactory::DefaultFactory().getSupportedFormats(request.formats, m_model_manager, request.ids);
    if (request.formats.isEmpty() || m_model_manager->getRootObjects().isEmpty())
    {
        QTTools::ShowMessageBox(Label("No Data to Export"),
                                TranslatedString(String("no_data_to_export_message"),
                                                 String("This project does not yet contain data that can be exported")),
                                QFlags<QTTools::StandardButton>(QMessageBox::Ok), nullptr, PopupInfo());
        return;
    }
    // A single image model is saved as an image through its own chooser and does not reach the
    // model exporters. With several ids, images among them take the general route.
    if (request.ids.size() == 1)
    {
        Model const model = m_model_manager->model(request.ids[0], false);
        if (model.isValid() && model.isOfType(ImageModel::TypeName()))
        {
            ImageModel const image(model);
            saveImage(image.getImage(), image.getFile(), request.popup);
            return;
        }
    }
    // The format named in the request wins; the user's default export format is used only when the
    // request names none.
    UUID id = request.format.id;
    if (id == UUID())
        id = FileAndFolderOptions::default_export_id.value.get();
    String extension;
    if (id != UUID())
    {
        for (std::size_t index = 0; index < request.formats.size(); ++index)
        {
            // Moves the wanted format to the front by swapping: with B wanted, A, B, C becomes B,
            // A, C. An id that is not in the list leaves the order alone.
            if (request.formats[index].id == id)
                std::swap(request.formats[index], request.formats[0]);
        }
        extension = request.format.extension;
    }
    // Drops a callback left behind by a Save As that was opened but not completed, so it is not
    // carried into this use of the shared chooser.
    m_save_as_completion = nullptr;
    updateFileDialog(request.ids, request.formats, extension, request.show_recents, true);
    fileChooser()->autoShowDialog(request.popup);
}

void WindowManager::updateFileDialog(Buffer<UUID> const& ids, Buffer<FileFormat> const& formats, String extension,
                                     bool show_recents, bool save)
{
    // Overwrites the action name, content, formats and recents setting that an earlier Save As may
    // have left in the shared chooser.
    FileChooserDialog* chooser = fileChooser();
    chooser->setActionName(Label("Export"));
    chooser->setCurrentExtension("", false);
    chooser->setSaveContent(ids);
    chooser->setOptions(formats, save);
    chooser->setShowRecents(show_recents);

    ProjectFileManager* files = m_model_manager->projectFileManager();
    // The chooser stays where the user last browsed unless resetting is switched on, it has no
    // directory yet, or this is a save and either project folders or a default export path are in
    // use.
    bool const move_to_default = WindowOptions::reset_browse_directory.value.get() || !chooser->hasDirectory() ||
                                 (save && (FileAndFolderOptions::use_project_folders.value.get() ||
                                           !FileAndFolderOptions::default_export_path.value.get().isEmpty()));
    if (move_to_default && files != nullptr)
    {
        File const folder(FolderPath(files->defaultBrowseDirectory(false)));
        if (!folder.getPath().isEmpty())
        {
            try
            {
                // The folder is created on demand. A failure is shown to the user but does not
                // stop the setup, and the chooser is still pointed at the folder.
                if (!folder.exists())
                    folder.create(false);
            }
            catch (Exception const& error)
            {
                QTErrorDialog::CreateErrorDialog(error, nullptr);
            }
            chooser->setCurrentDirectory(folder);
        }
    }
    if (!save)
    {
        chooser->setCurrentFileName("");
        return;
    }
    String name;
    if (ids.size() == 1)
    {
        Model const model = m_model_manager->model(ids[0], false);
        if (!model.isValid())
            return;
        // Builds the file name from the model's path in the project. The parts "Site" and "Scan.1"
        // join to "Site_Scan.1", the dot becomes an underscore to give "Site_Scan_1", and after
        // sanitizing the extension is added. Replacing dots first keeps the one that belongs to
        // the extension intact.
        String joined;
        for (String const& part : model.displayNamePath())
        {
            if (!joined.isEmpty())
                joined += "_";
            joined += part;
        }
        joined.replace(".", "_");
        name = ProjectFileManager::SanitizeProjectName(joined);
        // An empty name gets no extension, or the chooser would suggest a bare extension as the
        // file name.
        if (!name.isEmpty())
            name += extension;
    }
    else if (m_model_manager->activeProject() != UUID())
    {
        name = ProjectFileManager::SanitizeProjectName(NameOf(m_model_manager->activeProjectModel()));
        if (!name.isEmpty())
            name += extension;
    }
    chooser->setCurrentFileName(name);
}

// --- Save As ----------------------------------------------------------------------------------------

void WindowManager::saveProjectAs(PopupInfo const& popup)
{
    // Passing no callback also clears one left from an earlier Save As.
    saveProjectAs(popup, nullptr);
}

void WindowManager::saveProjectAs(PopupInfo const& popup, std::function<void(bool, File)> const& on_saved)
{
    updateFileDialogToProject();
    // Kept in a member because the chosen file comes back later through exportFiles, which has no
    // parameter for a callback.
    m_save_as_completion = on_saved;
    fileChooser()->autoShowDialog(popup);
}

void WindowManager::updateFileDialogToProject()
{
    // Needs a model manager and prepares one of two targets. With folder "/p/" and project name
    // "proj", the suggestion is the file "/p/proj.kto", or the folder "/p/proj/" when project
    // folders are in use. If the name is empty, only the folder is suggested.
    FileChooserDialog* chooser = fileChooser();
    // The chooser is shared with Open and the exports: Save As puts on its own face.
    chooser->setActionName(Label("Save As"));
    chooser->setShowRecents(false);
    chooser->setSaveContent(Buffer<UUID>());
    ProjectFileManager* files = m_model_manager->projectFileManager();
    String const folder = files != nullptr ? FolderPath(files->defaultBrowseDirectory(true)) : String();
    String const name = ProjectFileManager::SanitizeProjectName(NameOf(m_model_manager->activeProjectModel()));
    String target = folder;
    if (!m_model_manager->useProjectFolders())
    {
        Buffer<FileFormat> formats;
        ModelFactory::DefaultFactory().getSupportedFormatsForExtension(formats, false, ".kto");
        if (formats.isEmpty())
            QTErrorDialog::CreateErrorDialog(Exception("Missing kto export format"), nullptr);
        else
        {
            FileFormat format = formats[0];
            // Replaces the factory's own id, so that exportFiles takes the choice for a project
            // save and not for a model export.
            format.id = ProjectFormatID();
            chooser->setOptions(Buffer<FileFormat>{format}, true);
            if (!name.isEmpty())
                target += name + ".kto";
        }
    }
    else
    {
        FileFormat format(ProjectFormatID());
        format.name = Label("Project Folder");
        // The separator stands in for an extension, because the target is a folder and its path
        // ends that way.
        format.extension = File::PathSepS;
        chooser->setOptions(Buffer<FileFormat>{format}, true);
        try
        {
            File const parent(folder);
            if (!folder.isEmpty() && !parent.exists())
                parent.create(false);
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(error, nullptr);
        }
        if (!name.isEmpty())
            target += name + File::PathSepS;
    }
    chooser->setAdditionalFavorites(Buffer<File>{Project::DefaultFolder()});
    chooser->setFallbackDirectory(Project::DefaultFolder());
    chooser->setCurrentFile(File(target));
}

void WindowManager::exportFiles(Buffer<UUID> ids, Buffer<FileRequest> const& requests, PopupInfo const& popup)
{
    if (requests.isEmpty())
        return;
    // The first request decides the route for all of them. A project save needs both the project
    // id and an empty id list; with objects selected, the same format goes on to the exporters.
    if (requests[0].format.id == ProjectFormatID() && ids.isEmpty())
    {
        saveProjectTo(requests[0].file, popup);
        return;
    }
    bool automatic = false;
    // Formats that use a template go straight to the ASCII dock. For others the factory is asked
    // whether it can write the request, and an exception counts as no, so the user still gets a
    // dialog.
    if (!requests[0].format.uses_template)
    {
        try
        {
            automatic = ModelFactory::DefaultFactory().canWrite(FactoryParameters(requests[0], "default"));
        }
        catch (...)
        {
            automatic = false;
        }
    }
    QCustomDockWidget* dock = nullptr;
    if (automatic)
        dock = exporterWindow(ids, requests);
    else
        dock = asciiExporterWindow(ids, requests);
    RunFileDialog(dock, popup, WidgetOptions::IsTouchOptimized(), 0);
}

void WindowManager::saveProjectTo(File const& chosen, PopupInfo const& popup)
{
    ProjectFileManager* files = m_model_manager->projectFileManager();
    // Taken out before anything else, so that the callback serves one save only, even if this
    // method returns early. The reset is needed because a moved-from std::function has an
    // unspecified content.
    std::function<void(bool, File)> completion = std::move(m_save_as_completion);
    m_save_as_completion = nullptr;
    if (files == nullptr)
        return;
    File const target = m_model_manager->useProjectFolders() ? ProjectFolderTarget(chosen) : chosen;
    Project const project(m_model_manager->activeProjectModel());
    // Read here and passed on by value, so the thread job below does not have to query the project
    // model.
    bool const temporary = project.isValid() && project.isTemp();
    // In an ordinary save the file manager gets the callback and reports the result through it, so
    // the return value is not used here.
    if (!m_is_exiting)
    {
        SaveOptions options;
        options.popup = popup;
        options.file = target;
        options.save_now = false;
        options.is_project_folder = true;
        options.is_temp = false;
        options.save_preview = true;
        options.on_saved = completion;
        if (temporary)
            files->moveProject(options);
        else
            files->copyProject(options);
        return;
    }
    QPointer<WindowManager> guard(this);
    startExportThread(
        [this, guard, files, target, popup, temporary]()
        {
            SaveOptions options;
            options.popup = popup;
            options.file = target;
            // The exit must wait for the result: the job acts on the returned bool, and exit() is
            // posted only after a successful save.
            options.save_now = true;
            options.is_project_folder = true;
            options.is_temp = false;
            options.save_preview = true;
            bool const saved = temporary ? files->moveProject(options) : files->copyProject(options);
            QTTools::postToThread(
                [guard, saved]()
                {
                    if (guard.isNull())
                        return;
                    if (saved)
                        guard->exit(false, Buffer<String>{"--relaunch"});
                    else
                        guard->m_is_exiting = false;
                },
                static_cast<QObject*>(this));
        });
}

// --- Export docks -----------------------------------------------------------------------------------

DockWidget<AutoModelFileDialog>* WindowManager::exporterWindow(Buffer<UUID> ids, Buffer<FileRequest> const& requests)
{
    // The dock is built on first use and kept for later exports. If the content provides no
    // wrapper, or the dialog or dock cannot be made, null is returned and the member stays null,
    // so the next export tries again.
    if (m_exporter_window == nullptr)
    {
        auto const& wrap = WindowContent::Get().file_dialogs.exporterWindow;
        if (!wrap)
            return nullptr;
        AutoModelFileDialog* dialog = createAutoModelFileDialog(false);
        if (dialog == nullptr)
            return nullptr;
        m_exporter_window = wrap(*this, dialog);
        if (m_exporter_window == nullptr)
            return nullptr;
    }
    // Set on each call and not only at creation, so the kept dock follows a change of widget mode.
    m_exporter_window->setAllowAutoHideTitle(WidgetOptions::widget_mode.value.get() == e_mobile);
    setupExporterWindow(m_exporter_window, ids, requests);
    return m_exporter_window;
}

DockWidget<AsciiModelFileDialog>* WindowManager::asciiExporterWindow(Buffer<UUID> ids,
                                                                     Buffer<FileRequest> const& requests)
{
    // Follows the same build-once pattern as exporterWindow, with its own member, wrapper and
    // dialog type, so both docks can exist side by side.
    if (m_ascii_exporter_window == nullptr)
    {
        auto const& wrap = WindowContent::Get().file_dialogs.asciiExporterWindow;
        if (!wrap)
            return nullptr;
        AsciiModelFileDialog* dialog = createAsciiModelFileDialog(false);
        if (dialog == nullptr)
            return nullptr;
        m_ascii_exporter_window = wrap(*this, dialog);
        if (m_ascii_exporter_window == nullptr)
            return nullptr;
    }
    m_ascii_exporter_window->setAllowAutoHideTitle(WidgetOptions::widget_mode.value.get() == e_mobile);
    setupExporterWindow(m_ascii_exporter_window, ids, requests);
    return m_ascii_exporter_window;
}

void WindowManager::setupExporterWindow(QCustomDockWidget* dock, Buffer<UUID> ids, Buffer<FileRequest> const& requests)
{
    // Filling the dock is left to a function supplied by the window content; without one, the dock
    // is shown as it is.
    auto const& setup = WindowContent::Get().file_dialogs.setupExporterWindow;
    if (dock != nullptr && setup)
        setup(*dock, ids, convertRequest(requests));
}

// --- Images -----------------------------------------------------------------------------------------

void WindowManager::saveImage(String const& image, File const& file, PopupInfo popup)
{
    // The signal is connected only once, when the chooser is created, so its handler has to read
    // the image from this member. Capturing the parameter instead would write the first image on
    // every later save.
    m_image_to_save = image;
    if (m_image_chooser == nullptr)
    {
        String settings = FileResource::PathToUserSettings().getPath();
        if (!settings.isEmpty() && !settings.endsWith(File::PathSepS))
            settings += File::PathSepS;
        m_image_chooser = new FileChooserDialog(File(settings + "image_files.ini"), true, nullptr);
        connect(m_image_chooser, &FileChooserDialog::finishedSignal, this,
                [this]()
                {
                    for (File const& target : m_image_chooser->getSelected())
                    {
                        // One file that cannot be written does not stop the others.
                        try
                        {
                            ImageFactory::DefaultFactory().writeToFile(m_image_to_save, target);
                        }
                        catch (Exception const& error)
                        {
                            QTErrorDialog::CreateErrorDialog(error, nullptr);
                        }
                        catch (std::exception const& error)
                        {
                            QTErrorDialog::CreateErrorDialog(Exception(error), nullptr);
                        }
                    }
                    m_image_chooser->autoHideDialog(PopupInfo());
                });
        m_image_chooser->setOptions(ImageFileFormats(), true);
    }
    m_image_chooser->setCurrentFile(file);
    popup.setFlag(PopupInfo::e_first);
    m_image_chooser->autoShowDialog(popup);
}

// --- Delete -----------------------------------------------------------------------------------------

void WindowManager::userDeleteObjects(Buffer<UUID> const& ids)
{
    // The ids are copied into the job, because the answer may come after the caller's list is
    // gone. The same job serves both the direct delete and the confirmed one, and it checks the
    // window manager and model manager when it runs, not when it is made.
    QPointer<WindowManager> guard(this);
    auto remove = [guard, ids]()
    {
        if (guard.isNull() || guard->m_model_manager == nullptr)
            return;
        DynamicPointer<DesignCommand> command = ManagedDesignCommand::Delete();
        command->target_ids = ids;
        guard->m_model_manager->postCommand(command);
    };
    if (!WindowOptions::warn_on_delete.value.get())
    {
        remove();
        return;
    }
    TranslatedString message;
    // Only a single object is named in the question. For several ids the message keeps its default
    // content and the box relies on its title.
    if (ids.size() == 1 && m_model_manager != nullptr)
    {
        message = Label("Do you want to delete [model_name]?");
        message.replace("[model_name]", NameOf(m_model_manager->model(ids[0], false)));
    }
    QTTools::ShowMessageBox(
        Label("Delete"), "delete", message, QFlags<QTTools::StandardButton>(QMessageBox::Yes | QMessageBox::No),
        [remove](QTTools::StandardButton answer, PopupInfo)
        {
            // Any answer other than Yes leaves the objects untouched.
            if (answer == QMessageBox::Yes)
                remove();
        },
        PopupInfo());
}
} // namespace KALTO
