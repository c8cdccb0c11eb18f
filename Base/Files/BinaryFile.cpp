/*
 * Reads and writes binary data either straight through the stream of m_file or, after cachedOpen,
 * in m_cache at m_position. On top of raw bytes it stores blocks: an element count, the payload
 * size plus one, a mode byte and the payload made by Compressor. writeBlock and writeCompression
 * produce such a record; readBlockRecord checks one and finishBlock unpacks it or queues it in
 * m_deferred for uncompressSections. Blocks of the string modes share the string table held in the
 * members. A cached writer touches the disk only in close, which replaces the file as a whole.
 */
#include "Base/Files/BinaryFile.h"

#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/FileErrorTexts.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

namespace KALTO
{
namespace
{
// Marks a size or position that cannot be told. It is the largest 64-bit value, so adding one to
// it, as a block record does with its size, would wrap to 0.
constexpr std::uint64_t Unknown = ~std::uint64_t(0);
// The mode whose records have a size field but no payload behind it.
constexpr std::uint8_t StringIndexMode = 14;

bool IsStringMode(CompressionMode mode)
{
    return mode == CompressionMode::STRING_COMPRESSION || static_cast<std::uint8_t>(mode) == StringIndexMode;
}

// A stdio call can fail without setting errno. EIO then stands in, because an error number of 0
// would pass as success.
int LastError()
{
    return errno != 0 ? errno : EIO;
}

TranslatedString Text(char const* id, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(String(id)), String(english));
}

/// The error of a block whose sizes cannot be stored in its record.
[[noreturn]] void ThrowBufferError()
{
    throw Exception(Text("Compression Error", "Compression Error"),
                    Text("Library Zip Buffer Error", "Library Zip Buffer Error"), true);
}

[[noreturn]] void ThrowBinaryFileError(char const* id, char const* english)
{
    throw Exception(Text("Binary File Error", "Binary File Error"), Text(id, english), true);
}
} // namespace

BinaryFile::BinaryFile(File const& file) : m_file(file) {}

BinaryFile::BinaryFile(BinaryFile const& other) : m_file(other.m_file)
{
    copyFrom(other);
}

// copyFrom goes first: when it refuses, it has changed nothing yet, and m_file is still the old
// one too.
BinaryFile& BinaryFile::operator=(BinaryFile const& other)
{
    if (this != &other)
    {
        copyFrom(other);
        m_file = other.m_file;
    }
    return *this;
}

BinaryFile::~BinaryFile()
{
    // More exceptions in flight than m_uncaught means the scope is being left by a throw. The data
    // may be half written, so it is dropped; for a cached writer the file on disk then stays as it
    // was.
    if (std::uncaught_exceptions() > m_uncaught)
    {
        discard();
        return;
    }
    try
    {
        close();
    }
    catch (Exception const&)
    {
        // Nothing can leave a destructor; the exception has written what happened to the debugger output.
    }
    catch (std::exception const&)
    {
    }
}

void BinaryFile::copyFrom(BinaryFile const& other)
{
    // Deferred blocks point into the other object's cache and at destinations owned by callers. A
    // copy would fill the same destinations a second time from memory it does not own.
    if (!other.m_deferred.isEmpty())
        ThrowBinaryFileError("binary_file_copy_deferred",
                             "A binary file cannot be copied while blocks wait for decompression");
    m_string_data = other.m_string_data;
    m_string_index = other.m_string_index;
    m_string_bounds = other.m_string_bounds;
    m_scratch = other.m_scratch;
    m_cache = other.m_cache;
    m_deferred.clear();
    m_position = other.m_position;
    m_file_size = other.m_file_size;
    m_cached = other.m_cached;
    m_reading = other.m_reading;
    m_large_counts = other.m_large_counts;
    m_defer_decompression = other.m_defer_decompression;
    // A direct stream is not shared: the copy's File has none.
    m_open = other.m_open && other.m_cached;
}

