/*
 * Exercises texts made of an ID, an English wording and values for placeholders, together with the
 * rule that makes an ID from English. Placeholders stay in the stored wording and are filled in
 * when the text is shown. The same content can be written as one string and read back, and
 * comparing, hashing and copying must agree with that content, whether or not it has been shown
 * before.
 */
#include "Base/Containers/Dictionary.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <gtest/gtest.h>

using namespace KALTO;

// Letters become lower case, a space becomes an underscore, and other characters that would break
// a key become their name between underscores. The spaces around "=" add their own, hence the
// double ones in "width__equals__5". The leading space of " Name:" is dropped.
TEST(DefaultLabel, SpellsOutKeyBreakingCharacters)
{
    struct Case
    {
        char const* english;
        char const* id;
    } const cases[] = {
        {"Save As...", "save_as_dot__dot__dot_"},
        {" Name:", "name_colon_"},
        {"Width = 5", "width__equals__5"},
        {"A-B", "a_dash_b"},
        {"", ""},
        {"Two\nLines\tTab\rCR", "two_newline_lines_tab_tab_return_cr"},
        {"[File] (x/y)", "[file]_(x/y)"},
        {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // only ASCII letters change case
    };
    for (auto const& c : cases)
        EXPECT_EQ(Translator::DefaultLabel(c.english), String(c.id)) << c.english;
}

TEST(TranslatedString, DefaultIsEmptyAndTranslated)
{
    TranslatedString t;
    EXPECT_TRUE(t.isEmpty());
    EXPECT_FALSE(t.isTranslatable());
    EXPECT_EQ(t.translation(), String(""));
    EXPECT_EQ(t.internalValue(), String(""));
}

TEST(TranslatedString, ReplacementsAreFilledIn)
{
    // One value serves both places where the placeholder occurs.
    TranslatedString greeting("greeting", "Hello [name], [name]!");
    greeting.replace("[name]", String("World"));
    EXPECT_EQ(greeting.translation(), String("Hello World, World!"));
    greeting.replace("[name]", String("Moon"));  // the second value wins
    EXPECT_EQ(greeting.translation(), String("Hello Moon, Moon!"));
    EXPECT_EQ(greeting.translation(String("en_US")), String("Hello Moon, Moon!"));
    EXPECT_EQ(greeting.translationID(), String("greeting"));
    EXPECT_EQ(greeting.englishTranslation(), String("Hello [name], [name]!"));

    // With an empty ID the wording itself answers as the ID, yet the text does not count as
    // translatable.
    TranslatedString plain("", "No id here");
    EXPECT_EQ(plain.translationID(), String("No id here"));
    EXPECT_FALSE(plain.isTranslatable());
}

TEST(TranslatedString, TextFormRoundTrips)
{
    TranslatedString save("save_as", "Save As");
    EXPECT_EQ(save.internalValue(), String("{save_as}Save As"));
    // The text form is the ID in braces, the wording, then placeholder and value in turn,
    // separated by "~". A value that is itself translatable keeps its own ID, so it can be
    // translated after reading back.
    save.replace("[n]", TranslatedString("count", "Count"));
    EXPECT_EQ(save.internalValue(), String("{save_as}Save As~[n]~{count}Count"));

    TranslatedString back(save.internalValue());
    EXPECT_EQ(back, save);
    // The placeholder does not occur in the wording, so its value has no effect on what is shown.
    EXPECT_EQ(back.translation(), String("Save As"));

    // Without a wording the closing brace is left out, and the reader accepts that form.
    TranslatedString onlyId("just_id", "");
    EXPECT_EQ(onlyId.internalValue(), String("{just_id"));
    EXPECT_EQ(TranslatedString(onlyId.internalValue()), onlyId);

    TranslatedString braces("{x}y");
    EXPECT_EQ(braces.translationID(), String("x"));
    EXPECT_EQ(braces.englishTranslation(), String("y"));

    TranslatedString unpaired("a~[b]~c~[d]");  // a last piece without partner is dropped
    EXPECT_EQ(unpaired.englishTranslation(), String("a"));
    EXPECT_TRUE(unpaired.hasReplacements());
    EXPECT_EQ(unpaired.internalValue(), String("a~[b]~c"));
}

TEST(TranslatedString, EqualityIgnoresCacheAndOrderUsesShownText)
{
    TranslatedString a("id", "Text [x]");
    a.replace("[x]", String("1"));
    TranslatedString b(a);
    EXPECT_EQ(a.translation(), String("Text 1"));
    EXPECT_EQ(a, b);  // only a was translated
    b.replace("[x]", String("2"));
    EXPECT_NE(a, b);
    // The IDs are equal, so "Text 1" against "Text 2" decides the order.
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    // Hashing by the ID alone keeps equal texts at equal hashes; texts that differ just in their
    // values share one.
    EXPECT_EQ(a.hash(), String("id").hash());

    Dictionary<TranslatedString, int> byText;
    byText[a] = 1;
    EXPECT_EQ(byText.count(TranslatedString(a)), 1u);
}

TEST(TranslatedString, CopiesAreDeepAndSelfSafe)
{
    TranslatedString outer("outer", "Outer [in]");
    outer.replace("[in]", TranslatedString("inner", "Inner"));
    TranslatedString copy = outer;
    // The copy must own its nested value, or this change would show through it.
    outer.replace("[in]", String("changed"));
    EXPECT_EQ(copy.translation(), String("Outer Inner"));
    // Assigning to itself must not release the values before they have been copied.
    copy = copy;
    EXPECT_EQ(copy.translation(), String("Outer Inner"));
    TranslatedString moved(std::move(copy));
    EXPECT_EQ(moved.translation(), String("Outer Inner"));
}
