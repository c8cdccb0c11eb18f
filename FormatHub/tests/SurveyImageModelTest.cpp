/*
 * Checks that pictures go in and out of a lookup as image models: which formats are offered, what
 * an import creates, which selections can be exported, and the size limit at import. Input files
 * are made on the fly in pictures/ under the test root, either as a real 2 x 2 picture through the
 * shared ImageFactory or as a tiny hand-built BMP that only claims a large size. Each import goes
 * into a lookup local to the test, and later steps work with the ids that the read left in its
 * request.
 */
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "FormatHub/Survey/ImageModelFactory.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/ImageModel.h"
#include "TestFolders.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Registers a small picture in the default ImageFactory under a fixed key, then writes the picture
// of that key to the file and returns its path. The key in both calls has to be the same.
std::string ImagePicture(char const* name)
{
    std::string const folder = FormatHubTest::Root() + "pictures/";
    File(folder.c_str()).create(false);
    Buffer<std::uint8_t> rgba;
    // 2 x 2 pixels of 4 channels need 16 bytes; the values run from 0 to 150, so each fits in a
    // byte.
    for (unsigned i = 0; i < 16; ++i)
        rgba.add(std::uint8_t(i * 10));
    ImageFactory::DefaultFactory().addImageUncompressed("image model test", rgba, Vector<2, std::uint32_t>(2u, 2u),
                                                        true);
    std::string const path = folder + name;
    ImageFactory::DefaultFactory().writeToFile("image model test", File(path.c_str()));
    return path;
}

/// A 58-byte BMP of the size: 24 bits a pixel with the data of the first pixels only, which the reader
/// fills up as black.
std::string ShortBMP(char const* name, std::int32_t width, std::int32_t height)
{
    std::string const folder = FormatHubTest::Root() + "pictures/";
    File(folder.c_str()).create(false);
    // The bytes not set here are zero, so the header fields that are left out below read as 0.
    unsigned char bytes[58] = {'B', 'M'};
    // Writes the low bytes of the value in little-endian order, as BMP headers need: 1000001 is
    // 0xF4241 and becomes 41 42 0F 00. The caller has to keep at + length within the 58 bytes.
    auto put = [&bytes](std::size_t at, std::uint32_t value, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(2, 58, 4);
    // Pixel data starts after the 14-byte file header and the 40-byte info header, at 54. The 4
    // bytes left hold one 3-byte pixel padded to a multiple of four, which is the data length put
    // at 34.
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, 4, 4);
    std::string const path = folder + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(bytes), sizeof bytes);
    return path;
}
} // namespace

TEST(ImageModelFactoryTest, FormatsAreTheStoresForBothDirections)
{
    ImageModelFactory factory;
    Buffer<FileFormat> reading;
    Buffer<FileFormat> writing;
    factory.getSupportedFormats(reading, true);
    factory.getSupportedFormats(writing, false);
    ASSERT_EQ(reading.size(), ImageFactory::imageFormats().size());
    ASSERT_EQ(reading.size(), writing.size());
    for (std::uint32_t i = 0; i < reading.size(); ++i)
    {
        EXPECT_TRUE(reading[i].id == writing[i].id);
        EXPECT_EQ(reading[i].icon, String("image"));
        // The id is derived from the store's format name, so it stays the same as long as the name
        // does. Reading and writing lists have to agree in both order and ids.
        EXPECT_TRUE(reading[i].id ==
                    UUID::CreateUUID((String("Image ") + ImageFactory::imageFormats()[i].name).c_str()));
        // Any of the store's formats can be asked for, whatever its flags.
        FactoryParameters request(File("x"), reading[i], "default");
        EXPECT_TRUE(factory.canWrite(request));
    }
    // The id is made from a name that no format has, and that is enough for a refusal; the file
    // name plays no part in this pair of checks.
    FactoryParameters other(File("x"), FileFormat(UUID::CreateUUID("not a picture")), "default");
    EXPECT_FALSE(factory.canWrite(other));
}

