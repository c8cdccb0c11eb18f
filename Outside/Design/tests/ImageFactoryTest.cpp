/*
 * Checks an image store that keeps pictures by name, either as raw RGBA pixels or as encoded
 * bytes, and converts between the two on request. The helpers make a known pixel pattern, encode
 * it with Qt and read written files back, so results can be compared byte for byte. The tests
 * follow an image from being added, through size, pixel and encoded queries, to a file on disk.
 * They also cover refusals, absent names and failures, after which stored images and existing
 * files must be as they were.
 */
#include "Outside/Design/Images/ImageFactory.h"

#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Design/tests/DesignGuiSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;

namespace
{
using Bytes = Buffer<std::uint8_t>;
using Size = Vector<2, std::uint32_t>;

/// The image plugins (ICO, JPEG) are found through the application object.
void EnsureApplication()
{
    // A GUI application, so that tests of text outlines can run in the same program.
    KALTO::Testing::EnsureDesignGuiApplication();
}

/// An opaque picture whose every pixel differs from its neighbours.
Bytes Pattern(std::uint32_t width, std::uint32_t height)
{
    Bytes rgba;
    rgba.setSize(width * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            std::uint8_t* p = rgba.data() + (y * width + x) * 4;
            // The value wraps at 256, so in a picture 300 pixels wide column 64 has red 0 again.
            // Neighbours still differ by 4, which is enough to notice shifted pixels.
            p[0] = std::uint8_t(x * 4);
            p[1] = std::uint8_t(y * 4);
            p[2] = std::uint8_t((x + y) * 2);
            p[3] = 255;
        }
    }
    return rgba;
}

Bytes PngOf(Bytes const& rgba, std::uint32_t width, std::uint32_t height)
{
    // The image refers to the caller's pixels without copying them, so rgba has to stay alive
    // until the writer is done.
    QImage const image(rgba.data(), int(width), int(height), int(width * 4), QImage::Format_RGBA8888);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(1);
    EXPECT_TRUE(writer.write(image));
    // The encoded data lives in a local byte array, so it is copied into the buffer type that the
    // store takes.
    Bytes bytes;
    bytes.setSize(std::uint32_t(out.size()));
    std::memcpy(bytes.data(), out.constData(), std::size_t(out.size()));
    return bytes;
}

QImage ReadBack(std::string const& path)
{
    QImageReader reader(QString::fromStdString(path));
    // Brings whatever format the file decodes to into the byte order of Pattern. An unreadable
    // file gives a null image, which callers can test for.
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

// The dimensions come from the image, so rgba must hold at least that many pixels; compare the
// sizes first. Rows are compared one by one through the image's own scan lines.
bool SamePixels(QImage const& image, Bytes const& rgba)
{
    for (int y = 0; y < image.height(); ++y)
    {
        if (std::memcmp(image.constScanLine(y), rgba.data() + std::size_t(y) * image.width() * 4,
                        std::size_t(image.width()) * 4) != 0)
            return false;
    }
    return true;
}

bool Equal(Bytes const& a, Bytes const& b)
{
    // Two empty buffers are equal, and testing for that first keeps memcmp away from pointers that
    // may be null.
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}
} // namespace

TEST(ImageFactory, UncompressedImageIsWrittenAsPngAndIcoWithTheSamePixels)
{
    EnsureApplication();
    ScratchFolder folder;
    ImageFactory store;
    Bytes const pixels = Pattern(64, 64);
    ASSERT_TRUE(store.addImageUncompressed("icon", pixels, Size(64u, 64u), true));
    EXPECT_TRUE(store.hasImage("icon"));
    EXPECT_EQ(store.getSize("icon"), Size(64u, 64u));

    for (char const* name : {"preview.png", "preview.ico"})
    {
        std::string const path = folder / name;
        store.writeToFile("icon", File(path.c_str()));
        QImage const image = ReadBack(path);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.width(), 64) << name;
        EXPECT_EQ(image.height(), 64) << name;
        EXPECT_TRUE(SamePixels(image, pixels)) << name;
    }

    // JPEG loses detail, so only the size can be compared, not the pixels.
    std::string const jpeg = folder / "preview.jpg";
    store.writeToFile("icon", File(jpeg.c_str()));
    EXPECT_EQ(ReadBack(jpeg).size(), QSize(64, 64));

    ImageData const data = store.getImageData("icon");
    EXPECT_EQ(data.size, Size(64u, 64u));
    EXPECT_TRUE(Equal(data.rgba, pixels));
}

