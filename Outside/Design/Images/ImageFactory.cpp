/*
 * Keeps named pictures in memory and converts between encoded bytes and RGBA pixels through Qt's
 * image readers and writers. An entry is filled with encoded bytes, with pixels or from a file;
 * the other form is made on first request and kept in the entry, so reading methods that may
 * decode take the write lock. Adding a picture resets the derived forms, which must never outlive
 * the data they came from. Saving takes the encoded bytes under the lock and then writes them
 * through a temporary file that is renamed over the target.
 */
#include "Outside/Design/Images/ImageFactory.h"

#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Platform/FileSystem.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RWLock.h"
#include "Base/Time/Time.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <cerrno>
#include <cstring>

namespace KALTO
{
using Bytes = Buffer<std::uint8_t>;

// One named picture. Encoded bytes and pixels may both be present, and then show the same picture;
// an entry with neither can still carry a file.
struct ImageFactory::Entry
{
    /// The bytes as given; empty when the image came as pixels.
    Bytes encoded;
    /// The lower-case format of the encoded bytes ("png", "jpeg"), empty when unknown.
    QByteArray encoded_format;
    /// The PNG made from the pixels when the encoded bytes are not PNG.
    Bytes png;
    // Given by addImageUncompressed or filled by Decode; once it is non-empty, Decode returns at
    // once and getSize answers from it.
    ImageData pixels;
    File file;
    /// When the picture was last added or replaced.
    Time modified;

