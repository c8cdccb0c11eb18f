/*
 * Checks the state a UnitManager keeps: the current unit of each category, the option lists, the
 * units found by id, the custom units and the ties between managers. Each test builds its own
 * managers, changes them through the public calls and then reads back names, pointers, list sizes
 * or notification counts. A pointer check asks whether an object is shared or built anew, and a
 * count shows whether listeners heard of a change. The default orientation is static and thus
 * common to all managers, so the test that replaces it has to empty it again.
 */
#include "Base/Units/AngleUnit.h"
#include "Base/Units/BasicCustomUnit.h"
#include "Base/Units/BasicUnitOption.h"
#include "Base/Units/CoordinateUnitOption.h"
#include "Base/Units/ScaledUnit.h"
#include "Base/Units/UnitDefinitions.h"
#include "UnitManagerTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace KALTO;
using KALTO::Testing::NameOf;
using KALTO::Testing::NotificationCounter;
using UnitManagerTest = KALTO::Testing::UnitManagerTest;

namespace
{
using U = UnitDefinitions;

// The order here fixes the meaning of the expected vectors below: index 0 is ANGLE, 3 is DISTANCE,
// 4 is COORDINATE and 7 is WEIGHT. Moving or adding an entry means changing each list of names and
// counts to match.
UnitCategory const Categories[] = {UnitCategory::ANGLE,    UnitCategory::LATLON,     UnitCategory::ORIENTATION,
                                   UnitCategory::DISTANCE, UnitCategory::COORDINATE, UnitCategory::SURFACE_AREA,
                                   UnitCategory::VOLUME,   UnitCategory::WEIGHT};

// Gives one name per entry of Categories, in that order, so that two managers can be compared in
// one check.
std::vector<std::string> Names(UnitManager const& manager)
{
    std::vector<std::string> names;
    for (UnitCategory category : Categories)
        names.push_back(NameOf(manager.unit(category)));
    return names;
}

/// Counts the notifications of the nine unit resources (temperature through a custom unit's look).
struct AllCounters
{
    // Listens from the moment it is built, so changes made before that are not counted. Declare it
    // after its manager, so that it is destroyed first.
    explicit AllCounters(UnitManager& manager)
    {
        for (UnitCategory category : Categories)
            counters.push_back(std::make_unique<NotificationCounter>(manager.unitResource(category)));
    }
    // Returns running totals, which are not reset between calls; a later check has to include the
    // earlier changes.
    std::vector<int> counts() const
    {
        std::vector<int> result;
        for (auto const& counter : counters)
            result.push_back(counter->count);
        return result;
    }
    // Held by pointer so that a counter stays at its address when the vector grows.
    std::vector<std::unique_ptr<NotificationCounter>> counters;
};

ConstPointer<UnitOption> OptionOn(ConstPointer<Unit> const& unit)
{
    return ConstPointer<UnitOption>(new BasicUnitOption(unit, TranslatedString()));
}
} // namespace

