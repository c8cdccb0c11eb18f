/*
 * Checks a named, ordered collection of options in memory, as JSON and bound to INI files. The
 * helpers build options and JSON nodes and attach change counters, so that a test can tell a real
 * change from a write of the same text. Options are added and changed in place, written in a
 * values-only or a complete JSON form and read back, and last exchanged with files through the
 * factory that ini() returns. Equality of groups looks at names and values alone, so fields such
 * as type or unit are compared one by one.
 */
#include "Base/Settings/GenericOptionGroup.h"

#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Files/Scanner.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Units/UnitDefinitions.h"
#include "FileTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::RecordingPipe;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;

namespace
{
String S(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

std::string Compact(JSONNode const& node)
{
    String out;
    node.write(out);
    return out.c_str();
}

JSONNode Read(std::string const& text)
{
    Scanner scanner(S(text), '|');
    return JSONNode(scanner);
}

// The title stays empty and the value becomes the default as well, which is why the complete JSON
// form below repeats x under default_value.
GenericOption Option(char const* name, char const* value)
{
    return GenericOption(name, TranslatedString(), String(value));
}

// The counter is shared with the listener's lambda, so it can be read after the group has dropped
// the option, and the listener can still write to it after the caller has let go.
std::shared_ptr<int> Count(GenericOption& option)
{
    auto count = std::make_shared<int>(0);
    option.value.addListener(new BasicResourceListener([count] { ++*count; }), true);
    return count;
}
} // namespace

TEST(GenericOptionGroupTest, IdFromTheTitle)
{
    // An explicit id wins; without one the title's translation ID is taken, and without that its
    // English text.
    EXPECT_EQ(GenericOptionGroup(TranslatedString("t", "Title"), String()).id, String("t"));
    EXPECT_EQ(GenericOptionGroup(TranslatedString(String(), "Title"), String()).id, String("Title"));
    EXPECT_EQ(GenericOptionGroup(TranslatedString("t", "Title"), String("own")).id, String("own"));
}

TEST(GenericOptionGroupTest, AddsSetsAndLooksUpOptions)
{
    GenericOptionGroup group;
    group.addOption(Option("a", "1"));
    group.addOption(Option("b", "2"));
    // getOption returns a reference to the held option, so the listener is attached to the group's
    // own value and not to a copy.
    auto const changes = Count(group.getOption("a"));
    GenericOption replacement = Option("a", "changed");
    replacement.description = TranslatedString(String("new description"));
    group.addOption(replacement); // a held name stays as it is
    EXPECT_EQ(group.getOption("a").value.get(), String("1"));
    group.setOption(replacement); // assigned in its place; its listeners hear of it
    EXPECT_EQ(group.getOption("a").value.get(), String("changed"));
    EXPECT_EQ(group.getOption("a").description.englishTranslation(), String("new description"));
    EXPECT_EQ(*changes, 1);
    group.setOption(Option("c", "3"));
    EXPECT_EQ(group.order(), (Buffer<String>{"a", "b", "c"}));

    EXPECT_TRUE(group.hasOption(TranslatedString("b", "Bee")));
    EXPECT_FALSE(group.hasOption("z"));
    try
    {
        group.getOption("z");
        FAIL() << "no exception";
    }
    catch (std::out_of_range const& e)
    {
        EXPECT_STREQ(e.what(), "Couldn't find key.");
    }

    // Listeners stay attached while the group grows.
    for (int i = 0; i < 100; ++i)
        group.addOption(Option(("n" + std::to_string(i)).c_str(), "x"));
    // The value goes from changed to again, the second change counted. A container that copied its
    // options while growing would have lost the listener, as copies carry none.
    group.getOption("a").set("again");
    EXPECT_EQ(*changes, 2);

    group.setValue("b", 2);
    group.setValue("d", 0.5);
    group.setValue("e", "text");
    EXPECT_EQ(group.getOption("d").value.get(), String("0.5"));
    EXPECT_EQ(group.getOption("e").value.get(), String("text"));
    auto const bChanges = Count(group.getOption("b"));
    // The number 2 becomes the text that b already holds, so no listener is called; true gives
    // another text and is one change.
    group.setValue("b", 2);
    EXPECT_EQ(*bChanges, 0);
    group.setValue("b", true);
    EXPECT_EQ(*bChanges, 1);
    EXPECT_EQ(group.order().last(), String("e"));

    GenericOptionGroup copy(group);
    EXPECT_EQ(copy, group);
    copy.getOption("a").set("other");
    EXPECT_NE(copy, group);
    EXPECT_EQ(*changes, 2); // the copy has listeners of its own
    group.clear();
    EXPECT_TRUE(group.order().isEmpty());
    EXPECT_FALSE(group.hasOption("a"));
}

TEST(GenericOptionGroupTest, EqualityIsByNamesAndValues)
{
    GenericOptionGroup a(TranslatedString(String("A")), String("x"));
    a.addOption(Option("p", "1"));
    a.addOption(Option("q", "2"));
    GenericOptionGroup b(TranslatedString(String("B")), String("y"));
    // The two groups differ in title, id, order and this description, and none of that may count.
    GenericOption q = Option("q", "2");
    q.description = TranslatedString(String("differs"));
    b.addOption(q);
    b.addOption(Option("p", "1"));
    EXPECT_TRUE(a == b);
    b.addOption(Option("r", "3"));
    EXPECT_TRUE(a != b);
    // Same number of options and same values as a, with z in the place of q: a comparison of
    // counts or values alone would miss it.
    GenericOptionGroup c;
    c.addOption(Option("p", "1"));
    c.addOption(Option("z", "2"));
    EXPECT_TRUE(a != c);
}

TEST(GenericOptionGroupTest, WritesTheJSONForms)
{
    GenericOptionGroup empty;
    EXPECT_EQ(Compact(empty.toJSONNode(true)), R"({"name":"","id":""})");

    GenericOptionGroup group(TranslatedString("g", "Group"), String());
    group.addOption(Option("p", "x"));
    EXPECT_EQ(Compact(group.toJSONNode(true)), R"({"name":"{g}Group","id":"g","options":{"p":"x"}})");
    // The complete form turns an option into an object and leaves out fields at their defaults;
    // regex, is_editable and allow_custom_option appear in the next case, where they differ.
    EXPECT_EQ(Compact(group.toJSONNode(false)),
              R"({"name":"{g}Group","id":"g","options":{"p":{"name":"","value":"x","type":"1^1^0^F^F^F^T^T^F^F",)"
              R"("default_value":"x"}}})");

    GenericOption delimiter = Option("d", ",");
    delimiter.setupForDelimiter();
    delimiter.is_editable = false;
    GenericOptionGroup more;
    more.addOption(delimiter);
    EXPECT_EQ(Compact(more.toJSONNode(false)),
              R"({"name":"","id":"","options":{"d":{"name":"","value":",","type":"1^1^0^F^F^F^T^T^F^F",)"
              R"("default_value":",","regex":"^.$","available_options":{" ":"{space}Space","\t":"{tab}Tab",)"
              R"("\n":"{new_line}New Line",",":"{comma}Comma",".":"{period}Period",";":"{semicolon}Semicolon",)"
              R"(":":"{colon}Colon"},"is_editable":false,"allow_custom_option":true}}})");
}

TEST(GenericOptionGroupTest, TheCompleteFormRebuildsEveryOption)
{
    GenericOptionGroup group(TranslatedString("g", "Group"), String("id"));
    // The names are in neither sorted nor reverse order, so the order check below fails for a
    // reader that sorts them.
    char const* const names[] = {"zeta", "alpha", "mid", "beta", "omega", "k1", "k2", "k3"};
    for (char const* name : names)
        group.addOption(Option(name, name));
    GenericOption full("full", TranslatedString("full_title", "Full Title"), String("v"));
    full.description = TranslatedString("about", "About it");
    full.default_value = "dv";
    full.icon = "icon";
    // Small enough to need an exponent, and compared exactly below, so the number must survive the
    // text without rounding.
    full.min = 1.5e-7;
    full.max = 10;
    full.type = GenericOption::TypeOf<double>();
    full.setupForDelimiter();
    // Must follow setupForDelimiter, which sets a regex of its own, ^.$, and would overwrite this
    // one.
    full.regex = "^v$";
    full.is_viewable = false;
    full.unit = UnitDefinitions::Feet();
    group.addOption(full);
    // Units are read back by name through the default unit manager, whose settings folder must not be
    // the user's own.
    ScratchFolder folder;
    FileResource::SetPathToUserDynamicResources(File(S(folder.path())));

    for (bool indented : {false, true})
    {
        String text;
        if (indented)
            group.toJSONNode(false).writePretty(text, 0);
        else
            group.toJSONNode(false).write(text);
        GenericOptionGroup back;
        back.fromJSONNode(Read(text.c_str()));
        EXPECT_EQ(back.title, group.title);
        EXPECT_EQ(back.id, String("id"));
        EXPECT_EQ(back.order(), group.order()); // document order
        GenericOption const& option = back.getOption("full");
        EXPECT_EQ(option.title, full.title);
        EXPECT_EQ(option.description, full.description);
        EXPECT_EQ(option.value.get(), String("v"));
        EXPECT_EQ(option.default_value, String("dv"));
        EXPECT_EQ(option.icon, String("icon"));
        EXPECT_EQ(option.regex, String("^v$"));
        EXPECT_EQ(option.min, 1.5e-7);
        EXPECT_EQ(option.max, 10.0);
        EXPECT_EQ(option.type, full.type);
        EXPECT_EQ(option.available_options, full.available_options);
        EXPECT_TRUE(option.allow_custom_option);
        EXPECT_TRUE(option.is_editable);
        EXPECT_FALSE(option.is_viewable);
        // A pointer comparison: reading must yield the very unit object that Feet() returns, not
        // an equal one.
        EXPECT_EQ(option.unit.get(), UnitDefinitions::Feet().get());
        EXPECT_FALSE(back.getOption("zeta").unit);
    }
    EXPECT_NE(Compact(group.toJSONNode(false)).find(R"("unit":"feet","is_viewable":false)"), std::string::npos);

    // A composite name is built anew; a name that no unit has gives none.
    GenericOptionGroup units;
    units.fromJSONNode(
        Read(R"({"options":{"c":{"value":"1","unit":"ENH:feet"},"n":{"value":"2","unit":"furlongs"}}})"));
    ASSERT_TRUE(units.getOption("c").unit);
    EXPECT_EQ(units.getOption("c").unit->name, String("ENH:feet"));
    EXPECT_FALSE(units.getOption("n").unit);
    // The path is process-wide state and folder ends with this test, so it is put back to an empty
    // File for the tests that follow.
    FileResource::SetPathToUserDynamicResources(File());
}

TEST(GenericOptionGroupTest, ReadingMergesValuesIntoHeldOptions)
{
    GenericOptionGroup group;
    GenericOption described = Option("a", "1");
    described.description = TranslatedString(String("kept"));
    group.addOption(described);
    group.addOption(Option("b", "2"));
    auto const aChanges = Count(group.getOption("a"));
    auto const bChanges = Count(group.getOption("b"));

    // A plain string changes or creates a value and leaves the other fields of a held option
    // alone; an object supplies the fields of an option. The text for b equals the held one, hence
    // its count of zero.
    group.fromJSONNode(
        Read(R"({"options":{"a":"5","b":"2","new":{"name":"New"},"plain":"p","typed":{"type":"4^4"}}})"));
    EXPECT_EQ(group.getOption("a").value.get(), String("5"));
    EXPECT_EQ(group.getOption("a").description.englishTranslation(), String("kept"));
    EXPECT_EQ(*aChanges, 1);
    EXPECT_EQ(*bChanges, 0);
    // An object without a value gives an empty one, while an option made from a plain string takes
    // its name as the title.
    EXPECT_TRUE(group.getOption("new").value.get().isEmpty());
    EXPECT_EQ(group.getOption("new").title.englishTranslation(), String("New"));
    EXPECT_EQ(group.getOption("plain").value.get(), String("p"));
    EXPECT_EQ(group.getOption("plain").title.englishTranslation(), String("plain"));
    EXPECT_EQ(group.getOption("typed").type, TypeInfo()); // not ten fields: all zero
    EXPECT_EQ(group.order(), (Buffer<String>{"a", "b", "new", "plain", "typed"}));
    EXPECT_TRUE(group.title.isEmpty());

    // The values-only form of a group reads back into a group built with the same options.
    GenericOptionGroup other;
    // Just a exists beforehand; the other four are created from their values. Titles and types are
    // not part of this form, and equality ignores them.
    other.addOption(Option("a", "0"));
    other.fromJSONNode(group.toJSONNode(true));
    EXPECT_EQ(other, group);
}

TEST(GenericOptionGroupTest, BindsValuesToAnINIFile)
{
    ScratchFolder folder;
    WriteText(folder / "g.ini", "a=from file\nunknown=1\n");
    GenericOptionGroup group;
    group.addOption(Option("a", "1"));
    group.addOption(Option("b", "2"));
    auto const changes = Count(group.getOption("a"));
    {
        // The factory's binders write into the options' own values, so the listener on a hears of
        // the reading. b has no line in the file and keeps its value.
        INIFactory factory = group.ini();
        File file(S(folder / "g.ini"));
        factory.readAsciiFile(file);
    }
    EXPECT_EQ(group.getOption("a").value.get(), String("from file"));
    EXPECT_EQ(group.getOption("b").value.get(), String("2"));
    EXPECT_EQ(*changes, 1);
}

TEST(GenericOptionGroupTest, PasswordsNeverReachTheFileOrTheLogInClear)
{
    ScratchFolder folder;
    String const secret("s3cret=\\ pass");
    GenericOptionGroup group;
    GenericOption own("own", TranslatedString(), secret);
    own.is_password = true;
    // own is masked with a key of its own; shared sets none and falls back on the static
    // password_storage_key.
    own.password_key = "own key";
    GenericOption shared("shared", TranslatedString(), secret);
    shared.is_password = true;
    group.addOption(own);
    group.addOption(shared);
    group.addOption(Option("plain", "visible"));
    File file(S(folder / "p.ini"));
    {
        INIFactory factory = group.ini();
        factory.writeToAsciiFile(file, false);
        RecordingPipe pipe;
        factory.writeToLog("options", &pipe, 2);
        std::string log;
        for (std::string const& call : pipe.calls)
            log += call + "\n";
        EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
        EXPECT_NE(log.find("****"), std::string::npos) << log;
    }
    std::string const text = ReadText(folder / "p.ini");
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    // A value in the file without this marker is taken as it stands, as the last case shows.
    EXPECT_NE(text.find("own={masked}"), std::string::npos) << text;
    EXPECT_NE(text.find("plain=visible"), std::string::npos) << text;

    GenericOptionGroup back;
    back.addOption(own);
    back.addOption(shared);
    // Overwritten first, so that a match after reading can come from the file alone.
    back.getOption("own").set("x");
    back.getOption("shared").set("x");
    {
        INIFactory factory = back.ini();
        factory.readAsciiFile(file);
    }
    EXPECT_EQ(back.getOption("own").value.get(), secret);
    EXPECT_EQ(back.getOption("shared").value.get(), secret);

    // The shared key is the user option; a value stored in clear by an older version still reads.
    EXPECT_EQ(GenericOptionGroup::password_storage_key.value.get(), String("pak_lockcode"));
    WriteText(folder / "old.ini", "own=old clear\n");
    File old(S(folder / "old.ini"));
    INIFactory factory = back.ini();
    factory.readAsciiFile(old);
    EXPECT_EQ(back.getOption("own").value.get(), String("old clear"));
}
