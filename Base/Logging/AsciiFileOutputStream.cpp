/*
 * Sits between the pipes and one AsciiWriteThread: messages go into its queue, and file changes
 * are made around a stop of that thread. Each change keeps the order stop, change, start, because
 * the writer's file may change only while its thread is stopped; the queue outlives the stop.
 * ReadLogFile goes the other way without a writer, parsing a log file line by line into a pipe.
 */
#include "Base/Logging/AsciiFileOutputStream.h"

#include "Base/Logging/AsciiWriteThread.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogPtr.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace KALTO
{
AsciiFileOutputStream::AsciiFileOutputStream(File const& file, bool append)
    : m_writer(std::make_unique<AsciiWriteThread>(file, append))
{
    m_writer->startWriting();
}

AsciiFileOutputStream::~AsciiFileOutputStream()
{
    // Detaching comes first so that the pipes stop delivering before the writer goes; its
    // destructor then writes what is still queued.
    detachFromAllPipes();
    m_writer->stopThread();
    m_writer.reset();
}

void AsciiFileOutputStream::addMessage(LogMessage const& message)
{
    if (!m_writer || !m_writer->isRunning())
        return;
    m_writer->enqueue(message);
}

void AsciiFileOutputStream::addMessages(Buffer<LogMessage> const& messages)
{
    if (!m_writer || !m_writer->isRunning())
        return;
    m_writer->enqueue(messages);
}

void AsciiFileOutputStream::setFile(File const& file, bool append)
{
    if (!m_writer)
        return;
    m_writer->stopThread();
    m_writer->takeFile(file, append);
    m_writer->startWriting();
}

void AsciiFileOutputStream::moveFile(File target)
{
    if (!m_writer)
        return;
    m_writer->stopThread();
    m_writer->closeFile();
    File current = m_writer->file();
    try
    {
        // The log may have no file on disk yet; then there is nothing to move and only the target
        // is taken over.
        if (current.exists())
            current.moveTo(target, true, LogPtr(), false);
    }
    catch (...)
    {
        // The log goes on in its old file; the caller learns why the move failed.
        m_writer->startWriting();
        throw;
    }
    // Appending is needed here: without it takeFile would empty the log just moved.
    m_writer->takeFile(target, true);
    m_writer->startWriting();
}

void AsciiFileOutputStream::copyFile(File target)
{
    if (!m_writer)
        return;
    m_writer->stopThread();
    m_writer->closeFile();
    File const current = m_writer->file();
    try
    {
        if (current.exists())
            current.copyTo(target, true, LogPtr());
    }
    catch (...)
    {
        m_writer->startWriting();
        throw;
    }
    m_writer->takeFile(target, true);
    m_writer->startWriting();
}

File AsciiFileOutputStream::file() const
{
    return m_writer ? File(m_writer->file().getPath()) : File();
}

void AsciiFileOutputStream::ReadLogFile(InfoPipe* pipe, File const& file)
{
    if (!pipe)
        return;
    File source = file;
    std::FILE* stream = source.open(File::READ_TEXT_COPY, false);
    // Closes the source on every way out, also when the pipe throws. An exception leaving a
    // destructor during unwinding would end the process, so it is swallowed.
    struct Closer
    {
        File& file;
        ~Closer()
        {
            try
            {
                file.close();
            }
            catch (...)
            {
            }
        }
    } closer{source};
    String const format("YY-MM-DD HH:mm:ss:ffffff");
    String line;
    char chunk[4096];
    bool more = true;
    while (more)
    {
        line.clear();
        bool got_line = false;
        // A line longer than the 4095 characters fgets can store is joined from several chunks; a
        // last line without a line feed still counts.
        while (std::fgets(chunk, sizeof chunk, stream))
        {
            std::size_t length = std::strlen(chunk);
            bool const ends = length && chunk[length - 1] == '\n';
            if (ends)
                --length;
            line.append(chunk, static_cast<unsigned int>(length));
            got_line = true;
            if (ends)
                break;
        }
        if (!got_line)
        {
            more = false;
            continue;
        }
        if (line.size() && line[line.size() - 1] == '\r')
            line = String(line.c_str(), line.size() - 1);
        if (line.isEmpty())
            continue;
        char const* begin = line.c_str();
        char const* end = begin + line.size();
        char const* tab1 = static_cast<char const*>(std::memchr(begin, '\t', line.size()));
        // A missing tab leaves the later fields empty: "abc" gives the time text "abc", level 0
        // and an empty text.
        char const* field2 = tab1 ? tab1 + 1 : end;
        char const* tab2 = static_cast<char const*>(std::memchr(field2, '\t', static_cast<std::size_t>(end - field2)));
        char const* field3 = tab2 ? tab2 + 1 : end;
        char const* tab3 = static_cast<char const*>(std::memchr(field3, '\t', static_cast<std::size_t>(end - field3)));
        String const time_text(begin, static_cast<unsigned int>((tab1 ? tab1 : end) - begin));
        Time time;
        time.setTimeFromString(time_text, false, format);
        unsigned int level = 0;
        // from_chars leaves the level at 0 when the field holds no number or one that overflows; a
        // level above 255 also becomes 0 below, so 300 is not cut down to 44.
        std::from_chars(field2, tab2 ? tab2 : end, level);
        String const text(field3, static_cast<unsigned int>((tab3 ? tab3 : end) - field3));
        pipe->addMessage(LogMessage(time, text.c_str(), static_cast<unsigned char>(level > 255 ? 0 : level)));
    }
}
} // namespace KALTO
