/*
 * Passes log messages and progress to the platform's debug output, and writes nothing while that
 * output is off.
 */
#include "Base/Logging/DebugStream.h"

#include "Base/Platform/DebugOutput.h"

#include <charconv>
#include <cmath>

namespace KALTO
{
DebugStream::~DebugStream()
{
    detachFromAllPipes();
}

void DebugStream::addMessage(LogMessage const& message)
{
    if (!Platform::IsDebugOutputEnabled())
        return;
    String line;
    line.append(message.logRecordLevel());
    line.append(',');
    line.append(message.displayText());
    line.append('\n');
    Platform::WriteDebugOutput(line.c_str(), line.size());
}

void DebugStream::setProgress(float progress)
{
    // NaN is turned away because, once stored, it would make every later difference NaN and block
    // all further progress.
    if (std::isnan(progress) || !(std::fabs(progress - m_last_progress) >= 0.05f))
        return;
    m_last_progress = progress;
    if (!Platform::IsDebugOutputEnabled())
        return;
    // The shortest text that reads back as the same float, as the float text form writes it.
    char text[32];
    // One byte stays free for the percent sign added after the number.
    auto const result = std::to_chars(text, text + sizeof text - 1, progress * 100.0f);
    *result.ptr = '%';
    Platform::WriteDebugOutput(text, static_cast<std::size_t>(result.ptr + 1 - text));
}
} // namespace KALTO