TEST_F(UnitManagerTest, NewManagerHasDefaultOptionsButNoUnits)
{
    UnitManager manager;
    for (UnitCategory category : Categories)
        EXPECT_FALSE(manager.unit(category));
    EXPECT_FALSE(manager.unit(UnitCategory::SPEED));
    EXPECT_FALSE(manager.unit(UnitCategory::UNDEFINED));
    // SPEED has no resource of its own: it shares the one of DISTANCE, so a listener on either
    // hears both.
    EXPECT_EQ(&manager.unitResource(UnitCategory::SPEED), &manager.unitResource(UnitCategory::DISTANCE));
    // Setting a category that has no resource is ignored. The two checks below show that the unit
    // is neither stored for TIME nor passed on to DISTANCE.
    manager.setUnit(UnitCategory::TIME, U::Seconds());
    EXPECT_FALSE(manager.unit(UnitCategory::TIME));
    EXPECT_FALSE(manager.unit(UnitCategory::DISTANCE));
    EXPECT_TRUE(manager.unitOptions(UnitCategory::ORIENTATION).isEmpty());
    EXPECT_EQ(manager.defaultINIFile().getPath(), String((folder / "user_settings/application_units.ini").c_str()));

    // Sizes of the default tables: entries, and sub-options of each entry.
    struct Row
    {
        UnitCategory category;
        // The length is the number of options and each value the number of sub-options: {0, 2, 2,
        // 0, 0} means five distance options, of which the second and third have two sub-options
        // each.
        std::vector<unsigned int> subOptions;
    } const rows[] = {{UnitCategory::ANGLE, {4, 0, 0}},
                      {UnitCategory::LATLON, {4, 0, 0}},
                      {UnitCategory::DISTANCE, {0, 2, 2, 0, 0}},
                      {UnitCategory::COORDINATE, {0, 0, 0, 0, 0}},
                      {UnitCategory::SURFACE_AREA, {0, 0, 0, 0, 0}},
                      {UnitCategory::VOLUME, {0, 0, 0, 0, 0, 0}},
                      {UnitCategory::WEIGHT, {0, 0, 0, 0, 0, 0, 0}}};
    for (Row const& row : rows)
    {
        Buffer<ConstPointer<UnitOption>> const options = manager.unitOptions(row.category);
        // Must stop the test on a mismatch, because the loop below indexes the expected sizes with
        // the actual count.
        ASSERT_EQ(options.size(), row.subOptions.size()) << static_cast<int>(row.category);
        for (unsigned int i = 0; i < options.size(); ++i)
            EXPECT_EQ(options[i]->subOptions().size(), row.subOptions[i]);
    }
    EXPECT_EQ(manager.latLonUnitOptions()[0]->subOptions()[2]->unit()->name, "LATLONALT:degrees minutes seconds");
    EXPECT_EQ(manager.angleUnitOptions()[0]->subOptions()[2]->title().translation(), "DDD°MM'SS\"");
    EXPECT_EQ(manager.angleUnitOptions()[0]->subOptions()[1]->title().translation(), "DDD°MM'");
    EXPECT_EQ(manager.distanceUnitOptions()[0]->title().translation(), "Meters (m)");
    EXPECT_EQ(manager.distanceUnitOptions()[1]->subOptions()[0]->title().translation(), "Decimal Feet");
}

TEST_F(UnitManagerTest, MetricAndImperialDefaults)
{
    UnitManager manager;
    manager.setToDefaultMetric(false);
    std::vector<std::string> const metric = {"decimal degrees",
                                             "LATLONALT:degrees minutes seconds",
                                             "N:CW:decimal degrees:90:UP",
                                             "meters",
                                             "ENH:meters",
                                             "square meters",
                                             "cubic meters",
                                             "kilograms"};
    EXPECT_EQ(Names(manager), metric);

    // Attached after the first defaults, so the totals cover the second call alone.
    AllCounters counters(manager);
    // Angle, distance, area, volume and weight get the same shared objects again and stay at 0.
    // Latlon, orientation and coordinate get new objects with equal names, and each counts 1.
    manager.setToDefaultMetric(false);
    // Only the units built anew on each call count as changes.
    EXPECT_EQ(counters.counts(), (std::vector<int>{0, 1, 1, 0, 1, 0, 0, 0}));

    manager.setToDefaultImperial(false);
    std::vector<std::string> const imperial = {"decimal degrees",
                                               "LATLONALT:degrees minutes seconds",
                                               "N:CW:decimal degrees:90:UP",
                                               "feet",
                                               "ENH:feet",
                                               "square feet",
                                               "cubic feet",
                                               "pounds"};
    EXPECT_EQ(Names(manager), imperial);

    // Keeping the coordinate space: spaces among the options keep their order, others become ENH.
    struct Row
    {
        // Builds a coordinate unit in one space on a given base unit; being a function, it lets
        // each row start afresh.
        ConstPointer<Unit> (*space)(ConstPointer<Unit> const&);
        bool keep;
        char const* result;
    } const rows[] = {{U::NorthingEastingElevation, true, "NEH:feet"},
                      {U::NorthingEastingElevation, false, "ENH:feet"},
                      {U::EastingElevationNorthing, true, "ENH:feet"},
                      {U::EastingElevationNorthing, false, "ENH:feet"}};
    for (Row const& row : rows)
    {
        // Starts in meters, so that "feet" in the result can come only from the imperial defaults
        // and the prefix shows what became of the space.
        manager.setUnit(UnitCategory::COORDINATE, row.space(U::Meters()));
        manager.setToDefaultImperial(row.keep);
        EXPECT_EQ(NameOf(manager.unit(UnitCategory::COORDINATE)), row.result);
    }
}

