#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Files/File.h"
#include "Base/Math/Vector.h"
#include "Base/Text/String.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Images/ImageData.h"
#include "Outside/Design/Images/ImageFormat.h"

#include <cstdint>
#include <memory>

namespace KALTO
{
class RWLock;

/// Images by name: the process-wide store that project files, previews and icons share
/// (DefaultFactory()), or a local one.
///
/// An image comes either encoded (the bytes of a picture file, kept exactly as given) or as pixels
/// (8-bit RGBA, rows packed); the other form is made on first use and kept. Decoding goes through
/// QImageReader with its allocation limit: bytes that do not decode give an Exception "Image Error" and
/// change nothing. A source file recorded with addImageFile(…, false) is only a hint that getFile returns;
/// the store never opens or writes it.
///
/// Every member takes the registry lock keyed by the store itself (queries the read lock; additions and
/// the members that fill the caches on first use the write lock). The locks are re-entrant, so the members
/// may be called while the caller holds writeLock().
class ImageFactory
{
  public:
    /// The size getSize answers for an absent or unreadable image.
    static constexpr std::uint32_t NoSize = 0xFFFFFFFFu;
    /// The widest and the tallest picture that can be encoded as PNG (the form in which projects keep
    /// their pictures), in pixels.
    static constexpr std::uint32_t MaxPngSide = 1000000u;

    ImageFactory();
    ~ImageFactory();
    ImageFactory(ImageFactory const&) = delete;
    ImageFactory& operator=(ImageFactory const&) = delete;

    /// The store of the process.
    [[nodiscard]] static ImageFactory& DefaultFactory();
    /// The formats that pictures can be read from or written to.
    [[nodiscard]] static Buffer<ImageFormat> imageFormats();

    // --- Queries -------------------------------------------------------------------------------------
    [[nodiscard]] bool hasImage(String const& name) const;
    /// Width and height, read from the image header without decoding; NoSize in both when absent or
    /// unreadable.
    [[nodiscard]] Vector<2, std::uint32_t> getSize(String const& name) const;
    /// The recorded source file; empty when none.
    [[nodiscard]] File getFile(String const& name) const;
    /// When the image was last added or replaced; the invalid time when absent.
    [[nodiscard]] Time modifiedTime(String const& name) const;
    /// Whether any pixel is not fully opaque (decoding on first use); false when absent or not decodable.
    [[nodiscard]] bool hasTransparency(String const& name);
    /// Whether the file holds a picture the store can decode (by its content).
    [[nodiscard]] static bool canRead(File const& file);
    /// Width and height of the picture in the file, read from its header without decoding; NoSize in both
    /// when the file cannot be read or its header tells no size.
    [[nodiscard]] static Vector<2, std::uint32_t> getFileSize(File const& file);

    // --- Adding --------------------------------------------------------------------------------------
    /// Keeps the encoded bytes as given. With replace false an existing image stays (false returned).
    bool addImageCompressed(String const& name, Buffer<std::uint8_t> const& bytes, bool replace);
    /// Keeps the pixels; refuses (false) a byte count other than width × height × 4 and an empty image.
    bool addImageUncompressed(String const& name, Buffer<std::uint8_t> const& rgba,
                              Vector<2, std::uint32_t> const& size, bool replace);
    /// With load false records the source file only. With load true reads and decodes the file now and
    /// keeps it as the image (throws FileException when it cannot be read, "Image Error" when it does not
    /// decode; nothing changes then).
    bool addImageFile(String const& name, File const& file, bool load);

    // --- Reading -------------------------------------------------------------------------------------
    /// The image encoded as the extension (".png", ".jpg", ...) says: the stored bytes when they are of
    /// that format, else encoded from the pixels (the PNG form is kept). Empty when the image is absent.
    /// A side above MaxPngSide throws "Image Error" for PNG, naming the limit.
    [[nodiscard]] Buffer<std::uint8_t> getCompressed(String const& name, String const& extension);
    /// Size and pixels, decoded on first use; empty when the image is absent.
    [[nodiscard]] ImageData getImageData(String const& name);
    /// The pixels (RGBA, 4 bytes a pixel, rows packed); empty when the image is absent.
    [[nodiscard]] Buffer<std::uint8_t> getUncompressed(String const& name);
    /// Makes `to` a copy of `from` (replacing an image of that name); false, changing nothing, when `from`
    /// is absent.
    bool copyImage(String const& from, String const& to);
    /// Writes the image encoded by the file's extension (".png", ".ico", ".jpg", ...). The target is replaced
    /// only when complete: a temporary file beside it is synced and renamed. Throws for an absent image or
    /// an unknown extension ("Image Error") and FileException when writing fails (the old file stays).
    void writeToFile(String const& name, File const& file);

    // --- Locks ---------------------------------------------------------------------------------------
    [[nodiscard]] RLock readLock() const;
    [[nodiscard]] WLock writeLock() const;

  private:
    struct Entry;
    /// The entry's pixels, decoded when not yet; throws "Image Error". The caller holds the write lock.
    static void Decode(Entry& entry);

    RWLock* m_lock;
    Dictionary<String, std::unique_ptr<Entry>> m_images;
};
} // namespace KALTO