// Opening and closing ---------------------------------------------------------------------------------------

void BinaryFile::open(bool reading, bool temporary)
{
    m_reading = reading;
    m_cached = false;
    if (reading)
        m_file.open(temporary ? File::READ_BINARY_COPY : File::READ_BINARY);
    else
        m_file.open(temporary ? File::WRITE_BINARY_REPLACE : File::WRITE_BINARY);
    // Set only after the open succeeded, so a throw above does not mark the file as open.
    m_open = true;
}

// For reading, the whole file is loaded and its stream closed again at once. For writing, nothing
// is opened; the cache starts empty and the file is first touched in writeCacheReplacing.
void BinaryFile::cachedOpen(bool reading)
{
    m_reading = reading;
    m_cached = true;
    m_position = 0;
    m_cache.clear();
    if (reading)
    {
        std::FILE* const input = m_file.open(File::READ_BINARY);
        // Renews what m_file remembers about the file, so the cache is sized by the present size
        // and not by an older one.
        m_file.invalidateCache();
        m_file.updateCache();
        std::uint64_t const size = m_file.fileSize();
        int error = 0;
        try
        {
            // An unknown size counts as an empty file. When memory runs out, the stream is closed
            // before the exception goes on.
            m_cache.setSize(size == FileCachedData::Unknown ? 0 : size);
        }
        catch (std::bad_alloc const&)
        {
            m_file.close();
            throw;
        }
        std::size_t const got = m_cache.isEmpty() ? 0 : std::fread(m_cache.data(), 1, m_cache.size(), input);
        // A short read without a stream error only means a shorter file. The error number is saved
        // here because the close that follows may change errno.
        if (got != m_cache.size() && std::ferror(input))
            error = LastError();
        m_file.close();
        ThrowOnErrorNumber(m_file, error);
        // A file that shrank since its size was taken is what was there.
        m_cache.setSize(got);
    }
    m_open = true;
}

// Ends the session in one of three ways: a cached reader finishes its deferred blocks, a cached
// writer puts its cache on disk, a direct stream is flushed and closed. A second call after
// success does nothing.
void BinaryFile::close()
{
    if (!m_open)
        return;
    if (m_cached)
    {
        if (m_reading)
        {
            // The payloads lie in m_cache, which may be released after closing. If a block fails,
            // m_open stays set, but the list is already empty, so the next close just completes.
            if (m_defer_decompression && !m_deferred.isEmpty())
                uncompressSections(0, m_deferred.size());
            m_open = false;
        }
        else
        {
            // Once only, even when it fails: the caller has the exception, and a destructor must not write again.
            m_open = false;
            writeCacheReplacing();
        }
        return;
    }
    m_open = false;
    std::FILE* const output = m_file.filePtr();
    // Cleared so that LastError cannot report a stale number: when only the error flag of an
    // earlier write is set and fflush succeeds, errno stays 0 and EIO is thrown.
    errno = 0;
    if (!m_reading && output != nullptr && (std::fflush(output) != 0 || std::ferror(output)))
    {
        // Saved before m_file.close, which may change errno. An exception from that close is
        // dropped in favour of this first error.
        int const error = LastError();
        // A replacing stream with its error flag set keeps the original at File::close.
        try
        {
            m_file.close();
        }
        catch (Exception const&)
        {
        }
        ThrowOnErrorNumber(m_file, error);
    }
    m_file.close();
}

// Closing comes first, as it may still unpack deferred blocks whose payloads lie in the cache. A
// cached writer keeps its cache.
void BinaryFile::releaseCachedData()
{
    close();
    if (m_cached && m_reading)
    {
        // The swap hands the memory to a local buffer, which frees it at the end of this scope.
        ByteBuffer released;
        m_cache.swap(released);
        m_position = 0;
    }
}