TEST(ImageModelFactoryTest, ImportMakesOneNamedImageObjectAndExportNeedsExactlyOne)
{
    std::string const path = ImagePicture("site_photo.png");
    ImageModelFactory factory;
    DesignObjectLookup lookup;
    FactoryParameters reading(File(path.c_str()), ImageModelFactory::ImageFormats()[0], "default");
    reading.lookup = &lookup;
    ASSERT_TRUE(factory.canRead(reading));
    ASSERT_TRUE(factory.readFile(reading));
    ASSERT_EQ(reading.ids.size(), 1u);
    EXPECT_EQ(reading.options.geo_reference_behavior, GeoReferenceProperties(4));
    Model const image = lookup.model(reading.ids[0]);
    ASSERT_TRUE(image.isOfType(ImageModel::TypeName()));
    // The object is named after the file, without folder and extension.
    EXPECT_EQ(image.displayName(), String("site_photo"));

    // A second import of the same file adds another object with its own id, which gives two images
    // to select.
    FactoryParameters second(File(path.c_str()), ImageModelFactory::ImageFormats()[0], "default");
    second.lookup = &lookup;
    factory.readFile(second);
    Buffer<UUID> both;
    both.add(reading.ids[0]);
    both.add(second.ids[0]);
    Buffer<FileFormat> offered;
    // With two images selected no format is offered, since one picture file holds one image.
    factory.getSupportedFormats(offered, &lookup, both);
    EXPECT_TRUE(offered.isEmpty());
    Buffer<UUID> mixed;
    // An unknown id is put first, so the filter has to skip it and keep the first real image
    // instead of just taking the first entry.
    mixed.add(UUID::CreateUUID("nothing"));
    mixed.addAll(both);
    Buffer<UUID> const kept = factory.filterModelsToExport(mixed, &lookup, FileFormat());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0] == reading.ids[0]);

    std::string const out = FormatHubTest::Root() + "pictures/saved.png";
    FactoryParameters writing(File(out.c_str()), ImageModelFactory::ImageFormats()[0], "default");
    writing.lookup = &lookup;
    writing.ids = both;
    // The same request is refused while it lists two images, without creating a file, and goes
    // through once one id is removed. The count is the only difference between the two calls.
    EXPECT_FALSE(factory.writeFile(writing));
    EXPECT_FALSE(File(out.c_str()).exists());
    writing.ids.removeLast();
    EXPECT_TRUE(factory.writeFile(writing));
    EXPECT_TRUE(File(out.c_str()).exists());
}

// A project keeps its pictures as PNG, which holds at most 1 000 000 pixels a side: a larger picture is
// refused at import, naming the limit, and nothing is added; one at the limit imports and exports.
TEST(ImageModelFactoryTest, PictureTooLargeToStoreIsRefusedAtImport)
{
    struct Case
    {
        char const* name;
        std::int32_t width;
        std::int32_t height;
        bool imports;
    };
    // The limit holds for each side by itself: 1000001 is one pixel too many in width or in
    // height, and 1000000 is still accepted.
    for (Case const& c : {Case{"wide.bmp", 1000001, 1, false}, Case{"tall.bmp", 1, 1000001, false},
                          Case{"widest.bmp", 1000000, 1, true}})
    {
        SCOPED_TRACE(c.name);
        std::string const path = ShortBMP(c.name, c.width, c.height);
        ImageModelFactory factory;
        // A new lookup for each case, so the check that no image model was added is not blurred by
        // the case before.
        DesignObjectLookup lookup;
        // The same first format is asked for with BMP files here and with a PNG file in the test
        // above, so the import must not depend on the format matching the file.
        FactoryParameters reading(File(path.c_str()), ImageModelFactory::ImageFormats()[0], "default");
        reading.lookup = &lookup;
        if (!c.imports)
        {
            try
            {
                factory.readFile(reading);
                // Records the failure without leaving the test, so the checks after the try block
                // and the other cases still run.
                ADD_FAILURE() << "imported";
            }
            catch (Exception const& error)
            {
                std::string const message = error.message().translation().c_str();
                EXPECT_NE(message.find("1000000 pixels"), std::string::npos) << message;
                EXPECT_NE(message.find(c.name), std::string::npos) << message;
            }
            EXPECT_TRUE(reading.ids.isEmpty());
            EXPECT_TRUE(lookup.getModelIDsByType(ImageModel::TypeName()).isEmpty());
            continue;
        }
        ASSERT_TRUE(factory.readFile(reading));
        ASSERT_EQ(reading.ids.size(), 1u);
        std::string const out = FormatHubTest::Root() + "pictures/widest_saved.png";
        FactoryParameters writing(File(out.c_str()), ImageModelFactory::ImageFormats()[0], "default");
        writing.lookup = &lookup;
        writing.ids = reading.ids;
        EXPECT_TRUE(factory.writeFile(writing));
        // The size is taken from the saved file, so the picture at the limit must be written at
        // full width and not scaled down.
        EXPECT_EQ(ImageFactory::getFileSize(File(out.c_str())), (Vector<2, std::uint32_t>(1000000u, 1u)));
    }
}
