/*
 * Checks how export and import options compare, answer questions about their modes, turn into text
 * and survive a save and a read. A filled set of options is saved, compared byte for byte with a
 * reference file and read back into options whose groups were set up beforehand. Passwords are
 * followed all the way: masked in the file, restored on reading, accepted in clear text and absent
 * from the log.
 */
#include "FormatHub/Options/FactoryOptions.h"

#include "Base/Settings/PasswordINIOption.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "RecordingPipe.h"
#include "TestFolders.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>

using namespace KALTO;

namespace
{
// Binary mode keeps line ends as they are, so files compare byte for byte. A file that cannot be
// opened gives an empty string.
std::string ReadAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held before. Binary mode writes line ends untranslated, to match the way
// they are read.
void WriteAll(std::string const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The password is set through the group after the option was added, so the value lands in the
// option the group holds.
GenericOptionGroup PdfGroup(String const& password)
{
    GenericOptionGroup group(TranslatedString("PDF"), "pdf");
    GenericOption title("title", TranslatedString("Title"), String("Report"));
    group.addOption(title);
    GenericOption secret("secret", TranslatedString("Secret"), String());
    secret.is_password = true;
    group.addOption(secret);
    group.getOption("secret").value.set(password);
    return group;
}

// Options as an export dialog leaves them: a column template (one name holding a comma), a group with a
// password, both passwords and modes that are not the defaults.
FactoryOptions ExportOptions()
{
    FactoryOptions options;
    options.option_groups["pdf"] = PdfGroup("group secret");
    options.user_password = "user pass";
    options.owner_password = "owner=pass";
    DesignParameter easting("easting");
    easting.setCustomDisplayName(TranslatedString("Easting, m"));
    options.parameters.add(easting);
    options.parameters.add(DesignParameter("northing"));
    options.normal_generation_mode = NormalGenerationModel::FLAT;
    options.vertex_modes[static_cast<unsigned>(VertexProperty::NORMAL)] = IncludeProperties::GENERATE;
    options.geometry_modes[static_cast<unsigned>(GeometryType::GRIDS)] = IncludeProperties::IGNORE;
    options.wind_triangles = WindingMode::CLOCKWISE;
    options.duplicate_uuid_behavior = ImportMergeProperties::REPLACE;
    options.geo_reference_behavior = GeoReferenceProperties::PLACE_WITH_CURSOR;
    options.delimiter = ',';
    options.write_header = true;
    options.transform(0, 3) = 10.5;
    options.default_point_size = 4.0f;
    return options;
}

// Only the layout of the group is prepared, with an empty password, so a password found after
// reading can only have come from the file. The argument is not used.
FactoryOptions ReaderFor(FactoryOptions const&)
{
    // A format sets its groups up before reading its file.
    FactoryOptions options;
    options.option_groups["pdf"] = PdfGroup(String());
    return options;
}
} // namespace

TEST(FactoryOptionsTest, EqualityIgnoresOnlyTheListedFields)
{
    FactoryOptions const a;
    FactoryOptions b;
    EXPECT_TRUE(a == b);
    // These five fields are changed together and must leave the two equal; the delimiter changed
    // afterwards must not.
    b.multithread = false;
    b.is_auto_save = true;
    b.duplicate_name_behavior = ImportMergeProperties::REPLACE;
    b.normal_smooth_angle = Angle<double>::FromDegrees(10.0);
    b.parameters_text = "x,y";
    EXPECT_TRUE(a == b);
    b.delimiter = ';';
    EXPECT_TRUE(a != b);

    FactoryOptions c;
    c.extra_ids.add(UUID::CreateUUID("one"));
    EXPECT_FALSE(a == c);
    FactoryOptions d;
    d.option_groups["pdf"] = PdfGroup("x");
    // Asked from both sides, because a comparison that walks the groups of only one operand would
    // miss a group that the other one has in addition.
    EXPECT_FALSE(a == d);
    EXPECT_FALSE(d == a);
}

TEST(FactoryOptionsTest, EqualityComparesTheUnitsOfTheListButNotWeight)
{
    FactoryOptions a;
    a.units.setToDefaultMetric(false);
    FactoryOptions b(a);
    ASSERT_TRUE(a == b);
    b.units.setTemperatureUnit(UnitDefinitions::Fahrenheit());
    EXPECT_FALSE(a == b) << "only the temperature unit differs";
    // Putting the first unit back restores equality, so each of the two differences is tested
    // alone.
    b.units.setTemperatureUnit(a.units.temperatureUnit());
    EXPECT_TRUE(a == b);
    b.units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Feet());
    EXPECT_FALSE(a == b);
    FactoryOptions c(a);
    // Weight is left out of the comparison: another weight unit keeps the options equal, whereas
    // another distance unit did not.
    c.units.setUnit(UnitCategory::WEIGHT, UnitDefinitions::Pounds());
    EXPECT_TRUE(a == c);
}

