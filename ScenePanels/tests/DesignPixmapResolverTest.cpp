// Pixmaps of image-store ids and of project files, and the conversions between Qt images and the store.
#include "ScenePanels/Icons/DesignPixmapResolver.h"

#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Scene.h"

#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
QImage Picture(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    image.setPixel(0, 0, qRgba(1, 2, 3, 255));
    return image;
}

/// Writes a project whose project scene shows the icon (none for an empty name).
void WriteProject(std::string const& path, String const& icon)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("Site")};
    scene.setType("project");
    if (!icon.isEmpty())
        scene.setProperty(DesignProperty::ICON, icon);
    (void)scene.getBounds();
    lookup.addScene(scene, false);
    FactoryParameters parameters(File(path.c_str()), KTOFactory::KTOFormat(), "default");
    parameters.lookup = &lookup;
    parameters.options = KTOFactory::DefaultFactory().defaultWriteOptions(parameters);
    parameters.ids = {scene.uuid()};
    ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(parameters));
}

QRgb Pixel(QPixmap const& pixmap, int x, int y)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}
} // namespace

TEST(DesignPixmapResolver, IdentityAndNames)
{
    DesignPixmapResolver resolver;
    EXPECT_EQ(DesignPixmapResolver::Uuid(), UUID::CreateUUID("design_pixmap_resolver"));
    EXPECT_EQ(resolver.id(), resolver.id());
    EXPECT_TRUE(resolver.canPotentiallyResolve("/somewhere/site.kto"));
    EXPECT_FALSE(resolver.canPotentiallyResolve("/somewhere/site.kto.png"));
    DesignPixmapResolver::SaveToImageFactory("resolver_known", Picture(3, 2, qRgba(9, 9, 9, 255)));
    EXPECT_TRUE(resolver.canPotentiallyResolve("resolver_known"));
}

TEST(DesignPixmapResolver, ConversionsKeepSizeAndPixels)
{
    QImage const image = Picture(5, 3, qRgba(200, 100, 50, 128));
    ImageData const data = DesignPixmapResolver::Convert("resolver_argb", image);
    ASSERT_EQ(data.size[0], 5u);
    ASSERT_EQ(data.size[1], 3u);
    ASSERT_EQ(data.rgba.size(), 5u * 3u * 4u);
    // ARGB32 pixels are stored in RGBA byte order.
    EXPECT_EQ(data.rgba[0], 1);
    EXPECT_EQ(data.rgba[1], 2);
    EXPECT_EQ(data.rgba[2], 3);
    EXPECT_EQ(data.rgba[3], 255);
    QImage const back = DesignPixmapResolver::Convert(data);
    EXPECT_EQ(back.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), image);

    // An image on a foreign buffer whose rows are padded keeps only the pixels of each row.
    std::vector<uchar> padded(3 * 20, 0xEE);
    QImage foreign(padded.data(), 3, 3, 20, QImage::Format_RGBA8888);
    foreign.fill(QColor(10, 20, 30, 255));
    ImageData const packed = DesignPixmapResolver::Convert("resolver_padded", foreign);
    ASSERT_EQ(packed.rgba.size(), 36u);
    for (std::uint32_t index = 0; index < packed.rgba.size(); index += 4)
        EXPECT_EQ(packed.rgba[index + 2], 30) << index;

    // Fewer bytes than the size asks: only those are copied; an empty size gives a null image.
    ImageData short_data;
    short_data.size[0] = 2;
    short_data.size[1] = 2;
    short_data.rgba = {1, 2, 3, 4};
    QImage const partial = DesignPixmapResolver::Convert(short_data);
    EXPECT_EQ(partial.size(), QSize(2, 2));
    EXPECT_EQ(std::memcmp(partial.constBits(), short_data.rgba.data(), 4), 0);
    EXPECT_TRUE(DesignPixmapResolver::Convert(ImageData()).isNull());
}