TEST(ImageFactory, CompressedBytesComeBackUnchangedAndDecodeOnUse)
{
    ImageFactory store;
    Bytes const pixels = Pattern(20, 10);
    Bytes const png = PngOf(pixels, 20, 10);
    ASSERT_TRUE(store.addImageCompressed("a", png, true));
    EXPECT_EQ(store.getSize("a"), Size(20u, 10u));
    // The bytes are handed out as they were given, not encoded anew, and the case of the extension
    // does not matter.
    EXPECT_TRUE(Equal(store.getCompressed("a", ".png"), png));
    EXPECT_TRUE(Equal(store.getCompressed("a", ".PNG"), png));

    ImageData const data = store.getImageData("a");
    EXPECT_EQ(data.size, Size(20u, 10u));
    EXPECT_TRUE(Equal(data.rgba, pixels));

    // Pixels turn into PNG once; the same bytes are handed out again.
    ASSERT_TRUE(store.addImageUncompressed("b", pixels, Size(20u, 10u), true));
    // Not compared with png: encoders with different settings may give different bytes for the
    // same pixels. What counts is that a second request returns the same bytes.
    Bytes const made = store.getCompressed("b", ".png");
    EXPECT_FALSE(made.isEmpty());
    EXPECT_TRUE(Equal(store.getCompressed("b", ".png"), made));
}

TEST(ImageFactory, AdditionsRespectReplaceAndRefuseWrongSizes)
{
    ImageFactory store;
    Bytes const small = Pattern(2, 2);
    Bytes const other = Pattern(3, 1);
    // The buffer holds 2 * 2 * 4 = 16 bytes, but a 3 by 2 picture needs 24.
    EXPECT_FALSE(store.addImageUncompressed("x", small, Size(3u, 2u), true));
    // An empty picture is refused even though zero bytes would match a size of 0 by 0.
    EXPECT_FALSE(store.addImageUncompressed("x", Bytes(), Size(0u, 0u), true));
    // A refused addition must not leave an entry under the name.
    EXPECT_FALSE(store.hasImage("x"));
    EXPECT_FALSE(store.addImageCompressed("x", Bytes(), true));

    // The last argument allows replacing. Without it an addition succeeds only while the name has
    // no image, so this one works and the next is refused whatever form the picture comes in.
    ASSERT_TRUE(store.addImageUncompressed("x", small, Size(2u, 2u), false));
    EXPECT_FALSE(store.addImageUncompressed("x", other, Size(3u, 1u), false));
    EXPECT_EQ(store.getSize("x"), Size(2u, 2u));
    EXPECT_FALSE(store.addImageCompressed("x", PngOf(other, 3, 1), false));
    EXPECT_EQ(store.getSize("x"), Size(2u, 2u));
    EXPECT_TRUE(store.addImageCompressed("x", PngOf(other, 3, 1), true));
    EXPECT_EQ(store.getSize("x"), Size(3u, 1u));
}

TEST(ImageFactory, AbsentImagesAnswerEmpty)
{
    ScratchFolder folder;
    ImageFactory store;
    // An unknown size is marked by NoSize in both components, so callers should compare with it
    // and not with zero.
    Size const none(ImageFactory::NoSize, ImageFactory::NoSize);
    EXPECT_FALSE(store.hasImage("none"));
    EXPECT_EQ(store.getSize("none"), none);
    EXPECT_TRUE(store.getCompressed("none", ".png").isEmpty());
    EXPECT_TRUE(store.getImageData("none").isEmpty());
    EXPECT_EQ(store.getFile("none"), File());
    // Queries for an absent name answer with empty values, but writing one throws, and no file may
    // be created on the way.
    EXPECT_THROW(store.writeToFile("none", File((folder / "none.png").c_str())), Exception);
    EXPECT_FALSE(File::doesFileExist((folder / "none.png").c_str()));
}

