/*
 * Checks that a unit manager's choices survive a trip through the settings file. Tests either let
 * a manager save the file or write its text by hand, then read it and look at the units by
 * category. A value that is empty or names no known unit leaves the present unit in place, while
 * reading still reports success. Counters on the unit resources show which units a read replaced.
 */
#include "Base/Settings/INIFactory.h"
#include "Base/Units/BasicCustomUnit.h"
#include "Base/Units/ReferenceCustomUnit.h"
#include "Base/Units/UnitDefinitions.h"
#include "UnitManagerTestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace KALTO;
using KALTO::Testing::NameOf;
using KALTO::Testing::NotificationCounter;
using KALTO::Testing::ReadText;
using KALTO::Testing::WriteText;

namespace
{
using U = UnitDefinitions;

class UnitSettingsFileTest : public KALTO::Testing::UnitManagerTest
{
  protected:
    // The base fixture is set up first, since the settings path is built on its folder.
    void SetUp() override
    {
        KALTO::Testing::UnitManagerTest::SetUp();
        settings = folder / "user_settings/";
        mkdir(settings.c_str(), 0700);
    }
    std::string path() const { return settings + "application_units.ini"; }

    // Ends in a slash, so path() can append the file name directly.
    std::string settings;
};
} // namespace

TEST_F(UnitSettingsFileTest, ImperialDefaultsWrittenAndReadBack)
{
    UnitManager manager;
    manager.setToDefaultImperial(false);
    // The test keeps its own pointer to set and read this unit later. It has no unit yet, so its
    // key is saved with an empty value.
    DynamicPointer<CustomUnit> const custom(
        new BasicCustomUnit("probe_unit", TranslatedString("Probe"), UnitCategory::DISTANCE));
    manager.addSpecialUnit(custom);
    // A reference unit registered the same way gets no line in the expected text below.
    manager.addSpecialUnit(
        DynamicPointer<CustomUnit>(new ReferenceCustomUnit("angle_ref", TranslatedString("A"), UnitCategory::ANGLE)));
    ASSERT_TRUE(manager.saveINIOptions(false));
    std::printf("settings file: %s\n", path().c_str());
    // The whole text is compared, so the order of the keys is fixed as well as their values.
    EXPECT_EQ(ReadText(path()), "angle_unit=decimal degrees\n"
                                "lat_lon_unit=LATLONALT:degrees minutes seconds\n"
                                "orientation_space_unit=N:CW:decimal degrees:90:UP\n"
                                "coordinate_space_unit=ENH:feet\n"
                                "distance_space_unit=feet\n"
                                "surface_area_unit=square feet\n"
                                "volume_unit=cubic feet\n"
                                "temperature_unit=fahrenheit\n"
                                "weight_unit=pounds\n"
                                "probe_unit=\n");

    UnitCategory const categories[] = {UnitCategory::ANGLE,      UnitCategory::LATLON,   UnitCategory::ORIENTATION,
                                       UnitCategory::COORDINATE, UnitCategory::DISTANCE, UnitCategory::SURFACE_AREA,
                                       UnitCategory::VOLUME,     UnitCategory::WEIGHT};
    // The counters are held by pointer, so each stays at its address while the vector grows.
    // Categories, counters, units and counts share one index.
    std::vector<std::unique_ptr<NotificationCounter>> counters;
    std::vector<Unit const*> before;
    for (UnitCategory category : categories)
    {
        counters.push_back(std::make_unique<NotificationCounter>(manager.unitResource(category)));
        before.push_back(manager.unit(category).get());
    }
    // The file holds what the manager already uses, so a unit found again by name should not
    // notify.
    ASSERT_TRUE(manager.readINIOptions());
    std::vector<int> counts;
    for (auto const& counter : counters)
        counts.push_back(counter->count);
    // Only the rebuilt composite units count as changes: lat/lon, orientation and coordinate.
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 1, 0, 0, 0, 0}));
    for (unsigned int i = 0; i < before.size(); ++i)
    {
        if (counts[i] == 0)
        {
            // Without a notification the very same object must still be in place, not merely an
            // equal one.
            EXPECT_EQ(manager.unit(categories[i]).get(), before[i]);
        }
    }
    EXPECT_EQ(NameOf(manager.unit(UnitCategory::COORDINATE)), "ENH:feet");
    // Reading the empty value left the custom unit unset.
    EXPECT_FALSE(custom->unitResource(manager).get());

    custom->unitResource(manager).set(U::USSurveyFeet());
    ASSERT_TRUE(manager.saveINIOptions(false));
    EXPECT_NE(ReadText(path()).find("probe_unit=us survey feet\n"), std::string::npos);
    // The reset between saving and reading means that the match below has to come from the file,
    // not from the unit set above.
    custom->resetToDefault(manager);
    ASSERT_TRUE(manager.readINIOptions());
    EXPECT_EQ(custom->currentUnit(manager).get(), U::USSurveyFeet().get());
}

