#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Logging/InfoPipe.h"

#include <atomic>
#include <mutex>
#include <set>

namespace KALTO
{
class LogMessage;

/// The pipe of one top-level run of a build action. Every message, progress and input guard goes on to
/// the log the run was given (so its console, terminal page and log files see everything), while the
/// streams attached here (keyword matchers and output files of this run's actions) hear only this run,
/// and the cancel state is the run's own.
///
/// Cancel: requested here (requestCancel, a stop step, the run registry) or on the given log through the
/// one cancel guard the pipe holds there for the whole run. Every cancel guard opened on the pipe answers
/// with the run's state. A fresh pipe starts uncancelled.
///
/// Thread safety: messages may come from any thread; the stream list is guarded by a mutex, which is
/// held while the streams are told (streams must not call back into the pipe).
class BuildRunPipe : public InfoPipe
{
  public:
    /// `target` may be null: the run then reports to its own streams only.
    explicit BuildRunPipe(InfoPipe* target);
    ~BuildRunPipe() override;
    BuildRunPipe(BuildRunPipe const&) = delete;
    BuildRunPipe& operator=(BuildRunPipe const&) = delete;

    [[nodiscard]] InfoPipe* target() const noexcept { return m_target; }

    void addMessage(TranslatedString const& message, unsigned char level) override;
    void addMessage(char const* const message, unsigned char level) override;
    void addMessage(String const& message, unsigned char level) override;
    void addMessage(LogMessage const& message) override;

    /// Streams of this run only; replay is not offered (the run's messages live in the target).
    void addStream(LogStream* stream, bool replay) override;
    void removeStream(LogStream* stream) override;

    [[nodiscard]] bool cancelRequested(unsigned int id) const override;
    [[nodiscard]] bool cancelRequested() const override;
    void requestCancel(unsigned int id) override;
    void requestCancel() override;

    [[nodiscard]] float progress(unsigned int id) const override;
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

    // --- Nesting of the run's actions ------------------------------------------------------------------
    /// Enters one more action level; false (and nothing entered) beyond the deepest level allowed.
    [[nodiscard]] bool enterLevel() noexcept;
    void leaveLevel() noexcept;
    [[nodiscard]] unsigned int level() const noexcept { return m_level.load(); }
    /// Deepest nesting of actions a run follows.
    static constexpr unsigned int MaxLevels = 256;

  private:
    void toStreams(LogMessage const& message);

    InfoPipe* m_target;
    unsigned int m_target_guard = 0;
    std::atomic<bool> m_cancelled{false};
    std::atomic<unsigned int> m_level{0};
    mutable std::mutex m_mutex;
    Buffer<LogStream*> m_streams;
    std::set<unsigned int> m_cancel_guards;
};
} // namespace KALTO
