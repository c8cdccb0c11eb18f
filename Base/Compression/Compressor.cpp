#include "Base/Compression/Compressor.h"

#include "Base/Application/Module.h"
#include "Base/Errors/Exception.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KALTO
{
namespace
{
constexpr std::uint8_t StringIndexMode = 14;

TranslatedString Label(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// The "Compression Error" of a zlib result code (one of the six error codes).
[[noreturn]] void ThrowCompressionError(int code)
{
    char const* message = "Library Zip Data Error";
    switch (code)
    {
    case Z_ERRNO:
        message = "Library Zip Error.";
        break;
    case Z_STREAM_ERROR:
        message = "Library Zip Stream Error";
        break;
    case Z_DATA_ERROR:
        message = "Library Zip Data Error";
        break;
    case Z_MEM_ERROR:
        message = "Library Zip Memory Error";
        break;
    case Z_BUF_ERROR:
        message = "Library Zip Buffer Error";
        break;
    case Z_VERSION_ERROR:
        message = "Library Zip Version Error";
        break;
    default:
        break;
    }
    throw Exception(Label("Compression Error"), Label(message), true);
}

/// One inflate and one deflate stream per thread, reset between blocks: projects hold many small blocks, and
/// setting a stream up (and its window) cost more than inflating or deflating one of them.
struct CompressorThreadStreams
{
    z_stream inflater{};
    z_stream raw_inflater{};
    z_stream deflater{};
    bool inflater_ready = false;
    bool raw_inflater_ready = false;
    bool deflater_ready = false;
    int deflater_level = 0;

    CompressorThreadStreams() = default;
    CompressorThreadStreams(CompressorThreadStreams const&) = delete;
    CompressorThreadStreams& operator=(CompressorThreadStreams const&) = delete;
    ~CompressorThreadStreams()
    {
        if (inflater_ready)
            inflateEnd(&inflater);
        if (raw_inflater_ready)
            inflateEnd(&raw_inflater);
        if (deflater_ready)
            deflateEnd(&deflater);
    }
};

thread_local CompressorThreadStreams t_compressor_streams;

/// The Adler-32 checksum of the bytes, continued from adler (1 for none yet): what zlib's adler32 gives,
/// sixteen bytes per step where the processor has SSE2.
std::uint32_t Adler32(std::uint32_t adler, std::uint8_t const* data, std::size_t size)
{
    constexpr std::uint32_t base = 65521;
    // The most bytes whose sums cannot overflow 32 bits before they are reduced.
    constexpr std::size_t most = 5552;
    std::uint32_t s1 = adler & 0xFFFFu;
    std::uint32_t s2 = adler >> 16;
    while (size > 0)
    {
        std::size_t block = std::min(size, most);
        size -= block;
#if defined(__SSE2__)
        std::size_t const chunks = block / 16;
        if (chunks > 0)
        {
            // Over n = 16 k bytes from (s1, s2): s1 + the byte sum, s2 + n s1 + the sum of (n - j) b_j, which is
            // 16 times the running byte sums before each chunk plus each chunk's bytes weighted 16 down to 1.
            __m128i const zero = _mm_setzero_si128();
            __m128i const low_weights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
            __m128i const high_weights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
            __m128i sums = zero;     // the byte sum so far, two 64-bit lanes
            __m128i prefixes = zero; // the byte sums before each chunk, added up
            __m128i weighted = zero; // four 32-bit lanes
            for (std::size_t c = 0; c < chunks; ++c)
            {
                __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + 16 * c));
                prefixes = _mm_add_epi64(prefixes, sums);
                sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), low_weights));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), high_weights));
            }
            std::uint64_t lanes[2];
            std::uint32_t words[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
            std::uint64_t const sum = lanes[0] + lanes[1];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), prefixes);
            std::uint64_t const prefix = lanes[0] + lanes[1];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words), weighted);
            std::uint64_t const weight = std::uint64_t(words[0]) + words[1] + words[2] + words[3];
            std::uint64_t const n = 16 * chunks;
            s2 = static_cast<std::uint32_t>((s2 + n * s1 + 16 * prefix + weight) % base);
            s1 = static_cast<std::uint32_t>((s1 + sum) % base);
            data += n;
            block -= n;
        }