TEST(DesignPixmapResolver, ProjectFilesAndTheStore)
{
    ScratchFolder folder;
    DesignPixmapResolver resolver;
    Dictionary<String, QPixmap> cache;
    QSize const size(16, 16);

    DesignPixmapResolver::SaveToImageFactory("resolver_project_icon", Picture(4, 4, qRgba(0, 200, 0, 255)));
    std::string const with_icon = folder / "with_icon.kto";
    WriteProject(with_icon, "resolver_project_icon");
    std::string const without_icon = folder / "without_icon.kto";
    WriteProject(without_icon, String());
    // The store changes after the save: the file's own icon must come back.
    DesignPixmapResolver::SaveToImageFactory("resolver_project_icon", Picture(2, 2, qRgba(0, 0, 200, 255)));

    QPixmap const from_file = resolver.resolvePixmap(String(with_icon.c_str()), QIcon::Normal, size, cache);
    ASSERT_FALSE(from_file.isNull());
    EXPECT_EQ(from_file.size(), QSize(4, 4));
    EXPECT_EQ(Pixel(from_file, 2, 2), qRgba(0, 200, 0, 255));

    // A cached pixmap under the icon id wins over the file's icon; the cache is only read.
    QPixmap red(1, 1);
    red.fill(Qt::red);
    cache["resolver_project_icon"] = red;
    EXPECT_EQ(resolver.resolvePixmap(String(with_icon.c_str()), QIcon::Normal, size, cache).size(), QSize(1, 1));
    EXPECT_EQ(cache.size(), 1u);

    // Without an icon the name is "kalto": a cached pixmap of that name, else nothing.
    EXPECT_TRUE(resolver.resolvePixmap(String(without_icon.c_str()), QIcon::Normal, size, cache).isNull());
    cache["kalto"] = red;
    EXPECT_FALSE(resolver.resolvePixmap(String(without_icon.c_str()), QIcon::Normal, size, cache).isNull());
    cache.clear();

    // Missing, newer and cut files give a null pixmap.
    EXPECT_TRUE(resolver.resolvePixmap(String((folder / "missing.kto").c_str()), QIcon::Normal, size, cache).isNull());
    std::string bytes = ReadText(with_icon);
    std::string newer = bytes;
    std::uint64_t const future = KTOFactory::CurrentVersion() + 1;
    std::memcpy(newer.data() + 16, &future, 8);
    WriteText(folder / "newer.kto", newer);
    EXPECT_TRUE(resolver.resolvePixmap(String((folder / "newer.kto").c_str()), QIcon::Normal, size, cache).isNull());
    WriteText(folder / "cut.kto", bytes.substr(0, bytes.size() / 2));
    EXPECT_TRUE(resolver.resolvePixmap(String((folder / "cut.kto").c_str()), QIcon::Normal, size, cache).isNull());

    // A store id that is also a project path resolves from the store without reading the file.
    String const both((folder / "both.kto").c_str());
    WriteText(folder / "both.kto", "not a project file");
    DesignPixmapResolver::SaveToImageFactory(both, Picture(3, 3, qRgba(5, 5, 5, 255)));
    EXPECT_EQ(resolver.resolvePixmap(both, QIcon::Normal, size, cache).size(), QSize(3, 3));

    // Through the icon manager's interface the pixmap is entered under the name.
    Dictionary<String, QPixmap> pixmaps;
    EXPECT_TRUE(resolver.resolve(String(with_icon.c_str()), QIcon::Normal, size, pixmaps));
    EXPECT_EQ(pixmaps.count(String(with_icon.c_str())), 1u);
    EXPECT_FALSE(resolver.resolve(String((folder / "missing.kto").c_str()), QIcon::Normal, size, pixmaps));
}

TEST(DesignPixmapResolver, ProjectReaderSeedsResolveWithoutCrashing)
{
    std::string const corpus = std::string(KALTO_FUZZ_CORPUS_DIR) + "kto_reader/";
    DIR* folder = opendir(corpus.c_str());
    ASSERT_NE(folder, nullptr) << corpus;
    ScratchFolder copies;
    DesignPixmapResolver resolver;
    Dictionary<String, QPixmap> cache;
    int seen = 0;
    while (dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        // Under a ".kto" name, whatever the seed is called.
        std::string const copy = copies / (std::string(entry->d_name) + ".kto");
        WriteText(copy, ReadText(corpus + entry->d_name));
        (void)resolver.resolvePixmap(String(copy.c_str()), QIcon::Normal, QSize(8, 8), cache);
        ++seen;
    }
    closedir(folder);
    EXPECT_GT(seen, 0);
}
