#pragma once
#include "Base/Compression/BinaryCompressionObject.h"

#include <cstdint>
#include <functional>

namespace KALTO
{
class File;
class InfoPipe;
class PasswordString;
struct Module;

/// Compression of single blocks (raw, zlib at three levels, references into a string table) and plain
/// zlib compression of byte buffers. No state is kept between calls: different blocks may be processed
/// on different threads at once; additions to one string table are serialised by the registry write lock
/// of its index.
class Compressor
{
  public:
    /// Blocks handed to zlib must stay below 4 GiB: its sizes are taken as 32-bit values.
    static constexpr std::uint64_t MaxZLibBlockSize = 0xFFFFFFFFull;
    /// Deflate turns one payload byte into at most this many bytes (a 258-byte match in two bits).
    static constexpr std::uint64_t MaxInflateRatio = 1032;

    /// Produces the payload of the block's mode from its uncompressed data. The caller provides the
    /// destination and sets the compressed size to its capacity: at least the uncompressed size for the
    /// raw and zlib modes, 8 bytes for mode 3, nothing for mode 14. Data that would not shrink, mode 4 and
    /// values without a defined payload are stored raw (the mode becomes 0). Errors throw the
    /// "Compression Error" exception.
    static void CompressData(BinaryCompressionObject& block);
    /// Fills the whole uncompressed data from the payload; throws "Compression Error" when the payload
    /// does not give exactly the uncompressed size.
    static void DecompressData(BinaryCompressionObject& block);
    /// Throws the "Compression Error" that DecompressData would throw for sizes that cannot fit: the
    /// checks that need no destination, so a reader can make them before it allocates one from sizes
    /// found in a file. Needs the payload of mode 3 (its range is read), nothing else of the data.
    static void CheckPayload(BinaryCompressionObject const& block);

    /// True for the modes whose payload refers into the string table (3 and 14): compressing in them adds
    /// to the table, so the order in which blocks are compressed shows in the file.
    static bool UsesStringTable(CompressionMode mode);
    /// True for the modes whose payload is a zlib stream (1, 2 and 5).
    static bool UsesZLib(CompressionMode mode);

    /// Adds the text to the block's string table, or finds it there.
    static CompressedStringInfo AddString(BinaryCompressionObject& block, String const& text);
    /// The string data at the range's start; null when the range lies outside the string data.
    static char* GetString(BinaryCompressionObject& block, StringBounds const& bounds);
    /// The string data at the start of the text with that index; null for an unknown index.
    static char* GetString(BinaryCompressionObject& block, std::uint32_t index);
    /// The length of the text with that index; 0 for an unknown index.
    static std::uint32_t GetStringLength(BinaryCompressionObject& block, std::uint32_t index);

    /// Deflates length bytes of the source into the destination of capacity size (zlib's default
    /// level). When the output is not shorter than the capacity the source is copied unchanged and size
    /// becomes length. Returns zlib's code; raises nothing. A length of 4 GiB or more, or a copy that
    /// would not fit, returns Z_BUF_ERROR and writes nothing.
    static int ZLibCompress(unsigned char* destination, unsigned char const* source, std::uint64_t& size,
                            std::uint64_t length);
    /// Inflates length bytes of a zlib stream into the destination of capacity size; size becomes the
    /// number of bytes produced. Returns zlib's code; raises nothing.
    static int ZLibDecompress(unsigned char const* source, unsigned char* destination, std::uint64_t length,
                              std::uint64_t& size);

    /// The description record of the zlib library in use.
    static Module ZLibModule();

    /// Packs a file (under its name) or every file of a folder tree (a path ending in a separator; under
    /// their paths below it as listed, with "/") into a new zip archive, encrypted with the password unless
    /// it is empty. Links inside the folder are stored as links (Unix mode with the link type, the target
    /// text as data) and never followed. The archive is written beside its target and replaces it only when complete.
    /// Returns 0; every failure throws a FileException, a source file of 4 GiB or more included.
    /// With `keep` given, a folder's files for which it answers false are left out.
    static int ZLibCompressFile(File source, File archive, PasswordString const& password,
                                std::function<bool(File const&)> const& keep = {});
    /// Unpacks every entry of a zip archive into the destination folder. Entries whose names could lead
    /// outside it (absolute, a drive, a ".." step, a zero byte, a folder that is a link) or that are too
    /// long for the file system are skipped, each with a warning naming it on the pipe when one is given;
    /// so are link entries whose target is absolute or could climb out of it (a link that stays inside is
    /// made as a link);
    /// the other entries are unpacked. Each file is written beside its place and renamed there only after
    /// its CRC matched. Returns 0 when every entry was unpacked, the number of skipped entries when some
    /// were, or -1 when the archive cannot be opened or its directory read; a failing entry throws (entries
    /// extracted before it stay).
    static int ZLibDecompressFile(File archive, File destination, PasswordString const& password,
                                  InfoPipe* pipe = nullptr);
};
} // namespace KALTO
