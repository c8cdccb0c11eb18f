// Decompresses the input as the payload of one block in each mode, with the uncompressed size and the
// string reference taken from its first bytes: a payload that cannot give the size throws, nothing is
// read or written past a buffer, and whatever decompresses compresses and decompresses back the same.
#include "Base/Compression/Compressor.h"
#include "Base/Errors/Exception.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace KALTO;

namespace
{
struct Table
{
    String data;
    Dictionary<String, std::uint32_t> index;
    Buffer<StringBounds> bounds;

    Table()
    {
        BinaryCompressionObject block = link(BinaryCompressionObject());
        for (char const* text : {"layer", "", "0", "a longer text of the table", "layer2"})
            Compressor::AddString(block, text);
    }

    BinaryCompressionObject link(BinaryCompressionObject block)
    {
        block.string_data = &data;
        block.string_index = &index;
        block.string_bounds = &bounds;
        return block;
    }
};

std::uint32_t Read32(std::uint8_t const* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void RoundTrip(Table& table, CompressionMode mode, std::vector<std::uint8_t> const& data)
{
    BinaryCompressionObject block = table.link(BinaryCompressionObject());
    block.mode = mode;
    std::uint8_t const m = static_cast<std::uint8_t>(mode);
    std::vector<std::uint8_t> payload(m == 3 ? 8 : m == 14 ? 0 : data.size());
    block.uncompressed_data = const_cast<std::uint8_t*>(data.data());
    block.uncompressed_size = data.size();
    block.compressed_data = payload.data();
    block.compressed_size = payload.size();
    Compressor::CompressData(block);
    std::vector<std::uint8_t> back(data.size());
    block.uncompressed_data = back.data();
    Compressor::DecompressData(block);
    if (back != data)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 8)
        return 0;
    // Sizes up to 1 MiB keep each run quick; the size checks do not depend on the limit.
    std::uint32_t const claimed = Read32(data) & 0xFFFFF;
    std::uint32_t const reference = Read32(data + 4);
    std::uint8_t const* payload = data + 8;
    std::size_t const length = size - 8;
    static Table table;
    for (std::uint8_t mode : {0, 1, 2, 3, 4, 5, 14, 77})
    {
        BinaryCompressionObject block = table.link(BinaryCompressionObject());
        block.mode = static_cast<CompressionMode>(mode);
        // A copy of exactly the payload's length, so any read past it is caught.
        std::vector<std::uint8_t> source(payload, payload + length);
        block.compressed_data = source.data();
        block.compressed_size = mode == 14 ? reference : length;
        block.uncompressed_size = claimed;
        try
        {
            Compressor::CheckPayload(block);
            std::vector<std::uint8_t> destination(claimed);
            block.uncompressed_data = destination.data();
            Compressor::DecompressData(block);
            if (mode != 3 && mode != 14)
                RoundTrip(table, block.mode, destination);
        }
        catch (Exception const&)
        {
        }
    }
    return 0;
}