TEST_F(UnitManagerTest, ReplacedDefaultOrientationIsTakenAsItIs)
{
    UnitManager manager;
    ConstPointer<Unit> const custom = U::SouthOrientation(*U::Radians(), false);
    UnitManager::default_orientation_space_unit.set(custom);
    manager.setToDefaultMetric(false);
    // The same object is handed on, not a copy, unlike the built-in default, which is made anew on
    // each call.
    EXPECT_EQ(manager.unit(UnitCategory::ORIENTATION).get(), custom.get());
    NotificationCounter counter(manager.unitResource(UnitCategory::ORIENTATION));
    manager.setToDefaultImperial(false);
    // Imperial defaults put in the same pointer again, which is no change and so notifies no one.
    EXPECT_EQ(counter.count, 0);

    // Metres as the orientation: the offset unit has no angle settings to clear.
    UnitManager::default_orientation_space_unit.set(U::Meters());
    manager.setToDefaultMetric(false);
    // An offset unit can be derived only from an angle unit, so meters give an empty pointer.
    EXPECT_FALSE(manager.orientationOffsetUnit());
    // The setting is static and outlives this manager. The checks above are EXPECT, which do not
    // leave the test on failure, so this line is still reached.
    UnitManager::default_orientation_space_unit.set(ConstPointer<Unit>());
}

TEST_F(UnitManagerTest, OrientationOffsetUnitDoesNotWrap)
{
    UnitManager manager;
    // Without a current orientation there is nothing to derive the offset from.
    EXPECT_FALSE(manager.orientationOffsetUnit());
    manager.setToDefaultMetric(false);
    ConstPointer<Unit> const offset = manager.orientationOffsetUnit();
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->name, "orientation_offset");
    EXPECT_EQ(offset->title.englishTranslation(), "Orientation Offset");
    // The cast to a reference throws if the unit is no AngleUnit, so this line checks the type as
    // well as the flags.
    EXPECT_EQ(dynamic_cast<AngleUnit const&>(*offset).normalizedAxes, (Vector<3, bool>(false, false, false)));
    // -16384 / 65536 * 360 = -90. With wrapping left on, the same angle would read 270.
    EXPECT_NEAR(offset->convertToUnit(-16384.0, 0), -90.0, 1e-9);
    // Each call builds another object; the first is still held, so the addresses must differ.
    EXPECT_NE(manager.orientationOffsetUnit().get(), offset.get());

    manager.updateCoordinateBase(ConstPointer<Unit>()); // nothing to build on: no change
    EXPECT_EQ(NameOf(manager.unit(UnitCategory::COORDINATE)), "ENH:meters");
}

TEST_F(UnitManagerTest, MetricAndImperialNames)
{
    UnitManager manager;
    // The two flags are independent: a unit may suit one system, or both, as kilograms, acres and
    // the angle and temperature units do.
    struct Row
    {
        ConstPointer<Unit> unit;
        bool metric;
        bool imperial;
    } const rows[] = {{U::USSurveyFeet(), false, true}, {U::Gallon(), false, true},       {U::SqrMeters(), true, false},
                      {U::MetricTons(), true, false},   {U::Kilograms(), true, true},     {U::Acres(), true, true},
                      {U::Celsius(), true, true},       {U::DegreesMinutes(), true, true}};
    for (Row const& row : rows)
    {
        EXPECT_EQ(manager.canBeMetric(row.unit), row.metric) << NameOf(row.unit);
        EXPECT_EQ(manager.canBeImperial(row.unit), row.imperial) << NameOf(row.unit);
    }
}

