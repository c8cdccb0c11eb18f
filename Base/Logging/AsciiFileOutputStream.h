#pragma once
#include "Base/Files/File.h"
#include "Base/Logging/LogStream.h"

#include <memory>

namespace KALTO
{
class AsciiWriteThread;
class InfoPipe;

/// Appends the messages of the pipes it is attached to to a text log file through its own "Log File
/// Thread". Callers never wait for the file; messages that arrive while the writer is stopped are dropped.
class AsciiFileOutputStream : public LogStream
{
  public:
    /// With `append` off an existing file is emptied at once.
    AsciiFileOutputStream(File const& file, bool append);
    /// Writes every queued message, then closes the file.
    ~AsciiFileOutputStream() override;

    void addMessage(LogMessage const& message) override;
    void addMessages(Buffer<LogMessage> const& messages) override;
    void setProgress(float) override {}

    /// Goes on writing in another file (queued messages go there); an empty path stops writing.
    void setFile(File const& file, bool append);
    /// Moves the current file to `target` (replacing it) and goes on writing there.
    void moveFile(File target);
    /// Copies the current file to `target` (replacing it) and goes on writing in the copy.
    void copyFile(File target);
    File file() const;

    /// The writer thread (for stopping it with the other threads of the process).
    AsciiWriteThread* writer() const { return m_writer.get(); }

    /// Reads a text log file into the pipe, one message per line; times come back to the whole second.
    static void ReadLogFile(InfoPipe* pipe, File const& file);

  private:
    std::unique_ptr<AsciiWriteThread> m_writer;
};
} // namespace KALTO
