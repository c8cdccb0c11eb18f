/*
 * Turns names into pixmaps for the icon manager and carries pixel data between Qt images and the
 * image store. resolve() enters what resolvePixmap() finds, and both sources, stored images and
 * project file icons, pass through Convert(ImageData) on the way. A null image or pixmap is the
 * one failure signal, so exceptions end inside resolvePixmap(). SaveToImageFactory() goes the
 * opposite way and fills the same process-wide store that resolvePixmap() searches first.
 */
#include "ScenePanels/Icons/DesignPixmapResolver.h"

#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Images/ImageFactory.h"

#include <algorithm>
#include <cstring>

namespace KALTO
{
UUID DesignPixmapResolver::Uuid()
{
    return UUID::CreateUUID("design_pixmap_resolver");
}

String DesignPixmapResolver::id() const
{
    String text;
    StringStream<UUID>::toString(Uuid(), text);
    return text;
}

// Looks at the name alone: a ".kto" path passes even when no such file exists, so resolve() can
// still return false afterwards.
bool DesignPixmapResolver::canPotentiallyResolve(String const& name) const
{
    return ImageFactory::DefaultFactory().hasImage(name) || name.endsWith(String(".kto"), false);
}

bool DesignPixmapResolver::resolve(String const& name, QIcon::Mode mode, QSize size,
                                   Dictionary<String, QPixmap>& pixmaps)
{
    QPixmap const pixmap = resolvePixmap(name, mode, size, pixmaps);
    if (pixmap.isNull())
        return false;
    // Entered only after the null check, so a failed name leaves no empty entry in the dictionary.
    pixmaps[name] = pixmap;
    return true;
}

QPixmap DesignPixmapResolver::resolvePixmap(String const& name, QIcon::Mode, QSize,
                                            Dictionary<String, QPixmap> const& cache) const
{
    try
    {
        // The store is asked first, so a stored image whose id happens to end in ".kto" wins over
        // a file of that name.
        ImageFactory& store = ImageFactory::DefaultFactory();
        if (store.hasImage(name))
            return QPixmap::fromImage(Convert(store.getImageData(name)));
        if (!name.endsWith(String(".kto"), false))
            return QPixmap();
        File const file(name);
        if (!file.exists())
            return QPixmap();
        ImageFactory local;
        // The reader fills the local store and returns the icon's id; that id, not the file path,
        // is the key for the cache and for the local store.
        String const icon = KTOFactory::ReadIcon(file, local);
        auto const cached = cache.find(icon);
        if (cached != cache.end())
            return cached->second;
        if (!local.hasImage(icon))
            return QPixmap();
        return QPixmap::fromImage(Convert(local.getImageData(icon)));
    }
    catch (...)
    {
        // Damaged, too new or too large project files, and failed allocations alike: no picture.
        return QPixmap();
    }
}

void DesignPixmapResolver::SaveToImageFactory(String const& image_id, QImage const& image)
{
    QImage const rgba =
        image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    std::uint64_t const row_bytes = static_cast<std::uint64_t>(rgba.width()) * 4u;
    std::uint64_t const total = row_bytes * static_cast<std::uint64_t>(rgba.height());
    // The buffer takes a 32-bit size, hence the 64-bit arithmetic before the cast. An image of
    // 40000 × 30000 needs 4,800,000,000 bytes and is not stored.
    if (rgba.isNull() || total == 0 || total > 0xFFFFFFFFull)
        return;
    Buffer<std::uint8_t> bytes;
    bytes.setSize(static_cast<std::uint32_t>(total));
    // Rows of an image on a foreign buffer may be padded: copy each row's pixels alone.
    for (int row = 0; row < rgba.height(); ++row)
        std::memcpy(bytes.data() + row_bytes * static_cast<std::uint64_t>(row), rgba.constScanLine(row), row_bytes);
    Vector<2, std::uint32_t> size;
    size[0] = static_cast<std::uint32_t>(rgba.width());
    size[1] = static_cast<std::uint32_t>(rgba.height());
    ImageFactory::DefaultFactory().addImageUncompressed(image_id, bytes, size, true);
}

ImageData DesignPixmapResolver::Convert(String const& image_id, QImage const& image)
{
    SaveToImageFactory(image_id, image);
    return ImageFactory::DefaultFactory().getImageData(image_id);
}

QImage DesignPixmapResolver::Convert(ImageData const& data)
{
    // QImage takes signed int dimensions, so larger values must be turned away before the casts
    // below.
    if (data.size[0] == 0 || data.size[1] == 0 || data.size[0] > 0x7FFFFFFFu || data.size[1] > 0x7FFFFFFFu)
        return QImage();
    QImage image(static_cast<int>(data.size[0]), static_cast<int>(data.size[1]), QImage::Format_RGBA8888);
    if (image.isNull())
        return QImage();
    std::uint64_t const row_bytes = static_cast<std::uint64_t>(data.size[0]) * 4u;
    std::uint64_t const capacity = row_bytes * data.size[1];
    // The smaller of both sizes keeps the copy inside both buffers: for 2 × 2 pixels at most 16
    // bytes are taken from a 20-byte buffer.
    std::uint64_t const available = std::min<std::uint64_t>(data.rgba.size(), capacity);
    // Without padding at the line ends both layouts agree and one copy does; otherwise each row
    // goes to its own scan line.
    if (static_cast<std::uint64_t>(image.bytesPerLine()) == row_bytes)
    {
        std::memcpy(image.bits(), data.rgba.data(), available);
        return image;
    }
    for (std::uint64_t offset = 0, row = 0; offset < available; offset += row_bytes, ++row)
        std::memcpy(image.scanLine(static_cast<int>(row)), data.rgba.data() + offset,
                    std::min<std::uint64_t>(row_bytes, available - offset));
    return image;
}
} // namespace KALTO
