#include "Base/Logging/AsciiWriteThread.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace KALTO
{
namespace
{
constexpr std::uint64_t PassInterval = 100'000'000; // ns
constexpr std::uint64_t FailurePause = 5'000;       // ms
constexpr unsigned int BatchSize = 1024;

void AppendTwoDigits(char* out, unsigned int value)
{
    out[0] = static_cast<char>('0' + value / 10 % 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// The text "YY-MM-DD HH:mm:ss:" of the last second formatted on this thread: consecutive lines mostly
// share their second, so the calendar arithmetic runs once per second.
struct SecondText
{
    std::uint64_t second = UINT64_MAX;
    char text[18];
};
thread_local SecondText t_second_text;

// Every writer of the process, for WaitForAllWriters. Never destroyed: writers may outlive statics.
std::mutex& WritersMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::vector<AsciiWriteThread*>& Writers()
{
    static std::vector<AsciiWriteThread*>* const writers = new std::vector<AsciiWriteThread*>;
    return *writers;
}
} // namespace

AsciiWriteThread::AsciiWriteThread(File const& file, bool append) : Thread(String("Log File Thread"))
{
    takeFile(file, append);
    std::lock_guard<std::mutex> const lock(WritersMutex());
    Writers().push_back(this);
}

AsciiWriteThread::~AsciiWriteThread()
{
    {
        std::lock_guard<std::mutex> const lock(WritersMutex());
        auto& writers = Writers();
        writers.erase(std::remove(writers.begin(), writers.end(), this), writers.end());
    }
    stopThread();
    if (!m_file.getPath().isEmpty())
    {
        writePass();
        closeChecked();
    }
    m_file.close();
}

void AsciiWriteThread::stopThread()
{
    m_has_file = false;
    {
        std::lock_guard<std::mutex> const lock(m_wake_mutex);
        m_wake_requested = true;
    }
    m_wake.notify_all();
    Thread::stopThread();
}

void AsciiWriteThread::startWriting()
{
    stopThread();
    m_has_file = !m_file.getPath().isEmpty();
    // Without a file the writer stays stopped, so that messages are dropped rather than queued.
    if (m_has_file)
        start();
}

void AsciiWriteThread::takeFile(File const& file, bool append)
{
    closeFile();
    m_file = file;
    m_has_file = !m_file.getPath().isEmpty();
    if (!append && m_has_file && m_file.exists())
    {
        try
        {
            m_file.open(File::WRITE_TEXT, false);
        }
        catch (...)
        {
            // The first pass opens it again and reports nothing either way.
        }
    }
}

void AsciiWriteThread::closeFile()
{
    try
    {
        m_file.close();
    }
    catch (...)
    {
    }
}

void AsciiWriteThread::enqueue(LogMessage const& message)
{
    WLock lock(&m_queue);
    if (m_write == m_queue.size())
        m_queue.add(message);
    else
        m_queue[m_write] = message;
    ++m_write;
}

void AsciiWriteThread::enqueue(Buffer<LogMessage> const& messages)
{
    WLock lock(&m_queue);
    for (LogMessage const& message : messages)
    {
        if (m_write == m_queue.size())
            m_queue.add(message);
        else
            m_queue[m_write] = message;
        ++m_write;
    }
}

unsigned int AsciiWriteThread::queuedCount() const
{
    RLock lock(&m_queue);
    return m_write + m_in_flight;
}

void AsciiWriteThread::WaitForAllWriters(std::uint64_t milliseconds)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The writers stay registered while this holds the lock: none is destroyed under the wait.
    std::lock_guard<std::mutex> const lock(WritersMutex());
    for (AsciiWriteThread* writer : Writers())
    {
        std::unique_lock<std::mutex> wake(writer->m_wake_mutex);
        writer->m_wake_requested = true;
        writer->m_wake.notify_all();
        // Woken by each pass's end; the short bound also sees a thread that stopped meanwhile.
        while (writer->m_has_file && writer->isRunning() && writer->queuedCount() > 0 &&
               std::chrono::steady_clock::now() < deadline)
            writer->m_pass_done.wait_for(wake, std::chrono::milliseconds(5));
    }
}

void AsciiWriteThread::AppendTime(String& line, Time const& time)
{
    std::uint64_t const ns = time.time();
    std::uint64_t const second = ns / 1'000'000'000;
    SecondText& cached = t_second_text;
    if (cached.second != second)
    {
        std::time_t const t = static_cast<std::time_t>(second);
        std::tm parts{};
        gmtime_r(&t, &parts);
        char* out = cached.text;
        AppendTwoDigits(out, static_cast<unsigned int>(parts.tm_year + 1900) % 100);
        out[2] = '-';
        AppendTwoDigits(out + 3, static_cast<unsigned int>(parts.tm_mon + 1));
        out[5] = '-';
        AppendTwoDigits(out + 6, static_cast<unsigned int>(parts.tm_mday));
        out[8] = ' ';
        AppendTwoDigits(out + 9, static_cast<unsigned int>(parts.tm_hour));
        out[11] = ':';
        AppendTwoDigits(out + 12, static_cast<unsigned int>(parts.tm_min));
        out[14] = ':';
        AppendTwoDigits(out + 15, static_cast<unsigned int>(parts.tm_sec));
        out[17] = ':';
        cached.second = second;
    }
    char micro[6];
    unsigned int value = static_cast<unsigned int>(ns % 1'000'000'000 / 1'000);
    for (int i = 5; i >= 0; --i)
    {
        micro[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    line.append(cached.text, 18);
    line.append(micro, 6);
}

void AsciiWriteThread::AppendLine(String& line, LogMessage const& message)
{
    if (message.recordTime().isValid())
        AppendTime(line, message.recordTime());
    else
        line.append(message.recordTime().toString(false, String("YY-MM-DD HH:mm:ss:ffffff")));
    line.append('\t');
    line.append(message.logRecordLevel());
    line.append('\t');
    String const& text = message.rawMessage();
    bool plain = !message.isTextForm();
    for (unsigned int i = 0; plain && i < text.size(); ++i)
    {
        char const c = text[i];
        plain = c != '\n' && c != '\r' && c != '\t' && c != 27;
    }
    // Most lines need no rewriting: append them without an intermediate copy.
    if (plain)
        line.append(text);
    else
        line.append(message.fileLineText());
    line.append('\n');
}

bool AsciiWriteThread::writePass()
{
    try
    {
        if (!m_file.isOpen())
            m_file.open(File::WRITE_TEXT, true);
        std::FILE* const stream = m_file.filePtr();
        String lines;
        for (;;)
        {
            // The whole pending queue is taken at once by swapping it with the last batch, whose slots become
            // the queue's spare slots: callers overwrite them and reuse their storage. Callers wait only for
            // that swap, never for formatting or the file.
            std::uint32_t count;
            {
                WLock lock(&m_queue);
                count = m_write;
                if (!count)
                    break;
                std::swap(m_queue, m_batch);
                m_write = 0;
                m_in_flight = count;
            }
            std::uint32_t done = 0;
            while (done < count)
            {
                std::uint32_t const n = std::min<std::uint32_t>(BatchSize, count - done);
                lines.clear();
                for (std::uint32_t i = done; i < done + n; ++i)
                    AppendLine(lines, m_batch[i]);
                if (std::fwrite(lines.c_str(), 1, lines.size(), stream) != lines.size())
                {
                    // What was not written goes back to the front of the queue for the next pass.
                    WLock lock(&m_queue);
                    Buffer<LogMessage> rest;
                    rest.setCapacity(count - done + m_write);
                    for (std::uint32_t i = done; i < count; ++i)
                        rest.add(std::move(m_batch[i]));
                    for (std::uint32_t i = 0; i < m_write; ++i)
                        rest.add(std::move(m_queue[i]));
                    m_write = rest.size();
                    m_queue = std::move(rest);
                    m_in_flight = 0;
                    return false;
                }
                done += n;
                m_in_flight = count - done;
            }
        }
        return std::fflush(stream) == 0;
    }
    catch (...)
    {
        return false;
    }
}

void AsciiWriteThread::closeChecked()
{
    closeFile();
}

void AsciiWriteThread::run()
{
    if (!isRunning())
        return;
    while (m_has_file)
    {
        bool pending;
        {
            RLock lock(&m_queue);
            pending = m_write != 0;
        }
        if (pending)
        {
            bool const written = writePass();
            closeChecked();
            {
                std::lock_guard<std::mutex> const lock(m_wake_mutex);
            }
            m_pass_done.notify_all();
            if (!written)
            {
                // The file could not be opened or written: try again later, but see a stop request soon.
                std::uint64_t const start = Time::SystemTime().time();
                while (isRunning() && m_has_file && Time::SystemTime().time() - start < FailurePause * 1'000'000)
                    ThreadFunctions::RequestSleep(std::uint64_t(100));
            }
        }
        {
            std::unique_lock<std::mutex> lock(m_wake_mutex);
            m_wake.wait_for(lock, std::chrono::nanoseconds(PassInterval),
                            [this] { return m_wake_requested || !isRunning() || !m_has_file; });
            m_wake_requested = false;
        }
        if (!isRunning())
            return;
    }
}
} // namespace KALTO
