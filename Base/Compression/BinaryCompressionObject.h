#pragma once
#include "Base/Compression/CompressionMode.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
/// Where one text of a string table lies in its string data: start and end offset.
using StringBounds = Bounds<1, unsigned int, Vertex<1, unsigned int, Vector<1, unsigned int>>>;

/// The place of a text in a string table: its index, then its range in the string data.
struct CompressedStringInfo
{
    std::uint32_t index = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

/// One compressed block. It points at data it does not own: the uncompressed side is the source when
/// compressing and the destination when decompressing, the compressed side the other way round. The
/// string table (index, bounds, data) serves the string modes. Copies share the chained block, an
/// optional block that is written before this one.
struct BinaryCompressionObject
{
    CompressionMode mode = CompressionMode::NO_COMPRESSION;
    void* uncompressed_data = nullptr;
    std::uint64_t uncompressed_size = 0;
    void* compressed_data = nullptr;
    /// Into compression: the capacity of the destination. Out of it: the payload size. In mode 14:
    /// the index of the text in the string table.
    std::uint64_t compressed_size = 0;
    std::uint64_t element_count = 0;
    Dictionary<String, std::uint32_t>* string_index = nullptr;
    Buffer<StringBounds>* string_bounds = nullptr;
    String* string_data = nullptr;
    DynamicPointer<BinaryCompressionObject> chained_block;
};
KALTO_RELOCATABLE(BinaryCompressionObject);
} // namespace KALTO
