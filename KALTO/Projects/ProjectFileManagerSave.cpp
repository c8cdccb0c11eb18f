// Saving, copying and moving the active project.
#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/BasicThread.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Graphics/CaptureInfo.h"
#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Projects/ProjectFolders.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QImage>
#include <QPointer>
#include <cmath>
#include <filesystem>
#include <string>

namespace KALTO
{
using namespace ProjectFolders;

namespace
{
/// The preview box has a positive surface area and no coordinate is not-a-number.
bool CanFrame(Bounds<3, double> const& box)
{
    if (!box.isValid())
        return false;
    double const x = box.maximum()[0] - box.minimum()[0];
    double const y = box.maximum()[1] - box.minimum()[1];
    double const z = box.maximum()[2] - box.minimum()[2];
    double const area = 2.0 * (x * y + y * z + x * z);
    return std::isfinite(area) && area > 0.0;
}

/// The target lexically normalised ("a/b/../c/" is "a/c/"), so that every later step sees one folder; a
/// folder path keeps its final separator. False when the target's last part, "." or "..", would be the
/// project's name (a project folder itself, or a project file): no project can be named so, and the text
/// would name one folder for the project and another for its file.
bool NormaliseTarget(SaveOptions const& options, SaveOptions& normal)
{
    bool const names_project = options.is_project_folder || !UseProjectFolders();
    normal = options;
    std::string const raw(options.file.getPath().c_str(), options.file.getPath().size());
    if (raw.empty())
        return true;
    std::string last = raw;
    while (last.size() > 1 && last.back() == '/')
        last.pop_back();
    last = last.substr(last.rfind('/') == std::string::npos ? 0 : last.rfind('/') + 1);
    if (names_project && (last == "." || last == ".."))
        return false;
    std::string text = std::filesystem::path(raw).lexically_normal().string();
    if (raw.back() == '/' && (text.empty() || text.back() != '/'))
        text += '/';
    normal.file = File(String(text.data(), static_cast<unsigned int>(text.size())));
    return true;
}

FileException BadTargetError(File const& target)
{
    return FileException(target,
                         TranslatedString(Translator::DefaultLabel("\".\" and \"..\" cannot name a project"),
                                          "\".\" and \"..\" cannot name a project"),
                         FileException::GENERIC_FILE_EXCEPTION);
}

/// Real paths of both: a path through a link, "." or ".." names the folder it reaches.
bool SameFolder(File const& a, File const& b)
{
    return Platform::ResolvedPath(a.c_str()) == Platform::ResolvedPath(b.c_str());
}

/// After a copy or move under a new project name, the file of the old name is stale; it goes only once the
/// file of the new name is written, so no moment is left without a project file in the target.
std::function<void(bool, File const&)> DropStaleFile(File const& stale)
{
    return [stale](bool written, File const& file)
    {
        if (!written || stale.getPath().isEmpty() || stale.getPath() == file.getPath() || !stale.exists())
            return;
        try
        {
            File(stale).deleteFile(LogPtr());
        }
        catch (Exception const&)
        {
            // The project itself is written; an old file left behind is harmless.
        }
    };
}

TranslatedString FolderExistsText()
{
    return TranslatedString(Translator::DefaultLabel("The project cannot be placed inside its own folder"),
                            "The project cannot be placed inside its own folder");
}
} // namespace

void ProjectFileManager::StorePreviewImage(String const& id, QImage const& image)
{
    QImage const rgba = image.convertToFormat(QImage::Format_RGBA8888);
    Buffer<std::uint8_t> bytes;
    std::uint32_t const row = static_cast<std::uint32_t>(rgba.width()) * 4u;
    for (int y = 0; y < rgba.height(); ++y)
    {
        std::uint8_t const* line = rgba.constScanLine(y);
        for (std::uint32_t i = 0; i < row; ++i)
            bytes.add(line[i]);
    }
    ImageFactory::DefaultFactory().addImageUncompressed(
        id, bytes,
        Vector<2, std::uint32_t>{static_cast<std::uint32_t>(rgba.width()), static_cast<std::uint32_t>(rgba.height())},
        true);
}

// --- Saving -----------------------------------------------------------------------------------------

bool ProjectFileManager::saveProject(SaveOptions const& options)
{
    return saveProjectWith(options, {});
}

bool ProjectFileManager::saveProjectWith(SaveOptions const& options, WrittenHook const& on_written)
{
    QTModelManager& lookup = *m_model_manager;
    Model const project_model = lookup.activeProjectModel();
    if (!project_model.isValid())
        return true;

    Bounds<3, double> box;
    {
        RLock guard = lookup.readLock();
        box = lookup.boundsOfVisible();
    }

    bool result = true;
    GraphicsManagerBase* graphics = nullptr;
    if (options.save_preview && CanFrame(box))
        graphics = lookup.graphicsManager();
    if (graphics != nullptr && graphics->canCapture())
    {
        SaveOptions copy(options);
        copy.save_now = true;
        copy.save_preview = false;
        DynamicPointer<CaptureInfo> capture(new CaptureInfo);
        capture->size = Vector<2, std::uint32_t>{256u, 256u};
        capture->referenceSize = 256.0;
        capture->orientation = Vector<3, double>{0.0, 0.0, 0.0};
        capture->snapLocation = SnapLocation(23);
        capture->object = UUID();
        capture->background = 0xffffffu;
        capture->orthographic = false;
        capture->autoCrop = false;
        capture->id = UUID::CreateUUID("KALTO_SAVE_PROJECT");
        capture->callback = [this, copy, on_written](QImage const& image)
        { onPreviewCaptured(image, copy, on_written); };
        if (options.save_now)
            graphics->captureNow(capture);
        else
            graphics->requestCapture(capture);
    }
    else
        result = writeProject(options, on_written);

    if (!options.is_temp)
    {
        WLock guard = lookup.writeLock();
        Project(project_model).setIsTemp(false);
    }
    return result;
}

Buffer<UUID> ProjectFileManager::projectObjectIDs() const
{
    Buffer<UUID> ids;
    for (UUID const& id : m_model_manager->getRootObjectIDs(false))
        if (!m_model_manager->hasCamera(id))
            ids.add(id);
    ids.addAll(m_model_manager->cameraManager().layoutCameraIDs());
    return ids;
}

bool ProjectFileManager::writeProject(SaveOptions const& options, WrittenHook const& on_written)
{
    QTModelManager& lookup = *m_model_manager;
    Time const started = Time::SystemTime();
    File const file = projectFile();
    Buffer<FileFormat> formats;
    std::unique_ptr<FactoryParameters> parameters;
    {
        RLock guard = lookup.readLock();
        if (!file.getPath().isEmpty())
            ModelFactory::DefaultFactory().getSupportedFormats(formats, file);
        if (!formats.isEmpty())
        {
            parameters = std::make_unique<FactoryParameters>(file, formats[0], "default");
            parameters->options = ModelFactory::DefaultFactory().defaultWriteOptions(*parameters);
            parameters->ids = projectObjectIDs();
        }
    }

    QPointer<ProjectFileManager> self(this);
    // Runs on the thread that wrote: the record of the save comes only once the file is on disk.
    auto finished = [this, self, options, on_written, file, started](bool written)
    {
        if (written && !options.is_temp)
        {
            m_last_save_time.store(started.time());
            QTTools::postToThread(
                [self, file]
                {
                    if (!self)
                        return;
                    // The user finds the project again among the chooser's recent files.
                    if (WindowManager* windows = self->m_model_manager->windowManager())
                        windows->fileChooser()->addToRecents(file);
                    emit self->projectSavedSignal();
                },
                nullptr);
        }
        if (on_written)
            on_written(written, file);
        if (options.on_saved)
            options.on_saved(written, file);
    };

    if (!parameters)
    {
        finished(false);
        return false;
    }
    if (options.save_now)
    {
        bool const written = lookup.saveModel(*parameters, true);
        finished(written);
        return written;
    }
    bool const handed = lookup.saveModel(*parameters, false, finished);
    if (!handed)
        finished(false);
    return handed;
}

void ProjectFileManager::onPreviewCaptured(QImage const& image, SaveOptions const& options,
                                           WrittenHook const& on_written)
{
    QTModelManager& lookup = *m_model_manager;
    String icon_id;
    if (!image.isNull() && image.width() >= 16 && image.height() >= 16)
    {
        StringStream<UUID>::toString(UUID::CreateUUID(), icon_id);
        StorePreviewImage(icon_id, image);
        (void)ImageFactory::DefaultFactory().getCompressed(icon_id, ".png");
    }
    try
    {
        if (UseProjectFolders())
        {
            File const project_file = projectFile();
            File const folder = project_file.getParentDirectory();
            if (!folder.getPath().isEmpty())
                folder.create(false);
            File icon = project_file;
            icon.setPath("preview.ico", File::NAME | File::EXTENSION);
            if (!icon_id.isEmpty())
            {
                ImageFactory::DefaultFactory().writeToFile(icon_id, icon);
                ApplicationResource::SetFolderIcon(folder, icon);
            }
            else if (icon.exists())
                icon.deleteFile();
        }
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, options.log);
    }
    {
        WLock guard = lookup.writeLock();
        Model const project = lookup.activeProjectModel();
        if (project.isValid())
        {
            project.setProperty<String>(DesignProperty::ICON, icon_id);
            project.updateDesignModifiedTime(Time::SystemTime());
        }
    }
    saveProjectWith(options, on_written);
}

