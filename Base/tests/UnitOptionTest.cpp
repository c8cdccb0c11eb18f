/*
 * Tests how unit options and custom units pick, build and save units. An option names a unit or
 * builds a coordinate space on a base unit, and units of its sub options count as its members. A
 * custom unit holds its own selection or falls back on the unit manager, and a selection travels
 * through INI text by unit name. Tests that need a manager build a local one, except the
 * coordinate test, which changes the default manager and puts it back.
 */
#include "Base/Settings/INIFactory.h"
#include "Base/Units/BasicCustomUnit.h"
#include "Base/Units/BasicUnitOption.h"
#include "Base/Units/CoordinateUnitOption.h"
#include "Base/Units/ReferenceCustomUnit.h"
#include "Base/Units/ScaledUnit.h"
#include "Base/Units/UnitDefinitions.h"
#include "UnitManagerTestSupport.h"

#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::NameOf;
using KALTO::Testing::NotificationCounter;
using UnitOptionTest = KALTO::Testing::UnitManagerTest;

namespace
{
using U = UnitDefinitions;

ConstPointer<UnitOption> FeetWithForms()
{
    auto* feet = new BasicUnitOption(U::Feet(), TranslatedString());
    // The label sets this entry apart, since an unlabelled option on the same unit would show the
    // same title as its parent, "Feet (')".
    feet->editSubOptions().add(
        ConstPointer<UnitOption>(new BasicUnitOption(U::Feet(), TranslatedString("Decimal Feet", "Decimal Feet"))));
    feet->editSubOptions().add(ConstPointer<UnitOption>(new BasicUnitOption(U::FeetInches(), TranslatedString())));
    return ConstPointer<UnitOption>(feet);
}
} // namespace

TEST_F(UnitOptionTest, BasicOptionTitleComesFromItsLabelOrItsUnit)
{
    BasicUnitOption const plain(U::Meters(), TranslatedString());
    EXPECT_EQ(plain.title().translation(), "Meters (m)");
    EXPECT_FALSE(plain.title().isTranslatable());
    EXPECT_EQ(BasicUnitOption(U::Feet(), TranslatedString()).title().translation(), "Feet (')");

    BasicUnitOption const labelled(U::Feet(), TranslatedString("Decimal Feet", "Decimal Feet"));
    EXPECT_EQ(labelled.title().translation(), "Decimal Feet");
    EXPECT_EQ(labelled.title().translationID(), "Decimal Feet");

    // An id that translates to nothing counts as no label.
    BasicUnitOption const blank(U::Meters(), TranslatedString("blank_label", ""));
    EXPECT_EQ(blank.title().translation(), "Meters (m)");

    EXPECT_EQ(plain.name, "meters");
    EXPECT_EQ(plain.titleText, U::Meters()->title);
    EXPECT_EQ(plain.unit(U::Feet()).get(), U::Meters().get()); // the base is not used
    EXPECT_TRUE(plain.subOptions().isEmpty());
}

TEST_F(UnitOptionTest, MembershipGoesByObjectNameAndSubOptions)
{
    // The look-alike is a separate object with scale 3 but the name "feet", and it still counts as
    // a member, so neither identity nor scale matters. Feet with inches gets in only through the
    // sub options.
    ConstPointer<UnitOption> const feet = FeetWithForms();
    ConstPointer<Unit> const lookAlike(new ScaledUnit("feet", TranslatedString("feet"), TranslatedString("'"), 3));
    struct Row
    {
        ConstPointer<Unit> unit;
        bool member;
    } const rows[] = {
        {ConstPointer<Unit>(), false},    {U::Feet(), true},    {lookAlike, true}, {U::FeetInches(), true},
        {U::USSurveyFeetInches(), false}, {U::Meters(), false},
    };
    for (Row const& row : rows)
        EXPECT_EQ(feet->hasMemberUnit(row.unit), row.member) << NameOf(row.unit);

    // A coordinate option matches on axis order whatever the base unit, so ENH on meters and on
    // feet both belong. An empty id accepts even plain meters, but still not a null unit.
    CoordinateUnitOption const enh("ENH", TranslatedString("ENH", "ENH"));
    CoordinateUnitOption const any("", TranslatedString());
    EXPECT_TRUE(enh.hasMemberUnit(U::EastingNorthingElevation(U::Meters())));
    EXPECT_TRUE(enh.hasMemberUnit(U::EastingNorthingElevation(U::Feet())));
    EXPECT_FALSE(enh.hasMemberUnit(U::NorthingEastingElevation(U::Meters())));
    EXPECT_FALSE(enh.hasMemberUnit(ConstPointer<Unit>()));
    EXPECT_TRUE(any.hasMemberUnit(U::Meters()));
    EXPECT_FALSE(any.hasMemberUnit(ConstPointer<Unit>()));
    EXPECT_TRUE(enh.subOptions().isEmpty());
}

