/*
 * Runs a batch of model imports or exports on a worker thread, ahead of the user's confirmation,
 * and keeps or discards the outcome later. setFiles() hands over a batch, runLoop() takes it and
 * sends each request to the factory registry, then sleeps until accept(), cancel() or a newer
 * batch wakes it. Exports first go to temporary folders, moved to their destinations on acceptance
 * and deleted on cancel; imported objects are deleted instead. The state flags are guarded by
 * m_mutex, the request and temporary-file lists by their own WLock; where both are held, the list
 * lock is taken first.
 */
#include "FormatHub/IO/CachedFactoryIOThread.h"

#include "Base/Application/FileResource.h"
#include "Base/Errors/CancelException.h"
#include "Base/Errors/FileException.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/ConcurrentOperation.h"
#include "Base/Threads/WLock.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <cmath>

namespace KALTO
{
namespace
{
// The label is derived from the English text itself, so changing the wording also changes the
// label.
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

String FileName(File const& file)
{
    return file.getPath(File::NAME | File::EXTENSION);
}

// The folder below which this object's temporary exports live.
File ExportsFolder()
{
    // writeFile() builds its folders from this path and deleteTempFiles() tests against it before
    // deleting, so both must keep using the same one.
    File folder = FileResource::ProgramTempPath();
    folder.appendPath(String("Exports") + File::PathSepS);
    return folder;
}

// A NaN compares unequal to every number, itself included, so test for it with std::isnan, not
// with ==.
float Indeterminate()
{
    return std::nanf("");
}
} // namespace

// The thread is not started here; the caller does that after setFiles(). The factory is the shared
// registry and is not owned.
CachedFactoryIOThread::CachedFactoryIOThread(bool read_mode)
    : Thread("Model Factory Cache Thread"), m_read_mode(read_mode), m_factory(&ModelFactory::DefaultFactory())
{
}

// An unaccepted batch would leave the worker waiting, so the cancel has to come before the join.
// The join belongs here because the worker uses members that are destroyed right after this body.
CachedFactoryIOThread::~CachedFactoryIOThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = false;
    }
    cancel();
    join();
}

// Takes the flag by reference so that it is read under the mutex; passed by value, it would be
// read by the caller before the lock is held.
bool CachedFactoryIOThread::flag(bool const& value) const
{
    std::lock_guard lock(m_mutex);
    return value;
}

// Changes the flag and notifies under the mutex that runLoop() holds while testing, so the worker
// sees the new value either in its test or after being woken.
void CachedFactoryIOThread::setFlag(bool& value, bool on)
{
    std::lock_guard lock(m_mutex);
    value = on;
    ConcurrentOperation::notifyAll(&m_mutex);
}

void CachedFactoryIOThread::wake()
{
    ConcurrentOperation::notifyAll(&m_mutex);
}

// Requests whose cancel guard has not begun are passed over; runLoop() begins the guards when it
// takes a batch.
void CachedFactoryIOThread::cancelWorking()
{
    WLock list(&m_working);
    for (FactoryParameters& request : m_working)
        if (request.cancel.holdsGuard())
            request.cancel.requestCancel();
}

// Replaces the waiting batch instead of queueing behind it: after two calls in a row before the
// worker looks, just the second batch runs. The running batch is asked to stop. requestStopLoad()
// locks m_working again, so this relies on WLock being re-entrant on one thread.
void CachedFactoryIOThread::setFiles(Requests const& requests)
{
    bool ending = false;
    {
        WLock list(&m_working);
        m_pending_list = requests;
        requestStopLoad();
        std::lock_guard lock(m_mutex);
        m_pending = true;
        ending = m_ending;
        ConcurrentOperation::notifyAll(&m_mutex);
    }
    // A run that decided to end before this request came will not see it, and while its thread is still
    // finishing start() would do nothing: let it finish, so the caller's start() begins a new run.
    if (ending)
        join(); // returns at once on the worker itself
}

// Stops the current requests but leaves m_canceled alone, so the thread lives on and can take the
// next batch.
void CachedFactoryIOThread::requestStopLoad()
{
    cancelWorking();
}

