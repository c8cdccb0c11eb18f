/*
 * Passes each logging call on to the pipe held, or gives a neutral answer when there is none, and
 * ties progress, cancel and input guards to the lifetime of an object. A guard object gets its id
 * from the pipe when it opens the guard and hands that id back on later calls. The id 0xFFFFFFFF
 * stands for no guard, which makes ending a progress or cancel guard twice harmless. Since an id
 * has meaning only on the pipe that issued it, a change of pipe must end the guard first.
 */
#include "Base/Logging/LogPtr.h"

#include "Base/Text/String.h"

#include <bit>
#include <cstdint>

namespace KALTO
{
void LogPtr::addMessage(TranslatedString const& message, unsigned char level)
{
    if (m_pipe)
        m_pipe->addMessage(message, level);
}

void LogPtr::addMessage(char const* const message, unsigned char level)
{
    if (m_pipe)
        m_pipe->addMessage(message, level);
}

void LogPtr::addMessage(String const& message, unsigned char level)
{
    if (m_pipe)
        m_pipe->addMessage(message, level);
}

void LogPtr::addMessage(LogMessage const& message)
{
    if (m_pipe)
        m_pipe->addMessage(message);
}

void LogPtr::addStream(LogStream* stream, bool replay)
{
    if (m_pipe)
        m_pipe->addStream(stream, replay);
}

void LogPtr::removeStream(LogStream* stream)
{
    if (m_pipe)
        m_pipe->removeStream(stream);
}

bool LogPtr::cancelRequested(unsigned int id) const
{
    // Without a pipe no request can arrive, so work that polls this simply runs on.
    return m_pipe ? m_pipe->cancelRequested(id) : false;
}

bool LogPtr::cancelRequested() const
{
    return m_pipe ? m_pipe->cancelRequested() : false;
}

void LogPtr::requestCancel(unsigned int id)
{
    if (m_pipe)
        m_pipe->requestCancel(id);
}

void LogPtr::requestCancel()
{
    if (m_pipe)
        m_pipe->requestCancel();
}

float LogPtr::progress(unsigned int id) const
{
    return m_pipe ? m_pipe->progress(id) : 1.0f;
}

void LogPtr::addInput(String& input)
{
    if (m_pipe)
        m_pipe->addInput(input);
}

void LogPtr::addInput(String& input, unsigned int id)
{
    if (m_pipe)
        m_pipe->addInput(input, id);
}

void LogPtr::addProgressGuard(TranslatedString const& label, unsigned int id, float start)
{
    if (m_pipe)
        m_pipe->addProgressGuard(label, id, start);
}

unsigned int LogPtr::addProgressGuard(TranslatedString const& label, float start)
{
    // The fallback is the value holdsGuard() tests for, so a guard object whose pipe is itself an
    // empty LogPtr ends up holding no guard.
    return m_pipe ? m_pipe->addProgressGuard(label, start) : 0xFFFFFFFFu;
}

void LogPtr::removeProgressGuard(unsigned int id)
{
    if (m_pipe)
        m_pipe->removeProgressGuard(id);
}

void LogPtr::setProgress(unsigned int id, float value)
{
    if (m_pipe)
        m_pipe->setProgress(id, value);
}

void LogPtr::addCancelGuard(TranslatedString const& label, unsigned int id)
{
    if (m_pipe)
        m_pipe->addCancelGuard(label, id);
}

unsigned int LogPtr::addCancelGuard(TranslatedString const& label)
{
    return m_pipe ? m_pipe->addCancelGuard(label) : 0xFFFFFFFFu;
}

void LogPtr::removeCancelGuard(unsigned int id)
{
    if (m_pipe)
        m_pipe->removeCancelGuard(id);
}

void LogPtr::addInputGuard(TranslatedString const& label, unsigned int id)
{
    if (m_pipe)
        m_pipe->addInputGuard(label, id);
}

unsigned int LogPtr::addInputGuard(TranslatedString const& label)
{
    return m_pipe ? m_pipe->addInputGuard(label) : 0xFFFFFFFFu;
}

void LogPtr::removeInputGuard(unsigned int id)
{
    if (m_pipe)
        m_pipe->removeInputGuard(id);
}

void LogPtr::getInput(String& text, unsigned int id, bool clear)
{
    if (m_pipe)
        m_pipe->getInput(text, id, clear);
}

void LogPtr::clearInput(unsigned int id)
{
    if (m_pipe)
        m_pipe->clearInput(id);
}

// Takes the pipe out of the LogPtr, so the guard does not depend on how long that LogPtr lives.
ProgressInfo::ProgressInfo(TranslatedString const& label, LogPtr const& pipe, float start)
    : ProgressInfo(label, pipe.pipe(), start)
{
}

ProgressInfo::ProgressInfo(TranslatedString const& label, InfoPipe* pipe, float start) : LogPtr(pipe)
{
    if (m_pipe)
        m_id = m_pipe->addProgressGuard(label, start);
}

// Also runs when an exception unwinds the scope, so work that was cut short still reports 1 and
// gives up its guard.
ProgressInfo::~ProgressInfo()
{
    endGuard();
}

void ProgressInfo::endGuard()
{
    if (holdsGuard())
    {
        // The final value must go out while the id is still registered, hence before the removal.
        m_pipe->setProgress(m_id, 1.0f);
        m_pipe->removeProgressGuard(m_id);
    }
    m_id = 0xFFFFFFFFu;
}

void ProgressInfo::beginGuard(TranslatedString const& label, float start)
{
    // Without this, the new id would overwrite the old one and the earlier guard could no longer
    // be removed.
    endGuard();
    if (m_pipe)
        m_id = m_pipe->addProgressGuard(label, start);
}

void ProgressInfo::setPipe(InfoPipe* pipe)
{
    // Must come before the pipe is replaced: the id would otherwise be removed from a pipe that
    // never issued it.
    endGuard();
    m_pipe = pipe;
}

void ProgressInfo::setProgress(float value)
{
    if (holdsGuard())
        m_pipe->setProgress(m_id, value);
}

void ProgressInfo::setProgressUnknown()
{
    // The bit pattern is a quiet NaN, for which comparisons such as value < 1.0f are false.
    if (holdsGuard())
        m_pipe->setProgress(m_id, std::bit_cast<float>(std::uint32_t(0x7FC00000u)));
}

CancelInfo::CancelInfo(TranslatedString const& label, LogPtr const& pipe) : CancelInfo(label, pipe.pipe()) {}

CancelInfo::CancelInfo(TranslatedString const& label, InfoPipe* pipe) : LogPtr(pipe)
{
    if (m_pipe)
        m_id = m_pipe->addCancelGuard(label);
}

CancelInfo::~CancelInfo()
{
    endGuard();
}

bool CancelInfo::cancelRequested() const
{
    // The qualified call reaches the base version, which asks the whole pipe; an unqualified one
    // would call this override again without end.
    return holdsGuard() ? m_pipe->cancelRequested(m_id) : LogPtr::cancelRequested();
}

void CancelInfo::requestCancel()
{
    if (holdsGuard())
        m_pipe->requestCancel(m_id);
    else
        LogPtr::requestCancel();
}

void CancelInfo::endGuard()
{
    if (holdsGuard())
        m_pipe->removeCancelGuard(m_id);
    m_id = 0xFFFFFFFFu;
}

void CancelInfo::beginGuard(TranslatedString const& label)
{
    endGuard();
    if (m_pipe)
        m_id = m_pipe->addCancelGuard(label);
}

void CancelInfo::setPipe(InfoPipe* pipe)
{
    endGuard();
    m_pipe = pipe;
}

InputInfoPipe::InputInfoPipe(TranslatedString const& label, InfoPipe* pipe) : LogPtr(pipe)
{
    if (m_pipe)
        m_id = m_pipe->addInputGuard(label);
}

InputInfoPipe::~InputInfoPipe()
{
    if (m_pipe)
        m_pipe->removeInputGuard(m_id);
}

// The result starts empty and is filled through the reference; passing true for clear keeps text
// already returned from coming back on the next call.
String InputInfoPipe::getInput()
{
    String result;
    if (m_pipe)
        m_pipe->getInput(result, m_id, true);
    return result;
}
} // namespace KALTO