TEST_F(UnitSettingsFileTest, KeysAreReadIndependently)
{
    UnitManager manager;
    manager.setToDefaultMetric(false);
    ConstPointer<Unit> const weight = manager.unit(UnitCategory::WEIGHT);
    // Good and bad values are mixed: the unknown weight and the empty area must keep their metric
    // units without stopping the keys around them.
    WriteText(path(), "distance_space_unit=feet\n"
                      "volume_unit=US gallons\n"
                      "weight_unit=no such unit\n"
                      "surface_area_unit=\n"
                      "angle_unit=radians\n"
                      ";end_file\n"
                      "temperature_unit=fahrenheit\n");
    ASSERT_TRUE(manager.readINIOptions());
    EXPECT_EQ(manager.unit(UnitCategory::DISTANCE).get(), U::Feet().get());
    // Choosing feet for distances does not carry over to coordinates, which have a key of their
    // own.
    EXPECT_EQ(NameOf(manager.unit(UnitCategory::COORDINATE)), "ENH:meters");
    EXPECT_EQ(manager.unit(UnitCategory::VOLUME).get(), U::Gallon().get());
    EXPECT_EQ(manager.unit(UnitCategory::WEIGHT).get(), weight.get());
    EXPECT_EQ(manager.unit(UnitCategory::SURFACE_AREA).get(), U::SqrMeters().get());
    EXPECT_EQ(manager.unit(UnitCategory::ANGLE).get(), U::Radians().get());

    // Composite names are rebuilt from their parts: axis order and base unit for coordinates;
    // heading, turning sense, angle unit and inclination for orientations.
    WriteText(path(), "coordinate_space_unit=NEH:feet\norientation_space_unit=S:CCW:decimal degrees:90:DOWN\n");
    ASSERT_TRUE(manager.readINIOptions());
    EXPECT_EQ(NameOf(manager.unit(UnitCategory::COORDINATE)), "NEH:feet");
    EXPECT_EQ(NameOf(manager.unit(UnitCategory::ORIENTATION)), "S:CCW:decimal degrees:90:DOWN");

    // An orientation that is no angle unit does not resolve, and the unit stays.
    WriteText(path(), "orientation_space_unit=N:CW:meters\n");
    ASSERT_TRUE(manager.readINIOptions());
    // The orientation from the previous read stays, not the metric default.
    EXPECT_EQ(NameOf(manager.unit(UnitCategory::ORIENTATION)), "S:CCW:decimal degrees:90:DOWN");
}

TEST_F(UnitSettingsFileTest, UnsetUnitsWriteEmptyValuesThatReadingIgnores)
{
    // A new manager has no units chosen, so it writes keys with nothing after the equals sign.
    UnitManager empty;
    ASSERT_TRUE(empty.saveINIOptions(false));
    EXPECT_NE(ReadText(path()).find("angle_unit=\n"), std::string::npos);
    UnitManager manager;
    // The second manager starts with units set, which shows that empty values do not clear them.
    manager.setToDefaultMetric(false);
    ASSERT_TRUE(manager.readINIOptions());
    EXPECT_EQ(manager.unit(UnitCategory::DISTANCE).get(), U::Meters().get());
}
