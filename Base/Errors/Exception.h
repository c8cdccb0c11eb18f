#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <cstdint>
#include <exception>

namespace KALTO
{
class UUID;

/// The error type of the system: thrown by value, caught as `Exception const&`. Carries a title, a
/// message and a category as translated texts, the name of the thread that raised it, optionally a
/// stack trace, and a code. Every constructor (not the copy) writes the English title, message and
/// trace to the debugger output.
class Exception
{
  public:
    /// The text becomes the title; message and category stay empty. `stackTrace` records a trace.
    Exception(String const& title, bool const& stackTrace = false);
    Exception(char const* title, bool const& stackTrace = false);
    Exception(TranslatedString const& title, bool const& stackTrace = false);
    Exception(TranslatedString const& title, TranslatedString const& message, bool const& stackTrace = false);
    /// Title "Native Exception", the `what()` text as an untranslated message; no trace.
    Exception(std::exception const& exception);

    // A text given where the trace flag stands would silently become `true`: make the message a
    // TranslatedString instead.
    template <class T> Exception(String const&, T const*) = delete;
    template <class T> Exception(char const*, T const*) = delete;
    template <class T> Exception(TranslatedString const&, T const*) = delete;

    Exception(Exception const&) = default;
    Exception& operator=(Exception const&) = default;
    virtual ~Exception();

    virtual void setMessage(TranslatedString const& message);
    virtual TranslatedString message() const;
    virtual TranslatedString const& title() const;
    virtual TranslatedString const& category() const;
    virtual String const& stackTrace() const;
    virtual std::int32_t code() const;

    /// The name of the thread that constructed the exception (empty for an unnamed thread).
    String const& threadName() const { return m_threadName; }

    /// The same for every exception of one kind: derived from the code and the translation ids of
    /// title and category (not the message or the trace).
    UUID id() const;

  protected:
    /// Writes the English title, the message followed by a line feed (when there is one) and the stack
    /// trace to the debugger output.
    void writeDebugOutput() const;

    TranslatedString m_message;
    TranslatedString m_title;
    TranslatedString m_category;
    String m_threadName;
    String m_stackTrace;
    std::int32_t m_code = 0;

  private:
    void finishConstruction(bool stackTrace);
};
} // namespace KALTO