// Two steps are needed: the requests' own cancel stops a factory call in progress, and the flag
// ends the loop. The flag stays set until reset(), and a run started before that ends without
// taking a batch.
void CachedFactoryIOThread::cancel()
{
    cancelWorking();
    setFlag(m_canceled, true);
}

// May come before, during or after the writing. writeFile() moves its files at once if the flag
// was already set when it began; otherwise finishRun() moves them.
void CachedFactoryIOThread::accept()
{
    setFlag(m_accepted, true);
}

// Clears the decision of the last run so that a new one can start. A pending batch is kept.
void CachedFactoryIOThread::reset()
{
    std::lock_guard lock(m_mutex);
    m_accepted = false;
    m_canceled = false;
    wake();
}

// Drops the waiting batch and, on request, cancels the current one. It doesn't wait for the
// worker, which may still be inside a factory call on return.
void CachedFactoryIOThread::kill(bool cancel_run)
{
    setFlag(m_pending, false);
    if (cancel_run)
        cancel();
    setFlag(m_busy, false);
}

void CachedFactoryIOThread::stopThread()
{
    setFlag(m_pending, false);
    cancel();
    setFlag(m_busy, false);
}

// Reads the flags under one lock to get a consistent picture. A batch that is written but not yet
// confirmed has m_busy, m_accepted and m_canceled all false, and so is not finished.
bool CachedFactoryIOThread::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return !m_busy && ((m_accepted && !m_pending) || m_canceled);
}

bool CachedFactoryIOThread::isAccepted() const
{
    return flag(m_accepted);
}

// Stored without a lock and called from the worker thread, so set it before the thread starts and
// expect the call on that thread.
void CachedFactoryIOThread::setExceptionHandler(std::function<void(Exception const&)> const& handler)
{
    m_exception_handler = handler;
}

void CachedFactoryIOThread::setFinishedCallback(std::function<void(bool)> const& callback)
{
    m_finished_callback = callback;
}

// With no handler set, the error goes no further than here.
void CachedFactoryIOThread::handle(Exception const& error)
{
    if (m_exception_handler)
        m_exception_handler(error);
}

void CachedFactoryIOThread::run()
{
    try
    {
        runLoop();
    }
    catch (...)
    {
        // The thread never ends with an exception; the batch's failure was reported where it happened.
    }
}

void CachedFactoryIOThread::runLoop()
{
    {
        // deleteReadIDs() deletes the objects of whatever is in m_working. Emptying it first keeps
        // a new run from deleting what an earlier, accepted run imported.
        WLock list(&m_working);
        m_working.clear();
    }
    {
        std::lock_guard lock(m_mutex);
        m_ending = false;
    }
    for (;;)
    {
        for (;;)
        {
            {
                std::unique_lock lock(m_mutex);
                // A batch that is both accepted and still pending doesn't stop the loop: it has to
                // be run first, and the next pass ends here.
                if (!isRunning() || (m_accepted && !m_pending) || m_canceled)
                    break;
                if (!m_pending)
                {
                    m_busy = false;
                    // Tested and waited under the mutex, so a wake in between is never lost.
                    ConcurrentOperation::wait(&m_mutex, lock);
                    continue;
                }
            }
            // The batch before this one was not confirmed, so its results are removed before the
            // new ones are made. On the first pass of an import run there is nothing to remove.
            if (m_read_mode)
                deleteReadIDs();
            else
                deleteTempFiles();
            {
                // The flag is cleared before the list is copied. A setFiles() in between sets it
                // again, so at worst its batch runs twice; in the other order that batch would be
                // lost.
                std::lock_guard lock(m_mutex);
                m_busy = true;
                m_pending = false;
            }
            {
                // Copying the list and beginning the guards under one lock means cancelWorking()
                // never meets a half-prepared batch.
                WLock list(&m_working);
                m_working = m_pending_list;
                for (FactoryParameters& request : m_working)
                {
                    TranslatedString message("start_read_message", "[reading_or_saving] [file]");
                    message.replace("[reading_or_saving]", Text(m_read_mode ? "Reading" : "Saving"));
                    message.replace("[file]", request.file("default").getPath());
                    request.progress.beginGuard(message, Indeterminate());
                    request.cancel.beginGuard(message);
                }
            }
            try
            {
                // Runs without the list lock, so that cancel() and setFiles() can reach the
                // requests during a long import or export. The list itself is changed on the
                // worker thread alone.
                m_result = m_read_mode ? executeRead(m_working) : executeWrite(m_working);
            }
            // A run that ends in an error has failed, whatever the run before it gave.
            catch (CancelException const& error)
            {
                m_result = false;
                for (FactoryParameters& request : m_working)
                    if (request.progress.isValid())
                    {
                        request.progress.setProgress(1.0f);
                        request.progress.addMessage(error.message(), 10);
                    }
            }
            catch (Exception const& error)
            {
                m_result = false;
                for (FactoryParameters& request : m_working)
                    request.progress.setProgress(1.0f);
                handle(error);
            }
            catch (...)
            {
                m_result = false;
                for (FactoryParameters& request : m_working)
                    request.progress.setProgress(1.0f);
                handle(Exception(Text("Model IO Error"),
                                 Text("An unexpected error occured while operating on model file"), true));
            }
        }
        finishRun();
        // A request handed in while the run was ending would otherwise wait for a start that never comes.
        std::lock_guard lock(m_mutex);
        if (!m_pending || m_canceled)
        {
            // Set under the same lock as the test for a pending batch. A concurrent setFiles()
            // therefore either has its batch seen here or finds m_ending set and joins.
            m_ending = true;
            break;
        }
    }
}