TEST_F(UnitOptionTest, BasicOptionCopiesShareSubOptionsAndMovesTakeThem)
{
    // The copy is made before the temporary pointer lets go of its option at the end of the
    // statement. After that, the original's list keeps the sub options alive.
    BasicUnitOption original = static_cast<BasicUnitOption const&>(*FeetWithForms());
    BasicUnitOption copy(original);
    ASSERT_EQ(copy.subOptionList.size(), 2u);
    EXPECT_EQ(copy.subOptionList[0].get(), original.subOptionList[0].get());
    copy.editSubOptions().add(ConstPointer<UnitOption>(new BasicUnitOption(U::Inches(), TranslatedString())));
    EXPECT_EQ(original.subOptionList.size(), 2u);

    // Assigning through the reference is a self-assignment. The list must survive it, and its
    // first entry must still have exactly two owners, the original and the copy.
    BasicUnitOption& self = copy;
    copy = self;
    EXPECT_EQ(copy.subOptionList.size(), 3u);
    EXPECT_EQ(copy.subOptionList[0].useCount(), 2);

    BasicUnitOption moved(std::move(copy));
    EXPECT_EQ(moved.subOptionList.size(), 3u);
    EXPECT_TRUE(copy.subOptionList.isEmpty());

    // The target starts with one entry so that the move assignment has something to displace. The
    // lists trade places, which leaves three entries in the target and the centimeters entry in
    // the source.
    BasicUnitOption target(U::Meters(), TranslatedString());
    target.editSubOptions().add(ConstPointer<UnitOption>(new BasicUnitOption(U::Centimeters(), TranslatedString())));
    target = std::move(moved);
    EXPECT_EQ(target.name, "feet");
    EXPECT_EQ(target.subOptionList.size(), 3u);
    ASSERT_EQ(moved.subOptionList.size(), 1u); // the old list went with the other
    EXPECT_EQ(moved.subOptionList[0]->name, "centimeters");
}

TEST_F(UnitOptionTest, CoordinateOptionBuildsItsSpaceOnAnyBase)
{
    // Ids match without regard to case, so enh builds ENH:feet, while an axis order that is not
    // offered, such as EHN, gives a null unit.
    struct Row
    {
        char const* id;
        char const* name; // on feet; empty for no unit
    } const rows[] = {{"ENH", "ENH:feet"}, {"NEH", "NEH:feet"}, {"WSH", "WSH:feet"},
                      {"XYZ", "XYZ:feet"}, {"YXZ", "YXZ:feet"}, {"enh", "ENH:feet"},
                      {"ABC", ""},         {"EHN", ""},         {"", ""}};
    for (Row const& row : rows)
    {
        CoordinateUnitOption const option(row.id, TranslatedString(row.id));
        ConstPointer<Unit> const unit = option.unit(U::Feet());
        EXPECT_EQ(unit ? unit->name : String(), row.name) << row.id;
    }
    CoordinateUnitOption const xyz("XYZ", TranslatedString("XYZ"));
    // Two calls on the same base build two objects, so results have to be compared by name and not
    // by address.
    EXPECT_NE(xyz.unit(U::Feet()).get(), xyz.unit(U::Feet()).get());
    EXPECT_FALSE(xyz.unit(ConstPointer<Unit>()));

    // Without a base, the default manager's distance unit.
    UnitManager& manager = UnitManager::DefaultManager();
    // The default manager is shared beyond this test, so its distance unit is remembered here and
    // restored at the end. The checks in between are non-fatal, so a failing one still lets the
    // restore run.
    ConstPointer<Unit> const before = manager.unit(UnitCategory::DISTANCE);
    manager.setUnit(UnitCategory::DISTANCE, U::Meters());
    EXPECT_EQ(NameOf(xyz.unit()), "XYZ:meters");
    manager.setUnit(UnitCategory::DISTANCE, U::Feet());
    EXPECT_EQ(NameOf(xyz.unit()), "XYZ:feet");
    manager.setUnit(UnitCategory::DISTANCE, before);
}

