#pragma once
#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;
class LogMessage;
class LogStream;

/// The channel through which long-running work reports: messages with a level, the progress of
/// named pieces of work, cancel requests and typed input. Work registers a guard and names it by
/// the returned id in later calls; ids that a pipe does not know are ignored.
class InfoPipe
{
  public:
    virtual ~InfoPipe() {}

    virtual void addMessage(TranslatedString const& message, unsigned char level) = 0;
    virtual void addMessage(char const* const message, unsigned char level) = 0;
    virtual void addMessage(String const& message, unsigned char level) = 0;
    virtual void addMessage(LogMessage const& message) = 0;

    /// Attaches an output; with replay set it first receives every message held so far.
    virtual void addStream(LogStream*, bool) {}
    virtual void removeStream(LogStream*) {}

    virtual bool cancelRequested(unsigned int id) const = 0;
    virtual bool cancelRequested() const = 0;
    virtual void requestCancel(unsigned int id) = 0;
    virtual void requestCancel() = 0;

    /// Progress from 0 to 1; 1 or more is complete, NaN not measurable.
    virtual float progress(unsigned int) const { return 1.0f; }

    virtual void addInput(String& input) = 0;
    virtual void addInput(String& input, unsigned int id) = 0;

    virtual void addProgressGuard(TranslatedString const& label, unsigned int id, float start) = 0;
    virtual unsigned int addProgressGuard(TranslatedString const& label, float start) = 0;
    virtual void removeProgressGuard(unsigned int id) = 0;
    virtual void setProgress(unsigned int id, float value) = 0;

    virtual void addCancelGuard(TranslatedString const& label, unsigned int id) = 0;
    virtual unsigned int addCancelGuard(TranslatedString const& label) = 0;
    virtual void removeCancelGuard(unsigned int id) = 0;

    virtual void addInputGuard(TranslatedString const& label, unsigned int id) = 0;
    virtual unsigned int addInputGuard(TranslatedString const& label) = 0;
    virtual void removeInputGuard(unsigned int id) = 0;
    /// Appends the guard's buffered text to the string; with clear set the buffer is emptied.
    virtual void getInput(String&, unsigned int, bool) {}
    virtual void clearInput(unsigned int id) = 0;

    /// A new guard id from the one process-wide counter: 1, 2, 3, ... so that ids are unique
    /// across every pipe and every kind of guard.
    static unsigned int NewGuardID();
};
} // namespace KALTO