bool ProjectFileManager::userSaveProject(SaveOptions const& options)
{
    Model const model = m_model_manager->model(m_model_manager->activeProject(), false);
    if (!model.isValid())
        return false;
    if (projectFile().exists() && !Project(model).isTemp())
        return saveProjectWith(options,
                               [this](bool written, File const& file)
                               {
                                   if (written)
                                       recordSave(file, false);
                               });
    if (!options.save_now)
    {
        QPointer<ProjectFileManager> self(this);
        SaveOptions const copy(options);
        QTTools::postToThread(
            [self, copy]
            {
                if (self && self->m_model_manager->windowManager() != nullptr)
                    self->m_model_manager->windowManager()->saveProjectAs(copy.popup, copy.on_saved);
            },
            nullptr);
    }
    return false;
}

// --- Copying and moving -----------------------------------------------------------------------------

File ProjectFileManager::copyTarget(SaveOptions const& options) const
{
    File target = options.file;
    if (!options.is_project_folder)
    {
        Model const model = m_model_manager->model(m_model_manager->activeProject(), false);
        target.appendPath(SanitizeProjectName(model.getProperty<TranslatedString>(DesignProperty::NAME).translation()));
        target.appendPath(File::PathSepS);
    }
    return target;
}

bool ProjectFileManager::isAtSamePlace(SaveOptions const& options) const
{
    RLock guard = m_model_manager->readLock();
    if (!IsSet(m_model_manager->activeProject()))
        return true;
    File const here = options.is_project_folder ? projectDirectory() : projectParentDirectory();
    return here.getPath() == options.file.getPath();
}