// Settles the batch once the loop has ended: discards it after a cancel, moves exports into place
// after a success, then reports to each request and to the callback.
void CachedFactoryIOThread::finishRun()
{
    setFlag(m_busy, false);
    bool const canceled = flag(m_canceled);
    {
        WLock list(&m_working);
        if (canceled)
        {
            if (m_read_mode)
                deleteReadIDs();
            else
                deleteTempFiles();
        }
        else if (m_result)
        {
            m_last = m_working;
            // Files written after acceptance were already moved by writeFile(); the list is then
            // empty and this returns true without moving anything.
            if (!m_read_mode && !m_last.empty())
                m_result = writeTempFiles(m_last.back().progress);
        }
    }
    bool const accepted = flag(m_accepted);
    TranslatedString message;
    if (accepted)
        message = m_result ? TranslatedString(Translator::DefaultLabel("Successfully [read_or_saved] [files]"),
                                              "Successfully [read_or_saved] [files]")
                           : Text("An Error Occured While [reading_or_saving] [files]");
    else
    {
        message = Text("Canceled [reading_or_saving] [files]");
        m_result = false;
    }
    // Each message holds one of the two placeholders, so the other replacement finds nothing. A
    // saved "a.csv" ends as "Successfully Saved a.csv".
    message.replace("[read_or_saved]", Text(m_read_mode ? "Read" : "Saved"));
    message.replace("[reading_or_saving]", Text(m_read_mode ? "Reading" : "Saving"));
    {
        WLock list(&m_working);
        for (FactoryParameters& request : m_working)
        {
            if (!request.progress.isValid())
                continue;
            // A copy for each request, since replacing [files] in the shared message would give
            // every request the first one's name.
            TranslatedString own = message;
            own.replace("[files]", FileName(request.file("default")));
            request.progress.addMessage(own, 10);
            request.progress.setProgress(1.0f);
        }
    }
    // Runs on the worker thread, after the files were moved. A batch handed in from the callback
    // is picked up by runLoop() afterwards, unless the run is canceled.
    if (m_finished_callback)
        m_finished_callback(m_result);
    std::lock_guard lock(m_mutex);
    wake();
}

// The call stands before "&& all", so a failure doesn't skip the rest: results true, false, true
// mean three reads and a false total. An exception other than a cancel does end the batch.
bool CachedFactoryIOThread::executeRead(Requests& requests)
{
    bool all = true;
    for (FactoryParameters& request : requests)
        all = readFile(request) && all;
    return all;
}