// Ends the session without keeping its result: deferred blocks are forgotten with their
// destinations unfilled, and m_open is cleared so that a later close writes nothing.
void BinaryFile::discard()
{
    m_deferred.clear();
    if (!m_open)
        return;
    m_open = false;
    if (m_cached)
    {
        if (!m_reading)
            m_cache.clear();
        return;
    }
    m_file.discard();
}

// Writes the cache to a new file beside the target and renames it over the target only when
// writing and closing both succeeded. A reader of the path thus finds the old content or the new,
// not a part of it.
void BinaryFile::writeCacheReplacing()
{
    // A missing parent folder is created first; an empty parent path means there is none to
    // create.
    File const parent = m_file.getParentDirectory();
    if (!parent.getPath().isEmpty() && !parent.exists())
        parent.create(false);
    std::string const target(m_file.c_str());
    std::string const temporary = Platform::TemporaryNameBeside(target);
    int error = 0;
    std::FILE* const output = Platform::CreateExclusiveStream(temporary.c_str(), "wb", target.c_str(), error);
    if (output == nullptr)
        ThrowOnErrorNumber(m_file, error != 0 ? error : EIO);
    if (!m_cache.isEmpty() && std::fwrite(m_cache.data(), 1, m_cache.size(), output) != m_cache.size())
        error = LastError();
    // Closed even after a failed write, so the stream is released before the temporary file is
    // removed. The write error, being the first, is the one kept.
    int const closed = Platform::CloseStreamDurably(output);
    if (error == 0)
        error = closed;
    if (error == 0)
        error = Platform::RenameEntry(temporary.c_str(), target.c_str());
    if (error != 0)
    {
        // The previous file stays as it was.
        Platform::RemoveEntry(temporary.c_str());
        ThrowOnErrorNumber(m_file, error);
    }
    // The new file is already in place here. A failure to sync the folder is still reported, but
    // only after m_file has dropped what it remembered of the replaced file.
    error = Platform::SyncParentFolder(target.c_str());
    m_file.invalidateCache();
    ThrowOnErrorNumber(m_file, error);
}

// Positions and sizes -----------------------------------------------------------------------------------------

std::FILE* BinaryFile::stream() const
{
    std::FILE* const result = m_file.filePtr();
    // Throws here so that the stdio calls below are not handed a null stream.
    if (result == nullptr)
        throw FileException(m_file, FileException::FILE_NOT_OPEN);
    return result;
}

// Unknown when no stream is open or ftello fails; remaining turns that into 0.
std::uint64_t BinaryFile::position() const
{
    if (m_cached)
        return m_position;
    std::FILE* const input = m_file.filePtr();
    if (input == nullptr)
        return Unknown;
    off_t const at = ftello(input);
    return at < 0 ? Unknown : static_cast<std::uint64_t>(at);
}

// A cached position is not checked against the size. Past the end, reading bytes fails later and
// writing fills the gap with zeros.
void BinaryFile::seek(std::uint64_t position)
{
    if (m_cached)
    {
        m_position = position;
        return;
    }
    // off_t is signed, so a larger position could turn negative in the cast.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        ThrowOnErrorNumber(m_file, EINVAL);
    if (fseeko(stream(), static_cast<off_t>(position), SEEK_SET) != 0)
        ThrowOnErrorNumber(m_file, LastError());
}

std::uint64_t BinaryFile::fileSize()
{
    if (m_cached)
        return m_cache.size();
    // For a direct stream the size is asked for until it is known and then kept, so it does not
    // follow later writes.
    if (m_file_size == Unknown)
        m_file_size = m_file.fileSize();
    return m_file_size;
}

// The two modes differ at the end: after the last byte was read a cache is finished at once, while
// a stream reports it only after a further read has hit the end.
bool BinaryFile::isFinished() const
{
    if (m_cached)
        return m_position >= m_cache.size();
    std::FILE* const input = m_file.filePtr();
    return input == nullptr || std::feof(input) != 0;
}