void ProjectFileManager::placeProject(File const& target, SaveOptions const& options, bool rename)
{
    QTModelManager& lookup = *m_model_manager;
    WLock guard = lookup.writeLock();
    Model const model = lookup.model(lookup.activeProject(), false);
    if (!model.isValid())
        return;
    Project const project(model);
    if (rename)
        project.setProjectName(target.getFolderName());
    if (!(project.currentProjectFile().getPath() == target.getPath()))
    {
        project.setProperty<File>(DesignProperty::FILE, target);
        project.updateDesignModifiedTime(Time::SystemTime());
    }
    project.setIsTemp(options.is_temp);
    model.updateModifiedTime(Time::SystemTime());
    setLocation(target.getParentDirectory(), model.getProperty<TranslatedString>(DesignProperty::NAME).translation());
    // The user chose this place: the folder is theirs now.
    std::lock_guard state(m_state_mutex);
    m_unsaved_folder = File();
}

void ProjectFileManager::placeProjectFile(SaveOptions const& options)
{
    QTModelManager& lookup = *m_model_manager;
    WLock guard = lookup.writeLock();
    String const name = options.file.getPath(File::NAME);
    File const folder = options.file.getParentDirectory();
    Model const model = lookup.model(lookup.activeProject(), false);
    if (model.isValid())
    {
        Project const project(model);
        project.setProjectName(name);
        if (!(project.currentProjectFile().getPath() == folder.getPath()))
        {
            project.setProperty<File>(DesignProperty::FILE, folder);
            project.updateDesignModifiedTime(Time::SystemTime());
        }
        project.setIsTemp(options.is_temp);
        model.updateModifiedTime(Time::SystemTime());
    }
    setLocation(folder, name);
}

