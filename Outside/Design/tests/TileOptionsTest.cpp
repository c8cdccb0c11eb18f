/*
 * Checks the tile placement options: their defaults, their way through INI text, and the tiler
 * record that convert() makes of them for a model. Reading takes a fixed order, in which
 * prepareForINI() and getINI() come before the text is read and finishReadingINI() then moves the
 * values into the options. Two kinds of bad input are kept apart: an unreadable field falls back
 * to its default, while an angle that is too large refuses the text as a whole. The conversion
 * tests work on a model with a known box, so the expected offsets can be worked out by hand.
 */
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "Outside/Design/Tiling/ModelTileOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
/// A scene with a tile model whose box runs from (0, 0, 0) to (length, 1, 1).
struct TileScene
{
    DesignObjectLookup lookup;
    Model tile;

    explicit TileScene(double length)
    {
        Scene scene{TranslatedString("tiles")};
        lookup.addScene(scene, false);
        // createModel() takes no scene, so the scene is added and made active beforehand.
        lookup.setActiveProject(scene.uuid());
        tile = lookup.createModel();
        // Two points at opposite corners are enough to span the box.
        MeasureGeometry::WriteWorldVertex(tile, 0, 2, Vector<3, double>(0.0, 0.0, 0.0), GeometryType::POINTS);
        MeasureGeometry::WriteWorldVertex(tile, 1, 2, Vector<3, double>(length, 1.0, 1.0), GeometryType::POINTS);
    }
};

// The options start from their defaults, so a field that the text leaves out or spells wrongly
// shows its default in the result.
ModelTileOptions ReadTileText(char const* text)
{
    ModelTileOptions options;
    INIFactory factory;
    options.prepareForINI(factory);
    options.getINI(factory);
    factory.readText(text, std::strlen(text));
    // The values arrive in the options at this step, not while the text is being read.
    options.finishReadingINI(factory);
    return options;
}
} // namespace

TEST(DesignTileOptions, DefaultsAndRoundTripThroughAFile)
{
    ModelTileOptions const defaults;
    EXPECT_EQ(defaults.horizontal_offset, 0.0);
    EXPECT_EQ(defaults.spacing, 5.0);
    EXPECT_EQ(defaults.vertical_alignment, 1u);
    EXPECT_EQ(defaults.horizontal_alignment, 0u);
    EXPECT_TRUE(defaults.heading_relative_to_path);
    EXPECT_FALSE(defaults.inclination_relative_to_path);
    EXPECT_FALSE(defaults.relative_to_length);
    // NaN marks a size that is not set. It differs from itself, so it is tested with isnan instead
    // of an equality.
    EXPECT_TRUE(std::isnan(defaults.size[0]) && std::isnan(defaults.size[2]));

    ModelTileOptions written;
    written.horizontal_offset = -1.25;
    // Numbers such as 0.1 and 1/3 have no exact binary form. They compare equal after reading only
    // if the file keeps enough digits to restore the same double.
    written.vertical_offset = 0.1;
    written.spacing = 12.5e-3;
    written.inclination = 1234.5;
    written.heading = -16384.0;
    written.size = Vector<3, double>(1.0 / 3.0, 2.0, 1e10);
    written.vertical_alignment = 2;
    written.horizontal_alignment = 1;
    // The three switches are the reverse of their defaults, so one missing from the file would be
    // noticed.
    written.heading_relative_to_path = false;
    written.inclination_relative_to_path = true;
    written.relative_to_length = true;
    QTemporaryDir folder;
    // Declared after the folder, the file object is destroyed before the folder removes itself.
    File file(QFile::encodeName(folder.filePath("tile.ini")).constData());
    ASSERT_TRUE(written.saveINIOptions(file, false));
    ModelTileOptions read;
    ASSERT_TRUE(read.readINIOptions(file));
    EXPECT_EQ(read.horizontal_offset, written.horizontal_offset);
    EXPECT_EQ(read.vertical_offset, written.vertical_offset);
    EXPECT_EQ(read.spacing, written.spacing);
    EXPECT_EQ(read.inclination, written.inclination);
    EXPECT_EQ(read.heading, written.heading);
    EXPECT_EQ(read.size, written.size);
    EXPECT_EQ(read.vertical_alignment, 2u);
    EXPECT_EQ(read.horizontal_alignment, 1u);
    EXPECT_FALSE(read.heading_relative_to_path);
    EXPECT_TRUE(read.inclination_relative_to_path);
    EXPECT_TRUE(read.relative_to_length);
}

TEST(DesignTileOptions, UnreadableFieldsReadAsTheirDefaults)
{
    // One bad field does not spoil its neighbours: vertical_offset and relative_to_length are
    // still read. Refused here are non-finite numbers, trailing letters, alignments outside the
    // range, a size with two of three numbers and a word that is no truth value; the unknown key
    // is passed over.
    ModelTileOptions const read = ReadTileText("spacing=nan\nheading=inf\nhorizontal_offset=3x\nvertical_offset=2.5\n"
                                               "vertical_alignment=3\nhorizontal_alignment=-1\nsize=1 2\n"
                                               "heading_relative_to_path=maybe\nrelative_to_length=true\nother=1\n");
    EXPECT_EQ(read.spacing, 5.0);
    // An infinite heading falls back to the default, whereas a finite but huge one throws, as the
    // test of large angles shows.
    EXPECT_EQ(read.heading, 0.0);
    EXPECT_EQ(read.horizontal_offset, 0.0);
    EXPECT_EQ(read.vertical_offset, 2.5);
    EXPECT_EQ(read.vertical_alignment, 1u);
    EXPECT_EQ(read.horizontal_alignment, 0u);
    EXPECT_TRUE(std::isnan(read.size[0]));
    EXPECT_TRUE(read.heading_relative_to_path);
    EXPECT_TRUE(read.relative_to_length);
}