// A fraction and not a percentage: position 50 of 200 gives 0.25.
float BinaryFile::percent()
{
    return static_cast<float>(position()) / static_cast<float>(fileSize());
}

// Gives 0 when the position is past the end, where the plain subtraction would wrap to a huge
// number.
std::uint64_t BinaryFile::remaining()
{
    if (m_cached)
        return m_position < m_cache.size() ? m_cache.size() - m_position : 0;
    std::uint64_t const at = position();
    std::uint64_t const size = fileSize();
    return at == Unknown || size == Unknown || at >= size ? 0 : size - at;
}

// Raw values and text -----------------------------------------------------------------------------------------

void BinaryFile::throwInvalid() const
{
    throw FileException(m_file, FileException::INVALID_FILE);
}

// Writes at the current position, overwriting what is there and growing the cache as needed. Zero
// bytes do nothing, so data may then be null and the stream closed.
void BinaryFile::writeBytes(void const* data, std::size_t count)
{
    if (count == 0)
        return;
    if (!m_cached)
    {
        if (std::fwrite(data, 1, count, stream()) != count)
            ThrowOnErrorNumber(m_file, LastError());
        return;
    }
    std::uint64_t const size = m_cache.size();
    // The first test keeps the sum in the second from wrapping.
    if (m_position <= ~std::uint64_t(0) - count && m_position + count > m_cache.capacity())
    {
        // Room for half as much again: a file is written in many appends of a few bytes or a whole block, and
        // growing to each exact size would move the cache on nearly every one of them.
        std::uint64_t const grown = m_cache.capacity() + m_cache.capacity() / 2 + 1;
        // With capacity 100 at position 100, writing 10 bytes reserves 151, while writing 200
        // bytes reserves the 300 needed.
        m_cache.setCapacity(grown > m_position + count ? grown : m_position + count);
    }
    if (m_position == size)
    {
        m_cache.extend(count);
        std::memcpy(m_cache.data() + size, data, count);
    }
    else
    {
        if (m_position > ~std::uint64_t(0) - count)
            throwInvalid();
        // With 10 bytes in the cache, 4 bytes written at position 12 give a size of 16, with bytes
        // 10 and 11 zeroed. At position 4 they end at 8 and the size stays 10.
        std::uint64_t const end = m_position + count;
        if (end > size)
        {
            m_cache.setSize(end);
            // A gap left by a seek past the end reads as zero bytes, as it would in a file.
            if (m_position > size)
                std::memset(m_cache.data() + size, 0, m_position - size);
        }
        std::memcpy(m_cache.data() + m_position, data, count);
    }
    m_position += count;
}

// Delivers all the bytes or throws INVALID_FILE. From the cache the check comes before the copy,
// so a failed read leaves position and data unchanged.
void BinaryFile::readBytes(void* data, std::size_t count)
{
    if (count == 0)
        return;
    if (m_cached)
    {
        if (remaining() < count)
            throwInvalid();
        std::memcpy(data, m_cache.data() + m_position, count);
        m_position += count;
        return;
    }
    if (std::fread(data, 1, count, stream()) != count)
        throwInvalid();
}

// Writes exactly width bytes: a longer text is cut, a shorter one filled up. "abc" with width 5
// becomes three characters and two fill characters.
void BinaryFile::writeRawData(String const& text, std::uint32_t width, char fill)
{
    std::uint32_t const length = text.size() < width ? text.size() : width;
    writeBytes(text.c_str(), length);
    char padding[256];
    std::memset(padding, fill, sizeof padding);
    // The filling goes out in pieces of the padding buffer: 600 characters take 256, 256 and 88.
    for (std::uint32_t left = width - length; left > 0;)
    {
        std::uint32_t const piece = left < sizeof padding ? left : static_cast<std::uint32_t>(sizeof padding);
        writeBytes(padding, piece);
        left -= piece;
    }
}