#endif
        for (; block > 0; --block)
        {
            s1 += *data++;
            s2 += s1;
        }
        s1 %= base;
        s2 %= base;
    }
    return (s2 << 16) | s1;
}

/// The fast road of InflateWhole: the zlib header read here, the deflate data inflated raw and the trailer's
/// checksum compared with one taken sixteen bytes at a time (zlib's own takes a large share of an inflate).
/// False, with the target's bytes unspecified, for anything but a whole, sound stream that fits: the caller
/// then inflates the ordinary way, which gives the result code.
bool InflateRaw(Bytef* target, uLongf& length, Bytef const* source, std::uint64_t source_length)
{
    // Two header bytes (method 8, a window of at most 32 KiB, no preset dictionary, a multiple of 31) and
    // four trailer bytes at least.
    if (source_length < 6 || source_length > 0xFFFFFFFFull)
        return false;
    unsigned const method = source[0];
    unsigned const flags = source[1];
    if ((method & 0x0F) != 8 || (method >> 4) > 7 || (flags & 0x20) != 0 || ((method << 8) | flags) % 31 != 0)
        return false;
    CompressorThreadStreams& streams = t_compressor_streams;
    z_stream& stream = streams.raw_inflater;
    if (!streams.raw_inflater_ready)
    {
        stream = z_stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return false;
        streams.raw_inflater_ready = true;
    }
    else if (inflateReset(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(source + 2);
    stream.avail_in = static_cast<uInt>(source_length - 2);
    stream.next_out = target;
    stream.avail_out = static_cast<uInt>(length);
    int const result = inflate(&stream, Z_FINISH);
    uInt const left = stream.avail_in;
    Bytef const* const trailer = stream.next_in;
    uLong const made = stream.total_out;
    stream.next_in = nullptr;
    stream.next_out = nullptr;
    if (result != Z_STREAM_END || left < 4)
        return false;
    std::uint32_t const stored = (std::uint32_t(trailer[0]) << 24) | (std::uint32_t(trailer[1]) << 16) |
                                 (std::uint32_t(trailer[2]) << 8) | std::uint32_t(trailer[3]);
    if (Adler32(1, target, made) != stored)
        return false;
    length = made;
    return true;
}

/// uncompress() of the whole source into the target, with its result codes, on this thread's stream.
int InflateWhole(Bytef* target, uLongf& length, Bytef const* source, std::uint64_t source_length)
{
    if (InflateRaw(target, length, source, source_length))
        return Z_OK;
    CompressorThreadStreams& streams = t_compressor_streams;
    z_stream& stream = streams.inflater;
    if (!streams.inflater_ready)
    {
        stream = z_stream{};
        if (inflateInit(&stream) != Z_OK)
            return uncompress(target, &length, source, static_cast<uLong>(source_length));
        streams.inflater_ready = true;
    }
    else if (inflateReset(&stream) != Z_OK)
        return Z_STREAM_ERROR;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(source_length);
    stream.next_out = target;
    stream.avail_out = static_cast<uInt>(length);
    // One call with everything at hand: the stream then needs no window of its own.
    int const result = inflate(&stream, Z_FINISH);
    length = stream.total_out;
    stream.next_in = nullptr;
    stream.next_out = nullptr;
    if (result == Z_STREAM_END)
        return Z_OK;
    if (result == Z_NEED_DICT)
        return Z_DATA_ERROR;
    // As uncompress: an input that ends early is damage; a full target with input left is a buffer error.
    if (result == Z_BUF_ERROR && stream.avail_out > 0)
        return Z_DATA_ERROR;
    return result == Z_OK ? Z_BUF_ERROR : result;
}

/// compress2() of the source into the target, with its result codes and bytes, on this thread's stream.
int DeflateWhole(Bytef* target, uLongf& length, Bytef const* source, std::uint64_t source_length, int level)
{
    CompressorThreadStreams& streams = t_compressor_streams;
    z_stream& stream = streams.deflater;
    if (streams.deflater_ready && streams.deflater_level != level)
    {
        deflateEnd(&stream);
        streams.deflater_ready = false;
    }
    if (!streams.deflater_ready)
    {
        stream = z_stream{};
        if (deflateInit(&stream, level) != Z_OK)
            return compress2(target, &length, source, static_cast<uLong>(source_length), level);
        streams.deflater_ready = true;
        streams.deflater_level = level;
    }
    else if (deflateReset(&stream) != Z_OK)
        return Z_STREAM_ERROR;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(source_length);
    stream.next_out = target;
    stream.avail_out = static_cast<uInt>(length);
    int const result = deflate(&stream, Z_FINISH);
    length = stream.total_out;
    stream.next_in = nullptr;
    stream.next_out = nullptr;
    if (result == Z_STREAM_END)
        return Z_OK;
    // A target too small to finish the stream, as compress2 reports it.
    return result == Z_OK ? Z_BUF_ERROR : result;
}

bool IsZLibMode(std::uint8_t mode)
{
    return Compressor::UsesZLib(static_cast<CompressionMode>(mode));
}

int LevelOf(std::uint8_t mode)
{
    switch (mode)
    {
    case 2:
        return 1;
    case 5:
        return 9;
    default:
        return Z_DEFAULT_COMPRESSION;
    }
}

void RequireStringTable(BinaryCompressionObject const& block)
{
    if (!block.string_index || !block.string_bounds || !block.string_data)
        ThrowCompressionError(Z_STREAM_ERROR);
}

void StoreRaw(BinaryCompressionObject& block)
{
    // The capacity given is what the destination holds: never copy past it.
    if (block.compressed_size < block.uncompressed_size)
        ThrowCompressionError(Z_BUF_ERROR);
    if (block.uncompressed_size > 0)
        std::memcpy(block.compressed_data, block.uncompressed_data, block.uncompressed_size);
    block.mode = CompressionMode::NO_COMPRESSION;
    block.compressed_size = block.uncompressed_size;
}

/// Start offset in the string data of the text a string-mode payload refers to. Throws when the
/// uncompressed size read from there would run past the string data.
std::uint64_t StringStart(BinaryCompressionObject const& block)
{
    std::uint8_t const mode = static_cast<std::uint8_t>(block.mode);
    if (!block.string_data)
        ThrowCompressionError(Z_DATA_ERROR);
    std::uint64_t start = 0;
    if (mode == 3)
    {
        if (block.compressed_size < 8 || !block.compressed_data)
            ThrowCompressionError(Z_DATA_ERROR);
        unsigned char const* payload = static_cast<unsigned char const*>(block.compressed_data);
        start = std::uint64_t(payload[0]) | std::uint64_t(payload[1]) << 8 | std::uint64_t(payload[2]) << 16 |
                std::uint64_t(payload[3]) << 24;
    }
    else
    {
        if (!block.string_bounds || block.compressed_size >= block.string_bounds->size())
            ThrowCompressionError(Z_DATA_ERROR);
        start = (*block.string_bounds)[static_cast<std::uint32_t>(block.compressed_size)].minimum()[0];
    }
    std::uint64_t const available = block.string_data->size();
    if (start > available || block.uncompressed_size > available - start)
        ThrowCompressionError(Z_DATA_ERROR);
    return start;
}
} // namespace

void Compressor::CompressData(BinaryCompressionObject& block)
{
    std::uint8_t const mode = static_cast<std::uint8_t>(block.mode);
    if (IsZLibMode(mode))
    {
        if (block.uncompressed_size > MaxZLibBlockSize)
            ThrowCompressionError(Z_BUF_ERROR);
        uLongf length = static_cast<uLongf>(std::min(block.compressed_size, MaxZLibBlockSize));
        int const result =
            DeflateWhole(static_cast<Bytef*>(block.compressed_data), length,
                         static_cast<Bytef const*>(block.uncompressed_data), block.uncompressed_size, LevelOf(mode));
        if (result == Z_BUF_ERROR)
        {
            // The stream would not be shorter than the data: keep the data as it is.
            StoreRaw(block);
            return;
        }
        if (result < 0)
            ThrowCompressionError(result);
        block.compressed_size = length;
        return;
    }
    if (mode == 3 || mode == StringIndexMode)
    {
        if (block.uncompressed_size > MaxZLibBlockSize)
            ThrowCompressionError(Z_BUF_ERROR);
        if (mode == 3 && (block.compressed_size < 8 || !block.compressed_data))
            ThrowCompressionError(Z_BUF_ERROR);
        String const text = block.uncompressed_size == 0 ? String()
                                                         : String(static_cast<char const*>(block.uncompressed_data),
                                                                  static_cast<unsigned int>(block.uncompressed_size));
        CompressedStringInfo const info = AddString(block, text);
        if (mode == StringIndexMode)
        {
            block.compressed_size = info.index;
            return;
        }
        unsigned char* payload = static_cast<unsigned char*>(block.compressed_data);
        for (int i = 0; i < 4; ++i)
        {
            payload[i] = static_cast<unsigned char>(info.start >> (8 * i));
            payload[4 + i] = static_cast<unsigned char>(info.end >> (8 * i));
        }
        block.compressed_size = 8;
        return;
    }
    // Raw storage, and the modes without a payload of their own (4 and the unnamed values), which
    // could not be read back otherwise.
    StoreRaw(block);
}

void Compressor::CheckPayload(BinaryCompressionObject const& block)
{
    std::uint8_t const mode = static_cast<std::uint8_t>(block.mode);
    if (mode == 0)
    {
        if (block.compressed_size != block.uncompressed_size)
            ThrowCompressionError(Z_DATA_ERROR);
    }
    else if (IsZLibMode(mode))
    {
        if (block.uncompressed_size > MaxZLibBlockSize || block.compressed_size > MaxZLibBlockSize)
            ThrowCompressionError(Z_BUF_ERROR);
        if (block.uncompressed_size > block.compressed_size * MaxInflateRatio)
            ThrowCompressionError(Z_DATA_ERROR);
    }
    else if (mode == 3 || mode == StringIndexMode)
        StringStart(block);
    else
        ThrowCompressionError(Z_DATA_ERROR);
}

void Compressor::DecompressData(BinaryCompressionObject& block)
{
    CheckPayload(block);
    std::uint8_t const mode = static_cast<std::uint8_t>(block.mode);
    if (mode == 0)
    {
        if (block.uncompressed_size > 0)
            std::memcpy(block.uncompressed_data, block.compressed_data, block.uncompressed_size);
    }
    else if (IsZLibMode(mode))
    {
        uLongf length = static_cast<uLongf>(block.uncompressed_size);
        int const result = InflateWhole(static_cast<Bytef*>(block.uncompressed_data), length,
                                        static_cast<Bytef const*>(block.compressed_data), block.compressed_size);
        // A full destination with input left means the stream holds more than the block.
        if (result == Z_BUF_ERROR || (result >= 0 && length != block.uncompressed_size))
            ThrowCompressionError(Z_DATA_ERROR);
        if (result < 0)
            ThrowCompressionError(result);
    }
    else
    {
        std::uint64_t const start = StringStart(block);
        if (block.uncompressed_size > 0)
            std::memcpy(block.uncompressed_data, block.string_data->c_str() + start, block.uncompressed_size);
    }
}

bool Compressor::UsesZLib(CompressionMode mode)
{
    std::uint8_t const value = static_cast<std::uint8_t>(mode);
    return value == 1 || value == 2 || value == 5;
}

bool Compressor::UsesStringTable(CompressionMode mode)
{
    std::uint8_t const value = static_cast<std::uint8_t>(mode);
    return value == 3 || value == StringIndexMode;
}

CompressedStringInfo Compressor::AddString(BinaryCompressionObject& block, String const& text)
{
    RequireStringTable(block);
    WLock lock(block.string_index);
    Dictionary<String, std::uint32_t>& index = *block.string_index;
    Buffer<StringBounds>& bounds = *block.string_bounds;
    auto found = index.find(text);
    if (found != index.end() && found->second < bounds.size())
    {
        StringBounds const& range = bounds[found->second];
        return CompressedStringInfo{found->second, range.minimum()[0], range.maximum()[0]};
    }
    String& data = *block.string_data;
    std::uint64_t const start = data.size();
    std::uint64_t const end = start + text.size();
    // Offsets and indices are 32-bit on file, and the string data cannot grow beyond that either.
    if (end >= MaxZLibBlockSize || bounds.size() == Buffer<StringBounds>::npos)
        ThrowCompressionError(Z_BUF_ERROR);
    CompressedStringInfo const info{bounds.size(), static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
    data.append(text);
    index.insert_or_assign(text, info.index);
    bounds.add(StringBounds({info.start}, {info.end}));
    return info;
}

char* Compressor::GetString(BinaryCompressionObject& block, StringBounds const& bounds)
{
    if (!block.string_data || bounds.minimum()[0] > block.string_data->size())
        return nullptr;
    return block.string_data->begin() + bounds.minimum()[0];
}

char* Compressor::GetString(BinaryCompressionObject& block, std::uint32_t index)
{
    if (!block.string_bounds || index >= block.string_bounds->size())
        return nullptr;
    return GetString(block, (*block.string_bounds)[index]);
}

std::uint32_t Compressor::GetStringLength(BinaryCompressionObject& block, std::uint32_t index)
{
    if (!block.string_bounds || index >= block.string_bounds->size())
        return 0;
    StringBounds const& range = (*block.string_bounds)[index];
    if (range.maximum()[0] < range.minimum()[0])
        return 0;
    return range.maximum()[0] - range.minimum()[0];
}

int Compressor::ZLibCompress(unsigned char* destination, unsigned char const* source, std::uint64_t& size,
                             std::uint64_t length)
{
    if (length > MaxZLibBlockSize)
        return Z_BUF_ERROR;
    uLongf output = static_cast<uLongf>(std::min(size, MaxZLibBlockSize));
    int const result = compress(destination, &output, source, length);
    if (result >= 0 && output < size)
    {
        size = output;
        return result;
    }
    if (size < length)
        return result < 0 ? result : Z_BUF_ERROR;
    if (length > 0)
        std::memcpy(destination, source, length);
    size = length;
    return result;
}

int Compressor::ZLibDecompress(unsigned char const* source, unsigned char* destination, std::uint64_t length,
                               std::uint64_t& size)
{
    if (length > MaxZLibBlockSize)
        return Z_BUF_ERROR;
    uLongf output = static_cast<uLongf>(std::min(size, MaxZLibBlockSize));
    int const result = uncompress(destination, &output, source, length);
    size = output;
    return result;
}

Module Compressor::ZLibModule()
{
    Module module(String("ZLib"));
    module.display_name = TranslatedString(String("ZLib"));
    module.description = TranslatedString(
        String("zlib_module_description"),
        String("The functions in this module allow compression and decompression, using the zlib library"));
    module.version = String(zlibVersion());
    module.license =
        String("Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler\n\n"
               "This software is provided 'as-is', without any express or implied warranty. In no event will the "
               "authors be held liable for any damages arising from the use of this software.\n\n"
               "Permission is granted to anyone to use this software for any purpose, including commercial "
               "applications, and to alter it and redistribute it freely, subject to the following restrictions:\n\n"
               "1. The origin of this software must not be misrepresented; you must not claim that you wrote the "
               "original software. If you use this software in a product, an acknowledgment in the product "
               "documentation would be appreciated but is not required.\n"
               "2. Altered source versions must be plainly marked as such, and must not be misrepresented as being "
               "the original software.\n"
               "3. This notice may not be removed or altered from any source distribution.");
    module.icon = String("Images/zlib_logo");
    module.website = String("https://zlib.net/");
    module.type = Module::e_library;
    return module;
}
} // namespace KALTO
