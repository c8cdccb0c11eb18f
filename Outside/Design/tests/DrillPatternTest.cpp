/*
 * Checks how a drill pattern lays out rows and holes, names them from format texts and keeps them
 * when it is laid out again. A layout goes into layoutPattern, which reports new and dropped
 * models in two buffers, and the tests then read the holes back from the pattern and compare
 * names, numbers, positions and ids. The second test covers name formatting, the default layout,
 * planned depths and holes added singly.
 */
#include "Outside/Design/Survey/DrillPattern.h"

#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Design/Survey/Deployment.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// The spacings are fixed at 3 and 4, so the expected coordinates follow from row and hole indexes
// alone.
DrillPattern::HoleLayout PatternLayout(std::uint32_t rows, std::uint32_t holes, bool staggered)
{
    DrillPattern::HoleLayout layout;
    layout.row_name_format = TranslatedString(String("row_format_b"), String("R[row_number]"));
    layout.hole_name_format = TranslatedString(String("row_hole_format_a"), String("[row_letter][hole_number]"));
    layout.row_spacing = 3.0;
    layout.hole_spacing = 4.0;
    layout.row_count = rows;
    layout.hole_count = holes;
    layout.staggered = staggered;
    return layout;
}

// Reads the x translation of the model's own transform. For a hole this is the offset along its
// row, while the row's transform carries the y offset.
double PatternX(Model const& model)
{
    return model.getTransform()(0, 3);
}
} // namespace

TEST(DrillPatternTest, StaggeredLayoutNamesAndPlacesTheHolesAndRelayoutReusesThem)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    lookup.addScene(scene, false);
    DrillPattern const pattern(scene.createChild());
    EXPECT_TRUE(pattern.isOfType("drill_pattern"));

    ModelBuffer created, removed;
    pattern.layoutPattern(PatternLayout(3, 4, true), created, removed);
    // The buffer reports the rows as well as the holes, hence 15 models.
    EXPECT_EQ(created.size(), 3u + 12u);
    EXPECT_TRUE(removed.isEmpty());
    ModelBuffer const holes = pattern.holes();
    ASSERT_EQ(holes.size(), 12u);
    char const* const names[] = {"A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4", "C1", "C2", "C3", "C4"};
    for (unsigned i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        DrillHole const hole(holes[i]);
        EXPECT_EQ(hole.displayName(), String(names[i]));
        EXPECT_TRUE(hole.isDrillHole());
        // Hole numbers start at 1 and run on across rows, while row numbers start at 0. Index 5 is
        // B2: number 6, row 1, x = 1 * 4 + 2 = 6, with its row at y = 3.
        EXPECT_EQ(hole.getHoleNumber(), i + 1);
        EXPECT_EQ(hole.getRowNumber(), i / 4);
        EXPECT_EQ(hole.getPattern().uuid(), pattern.uuid());
        // Odd rows are offset by half a hole spacing.
        EXPECT_DOUBLE_EQ(PatternX(hole), (i % 4) * 4.0 + ((i / 4) % 2 == 1 ? 2.0 : 0.0));
        EXPECT_DOUBLE_EQ(hole.getRow().getTransform()(1, 3), (i / 4) * 3.0);
    }
    EXPECT_EQ(pattern.rows()[1].displayName(), String("R2"));
    EXPECT_EQ(pattern.getLayout(), PatternLayout(3, 4, true));

    created.clear();
    pattern.layoutPattern(PatternLayout(2, 4, false), created, removed);
    EXPECT_TRUE(created.isEmpty());
    // Just the four holes of the third row are reported here; the row that held them is not in the
    // buffer.
    ASSERT_EQ(removed.size(), 4u);
    ModelBuffer const kept = pattern.holes();
    ASSERT_EQ(kept.size(), 8u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(kept[i].uuid(), holes[i].uuid());
    for (unsigned i = 0; i < 4; ++i)
    {
        EXPECT_EQ(removed[i].uuid(), holes[8 + i].uuid());
        EXPECT_TRUE(removed[i].isDeleted());
    }
    // kept[4] is B1, which stood at 2.0 while the layout was staggered. A kept hole is therefore
    // moved to its new place, not merely left alone.
    EXPECT_DOUBLE_EQ(PatternX(kept[4]), 0.0); // aligned now
}

TEST(DrillPatternTest, NameFormatsDefaultsAndCollars)
{
    struct Case
    {
        char const* format;
        std::uint32_t row, hole;
        char const* name;
    };
    // Row and hole are zero-based indexes, and the formatted numbers are one higher. Letters go on
    // after Z with two letters: 25 gives Z, 26 gives AA and 27 gives AB.
    Case const cases[] = {{"[row_number][hole_letter]", 0, 1, "1B"},
                          {"R[row_letter] H[hole_number]", 27, 9, "RAB H10"},
                          {"[row_number]:[hole_number]", 9, 0, "10:1"},
                          {"Hole-[hole_number]", 3, 25, "Hole-26"},
                          {"[row_letter]-[hole_letter]", 25, 26, "Z-AA"}};
    for (Case const& c : cases)
        EXPECT_EQ(DrillPattern::FormatName(TranslatedString(String(c.format)), c.row, c.hole), String(c.name));

    DrillPattern::HoleLayout const defaults = DrillPattern(Model::Create()).getLayout();
    EXPECT_EQ(defaults.hole_name_format, DesignSettings::defaultSettings().default_hole_name_format.get());
    EXPECT_EQ(defaults.hole_name_format.englishTranslation(), String("[row_letter][hole_number]"));
    EXPECT_EQ(defaults.row_name_format.englishTranslation(), String("[row_number]"));
    EXPECT_EQ(defaults.row_count, 1u);

    // Holes made by a pattern given a planned depth come with their plan.
    DrillPattern const planned(Model::Create(), 12.0);
    ModelBuffer created, removed;
    planned.layoutPattern(PatternLayout(1, 2, false), created, removed);
    Deployment const plan = Deployment::GetAssociatedPlan(planned.holes()[0]);
    ASSERT_TRUE(plan.isValid());
    EXPECT_NEAR(plan.deploymentLength(), 12.0, 1e-12);
    EXPECT_EQ(plan.getStation().uuid(), planned.holes()[0].uuid());

    // A collar added by number takes that number as its name too, whereas one added by text is
    // named by the text.
    DrillHole const numbered = planned.addCollar(42u);
    EXPECT_EQ(numbered.getHoleNumber(), 42u);
    EXPECT_EQ(numbered.displayName(), String("42"));
    EXPECT_EQ(planned.addCollar(String("X9")).displayName(), String("X9"));
    EXPECT_EQ(planned.addRow("R9").getChildrenByType(StationModel::TypeName()).size(), 0u);
}
