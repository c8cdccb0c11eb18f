/*
 * Pins down the table that gives a property number its role: a name, a kind of value, a storage
 * cell and, for some, a default. Design and model properties share one range of numbers, in which
 * the model properties start at 40. The Roles list is the expected table, and it is compared with
 * what Find and All return. Further tests read defaults into variables of several types and turn
 * properties into text, back from text and into display labels. Where a lookup or a read fails,
 * the variable passed in has to keep its value.
 */
#include "Outside/Design/Properties/DesignPropertyRoles.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Files/File.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace KALTO;
using Value = DesignPropertyRole::Value;

namespace
{
std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

template <class E> std::string Text(E value)
{
    String text;
    StringStream<E>::toString(value, text);
    return Str(text);
}

// fromString overwrites start only when the text reads. Getting start back therefore tells of a
// refused text, provided the text does not name that very value.
template <class E> E Read(char const* text, E start)
{
    StringStream<E>::fromString(String(text), start);
    return start;
}

struct Expected
{
    // The combined number: a design property counts as it is, a model property with 40 added.
    unsigned number;
    char const* name;
    Value value;
    // Differs from the number only for 16, which lives in cell 56, so the design and the model
    // form of "listed_in_trees" share one stored value.
    unsigned cell;
};

// Every role of the table: number, name, what the cell holds, and the cell it lives in.
Expected const Roles[] = {
    {0, "id", Value::IDENTIFIER, 0},
    {5, "name", Value::TRANSLATED_TEXT, 5},
    {6, "description", Value::TRANSLATED_TEXT, 6},
    {7, "description_editable", Value::FLAG, 7},
    {8, "creation_time", Value::TIME, 8},
    {9, "modified_time", Value::TIME, 9},
    {10, "ascendant_modified_time", Value::TIME, 10},
    {11, "descendant_modified_time", Value::TIME, 11},
    {13, "author", Value::TEXT, 13},
    {14, "creation_software", Value::TRANSLATED_TEXT, 14},
    {15, "build", Value::FLAG, 15},
    {16, "listed_in_trees", Value::FLAG, 56},
    {17, "icon", Value::TEXT, 17},
    {18, "active_camera", Value::FLAG, 18},
    {20, "listed_in_choosers", Value::FLAG, 20},
    {21, "file", Value::FILE, 21},
    {22, "search_terms", Value::TEXT, 22},
    {23, "category", Value::TEXT, 23},
    {24, "may_be_deleted", Value::FLAG, 24},
    {26, "running", Value::FLAG, 26},
    {27, "auxiliary", Value::FLAG, 27},
    {28, "follows_camera", Value::FLAG, 28},
    {30, "scan_settings", Value::TEXT, 30},
    {31, "address", Value::TEXT, 31},
    {36, "library_id", Value::IDENTIFIER, 36},
    {37, "hidden", Value::FLAG, 37},
    {40, "type_name", Value::TEXT, 40},
    {44, "expanded", Value::FLAG, 44},
    {45, "time_stamp", Value::TIME, 45},
    {47, "locked", Value::FLAG, 47},
    {52, "status_color", Value::COLOR, 52},
    {53, "gallery_material", Value::FLAG, 53},
    {56, "listed_in_trees", Value::FLAG, 56},
    {58, "selected", Value::FLAG, 58},
    {59, "in_focus", Value::FLAG, 59},
    {60, "library_class", Value::TEXT, 60},
    {65, "internal", Value::FLAG, 65},
    {66, "export_ignored", Value::FLAG, 66},
    {75, "announce_on_add", Value::FLAG, 75},
};
} // namespace

