/*
 * Pins down the text format and the tree behaviour of JSONNode. Most tests parse a string through
 * a Scanner, look at the resulting nodes, write them in compact or indented form and often read
 * that text again. The expected strings matter as much as the trees, because the format departs
 * from standard JSON in places: empty objects, arrays of objects, NaN and Infinity have forms of
 * their own. Later tests cover lookup, copying, typed assignment and files.
 */
#include "Base/Settings/JSONNode.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Files/Scanner.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"
#include "FileTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;

namespace
{
String S(std::string const& text)
{
    return String(text.data(), static_cast<unsigned int>(text.size()));
}

// The scanner lives only for this call; the returned node is used after it is gone.
JSONNode Read(std::string const& text)
{
    Scanner scanner(S(text), '|');
    return JSONNode(scanner);
}

// Returning std::string copies the characters before out is destroyed. The copy goes through
// c_str(), so it would end at an embedded zero byte.
std::string Compact(JSONNode const& node)
{
    String out;
    node.write(out);
    return out.c_str();
}

std::string Pretty(JSONNode const& node)
{
    String out;
    node.writePretty(out, 0);
    return out.c_str();
}

/// The English message of the JSON error that reading the text raises; empty when none is raised.
std::string ReadError(std::string const& text)
{
    try
    {
        Read(text);
    }
    catch (Exception const& e)
    {
        // Checking the title here covers each failing read, so the tests themselves compare the
        // message alone.
        EXPECT_EQ(e.title().englishTranslation(), String("JSON Error"));
        return e.message().translation().c_str();
    }
    return "";
}

/// Name, kind, scalar value and children, recursively.
void ExpectSameTree(JSONNode const& a, JSONNode const& b, std::string const& path = "")
{
    SCOPED_TRACE(path);
    EXPECT_EQ(a.nodeName(), b.nodeName());
    EXPECT_EQ(a.type(), b.type());
    // Containers are compared through their children instead. An array that was read also has a
    // value, the joined text of its items, which would add nothing to the comparison.
    if (a.type() != JSONNode::array && a.type() != JSONNode::object && a.type() != JSONNode::root)
    {
        EXPECT_EQ(a.value(), b.value());
    }
    // The assertion leaves this call when the counts differ, so the loop below cannot index past
    // the end of b.
    ASSERT_EQ(a.children().size(), b.children().size());
    for (unsigned i = 0; i < a.children().size(); ++i)
        ExpectSameTree(a[i], b[i], path + "/" + a[i].nodeName().c_str());
}
} // namespace

TEST(JSONNodeTest, WritesCompactAndIndentedForms)
{
    JSONNode empty;
    // An empty root gives no text at all in compact form, while the indented form still writes its
    // braces.
    EXPECT_EQ(Compact(empty), "");
    EXPECT_EQ(Pretty(empty), "{\n}");

    JSONNode doc;
    doc["a"] = S("x");
    doc["c"] = true;
    EXPECT_EQ(Compact(doc), R"({"a":"x","c":true})");
    EXPECT_EQ(Pretty(doc), "{\n\t\"a\": \"x\",\n\t\"c\": true\n}");

    // A number keeps its text.
    JSONNode const read = Read(R"({"a":"x","b":1.50,"c":true})");
    // A boolean is stored as T or F and becomes true or false only when written.
    EXPECT_EQ(read["c"].value(), S("T"));
    EXPECT_EQ(Compact(read), R"({"a":"x","b":1.50,"c":true})");
    EXPECT_EQ(Pretty(read), "{\n\t\"a\": \"x\",\n\t\"b\": 1.50,\n\t\"c\": true\n}");

    // An empty object member writes its name and colon only; an unset boolean is false.
    JSONNode raw;
    // Looking up a missing name on a non-const node creates it as an empty object, so this line
    // alone adds the member.
    raw["e"];
    raw.createChildNode("w", JSONNode::boolean);
    EXPECT_EQ(Compact(raw), R"({"e":,"w":false})");
    EXPECT_EQ(Pretty(raw), "{\n\t\"e\": {\n\t},\n\t\"w\": false\n}");

    // A member named "" whose object is empty stays in the text and reads back.
    for (std::string const text : {R"({"":{},"b":1})", R"({"b":1,"":{}})", R"({"x":{"":{}}})"})
    {
        JSONNode const nameless = Read(text);
        std::string const written = Compact(nameless);
        // Leaving out the nameless member but keeping its comma would give {,"b":1}, which is what
        // this search looks for.
        EXPECT_EQ(written.find("{,"), std::string::npos) << written;
        ExpectSameTree(nameless, Read(written));
        ExpectSameTree(nameless, Read(Pretty(nameless)));
    }
    EXPECT_EQ(Compact(Read(R"({"":{},"b":1})")), R"({"":,"b":1})");

    JSONNode arrays;
    JSONNode& list = arrays.createChildNode("l", JSONNode::array);
    for (int i = 1; i <= 3; ++i)
        list.createChildNode("", JSONNode::number) = i;
    arrays.createChildNode("e", JSONNode::array);
    EXPECT_EQ(Compact(arrays), R"({"l":[1,2,3],"e":[]})");
    EXPECT_EQ(Pretty(arrays), "{\n\t\"l\": [\n\t\t1,\n\t\t2,\n\t\t3\n\t],\n\t\"e\": []\n}");
}