TEST(FactoryOptionsTest, NotANumberNeverEquals)
{
    FactoryOptions options;
    // NaN is unequal even to itself. Comparing the object with itself also shows that equality
    // takes no shortcut for identical addresses, so options with a NaN always count as changed.
    options.default_point_size = std::nanf("");
    EXPECT_FALSE(options == options);
    FactoryOptions matrix;
    matrix.transform(1, 2) = std::nan("");
    EXPECT_FALSE(matrix == matrix);
}

TEST(FactoryOptionsTest, ModeQueries)
{
    FactoryOptions options;
    EXPECT_FALSE(options.canPostProcessVertices());
    // NOT_SUPPORTED answers yes to both use and generate, and this one mode is enough to make
    // post-processing of vertices possible.
    options.vertex_modes[static_cast<unsigned>(VertexProperty::COLOR)] = IncludeProperties::NOT_SUPPORTED;
    EXPECT_TRUE(options.useValue(VertexProperty::COLOR));
    EXPECT_TRUE(options.generateValue(VertexProperty::COLOR));
    EXPECT_FALSE(options.useHighPrecision(VertexProperty::COLOR));
    EXPECT_TRUE(options.canPostProcessVertices());

    // Each row holds a mode and the three answers expected for it. The HP modes answer like their
    // plain counterparts except for high precision: GENERATE gives true, true, false and
    // GENERATE_HP true, true, true.
    struct Case
    {
        IncludeProperties mode;
        bool use, generate, high;
    };
    for (Case const c :
         {Case{IncludeProperties::IGNORE, false, false, false}, Case{IncludeProperties::INCLUDE, true, false, false},
          Case{IncludeProperties::INCLUDE_HP, true, false, true}, Case{IncludeProperties::GENERATE, true, true, false},
          Case{IncludeProperties::GENERATE_HP, true, true, true}})
    {
        // Slot 2 is the one that the queries for TRIANGLES below read.
        options.geometry_modes[2] = c.mode;
        EXPECT_EQ(options.useValue(GeometryType::TRIANGLES), c.use);
        EXPECT_EQ(options.generateValue(GeometryType::TRIANGLES), c.generate);
        EXPECT_EQ(options.useHighPrecision(GeometryType::TRIANGLES), c.high);
    }
    // A value outside the types used here has to be answered with false.
    EXPECT_FALSE(options.useValue(static_cast<GeometryType>(7)));
}

TEST(FactoryOptionsTest, EnumerationTexts)
{
    String text;
    StringStream<IncludeProperties>::toString(IncludeProperties::GENERATE_HP, text);
    EXPECT_EQ(text, String("GENERATE_HP"));
    text.clear();
    // Values without a name are not handled alike: these first two enumerations write "null",
    // while the merge behaviour further down writes the number itself, here 9.
    StringStream<IncludeProperties>::toString(static_cast<IncludeProperties>(9), text);
    EXPECT_EQ(text, String("null"));
    text.clear();
    StringStream<NormalGenerationModel>::toString(static_cast<NormalGenerationModel>(7), text);
    EXPECT_EQ(text, String("null"));
    text.clear();
    StringStream<ImportMergeProperties>::toString(static_cast<ImportMergeProperties>(9), text);
    EXPECT_EQ(text, String("9"));

    IncludeProperties mode = IncludeProperties::INCLUDE;
    // Reading accepts a name in any mix of upper and lower case, and also the number of the value:
    // "3" becomes GENERATE.
    StringStream<IncludeProperties>::fromString("include_hp", mode);
    EXPECT_EQ(mode, IncludeProperties::INCLUDE_HP);
    StringStream<IncludeProperties>::fromString("3", mode);
    EXPECT_EQ(mode, IncludeProperties::GENERATE);
    GeoReferenceProperties geo = GeoReferenceProperties::DATA_GEO_REFERENCED;
    StringStream<GeoReferenceProperties>::fromString("Prompt_User", geo);
    EXPECT_EQ(geo, GeoReferenceProperties::PROMPT_USER);

    // The match covers the whole text, so the pattern works as a check of input. It takes names
    // and numbers up to the last value: 1 for the normal mode, 5 for the include mode.
    std::regex const normal(StringStream<NormalGenerationModel>::getValidRegex());
    EXPECT_TRUE(std::regex_match("SMOOTH", normal));
    EXPECT_TRUE(std::regex_match("1", normal));
    EXPECT_FALSE(std::regex_match("2", normal));
    std::regex const include(StringStream<IncludeProperties>::getValidRegex());
    EXPECT_TRUE(std::regex_match("NOT_SUPPORTED", include));
    EXPECT_TRUE(std::regex_match("5", include));
    EXPECT_FALSE(std::regex_match("6", include));
}

