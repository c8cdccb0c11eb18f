/*
 * Keeps the list of pipes a stream is attached to, one entry per attachment, and takes the stream
 * off them when it goes.
 */
#include "Base/Logging/LogStream.h"

#include "Base/Logging/InfoPipe.h"

namespace KALTO
{
LogStream::~LogStream()
{
    detachFromAllPipes();
}

void LogStream::detachFromAllPipes()
{
    // A pipe's removeStream may call back into detach; work on a copy.
    Buffer<InfoPipe*> const pipes = m_pipes;
    for (InfoPipe* pipe : pipes)
        pipe->removeStream(this);
    m_pipes.clear();
}

void LogStream::attach(InfoPipe* pipe)
{
    m_pipes.add(pipe);
}

void LogStream::detach(InfoPipe* pipe)
{
    // Counting down from size() keeps i - 1 from wrapping on an empty list; detaching A from A, B,
    // A leaves A, B.
    for (unsigned int i = m_pipes.size(); i > 0; --i)
    {
        if (m_pipes[i - 1] == pipe)
        {
            m_pipes.removeAt(i - 1);
            return;
        }
    }
}

void LogStream::addMessages(Buffer<LogMessage> const& messages)
{
    for (LogMessage const& message : messages)
        addMessage(message);
}
} // namespace KALTO