TEST(JSONNodeTest, EscapesOnlyItsSevenCharacters)
{
    struct Case
    {
        std::string value;
        std::string written;
    };
    // The third case shows what passes through unescaped: a slash, bytes above ASCII and the
    // control byte 1. In the last one the value ends in a backslash, written as two, so the reader
    // must not take the closing quote as escaped.
    std::vector<Case> const cases = {
        {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
        {"\b\f\r\t", R"("\b\f\r\t")"},
        {"a/b \xC3\xA9 \x01", "\"a/b \xC3\xA9 \x01\""},
        {"\\\"", R"("\\\"")"},
        {"end\\", R"("end\\")"},
    };
    for (Case const& c : cases)
    {
        JSONNode doc;
        // The same text serves as name and value, so both go through the escaping and back.
        doc[S(c.value)] = S(c.value);
        EXPECT_EQ(Compact(doc), "{" + c.written + ":" + c.written + "}") << c.written;
        JSONNode const back = Read(Compact(doc));
        ASSERT_TRUE(back.hasNode(S(c.value))) << c.written;
        EXPECT_EQ(back.get(S(c.value)).value(), S(c.value)) << c.written;
    }
    // Unknown escapes stay as written.
    EXPECT_EQ(Read(R"({"a":"\u0041\/"})")["a"].value(), S(R"(\u0041\/)"));
}

TEST(JSONNodeTest, ReadsMembersArraysAndNestedObjects)
{
    JSONNode const doc = Read("{\"a\": [1, 2, \"x y\"], \"b\": {\"c\": true}}");
    JSONNode const& a = doc["a"];
    EXPECT_EQ(a.type(), JSONNode::array);
    // The value of an array is its items joined by commas, without the quotes of strings; the
    // items themselves are in children().
    EXPECT_EQ(a.value(), S("1,2,x y"));
    ASSERT_EQ(a.children().size(), 3u);
    // size() does not count the nameless items, although children() holds all three.
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a[0].type(), JSONNode::number);
    EXPECT_EQ(a[1].value(), S("2"));
    EXPECT_EQ(a[2].type(), JSONNode::string);
    EXPECT_EQ(a[2].value(), S("x y"));
    EXPECT_EQ(doc["b"].type(), JSONNode::object);
    EXPECT_EQ(doc["b"]["c"].type(), JSONNode::boolean);
    EXPECT_EQ(doc["b"]["c"].value(), S("T"));
    // Arrays are written from their items, so they survive a round trip.
    EXPECT_EQ(Compact(doc), R"({"a":[1,2,"x y"],"b":{"c":true}})");

    // Brackets and commas inside strings, nested arrays and objects inside arrays.
    JSONNode const nested = Read(R"({"a":["x]y","p,q",[1,[2]],{"k":"]"},[]],"b":1})");
    JSONNode const& items = nested["a"];
    ASSERT_EQ(items.children().size(), 5u);
    EXPECT_EQ(items[0].value(), S("x]y"));
    EXPECT_EQ(items[1].value(), S("p,q"));
    EXPECT_EQ(items[2].type(), JSONNode::array);
    // Item 2 is [1,[2]]; its second entry is [2], and the first entry of that is the number 2.
    EXPECT_EQ(items[2][1][0].value(), S("2"));
    EXPECT_EQ(items[3]["k"].value(), S("]"));
    EXPECT_EQ(items[4].children().size(), 0u);
    EXPECT_EQ(nested["b"].value(), S("1"));
    EXPECT_EQ(Compact(nested), R"({"a":["x]y","p,q",[1,[2]],{"k":"]"},[]],"b":1})");

    // Lines and tabs between members are accepted when the scanner holds the whole text.
    JSONNode const lines = Read("{\n\t\"a\": 1,\n\t\"b\": [\n\t\t1,\n\t\t2\n\t]\n}");
    EXPECT_EQ(lines["a"].value(), S("1"));
    EXPECT_EQ(lines["b"].value(), S("1,2"));
    EXPECT_EQ(lines["b"].children().size(), 2u);
}

