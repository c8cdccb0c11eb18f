/*
 * Spreads each call over a table of named pipes, so that a message, stream, guard or cancel
 * request reaches every log entered, and saves and merges these logs in binary form. New logs go
 * through addLog, which connects them to the streams and a text file. Where both locks are held,
 * the log table's is taken before the stream list's. Methods call each other while holding the log
 * table's lock, so the code relies on a thread being able to take it again.
 */
#include "Base/Logging/LogManager.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Compression/CompressionMode.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Logging/AsciiFileOutputStream.h"
#include "Base/Logging/Log.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Logging/LogStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace KALTO
{
namespace
{
// Taken once per process, when the first log is made: every log shows the same session start.
Time SessionStart()
{
    static Time const start = Time::SystemTime();
    return start;
}
// The logs and file streams that managers make live until the process ends, as do the pipes handed out;
// they stay listed here so that they remain reachable.
template <class T> T* KeepForProcess(T* object)
{
    // Lock and list are allocated and not freed, so they outlast the destructors of static
    // objects. Each type T has its own pair, as function statics are made per template
    // instantiation.
    static std::mutex* lock = new std::mutex;
    static std::vector<void*>* kept = new std::vector<void*>;
    std::lock_guard<std::mutex> guard(*lock);
    kept->push_back(object);
    return object;
}
} // namespace

String LogManager::SessionSeparator()
{
    String const dashes(30u, '-');
    String text = dashes;
    text.append("Session ");
    text.append(SessionStart().toString(true, String("YYYY-MM-DD HH:mm:ss")));
    text.append(dashes);
    return text;
}

// The read lock stays held while f runs, so f must not enter a log: that would need the write lock
// and would alter the table being walked.
template <class F> void LogManager::forEachLog(F&& f) const
{
    RLock lock(&m_logs);
    for (auto const& entry : m_logs)
        f(entry.second);
}

bool LogManager::hasLog(String const& name) const
{
    RLock lock(&m_logs);
    return m_logs.find(name) != m_logs.end();
}

InfoPipe* LogManager::getLog(String const& name) const
{
    // Lookup and entry share one write lock. Otherwise two threads could both miss the name, and
    // addLog would drop the second log, leaving its caller with a pipe the manager does not know.
    WLock lock(&m_logs);
    auto found = m_logs.find(name);
    if (found != m_logs.end())
        return found->second;
    Log* log = KeepForProcess(new Log(0));
    // Added before addLog, so the separator is the first message and reaches the text file through
    // the replay that createFileStream asks for. The manager's own streams are attached without
    // replay.
    log->addMessage(LogMessage(Time::SystemTime(), SessionSeparator().c_str(), 2));
    const_cast<LogManager*>(this)->addLog(name, log);
    return log;
}

File LogManager::fileOf(String const& name) const
{
    File file = m_default_path;
    file.append(name);
    file.append(String(".txt"));
    return file;
}

// The caller holds the log table's write lock and has made sure that the name has no stream yet.
// Replay is on because the pipe may already hold messages, from getLog or readSection.
void LogManager::createFileStream(String const& name, InfoPipe* pipe)
{
    auto* stream = KeepForProcess(new AsciiFileOutputStream(fileOf(name), true));
    pipe->addStream(stream, true);
    m_file_streams.insert({name, stream});
}

void LogManager::addLog(String const& name, InfoPipe* pipe)
{
    // Entered in itself, the manager would call its own methods through forEachLog without end.
    if (pipe == this || !pipe)
        return;
    WLock lock(&m_logs);
    if (m_logs.find(name) != m_logs.end())
        return; // a second pipe under the same name would write a second stream into the same file
    m_logs.insert({name, pipe});
    {
        // Streams added earlier are attached here, while addStream serves the logs that already
        // exist. Both hold the log table's lock throughout, so a log and a stream arriving
        // together are still connected exactly once.
        RLock streams(&m_streams);
        for (LogStream* stream : m_streams)
            pipe->addStream(stream, false);
    }
    // indexOf gives 0xFFFFFFFF when the character is absent: a log named A|B gets the streams but
    // no text file.
    if (!m_default_path.getPath().isEmpty() && name.indexOf('|') == 0xFFFFFFFFu)
        createFileStream(name, pipe);
}

AsciiFileOutputStream* LogManager::fileStream(String const& name) const
{
    RLock lock(&m_logs);
    auto found = m_file_streams.find(name);
    return found == m_file_streams.end() ? nullptr : found->second;
}

void LogManager::logStartupInformation(String const& name) const
{
    InfoPipe* log = getLog(name);
    ApplicationResource::LogApplicationInformation(log);
    ApplicationResource::LogComputerInformation(log);
    ApplicationResource::LogOSInformation(log);
}

void LogManager::setDefaultAsciiLogPath(File const& path, MoveMode mode)
{
    {
        WLock lock(&m_logs);
        if (path.getPath() == m_default_path.getPath())
            return;
        // Set before the loop because fileOf builds each target from it.
        m_default_path = path;
        bool const has_path = !path.getPath().isEmpty();
        for (auto const& entry : m_file_streams)
        {
            AsciiFileOutputStream* stream = entry.second;
            if (!has_path)
            {
                // The stream gets an empty file but stays in the table, so a later path reuses it
                // in this loop instead of creating a second one.
                stream->setFile(File(), true);
                continue;
            }
            File target = fileOf(entry.first);
            // A file already at the target is left alone; the stream takes a free name instead.
            if (target.exists())
                target = target.findNonExistingSuitableName();
            switch (mode)
            {
            case MOVE_FILES:
                stream->moveFile(target);
                break;
            case COPY_FILES:
                stream->copyFile(target);
                break;
            case START_NEW_FILES:
                stream->setFile(target, true);
                break;
            }
        }
        if (!has_path)
            return;
        // When the first folder is set, the loop above finds no streams; the logs made so far get
        // theirs here.
        for (auto const& entry : m_logs)
        {
            if (m_file_streams.find(entry.first) == m_file_streams.end() && entry.first.indexOf('|') == 0xFFFFFFFFu)
                createFileStream(entry.first, entry.second);
        }
    }
    // Runs after the lock scope has ended, so other threads can log while the information is
    // gathered.
    logStartupInformation(String("DEFAULT"));
}

// The message is built once, so all logs share one record time; the next two overloads do the
// same.
void LogManager::addMessage(TranslatedString const& message, unsigned char level)
{
    addMessage(LogMessage(message, level));
}

void LogManager::addMessage(char const* const message, unsigned char level)
{
    addMessage(LogMessage(message, level));
}

void LogManager::addMessage(String const& message, unsigned char level)
{
    addMessage(LogMessage(message, level));
}

void LogManager::addMessage(LogMessage const& message)
{
    // The manager's own streams hear it through every log they are attached to.
    forEachLog([&](InfoPipe* log) { log->addMessage(message); });
}

void LogManager::addStream(LogStream* stream, bool replay)
{
    // The log table first, as addLog takes them: the other order could deadlock with it.
    RLock logs(&m_logs);
    WLock lock(&m_streams);
    forEachLog([&](InfoPipe* log) { log->addStream(stream, replay); });
    m_streams.add(stream);
}

void LogManager::removeStream(LogStream* stream)
{
    RLock logs(&m_logs);
    WLock lock(&m_streams);
    for (unsigned int i = m_streams.size(); i > 0; --i)
    {
        if (m_streams[i - 1] == stream)
        {
            m_streams.removeAt(i - 1);
            break;
        }
    }
    forEachLog([&](InfoPipe* log) { log->removeStream(stream); });
}

bool LogManager::cancelRequested(unsigned int id) const
{
    RLock lock(&m_logs);
    for (auto const& entry : m_logs)
    {
        if (entry.second->cancelRequested(id))
            return true;
    }
    return false;
}

bool LogManager::cancelRequested() const
{
    RLock lock(&m_logs);
    for (auto const& entry : m_logs)
    {
        if (entry.second->cancelRequested())
            return true;
    }
    return false;
}

void LogManager::requestCancel(unsigned int id)
{
    forEachLog([&](InfoPipe* log) { log->requestCancel(id); });
}

void LogManager::requestCancel()
{
    forEachLog([&](InfoPipe* log) { log->requestCancel(); });
}

float LogManager::progress(unsigned int id) const
{
    RLock lock(&m_logs);
    for (auto const& entry : m_logs)
    {
        float const value = entry.second->progress(id);
        // A value of 1.0 lets the search go on: logs answering 1.0, 0.4 and 0.7 in table order
        // give 0.4. If there are no logs, or all answer 1.0, the result is 1.0.
        if (value != 1.0f)
            return value;
    }
    return 1.0f;
}

void LogManager::addInput(String& input)
{
    forEachLog([&](InfoPipe* log) { log->addInput(input); });
}

void LogManager::addInput(String& input, unsigned int id)
{
    forEachLog([&](InfoPipe* log) { log->addInput(input, id); });
}

void LogManager::addProgressGuard(TranslatedString const& label, unsigned int id, float start)
{
    forEachLog([&](InfoPipe* log) { log->addProgressGuard(label, id, start); });
}

unsigned int LogManager::addProgressGuard(TranslatedString const& label, float start)
{
    // One id serves all logs, so a later setProgress or removal with it reaches the guard in each.
    // A log entered afterwards lacks the guard, as addLog connects only streams. Cancel and input
    // guards work the same way.
    unsigned int const id = NewGuardID();
    addProgressGuard(label, id, start);
    return id;
}

void LogManager::removeProgressGuard(unsigned int id)
{
    forEachLog([&](InfoPipe* log) { log->removeProgressGuard(id); });
}

void LogManager::setProgress(unsigned int id, float value)
{
    forEachLog([&](InfoPipe* log) { log->setProgress(id, value); });
    // The manager's streams get the value directly, without the guard's id. forEachLog has
    // released its lock by now, so the two locks are not nested here.
    RLock lock(&m_streams);
    for (LogStream* stream : m_streams)
        stream->setProgress(value);
}

void LogManager::addCancelGuard(TranslatedString const& label, unsigned int id)
{
    forEachLog([&](InfoPipe* log) { log->addCancelGuard(label, id); });
}

unsigned int LogManager::addCancelGuard(TranslatedString const& label)
{
    unsigned int const id = NewGuardID();
    addCancelGuard(label, id);
    return id;
}

void LogManager::removeCancelGuard(unsigned int id)
{
    forEachLog([&](InfoPipe* log) { log->removeCancelGuard(id); });
}

void LogManager::addInputGuard(TranslatedString const& label, unsigned int id)
{
    forEachLog([&](InfoPipe* log) { log->addInputGuard(label, id); });
}

unsigned int LogManager::addInputGuard(TranslatedString const& label)
{
    unsigned int const id = NewGuardID();
    addInputGuard(label, id);
    return id;
}

void LogManager::removeInputGuard(unsigned int id)
{
    forEachLog([&](InfoPipe* log) { log->removeInputGuard(id); });
}

void LogManager::getInput(String& text, unsigned int id, bool clear)
{
    forEachLog([&](InfoPipe* log) { log->getInput(text, id, clear); });
}

void LogManager::clearInput(unsigned int id)
{
    forEachLog([&](InfoPipe* log) { log->clearInput(id); });
}

// Binary log section -----------------------------------------------------------------------------------------

namespace
{
// The count of a name that stands for a nested manager, whose section follows this one.
constexpr std::uint32_t NestedManager = 0xFFFFFFFFu;

LogMessage ReadSeparator()
{
    return LogMessage(Time::SystemTime(), String(100u, '-').c_str(), 2);
}
} // namespace

void LogManager::writeToFile(BinaryFile& file, unsigned char minimum_level, CompressionMode mode)
{
    writeSection(file, minimum_level, mode, 0);
}

void LogManager::readFromFile(BinaryFile& file)
{
    readSection(file, 0);
}

// A level is stored as five blocks: names and counts have one entry per log or manager, while
// times, levels and texts run flat over all logs in the same order. Log A with 2 messages, a
// manager M and log B with 3 give the counts 2, 0xFFFFFFFF, 3 and five times: A owns 0 and 1, B
// owns 2 to 4. A log with no message at the minimum level is left out.
void LogManager::writeSection(BinaryFile& file, unsigned char minimum_level, CompressionMode mode, unsigned int depth)
{
    if (depth > MaxNesting)
        throw Exception(TranslatedString(Translator::DefaultLabel(String("Log Error")), String("Log Error")),
                        TranslatedString(Translator::DefaultLabel(String("log_manager_nesting")),
                                         String("Log managers are nested too deeply to be written")),
                        true);
    StringBuffer names;
    Buffer<std::uint32_t> counts;
    Buffer<std::uint64_t> times;
    Buffer<std::uint8_t> levels;
    StringBuffer texts;
    Buffer<LogManager*> nested;
    {
        RLock lock(&m_logs);
        for (auto const& entry : m_logs)
        {
            // A manager is listed even when it holds nothing, because each marker promises a
            // section that the reader will look for.
            if (auto* manager = dynamic_cast<LogManager*>(entry.second))
            {
                names.add(entry.first);
                counts.add(NestedManager);
                nested.add(manager);
                continue;
            }
            auto* log = dynamic_cast<Log*>(entry.second);
            if (!log)
                continue;
            std::uint32_t kept = 0;
            // messages() returns a copy, so other threads may add to the log during the loop.
            for (LogMessage const& message : log->messages())
            {
                if (message.logRecordLevel() < minimum_level)
                    continue;
                times.add(message.recordTime().time());
                levels.add(message.logRecordLevel());
                texts.add(message.rawMessage());
                ++kept;
            }
            if (kept > 0)
            {
                names.add(entry.first);
                counts.add(kept);
            }
        }
    }
    file.writeCompressed(names, mode);
    file.writeCompressed(counts, mode);
    file.writeCompressed(times, mode);
    file.writeCompressed(levels, mode);
    file.writeCompressed(texts, mode);
    // Sections carry no name; the reader pairs them with the markers by order alone, so this order
    // must match that of the names.
    for (LogManager* manager : nested)
        manager->writeSection(file, minimum_level, mode, depth + 1);
}

void LogManager::readSection(BinaryFile& file, unsigned int depth)
{
    if (depth > MaxNesting)
        throw FileException(file.file(), FileException::INVALID_FILE);
    StringBuffer names;
    Buffer<std::uint32_t> counts;
    Buffer<std::uint64_t> times;
    Buffer<std::uint8_t> levels;
    StringBuffer texts;
    bool defer = false;
    file.readCompressed(names, defer);
    file.readCompressed(counts, defer);
    file.readCompressed(times, defer);
    file.readCompressed(levels, defer);
    file.readCompressed(texts, defer);

    // The whole level is checked before anything is merged.
    if (names.size() != counts.size())
        throw FileException(file.file(), FileException::INVALID_FILE);
    // Summed in 64 bits so that large counts cannot wrap: 0x80000000 twice would be 0 in 32 bits
    // and pass the test below.
    std::uint64_t total = 0;
    for (std::uint32_t const count : counts)
        total += count == NestedManager ? 0 : count;
    if (total > times.size() || total > levels.size() || total > texts.size())
        throw FileException(file.file(), FileException::INVALID_FILE);

    StringBuffer nested_names;
    {
        WLock lock(&m_logs);
        // Start of the current log's messages in the flat arrays. The total was checked against
        // their sizes, so offset + count stays within them.
        std::uint32_t offset = 0;
        for (std::uint32_t i = 0; i < names.size(); ++i)
        {
            std::uint32_t const count = counts[i];
            if (count == NestedManager)
            {
                nested_names.add(names[i]);
                continue;
            }
            Buffer<LogMessage> messages;
            messages.setCapacity(count + 2);
            messages.add(ReadSeparator());
            for (std::uint32_t m = offset; m < offset + count; ++m)
            {
                // The text ends at its first zero byte, as the stored text is read back.
                LogMessage message(Time(times[m]), texts[m].c_str(), levels[m]);
                // Whether a text was a translated text's form is not stored: its shape tells, so that a read
                // message is shown and written to the text log in words, with its values.
                message.setTextForm(LogMessage::LooksLikeTextForm(message.rawMessage()));
                messages.add(std::move(message));
            }
            messages.add(ReadSeparator());
            offset += count;

            // A new log is filled before addLog, so its text file gets the messages by replay,
            // while the manager's streams do not hear them. An existing Log receives them through
            // addMessage, which also hands them to its streams.
            auto found = m_logs.find(names[i]);
            if (found == m_logs.end())
            {
                Log* log = KeepForProcess(new Log(0));
                log->insertMessages(0, messages);
                addLog(names[i], log);
            }
            else
            {
                InfoPipe* pipe = found->second;
                for (LogMessage const& message : messages)
                    pipe->addMessage(message);
            }
        }
    }
    for (String const& name : nested_names)
    {
        LogManager* manager = nullptr;
        bool held_by_other = false;
        {
            WLock lock(&m_logs);
            auto found = m_logs.find(name);
            if (found == m_logs.end())
            {
                // Entered under its name, as a new log is, so what it reads stays reachable.
                manager = KeepForProcess(new LogManager());
                // Entered before its section is read, so that this manager's streams are already
                // in its list and get attached to the logs it makes while reading.
                addLog(name, manager);
            }
            else
            {
                manager = dynamic_cast<LogManager*>(found->second);
                held_by_other = manager == nullptr;
            }
        }
        if (held_by_other)
        {
            // The name belongs to a log: its nested section is read past.
            LogManager skipped;
            // A section stores no total length, so it has to be read, with those nested in it, to
            // reach the next one. Without this the following name would get the wrong section.
            skipped.readSection(file, depth + 1);
            continue;
        }
        manager->readSection(file, depth + 1);
    }
}
} // namespace KALTO