TEST(ImageFactory, UndecodableBytesGiveImageErrorAndChangeNothing)
{
    ScratchFolder folder;
    ImageFactory store;
    Bytes garbage;
    // The text starts like a PNG but holds no picture data after that.
    for (char c : std::string("\x89PNG\r\n\x1a\nnot really a picture"))
        garbage.add(std::uint8_t(c));
    // Encoded bytes are accepted without being decoded, so damage shows only on use. Asking for
    // the size then answers NoSize, while asking for the pixels throws.
    ASSERT_TRUE(store.addImageCompressed("bad", garbage, true));
    EXPECT_EQ(store.getSize("bad"), Size(ImageFactory::NoSize, ImageFactory::NoSize));
    try
    {
        (void)store.getImageData("bad");
        // Reached only when nothing was thrown. The explicit try block is needed because the title
        // of the exception is checked as well.
        ADD_FAILURE() << "no exception";
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(e.title().translation(), String("Image Error"));
    }
    // Another format needs the pixels, so decoding is tried and fails. The .png request below
    // needs no decoding and still works.
    EXPECT_THROW((void)store.getCompressed("bad", ".ico"), Exception);
    // The stored bytes stay as given.
    EXPECT_TRUE(Equal(store.getCompressed("bad", ".png"), garbage));
    std::string const target = folder / "bad.bmp";
    KALTO::Testing::WriteText(target, "old");
    EXPECT_THROW(store.writeToFile("bad", File(target.c_str())), Exception);
    // The old content proves that the target was not opened for writing before the picture could
    // be decoded and encoded.
    EXPECT_EQ(KALTO::Testing::ReadText(target), "old");
}

TEST(ImageFactory, WriteFailuresLeaveTheOldFile)
{
    EnsureApplication();
    ScratchFolder folder;
    ImageFactory store;
    // 300 pixels wide is too much for an icon but fine for a PNG, so the same image serves for the
    // failures and for the final success.
    ASSERT_TRUE(store.addImageUncompressed("big", Pattern(300, 2), Size(300u, 2u), true));
    std::string const target = folder / "kept.ico";
    KALTO::Testing::WriteText(target, "old");
    // An icon cannot be wider than 256 pixels.
    EXPECT_THROW(store.writeToFile("big", File(target.c_str())), Exception);
    EXPECT_EQ(KALTO::Testing::ReadText(target), "old");

    EXPECT_THROW(store.writeToFile("big", File((folder / "kept.unknown").c_str())), Exception);
    // A folder that does not exist is a file error and has its own exception type, unlike an
    // unknown extension.
    EXPECT_THROW(store.writeToFile("big", File((folder / "missing/a.png").c_str())), FileException);

    // The failed attempts must not have harmed the stored image: it can still be written.
    store.writeToFile("big", File((folder / "done.png").c_str()));
    EXPECT_EQ(ReadBack(folder / "done.png").size(), QSize(300, 2));
}

TEST(ImageFactory, SourceFilesAreOnlyRecordedUnlessLoaded)
{
    ScratchFolder folder;
    ImageFactory store;
    File const hint((folder / "never/there.png").c_str());
    // Without loading, the path is only noted, so a file that does not exist is accepted. The name
    // then has a file but no image.
    EXPECT_TRUE(store.addImageFile("p", hint, false));
    EXPECT_FALSE(store.hasImage("p"));
    EXPECT_EQ(store.getFile("p"), hint);
    // Bytes given afterwards keep the recorded file, as a project reader adds them.
    Bytes const png = PngOf(Pattern(4, 4), 4, 4);
    // Succeeds without permission to replace, because a recorded file alone does not count as an
    // image.
    EXPECT_TRUE(store.addImageCompressed("p", png, false));
    EXPECT_EQ(store.getFile("p"), hint);
    EXPECT_TRUE(store.hasImage("p"));

    std::string const path = folder / "real.png";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
    }
    // With loading asked for, the file is read during the call, so the pixels and the path are
    // both there afterwards.
    EXPECT_TRUE(store.addImageFile("q", File(path.c_str()), true));
    EXPECT_EQ(store.getImageData("q").size, Size(4u, 4u));
    EXPECT_EQ(store.getFile("q"), File(path.c_str()));

    std::string const broken = folder / "broken.png";
    KALTO::Testing::WriteText(broken, "nothing");
    EXPECT_THROW(store.addImageFile("q", File(broken.c_str()), true), Exception);
    // The failed load must not replace the path recorded earlier; it is set only once the new file
    // has proved readable.
    EXPECT_EQ(store.getFile("q"), File(path.c_str()));
    EXPECT_THROW(store.addImageFile("r", File((folder / "absent.png").c_str()), true), FileException);
    // A name whose first load failed stays without an image.
    EXPECT_FALSE(store.hasImage("r"));
}

