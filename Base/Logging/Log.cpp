/*
 * Stores messages in the buffer it inherits, passes those given to addMessage on to the attached
 * streams, and keeps tables of progress, cancel and input guards by id. The addMessage overloads
 * build their message first, then meet in addMessageLocked, which expects m_lock to be held.
 * Streams receive messages and progress under that lock, so they must not call a locking method of
 * the same log from there. Work polls cancelRequested and getInput for what requestCancel and
 * addInput have left in the tables.
 */
#include "Base/Logging/Log.h"

#include "Base/Logging/LogStream.h"
#include "Base/Text/TranslatedString.h"

#include <algorithm>
#include <cmath>

namespace KALTO
{
using Guard = std::lock_guard<std::mutex>;

Log::Log(std::uint64_t)
{
    setCapacity(10);
}

// Takes the messages and the stream list together under the other log's lock and attaches after
// releasing it, so this constructor never holds both locks at once. The streams are not sent the
// copied messages, and guards are not copied.
Log::Log(Log const& other) : InfoPipe(), Buffer<LogMessage>()
{
    Buffer<LogStream*> streams;
    {
        Guard guard(other.m_lock);
        static_cast<Buffer<LogMessage>&>(*this) = static_cast<Buffer<LogMessage> const&>(other);
        streams = other.m_streams;
    }
    for (LogStream* stream : streams)
        addStream(stream, false);
}

Log::~Log()
{
    Buffer<LogStream*> const streams = m_streams;
    for (LogStream* stream : streams)
        stream->detach(this);
}

void Log::addMessageLocked(LogMessage&& message)
{
    // Moved in: the text is copied once, into the log, and the streams read the stored message.
    add(std::move(message));
    LogMessage const& stored = last();
    for (LogStream* stream : m_streams)
    {
        if (!stream->isMuted())
            stream->addMessage(stored);
    }
}

void Log::addMessage(LogMessage const& message)
{
    LogMessage copy(message);
    Guard guard(m_lock);
    addMessageLocked(std::move(copy));
}

void Log::addMessage(String const& message, unsigned char level)
{
    LogMessage made(message, level);
    Guard guard(m_lock);
    addMessageLocked(std::move(made));
}

void Log::addMessage(char const* const message, unsigned char level)
{
    LogMessage made(message, level);
    Guard guard(m_lock);
    addMessageLocked(std::move(made));
}

void Log::addMessage(TranslatedString const& message, unsigned char level)
{
    LogMessage made(message, level);
    Guard guard(m_lock);
    addMessageLocked(std::move(made));
}

// Unlike addMessage, this tells no stream; an index past the end appends.
void Log::insertMessages(unsigned int index, Buffer<LogMessage> const& messages)
{
    Guard guard(m_lock);
    if (index > size())
        index = size();
    unsigned int const old_size = size();
    unsigned int const count = messages.size();
    if (!count)
        return;
    // With 3 messages, index 1 and 2 new ones, the size becomes 5, old 2 moves to 4 and old 1 to
    // 3, and the new ones fill 1 and 2.
    setSize(old_size + count);
    // Shift the later messages up, last first, then fill the gap.
    for (unsigned int i = old_size; i > index; --i)
        (*this)[i - 1 + count] = std::move((*this)[i - 1]);
    for (unsigned int i = 0; i < count; ++i)
        (*this)[index + i] = messages[i];
}

void Log::concatenate(Log const& other)
{
    Guard guard(m_lock);
    if (&other == this)
    {
        // Appending the log to itself needs a copy, as addAll would otherwise read the buffer it
        // is growing.
        Buffer<LogMessage> const copy = *this;
        addAll(copy);
        return;
    }
    addAll(static_cast<Buffer<LogMessage> const&>(other));
}

// Puts the lowest level first; std::sort does not keep the order of equals, so messages of one
// level may change places.
void Log::sortMessagesByPriority()
{
    std::sort(begin(), end(),
              [](LogMessage const& a, LogMessage const& b) { return a.logRecordLevel() < b.logRecordLevel(); });
}

void Log::sortMessagesByTime()
{
    std::sort(begin(), end(), [](LogMessage const& a, LogMessage const& b) { return a.recordTime() < b.recordTime(); });
}

Buffer<LogMessage> Log::messages() const
{
    Guard guard(m_lock);
    return static_cast<Buffer<LogMessage> const&>(*this);
}

void Log::addStream(LogStream* stream, bool replay)
{
    if (!stream)
        return;
    Guard guard(m_lock);
    if (m_streams.contains(stream))
        return;
    m_streams.add(stream);
    stream->attach(this);
    // Replay runs under the same lock as the attaching, so no message from addMessage can slip in
    // between or arrive twice.
    if (replay)
        stream->addMessages(*this);
    float progress = 1.0f;
    if (!m_progress_guards.empty())
        progress = m_progress_guards.begin()->second;
    stream->setProgress(progress);
}

void Log::removeStream(LogStream* stream)
{
    Guard guard(m_lock);
    // The stream forgets this log too, or its destructor would later reach a log that may be gone.
    if (m_streams.removeElement(stream))
        stream->detach(this);
}

float Log::progress(unsigned int id) const
{
    Guard guard(m_lock);
    auto found = m_progress_guards.find(id);
    // An unknown id reads as 0, so it does not look complete.
    return found == m_progress_guards.end() ? 0.0f : found->second;
}

void Log::setProgress(unsigned int id, float x)
{
    Guard guard(m_lock);
    auto found = m_progress_guards.find(id);
    if (found == m_progress_guards.end())
        return;
    float const e = found->second;
    // Steps of up to 0.001 are dropped, except when they reach or leave 1 or change to or from
    // NaN: 0.9995 to 1 is still sent. Dropped values are not stored, so slow progress adds up:
    // from 0.5, 0.5005 is dropped and 0.5012 passes.
    bool const changed = std::isnan(x) != std::isnan(e) || (x >= 1.0f) != (e >= 1.0f) || std::fabs(x - e) > 0.001f;
    if (!changed)
        return;
    m_progress_guards[id] = x;
    for (LogStream* stream : m_streams)
    {
        if (!stream->isMuted())
            stream->setProgress(x);
    }
}

void Log::addProgressGuard(TranslatedString const& label, unsigned int id, float start)
{
    {
        // The lock ends with this block because addMessage takes it again, and one thread must not
        // lock a std::mutex twice.
        Guard guard(m_lock);
        m_progress_guards[id] = start;
    }
    addMessage(label, 10);
}

unsigned int Log::addProgressGuard(TranslatedString const& label, float start)
{
    unsigned int const id = NewGuardID();
    addProgressGuard(label, id, start);
    return id;
}

void Log::removeProgressGuard(unsigned int id)
{
    Guard guard(m_lock);
    m_progress_guards.erase(id);
}

bool Log::cancelRequested() const
{
    Guard guard(m_lock);
    for (auto const& entry : m_cancel_guards)
    {
        if (entry.second)
            return true;
    }
    return false;
}

bool Log::cancelRequested(unsigned int id) const
{
    Guard guard(m_lock);
    auto found = m_cancel_guards.find(id);
    return found != m_cancel_guards.end() && found->second;
}

// Marks only the guards present now; one added later starts without a request. A mark stays until
// its guard is added again or removed.
void Log::requestCancel()
{
    Guard guard(m_lock);
    for (auto it = m_cancel_guards.begin(); it != m_cancel_guards.end(); ++it)
        it.value() = true;
}

void Log::requestCancel(unsigned int id)
{
    Guard guard(m_lock);
    auto found = m_cancel_guards.find(id);
    if (found != m_cancel_guards.end())
        found.value() = true;
}

void Log::addCancelGuard(TranslatedString const&, unsigned int id)
{
    Guard guard(m_lock);
    m_cancel_guards[id] = false;
    // Streams are told when the first guard appears; further ids change nothing for them.
    if (m_cancel_guards.size() == 1)
    {
        for (LogStream* stream : m_streams)
            stream->allowCancel(true);
    }
}

unsigned int Log::addCancelGuard(TranslatedString const& label)
{
    unsigned int const id = NewGuardID();
    addCancelGuard(label, id);
    return id;
}

void Log::removeCancelGuard(unsigned int id)
{
    Guard guard(m_lock);
    m_cancel_guards.erase(id);
    if (m_cancel_guards.empty())
    {
        for (LogStream* stream : m_streams)
            stream->allowCancel(false);
    }
}

void Log::addInputGuard(TranslatedString const&, unsigned int id)
{
    Guard guard(m_lock);
    m_input_guards[id] = String();
    if (m_input_guards.size() == 1)
    {
        for (LogStream* stream : m_streams)
            stream->allowInput(true);
    }
}

unsigned int Log::addInputGuard(TranslatedString const& label)
{
    unsigned int const id = NewGuardID();
    addInputGuard(label, id);
    return id;
}

void Log::removeInputGuard(unsigned int id)
{
    Guard guard(m_lock);
    m_input_guards.erase(id);
    if (m_input_guards.empty())
    {
        for (LogStream* stream : m_streams)
            stream->allowInput(false);
    }
}

// Every registered guard collects its own copy of the text, so clearing one takes nothing from the
// others.
void Log::addInput(String& input)
{
    Guard guard(m_lock);
    for (auto it = m_input_guards.begin(); it != m_input_guards.end(); ++it)
        it.value().append(input);
}

void Log::addInput(String& input, unsigned int id)
{
    Guard guard(m_lock);
    auto found = m_input_guards.find(id);
    if (found != m_input_guards.end())
        found.value().append(input);
}

void Log::getInput(String& text, unsigned int id, bool clear)
{
    Guard guard(m_lock);
    auto found = m_input_guards.find(id);
    if (found == m_input_guards.end())
        return;
    // Reading and clearing share one lock, so input arriving meanwhile is kept for the next call
    // rather than lost.
    text.append(found->second);
    if (clear)
        found.value() = String();
}

void Log::clearInput(unsigned int id)
{
    Guard guard(m_lock);
    auto found = m_input_guards.find(id);
    if (found != m_input_guards.end())
        found.value() = String();
}
} // namespace KALTO
