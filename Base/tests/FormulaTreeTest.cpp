/*
 * Writes tab-separated formula tables to a scratch folder, loads them with readFile and inspects
 * the two maps that result: formulas, keyed by group and then by name, and roots, the root names
 * of a group in reading order. The first test traces one table through quoting, group inheritance,
 * category and unit lookup, and then re-reads, moves and copies the tree. The second covers a
 * header without records, a record without a group and an absent file.
 */
#include "Base/Formulas/FormulaTree.h"

#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Units/UnitDefinitions.h"
#include "UnitManagerTestSupport.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using KALTO::Testing::WriteText;
using FormulaTreeTest = KALTO::Testing::UnitManagerTest;

namespace
{
File Write(KALTO::Testing::ScratchFolder const& folder, std::string const& text)
{
    // The file name is fixed, so a second call in the same test overwrites the earlier table; read
    // one before writing the next.
    std::string const path = folder / "formulas.txt";
    WriteText(path, text);
    return File(String(path.c_str()));
}
} // namespace

TEST_F(FormulaTreeTest, RecordsGoUnderTheirGroupAndName)
{
    // The header line yields no record. A blank Group field inherits the group last named, so
    // Mass, Acceleration and the second Force land in Mechanics. Root accepts Yes, true and 1
    // here, and rejects 0, x and blank.
    File const file = Write(folder, "Title\tName\tFormula\tDescription\tGroup\tRoot\tCategory\tUnit\r\n"
                                    "\"Force\"\tF\t[m]*[a]\tA \"push\"\tMechanics\tYes\tFORCE\t\r\n"
                                    "Mass\t\"m\"\t\t\t\t0\tMASS\tkilograms\textra\tignored\n"
                                    "Acceleration\ta\t\t\t\ttrue\t Gravity \t FT-LBS \n"
                                    "Force again\tF\t[p]/[t]\t\t\tx\tspeed\tft-lbs\n"
                                    "\n"
                                    "Turn\tr\t\t\tRotation\t1\t rotation\tdegrees\n"
                                    "Unknown\tu\t\t\t\t\tnot a category\tnot a unit\n"
                                    "Short\ts\t\t\tShort group\n");
    FormulaTree tree;
    tree.readFile(file);

    ASSERT_EQ(tree.formulas.count(String("Mechanics")), 1u);
    auto const& mechanics = tree.formulas.at(String("Mechanics"));
    ASSERT_EQ(mechanics.at(String("F")).size(), 2u);
    Formula const& force = mechanics.at(String("F"))[0];
    // Quotes are stripped from title and description, while the name keeps them, as the key for
    // Mass shows.
    EXPECT_EQ(force.title.translation(), "Force");
    EXPECT_EQ(force.formula, "[m]*[a]");
    EXPECT_EQ(force.description, "A push");
    EXPECT_EQ(force.category, UnitCategory::FORCE);
    EXPECT_FALSE(force.unit);
    EXPECT_EQ(mechanics.at(String("F"))[1].formula, "[p]/[t]");
    EXPECT_EQ(mechanics.at(String("F"))[1].category, UnitCategory::SPEED);

    Formula const& mass = mechanics.at(String("\"m\"")).first();
    EXPECT_EQ(mass.group, "Mechanics");
    EXPECT_EQ(mass.category, UnitCategory::WEIGHT);
    EXPECT_EQ(mass.unit.get(), UnitDefinitions::Kilograms().get());

    Formula const& acceleration = mechanics.at(String("a")).first();
    EXPECT_EQ(acceleration.category, UnitCategory::ACCELERATION);
    EXPECT_FALSE(acceleration.unit); // looked up, and unknown

    // The empty line is a record too, under the current group.
    EXPECT_EQ(mechanics.at(String("")).size(), 1u);

    Formula const& turn = tree.formulas.at(String("Rotation")).at(String("r")).first();
    EXPECT_EQ(turn.category, UnitCategory::ORIENTATION);
    EXPECT_EQ(turn.unit.get(), UnitDefinitions::Degrees().get());
    Formula const& unknown = tree.formulas.at(String("Rotation")).at(String("u")).first();
    EXPECT_EQ(unknown.category, UnitCategory::UNDEFINED);
    EXPECT_FALSE(unknown.unit);
    EXPECT_EQ(tree.formulas.at(String("Short group")).at(String("s")).first().category, UnitCategory::UNDEFINED);

    // F is listed once although it has two formulas, since the second one's Root field is x.
    EXPECT_EQ(tree.roots.at(String("Mechanics")), (Buffer<String>{String("F"), String("a")}));
    EXPECT_EQ(tree.roots.at(String("Rotation")), (Buffer<String>{String("r")}));
    EXPECT_EQ(tree.roots.count(String("Short group")), 0u);

    // Reading again adds to the tree.
    tree.readFile(file);
    // Nothing is deduplicated: two F formulas and two roots per pass give four of both after the
    // second.
    EXPECT_EQ(tree.formulas.at(String("Mechanics")).at(String("F")).size(), 4u);
    EXPECT_EQ(tree.roots.at(String("Mechanics")).size(), 4u);

    FormulaTree moved(std::move(tree));
    EXPECT_TRUE(tree.formulas.empty());
    EXPECT_TRUE(tree.roots.empty());
    FormulaTree const copy(moved);
    EXPECT_EQ(copy.formulas.size(), 3u);
}

TEST_F(FormulaTreeTest, EdgesOfTheFile)
{
    FormulaTree tree;
    tree.readFile(Write(folder, "only a header\n"));
    EXPECT_TRUE(tree.formulas.empty());

    // The group starts out empty, so a record before a named group is filed under the empty
    // string.
    tree.readFile(Write(folder, "header\nNo group\tn\n"));
    EXPECT_EQ(tree.formulas.at(String("")).at(String("n")).size(), 1u);

    FormulaTree untouched;
    EXPECT_THROW(untouched.readFile(File(String((folder / "missing.txt").c_str()))), FileException);
    EXPECT_TRUE(untouched.formulas.empty());
}
