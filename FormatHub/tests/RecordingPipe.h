/*
 * Notes the messages and guards that reach it under one mutex and also passes them on to a real
 * Log, so callers get the usual ids and effects. A test hands the object to the code under test as
 * a LogPtr, then asks for the messages or the number of guards still open. Guard ids come from the
 * forwarded call, so opening forwards first and notes second, while closing forgets first and
 * forwards second.
 */
#pragma once
#include "Base/Logging/Log.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace KALTO::FormatHubTest
{
/// A log that also records the messages it receives with their levels, and which progress and cancel
/// guards are open, so tests can see what a sink did.
struct RecordingPipeLog
{
    Log log;
};

// RecordingPipeLog is the first base so that log is built before LogPtr is given its address; as a
// member of this class it would be built after LogPtr.
class RecordingPipe : private RecordingPipeLog, public LogPtr
{
  public:
    RecordingPipe() : LogPtr(&log) {}

    void addMessage(TranslatedString const& message, unsigned char level) override
    {
        {
            // The inner block frees the mutex before forwarding, so it is not held while the base
            // class runs.
            std::lock_guard lock(m_mutex);
            m_messages.emplace_back(message.translation().c_str(), level);
        }
        LogPtr::addMessage(message, level);
    }
    using LogPtr::addMessage;

    unsigned int addProgressGuard(TranslatedString const& label, float start) override
    {
        unsigned int const id = LogPtr::addProgressGuard(label, start);
        std::lock_guard lock(m_mutex);
        m_progress.insert(id);
        return id;
    }
    using LogPtr::addProgressGuard;
    void removeProgressGuard(unsigned int id) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_progress.erase(id);
        }
        LogPtr::removeProgressGuard(id);
    }
    unsigned int addCancelGuard(TranslatedString const& label) override
    {
        unsigned int const id = LogPtr::addCancelGuard(label);
        std::lock_guard lock(m_mutex);
        m_cancel.insert(id);
        return id;
    }
    using LogPtr::addCancelGuard;
    void removeCancelGuard(unsigned int id) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancel.erase(id);
        }
        LogPtr::removeCancelGuard(id);
    }

    std::vector<std::pair<std::string, int>> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    bool hasMessage(std::string const& text) const
    {
        // Works on the copy that messages() returns and must not hold m_mutex itself, because
        // messages() locks it and a std::mutex cannot be locked twice by one thread.
        for (auto const& [message, level] : messages())
            if (message == text)
                return true;
        return false;
    }
    std::size_t openProgressGuards() const
    {
        std::lock_guard lock(m_mutex);
        return m_progress.size();
    }
    std::size_t openCancelGuards() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancel.size();
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, int>> m_messages;
    std::set<unsigned int> m_progress;
    std::set<unsigned int> m_cancel;
};
} // namespace KALTO::FormatHubTest