TEST_F(UnitOptionTest, CustomUnitsFollowOrOverrideTheManager)
{
    UnitManager manager;
    manager.setToDefaultMetric(false);
    BasicCustomUnit basic("probe_distance", TranslatedString("Probe", "Probe"), UnitCategory::DISTANCE);
    EXPECT_EQ(basic.title().translation(), "Probe");
    EXPECT_EQ(basic.currentUnit(manager).get(), U::Meters().get());
    EXPECT_EQ(basic.defaultUnit(manager).get(), U::Meters().get());
    EXPECT_EQ(basic.options(manager).size(), manager.distanceUnitOptions().size());
    EXPECT_EQ(&basic.unitResource(manager), &basic.selectedUnit);

    // Declared after the unit it watches, the counter is destroyed first. Selecting inches counts
    // one and the reset that clears the selection counts another, which gives 2.
    NotificationCounter counter(basic.selectedUnit);
    basic.resetToDefault(manager); // already following: no notification
    EXPECT_EQ(counter.count, 0);
    basic.selectedUnit.set(U::Inches());
    EXPECT_EQ(basic.currentUnit(manager).get(), U::Inches().get());
    basic.resetToDefault(manager);
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(basic.currentUnit(manager).get(), U::Meters().get());

    // A reference custom unit exposes the manager's own resource, so a change made through either
    // one is seen by both.
    ReferenceCustomUnit reference("angle_ref", TranslatedString("Angle"), UnitCategory::ANGLE);
    EXPECT_EQ(&reference.unitResource(manager), &manager.unitResource(UnitCategory::ANGLE));
    EXPECT_EQ(reference.currentUnit(manager).get(), U::Degrees().get());
    // With the list cleared and radians chosen, the reset refills the angle options with three
    // entries but leaves the manager's unit as it was.
    manager.clearUnitOptions(UnitCategory::ANGLE);
    manager.setUnit(UnitCategory::ANGLE, U::Radians());
    reference.resetToDefault(manager);
    EXPECT_EQ(manager.angleUnitOptions().size(), 3u);
    EXPECT_EQ(manager.unit(UnitCategory::ANGLE).get(), U::Radians().get());

    // A category the manager keeps no unit or list for.
    BasicCustomUnit speed("speed", TranslatedString("Speed"), UnitCategory::SPEED);
    EXPECT_FALSE(speed.currentUnit(manager));
    EXPECT_TRUE(speed.options(manager).isEmpty());
}

TEST_F(UnitOptionTest, BasicCustomUnitRoundTripsItsUnitNameUnderItsId)
{
    UnitManager manager;
    manager.setToDefaultMetric(false);
    BasicCustomUnit custom("probe_distance", TranslatedString("Probe"), UnitCategory::DISTANCE);
    ReferenceCustomUnit reference("angle_ref", TranslatedString("Angle"), UnitCategory::ANGLE);

    struct Row
    {
        ConstPointer<Unit> set;
        char const* written;
    } const rows[] = {{ConstPointer<Unit>(), ""},
                      {U::USSurveyFeet(), "us survey feet"},
                      {U::EastingNorthingElevation(U::Feet()), "ENH:feet"}};
    for (Row const& row : rows)
    {
        custom.selectedUnit.set(row.set);
        INIFactory factory;
        // Preparation has to come before the option is read back, so that the text carries the
        // selection just set and not the name from the previous row.
        custom.prepareForINI(manager);
        custom.setupINI(factory);
        reference.setupINI(factory);
        EXPECT_EQ(factory.getOption("probe_distance", "<none>"), row.written);
        EXPECT_FALSE(factory.hasOption("angle_ref"));

        // A fresh object shows that the text alone carries the selection. It sets up its option,
        // the text is parsed, and only then does the last step resolve the name to a unit.
        BasicCustomUnit reader("probe_distance", TranslatedString("Probe"), UnitCategory::DISTANCE);
        INIFactory input;
        reader.setupINI(input);
        String const text = String("probe_distance=") + row.written + "\n";
        input.readText(text.c_str(), text.size());
        reader.finishReadingINI(manager);
        EXPECT_EQ(NameOf(reader.selectedUnit.get()), row.set ? NameOf(row.set) : "<empty>");
    }

    // A name the manager does not resolve puts the custom unit back to following the default.
    custom.selectedUnit.set(U::Inches());
    // Setting the name directly imitates what reading would leave behind. The inches selected
    // before must not outlive the failed lookup.
    custom.unitName = "no such unit";
    custom.finishReadingINI(manager);
    EXPECT_FALSE(custom.selectedUnit.get());
    EXPECT_EQ(custom.currentUnit(manager).get(), U::Meters().get());
}