TEST(JSONNodeTest, ArraysOfObjectsKeepTheirStoredForm)
{
    JSONNode const doc = Read(R"({"list":[{"a":1},{"b":"x"}],"z":2})");
    JSONNode const& list = doc["list"];
    // An array that holds nothing but objects is stored as an object with nameless children and no
    // value of its own. This is why it is written with braces, as {{"a":1},{"b":"x"}}, and the
    // reader has to accept that form again.
    EXPECT_EQ(list.type(), JSONNode::object);
    EXPECT_TRUE(list.value().isEmpty());
    ASSERT_EQ(list.children().size(), 2u);
    EXPECT_EQ(list[0].type(), JSONNode::object);
    EXPECT_TRUE(list[0].nodeName().isEmpty());
    EXPECT_EQ(list[1]["b"].value(), S("x"));
    EXPECT_EQ(Compact(doc), R"({"list":{{"a":1},{"b":"x"}},"z":2})");
    ExpectSameTree(Read(Compact(doc)), doc);
    ExpectSameTree(Read(Pretty(doc)), doc);

    // A member with an empty name stays a member.
    JSONNode const unnamed = Read(R"({"":[1],"b":{"":"x"}})");
    EXPECT_EQ(Compact(unnamed), R"({"":[1],"b":{"":"x"}})");
    ExpectSameTree(Read(Pretty(unnamed)), unnamed);

    // An array that holds other items besides objects stays an array.
    JSONNode const mixed = Read(R"({"a":[{"x":1},[1,{"b":2}],3]})");
    EXPECT_EQ(mixed["a"].type(), JSONNode::array);
    ASSERT_EQ(mixed["a"].children().size(), 3u);
    EXPECT_EQ(mixed["a"][1][1]["b"].value(), S("2"));
    ExpectSameTree(Read(Compact(mixed)), mixed);
    ExpectSameTree(Read(Pretty(mixed)), mixed);
}

TEST(JSONNodeTest, NumbersAsTheWriterWritesThem)
{
    struct Case
    {
        std::string text;
        std::string value;
    };
    std::vector<Case> const cases = {
        {"1e5", "1e5"},           {"-2.5E-3", "-2.5E-3"},     {"1e+25", "1e+25"}, {"1.5e-07", "1.5e-07"},
        {"Infinity", "Infinity"}, {"-Infinity", "-Infinity"}, {"NaN", "NaN"},     {"-.5", "-.5"},
    };
    for (Case const& c : cases)
    {
        // The member m after the number shows that the reader stops at the right character: if it
        // took too much or too little, m would be lost or raise an error.
        JSONNode const doc = Read("{\"n\":" + c.text + ",\"m\":1}");
        EXPECT_EQ(doc["n"].type(), JSONNode::number) << c.text;
        EXPECT_EQ(doc["n"].value(), S(c.value)) << c.text;
        EXPECT_EQ(doc["m"].value(), S("1")) << c.text;
    }
    EXPECT_DOUBLE_EQ(Read(R"({"n":1e5})")["n"].toDouble(), 1e5);
    EXPECT_TRUE(std::isinf(Read(R"({"n":-Infinity})")["n"].toDouble()));
    // Text that is no number converts to NaN instead of raising an error.
    EXPECT_TRUE(std::isnan(Read(R"({"n":"abc"})")["n"].toDouble()));
}

TEST(JSONNodeTest, ReportsUnexpectedCharactersAndDuplicates)
{
    struct Case
    {
        std::string text;
        std::string message; // start of the message
    };
    // Each case names the character at which reading stops. A carriage return is refused, though
    // line feeds and tabs between members are accepted. When the text ends too early, as after
    // {"a", no character follows the colon in the message.
    std::vector<Case> const cases = {
        {R"({"a":null})", "Unexpected char: l"},
        {R"({"a":1e})", "Unexpected char: e"},
        {"{\"a\":1\r\n}", "Unexpected char: \r"},
        {R"({"a":1 2})", "Unexpected char: 2"},
        {R"({"a":Inf})", "Unexpected char: }"},
        {R"({"a")", "Unexpected char: "},
        {R"({"a":1,"a":2})", "JSON already has child of name: a"},
        {R"({"a"x})", "Unexpected char: x"},
    };
    for (Case const& c : cases)
    {
        std::string const message = ReadError(c.text);
        // Only the start is compared, because the message goes on after it; a duplicate name, for
        // instance, is followed by " at " and more text.
        EXPECT_EQ(message.compare(0, c.message.size(), c.message), 0) << c.text << " gave " << message;
    }
    EXPECT_NE(ReadError(R"({"a":1,"a":2})").find(" at "), std::string::npos);
}