// Checks the expected list against Find, then compares the other way round, so that a role too
// many fails as well as a missing one.
TEST(DesignPropertyRoles, EveryNumberReachesItsRole)
{
    std::set<unsigned> expected;
    for (Expected const& role : Roles)
    {
        SCOPED_TRACE(role.name);
        // Collected for the two comparisons after the loop, with the listed roles and with the
        // numbers up to 299.
        expected.insert(role.number);
        DesignPropertyRole const* found = DesignPropertyRoles::Find(role.number);
        // Ends the test on a missing role, since the lines below read through the pointer.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->number, role.number);
        EXPECT_EQ(std::string(found->name), role.name);
        EXPECT_EQ(found->value, role.value);
        EXPECT_EQ(found->cell, role.cell);
        // The cell a number lives in is a role of its own, with the same type and default.
        DesignPropertyRole const* cell = DesignPropertyRoles::Find(found->cell);
        // For number 16 this is role 56, for the others the role itself. Type and default have to
        // agree, or one stored cell would read differently depending on the number used to reach
        // it.
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->type, found->type);
        EXPECT_EQ(cell->hasDefault(), found->hasDefault());
        // The default texts are compared only where a default exists.
        if (cell->hasDefault())
        {
            EXPECT_EQ(std::string(cell->default_text), found->default_text);
        }
    }
    // No role more than those, and nothing at numbers in between.
    std::set<unsigned> listed;
    // The second member is false for a number already in the set, so a role listed twice fails
    // here; the set alone would hide it.
    for (DesignPropertyRole const& role : DesignPropertyRoles::All())
        EXPECT_TRUE(listed.insert(role.number).second) << "twice: " << int(role.number);
    EXPECT_EQ(listed, expected);
    // Runs past 295, the highest combined number (40 + 255), so a stray role anywhere in the range
    // or just beyond it shows up.
    for (unsigned number = 0; number < 300; ++number)
        EXPECT_EQ(DesignPropertyRoles::Find(number) != nullptr, expected.count(number) == 1) << number;
}

// The kind of value decides the type of the cell. Translated texts and files are kept as text, so
// three kinds share one type and only the role tells them apart.
TEST(DesignPropertyRoles, CellTypes)
{
    TypeInfo const text = GenericOption::TextType();
    TypeInfo const flag = GenericOption::TypeOf<bool>();
    for (Expected const& role : Roles)
    {
        SCOPED_TRACE(role.name);
        TypeInfo const type = DesignPropertyRoles::Find(role.number)->type;
        switch (role.value)
        {
        case Value::TEXT:
        case Value::TRANSLATED_TEXT:
        case Value::FILE:
            EXPECT_EQ(type, text);
            break;
        case Value::FLAG:
            EXPECT_EQ(type, flag);
            break;
        case Value::TIME:
            // An unsigned whole count of 8 bytes, in line with the zero count that never written
            // times must give.
            EXPECT_EQ(type.size, 8u);
            EXPECT_TRUE(type.isNumber && type.isUnsigned && !type.isFloat);
            break;
        case Value::COLOR:
            // Four components in four bytes leave one byte for each, alpha included.
            EXPECT_EQ(type.size, 4u);
            EXPECT_EQ(type.componentCount, 4u);
            EXPECT_TRUE(type.isColor);
            break;
        case Value::IDENTIFIER:
            // Sixteen bytes are the 128 bits of a UUID, which must not be treated as a number.
            EXPECT_EQ(type.size, 16u);
            EXPECT_FALSE(type.isNumber);
            break;
        }
    }
}

// The variables start out different from the expected default, so a call that returns true without
// writing fails too.
TEST(DesignPropertyRoles, DefaultsOfNeverWrittenCells)
{
    // Flags.
    for (unsigned number : {15u, 16u, 56u, 59u, 75u})
    {
        bool value = false;
        EXPECT_TRUE(DesignPropertyRoles::DefaultValue(number, value)) << number;
        EXPECT_TRUE(value) << number;
    }
    for (unsigned number : {18u, 26u, 37u, 58u, 65u, 66u})
    {
        bool value = true;
        EXPECT_TRUE(DesignPropertyRoles::DefaultValue(number, value)) << number;
        EXPECT_FALSE(value) << number;
    }
    // Texts.
    for (unsigned number : {5u, 6u, 13u, 17u, 23u})
    {
        String value("before");
        EXPECT_TRUE(DesignPropertyRoles::DefaultValue(number, value)) << number;
        EXPECT_TRUE(value.isEmpty()) << number;
    }
    // The same default has to fill other types as well: number 5 is read above into a String and
    // here into a TranslatedString, and number 21 into a File.
    TranslatedString name("before");
    EXPECT_TRUE(DesignPropertyRoles::DefaultValue(5, name));
    EXPECT_TRUE(name.isEmpty());
    File file(String("/somewhere/else/"));
    EXPECT_TRUE(DesignPropertyRoles::DefaultValue(21, file));
    EXPECT_TRUE(file.getPath().isEmpty());
    // Times: the zero count.
    for (unsigned number : {9u, 10u, 11u})
    {
        // Starts from the present time, so a zero can only come from the default.
        Time time = Time::SystemTime();
        EXPECT_TRUE(DesignPropertyRoles::DefaultValue(number, time)) << number;
        EXPECT_EQ(time.time(), 0u) << number;
    }
    // The pending status colour.
    RGBColor color(1, 2, 3);
    EXPECT_TRUE(DesignPropertyRoles::DefaultValue(52, color));
    // The colour has to arrive exactly: it differs from plain white only by one step of blue and
    // by its alpha of 0.
    EXPECT_EQ(color.r, 255);
    EXPECT_EQ(color.g, 255);
    EXPECT_EQ(color.b, 254);
    EXPECT_EQ(color.a, 0);
    // A flag read as text gives the flag's text form, as a cell read would.
    String flag_text;
    EXPECT_TRUE(DesignPropertyRoles::DefaultValue(15, flag_text));
    EXPECT_EQ(Str(flag_text), "T");
}