TEST(DesignTileOptions, ConvertGivesTheSpacingPairAndPlacement)
{
    TileScene scene(2.0);
    ModelTileOptions options;
    ModelTiler::TileOptions record = options.convert(scene.tile);
    EXPECT_EQ(record.spacing_from, (Vector<3, double>(0.0, 0.0, 0.0)));
    // The step between tiles runs along x, from the origin to the spacing.
    EXPECT_EQ(record.spacing_to, (Vector<3, double>(5.0, 0.0, 0.0)));
    EXPECT_EQ(record.tile.uuid(), scene.tile.uuid());
    EXPECT_TRUE(record.heading_relative_to_path);
    EXPECT_FALSE(record.inclination_relative_to_path);
    EXPECT_FALSE(record.parent.isValid());
    EXPECT_TRUE(record.free_copies.isEmpty() && record.new_copies.isEmpty());
    // Bottom aligned, centred sideways, pushed forward by half the length.
    EXPECT_NEAR(record.local_transform(0, 3), 1.0, 1e-12);
    EXPECT_NEAR(record.local_transform(1, 3), 0.0, 1e-12);
    EXPECT_NEAR(record.local_transform(2, 3), 0.0, 1e-12);

    options.relative_to_length = true;
    record = options.convert(scene.tile);
    // The box length is added to the spacing: 5 + 2 = 7.
    EXPECT_EQ(record.spacing_to, (Vector<3, double>(7.0, 0.0, 0.0)));

    options.setDefaultRelativeToLength();
    EXPECT_EQ(options.spacing, 0.0);
    // With a spacing of 0 the step is the length itself, so the tiles join end to end.
    EXPECT_EQ(options.convert(scene.tile).spacing_to[0], 2.0);

    // Left and top alignment, a quarter-turn heading: the turned box is 1 long and 2 wide.
    options = ModelTileOptions();
    options.horizontal_alignment = 1;
    options.vertical_alignment = 2;
    options.horizontal_offset = 0.5;
    options.heading = 16384.0;
    options.spacing = 0.0;
    record = options.convert(scene.tile);
    // Half the turned length of 1.
    EXPECT_NEAR(record.local_transform(0, 3), 0.5, 1e-12);
    // The offset of 0.5 less half the turned width of 2 gives -0.5.
    EXPECT_NEAR(record.local_transform(1, 3), 0.5 - 1.0, 1e-12);
    // Top alignment lowers the tile by its full height of 1.
    EXPECT_NEAR(record.local_transform(2, 3), -1.0, 1e-12);
    // After a quarter turn the tile's x axis points along y.
    EXPECT_NEAR(record.local_transform(1, 0), 1.0, 1e-12);
    // A step of zero would put the copies on top of each other, so convert() raises it to 0.001.
    EXPECT_EQ(record.spacing_to[0], 0.001);
}

TEST(DesignTileOptions, LibraryClassIsATextKeptWithTheModel)
{
    TileScene scene(1.0);
    unsigned const library_class = DesignPropertyRoles::Number(ModelProperty::LIBRARY_CLASS);
    EXPECT_EQ(library_class, 60u);
    EXPECT_EQ(String(DesignPropertyRoles::Find(library_class)->name), String("library_class"));
    EXPECT_TRUE(scene.tile.getProperty<String>(library_class).isEmpty());
    scene.tile.setProperty(library_class, String("fence"));
    EXPECT_EQ(scene.tile.getProperty<String>(library_class), String("fence"));
}

TEST(DesignTileOptions, AnglesBeyondAMillionDegreesRefuseTheFile)
{
    struct Case
    {
        char const* text;
        bool refused;
    };
    // The limit itself is accepted: 1000000 passes in both directions, 1000000.5 does not. A valid
    // spacing follows the angles, to show whether the rest of a refused text is taken.
    Case const cases[] = {
        {"heading=1e308\nspacing=2\n", true},           {"inclination=-1e308\nspacing=2\n", true},
        {"heading=1000000.5\nspacing=2\n", true},       {"heading=1000000\ninclination=-1000000\nspacing=2\n", false},
        {"inclination=-999999.25\nspacing=2\n", false},
    };
    TileScene const scene(2.0);
    for (Case const& each : cases)
    {
        SCOPED_TRACE(each.text);
        ModelTileOptions options;
        // These differ from the angles in the texts, so an overwritten value would show up after a
        // refusal.
        options.heading = 12.0;
        options.inclination = 3.0;
        INIFactory factory;
        options.prepareForINI(factory);
        options.getINI(factory);
        factory.readText(each.text, std::strlen(each.text));
        if (each.refused)
        {
            EXPECT_THROW(options.finishReadingINI(factory), Exception);
            // Nothing of the refused text was taken.
            EXPECT_EQ(options.heading, 12.0);
            EXPECT_EQ(options.inclination, 3.0);
            EXPECT_EQ(options.spacing, ModelTileOptions().spacing);
            continue;
        }
        options.finishReadingINI(factory);
        EXPECT_EQ(options.spacing, 2.0);
        ModelTiler::TileOptions const record = options.convert(scene.tile);
        // Walks through the sixteen matrix entries, with the remainder as first index and the
        // quotient as second; i = 7 is entry (3, 1).
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(record.local_transform(i % 4, i / 4))) << i;
    }
}
