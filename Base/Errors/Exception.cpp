/*
 * Builds exceptions from translated texts and reports each newly constructed one to the debugger
 * output. The constructors fill title and message, then finishConstruction records the trace if
 * asked, writes the output and stores the thread name. A derived class that changes the message
 * afterwards has to call writeDebugOutput again if the new text is to be shown. The accessors
 * return what construction or setMessage stored.
 */
#include "Base/Errors/Exception.h"

#include "Base/Errors/StackTraceWriter.h"
#include "Base/Platform/DebugOutput.h"
#include "Base/Text/Translator.h"
#include "Base/Text/UUID.h"
#include "Base/Threads/ThreadFunctions.h"

namespace KALTO
{
Exception::Exception(String const& title, bool const& stackTrace) : m_title(title)
{
    finishConstruction(stackTrace);
}

// Delegates to the String constructor, so the output is written once; a null title counts as an
// empty one.
Exception::Exception(char const* title, bool const& stackTrace) : Exception(String(title ? title : ""), stackTrace) {}

Exception::Exception(TranslatedString const& title, bool const& stackTrace) : m_title(title)
{
    finishConstruction(stackTrace);
}

Exception::Exception(TranslatedString const& title, TranslatedString const& message, bool const& stackTrace)
    : m_message(message), m_title(title)
{
    finishConstruction(stackTrace);
}

Exception::Exception(std::exception const& exception)
    : m_message(String(exception.what())),
      m_title(TranslatedString(Translator::DefaultLabel("Native Exception"), "Native Exception"))
{
    finishConstruction(false);
}

Exception::~Exception() = default;

void Exception::finishConstruction(bool stackTrace)
{
    // The trace must be taken before writeDebugOutput, which appends it to the text.
    if (stackTrace)
        m_stackTrace = StackTraceWriter::Instance().currentStackText();
    m_code = 0;
    writeDebugOutput();
    m_threadName = ThreadFunctions::CurrentThreadName();
}

void Exception::writeDebugOutput() const
{
    // Checked first, so the texts are translated and joined only when debug output is enabled.
    if (!Platform::IsDebugOutputEnabled())
        return;
    // One write, so that the texts of exceptions raised on several threads do not mix.
    String const english("en_US");
    String output = m_title.translation(english);
    String const message = m_message.translation(english);
    if (!message.isEmpty())
    {
        output.append(message);
        output.append("\n");
    }
    output.append(m_stackTrace);
    Platform::WriteDebugOutput(output.c_str(), output.size());
}

void Exception::setMessage(TranslatedString const& message)
{
    m_message = message;
}

// Returned by value, unlike title and category, so a later setMessage does not change what the
// caller holds.
TranslatedString Exception::message() const
{
    return m_message;
}

TranslatedString const& Exception::title() const
{
    return m_title;
}

TranslatedString const& Exception::category() const
{
    return m_category;
}

String const& Exception::stackTrace() const
{
    return m_stackTrace;
}

std::int32_t Exception::code() const
{
    return m_code;
}

UUID Exception::id() const
{
    return UUID()
        .appendUUID(static_cast<int>(m_code))
        .appendUUID(m_title.translationID().c_str())
        .appendUUID(m_category.translationID().c_str());
}
} // namespace KALTO