bool CachedFactoryIOThread::executeWrite(Requests& requests)
{
    bool all = true;
    for (FactoryParameters& request : requests)
        all = writeFile(request) && all;
    return all;
}

// The existence check is outside the try block, so a missing file reaches runLoop() as an
// exception, while a cancel just gives false. With a lookup, the command lock is held for the
// whole read.
bool CachedFactoryIOThread::readFile(FactoryParameters& parameters)
{
    File const file = parameters.file("default");
    file.throwIfNotExist();
    TranslatedString message("reading_file_message", "Reading [filename]");
    message.replace("[filename]", FileName(file));
    try
    {
        if (parameters.lookup == nullptr)
            return m_factory->readFile(parameters);
        CommandLockObject command_lock(parameters.lookup->commandManager(), message);
        command_lock.lock();
        return m_factory->readFile(parameters);
    }
    catch (CancelException const& error)
    {
        if (parameters.progress.isValid())
        {
            parameters.progress.addMessage(error.message(), 10);
            parameters.progress.setProgress(1.0f);
        }
        return false;
    }
}

// Points the entries at temporary files, lets the factory write there, and lists each pair for a
// later move or deletion. Acceptance is sampled once, so that the messages and the immediate move
// agree even if accept() comes midway. Exceptions are reported here and give false, letting the
// batch go on.
bool CachedFactoryIOThread::writeFile(FactoryParameters& parameters)
{
    bool const accepted = flag(m_accepted);
    TranslatedString message = accepted ? TranslatedString("writing_file_message", "Writing to [filename]")
                                        : TranslatedString("caching_file_message", "Caching [filename]");
    message.replace("[filename]", FileName(parameters.file("default")));

    // Each entry is written to a folder of its own below the exports folder; the finals are put back on
    // every way out.
    std::vector<std::pair<String, File>> finals;
    std::vector<File> temporaries;
    struct Restore
    {
        FactoryParameters& parameters;
        std::vector<std::pair<String, File>>& finals;
        // Declared after finals, so it is destroyed first and can still read the list.
        ~Restore()
        {
            for (auto const& [name, file] : finals)
                parameters.entries[name].file = file;
        }
    } restore{parameters, finals};
    bool written = false;
    try
    {
        std::unique_ptr<CommandLockObject> command_lock;
        if (parameters.lookup)
        {
            command_lock = std::make_unique<CommandLockObject>(parameters.lookup->commandManager(), message);
            command_lock->lock();
            if (!command_lock->isLocked())
                throw Exception(Text("Exporter Error"),
                                TranslatedString("cannot_read_while_running_command_message",
                                                 "Cannot write file while running a command."),
                                true);
        }
        for (auto& [name, request] : parameters.entries)
        {
            String id;
            StringStream<UUID>::toString(UUID::CreateUUID(), id);
            File temporary = ExportsFolder();
            temporary.appendPath(id + File::PathSepS);
            temporary.create(false);
            temporary.appendPath(FileName(request.file));
            finals.emplace_back(name, request.file);
            temporaries.push_back(temporary);
        }
        // Entries are redirected once all folders exist. Both lists were filled in step, so index
        // i means the same entry in each.
        for (std::size_t i = 0; i < finals.size(); ++i)
            parameters.entries[finals[i].first].file = temporaries[i];

        if (m_factory->writeFile(parameters))
        {
            // A factory can return true although a cancel was requested; throwing treats the
            // output as unwanted and leads to the cleanup below.
            if (parameters.cancel.isValid() && parameters.cancel.cancelRequested())
                throw CancelException(Text("Export Request Canceled"));
            {
                WLock temp_list(&m_temp_files);
                if (!flag(m_canceled))
                    for (std::size_t i = 0; i < finals.size(); ++i)
                        m_temp_files.emplace_back(temporaries[i], finals[i].second);
                if (accepted)
                    (void)writeTempFiles(parameters.progress);
            }
            written = true;
            // With a newer batch waiting, this result is about to be replaced, so nothing is
            // announced.
            if (!flag(m_pending) && parameters.progress.isValid())
            {
                TranslatedString done;
                if (accepted)
                    done = TranslatedString("successful_save_file_message", "Successfully saved [filename]");
                else if (!flag(m_canceled))
                    done = TranslatedString("waiting_user_confirm_file_message",
                                            "Waiting for user confirmation to write [filename]");
                if (!done.isEmpty())
                {
                    done.replace("[filename]",
                                 FileName(finals.empty() ? parameters.file("default") : finals.front().second));
                    parameters.progress.addMessage(done, 10);
                    if (accepted)
                        parameters.progress.setProgress(1.0f);
                    else
                        parameters.progress.setProgressUnknown();
                }
            }
        }
    }
    catch (CancelException const& error)
    {
        parameters.progress.setProgress(1.0f);
        if (parameters.progress.isValid())
            parameters.progress.addMessage(error.message(), 10);
    }
    catch (Exception const& error)
    {
        parameters.progress.setProgress(1.0f);
        handle(error);
    }
    catch (...)
    {
        parameters.progress.setProgress(1.0f);
        handle(
            Exception(Text("Model Write Error"), Text("An unexpected error occured while writing model file"), true));
    }
    if (!written)
    {
        // Folders of a write that did not get listed would otherwise stay behind.
        WLock temp_list(&m_temp_files);
        for (File& temporary : temporaries)
        {
            // A listed file belongs to m_temp_files, and its folder must stay for writeTempFiles()
            // or deleteTempFiles().
            bool listed = false;
            for (auto const& pair : m_temp_files)
                listed = listed || pair.first.getPath() == temporary.getPath();
            File folder = temporary.getParentDirectory();
            if (!listed && folder.exists())
                folder.deleteFile(LogPtr());
        }
    }
    return written;
}

