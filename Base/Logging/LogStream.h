#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Logging/LogMessage.h"

namespace KALTO
{
class InfoPipe;

/// An output attached to one or more InfoPipes (in practice logs) that receives their messages and
/// progress. A log passes nothing to a muted stream.
class LogStream
{
  public:
    LogStream() = default;
    LogStream(LogStream const&) = delete;
    LogStream& operator=(LogStream const&) = delete;
    /// Removes itself from every pipe it is attached to.
    virtual ~LogStream();

    /// Called by a pipe when the stream is added to it; a pipe may occur more than once.
    virtual void attach(InfoPipe* pipe);
    /// Forgets the last occurrence of the pipe.
    virtual void detach(InfoPipe* pipe);
    /// Told true when a pipe gets its first cancel guard and false when its last one goes.
    virtual void allowCancel(bool) {}
    /// The same for input guards.
    virtual void allowInput(bool) {}
    virtual void setProgress(float progress) = 0;
    virtual void addMessage(LogMessage const& message) = 0;
    virtual void addMessages(Buffer<LogMessage> const& messages);

    bool isMuted() const { return m_muted; }
    void setMuted(bool muted) { m_muted = muted; }
    Buffer<InfoPipe*> const& pipes() const { return m_pipes; }

  protected:
    /// Removes this stream from every pipe and empties the list (destructors of derived streams call it
    /// first, so that no pipe calls them while they are torn down).
    void detachFromAllPipes();

  private:
    Buffer<InfoPipe*> m_pipes;
    bool m_muted = false;
};
} // namespace KALTO