// Having a role and having a default are separate things: 0, 40 and 45 are in the table, yet offer
// no default. The call then returns false and must not touch the variable, so a caller can put its
// own fallback there first.
TEST(DesignPropertyRoles, NoDefaultLeavesTheValue)
{
    UUID const id = UUID::CreateUUID();
    UUID read = id;
    EXPECT_FALSE(DesignPropertyRoles::DefaultValue(0, read));
    EXPECT_EQ(read, id);
    String type("build_action_definition");
    EXPECT_FALSE(DesignPropertyRoles::DefaultValue(40, type));
    EXPECT_EQ(Str(type), "build_action_definition");
    Time const now = Time::SystemTime();
    Time stamp = now;
    EXPECT_FALSE(DesignPropertyRoles::DefaultValue(45, stamp));
    EXPECT_EQ(stamp, now);
    // Numbers without a role.
    for (unsigned number : {1u, 25u, 32u, 38u, 39u, 42u, 255u, 1000u})
    {
        // Starts as true, so a flag cleared by a refused call would be noticed. A number far
        // outside the range, such as 1000, has to be refused just like the gaps within it.
        bool flag = true;
        EXPECT_FALSE(DesignPropertyRoles::DefaultValue(number, flag)) << number;
        EXPECT_TRUE(flag);
    }
}

// Number adds 40 to a model property and leaves a design property alone: STATUS_COLOR is 12 + 40 =
// 52. The largest, 255 + 40 = 295, no longer fits a byte, so the sum must be formed and returned
// in a wider type.
TEST(DesignPropertyRoles, CombinedNumbers)
{
    EXPECT_EQ(DesignPropertyRoles::Number(DesignProperty::NAME), 5u);
    EXPECT_EQ(DesignPropertyRoles::Number(ModelProperty::TYPE_NAME), 40u);
    EXPECT_EQ(DesignPropertyRoles::Number(ModelProperty::STATUS_COLOR), 52u);
    EXPECT_EQ(DesignPropertyRoles::Number(static_cast<ModelProperty>(255)), 295u);
    // Compares addresses: a lookup by enumerator and one by number must return the same table
    // entry, not an equal copy.
    EXPECT_EQ(DesignPropertyRoles::Find(ModelProperty::SELECTED), DesignPropertyRoles::Find(58));
    EXPECT_EQ(DesignPropertyRoles::Find(DesignProperty::HIDDEN), DesignPropertyRoles::Find(37));
    // NONE is a valid enumerator without a role, so callers of Find have to expect a null pointer.
    EXPECT_EQ(DesignPropertyRoles::Find(DesignProperty::NONE), nullptr);
    // Every named enumerator has a role.
    for (DesignProperty property :
         {DesignProperty::ID, DesignProperty::NAME, DesignProperty::DESCRIPTION, DesignProperty::MODIFIED_TIME,
          DesignProperty::ASCENDANT_MODIFIED_TIME, DesignProperty::DESCENDANT_MODIFIED_TIME, DesignProperty::AUTHOR,
          DesignProperty::BUILD, DesignProperty::LISTED_IN_TREES, DesignProperty::ICON, DesignProperty::FILE,
          DesignProperty::CATEGORY, DesignProperty::RUNNING, DesignProperty::HIDDEN, DesignProperty::ACTIVE_CAMERA,
          DesignProperty::SEARCH_TERMS, DesignProperty::LIBRARY_ID})
        EXPECT_NE(DesignPropertyRoles::Find(property), nullptr) << int(property);
    for (ModelProperty property :
         {ModelProperty::TYPE_NAME, ModelProperty::TIME_STAMP, ModelProperty::STATUS_COLOR,
          ModelProperty::LISTED_IN_TREES, ModelProperty::SELECTED, ModelProperty::IN_FOCUS, ModelProperty::INTERNAL,
          ModelProperty::EXPORT_IGNORED, ModelProperty::ANNOUNCE_ON_ADD, ModelProperty::LIBRARY_CLASS})
        EXPECT_NE(DesignPropertyRoles::Find(property), nullptr) << int(property);
}