TEST_F(UnitManagerTest, FormatOptionsByIdAndInLists)
{
    UnitManager manager;
    ConstPointer<Unit> const yards(
        new ScaledUnit("site yards", TranslatedString("yards"), TranslatedString("yd"), 1.0936));
    ConstPointer<UnitOption> const first(new BasicUnitOption(yards, TranslatedString()));
    // A second option on the same unit, hence with the same id; only the option pointers tell the
    // two apart.
    ConstPointer<UnitOption> const second(new BasicUnitOption(yards, TranslatedString()));
    manager.addFormatOption(UnitCategory::DISTANCE, first);
    manager.addFormatOption(UnitCategory::DISTANCE, second);
    // Five defaults plus two: an id that is already listed does not stop the second option from
    // being added.
    EXPECT_EQ(manager.distanceUnitOptions().size(), 7u);
    EXPECT_EQ(manager.unit(String("site yards")).get(), yards.get());
    // Ids of added options are matched with case, unlike the built-in keywords.
    EXPECT_FALSE(manager.unit(String("Site yards")));

    manager.removeFormatOption(UnitCategory::DISTANCE, second);
    EXPECT_EQ(manager.distanceUnitOptions().size(), 6u);
    EXPECT_EQ(manager.distanceUnitOptions().last().get(), first.get());
    // The list and the lookup by id are kept apart: the first option is still listed, yet the id
    // no longer finds its unit after the removal.
    EXPECT_FALSE(manager.unit(String("site yards")));

    // Twice in the list: only the later one goes.
    manager.addFormatOption(UnitCategory::ANGLE, first);
    manager.addFormatOption(UnitCategory::ANGLE, second);
    manager.addFormatOption(UnitCategory::ANGLE, first);
    manager.removeFormatOption(UnitCategory::ANGLE, first);
    // Three defaults plus three added, less one removed, leave five. The checks below index the
    // list, so a wrong size must stop the test here.
    ASSERT_EQ(manager.angleUnitOptions().size(), 5u);
    EXPECT_EQ(manager.angleUnitOptions()[3].get(), first.get());
    EXPECT_EQ(manager.angleUnitOptions()[4].get(), second.get());

    // Replaces the whole list with options made from plain units, whose titles are formed from the
    // unit's own, as in "Chains (ch)".
    manager.setUnitOptions(UnitCategory::DISTANCE, Buffer<ConstPointer<Unit>>{U::Meters(), U::Chains()});
    ASSERT_EQ(manager.distanceUnitOptions().size(), 2u);
    EXPECT_EQ(manager.distanceUnitOptions()[1]->title().translation(), "Chains (ch)");
    manager.setUnitOptions(UnitCategory::DISTANCE, manager.distanceUnitOptions()); // its own list: no change
    EXPECT_EQ(manager.distanceUnitOptions().size(), 2u);
    manager.setUnit(UnitCategory::DISTANCE, U::Chains());
    manager.setUnitOptionsToDefault(UnitCategory::DISTANCE);
    EXPECT_EQ(manager.distanceUnitOptions().size(), 5u);
    // Resetting the options does not touch the current unit of the category.
    EXPECT_EQ(manager.unit(UnitCategory::DISTANCE).get(), U::Chains().get());

    manager.clearUnitOptions(UnitCategory::ANGLE);
    // The latlon defaults are derived from the angle options present at that moment, so an empty
    // angle list yields an empty latlon list. Reset ANGLE before LATLON, as the lines below do, to
    // get the three options back.
    manager.setUnitOptionsToDefault(UnitCategory::LATLON);
    EXPECT_TRUE(manager.latLonUnitOptions().isEmpty());
    manager.setUnitOptionsToDefault(UnitCategory::ANGLE);
    manager.setUnitOptionsToDefault(UnitCategory::LATLON);
    EXPECT_EQ(manager.latLonUnitOptions().size(), 3u);
}