// Appends to text without clearing it. The terminator is consumed but not stored, and the end of
// the data also ends the text; at the end already, text stays as it is.
void BinaryFile::readString(String& text, char terminator)
{
    if (m_cached)
    {
        std::uint64_t const size = m_cache.size();
        if (m_position >= size)
            return;
        auto const* start = reinterpret_cast<char const*>(m_cache.data() + m_position);
        auto const* found = static_cast<char const*>(std::memchr(start, terminator, size - m_position));
        std::uint64_t const length = found ? static_cast<std::uint64_t>(found - start) : size - m_position;
        // The joined text may have at most 0xFFFFFFFE characters, the limit kept for block texts
        // too. Subtracting avoids a sum that could overflow.
        if (length > 0xFFFFFFFEull - text.size())
            throwInvalid();
        text.append(start, static_cast<unsigned int>(length));
        m_position += length + (found ? 1 : 0);
        return;
    }
    std::FILE* const input = stream();
    // The character is kept as an int until EOF is ruled out, because a byte of 0xFF cast to char
    // first could look like EOF.
    for (int c = std::fgetc(input); c != EOF && static_cast<char>(c) != terminator; c = std::fgetc(input))
        text.append(static_cast<char>(c));
}

// The caller must provide room for the characters up to the terminator and for the closing zero,
// which the returned count leaves out.
std::uint32_t BinaryFile::readString(char* text, char terminator)
{
    std::uint32_t stored = 0;
    if (m_cached)
    {
        while (m_position < m_cache.size())
        {
            char const c = static_cast<char>(m_cache[m_position++]);
            if (c == terminator)
                break;
            text[stored++] = c;
        }
    }
    else
    {
        std::FILE* const input = stream();
        for (int c = std::fgetc(input); c != EOF && static_cast<char>(c) != terminator; c = std::fgetc(input))
            text[stored++] = static_cast<char>(c);
    }
    text[stored] = 0;
    return stored;
}

// Unlike readBytes, coming up short is no error: the result tells how many bytes were read, and no
// zero is added.
std::uint32_t BinaryFile::readData(char* destination, std::uint32_t count)
{
    if (m_cached)
    {
        std::uint64_t const available = remaining();
        std::uint32_t const got = available < count ? static_cast<std::uint32_t>(available) : count;
        if (got > 0)
            std::memcpy(destination, m_cache.data() + m_position, got);
        m_position += got;
        return got;
    }
    return count == 0 ? 0 : static_cast<std::uint32_t>(std::fread(destination, 1, count, stream()));
}

String BinaryFile::readData(std::uint32_t count)
{
    // Sized by what is there, so a length read from a damaged file allocates nothing beyond it.
    std::uint64_t const available = remaining();
    String text(static_cast<unsigned int>(available < count ? available : count), '\0');
    std::uint32_t const got = readData(text.begin(), text.size());
    // A direct stream can still deliver less than its size promised, so the text is cut to what
    // came.
    return got == text.size() ? text : text.substr(0, got);
}

// Blocks ------------------------------------------------------------------------------------------------------

BinaryCompressionObject BinaryFile::createCompressionObject()
{
    // The block gets the addresses of this object's string table, so it must not be used after
    // this object is gone.
    BinaryCompressionObject block;
    block.string_index = &m_string_index;
    block.string_bounds = &m_string_bounds;
    block.string_data = &m_string_data;
    return block;
}

// The width of every count depends on m_large_counts, so a file must be read with the setting it
// was written with.
void BinaryFile::writeCount(std::uint64_t count)
{
    if (m_large_counts)
    {
        write<std::uint64_t>(count);
        return;
    }
    // A 32-bit field would silently keep only the low bits of the size.
    if (count > 0xFFFFFFFFull)
        ThrowBufferError();
    write<std::uint32_t>(static_cast<std::uint32_t>(count));
}

std::uint64_t BinaryFile::readCount()
{
    if (m_large_counts)
        return read<std::uint64_t>();
    return read<std::uint32_t>();
}

