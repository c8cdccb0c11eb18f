#pragma once
#include "Base/Logging/InfoPipe.h"

namespace KALTO
{
/// An optional InfoPipe: forwards every operation to the pipe it holds and does nothing (or
/// answers false, 1.0 or -1) without one. A small value, copied and passed by value; it never
/// owns the pipe.
class LogPtr : public InfoPipe
{
  public:
    LogPtr() = default;
    LogPtr(InfoPipe* pipe) : m_pipe(pipe) {}
    LogPtr(LogPtr const& other) : InfoPipe(), m_pipe(other.m_pipe) {}
    LogPtr& operator=(LogPtr const& other)
    {
        m_pipe = other.m_pipe;
        return *this;
    }
    ~LogPtr() override {}

    /// Whether a pipe is held.
    bool isValid() const { return m_pipe != nullptr; }
    explicit operator bool() const { return m_pipe != nullptr; }
    InfoPipe* pipe() const { return m_pipe; }

    void addMessage(TranslatedString const& message, unsigned char level) override;
    void addMessage(char const* const message, unsigned char level) override;
    void addMessage(String const& message, unsigned char level) override;
    void addMessage(LogMessage const& message) override;
    void addStream(LogStream* stream, bool replay) override;
    void removeStream(LogStream* stream) override;
    bool cancelRequested(unsigned int id) const override;
    bool cancelRequested() const override;
    void requestCancel(unsigned int id) override;
    void requestCancel() override;
    float progress(unsigned int id) const override;
    void addInput(String& input) override;
    void addInput(String& input, unsigned int id) override;
    void addProgressGuard(TranslatedString const& label, unsigned int id, float start) override;
    unsigned int addProgressGuard(TranslatedString const& label, float start) override;
    void removeProgressGuard(unsigned int id) override;
    void setProgress(unsigned int id, float value) override;
    void addCancelGuard(TranslatedString const& label, unsigned int id) override;
    unsigned int addCancelGuard(TranslatedString const& label) override;
    void removeCancelGuard(unsigned int id) override;
    void addInputGuard(TranslatedString const& label, unsigned int id) override;
    unsigned int addInputGuard(TranslatedString const& label) override;
    void removeInputGuard(unsigned int id) override;
    void getInput(String& text, unsigned int id, bool clear) override;
    void clearInput(unsigned int id) override;

  protected:
    InfoPipe* m_pipe = nullptr;
};

/// A progress guard for the lifetime of the object: registered at construction, set to 1 and
/// removed at destruction. Stays where it is made; others receive it by pointer. A sink made without a
/// label holds no guard (id -1) until beginGuard opens one; the destructor ends a guard only when one is
/// held.
class ProgressInfo : public LogPtr
{
  public:
    ProgressInfo() = default;
    explicit ProgressInfo(InfoPipe* pipe) : LogPtr(pipe) {}
    ProgressInfo(TranslatedString const& label, LogPtr const& pipe, float start);
    ProgressInfo(TranslatedString const& label, InfoPipe* pipe, float start);
    ProgressInfo(ProgressInfo const&) = delete;
    ProgressInfo& operator=(ProgressInfo const&) = delete;
    ~ProgressInfo() override;

    using LogPtr::setProgress;
    void setProgress(float value);
    /// Marks the work as running with progress that cannot be measured (NaN).
    void setProgressUnknown();
    unsigned int id() const { return m_id; }
    [[nodiscard]] bool holdsGuard() const { return m_pipe != nullptr && m_id != 0xFFFFFFFFu; }

    /// Ends the held guard (progress 1, then removed); the id becomes -1.
    void endGuard();
    /// Ends the held guard, then opens a new one on the pipe and keeps its id. Nothing without a pipe.
    void beginGuard(TranslatedString const& label, float start = 0.0f);
    /// Ends the held guard and takes the pipe (null: none), without a guard.
    void setPipe(InfoPipe* pipe);

  private:
    unsigned int m_id = 0xFFFFFFFFu;
};

/// A cancel guard for the lifetime of the object. Work polls cancelRequested() and throws
/// CancelException when it finds a request.
///
/// While it holds a guard, cancelRequested() and requestCancel() concern that guard alone: the pipe is
/// shared by every piece of work of the program, and a request to stop one must never stop another.
/// Without a guard they are the pipe's.
class CancelInfo : public LogPtr
{
  public:
    CancelInfo() = default;
    explicit CancelInfo(InfoPipe* pipe) : LogPtr(pipe) {}
    CancelInfo(TranslatedString const& label, LogPtr const& pipe);
    CancelInfo(TranslatedString const& label, InfoPipe* pipe);
    CancelInfo(CancelInfo const&) = delete;
    CancelInfo& operator=(CancelInfo const&) = delete;
    ~CancelInfo() override;

    unsigned int id() const { return m_id; }
    [[nodiscard]] bool holdsGuard() const { return m_pipe != nullptr && m_id != 0xFFFFFFFFu; }

    using LogPtr::cancelRequested;
    using LogPtr::requestCancel;
    /// Whether the held guard was asked to cancel (without a guard: any work on the pipe).
    bool cancelRequested() const override;
    /// Asks the held guard to cancel (without a guard: all work on the pipe).
    void requestCancel() override;

    /// Removes the held guard; the id becomes -1.
    void endGuard();
    /// Removes the held guard, then opens a new one on the pipe and keeps its id. Nothing without a pipe.
    void beginGuard(TranslatedString const& label);
    /// Removes the held guard and takes the pipe (null: none), without a guard.
    void setPipe(InfoPipe* pipe);

  private:
    unsigned int m_id = 0xFFFFFFFFu;
};

/// An input guard for the lifetime of the object: receives the text a user types for the work.
class InputInfoPipe : public LogPtr
{
  public:
    InputInfoPipe(TranslatedString const& label, InfoPipe* pipe);
    InputInfoPipe(InputInfoPipe const&) = delete;
    InputInfoPipe& operator=(InputInfoPipe const&) = delete;
    ~InputInfoPipe() override;

    using LogPtr::getInput;
    /// The text typed since the last call (empty without a pipe).
    String getInput();
    unsigned int id() const { return m_id; }

  private:
    unsigned int m_id = 0xFFFFFFFFu;
};
} // namespace KALTO