// Stops at the first missing folder, reports it and returns false with the list left as it was;
// the list is cleared after a full pass. An empty list gives true.
bool CachedFactoryIOThread::writeTempFiles(ProgressInfo& progress)
{
    WLock temp_list(&m_temp_files);
    for (auto& [temporary, final_file] : m_temp_files)
    {
        File folder = temporary.getParentDirectory();
        if (!folder.exists())
        {
            TranslatedString message("error_moving_file_not_found",
                                     "Could not move temporary file [temp_file_name] to location [file_name]. "
                                     "Temporary file unexpectedly removed from disk.");
            message.replace("[temp_file_name]", temporary.getPath());
            message.replace("[file_name]", final_file.getPath());
            handle(FileException(final_file, message, FileException::GENERIC_FILE_EXCEPTION));
            return false;
        }
        // The target is the destination's folder, not its full path: the temporary file already
        // carries the final name.
        File destination = final_file.getParentDirectory();
        (void)folder.moveTo(destination, true, LogPtr(progress.pipe()), true);
    }
    m_temp_files.clear();
    return true;
}

void CachedFactoryIOThread::deleteTempFiles()
{
    WLock temp_list(&m_temp_files);
    String const exports = ExportsFolder().getPath();
    for (auto& [temporary, final_file] : m_temp_files)
    {
        // Deleting the parent also removes anything else the exporter put beside the file. The
        // exports folder itself is excluded because it holds the other entries' folders too.
        File folder = temporary.getParentDirectory();
        // Only folders this object made below the exports folder, never a destination.
        if (!folder.getPath().beginsWith(exports) || folder.getPath() == exports)
            continue;
        if (folder.exists())
            folder.deleteFile(LogPtr());
    }
    m_temp_files.clear();
}

// Takes no list lock of its own, so call it on the worker thread, which alone changes m_working.
void CachedFactoryIOThread::deleteReadIDs()
{
    for (FactoryParameters& request : m_working)
    {
        if (request.lookup)
        {
            WLock lock = request.lookup->writeLock();
            for (UUID const& id : request.ids)
                request.lookup->deleteObject(id);
        }
        // Emptied so that a second call for the same batch, from the loop and then from
        // finishRun(), deletes nothing twice.
        request.ids.clear();
    }
}
} // namespace KALTO
