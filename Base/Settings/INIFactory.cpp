/*
 * Connects labels to binder objects that turn values into text or binary records and back. Reading
 * cuts the input into keys and values, finds the binder by label or label hash and passes the
 * value on; in text input, an unknown key gets a string of its own, so that it survives the next
 * write. Writing builds the whole output in memory before the target file is touched. The label
 * table owns the binders, the managed table owns the extra strings, the hash index only borrows
 * binders, and the order list fixes the output sequence, so a change to one usually needs a
 * matching change in the others.
 */
#include "Base/Settings/INIFactory.h"

#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Files/Scanner.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Settings/INIObject.h"
#include "Base/Text/TranslatedString.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KALTO
{
namespace
{
// The leading semicolon makes the marker look like a comment line; readLine tests for it before it
// drops such lines.
constexpr char const* EndMarker = ";end_file";
constexpr char const* ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A key of decimal digits that fits 64 bits, as written with hash labels on.
bool ReadHashKey(String const& key, std::uint64_t& hash)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so a longer key cannot be a
    // hash written by textForm.
    if (key.isEmpty() || key.size() > 20)
        return false;
    std::uint64_t value = 0;
    for (char c : key)
    {
        if (c < '0' || c > '9')
            return false;
        std::uint64_t const digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so nothing wraps. After 1844674407370955161 a digit 5 passes,
        // as the limit is that same number, but a digit 6 lowers the limit to 1844674407370955160
        // and the key is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    hash = value;
    return true;
}

std::uint32_t ReadUInt32(unsigned char const* p)
{
    // The lowest byte comes first whatever the machine's own order. Each byte is widened before
    // the shift, because shifting a promoted int by 24 could run into its sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint64_t ReadUInt64(unsigned char const* p)
{
    return std::uint64_t(ReadUInt32(p)) | std::uint64_t(ReadUInt32(p + 4)) << 32;
}

// Counterpart of ReadUInt32: 0x01020304 is added as the bytes 04 03 02 01.
void AppendUInt32(Buffer<unsigned char>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.add(static_cast<unsigned char>(value >> (8 * i)));
}

// The error number is passed in because calls made after the failure, such as closing the file,
// may change errno. Zero gives the message without a system reason.
[[noreturn]] void ThrowWriteFailure(File const& file, int error)
{
    String message("Could not write the file.");
    if (error != 0)
        message.append("\n").append(std::strerror(error));
    throw FileException(file, TranslatedString(String(), message), FileException::GENERIC_FILE_EXCEPTION);
}

// Reads everything from the stream's position to its end.
Buffer<unsigned char> ReadAll(File const& file, std::FILE* stream)
{
    Buffer<unsigned char> data;
    constexpr std::uint32_t Chunk = 1u << 16;
    for (;;)
    {
        std::uint32_t const used = data.size();
        // The buffer grows by a full chunk, then shrinks to what arrived. A file of 70000 bytes
        // gives 65536 and then 4464, which ends the loop.
        data.setSize(used + Chunk);
        std::size_t const got = std::fread(data.data() + used, 1, Chunk, stream);
        data.setSize(used + static_cast<std::uint32_t>(got));
        if (got < Chunk)
            break;
    }
    // A short read means either the end of the file or an error, and only this test tells them
    // apart.
    if (std::ferror(stream))
        throw FileException(file, TranslatedString(String(), String("Could not read the file.")),
                            FileException::GENERIC_FILE_EXCEPTION);
    return data;
}
} // namespace

INIFactory::INIFactory() = default;

INIFactory::INIFactory(INIFactory&& other) noexcept
    : m_options(std::move(other.m_options)), m_hash_index(std::move(other.m_hash_index)),
      m_managed(std::move(other.m_managed)), m_order(std::move(other.m_order)), m_delimiter(other.m_delimiter),
      m_preserve_order(other.m_preserve_order)
{
    // The tables hold raw pointers that this object now owns. Emptying the source makes sure that
    // its destructor does not delete them a second time.
    other.m_options.clear();
    other.m_hash_index.clear();
    other.m_managed.clear();
    other.m_order.clear();
}

INIFactory& INIFactory::operator=(INIFactory&& other) noexcept
{
    if (this == &other)
        return *this;
    // Frees the binders and strings held so far; overwriting the tables without this would leak
    // them.
    clear();
    m_options = std::move(other.m_options);
    m_hash_index = std::move(other.m_hash_index);
    m_managed = std::move(other.m_managed);
    m_order = std::move(other.m_order);
    m_delimiter = other.m_delimiter;
    m_preserve_order = other.m_preserve_order;
    other.m_options.clear();
    other.m_hash_index.clear();
    other.m_managed.clear();
    other.m_order.clear();
    return *this;
}

INIFactory::~INIFactory()
{
    clear();
}

void INIFactory::clear()
{
    // Binders go before the managed strings, since some of them refer to those strings. The hash
    // index holds the same binder pointers and must not delete them again.
    for (auto const& entry : m_options)
        delete entry.second;
    for (auto const& entry : m_managed)
        delete entry.second;
    m_options.clear();
    m_hash_index.clear();
    m_managed.clear();
    m_order.clear();
}

// Takes ownership of the option. A label already bound keeps its place in the order and only gets
// a new binder.
void INIFactory::addINIOption(String const& label, INIOption* option)
{
    std::uint64_t const hash = LabelHash(label);
    auto found = m_options.find(label);
    if (found != m_options.end())
    {
        INIOption* const old = found->second;
        // Binding the same object again must stop here, or the delete below would destroy the
        // binder that was just stored.
        if (old == option)
            return;
        found.value() = option;
        // When two labels share a hash, the index may hold the other label's binder; the newly
        // bound one then takes the entry over. Either way the index no longer refers to the old
        // binder.
        auto indexed = m_hash_index.find(hash);
        if (indexed != m_hash_index.end() && indexed->second == old)
            indexed.value() = option;
        else
            m_hash_index[hash] = option;
        // The old binder is deleted last, once neither table points to it.
        delete old;
        return;
    }
    m_options.insert({label, option});
    m_hash_index[hash] = option;
    m_order.add(label);
}

// Returns false only when the label is already managed and must not be replaced. A label bound to
// an outside value until now loses that binder, which addINIOption deletes, and follows the
// managed string from then on.
bool INIFactory::addManagedOption(String const& label, String const& value, bool replace)
{
    auto found = m_managed.find(label);
    if (found != m_managed.end())
    {
        if (!replace)
            return false;
        *found->second = value;
        return true;
    }
    // The string is allocated separately, so its address stays fixed for the binder that refers to
    // it when the tables rehash. Later replacements assign into it for the same reason.
    auto* held = new String(value);
    m_managed.insert({label, held});
    addINIOption(label, new INIObject<String>(*held));
    return true;
}

bool INIFactory::hasOption(String const& label) const
{
    return m_options.find(label) != m_options.end() || m_managed.find(label) != m_managed.end();
}

bool INIFactory::hasOption(std::uint64_t label_hash) const
{
    return m_hash_index.find(label_hash) != m_hash_index.end();
}

// Managed strings come back exactly as held, while other options come back in the text form their
// binder writes.
String INIFactory::getOption(String const& label, String const& fallback) const
{
    auto managed = m_managed.find(label);
    if (managed != m_managed.end())
        return *managed->second;
    auto bound = m_options.find(label);
    if (bound != m_options.end())
        return bound->second->toINIString();
    return fallback;
}

// The strings themselves are copied, so the result stays valid after the factory is cleared.
Dictionary<String, String> INIFactory::extraOptions() const
{
    Dictionary<String, String> copy;
    copy.reserve(m_managed.size());
    for (auto const& entry : m_managed)
        copy.insert({entry.first, *entry.second});
    return copy;
}

// A line break would end the line and an equals sign would end the value in readLine, so both are
// escaped, the latter as \e. Each escape adds one character: "a=b" plus a newline grows from 4
// characters to 6. The count comes first, to leave plain text untouched and to allocate once.
void INIFactory::ConvertToINIString(String& text)
{
    unsigned int extra = 0;
    for (char c : text)
        if (c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\t' || c == '\r' || c == '=')
            ++extra;
    if (extra == 0)
        return;
    String out;
    out.ensureCapacity(text.size() + extra);
    for (char c : text)
    {
        switch (c)
        {
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '=':
            out.append("\\e", 2);
            break;
        default:
            out.append(c);
            break;
        }
    }
    text = std::move(out);
}

void INIFactory::ConvertFromINIString(String& text)
{
    unsigned int const size = text.size();
    unsigned int read = 0;
    while (read < size && text[read] != '\\')
        ++read;
    if (read == size)
        return;
    // In place: the result is never longer than the text.
    unsigned int write = read;
    // The write index never passes the read index, so no unread character is overwritten. For
    // "a\eb", the escape is read from positions 1 and 2 and written to position 1, which leaves
    // "a=b".
    while (read < size)
    {
        char const c = text[read++];
        // A backslash at the very end has nothing to combine with and is kept as it is.
        if (c != '\\' || read == size)
        {
            text[write++] = c;
            continue;
        }
        char replacement;
        switch (text[read])
        {
        case '\\':
            replacement = '\\';
            break;
        case 'b':
            replacement = '\b';
            break;
        case 'f':
            replacement = '\f';
            break;
        case 'n':
            replacement = '\n';
            break;
        case 't':
            replacement = '\t';
            break;
        case 'r':
            replacement = '\r';
            break;
        case 'e':
            replacement = '=';
            break;
        default:
            // Only the backslash is stored and the read index stays on the next character, which
            // the following round copies: "\q" remains "\q".
            text[write++] = c;
            continue; // not an escape: the backslash stays
        }
        text[write++] = replacement;
        ++read;
    }
    text.removeRange(write, size);
}

// The string starts empty and the binder is returned, so the caller can let setFromINIString
// interpret the text as for any other option. The label must not be bound or managed yet.
INIOption* INIFactory::bindExtraOption(String const& label)
{
    auto* held = new String();
    m_managed.insert({label, held});
    INIOption* option = new INIObject<String>(*held);
    addINIOption(label, option);
    return option;
}

// Splits one line at its equals signs: "width = 5=6" gives the key "width" and the value " 5". The
// key loses the blanks around it, but the value keeps its own.
void INIFactory::readLine(String const& line, bool& stop)
{
    unsigned int const size = line.size();
    unsigned int start = 0;
    while (start < size && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    unsigned int separator = start;
    while (separator < size && line[separator] != '=')
        ++separator;
    unsigned int key_end = separator;
    while (key_end > start && IsBlank(line[key_end - 1]))
        --key_end;
    // Blank lines and lines that begin with an equals sign have no key and are skipped.
    if (key_end == start)
        return;
    String const key(line.c_str() + start, key_end - start);
    if (key[0] == ';')
    {
        // Only the beginning is compared, so further text after the marker on that line does not
        // matter.
        if (key.beginsWith(String(EndMarker)))
            stop = true;
        return;
    }
    // A key without an equals sign still sets its option, to an empty text.
    String value;
    if (separator < size)
    {
        unsigned int value_end = separator + 1;
        // The value ends at a second equals sign, which is why ConvertToINIString writes such a
        // sign as \e.
        while (value_end < size && line[value_end] != '=')
            ++value_end;
        value = String(line.c_str() + separator + 1, value_end - separator - 1);
    }

    INIOption* option = nullptr;
    auto bound = m_options.find(key);
    // An exact label goes before a hash, so a label made of digits is found under its own name
    // even with hash labels on.
    if (bound != m_options.end())
        option = bound->second;
    else if (std::uint64_t hash; m_use_hash_labels && ReadHashKey(key, hash))
    {
        auto indexed = m_hash_index.find(hash);
        if (indexed != m_hash_index.end())
            option = indexed->second;
    }
    if (!option)
        option = bindExtraOption(key);
    option->setFromINIString(value);
}

void INIFactory::readText(char const* text, std::size_t size)
{
    std::size_t position = 0;
    // A byte-order mark is no part of the first key.
    if (size >= 3 && std::memcmp(text, ByteOrderMark, 3) == 0)
        position = 3;
    // Most lines become options: the tables grow once instead of rehashing as they fill.
    std::size_t lines = 1;
    // Counts the newlines and adds one for a last line without any: "a", "b" and "c" with two
    // newlines between them give 3.
    for (char const* p = text + position; (p = static_cast<char const*>(std::memchr(p, '\n', size - (p - text)))); ++p)
        ++lines;
    m_options.reserve(m_options.size() + lines);
    m_hash_index.reserve(m_hash_index.size() + lines);
    m_managed.reserve(m_managed.size() + lines);
    if (m_order.capacity() < m_order.size() + lines)
        m_order.setCapacity(static_cast<std::uint32_t>(m_order.size() + lines));
    bool stop = false;
    String line;
    while (!stop && position < size)
    {
        char const* start = text + position;
        char const* end = static_cast<char const*>(std::memchr(start, '\n', size - position));
        std::size_t length = end ? static_cast<std::size_t>(end - start) : size - position;
        // Steps over the newline as well. After a last line without one, the position lies one
        // past the size, which ends the loop.
        position += length + 1;
        // Drops the carriage return of a Windows line end, which would otherwise become part of
        // the value.
        if (length > 0 && start[length - 1] == '\r')
            --length;
        line = String(start, static_cast<unsigned int>(length));
        readLine(line, stop);
    }
}

// Stops right after the end marker, so the scanner's remaining lines are left for the caller.
void INIFactory::read(Scanner& scanner)
{
    bool first = true;
    bool stop = false;
    while (!stop && scanner.nextLine())
    {
        String const& line = scanner.currentLine();
        // A byte-order mark is no part of the first key.
        if (first && line.size() >= 3 && std::memcmp(line.c_str(), ByteOrderMark, 3) == 0)
            readLine(line.substr(3), stop);
        else
            readLine(line, stop);
        first = false;
    }
}

void INIFactory::readAsciiFile(File& file)
{
    // A file the caller opened is read from its current position and left open; only a file opened
    // here is closed here.
    bool const opened_here = !file.isOpen();
    try
    {
        if (opened_here)
            file.open(File::READ_TEXT);
        Buffer<unsigned char> const data = ReadAll(file, file.filePtr());
        // The content is already in memory, so the file is closed before the lines are applied.
        if (opened_here)
            file.close();
        readText(reinterpret_cast<char const*>(data.data()), data.size());
    }
    catch (Exception const& error)
    {
        if (opened_here && file.isOpen())
            file.close();
        // Any error caught here is reported as an invalid file under its own message. Options set
        // from lines before the error keep their new values.
        FileException invalid(file, FileException::INVALID_FILE);
        invalid.setMessage(error.message());
        throw invalid;
    }
}

String INIFactory::textForm(bool end_marker) const
{
    String text;
    for (String const& label : m_order)
    {
        auto bound = m_options.find(label);
        if (bound == m_options.end())
            continue;
        // Readers take a byte-order mark at the start of a file as the file's own: a first key that begins
        // with one gets a mark of the file before it, so it reads back whole.
        if (text.isEmpty() && !m_use_hash_labels && label.size() >= 3 &&
            std::memcmp(label.c_str(), ByteOrderMark, 3) == 0)
            text.append(ByteOrderMark, 3);
        // With hash labels on, the key is the hash in decimal digits, the form that ReadHashKey
        // accepts.
        if (m_use_hash_labels)
            text.append(static_cast<unsigned long long>(LabelHash(label)));
        else
            text.append(label);
        text.append(m_delimiter);
        text.append(bound->second->toINIString());
        text.append('\n');
    }
    if (end_marker)
        text.append(EndMarker).append('\n');
    return text;
}

// Layout: a 4-byte record count, then for each record an 8-byte label hash and whatever the binder
// writes. readBinaryFile expects that part to begin with a 4-byte length.
Buffer<unsigned char> INIFactory::binaryForm() const
{
    // The binders write into memory first, so that one that throws leaves no file behind.
    char* memory = nullptr;
    std::size_t memory_size = 0;
    std::FILE* stream = open_memstream(&memory, &memory_size);
    if (!stream)
        throw std::bad_alloc();
    // The number of records is known only after the loop, as labels can be skipped, so the count
    // is put in front when the final buffer is built.
    std::uint32_t count = 0;
    try
    {
        for (String const& label : m_order)
        {
            auto bound = m_options.find(label);
            if (bound == m_options.end())
                continue;
            std::uint64_t const hash = LabelHash(label);
            auto indexed = m_hash_index.find(hash);
            // Of two labels with one hash only the one the index holds is written.
            if (indexed == m_hash_index.end() || indexed->second != bound->second)
                continue;
            unsigned char hash_bytes[8];
            for (int i = 0; i < 8; ++i)
                hash_bytes[i] = static_cast<unsigned char>(hash >> (8 * i));
            std::fwrite(hash_bytes, 1, 8, stream);
            bound->second->writeBinary(stream);
            ++count;
        }
    }
    catch (...)
    {
        // The stream must be closed before its memory is freed, because closing still uses that
        // memory.
        std::fclose(stream);
        std::free(memory);
        throw;
    }
    // The memory pointer and size of such a stream are up to date only after a flush or close. The
    // error state has to be read before closing, which destroys the stream.
    bool const failed = std::fflush(stream) != 0 || std::ferror(stream);
    std::fclose(stream);
    Buffer<unsigned char> data;
    if (!failed)
    {
        // The extra 4 bytes hold the count that precedes the records.
        data.setCapacity(static_cast<std::uint32_t>(memory_size + 4));
        AppendUInt32(data, count);
        for (std::size_t i = 0; i < memory_size; ++i)
            data.add(static_cast<unsigned char>(memory[i]));
    }
    std::free(memory);
    if (failed)
        throw std::bad_alloc();
    return data;
}

void INIFactory::WriteOut(File& file, unsigned char const* data, std::size_t size, bool binary)
{
    if (file.isOpen())
    {
        // The caller's stream: written in place and left open.
        std::FILE* stream = file.filePtr();
        // Flushing here brings out buffered write errors now, as the caller closes this stream
        // only later.
        if (std::fwrite(data, 1, size, stream) != size || std::fflush(stream) != 0)
            ThrowWriteFailure(file, errno);
        return;
    }
    std::FILE* stream = file.open(binary ? File::WRITE_BINARY_REPLACE : File::WRITE_TEXT_REPLACE);
    // The error is saved before closing can change errno. A short write that sets no errno counts
    // as EIO, so it cannot pass for success.
    int const error = std::fwrite(data, 1, size, stream) == size ? 0 : (errno ? errno : EIO);
    // A failed write leaves the stream in its error state, so closing drops the temporary file and keeps
    // the old one.
    file.close();
    if (error != 0)
        ThrowWriteFailure(file, error);
}

void INIFactory::writeToAsciiFile(File& file, bool end_marker)
{
    // The text is complete before the file is opened, so a binder that throws leaves the existing
    // file untouched.
    String const text = textForm(end_marker);
    WriteOut(file, reinterpret_cast<unsigned char const*>(text.c_str()), text.size(), false);
}

void INIFactory::readBinaryFile(File& file)
{
    bool const opened_here = !file.isOpen();
    // Opening stays outside the try block, since a file that failed to open needs no closing.
    if (opened_here)
        file.open(File::READ_BINARY);
    Buffer<unsigned char> data;
    try
    {
        data = ReadAll(file, file.filePtr());
    }
    catch (...)
    {
        if (opened_here)
            file.close();
        throw;
    }
    if (opened_here)
        file.close();

    std::size_t const size = data.size();
    unsigned char const* bytes = data.data();
    // Without a full count there are no records, and the options stay unchanged.
    if (size < 4)
        return;
    std::uint32_t const count = ReadUInt32(bytes);
    std::size_t position = 4;
    Buffer<unsigned char> value;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // A record needs 8 bytes of hash and 4 of length. In a file of 20 bytes, 16 follow the
        // count and 4 follow this header, so a length of 5 ends the reading. Records applied
        // before that stay applied.
        if (size - position < 12)
            return;
        std::uint64_t const hash = ReadUInt64(bytes + position);
        std::uint32_t const length = ReadUInt32(bytes + position + 8);
        position += 12;
        if (length > size - position)
            return;
        auto indexed = m_hash_index.find(hash);
        // An unknown hash is passed over by its length. No extra option is made as in text files,
        // because a hash does not give back its label.
        if (indexed != m_hash_index.end())
        {
            // Text binders read up to a zero byte, so one always follows the record.
            value.clear();
            if (value.capacity() < length + 1)
                value.setCapacity(length + 1);
            for (std::uint32_t k = 0; k < length; ++k)
                value.add(bytes[position + k]);
            value.add(0);
            // The length given to the binder leaves out the added zero byte.
            indexed->second->setFromBinary(value.data(), length);
        }
        position += length;
    }
}

void INIFactory::writeToBinaryFile(File& file)
{
    Buffer<unsigned char> const data = binaryForm();
    WriteOut(file, data.data(), data.size(), true);
}

// The title goes out at the fixed level 2, and the level argument applies to the option lines
// alone.
void INIFactory::writeToLog(String const& title, InfoPipe* pipe, std::uint8_t level) const
{
    if (!pipe)
        return;
    pipe->addMessage(title, 2);
    for (String const& label : m_order)
    {
        auto bound = m_options.find(label);
        if (bound == m_options.end())
            continue;
        String line("  ");
        line.append(label).append(" = ");
        // Secret options are shown as a fixed mask that does not reveal the length, and
        // toINIString is not called for them.
        String const value = bound->second->isSecret() ? String("****") : bound->second->toINIString();
        // A translated text is stored as its text form; the log shows it in words.
        line.append(LogMessage::LooksLikeTextForm(value) ? TranslatedString(value).translation() : value);
        pipe->addMessage(line, level);
    }
}
} // namespace KALTO
