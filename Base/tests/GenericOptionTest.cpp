/*
 * Checks a single option: the values and type that its constructors derive from their arguments,
 * the copying and assignment of its fields, and the helpers that set it up for files, folders and
 * delimiters. The type is compared in its text form, and changes of the value are counted by a
 * listener, because assignment keeps the target's listeners and calls them when the text differs.
 */
#include "Base/Settings/GenericOption.h"

#include "Base/Files/File.h"
#include "Base/Settings/BasicResourceListener.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace KALTO;

namespace
{
// Ten fields joined by carets, which read better in a failure message than a structure would.
std::string TypeText(TypeInfo const& type)
{
    String text;
    StringStream<TypeInfo>::toString(type, text);
    return text.c_str();
}

/// Counts the changes of a value; the value owns the listener.
int* Count(Resource<String>& value)
{
    // The caller owns the counter and must keep it as long as the value can still change.
    auto* count = new int(0);
    value.addListener(new BasicResourceListener([count] { ++*count; }), true);
    return count;
}
} // namespace

TEST(GenericOptionTest, DefaultsAndTypedDefaults)
{
    GenericOption const option;
    EXPECT_EQ(TypeText(option.type), "1^1^0^F^F^F^T^T^F^F");
    // NaN marks an unset bound; it is unequal to itself, so it has to be asked for with isnan.
    EXPECT_TRUE(std::isnan(option.min));
    EXPECT_TRUE(std::isnan(option.max));
    EXPECT_TRUE(option.is_editable);
    EXPECT_TRUE(option.is_viewable);
    EXPECT_FALSE(option.is_path || option.is_password || option.allow_custom_option || option.is_multi_line ||
                 option.is_output_path);
    EXPECT_TRUE(option.unit.isNull());

    GenericOption const text("p", TranslatedString(), String("x"));
    EXPECT_EQ(text.value.get(), String("x"));
    EXPECT_EQ(text.default_value, String("x"));
    EXPECT_EQ(TypeText(text.type), "1^1^0^F^F^F^T^T^F^F");

    struct Case
    {
        GenericOption option;
        std::string value;
        std::string type;
    };
    // The argument is turned into text for both value and default, so true is held as T. A string
    // literal gets another type than the String above.
    Case const cases[] = {
        {GenericOption("i", TranslatedString(), -5), "-5", "4^4^0^T^F^F^F^F^F^F"},
        {GenericOption("u", TranslatedString(), 7u), "7", "4^4^0^T^T^F^F^F^F^F"},
        {GenericOption("d", TranslatedString(), 0.25), "0.25", "8^8^0^T^F^T^F^F^F^F"},
        {GenericOption("b", TranslatedString(), true), "T", "1^1^0^F^F^F^F^F^F^T"},
        {GenericOption("c", TranslatedString(), "abc"), "abc", "4^4^0^F^F^F^F^F^F^F"},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(std::string(c.option.value.get().c_str()), c.value) << c.option.name;
        EXPECT_EQ(c.option.default_value, c.option.value.get()) << c.option.name;
        EXPECT_EQ(TypeText(c.option.type), c.type) << c.option.name;
    }
}

TEST(GenericOptionTest, CopiesEveryFieldAndAssignmentNotifies)
{
    GenericOption source("p", TranslatedString("t", "Title"), String("v"));
    source.password_key = "key";
    source.is_multi_line = true;
    source.is_output_path = true;
    source.is_password = true;
    source.min = 1;
    source.setupForFile("txt csv");
    std::unique_ptr<int> const sourceChanges(Count(source.value));

    GenericOption const copy(source);
    EXPECT_EQ(copy.password_key, String("key"));
    EXPECT_TRUE(copy.is_multi_line && copy.is_output_path && copy.is_password && copy.is_path);
    EXPECT_EQ(copy.file_filter, String("txt csv"));
    EXPECT_EQ(copy.min, 1.0);
    EXPECT_EQ(copy.value.listenerCount(), 0u); // a copy has listeners of its own only

    GenericOption target;
    std::unique_ptr<int> const changes(Count(target.value));
    // Assignment copies the fields but not the listeners: target keeps its counter, and the text
    // going from empty to v is one change.
    target = copy;
    EXPECT_EQ(*changes, 1);
    EXPECT_EQ(target.name, String("p"));
    EXPECT_TRUE(target.is_multi_line && target.is_output_path);
    target = copy; // same text: no change to tell
    EXPECT_EQ(*changes, 1);
    target.set("w");
    EXPECT_EQ(*changes, 2);
    EXPECT_NE(target, copy);
    // The default v came over with the assignment, so w returns to v and both are equal again.
    target.setToDefault();
    EXPECT_EQ(target, copy);
    EXPECT_EQ(*sourceChanges, 0);
}

TEST(GenericOptionTest, SetUpForPathsAndDelimiters)
{
    GenericOption folder;
    folder.setupForFolder();
    EXPECT_TRUE(folder.is_path);
    // A folder is marked by the path separator as its file filter.
    EXPECT_EQ(folder.file_filter, File::PathSepS);

    GenericOption delimiter;
    delimiter.setupForDelimiter();
    EXPECT_TRUE(delimiter.allow_custom_option);
    EXPECT_EQ(delimiter.regex, String("^.$"));
    ASSERT_EQ(delimiter.available_options.size(), 7u);
    char const* const labels[] = {"Space", "Tab", "New Line", "Comma", "Period", "Semicolon", "Colon"};
    char const* const values[] = {" ", "\t", "\n", ",", ".", ";", ":"};
    for (unsigned i = 0; i < 7; ++i)
    {
        EXPECT_EQ(delimiter.available_options[i].first.englishTranslation(), String(labels[i]));
        EXPECT_EQ(delimiter.available_options[i].second, String(values[i]));
    }
    EXPECT_EQ(delimiter.available_options[2].first.translationID(), String("new_line"));
    // The seven choices are appended, not replaced, so a second call makes 14.
    delimiter.setupForDelimiter();
    EXPECT_EQ(delimiter.available_options.size(), 14u);
}
