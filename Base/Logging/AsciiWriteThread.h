#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Text/String.h"
#include "Base/Threads/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace KALTO
{
/// The "Log File Thread" of a text log file: callers queue messages without waiting, the thread appends
/// them as lines ("YY-MM-DD HH:mm:ss:ffffff", tab, level, tab, text) about every 100 ms, opening and
/// closing the file for each pass. A stop or a wait for all writers wakes it at once rather than after
/// its pause.
class AsciiWriteThread : public Thread
{
  public:
    AsciiWriteThread(File const& file, bool append);
    /// Stops the thread, then writes whatever is still queued and closes the file.
    ~AsciiWriteThread() override;

    /// Clears has-file and running, then waits for the thread's end.
    void stopThread() override;

    /// Queues copies under the queue's lock; nothing is dropped here.
    void enqueue(LogMessage const& message);
    void enqueue(Buffer<LogMessage> const& messages);

    /// Stops the thread (see stopThread) and starts it again; a thread without a file ends at once.
    void startWriting();

    /// The current file; change it only while the thread is stopped.
    File const& file() const { return m_file; }
    /// Takes a new file while the thread is stopped: closes the old one and, with `append` off, empties an
    /// existing new file at once.
    void takeFile(File const& file, bool append);
    /// Closes the file if it is open (the thread must be stopped).
    void closeFile();

    /// The number of messages not yet written.
    unsigned int queuedCount() const;

    /// Wakes every running writer of the process for a pass and waits until each has written what it had
    /// queued, at most the given time (for an exit that skips the destructors).
    static void WaitForAllWriters(std::uint64_t milliseconds);

    /// Appends the line of a message to `line` (the text log file format, with the line end).
    static void AppendLine(String& line, LogMessage const& message);
    /// Appends the time as "YY-MM-DD HH:mm:ss:ffffff" in UTC.
    static void AppendTime(String& line, Time const& time);

  protected:
    void run() override;

  private:
    /// Writes every queued message; false when the file could not be opened or written.
    bool writePass();
    void closeChecked();

    String m_column_separator = String("\t");
    String m_line_end = String("\n");
    // Slots below the write index wait to be written, slots from it on are spare and are overwritten before
    // the queue grows. Guarded by the lock registry, keyed by the queue's address.
    Buffer<LogMessage> m_queue;
    std::uint32_t m_write = 0;
    // The messages being written by the current pass (writer thread only), and how many of them are left.
    Buffer<LogMessage> m_batch;
    std::atomic<std::uint32_t> m_in_flight{0};
    std::atomic<bool> m_has_file{false};
    File m_file;
    // Wakes the thread from its pause between passes (a stop, a wait for all writers), and tells waiters
    // that a pass ended.
    std::mutex m_wake_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_pass_done;
    bool m_wake_requested = false;
};
} // namespace KALTO