// The numbers 0 to 39 are the whole design range, and 40 is already refused, as are signs, a
// trailing space and trailing letters. A number without a name is written as digits, so that it
// too survives the way to text and back.
TEST(DesignPropertyText, DesignPropertiesRoundTrip)
{
    for (unsigned number = 0; number <= 39; ++number)
    {
        auto const property = static_cast<DesignProperty>(number);
        std::string const text = Text(property);
        EXPECT_EQ(Read(text.c_str(), DesignProperty::AUTHOR), property) << text;
        // Digits are read even where a name exists: "5" gives NAME just as "name" does.
        EXPECT_EQ(Read(std::to_string(number).c_str(), DesignProperty::AUTHOR), property) << number;
    }
    EXPECT_EQ(Text(DesignProperty::NAME), "name");
    EXPECT_EQ(Text(DesignProperty::LISTED_IN_TREES), "listed_in_trees");
    EXPECT_EQ(Text(DesignProperty::NONE), "none");
    EXPECT_EQ(Text(static_cast<DesignProperty>(12)), "12");
    // Letter case does not matter when reading, although writing gives lower case.
    EXPECT_EQ(Read("AUTHOR", DesignProperty::NAME), DesignProperty::AUTHOR);
    EXPECT_EQ(Read("Modified_Time", DesignProperty::NAME), DesignProperty::MODIFIED_TIME);
    EXPECT_EQ(Read("None", DesignProperty::NAME), DesignProperty::NONE);
    // Model property names, numbers past "none" and other text leave the value.
    for (char const* text : {"selected", "type_name", "40", "255", "-1", "", "name ", "5a", "+5"})
        EXPECT_EQ(Read(text, DesignProperty::ICON), DesignProperty::ICON) << text;
}

TEST(DesignPropertyText, ModelPropertiesRoundTrip)
{
    // Model properties use the full range of a byte. "256" therefore has to be refused below: cut
    // down to a byte it would turn into 0, which is TYPE_NAME.
    for (unsigned number = 0; number <= 255; ++number)
    {
        auto const property = static_cast<ModelProperty>(number);
        std::string const text = Text(property);
        EXPECT_EQ(Read(text.c_str(), ModelProperty::SELECTED), property) << text;
    }
    EXPECT_EQ(Text(ModelProperty::TYPE_NAME), "type_name");
    EXPECT_EQ(Text(ModelProperty::STATUS_COLOR), "status_color");
    EXPECT_EQ(Text(ModelProperty::EXPORT_IGNORED), "export_ignored");
    EXPECT_EQ(Text(static_cast<ModelProperty>(2)), "2");
    EXPECT_EQ(Read("In_Focus", ModelProperty::SELECTED), ModelProperty::IN_FOCUS);
    // Both enums know this name, and the one being read decides: here it is the model property
    // with combined number 56, not the design property 16.
    EXPECT_EQ(Read("LISTED_IN_TREES", ModelProperty::SELECTED), ModelProperty::LISTED_IN_TREES);
    // Design property names, numbers past a byte and other text leave the value.
    for (char const* text : {"name", "author", "none", "256", "-1", "", "x"})
        EXPECT_EQ(Read(text, ModelProperty::INTERNAL), ModelProperty::INTERNAL) << text;
}

// A label carries the text to show and an id for its translation. The shown text need not match
// the property's name: status_color shows as "Status" and export_ignored as "Not Exported".
TEST(DesignPropertyText, DisplayLabels)
{
    // Reused by the calls below, so the text left by one call shows whether the next one wrote
    // anything.
    TranslatedString display;
    StringStream<DesignProperty>::toDisplayString(DesignProperty::NAME, display);
    EXPECT_EQ(Str(display.translation()), "Name");
    EXPECT_EQ(Str(display.translationID()), "name");
    StringStream<DesignProperty>::toDisplayString(DesignProperty::AUTHOR, display);
    EXPECT_EQ(Str(display.translation()), "Author");
    StringStream<ModelProperty>::toDisplayString(ModelProperty::STATUS_COLOR, display);
    EXPECT_EQ(Str(display.translation()), "Status");
    StringStream<ModelProperty>::toDisplayString(ModelProperty::EXPORT_IGNORED, display);
    EXPECT_EQ(Str(display.translation()), "Not Exported");
    // Without a role the display text stays.
    StringStream<DesignProperty>::toDisplayString(static_cast<DesignProperty>(12), display);
    EXPECT_EQ(Str(display.translation()), "Not Exported");
    StringStream<ModelProperty>::toDisplayString(static_cast<ModelProperty>(2), display);
    EXPECT_EQ(Str(display.translation()), "Not Exported");
}