bool ProjectFileManager::copyProject(SaveOptions const& given)
{
    SaveOptions options;
    if (!NormaliseTarget(given, options))
    {
        QTErrorDialog::CreateErrorDialog(BadTargetError(given.file), given.log);
        return false;
    }
    if (!UseProjectFolders())
    {
        placeProjectFile(options);
        return saveProject(options);
    }
    if (isAtSamePlace(options))
    {
        saveProject(options);
        return true;
    }
    File const target = copyTarget(options);
    if (IsInside(target, projectDirectory()))
    {
        QTErrorDialog::CreateErrorDialog(
            FileException(target, FolderExistsText(), FileException::GENERIC_FILE_EXCEPTION), options.log);
        return false;
    }
    if (!options.save_now)
    {
        SaveOptions copy(options);
        copy.save_now = true;
        auto thread = std::make_unique<BasicThread>("Copy Project", false, [this, copy] { copyProject(copy); });
        BasicThread* started = thread.get();
        {
            std::lock_guard guard(m_threads_mutex);
            // Copies that have finished are joined and dropped here.
            for (std::size_t i = m_copy_threads.size(); i-- > 0;)
                if (!m_copy_threads[i]->isRunning())
                {
                    m_copy_threads[i]->join();
                    m_copy_threads.erase(m_copy_threads.begin() + static_cast<std::ptrdiff_t>(i));
                }
            m_copy_threads.push_back(std::move(thread));
            started->start();
        }
        return true;
    }

    unsigned int progress = 0;
    if (options.log != nullptr)
    {
        String target_text;
        StringStream<File>::toString(target, target_text);
        TranslatedString label("file_saving_message", "Saving Project to [file_name]");
        label.replace("[file_name]", target_text);
        progress = options.log->addProgressGuard(label, std::nanf(""));
    }
    auto close_guard = [&options, progress]
    {
        if (options.log != nullptr)
        {
            options.log->setProgress(progress, 1.0f);
            options.log->removeProgressGuard(progress);
        }
    };

    emitAboutToChange(target, copy);
    WLock backup_guard(&m_last_backup_time);
    File stale;
    try
    {
        File const directory = projectDirectory();
        if (directory.exists())
        {
            stale = target;
            stale.appendPath(projectFile().getPath(File::NAME | File::EXTENSION));
            if (!directory.copyTo(target, true, LogPtr(options.log)))
            {
                close_guard();
                return false;
            }
        }
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, options.log);
        close_guard();
        return false;
    }
    try
    {
        placeProject(target, options, options.is_project_folder);
        setProjectFolderVariable();
        emitChanged(target);
        saveProjectWith(options, DropStaleFile(stale));
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error, options.log);
    }
    close_guard();
    return true;
}

bool ProjectFileManager::moveProject(SaveOptions const& given)
{
    SaveOptions options;
    if (!NormaliseTarget(given, options))
    {
        QTErrorDialog::CreateErrorDialog(BadTargetError(given.file), given.log);
        return false;
    }
    if (!UseProjectFolders())
    {
        File const current = projectFile();
        if (current.getPath() == options.file.getPath())
            return saveProject(options);
        try
        {
            WLock backup_guard(&m_last_backup_time);
            if (current.exists())
            {
                File source(current);
                File target(options.file);
                if (!source.moveTo(target, true, LogPtr(options.log), false))
                    return false;
            }
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(error, options.log);
            return false;
        }
        placeProjectFile(options);
        return saveProject(options);
    }

    if (isAtSamePlace(options))
    {
        if (options.log != nullptr)
            options.log->addMessage(
                TranslatedString(Translator::DefaultLabel("Project folder not created, auto-creating now"),
                                 "Project folder not created, auto-creating now"),
                50);
        saveProject(options);
        return true;
    }
    File const target = copyTarget(options);
    if (projectDirectory().getPath() == target.getPath() ||
        (projectDirectory().exists() && SameFolder(projectDirectory(), target)))
        return saveProject(options);
    if (IsInside(target, projectDirectory()))
    {
        QTErrorDialog::CreateErrorDialog(
            FileException(target, FolderExistsText(), FileException::GENERIC_FILE_EXCEPTION), options.log);
        return false;
    }

    File stale;
    {
        WLock backup_guard(&m_last_backup_time);
        emitAboutToChange(target, move);
        bool moved = false;
        try
        {
            File directory = projectDirectory();
            // A project whose folder was never made has nothing to carry: it is written at the target,
            // where the user asked for it.
            if (!directory.exists())
                moved = true;
            else
            {
                // What moved keeps its name; only a file of the old name is stale, and it goes after the save
                // (a file deleted before the save would leave a moment with no project file at all).
                stale = target;
                stale.appendPath(projectFile().getPath(File::NAME | File::EXTENSION));
                File destination(target);
                moved = directory.moveTo(destination, true, LogPtr(options.log), false);
                if (!moved)
                    stale = File();
            }
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(error, options.log);
            return false;
        }
        if (moved)
            placeProject(target, options, options.is_project_folder);
        setProjectFolderVariable();
        emitChanged(target);
    }
    return saveProjectWith(options, DropStaleFile(stale));
}
} // namespace KALTO
