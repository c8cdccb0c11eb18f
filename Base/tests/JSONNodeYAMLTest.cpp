#include "Base/Errors/Exception.h"
#include "Base/Files/BufferedScanner.h"
#include "Base/Settings/JSONNode.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
String S(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

JSONNode ReadYAML(std::string const& text)
{
    BufferedScanner scanner(S(text), '|');
    return JSONNode::ParseYAML(scanner);
}

std::string Compact(JSONNode const& node)
{
    String out;
    node.write(out);
    return out.c_str();
}
} // namespace

TEST(JSONNodeYAMLTest, ReadsKeysListsAndScalars)
{
    // List items in the column of their key, or indented under it, give the same tree.
    for (std::string const text : {"name: test\nlist:\n- 1\n- two\nflags: [true, 3, x]\n",
                                   "name: test\nlist:\n  - 1\n  - two\nflags: [true, 3, x]"})
    {
        JSONNode const doc = ReadYAML(text);
        EXPECT_EQ(doc.type(), JSONNode::root);
        EXPECT_EQ(doc["name"].type(), JSONNode::string);
        EXPECT_EQ(doc["name"].value(), S("test"));
        JSONNode const& list = doc["list"];
        EXPECT_EQ(list.type(), JSONNode::array);
        ASSERT_EQ(list.children().size(), 2u);
        EXPECT_EQ(list[0].type(), JSONNode::number);
        EXPECT_EQ(list[1].type(), JSONNode::string);
        EXPECT_EQ(list[1].value(), S("two"));
        JSONNode const& flags = doc["flags"];
        EXPECT_EQ(flags.type(), JSONNode::array);
        ASSERT_EQ(flags.children().size(), 3u);
        EXPECT_EQ(flags[0].type(), JSONNode::boolean);
        EXPECT_TRUE(flags[0].toBool());
        EXPECT_EQ(flags[1].type(), JSONNode::number);
        EXPECT_EQ(flags[2].type(), JSONNode::string);
        EXPECT_EQ(Compact(doc), R"({"name":"test","list":[1,"two"],"flags":[true,3,"x"]})");
    }
}

TEST(JSONNodeYAMLTest, ScalarForms)
{
    struct Case
    {
        std::string line;
        JSONNode::NodeType type;
        std::string value;
    };
    std::vector<Case> const cases = {
        {"v: 12:30", JSONNode::string, "12:30"},
        {"v: C:\\data\\x.txt", JSONNode::string, "C:\\data\\x.txt"},
        {"v: \"quoted # text\"", JSONNode::string, "quoted # text"},
        {"v: \"", JSONNode::string, ""},
        {"v: \"x", JSONNode::string, ""},
        {"v: -1.5", JSONNode::number, "-1.5"},
        {"v: True", JSONNode::string, "True"},
        {"v: false", JSONNode::boolean, "false"},
        {"v: 1 # note", JSONNode::string, "1 # note"},
        {"v:\t 7 \r", JSONNode::number, "7"},
    };
    for (Case const& c : cases)
    {
        JSONNode const doc = ReadYAML(c.line);
        ASSERT_TRUE(doc.hasNode("v")) << c.line;
        EXPECT_EQ(doc["v"].type(), c.type) << c.line;
        EXPECT_EQ(doc["v"].value(), S(c.value)) << c.line;
    }
    JSONNode const empty = ReadYAML("v: []");
    ASSERT_EQ(empty["v"].children().size(), 1u);
    EXPECT_EQ(empty["v"][0].type(), JSONNode::string);
    EXPECT_TRUE(empty["v"][0].value().isEmpty());
}

TEST(JSONNodeYAMLTest, NestedBlocksByIndentation)
{
    JSONNode const doc = ReadYAML("# heading\n"
                                  "outer:\n"
                                  "  a: 1\n"
                                  "\n"
                                  "    # comment at any level\n"
                                  "  inner:\n"
                                  "       deep: x\n"
                                  "       deeper: y\n"
                                  "  b: 2\n"
                                  "top: 3\n"
                                  "a: first\n"
                                  "a: second\n");
    JSONNode const& outer = doc["outer"];
    EXPECT_EQ(outer["a"].value(), S("1"));
    EXPECT_EQ(outer["inner"]["deep"].value(), S("x"));
    EXPECT_EQ(outer["inner"]["deeper"].value(), S("y"));
    EXPECT_EQ(outer["b"].value(), S("2"));
    EXPECT_EQ(doc["top"].value(), S("3"));
    EXPECT_EQ(doc["a"].value(), S("first"));
    EXPECT_EQ(doc.children().size(), 4u);

    // The text ends inside nested blocks.
    JSONNode const open = ReadYAML("a:\n  b:\n    c:");
    EXPECT_TRUE(open["a"]["b"].hasNode("c"));
    EXPECT_TRUE(ReadYAML("").children().isEmpty());
}

TEST(JSONNodeYAMLTest, UnusualLinesNeverStall)
{
    // A lone dash is an empty item; tabs are no indentation; a dedent may jump several levels.
    JSONNode const doc = ReadYAML("list:\n  -\n  - x\n  -\nnext:\n\tkey: 1\nz:\n  y:\n    x:\n      w: 1\nback: 2\n");
    JSONNode const& list = doc["list"];
    ASSERT_EQ(list.children().size(), 3u);
    EXPECT_EQ(list[0].type(), JSONNode::string);
    EXPECT_TRUE(list[0].value().isEmpty());
    EXPECT_EQ(list[1].value(), S("x"));
    EXPECT_TRUE(doc.hasNode("key"));
    EXPECT_EQ(doc["z"]["y"]["x"]["w"].value(), S("1"));
    EXPECT_EQ(doc["back"].value(), S("2"));
    // A line that fits no form is an unnamed empty object.
    JSONNode const odd = ReadYAML("just words\n");
    ASSERT_EQ(odd.children().size(), 1u);
    EXPECT_EQ(odd[0].type(), JSONNode::object);
}

TEST(JSONNodeYAMLTest, RefusesNestingDeeperThanItsLimit)
{
    auto levels = [](unsigned count)
    {
        std::string text;
        for (unsigned i = 0; i < count; ++i)
            text += std::string(2 * i, ' ') + "k:\n";
        return text + std::string(2 * count, ' ') + "v: 1\n";
    };
    EXPECT_NO_THROW(ReadYAML(levels(JSONNode::MaxDepth - 1)));
    try
    {
        ReadYAML(levels(JSONNode::MaxDepth + 5));
        FAIL() << "no exception";
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(e.title().englishTranslation(), String("JSON Error"));
        EXPECT_TRUE(e.message().translation().beginsWith("Unexpected char: "));
    }
}