// Chained blocks are written first, the deepest one leading, so they come before this block in the
// file.
void BinaryFile::writeCompression(BinaryCompressionObject& block)
{
    if (block.chained_block)
        writeCompression(*block.chained_block);
    // An empty block is a zero count alone, without size or mode; readBlockRecord stops at that
    // zero in the same way.
    if (block.element_count == 0)
    {
        writeCount(0);
        return;
    }
    bool const reference = static_cast<std::uint8_t>(block.mode) == StringIndexMode;
    if (block.compressed_size == Unknown)
        ThrowBufferError();
    writeCount(block.element_count);
    // One is added so that a payload of no bytes is stored as 1 and a 0 is refused on reading.
    // With 32-bit counts, 3 elements in a 12-byte payload are stored as 3, 13, the mode byte and
    // 12 bytes: 21 in all.
    writeCount(block.compressed_size + 1);
    write<std::uint8_t>(static_cast<std::uint8_t>(block.mode));
    if (!reference)
        writeBytes(block.compressed_data, block.compressed_size);
}

void BinaryFile::writeBlock(void const* data, std::uint64_t count, std::size_t element_size, CompressionMode mode)
{
    if (count == 0)
    {
        writeCount(0);
        return;
    }
    BinaryCompressionObject block = createCompressionObject();
    block.mode = mode;
    block.uncompressed_data = const_cast<void*>(data);
    block.uncompressed_size = count * element_size;
    block.element_count = count;
    // Room by mode: 8 bytes for STRING_COMPRESSION, none for StringIndexMode and the uncompressed
    // size for the others.
    std::uint64_t const capacity = mode == CompressionMode::STRING_COMPRESSION          ? 8
                                   : static_cast<std::uint8_t>(mode) == StringIndexMode ? 0
                                                                                        : block.uncompressed_size;
    // The scratch only grows, so writing allocates only for a block larger than any before it.
    if (m_scratch.size() < capacity)
        m_scratch.setSize(capacity);
    // Taken after the resize, which may move the scratch.
    block.compressed_data = m_scratch.data();
    // Goes in as the room available. writeCompression then uses the value found here after
    // CompressData as the payload size and treats Unknown as failure.
    block.compressed_size = capacity;
    Compressor::CompressData(block);
    writeCompression(block);
}

void BinaryFile::writeCompressed(String const& text, CompressionMode mode)
{
    writeBlock(text.c_str(), text.size(), 1, mode);
}

// Stores two blocks, the lengths and then all characters joined: "ab", an empty text and "c"
// become 2, 0, 1 and "abc".
void BinaryFile::writeCompressed(Buffer<String> const& texts, CompressionMode mode)
{
    Buffer<std::uint32_t> lengths;
    lengths.setCapacity(texts.size());
    String characters;
    std::uint64_t total = 0;
    for (String const& text : texts)
    {
        lengths.add(text.size());
        total += text.size();
    }
    // The total is summed in 64 bits so it cannot wrap before this test, which keeps to the size
    // that readCompressed accepts for a text.
    if (total > 0xFFFFFFFEull)
        ThrowBufferError();
    characters.setCapacity(static_cast<unsigned int>(total));
    for (String const& text : texts)
        characters.append(text);
    writeCompressed(lengths, mode);
    writeCompressed(characters, mode);
}

