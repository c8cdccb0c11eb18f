#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <mutex>

namespace KALTO
{
class LogStream;

/// The working InfoPipe: keeps every message it receives in arrival order (the log is itself the array
/// of its messages), hands each one to its attached streams and keeps the guards that work registers.
/// Every operation that changes it holds its mutex, also while calling the streams, so a stream must not
/// call back into the same log from those calls. Reads through the Buffer interface and the sorts take
/// no lock: use them while no other thread writes to the log.
class Log : public InfoPipe, public Buffer<LogMessage>
{
  public:
    explicit Log(std::uint64_t unused = 0);
    Log(Log const& other);
    Log& operator=(Log const&) = delete;
    ~Log() override;

    void addMessage(TranslatedString const& message, unsigned char level) override;
    void addMessage(char const* const message, unsigned char level) override;
    void addMessage(String const& message, unsigned char level) override;
    void addMessage(LogMessage const& message) override;

    void addStream(LogStream* stream, bool replay) override;
    /// Detaches the stream; it forgets this log as well.
    void removeStream(LogStream* stream) override;

    float progress(unsigned int id) const override;
    void setProgress(unsigned int id, float value) override;
    void addInput(String& input) override;
    void addInput(String& input, unsigned int id) override;

    /// Inserts copies at `index` (at most the number of messages); the streams are not told.
    void insertMessages(unsigned int index, Buffer<LogMessage> const& messages);
    /// Appends copies of the other log's messages; the streams are not told.
    void concatenate(Log const& other);
    void sortMessagesByPriority();
    void sortMessagesByTime();

    /// A copy of the messages taken under the lock.
    Buffer<LogMessage> messages() const;

  private:
    bool cancelRequested() const override;
    bool cancelRequested(unsigned int id) const override;
    void requestCancel() override;
    void requestCancel(unsigned int id) override;
    void addProgressGuard(TranslatedString const& label, unsigned int id, float start) override;
    unsigned int addProgressGuard(TranslatedString const& label, float start) override;
    void removeProgressGuard(unsigned int id) override;
    void addCancelGuard(TranslatedString const& label, unsigned int id) override;
    unsigned int addCancelGuard(TranslatedString const& label) override;
    void removeCancelGuard(unsigned int id) override;
    void addInputGuard(TranslatedString const& label, unsigned int id) override;
    unsigned int addInputGuard(TranslatedString const& label) override;
    void removeInputGuard(unsigned int id) override;
    void getInput(String& text, unsigned int id, bool clear) override;
    void clearInput(unsigned int id) override;

    void addMessageLocked(LogMessage&& message);

    Dictionary<unsigned int, bool> m_cancel_guards;
    Dictionary<unsigned int, float> m_progress_guards;
    Dictionary<unsigned int, String> m_input_guards;
    Buffer<LogStream*> m_streams;
    mutable std::mutex m_lock;
};
} // namespace KALTO
