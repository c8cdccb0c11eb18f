// Backups of the open project: the timed tick, the auto-save thread and the writers' end.
#include "Base/Application/ApplicationResource.h"
#include "Base/Compression/CompressionMode.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogManager.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Threads/BasicThread.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/TimeSpan.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Projects/ProjectFolders.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"

namespace KALTO
{
using namespace ProjectFolders;

namespace
{
// Backs up the open project while the user works. The timed tick in update decides whether a
// backup is due and starts the auto-save thread, where autoSave checks again and writes the file.
// A session overwrites one rolling backup, and a requested checkpoint also leaves a copy named
// after its period. Both sides compare m_last_backup_time with the model manager's request times,
// so a request already served starts no further backup. UpdatePeriod is the least gap between two
// ticks that do any work.
constexpr std::uint64_t UpdatePeriod = 100'000'000ull;
} // namespace

// Returns a pattern and not a finished path: autoSave replaces "%time%" with the rolling name or
// with a checkpoint name.
File ProjectFileManager::activeBackupFile() const
{
    if (UseProjectFolders())
    {
        File file = Child(projectDirectory(), "Backup");
        file.appendPath("%time%.kto");
        return file;
    }
    String path = FileAndFolderOptions::default_backup_path.value.get();
    path += File::PathSepS;
    path += "%time%.kto";
    return File(path);
}

// Built from the start of the session, so repeated calls give the same name and each backup
// replaces the one before it.
String ProjectFileManager::RollingBackupName()
{
    return String("most_recent_") + ApplicationResource::SessionStartTime().toString(true, "YYDDMM_HHmmss");
}

String ProjectFileManager::CheckpointName(Time now, TimeSpan const& period)
{
    std::uint64_t const length = static_cast<std::uint64_t>(period.duration);
    // Rounds down to a whole number of periods. With a length of 300, the time 1005 gives 1005 -
    // 105 = 900, and so do all times from 900 to 1199, so checkpoints in one period share a name.
    // A length of zero would divide by zero.
    Time const start(now.time() - now.time() % length);
    return start.toString(false, "YY_MM_DD_HH_mm_ss");
}

void ProjectFileManager::updateLastBackupTime()
{
    m_last_backup_time.store(Time::SystemTime().time());
}

void ProjectFileManager::update(Time now)
{
    std::uint64_t const last_update = m_last_update_time.load();
    // The second condition lets the tick through when the clock was set back; otherwise updates
    // would pause until it caught up with the old time.
    if (now.time() - last_update < UpdatePeriod && now.time() >= last_update)
        return;
    m_last_update_time.store(now.time());

    QTModelManager& lookup = *m_model_manager;
    if (IsSet(lookup.activeProject()))
    {
        File const parent = projectParentDirectory();
        if (!parent.getPath().isEmpty() && !parent.exists())
        {
            try
            {
                // The parent folder may have vanished while the project was open. If it cannot be
                // made again, the project moves to the default temporary folder as a temporary
                // project, so later saves have somewhere to go.
                parent.create(false);
            }
            catch (...)
            {
                SaveOptions options;
                options.file = Project::DefaultTempFolder();
                options.is_temp = true;
                options.save_preview = false;
                moveProject(options);
            }
        }
    }

    // Without a project there is nothing to back up, so the thread is not woken for nothing.
    if (!lookup.activeProjectModel().isValid())
        return;
    if (!FileAndFolderOptions::autosave_enabled.value.get())
        return;
    std::uint64_t const last_backup = m_last_backup_time.load();
    TimeSpan const duration = FileAndFolderOptions::autosave_duration.value.get();
    // The first test keeps the unsigned subtraction from wrapping round, and a negative duration
    // counts as zero. With a last backup at 1000 and a duration of 300, the time 1300 is still too
    // early and 1301 is due.
    if (now.time() < last_backup ||
        now.time() - last_backup <= static_cast<std::uint64_t>(std::max<std::int64_t>(duration.duration, 0)))
        return;
    // Without a request newer than the last backup there is nothing new to write, however long ago
    // that backup was.
    if (last_backup < lookup.checkpointRequestTime().time() || last_backup < lookup.autoSaveRequestTime().time())
        autoSaveThread()->start();
}

Thread* ProjectFileManager::autoSaveThread()
{
    // The thread is created on first use under the lock, so two callers cannot make two. The
    // destructor deletes it.
    std::lock_guard guard(m_threads_mutex);
    if (m_auto_save_thread == nullptr)
        m_auto_save_thread = new BasicThread("Auto-Save", false, [this] { autoSave(); });
    return m_auto_save_thread;
}

void ProjectFileManager::autoSave()
{
    // This may wait for a copy or move to finish, so the state that update saw can be out of date
    // by now and is tested again below.
    WLock backup_guard(&m_last_backup_time);
    QTModelManager& lookup = *m_model_manager;
    if (!lookup.hasModelID(lookup.activeProject(), false))
        return;
    try
    {
        InfoPipe* log = lookup.logManager()->getLog("DEFAULT");
        String const folder =
            UseProjectFolders() ? projectDirectory().getPath() : FileAndFolderOptions::default_backup_path.value.get();
        String const pattern = activeBackupFile().getPath();
        // This also stops a project without a stored location, whose folder is empty.
        if (!folder.beginsWith(File::PathSepS))
        {
            // A relative path would put the backup wherever the program happens to run.
            if (log != nullptr)
                log->addMessage(String("Auto-save skipped: the backup folder is not an absolute path"), 50);
            return;
        }
        // The replacement is made in a copy, since the checkpoint below needs the pattern with its
        // placeholder again.
        File backup(String(pattern).replace("%time%", RollingBackupName()));
        backup.setInternalVars();
        // Taken before the objects are collected, so a request made during the write is later than
        // this time and leads to another backup.
        Time const now = Time::SystemTime();

        FactoryParameters parameters(backup, KTOFactory::KTOFormat(), "default");
        parameters.options = KTOFactory::DefaultFactory().defaultWriteOptions(parameters);
        parameters.setInfoPipe(log);
        parameters.ids = projectObjectIDs();
        parameters.lookup = &lookup;
        parameters.options.is_auto_save = true;

        std::uint64_t const last_backup = m_last_backup_time.load();
        bool const requested_checkpoint = last_backup < lookup.checkpointRequestTime().time();
        if (!requested_checkpoint && !(last_backup < lookup.autoSaveRequestTime().time()))
            return;
        TimeSpan const period = FileAndFolderOptions::autosave_checkpoint_duration.value.get();
        // Without a period length there is no period to name a checkpoint after.
        bool const checkpoint = requested_checkpoint && period.duration > 0;
        // Decided before the write because a checkpoint is a plain copy of the rolling file and
        // takes over its compression.
        parameters.options.compression_mode =
            checkpoint ? CompressionMode::DEFAULT_COMPRESSION : CompressionMode::NO_COMPRESSION;
        // Stored before the write, so that ticks during a long write measure from this backup and
        // do not see it as still due.
        m_last_backup_time.store(now.time());

        // Each session's rolling backup has a name of its own: temporaries of killed sessions are cleared
        // here, since no later writer of their name comes.
        Platform::RemoveStaleTemporariesIn(backup.getParentDirectory().c_str());
        {
            // The lock keeps the models from changing during the write. The project may have been
            // closed since the first check, so its presence is tested again under the lock.
            RLock guard = lookup.readLock();
            if (!lookup.hasModelID(lookup.activeProject(), false))
                return;
            // A failed write returns before the record below, which goes on naming the last save
            // that was recorded.
            if (!ModelFactory::DefaultFactory().writeFile(parameters))
                return;
        }
        if (log != nullptr)
            log->addMessage("Autosaved", 10);
        if (checkpoint)
        {
            File target(String(pattern).replace("%time%", CheckpointName(now, period)));
            target.setInternalVars();
            // Overwrites an earlier checkpoint of the same period, so at most one remains per
            // period.
            backup.copyTo(target, true, LogPtr());
        }
        recordSave(parameters.file("default"), true);
    }
    catch (...)
    {
        // A failed backup is tried again once the next auto-save is due.
    }
}

void ProjectFileManager::waitForWriters()
{
    joinOwnWriters();
    m_model_manager->waitForSaves();
}

void ProjectFileManager::joinOwnWriters()
{
    std::vector<std::unique_ptr<Thread>> copies;
    {
        std::lock_guard guard(m_threads_mutex);
        // The threads are taken out under the lock but joined without it, so other code that needs
        // m_threads_mutex, such as autoSaveThread, is not held up for as long as a copy runs.
        copies.swap(m_copy_threads);
    }
    for (auto& thread : copies)
        thread->join();
    Thread* auto_save = nullptr;
    {
        std::lock_guard guard(m_threads_mutex);
        // Reads the pointer directly, since autoSaveThread would create a thread just to join it.
        auto_save = m_auto_save_thread;
    }
    if (auto_save != nullptr)
        auto_save->join();
}
} // namespace KALTO
