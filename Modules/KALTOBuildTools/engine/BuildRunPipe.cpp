/*
 * Passes a run's messages on to the target log and to the run's own streams, and keeps the cancel
 * state apart from both. Most calls are forwarded when there is a target and do nothing without
 * one, whereas cancel guards are kept here and answered from the run's state. One mutex guards the
 * stream list and the cancel guards, and it is released before streams are attached or detached
 * and before the target is asked about a cancel. The target must outlive the pipe, because the
 * destructor still gives back its guard there.
 */
#include "Modules/KALTOBuildTools/engine/BuildRunPipe.h"

#include "Base/Logging/LogMessage.h"
#include "Base/Logging/LogStream.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

namespace KALTO
{
BuildRunPipe::BuildRunPipe(InfoPipe* target) : m_target(target)
{
    // This one guard stands for the whole run on the target. Its id is what cancelRequested asks
    // about later.
    if (m_target)
        m_target_guard =
            m_target->addCancelGuard(TranslatedString(Translator::DefaultLabel("Build Run"), String("Build Run")));
}

BuildRunPipe::~BuildRunPipe()
{
    // The list is copied and emptied under the lock, and the streams are detached outside it. A
    // detach that calls removeStream would then neither lock the mutex twice nor find the stream
    // again.
    Buffer<LogStream*> streams;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        streams = m_streams;
        m_streams.clear();
    }
    for (LogStream* stream : streams)
        stream->detach(this);
    if (m_target)
        m_target->removeCancelGuard(m_target_guard);
}

void BuildRunPipe::toStreams(LogMessage const& message)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (LogStream* stream : m_streams)
    {
        if (!stream->isMuted())
            stream->addMessage(message);
    }
}

void BuildRunPipe::addMessage(TranslatedString const& message, unsigned char level)
{
    addMessage(LogMessage(message, level));
}

void BuildRunPipe::addMessage(char const* const message, unsigned char level)
{
    addMessage(LogMessage(message, level));
}

void BuildRunPipe::addMessage(String const& message, unsigned char level)
{
    addMessage(LogMessage(message, level));
}

void BuildRunPipe::addMessage(LogMessage const& message)
{
    if (m_target)
        m_target->addMessage(message);
    toStreams(message);
}

void BuildRunPipe::addStream(LogStream* stream, bool)
{
    if (stream == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_streams.add(stream);
    }
    stream->attach(this);
}

void BuildRunPipe::removeStream(LogStream* stream)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Searches from the end and removes one entry, so a stream added twice stays attached once
        // more.
        for (unsigned int i = m_streams.size(); i-- > 0;)
        {
            if (m_streams[i] == stream)
            {
                m_streams.removeAt(i);
                found = true;
                break;
            }
        }
    }
    if (found)
        stream->detach(this);
}

bool BuildRunPipe::cancelRequested() const
{
    // A cancel made here stays set, as nothing resets the flag; otherwise the target decides
    // through the run's guard.
    return m_cancelled.load() || (m_target && m_target->cancelRequested(m_target_guard));
}

bool BuildRunPipe::cancelRequested(unsigned int id) const
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // An id that is not open answers false even when the run is cancelled.
        if (m_cancel_guards.count(id) == 0)
            return false;
    }
    return cancelRequested();
}

// The id is ignored: a cancel through one guard cancels the whole run.
void BuildRunPipe::requestCancel(unsigned int)
{
    m_cancelled = true;
}

void BuildRunPipe::requestCancel()
{
    m_cancelled = true;
}

float BuildRunPipe::progress(unsigned int id) const
{
    return m_target ? m_target->progress(id) : 1.0f;
}

void BuildRunPipe::addInput(String& input)
{
    if (m_target)
        m_target->addInput(input);
}

void BuildRunPipe::addInput(String& input, unsigned int id)
{
    if (m_target)
        m_target->addInput(input, id);
}

void BuildRunPipe::addProgressGuard(TranslatedString const& label, unsigned int id, float start)
{
    if (m_target)
        m_target->addProgressGuard(label, id, start);
}

unsigned int BuildRunPipe::addProgressGuard(TranslatedString const& label, float start)
{
    // The id is made here and handed to the target, so both sides know the guard by the same
    // number.
    unsigned int const id = NewGuardID();
    addProgressGuard(label, id, start);
    return id;
}

void BuildRunPipe::removeProgressGuard(unsigned int id)
{
    if (m_target)
        m_target->removeProgressGuard(id);
}

void BuildRunPipe::setProgress(unsigned int id, float value)
{
    if (m_target)
        m_target->setProgress(id, value);
}

void BuildRunPipe::addCancelGuard(TranslatedString const&, unsigned int id)
{
    // Kept only in this pipe. Adding an id twice leaves one entry, and a single removal closes it.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_cancel_guards.insert(id);
}

unsigned int BuildRunPipe::addCancelGuard(TranslatedString const& label)
{
    unsigned int const id = NewGuardID();
    addCancelGuard(label, id);
    return id;
}

void BuildRunPipe::removeCancelGuard(unsigned int id)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_cancel_guards.erase(id);
}

void BuildRunPipe::addInputGuard(TranslatedString const& label, unsigned int id)
{
    if (m_target)
        m_target->addInputGuard(label, id);
}

unsigned int BuildRunPipe::addInputGuard(TranslatedString const& label)
{
    unsigned int const id = NewGuardID();
    addInputGuard(label, id);
    return id;
}

void BuildRunPipe::removeInputGuard(unsigned int id)
{
    if (m_target)
        m_target->removeInputGuard(id);
}

void BuildRunPipe::getInput(String& text, unsigned int id, bool clear)
{
    if (m_target)
        m_target->getInput(text, id, clear);
}

void BuildRunPipe::clearInput(unsigned int id)
{
    if (m_target)
        m_target->clearInput(id);
}

bool BuildRunPipe::enterLevel() noexcept
{
    // fetch_add returns the old count. From 255 the new level is 256 and is allowed; from 256 it
    // would be 257, so the step is undone and refused.
    unsigned int const now = m_level.fetch_add(1) + 1;
    if (now > MaxLevels)
    {
        m_level.fetch_sub(1);
        return false;
    }
    return true;
}

// Call it once for each enterLevel that returned true; an extra call at level 0 would wrap the
// unsigned count.
void BuildRunPipe::leaveLevel() noexcept
{
    m_level.fetch_sub(1);
}
} // namespace KALTO
