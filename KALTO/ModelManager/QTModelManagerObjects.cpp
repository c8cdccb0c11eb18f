// Object handles and the operations of the model manager that go through other parts of the program:
// properties, export, saving through the format registry, dropped files and the log manager.
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/IO/CachedFactoryIOThread.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Cameras/PhysicalCameraView.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <thread>

namespace KALTO
{
namespace
{
/// The local files of the dropped URLs that exist and that the registry can read; other URLs are
/// skipped without being looked at.
Buffer<File> ReadableDroppedFiles(QMimeData const* mime, bool first_only)
{
    Buffer<File> files;
    if (mime == nullptr || !mime->hasUrls())
        return files;
    for (QUrl const& url : mime->urls())
    {
        if (!url.isLocalFile())
            continue;
        File const file(String(url.toLocalFile().toUtf8().constData()));
        if (!file.exists() || !ModelFactory::DefaultFactory().canRead(file))
            continue;
        files.add(file);
        if (first_only)
            break;
    }
    return files;
}
} // namespace

// --- Handles -----------------------------------------------------------------------------------------

DynamicPointer<QTDesignObject> QTModelManager::cachedQTObject(UUID const& id) const
{
    RLock guard(&m_qt_objects);
    auto const found = m_qt_objects.find(id);
    return found == m_qt_objects.end() ? DynamicPointer<QTDesignObject>() : found->second;
}

DynamicPointer<QTDesignObject> QTModelManager::getQTObject(UUID id)
{
    if (id == UUID())
        return DynamicPointer<QTDesignObject>();
    if (DynamicPointer<QTDesignObject> handle = cachedQTObject(id))
        return handle;
    if (!hasObjectID(id, false) && !hasCamera(id))
    {
        bool queued = false;
        {
            RLock added_guard(&m_added);
            queued = m_added_ids.contains(id);
        }
        if (!queued)
            return DynamicPointer<QTDesignObject>();
        // Announced first, so that the handle's object is known to every receiver. The tick runs before
        // the cache's lock is taken: it takes the lookup's lock, which always comes first.
        qtUpdate();
    }
    WLock guard(&m_qt_objects);
    auto const found = m_qt_objects.find(id);
    if (found != m_qt_objects.end())
        return found->second;
    DynamicPointer<QTDesignObject> handle = QTDesignObject::Create(id, this);
    m_qt_objects.insert_or_assign(id, handle);
    return handle;
}

Buffer<DynamicPointer<QTDesignObject>> QTModelManager::getQTObjectsByID(Buffer<UUID> const& ids)
{
    Buffer<DynamicPointer<QTDesignObject>> handles;
    for (UUID const& id : ids)
        handles.add(getQTObject(id));
    return handles;
}

void QTModelManager::ShowProperties(ShowPropertiesSettings const& settings)
{
    if (m_window_manager != nullptr)
        m_window_manager->showModelProperties(settings);
    emit onShowPropertiesRequested(settings.id);
}

// --- Export and save -----------------------------------------------------------------------------------

void QTModelManager::exportModels(ExportRequest request)
{
    if (request.ids.isEmpty() || (request.ids.size() == 1 && request.ids[0] == activeProject()))
        request.ids = getRootObjectIDs(false);
    for (std::uint32_t i = request.ids.size(); i-- > 0;)
    {
        Model const candidate = model(request.ids[i], false);
        bool const keep =
            candidate.isValid() && !candidate.getProperty<bool>(ModelProperty::EXPORT_IGNORED) && candidate.isVisible();
        if (!keep)
            request.ids.removeAt(i);
    }
    request.show_recents = false;
    if (m_window_manager != nullptr)
        m_window_manager->exportFile(request);
}

bool QTModelManager::saveModel(FactoryParameters& parameters, bool wait, SaveCallback const& on_done)
{
    if (parameters.ids.isEmpty())
        parameters.ids = getRootObjectIDs(false);
    for (std::uint32_t i = parameters.ids.size(); i-- > 0;)
    {
        if (model(parameters.ids[i], false).getProperty<bool>(ModelProperty::EXPORT_IGNORED))
            parameters.ids.removeAt(i);
    }
    if (parameters.ids.isEmpty())
        return false;
    LogManager* const log = logManager();
    if (!parameters.progress.isValid())
        parameters.setInfoPipe(log);
    parameters.lookup = this;

    if (wait)
    {
        FactoryParameters copy(parameters);
        copy.setInfoPipe(log);
        bool written = false;
        try
        {
            written = ModelFactory::DefaultFactory().writeFile(copy);
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(Exception(error), nullptr);
            return false;
        }
        if (m_window_manager != nullptr)
            m_window_manager->updateModified();
        return written;
    }

    if (!m_save_thread)
    {
        m_save_thread = std::make_unique<CachedFactoryIOThread>(false);
        QPointer<QTModelManager> self(this);
        m_save_thread->setFinishedCallback(
            [this, self](bool success)
            {
                std::vector<SaveCallback> owed;
                {
                    std::lock_guard guard(m_save_mutex);
                    owed.swap(m_save_callbacks);
                }
                // Requests replaced by a later one before they were written were never saved.
                for (std::size_t i = 0; i < owed.size(); ++i)
                    if (owed[i])
                        owed[i](success && i + 1 == owed.size());
                m_saves_in_flight.fetch_sub(static_cast<std::uint32_t>(owed.size()));
                if (success)
                    QTTools::postToThread(
                        [self]
                        {
                            if (self && self->m_window_manager != nullptr)
                                self->m_window_manager->updateModified();
                        },
                        nullptr);
            });
        m_save_thread->setExceptionHandler([log](Exception const& error)
                                           { QTErrorDialog::CreateErrorDialog(error, log); });
        m_save_thread->start();
    }
    {
        std::lock_guard guard(m_save_mutex);
        m_save_callbacks.push_back(on_done);
        m_saves_in_flight.fetch_add(1);
    }
    m_save_thread->setFiles(CachedFactoryIOThread::Requests{parameters});
    m_save_thread->accept();
    m_save_thread->start();
    return true;
}

void QTModelManager::waitForSaves()
{
    // The outcome of every save is told by the save thread; a thread that has stopped tells nothing more.
    while (m_saves_in_flight.load() != 0 && m_save_thread && m_save_thread->isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// --- Dropped files -------------------------------------------------------------------------------------

bool QTModelManager::canProcessMimeData(QMimeData const* mime) const
{
    return !ReadableDroppedFiles(mime, true).isEmpty();
}

void QTModelManager::processMimeData(QMimeData const* mime, PopupInfo popup)
{
    Buffer<FileRequest> requests;
    for (File const& file : ReadableDroppedFiles(mime, false))
    {
        Buffer<FileFormat> formats;
        ModelFactory::DefaultFactory().getSupportedFormats(formats, file);
        if (!formats.isEmpty())
            requests.add(FileRequest{file, formats[0]});
    }
    if (!requests.isEmpty() && m_window_manager != nullptr)
        m_window_manager->importUserFiles(requests, popup);
}

// --- Log manager ---------------------------------------------------------------------------------------

namespace
{
/// Sets a project folder of the live camera views. The views read it on the user-interface thread, while the
/// project file manager tells of a change on the thread doing the work: from there the change is posted to
/// the user-interface thread, in order. Listeners hear only of a real change.
void SetCameraFolder(Resource<File>& folder, File const& path)
{
    QCoreApplication const* const application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread())
        folder.set(path);
    else
        QTTools::postToThread([&folder, path] { folder.set(path); });
}
} // namespace

LogManager* QTModelManager::logManager()
{
    LogManager* const manager = DesignObjectLookup::logManager();
    if (m_log_manager_connected)
        return manager;
    m_log_manager_connected = true;
    connect(
        m_project_file_manager.get(), &ProjectFileManager::logPathAboutToChangeSignal, this,
        [manager](File new_path, ProjectFileManager::PathChangeMode mode)
        {
            if (!FileAndFolderOptions::create_ascii_logs.value.get())
                return;
            LogManager::MoveMode const move =
                mode <= ProjectFileManager::change_project ? LogManager::MoveMode(mode) : LogManager::MOVE_FILES;
            manager->setDefaultAsciiLogPath(new_path, move);
        },
        Qt::DirectConnection);
    connect(
        m_project_file_manager.get(), &ProjectFileManager::videoPathAboutToChangeSignal, this,
        [](File new_path, ProjectFileManager::PathChangeMode)
        { SetCameraFolder(PhysicalCameraView::default_video_folder, new_path); },
        Qt::DirectConnection);
    connect(
        m_project_file_manager.get(), &ProjectFileManager::imagePathAboutToChangeSignal, this,
        [](File new_path, ProjectFileManager::PathChangeMode)
        { SetCameraFolder(PhysicalCameraView::default_screenshot_folder, new_path); },
        Qt::DirectConnection);
    if (FileAndFolderOptions::create_ascii_logs.value.get())
    {
        // Without a project folder yet there is nowhere to put text logs.
        File const folder = m_project_file_manager->activeLogFolder();
        if (!folder.getPath().isEmpty())
            manager->setDefaultAsciiLogPath(folder, LogManager::MOVE_FILES);
    }
    return manager;
}
} // namespace KALTO
