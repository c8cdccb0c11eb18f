/*
 * Checks the text form of a design parameter from both ends: parameters built from enumerators or
 * texts must give the expected id, and that id must read back as an equal parameter. A one-letter
 * prefix tells the kinds apart, an optional number after a colon picks a component, and a text
 * that fits none of these forms is taken as a plain name. The last test covers display names and
 * what counts as equal.
 */
#include "Outside/Design/Parameters/DesignParameter.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
// Takes the size along with the pointer, so a null character inside the text would not cut the
// copy short.
std::string Str(String const& text)
{
    return std::string(text.c_str(), text.size());
}

TEST(DesignParameterTest, IdsOfPropertiesAndComponents)
{
    struct Case
    {
        DesignParameter parameter;
        char const* id;
    };
    // The number after the letter is the enumerator's own value, and a component with all bits set
    // writes no suffix: STATUS_COLOR gives "m12" for 0xFFFFFFFF and "m12:2" for component 2.
    Case const cases[] = {
        {DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents), "d5"},
        {DesignParameter(DesignProperty::ICON, static_cast<std::uint32_t>(-1)), "d17"},
        {DesignParameter(ModelProperty::STATUS_COLOR, 0xFFFFFFFFu), "m12"},
        {DesignParameter(ModelProperty::STATUS_COLOR, 2), "m12:2"},
        {DesignParameter(DesignProperty::FILE, 0), "d21:0"},
        {DesignParameter(VertexProperty::POSITION, 1), "v0:1"},
        {DesignParameter(VertexProperty::NORMAL, DesignParameter::AllComponents), "v1"},
        {DesignParameter(DesignParameter::SpecialParameter::POSITION, 2), "s5:2"},
        {DesignParameter(DesignParameter::SpecialParameter::PARENT_NAME, DesignParameter::AllComponents), "s18"},
        {DesignParameter("s5"), "s5"},
        {DesignParameter("n:s5"), "n:s5"},
        // A plain name is its own id; one that reads as another form or holds a separator keeps "n:".
        {DesignParameter("intensity"), "intensity"},
        {DesignParameter("solid_color"), "solid_color"},
        {DesignParameter("background_contrast+"), "background_contrast+"},
        {DesignParameter("n:d5"), "n:d5"},
        {DesignParameter("n:m2%3A1"), "n:m2%3A1"},
        {DesignParameter("n:v3"), "n:v3"},
        {DesignParameter("n:n%3Ax"), "n:n%3Ax"},
        {DesignParameter("n:distance:2"), "n:distance:2"},
        {DesignParameter("a,b|c:d%e"), "n:a%2Cb%7Cc%3Ad%25e"},
        {DesignParameter(), "n:"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Str(c.parameter.stringID()), c.id);
        // Reading the id back undoes the escapes, so "n:a%2Cb%7Cc%3Ad%25e" has to equal the
        // parameter made from "a,b|c:d%e".
        EXPECT_EQ(DesignParameter(c.parameter.stringID()), c.parameter) << c.id;
    }
}

TEST(DesignParameterTest, TextsReadAsTheirKinds)
{
    DesignParameter const property("d5:1");
    EXPECT_EQ(property.kind(), DesignParameter::Kind::DESIGN_PROPERTY);
    EXPECT_EQ(property.designProperty(), DesignProperty::NAME);
    EXPECT_EQ(property.component(), 1u);
    DesignParameter const model("m0");
    EXPECT_EQ(model.kind(), DesignParameter::Kind::MODEL_PROPERTY);
    EXPECT_TRUE(model.isAllComponents());
    // The escaped colon belongs to the name; the bare one after it starts the component.
    EXPECT_EQ(DesignParameter("n:x%3Ay:3").name(), String("x:y"));
    EXPECT_EQ(DesignParameter("n:x%3Ay:3").component(), 3u);
    // Texts in none of the forms are names: a name typed into a template reads back as itself.
    for (char const* text :
         {"position.x", "d", "d5x", "m300", "d5:", "d5:-1", "dx:1", "n", "%zz", "m1:99999999999", "", "v", "vx"})
    {
        // Some of these have the right shape but a number out of range, such as 300 for a model
        // property or a component beyond 32 bits. They must become names as a whole, not be cut
        // down to a number that fits.
        DesignParameter const parameter(text);
        EXPECT_EQ(parameter.kind(), DesignParameter::Kind::NAME) << text;
        EXPECT_EQ(parameter.name(), String(text)) << text;
        std::string const id = Str(parameter.stringID());
        EXPECT_EQ(id.find_first_of(",|"), std::string::npos) << text;
        EXPECT_EQ(DesignParameter(parameter.stringID()), parameter) << text;
    }
}

TEST(DesignParameterTest, DisplayNamesAndEquality)
{
    DesignParameter name(DesignProperty::NAME, DesignParameter::AllComponents);
    EXPECT_FALSE(name.displayName().isEmpty());
    DesignParameter renamed = name;
    renamed.setCustomDisplayName(TranslatedString("Layer Name"));
    EXPECT_EQ(renamed.customDisplayName(), TranslatedString("Layer Name"));
    EXPECT_EQ(renamed.displayName(), TranslatedString("Layer Name"));
    // The custom display name counts for equality but is no part of the id.
    EXPECT_NE(renamed, name);
    EXPECT_EQ(renamed.stringID(), name.stringID());
    EXPECT_NE(DesignParameter(DesignProperty::NAME, 0), name);
    // ModelProperty(5) and NAME carry the same number 5, so the kind has to take part in the
    // comparison.
    EXPECT_NE(DesignParameter(ModelProperty(5), DesignParameter::AllComponents), name);
    EXPECT_NE(DesignParameter("a"), DesignParameter("b"));
    EXPECT_EQ(DesignParameter("a"), DesignParameter("n:a"));
}
} // namespace