TEST_F(UnitManagerTest, ActiveOptionMatchesMembersInListOrder)
{
    UnitManager manager;
    struct Row
    {
        Buffer<ConstPointer<UnitOption>> const& list;
        ConstPointer<Unit> unit;
        // A unit offered only as a sub-option reports its parent: degrees minutes gives "decimal
        // degrees". Coordinate options match by space whatever the base unit, so a WSH unit in
        // feet gives "WSH". An unlisted or empty unit has no active option, written here as "".
        char const* option; // the active option's id
    } const rows[] = {
        {manager.angleUnitOptions(), U::DegreesMinutes(), "decimal degrees"},
        {manager.distanceUnitOptions(), U::FeetInches(), "feet"},
        {manager.distanceUnitOptions(), U::USSurveyFeetInches(), "us survey feet"},
        {manager.latLonUnitOptions(), U::LatLonAlt(*U::DegreesMinutesSeconds()), "LATLONALT:decimal degrees"},
        {manager.coordinateSpaceFormatOptions(), U::WestingSouthingElevation(U::Feet()), "WSH"},
        {manager.distanceUnitOptions(), U::Kilometers(), ""},
        {manager.distanceUnitOptions(), ConstPointer<Unit>(), ""},
    };
    for (Row const& row : rows)
    {
        ConstPointer<UnitOption> const active = UnitManager::ActiveOption(row.list, row.unit);
        // An empty result is turned into an empty string first, so that it can be compared without
        // a dereference.
        EXPECT_EQ(active ? active->name : String(), row.option) << NameOf(row.unit);
    }
}

TEST_F(UnitManagerTest, SpecialUnitsById)
{
    UnitManager manager;
    manager.setToDefaultMetric(false);
    DynamicPointer<CustomUnit> const first(
        new BasicCustomUnit("probe", TranslatedString("Probe"), UnitCategory::DISTANCE));
    // Has the same id as the first but another category, so the unit returned reveals which of the
    // two was found.
    DynamicPointer<CustomUnit> const second(
        new BasicCustomUnit("probe", TranslatedString("Probe"), UnitCategory::ANGLE));
    manager.addSpecialUnit(first);
    manager.addSpecialUnit(second);
    EXPECT_EQ(manager.specialUnits().size(), 2u);
    EXPECT_TRUE(manager.hasSpecialUnit("probe"));
    // Both are kept, but the id finds the one added first: the metric distance default, not an
    // angle.
    EXPECT_EQ(manager.specialUnit("probe").get(), U::Meters().get());
    manager.specialUnitResource("probe").set(U::Inches());
    // Setting the resource by id changes the custom unit itself, which the test still holds.
    EXPECT_EQ(first->currentUnit(manager).get(), U::Inches().get());
    EXPECT_FALSE(manager.hasSpecialUnit("x"));
    // An unknown id throws instead of giving an empty unit, so callers should ask hasSpecialUnit()
    // first.
    EXPECT_THROW(manager.specialUnit("x"), std::out_of_range);
    EXPECT_THROW(manager.specialUnitResource("x"), std::out_of_range);

    // The defaults reset every custom unit.
    manager.setToDefaultImperial(false);
    // The inches set above are overwritten by the imperial default of the unit's category.
    EXPECT_EQ(manager.specialUnit("probe").get(), U::Feet().get());
}