// Reads the head of a block, checks it and finds its payload, but unpacks nothing. From a direct
// stream the payload lies in m_scratch, so the block must be finished before the next one is read
// or written.
BinaryFile::BlockRecord BinaryFile::readBlockRecord(std::size_t element_size, std::uint64_t max_count)
{
    BlockRecord record;
    record.count = readCount();
    if (record.count == 0)
        return record;
    // The division keeps the product below from wrapping: with 8-byte elements, counts above
    // 0x1FFFFFFFFFFFFFFF are refused.
    if (record.count > max_count || record.count > Unknown / element_size)
        throwInvalid();
    record.bytes = record.count * element_size;
    std::uint64_t const size = readCount();
    if (size == 0)
        throwInvalid();
    record.mode = static_cast<CompressionMode>(read<std::uint8_t>());
    BinaryCompressionObject& block = record.block;
    block.string_index = &m_string_index;
    block.string_bounds = &m_string_bounds;
    block.string_data = &m_string_data;
    block.mode = record.mode;
    block.uncompressed_size = record.bytes;
    block.element_count = record.count;
    block.compressed_size = size - 1;
    if (static_cast<std::uint8_t>(record.mode) != StringIndexMode)
    {
        // The payload must lie within the data before anything is sized from it.
        if (size - 1 > remaining())
            throwInvalid();
        record.payload_size = size - 1;
        if (m_cached)
        {
            // Used in place without a copy, so the cache must neither move nor shrink while the
            // block is deferred.
            record.payload = m_cache.data() + m_position;
            m_position += record.payload_size;
        }
        else
        {
            if (m_scratch.size() < record.payload_size)
                m_scratch.setSize(record.payload_size);
            readBytes(m_scratch.data(), record.payload_size);
            record.payload = m_scratch.data();
        }
        block.compressed_data = const_cast<std::uint8_t*>(record.payload);
    }
    else
        record.payload_size = size - 1;
    // Sizes that no payload of this mode can give are refused before the destination is allocated.
    Compressor::CheckPayload(block);
    return record;
}

// Unpacks the block into destination or queues it. For a cached block, defer comes back false
// unless the mode uses zlib.
void BinaryFile::finishBlock(BlockRecord& record, void* destination, bool& defer)
{
    if (record.count == 0)
        return;
    // The record's block, checked when it was read, only lacks its destination.
    BinaryCompressionObject& block = record.block;
    block.uncompressed_data = destination;
    if (m_cached && static_cast<std::uint8_t>(record.mode) != StringIndexMode)
    {
        // Only zlib work is worth deferring; raw and string blocks are plain copies.
        defer = defer && Compressor::UsesZLib(record.mode);
        // Both the caller and the file must allow deferral. The destination must then stay at its
        // address until uncompressSections has filled it.
        if (defer && m_defer_decompression)
        {
            m_deferred.add(std::move(block));
            return;
        }
    }
    Compressor::DecompressData(block);
}

// The text gets its final size first and is filled in place. If the block is deferred it holds
// zero characters until then and must not be resized or destroyed.
void BinaryFile::readCompressed(String& text, bool& defer)
{
    BlockRecord record = readBlockRecord(1, 0xFFFFFFFEull);
    text = String(static_cast<unsigned int>(record.count), '\0');
    finishBlock(record, text.begin(), defer);
}

void BinaryFile::readCompressed(Buffer<String>& texts, bool& defer)
{
    // Both blocks are filled at once: the texts are made from them.
    if (m_cached)
        defer = false;
    Buffer<std::uint32_t> lengths;
    bool now = false;
    readCompressed(lengths, now);
    String characters;
    readCompressed(characters, now);
    std::uint64_t total = 0;
    for (std::uint32_t const length : lengths)
        total += length;
    // Lengths that do not add up to the characters would cut texts from outside them. Checked
    // before texts is cleared, so a damaged file leaves it unchanged.
    if (total != characters.size())
        throwInvalid();
    texts.clear();
    texts.setCapacity(lengths.size());
    unsigned int start = 0;
    for (std::uint32_t const length : lengths)
    {
        texts.add(String(characters.c_str() + start, length));
        start += length;
    }
}

