#pragma once
#include "Base/Compression/BinaryCompressionObject.h"
#include "Base/Compression/CompressionMode.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>

namespace KALTO
{
/// The binary reader and writer under every binary format of the system: raw values in the machine's
/// (little-endian) byte order, fixed-width and terminated texts, compressed block records and one string
/// table per file. Direct mode (`open`) goes through the file's stream; cached mode (`cachedOpen`) keeps the
/// whole content in memory, and a cached reader may defer the zlib work of blocks and do it for all of them
/// at once on every core (`uncompressAll`).
///
/// Everything read is checked against the data before it is used: a count, size or value that runs past
/// the end throws FileException kind INVALID_FILE; a payload that does not match its record throws the
/// "Compression Error" exception. Used by one thread at a time.
class BinaryFile
{
  public:
    /// The cache and the compression scratch: byte buffers with 64-bit sizes.
    using ByteBuffer = Buffer<std::uint8_t, std::uint64_t>;

    explicit BinaryFile(File const& file);
    /// Copies every field. Throws Exception while blocks wait for decompression: their records point into
    /// the source's cache and string table.
    BinaryFile(BinaryFile const& other);
    BinaryFile& operator=(BinaryFile const& other);
    /// Closes first (a cached writer writes its file then); errors there cannot leave a destructor. Destroyed
    /// while an exception unwinds from the scope that made it, it discards instead: a half-written file never
    /// replaces the target, and deferred blocks, whose buffers unwinding may have freed, are left alone.
    ~BinaryFile();

    // Opening and closing ---------------------------------------------------------------------------------

    /// Direct mode. Reading: open mode 0, or 5 (a private temporary copy) with `temporary`. Writing: open
    /// mode 1, or 7 (a temporary that replaces the file when it is closed) with `temporary`.
    void open(bool reading, bool temporary);
    /// Cached mode. A reader loads the whole file now and closes it; a writer touches the file only in close().
    void cachedOpen(bool reading);
    /// A cached writer replaces the file with the cache (temporary beside it, synced, renamed); a cached
    /// reader decompresses the blocks still deferred; a direct file closes its stream.
    void close();
    /// Ends the work without completing it: a cached writer drops its cache and a writer through a temporary
    /// drops that, both leaving the file as it was; the deferred blocks of a reader are dropped. A direct
    /// writer without a temporary has written in place and is only closed.
    void discard();
    /// A cached reader done with its content: closes (decompressing the blocks still deferred) and gives the
    /// memory of the content back at once rather than when the reader goes. Reading again needs cachedOpen.
    void releaseCachedData();

    // Positions and sizes ---------------------------------------------------------------------------------

    ByteBuffer const& cachedData() const { return m_cache; }
    std::uint64_t position() const;
    /// Cached: sets the position (a writer may seek past the end; the gap reads as zero bytes). Direct: a
    /// 64-bit seek from the start.
    void seek(std::uint64_t position);
    std::uint64_t fileSize();
    bool isFinished() const;
    /// The position as a fraction (0 to 1) of the size; NaN for an empty file.
    float percent();
    /// 64-bit counts and sizes in block records; writer and reader must agree.
    void setUseLargeCompression(bool large) { m_large_counts = large; }
    bool useLargeCompression() const { return m_large_counts; }

    // Raw values and text ---------------------------------------------------------------------------------

    template <class T> void write(T const& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only trivially copyable values have a raw form");
        writeBytes(&value, sizeof(T));
    }
    /// Throws FileException INVALID_FILE when fewer than sizeof(T) bytes remain.
    template <class T> T read()
    {
        static_assert(std::is_trivially_copyable_v<T>, "only trivially copyable values have a raw form");
        T value;
        // Cached reading, the common case, needs no call.
        if (m_cached && m_position <= m_cache.size() && m_cache.size() - m_position >= sizeof(T))
        {
            std::memcpy(&value, m_cache.data() + m_position, sizeof(T));
            m_position += sizeof(T);
        }
        else
            readBytes(&value, sizeof(T));
        return value;
    }
    /// Exactly `width` bytes: the text cut to the width, padded with `fill`.
    void writeRawData(String const& text, std::uint32_t width, char fill);
    /// Appends the bytes as they are, for a writer that puts several raw values together first.
    void writeRawBytes(void const* data, std::size_t count) { writeBytes(data, count); }
    /// Appends the bytes up to the terminator (consumed, not stored); stops at the end of the data.
    void readString(String& text, char terminator);
    /// The same into a caller's buffer, followed by a zero; returns the number of bytes stored. The buffer
    /// must hold the longest text plus one byte.
    std::uint32_t readString(char* text, char terminator);
    /// Reads up to `count` bytes; returns how many there were.
    std::uint32_t readData(char* destination, std::uint32_t count);
    String readData(std::uint32_t count);