TEST(JSONNodeTest, RefusesNestingDeeperThanItsLimit)
{
    // Builds nested objects around a single number: a depth of 2 gives {"a":{"a":1}}.
    auto objects = [](unsigned depth)
    {
        std::string text;
        for (unsigned i = 0; i < depth; ++i)
            text += "{\"a\":";
        text += "1";
        text += std::string(depth, '}');
        return text;
    };
    // The limit itself is still allowed. One level more is refused at the brace that opens it, so
    // the message names that brace.
    EXPECT_EQ(ReadError(objects(JSONNode::MaxDepth)), "");
    EXPECT_EQ(ReadError(objects(JSONNode::MaxDepth + 1)).rfind("Unexpected char: {", 0), 0u);
    // The outer object uses up one level, so MaxDepth brackets inside it already go one too deep.
    // Objects and arrays share the same count.
    EXPECT_EQ(ReadError("{\"a\":" + std::string(JSONNode::MaxDepth, '[') + "}").rfind("Unexpected char: [", 0), 0u);
    EXPECT_EQ(ReadError("{\"a\":" + std::string(100000, '[')).rfind("Unexpected char: [", 0), 0u);
    EXPECT_EQ(ReadError(std::string(100000, '{')).rfind("Unexpected char: {", 0), 0u);
}