// Stores the string table as two blocks, all characters and then the length of each entry. Only
// lengths are kept, so the ranges must follow one another without gaps for readStringData to
// rebuild them.
void BinaryFile::writeStringData(CompressionMode mode)
{
    // The string modes work through this very table, so it cannot be stored with them and is
    // written uncompressed.
    if (IsStringMode(mode))
        mode = CompressionMode::NO_COMPRESSION;
    // Copies: writing a block may grow the table it is taken from.
    String const data = m_string_data;
    Buffer<std::uint32_t> lengths;
    lengths.setCapacity(m_string_bounds.size());
    for (StringBounds const& range : m_string_bounds)
        lengths.add(range.maximum()[0] - range.minimum()[0]);
    writeCompressed(data, mode);
    writeCompressed(lengths, mode);
}

// Without lengths, only the character block is read and the table ends up with no ranges. Neither
// block is deferred, as the checks need their content.
void BinaryFile::readStringData(bool lengths)
{
    String data;
    bool now = false;
    readCompressed(data, now);
    Buffer<StringBounds> bounds;
    if (lengths)
    {
        Buffer<std::uint32_t> sizes;
        readCompressed(sizes, now);
        std::uint64_t start = 0;
        bounds.setCapacity(sizes.size());
        for (std::uint32_t const size : sizes)
        {
            // Each range starts where the last one ended: lengths 2 and 3 give 0 to 2 and 2 to 5,
            // which must use up exactly 5 characters.
            std::uint64_t const end = start + size;
            if (end > data.size())
                throwInvalid();
            bounds.add(StringBounds({static_cast<unsigned int>(start)}, {static_cast<unsigned int>(end)}));
            start = end;
        }
        if (start != data.size())
            throwInvalid();
    }
    // The members are replaced only after all checks, so a throw keeps the old table.
    m_string_data = std::move(data);
    m_string_bounds = std::move(bounds);
}

// Unpacks count deferred blocks from index first on, in parallel, and takes them off the list.
void BinaryFile::uncompressSections(std::uint32_t first, std::uint32_t count)
{
    std::uint32_t const total = m_deferred.size();
    // The subtraction avoids a wrapping sum: of 5 blocks, first 3 and count 3 are refused because
    // only 2 are left.
    if (first > total || count > total - first)
        ThrowBinaryFileError("binary_file_no_such_blocks", "There are no such deferred blocks");
    if (count == 0)
        return;
    std::exception_ptr failure;
    std::int64_t failed_at = -1;
    BinaryCompressionObject* const blocks = m_deferred.data() + first;
    std::int64_t const n = count;
    // Each block reads only its own payload and writes only its own destination. An exception must not
    // leave a worker: the first one by index is kept and rethrown once every block has run.
#pragma omp parallel for schedule(static)
    for (std::int64_t i = 0; i < n; ++i)
    {
        try
        {
            Compressor::DecompressData(blocks[i]);
        }
        catch (...)
        {
#pragma omp critical(kalto_binary_file_failure)
            {
                // Threads finish in varying order; keeping the lowest index makes the reported
                // failure the same on every run.
                if (failed_at < 0 || i < failed_at)
                {
                    failed_at = i;
                    failure = std::current_exception();
                }
            }
        }
    }
    // Blocks that were run leave the list even if one of them failed, so none is unpacked twice.
    if (count == total)
        m_deferred.clear();
    else
    {
        Buffer<BinaryCompressionObject> kept;
        kept.setCapacity(total - count);
        for (std::uint32_t i = 0; i < total; ++i)
        {
            // Later blocks move down by count: of 5, running 1 and 2 leaves the old 0, 3 and 4 as
            // 0, 1 and 2.
            if (i < first || i >= first + count)
                kept.add(m_deferred[i]);
        }
        m_deferred = std::move(kept);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void BinaryFile::uncompressAll()
{
    uncompressSections(0, m_deferred.size());
}

// Drops the blocks from index first to the end without filling their destinations, which may then
// be freed; earlier blocks stay queued.
void BinaryFile::discardDeferred(std::uint32_t first)
{
    if (first < m_deferred.size())
        m_deferred.setSize(first);
}
} // namespace KALTO