    // Blocks ----------------------------------------------------------------------------------------------

    /// An empty block (mode 0) linked to this file's string table.
    BinaryCompressionObject createCompressionObject();
    /// Writes the block's chained blocks first, then its record.
    void writeCompression(BinaryCompressionObject& block);

    template <class T, class I, class A, class B>
    requires std::is_trivially_copyable_v<T>
    void writeCompressed(Buffer<T, I, A, B> const& buffer, CompressionMode mode)
    {
        writeBlock(buffer.data(), buffer.size(), sizeof(T), mode);
    }
    void writeCompressed(String const& text, CompressionMode mode);
    /// The lengths of the texts as one block, then all their characters as another.
    void writeCompressed(Buffer<String> const& texts, CompressionMode mode);

    /// Reads one block record into the buffer. In cached mode with `defer` set, a zlib block is only queued:
    /// the buffer gets its size now and its content at uncompressAll() or close(), so its storage must stay
    /// in place until then. `defer` comes back false when the block was filled at once.
    template <class T, class I, class A, class B>
    requires std::is_trivially_copyable_v<T>
    void readCompressed(Buffer<T, I, A, B>& buffer, bool& defer)
    {
        BlockRecord record = readBlockRecord(sizeof(T), std::numeric_limits<I>::max());
        buffer.setSize(static_cast<I>(record.count));
        finishBlock(record, buffer.data(), defer);
    }
    void readCompressed(String& text, bool& defer);
    void readCompressed(Buffer<String>& texts, bool& defer);

    /// The string table: its data as a character block, then the lengths of its texts. String modes are
    /// stored raw here, since the table cannot refer to itself.
    void writeStringData(CompressionMode mode);
    /// Replaces the string table by the one at the position; with `lengths`, also the lengths block, from
    /// which the bounds are rebuilt (older files have none).
    void readStringData(bool lengths);

    /// Decompresses the deferred blocks first … first + count − 1 on all cores and removes them from the
    /// queue. A failure of any block is rethrown after all have run (the first by index).
    void uncompressSections(std::uint32_t first, std::uint32_t count);
    void uncompressAll();
    /// Drops the deferred blocks from `first` on without decompressing them, for a reader that gives up
    /// and frees their destinations (all of them by default); their buffers keep their sizes and undefined
    /// content. A `first` at or past the queue's end drops nothing.
    void discardDeferred(std::uint32_t first = 0);
    std::uint32_t deferredCount() const { return m_deferred.size(); }

    // The string table, as the string modes use it.
    String const& stringData() const { return m_string_data; }
    Buffer<StringBounds> const& stringBounds() const { return m_string_bounds; }
    File const& file() const { return m_file; }

  private:
    /// A block record read and checked up to its payload.
    struct BlockRecord
    {
        std::uint64_t count = 0;
        std::uint64_t bytes = 0;
        CompressionMode mode = CompressionMode::NO_COMPRESSION;
        std::uint8_t const* payload = nullptr;
        std::uint64_t payload_size = 0;
        /// Where a string-mode block's text lies in the string data.
        std::uint32_t string_start = 0;
        /// The string index of a mode-14 block.
        std::uint32_t string_index = 0;
        /// The block as checked, without its destination: finishBlock completes it.
        BinaryCompressionObject block;
    };

    void writeBytes(void const* data, std::size_t count);
    void readBytes(void* data, std::size_t count);
    std::uint64_t readCount();
    void writeCount(std::uint64_t count);
    std::uint64_t remaining();
    std::FILE* stream() const;
    void writeBlock(void const* data, std::uint64_t count, std::size_t element_size, CompressionMode mode);
    BlockRecord readBlockRecord(std::size_t element_size, std::uint64_t max_count);
    void finishBlock(BlockRecord& record, void* destination, bool& defer);
    void writeCacheReplacing();
    [[noreturn]] void throwInvalid() const;
    void copyFrom(BinaryFile const& other);

    File m_file;
    String m_string_data;
    Dictionary<String, std::uint32_t> m_string_index;
    Buffer<StringBounds> m_string_bounds;
    ByteBuffer m_scratch;
    ByteBuffer m_cache;
    Buffer<BinaryCompressionObject> m_deferred;
    std::uint64_t m_position = ~std::uint64_t(0);
    std::uint64_t m_file_size = ~std::uint64_t(0);
    bool m_cached = false;
    bool m_reading = false;
    bool m_large_counts = false;
    bool m_defer_decompression = true;
    /// Between open/cachedOpen and close, so a cached writer writes its file once.
    bool m_open = false;
    /// Exceptions in flight when this object was made: more at destruction means it dies by unwinding.
    int m_uncaught = std::uncaught_exceptions();
};
} // namespace KALTO