TEST(ImageFactory, MembersWorkInsideTheWriteLockAndFormatsAreListed)
{
    // The default factory is one shared object, so the image added here stays in it after the
    // test. Allowing replacement lets the test run again in the same process.
    ImageFactory& store = ImageFactory::DefaultFactory();
    EXPECT_EQ(&store, &ImageFactory::DefaultFactory());
    {
        // This thread holds the write lock while it calls members that read and change the store.
        // They must not wait for a lock that their own caller holds, or the test would hang here.
        // The block ends the lock before the formats are listed.
        WLock lock = store.writeLock();
        ASSERT_TRUE(store.addImageUncompressed("locked", Pattern(2, 3), Size(2u, 3u), true));
        EXPECT_TRUE(store.hasImage("locked"));
        EXPECT_FALSE(store.getCompressed("locked", ".png").isEmpty());
        EXPECT_EQ(store.getImageData("locked").size, Size(2u, 3u));
    }
    bool png = false;
    for (ImageFormat const& format : ImageFactory::imageFormats())
    {
        if (format.name == String("PNG"))
        {
            // Requires that PNG can be both read and written and that .png is its first extension;
            // if no format has that name, the flag stays false.
            png = format.read && format.write && !format.extensions.isEmpty() && format.extensions[0] == String(".png");
        }
    }
    EXPECT_TRUE(png);
}

TEST(ImageFactory, CopyTimesPixelsTransparencyAndMissingNames)
{
    EnsureApplication();
    ScratchFolder folder;
    ImageFactory store;
    Bytes pixels = Pattern(4, 4);
    ASSERT_TRUE(store.addImageCompressed("opaque", PngOf(pixels, 4, 4), true));
    // Byte 7 is the alpha of the second pixel (1 * 4 + 3), so one pixel that is not opaque is
    // enough for transparency. The image named opaque was encoded before this change.
    pixels[7] = 10;
    ASSERT_TRUE(store.addImageUncompressed("clear", pixels, Size(4u, 4u), true));

    EXPECT_FALSE(store.hasTransparency("opaque"));
    EXPECT_TRUE(store.hasTransparency("clear"));
    // Compared with a fresh pattern, since pixels now holds the changed alpha.
    EXPECT_TRUE(Equal(store.getUncompressed("opaque"), Pattern(4, 4)));
    Time const made = store.modifiedTime("opaque");
    EXPECT_TRUE(made.isValid());

    ASSERT_TRUE(store.copyImage("clear", "copy"));
    EXPECT_TRUE(Equal(store.getUncompressed("copy"), pixels));
    // Strictly later: the copy must not share the time of the image added first.
    EXPECT_GT(store.modifiedTime("copy"), made);
    // A missing source is refused and leaves the target alone; the next line finds the earlier
    // copy still transparent.
    EXPECT_FALSE(store.copyImage("absent", "copy"));
    EXPECT_TRUE(store.hasTransparency("copy"));

    // A missing name: the invalid time, no bytes, no transparency.
    EXPECT_FALSE(store.modifiedTime("absent").isValid());
    EXPECT_TRUE(store.getUncompressed("absent").isEmpty());
    EXPECT_FALSE(store.hasTransparency("absent"));

    std::string const png = folder / "picture.png";
    store.writeToFile("opaque", File(png.c_str()));
    // The name ends in .png but the content is plain text, so canRead has to look into the file
    // and not at its extension. For a file that does not exist it answers false and does not
    // throw.
    std::string const text = folder / "notes.png";
    std::FILE* stream = std::fopen(text.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::fputs("not a picture", stream);
    std::fclose(stream);
    EXPECT_TRUE(ImageFactory::canRead(File(png.c_str())));
    EXPECT_FALSE(ImageFactory::canRead(File(text.c_str())));
    EXPECT_FALSE(ImageFactory::canRead(File((folder / "none.png").c_str())));
}