TEST(JSONNodeTest, TruncatedAndEmptyInputIsReadAsFarAsItGoes)
{
    // Empty input and text without an opening brace give a root without children and raise no
    // error.
    EXPECT_TRUE(Read("").children().isEmpty());
    EXPECT_TRUE(Read("no object").children().isEmpty());
    // The first letter decides the value: t, f and n give T, F and NaN even when the text ends
    // right there.
    EXPECT_EQ(Read(R"({"a":t)")["a"].value(), S("T"));
    EXPECT_EQ(Read(R"({"a":f)")["a"].value(), S("F"));
    EXPECT_EQ(Read(R"({"a":n)")["a"].value(), S("NaN"));
    EXPECT_EQ(Read(R"({"a":"unterminated)")["a"].value(), S("unterminated"));
    // A backslash with nothing after it is kept as a plain character.
    EXPECT_EQ(Read(R"({"a":"\)")["a"].value(), S("\\"));
    // Both the string and the array are left open here, yet the 1 and the x are kept as items.
    EXPECT_EQ(Read(R"({"a":[1,"x)")["a"].children().size(), 2u);

    // An empty member, in the form the compact writer gives it, reads back as one.
    for (std::string const text : {R"({"a":{},"b":1})", R"({"a":,"b":1})"})
    {
        JSONNode const doc = Read(text);
        EXPECT_EQ(doc["a"].type(), JSONNode::object) << text;
        EXPECT_TRUE(doc["a"].children().isEmpty()) << text;
        EXPECT_EQ(doc["b"].value(), S("1")) << text;
        EXPECT_EQ(Compact(doc), R"({"a":,"b":1})");
    }
}

TEST(JSONNodeTest, LooksUpCreatesAndRemovesChildren)
{
    JSONNode doc;
    // The const reference selects the lookup that throws; the same expression on doc would create
    // the child.
    JSONNode const& view = doc;
    try
    {
        view["x"];
        FAIL() << "no exception";
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(e.title().englishTranslation(), String("Invalid JSON"));
        EXPECT_EQ(e.message().translation(), S("JSON Node missing Child: x"));
    }
    // get() reports a missing child with std::out_of_range, unlike the const operator[] above, so
    // callers have to catch a different type.
    EXPECT_THROW(view.get("x"), std::out_of_range);
    EXPECT_EQ(doc.size(), 0u);
    EXPECT_EQ(doc["x"].type(), JSONNode::object);
    EXPECT_EQ(doc.size(), 1u);

    JSONNode& first = doc.createChildNode("k", JSONNode::string);
    first = S("1");
    // createChildNode does not look for an existing name, so a second k is added beside the first.
    // Lookup by name then finds the first one, and the count is 3: x and two k.
    doc.createChildNode("k", JSONNode::string) = S("2");
    EXPECT_EQ(doc.children().size(), 3u);
    EXPECT_EQ(doc["k"].value(), S("1"));
    // One call removes both children named k, leaving x. Removing an unknown or empty name changes
    // nothing.
    doc.remove("k");
    EXPECT_EQ(doc.children().size(), 1u);
    EXPECT_FALSE(doc.hasNode("k"));
    doc.remove("missing");
    doc.remove("");
    EXPECT_EQ(doc.children().size(), 1u);
}

TEST(JSONNodeTest, IteratesNamedChildrenInDocumentOrder)
{
    JSONNode doc;
    std::vector<std::string> const names = {"zeta", "alpha", "mid", "beta", "omega", "a1", "a2", "a3"};
    for (std::string const& name : names)
        doc[S(name)] = S(name + "!");
    // Neither of these two children may show up in the loop. The repeated alpha would bring the
    // value second instead of alpha!, and the nameless number has no name to iterate by. The node
    // has ten children, of which eight are visited.
    doc.createChildNode("alpha", JSONNode::string) = S("second");
    doc.createChildNode("", JSONNode::number);
    std::vector<std::string> seen;
    for (auto it = doc.begin(); it != doc.end(); ++it)
    {
        seen.push_back(it->first.c_str());
        EXPECT_EQ(it->second->value(), S(std::string(it->first.c_str()) + "!"));
    }
    // The order is that of creation, not alphabetical: zeta stays ahead of alpha.
    EXPECT_EQ(seen, names);
    JSONNode const& view = doc;
    unsigned count = 0;
    for (auto const member : view)
        count += member.second->nodeName() == member.first ? 1 : 0;
    EXPECT_EQ(count, names.size());
    JSONNode empty;
    EXPECT_TRUE(empty.begin() == empty.end());
}

TEST(JSONNodeTest, CopiesAssignsAndMoves)
{
    JSONNode doc = Read(R"({"a":{"b":[1,2]},"c":"x"})");
    JSONNode copy(doc);
    // Changing the source after the copy shows that the copy has its own nodes down to the nested
    // array, which still reads [1,2].
    doc["a"]["b"].createChildNode("", JSONNode::number) = 3;
    EXPECT_EQ(Compact(copy), R"({"a":{"b":[1,2]},"c":"x"})");

    JSONNode target;
    JSONNode& named = target["t"];
    named = copy; // a root becomes an object and the target keeps its name
    EXPECT_EQ(named.type(), JSONNode::object);
    EXPECT_EQ(named.nodeName(), S("t"));
    EXPECT_EQ(Compact(target), R"({"t":{"a":{"b":[1,2]},"c":"x"}})");
    // The source lies inside the tree that is being replaced, so its content has to be secured
    // before the old children go. Otherwise the assignment would read destroyed nodes.
    named = named["a"]; // assigning a node's own descendant
    EXPECT_EQ(Compact(target), R"({"t":{"b":[1,2]}})");

    JSONNode moved(std::move(copy));
    EXPECT_EQ(Compact(moved), R"({"a":{"b":[1,2]},"c":"x"})");
    EXPECT_TRUE(moved.hasNode("c"));
}

TEST(JSONNodeTest, ExtractsOneMemberFromText)
{
    JSONNode const ver("ver", S(R"({"id":"a","ver":2})"));
    EXPECT_EQ(ver.nodeName(), S("ver"));
    EXPECT_EQ(ver.type(), JSONNode::number);
    EXPECT_EQ(ver.value(), S("2"));
    // A name that is not in the text gives an empty object and no exception, so callers can test
    // it with isEmpty().
    JSONNode const none("x", S(R"({"id":"a","ver":2})"));
    EXPECT_EQ(none.type(), JSONNode::object);
    EXPECT_TRUE(none.isEmpty());
    JSONNode const nested("o", S(R"({"o":{"p":[1]}})"));
    EXPECT_EQ(nested["p"].value(), S("1"));
}

TEST(JSONNodeTest, TypedValues)
{
    JSONNode doc;
    doc["t"] = Time(); // the invalid time
    EXPECT_EQ(doc["t"].value(), S("NaN"));
    doc["now"] = Time::SystemTime();
    EXPECT_EQ(doc["now"].type(), JSONNode::string);
    // The stored form has slashes in the date, a T before the time, three digits of milliseconds
    // and a closing Z.
    EXPECT_TRUE(
        std::regex_match(doc["now"].value().c_str(), std::regex(R"(\d{4}/\d{2}/\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)")))
        << doc["now"].value();

    TranslatedString const label("some_id", "Some Text");
    doc["label"] = label;
    EXPECT_EQ(doc["label"].toTranslatedString(), label);
    doc["flag"] = false;
    EXPECT_FALSE(doc["flag"].toBool());
    for (char const* text : {"1", "T", "true"})
    {
        doc["flag"] = S(text);
        EXPECT_TRUE(doc["flag"].toBool()) << text;
    }
    // A string literal converts to bool more readily than to a class type under the overload
    // rules, so the type check guards against it being stored as a boolean.
    doc["text"] = "plain";
    EXPECT_EQ(doc["text"].type(), JSONNode::string);
    doc["count"] = 42u;
    EXPECT_EQ(doc["count"].type(), JSONNode::number);
    EXPECT_EQ(doc["count"].value(), S("42"));
}

TEST(JSONNodeTest, ATreeOfEveryKindReadsBackFromBothWriters)
{
    JSONNode doc;
    // These two values are written with an exponent, and the next three have no digits at all, so
    // the reader must know all of these forms.
    doc["small"] = 1.5e-7;
    doc["large"] = 1e25;
    doc["minus_infinity"] = -std::numeric_limits<double>::infinity();
    doc["infinity"] = std::numeric_limits<double>::infinity();
    doc["not_a_number"] = std::numeric_limits<double>::quiet_NaN();
    doc["negative"] = -0.125;
    doc["flag"] = true;
    doc["text"] = S("tab\there \"quoted\" back\\slash");
    JSONNode& list = doc.createChildNode("list", JSONNode::array);
    list.createChildNode("", JSONNode::number) = 1.5e-7;
    list.createChildNode("", JSONNode::string) = S("a, b]");
    list.createChildNode("", JSONNode::boolean) = false;
    JSONNode& inner = list.createChildNode("", JSONNode::array);
    inner.createChildNode("", JSONNode::number) = 2;
    doc["nested"]["deeper"]["value"] = 1e25;
    doc["nested"]["list"].createChildNode("", JSONNode::number);
    // The child created on the line before is dropped, and the node keeps the name list. Being an
    // empty root, the source turns it into an object, as in the copy test.
    doc["nested"]["list"] = JSONNode(); // an object again, without members
    doc["nested"]["empty_list"].createChildNode("x", JSONNode::array);

    for (bool pretty : {false, true})
    {
        SCOPED_TRACE(pretty ? "indented" : "compact");
        std::string const text = pretty ? Pretty(doc) : Compact(doc);
        JSONNode const back = Read(text);
        ExpectSameTree(back, doc);
        // Writing the tree that was read gives the same text again, so repeated loading and saving
        // does not alter it.
        EXPECT_EQ(pretty ? Pretty(back) : Compact(back), text);
        EXPECT_TRUE(std::isnan(back["not_a_number"].toDouble()));
        // The comparison is exact, so the written digits must be enough to restore the same
        // double. NaN is tested with isnan above because it is not equal even to itself.
        EXPECT_EQ(back["small"].toDouble(), 1.5e-7);
        EXPECT_EQ(back["large"].toDouble(), 1e25);
        EXPECT_EQ(back["minus_infinity"].toDouble(), -std::numeric_limits<double>::infinity());
    }
}

TEST(JSONNodeTest, WritesAndReadsFiles)
{
    ScratchFolder folder;
    JSONNode doc = Read(R"({"a":[1,2],"b":{"c":"x"}})");
    File pretty(S(folder / "pretty.json"));
    doc.writePretty(pretty);
    // A file that was closed on entry is closed again when writePretty returns, so its content can
    // be read at once.
    EXPECT_FALSE(pretty.isOpen());
    EXPECT_EQ(ReadText(folder / "pretty.json"), Pretty(doc));
    File again(S(folder / "pretty.json"));
    ExpectSameTree(JSONNode(again), doc);

    // An open file is written at its position and stays open.
    File open(S(folder / "compact.json"));
    open.open(File::WRITE_TEXT);
    // The x moves the write position forward; it must still stand in front of the JSON text
    // afterwards, which shows that write neither truncates nor rewinds an open file.
    std::fputs("x", open.filePtr());
    doc.write(open);
    EXPECT_TRUE(open.isOpen());
    open.close();
    EXPECT_EQ(ReadText(folder / "compact.json"), "x" + Compact(doc));
}