    // False for an entry that only had its file recorded by addImageFile, which the queries then
    // treat like a missing picture. The PNG is not asked, since it is only ever made from the
    // pixels.
    [[nodiscard]] bool hasImage() const { return !encoded.isEmpty() || !pixels.isEmpty(); }
};

namespace
{
// The English wording is used twice, as the text and as the source of its label, so rewording a
// message also changes what its label is derived from.
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

Exception ImageError(TranslatedString const& message)
{
    return Exception(Text("Image Error"), message);
}

QByteArray AsByteArray(Bytes const& bytes)
{
    // A view without copying; the bytes outlive every reader made here.
    return QByteArray::fromRawData(reinterpret_cast<char const*>(bytes.data()), qsizetype(bytes.size()));
}

Bytes ToBytes(QByteArray const& data)
{
    Bytes bytes;
    bytes.setSize(std::uint32_t(data.size()));
    if (data.size() > 0)
        std::memcpy(bytes.data(), data.constData(), std::size_t(data.size()));
    return bytes;
}

/// The lower-case Qt format of a file extension (with its dot); empty when no writer knows it.
QByteArray FormatOfExtension(String const& extension)
{
    String ext = extension.toLower();
    if (ext.beginsWith("."))
        ext = ext.substr(1);
    if (ext.isEmpty())
        return {};
    QByteArray format(ext.c_str());
    // Both spellings must end up as the name the reader reports for encoded bytes, because
    // getCompressed compares the two: ".JPG" becomes "jpg", then "jpeg", and matches stored JPEG
    // bytes.
    if (format == "jpg")
        format = "jpeg";
    else if (format == "tif")
        format = "tiff";
    if (!QImageWriter::supportedImageFormats().contains(format))
        return {};
    return format;
}

// The image refers to the pixels without copying them, so the data must stay alive and unchanged
// while it is used. The explicit row length of width × 4 matches the packed rows of ImageData.
QImage WrapPixels(ImageData const& data)
{
    return QImage(data.rgba.data(), int(data.size[0]), int(data.size[1]), int(data.size[0]) * 4,
                  QImage::Format_RGBA8888);
}

Bytes Encode(ImageData const& data, QByteArray const& format)
{
    // The icon header holds each side in one byte; the writer would wrap larger sides silently.
    if (format == "ico" && (data.size[0] > 256 || data.size[1] > 256))
        throw ImageError(Text("An icon is at most 256 × 256 pixels"));
    // The PNG writer refuses larger sides with no reason worth showing.
    if (format == "png" && (data.size[0] > ImageFactory::MaxPngSide || data.size[1] > ImageFactory::MaxPngSide))
        throw ImageError(Text("The image is [width] × [height] pixels; a PNG picture is at most [limit] pixels "
                              "wide and high")
                             .replace("[width]", String(static_cast<unsigned long long>(data.size[0])))
                             .replace("[height]", String(static_cast<unsigned long long>(data.size[1])))
                             .replace("[limit]", String(static_cast<unsigned long long>(ImageFactory::MaxPngSide))));
    QImage image = WrapPixels(data);
    // JPEG has no alpha; the writer would otherwise drop it in its own way.
    if (format == "jpeg")
        image = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        throw ImageError(Text("The image could not be encoded as [format]: [reason]")
                             .replace("[format]", String(format.constData()))
                             .replace("[reason]", String(writer.errorString().toUtf8().constData())));
    return ToBytes(out);
}

QByteArray FormatOfBytes(Bytes const& bytes)
{
    // QBuffer keeps a pointer to the byte array, so the view has to be a named local declared
    // ahead of the buffer.
    QByteArray view = AsByteArray(bytes);
    QBuffer buffer(&view);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // With no format passed in, the reader detects it from the content; unrecognised bytes give an
    // empty name.
    return reader.format().toLower();
}

// Replaces the target in one step: the bytes go to a temporary file beside it, which is renamed
// only after a complete write and close. A failure before the rename leaves an existing target as
// it was.
void WriteAtomically(File const& file, Bytes const& bytes)
{
    String const target = file.getPath();
    // The temporary name extends the full target path, as in "a.png" followed by a time and
    // ".tmp", so both lie in the same folder and the rename does not have to cross file systems.
    String temporary = target;
    temporary.append(".");
    temporary.append(String(static_cast<unsigned long long>(Time::SystemTime().time())));
    temporary.append(".tmp");
    int error = 0;
    std::FILE* stream = Platform::CreateExclusiveStream(temporary.c_str(), "wb", target.c_str(), error);
    if (!stream)
        throw FileException(file, Text("The image file could not be created"), FileException::FILE_CREATION_FAILED);
    bool written = bytes.isEmpty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // The close result counts as much as the write, since buffered data may fail to reach the file
    // only at this point.
    error = Platform::CloseStreamDurably(stream);
    if (written && error == 0)
        error = Platform::RenameEntry(temporary.c_str(), target.c_str());
    if (!written || error != 0)
    {
        Platform::RemoveEntry(temporary.c_str());
        throw FileException(file, Text("The image file could not be written"), FileException::FILE_CREATION_FAILED);
    }
    Platform::SyncParentFolder(target.c_str());
}
} // namespace

ImageFactory::ImageFactory() : m_lock(RWLock::getEntry(this)) {}

ImageFactory::~ImageFactory() = default;

ImageFactory& ImageFactory::DefaultFactory()
{
    static ImageFactory factory;
    return factory;
}

Buffer<ImageFormat> ImageFactory::imageFormats()
{
    QList<QByteArray> const readable = QImageReader::supportedImageFormats();
    QList<QByteArray> const writable = QImageWriter::supportedImageFormats();
    // Readable formats come first in the result; those that can only be written follow.
    QList<QByteArray> all = readable;
    for (QByteArray const& format : writable)
    {
        if (!all.contains(format))
            all.append(format);
    }
    Buffer<ImageFormat> formats;
    for (QByteArray const& format : all)
    {
        // Aliases that have a format of their own in the list.
        if (format == "jpg" || format == "tif")
            continue;
        ImageFormat record;
        record.name = String(format.toUpper().constData());
        if (format == "jpeg")
        {
            record.extensions.add(String(".jpg"));
            record.extensions.add(String(".jpeg"));
        }
        else if (format == "tiff")
        {
            record.extensions.add(String(".tif"));
            record.extensions.add(String(".tiff"));
        }
        else
        {
            String extension(".");
            extension.append(String(format.constData()));
            record.extensions.add(extension);
        }
        record.read = readable.contains(format);
        record.write = writable.contains(format);
        formats.add(record);
    }
    return formats;
}

// --- Queries -----------------------------------------------------------------------------------------

bool ImageFactory::hasImage(String const& name) const
{
    RLock guard(*m_lock);
    auto found = m_images.find(name);
    return found != m_images.end() && found->second->hasImage();
}

// Both sides are NoSize when the name is unknown, has no picture, or its encoded bytes yield no
// valid size.
Vector<2, std::uint32_t> ImageFactory::getSize(String const& name) const
{
    RLock guard(*m_lock);
    Vector<2, std::uint32_t> const none(NoSize, NoSize);
    auto found = m_images.find(name);
    if (found == m_images.end())
        return none;
    Entry const& entry = *found->second;
    if (!entry.pixels.isEmpty())
        return entry.pixels.size;
    if (entry.encoded.isEmpty())
        return none;
    QByteArray view = AsByteArray(entry.encoded);
    QBuffer buffer(&view);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks the reader for the size instead of decoding the picture, so the entry stays unchanged
    // and the read lock is enough.
    QSize const size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return none;
    return Vector<2, std::uint32_t>(std::uint32_t(size.width()), std::uint32_t(size.height()));
}

// An entry without a picture still returns its recorded file; an unknown name gives a default
// File.
File ImageFactory::getFile(String const& name) const
{
    RLock guard(*m_lock);
    auto found = m_images.find(name);
    return found == m_images.end() ? File() : found->second->file;
}

// --- Adding ------------------------------------------------------------------------------------------

bool ImageFactory::addImageCompressed(String const& name, Bytes const& bytes, bool replace)
{
    if (bytes.isEmpty())
        return false;
    // Needs only the argument, so it runs before the lock is taken. Unrecognised bytes are still
    // stored, with an empty format, and fail later in Decode.
    QByteArray const format = FormatOfBytes(bytes);
    WLock guard(*m_lock);
    // The lookup inserts a null pointer for a new name. It must be filled before the lock is
    // released, because the other methods dereference what they find without a check.
    std::unique_ptr<Entry>& slot = m_images[name];
    if (!slot)
        slot = std::make_unique<Entry>();
    else if (slot->hasImage() && !replace)
        return false;
    Entry& entry = *slot;
    // Old pixels or an old PNG left here would be served in place of the new picture, as Decode
    // and getCompressed prefer what is already there. The recorded file is kept.
    entry.encoded = bytes;
    entry.encoded_format = format;
    entry.png.clear();
    entry.pixels = ImageData();
    entry.modified = Time::SystemTime();
    return true;
}

bool ImageFactory::addImageUncompressed(String const& name, Bytes const& rgba, Vector<2, std::uint32_t> const& size,
                                        bool replace)
{
    // Computed in 64 bits: 2 × 3 pixels need exactly 24 bytes, and a zero side gives 0 and is
    // refused. The width limit keeps a row within int, as 0x1FFFFFFF × 4 is 0x7FFFFFFC.
    std::uint64_t const expected = std::uint64_t(size[0]) * size[1] * 4;
    // QImage addresses rows with int: larger images cannot be encoded.
    if (expected == 0 || expected != rgba.size() || size[0] > 0x1FFFFFFFu || size[1] > 0x7FFFFFFFu)
        return false;
    WLock guard(*m_lock);
    std::unique_ptr<Entry>& slot = m_images[name];
    if (!slot)
        slot = std::make_unique<Entry>();
    else if (slot->hasImage() && !replace)
        return false;
    Entry& entry = *slot;
    entry.encoded.clear();
    entry.encoded_format.clear();
    entry.png.clear();
    entry.pixels.size = size;
    entry.pixels.rgba = rgba;
    entry.modified = Time::SystemTime();
    return true;
}

bool ImageFactory::addImageFile(String const& name, File const& file, bool load)
{
    // Without loading, only the file is recorded: it need not exist, and a picture already held
    // under the name keeps its data and its time.
    if (!load)
    {
        WLock guard(*m_lock);
        std::unique_ptr<Entry>& slot = m_images[name];
        if (!slot)
            slot = std::make_unique<Entry>();
        slot->file = file;
        return true;
    }
    file.throwIfNotExist();
    File source = file;
    Bytes const bytes = source.getData();
    // Decoded before anything is stored, so a bad file changes nothing.
    Entry loaded;
    loaded.encoded = bytes;
    loaded.encoded_format = FormatOfBytes(bytes);
    Decode(loaded);
    loaded.file = file;
    loaded.modified = Time::SystemTime();
    // Reading and decoding worked on a local entry, so the lock covers just the exchange. Unlike
    // the other adding methods, this one replaces an existing picture without asking.
    WLock guard(*m_lock);
    std::unique_ptr<Entry>& slot = m_images[name];
    slot = std::make_unique<Entry>(std::move(loaded));
    return true;
}

// --- Reading -----------------------------------------------------------------------------------------

void ImageFactory::Decode(Entry& entry)
{
    // Callers hold the write lock or own the entry, since the pixels are stored in it. The encoded
    // bytes stay, so getCompressed can still return them untouched.
    if (!entry.pixels.isEmpty())
        return;
    if (entry.encoded.isEmpty())
        throw ImageError(Text("The image holds no picture"));
    QByteArray view = AsByteArray(entry.encoded);
    QBuffer buffer(&view);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw ImageError(Text("The image could not be decoded: [reason]")
                             .replace("[reason]", String(reader.errorString().toUtf8().constData())));
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        throw ImageError(Text("The image could not be converted to RGBA pixels"));
    std::uint32_t const width = std::uint32_t(image.width());
    std::uint32_t const height = std::uint32_t(image.height());
    // Kept in 64 bits so the check below sees the true size: 40000 × 30000 pixels need
    // 4,800,000,000 bytes, more than a 32-bit buffer size can express.
    std::uint64_t const row = std::uint64_t(width) * 4;
    if (row * height > 0xFFFFFFFFull)
        throw ImageError(Text("The image is too large"));
    ImageData data;
    data.size = Vector<2, std::uint32_t>(width, height);
    data.rgba.setSize(std::uint32_t(row * height));
    // Copying line by line packs the rows whatever stride the QImage uses.
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(data.rgba.data() + row * y, image.constScanLine(int(y)), std::size_t(row));
    // Stored last, so an exception above leaves the entry without half-filled pixels.
    entry.pixels = std::move(data);
}

Bytes ImageFactory::getCompressed(String const& name, String const& extension)
{
    QByteArray const format = FormatOfExtension(extension);
    // A write lock, because decoding and the PNG kept below change the entry.
    WLock guard(*m_lock);
    auto found = m_images.find(name);
    if (found == m_images.end() || !found->second->hasImage())
        return {};
    Entry& entry = *found->second;
    // Checked after the lookup: a missing picture returns empty bytes even for an unknown
    // extension.
    if (format.isEmpty())
        throw ImageError(Text("Unknown image format [extension]").replace("[extension]", extension));
    // Bytes already in the wanted format are returned as given, which avoids a second lossy pass
    // for JPEG.
    if (!entry.encoded.isEmpty() && entry.encoded_format == format)
        return entry.encoded;
    if (format == "png" && !entry.png.isEmpty())
        return entry.png;
    Decode(entry);
    Bytes encoded = Encode(entry.pixels, format);
    if (format == "png")
        entry.png = encoded;
    return encoded;
}

ImageData ImageFactory::getImageData(String const& name)
{
    WLock guard(*m_lock);
    auto found = m_images.find(name);
    if (found == m_images.end() || !found->second->hasImage())
        return {};
    Decode(*found->second);
    return found->second->pixels;
}

Bytes ImageFactory::getUncompressed(String const& name)
{
    return getImageData(name).rgba;
}

bool ImageFactory::copyImage(String const& from, String const& to)
{
    WLock guard(*m_lock);
    auto found = m_images.find(from);
    if (found == m_images.end() || !found->second->hasImage())
        return false;
    // Tested after the lookup, so copying a missing picture onto itself still returns false;
    // otherwise the entry and its time stay as they are.
    if (from == to)
        return true;
    // Takes the file and the derived forms along, and replaces any picture already held under the
    // target name.
    auto copy = std::make_unique<Entry>(*found->second);
    copy->modified = Time::SystemTime();
    m_images[to] = std::move(copy);
    return true;
}

Time ImageFactory::modifiedTime(String const& name) const
{
    RLock guard(*m_lock);
    auto found = m_images.find(name);
    if (found == m_images.end() || !found->second->hasImage())
        return Time();
    return found->second->modified;
}

bool ImageFactory::hasTransparency(String const& name)
{
    WLock guard(*m_lock);
    auto found = m_images.find(name);
    if (found == m_images.end() || !found->second->hasImage())
        return false;
    try
    {
        // A picture that cannot be decoded counts as having no transparency instead of raising an
        // error.
        Decode(*found->second);
    }
    catch (Exception const&)
    {
        return false;
    }
    Bytes const& rgba = found->second->pixels.rgba;
    // Alpha is the fourth byte of each pixel, so the loop visits bytes 3, 7, 11 and so on, and
    // stops at the first value below 255.
    for (std::uint32_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255)
            return true;
    return false;
}

bool ImageFactory::canRead(File const& file)
{
    // Looks at the file on disk only; the stored pictures and the lock are not involved.
    QImageReader reader(QString::fromUtf8(file.getPath().c_str()));
    return reader.canRead();
}

Vector<2, std::uint32_t> ImageFactory::getFileSize(File const& file)
{
    QImageReader reader(QString::fromUtf8(file.getPath().c_str()));
    QSize const size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return Vector<2, std::uint32_t>(NoSize, NoSize);
    return Vector<2, std::uint32_t>(std::uint32_t(size.width()), std::uint32_t(size.height()));
}

void ImageFactory::writeToFile(String const& name, File const& file)
{
    String const extension = file.getPath(File::EXTENSION);
    // Refused before the lock is taken and before anything is created on disk.
    if (FormatOfExtension(extension).isEmpty())
        throw ImageError(Text("Unknown image format [extension]").replace("[extension]", extension));
    Bytes bytes;
    {
        // Held across both calls so that the picture cannot change between the test and the
        // encoding. Both calls lock again on the same thread, so this depends on the lock allowing
        // nesting.
        WLock guard(*m_lock);
        if (!hasImage(name))
            throw ImageError(Text("There is no image named [name]").replace("[name]", name));
        bytes = getCompressed(name, extension);
    }
    // Runs after the lock is released, so slow disk work does not hold up other users of the
    // factory.
    WriteAtomically(file, bytes);
}

// --- Locks -------------------------------------------------------------------------------------------

RLock ImageFactory::readLock() const
{
    return RLock(*m_lock);
}

WLock ImageFactory::writeLock() const
{
    // Lets a caller group several calls under one guard. getCompressed, getImageData and
    // hasTransparency also ask for the write lock, although they look like plain reads.
    return WLock(*m_lock);
}
} // namespace KALTO
