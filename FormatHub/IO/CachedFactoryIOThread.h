#pragma once
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Threads/Thread.h"
#include "FormatHub/Factories/FactoryParameters.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace KALTO
{
class ModelFactory;

/// Runs imports and exports on the thread "Model Factory Cache Thread" and keeps their results apart until
/// the user decides: read objects are deleted again on cancel; written files wait in a private temporary
/// folder until accept() moves them to their destinations, and are deleted on cancel. A new request list
/// cancels the running batch, discards its results and runs again.
///
/// Locking: the four flags are read and written under the mutex, whose address is also where the thread
/// waits. The pending and working lists are guarded by the lock registry's write lock on the working
/// list, which is always taken before the mutex; the temporary-file list by the write lock on its own
/// address. run() never lets an exception out.
class CachedFactoryIOThread : public Thread
{
  public:
    using Requests = std::vector<FactoryParameters>;

    explicit CachedFactoryIOThread(bool read_mode);
    /// Cancels a run still going and waits for the thread.
    ~CachedFactoryIOThread() override;

    // --- Control (user-interface thread) ---------------------------------------------------------
    /// Takes a new request list: the running batch is asked to stop and the list runs next.
    void setFiles(Requests const& requests);
    /// Asks the running batch's requests to cancel.
    void requestStopLoad();
    void cancel();
    void accept();
    /// Clears the accepted and canceled flags for another run.
    void reset();
    /// Drops the pending list (the running batch goes on); with true also cancels.
    void kill(bool cancel_run);
    /// Ends the run through cancellation.
    void stopThread() override;

    [[nodiscard]] bool isFinished() const;
    [[nodiscard]] bool isAccepted() const;
    [[nodiscard]] ModelFactory* factory() const { return m_factory; }
    /// The batch that ended the last successful run; read it once the run has finished.
    [[nodiscard]] Requests const& lastRequests() const { return m_last; }
    void setExceptionHandler(std::function<void(Exception const&)> const& handler);
    void setFinishedCallback(std::function<void(bool)> const& callback);

    // --- Work (the thread) -----------------------------------------------------------------------
    bool readFile(FactoryParameters& parameters);
    bool writeFile(FactoryParameters& parameters);
    bool executeRead(Requests& requests);
    bool executeWrite(Requests& requests);
    /// Moves every written temporary folder onto its destination's folder; false (list kept) when one has
    /// vanished.
    bool writeTempFiles(ProgressInfo& progress);
    /// Deletes the temporary folders this object made, never a destination.
    void deleteTempFiles();
    /// Deletes the objects the working batch read.
    void deleteReadIDs();

  protected:
    void run() override;

  private:
    void runLoop();
    void finishRun();
    void handle(Exception const& error);
    void wake();
    [[nodiscard]] bool flag(bool const& value) const;
    void setFlag(bool& value, bool on);
    void cancelWorking();

    bool m_canceled = false;
    bool m_accepted = false;
    bool m_pending = false;
    bool m_busy = false;
    /// The run has decided to end; its thread is about to finish.
    bool m_ending = false;
    bool const m_read_mode;
    bool m_result = false;
    Requests m_pending_list;
    Requests m_working;
    Requests m_last;
    std::vector<std::pair<File, File>> m_temp_files;
    ModelFactory* m_factory;
    mutable std::mutex m_mutex;
    std::function<void(Exception const&)> m_exception_handler;
    std::function<void(bool)> m_finished_callback;
};
} // namespace KALTO