TEST_F(UnitManagerTest, CopyAndAssignment)
{
    UnitManager source;
    source.setToDefaultImperial(false);
    source.addFormatOption(UnitCategory::DISTANCE, OptionOn(U::Chains()));
    // Serves two checks: the listener must not be carried over into a copy, and copying from the
    // source must not notify it.
    NotificationCounter sourceCounter(source.unitResource(UnitCategory::DISTANCE));

    UnitManager copy(source);
    EXPECT_EQ(Names(copy), Names(source));
    // Units are shared by pointer, so even a coordinate unit, which is built anew on each default
    // call, is the same object in both.
    EXPECT_EQ(copy.unit(UnitCategory::COORDINATE).get(), source.unit(UnitCategory::COORDINATE).get());
    EXPECT_EQ(copy.unitResource(UnitCategory::DISTANCE).listenerCount(), 0u);
    // The lookup by id is copied together with the lists, so an option added to the source is
    // found in the copy.
    EXPECT_EQ(copy.unit(String("chains")).get(), U::Chains().get());

    UnitManager target;
    target.setToDefaultMetric(false);
    AllCounters counters(target);
    target = source;
    EXPECT_EQ(Names(target), Names(source));
    // Only the angle stays at 0, since both managers hold the same shared degrees. Latlon and
    // orientation have equal names but were built separately by each manager, so replacing them
    // counts as a change.
    EXPECT_EQ(counters.counts(), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(target.distanceUnitOptions().size(), 6u);
    // The lists are copied but the options in them are shared.
    EXPECT_EQ(target.latLonUnitOptions()[0].get(), source.latLonUnitOptions()[0].get());

    UnitManager& self = target;
    target = self;
    // Assigning a manager to itself notifies no one: the totals are those from before.
    EXPECT_EQ(counters.counts(), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(sourceCounter.count, 0);
}

TEST_F(UnitManagerTest, TiedManagerFollowsItsSource)
{
    UnitManager source;
    source.setToDefaultMetric(false);
    UnitManager tied;
    AllCounters counters(tied);
    tied.tieToManager(source);
    EXPECT_EQ(Names(tied), Names(source));
    // The tied manager held no units, so taking over those of the source changes each category
    // exactly once.
    EXPECT_EQ(counters.counts(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));

    source.setUnit(UnitCategory::DISTANCE, U::Feet());
    EXPECT_EQ(tied.unit(UnitCategory::DISTANCE).get(), U::Feet().get());
    // A tie does not lock the tied manager: it accepts a unit of its own until the source next
    // changes.
    tied.setUnit(UnitCategory::DISTANCE, U::Meters());
    EXPECT_EQ(tied.unit(UnitCategory::DISTANCE).get(), U::Meters().get());
    source.setUnit(UnitCategory::WEIGHT, U::Pounds());
    // A change to one category of the source copies them all, so setting the weight also brings
    // the distance back to feet and discards the meters set above.
    EXPECT_EQ(tied.unit(UnitCategory::DISTANCE).get(), U::Feet().get());
    EXPECT_EQ(tied.unit(UnitCategory::WEIGHT).get(), U::Pounds().get());

    // Tied again: the first source no longer reaches it.
    UnitManager other;
    other.setToDefaultImperial(false);
    // Tying again first releases the old tie: radians set on the first source do not arrive, and
    // that source has no listener left.
    tied.tieToManager(other);
    source.setUnit(UnitCategory::ANGLE, U::Radians());
    EXPECT_EQ(tied.unit(UnitCategory::ANGLE).get(), U::Degrees().get());
    EXPECT_EQ(source.unitResource(UnitCategory::ANGLE).listenerCount(), 0u);
}

TEST_F(UnitManagerTest, TiedManagersAreDestroyedCleanlyInEitherOrder)
{
    // The source goes first: its resources leave the tie listener to the tied manager.
    {
        // Held by pointer so that it can be destroyed while the tied manager, declared later, is
        // still alive.
        auto source = std::make_unique<UnitManager>();
        source->setToDefaultMetric(false);
        UnitManager tied;
        tied.tieToManager(*source);
        source.reset();
        // Uses the tied manager after its source is gone, to show that it still takes units of its
        // own.
        tied.setUnit(UnitCategory::DISTANCE, U::Feet());
        EXPECT_EQ(tied.unit(UnitCategory::DISTANCE).get(), U::Feet().get());
    }
    // The tied manager goes first: the source is left without listeners.
    UnitManager source;
    source.setToDefaultMetric(false);
    {
        UnitManager tied;
        tied.tieToManager(source);
        // The tie registers one listener on the source's resource, which the tied manager has to
        // take away when it is destroyed.
        EXPECT_EQ(source.unitResource(UnitCategory::ANGLE).listenerCount(), 1u);
    }
    EXPECT_EQ(source.unitResource(UnitCategory::ANGLE).listenerCount(), 0u);
    // Notifies with the tied manager already gone; a listener left behind would be called on a
    // destroyed object.
    source.setUnit(UnitCategory::DISTANCE, U::Feet());
}