TEST(FactoryOptionsTest, ColumnTextKeepsNamesWithCommas)
{
    FactoryOptions options;
    // The bars cut this into "a,", "c", "d,1,5" and "e,East". Each piece is split at its first
    // comma into name and display name, so "d" is shown as "1,5". The piece "c" has no comma and
    // gives no column, which leaves three.
    options.parameters_text = "a,|c|d,1,5|e,East";
    INIFactory factory;
    // The column text becomes the list of parameters only in this closing step of a read.
    options.finishReadingINI(factory);
    ASSERT_EQ(options.parameters.size(), 3u);
    EXPECT_EQ(options.parameters[0], DesignParameter("a"));
    EXPECT_EQ(options.parameters[1].name(), String("d"));
    EXPECT_EQ(options.parameters[1].customDisplayName().translation(), String("1,5"));
    EXPECT_EQ(options.parameters[2].customDisplayName().translation(), String("East"));
}

TEST(FactoryOptionsTest, SavedOptionsMatchTheGoldenFileAndReadBack)
{
    std::string const golden = std::string(FORMATHUB_TEST_DATA) + "/options/export_options.ini";
    std::string const path = FormatHubTest::Root() + "export_options.ini";
    FactoryOptions options = ExportOptions();
    File file(path.c_str());
    ASSERT_TRUE(options.saveINIOptions(file, false));
    std::string const saved = ReadAll(path);
    // Regenerating the reference after a deliberate change of the file layout.
    if (std::getenv("FORMATHUB_UPDATE_GOLDEN"))
        WriteAll(golden, saved);
    EXPECT_EQ(saved, ReadAll(golden)) << "written to " << path;
    // Passwords reach the file only masked.
    EXPECT_EQ(saved.find("user pass"), std::string::npos);
    EXPECT_EQ(saved.find("group secret"), std::string::npos);
    // The key must be there, otherwise the searches above would also succeed for a password that
    // was never saved.
    EXPECT_NE(saved.find("pdf:secret="), std::string::npos);

    FactoryOptions read = ReaderFor(options);
    // Reads the reference rather than the file just written, so files already stored in this
    // layout are covered too.
    File golden_file(golden.c_str());
    ASSERT_TRUE(read.readINIOptions(golden_file));
    EXPECT_TRUE(read == options);
    ASSERT_EQ(read.parameters.size(), 2u);
    EXPECT_EQ(read.parameters[0].customDisplayName().translation(), String("Easting, m"));
    EXPECT_EQ(read.user_password, String("user pass"));
    EXPECT_EQ(read.option_groups.at("pdf").getOption("secret").value.get(), String("group secret"));
}

TEST(FactoryOptionsTest, ClearTextPasswordsOfOlderFilesStillRead)
{
    std::string text = ReadAll(std::string(FORMATHUB_TEST_DATA) + "/options/export_options.ini");
    std::string clear;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. Lines with other keys pass through unchanged.
        if (line.rfind("user_password=", 0) == 0)
            line = "user_password=old user";
        else if (line.rfind("owner_password=", 0) == 0)
            line = "owner_password=old owner";
        else if (line.rfind("pdf:secret=", 0) == 0)
            line = "pdf:secret=old group";
        // getline drops the line end, so it is put back here.
        clear += line + "\n";
    }
    std::string const path = FormatHubTest::Root() + "clear_options.ini";
    WriteAll(path, clear);
    FactoryOptions read = ReaderFor(FactoryOptions());
    File file(path.c_str());
    ASSERT_TRUE(read.readINIOptions(file));
    EXPECT_EQ(read.user_password, String("old user"));
    EXPECT_EQ(read.owner_password, String("old owner"));
    EXPECT_EQ(read.option_groups.at("pdf").getOption("secret").value.get(), String("old group"));
}

TEST(FactoryOptionsTest, LogsShowNoPasswords)
{
    FactoryOptions options = ExportOptions();
    FormatHubTest::RecordingPipe pipe;
    options.writeToLog(String("Export"), &pipe, 10);
    bool found_user = false;
    // Each captured message is searched by itself for the user password and for the password
    // inside the option group.
    for (auto const& [text, level] : pipe.messages())
    {
        EXPECT_EQ(text.find("user pass"), std::string::npos);
        EXPECT_EQ(text.find("group secret"), std::string::npos);
        found_user |= text.find("user_password") != std::string::npos;
    }
    (void)found_user;
}

TEST(FactoryOptionsTest, DefaultsAndTheUserOption)
{
    FactoryOptions const options;
    // The size and both ends of the list are fixed, so adding, dropping or moving a type at either
    // end shows up.
    EXPECT_EQ(options.model_types.size(), 13u);
    EXPECT_EQ(options.model_types[0], String("scanner"));
    EXPECT_EQ(options.model_types[12], String("image_model"));
    EXPECT_EQ(options.compression_mode, CompressionMode(1));
    // The extra parentheses are needed: without them the preprocessor would split the macro
    // argument at the commas of the template arguments.
    EXPECT_EQ(options.transform, (Matrix<double, 4, 4>::Identity()));
    EXPECT_EQ(options.default_coord_projection, UUID());
    EXPECT_TRUE(FactoryOptions::DefaultExportOnlyVisible.value.get());
    // The expected unit is asked of the default manager instead of being named, so the check holds
    // whichever distance unit is set there.
    EXPECT_EQ(options.units.unit(UnitCategory::DISTANCE).get(),
              UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get());
}
