/*
 * Keeps a tree of nodes that is read from JSON or from simple indented YAML and written as compact
 * or indented JSON. A node owns its children in order through m_children, while m_index finds the
 * first child of each name; scalars stay as text in m_value, with m_type telling how to write
 * them. JSON reading shares one position in the scanner's current line: readChildrenNodes calls
 * parseJSON, that calls parseJSONContent, and this calls back for nested values, the result
 * telling whether the enclosing object has ended. YAML reading goes line by line and nests by
 * indentation.
 */
#include "Base/Settings/JSONNode.h"

#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Files/Scanner.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

namespace KALTO
{
namespace
{
TranslatedString Text(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// A text from the input, shown as it is (a text form would be read from it otherwise).
TranslatedString Untranslated(String const& text)
{
    return TranslatedString(String(), text);
}

bool IsDigit(char c)
{
    // Compared directly, so negative char values are fine and the locale plays no part;
    // std::isdigit would need a cast to unsigned char first.
    return c >= '0' && c <= '9';
}

/// The character at the scanner's position, 0 at the end of its text.
char Peek(Scanner& scanner)
{
    // A zero byte inside the text looks the same as the end here; AtEnd tells the two apart.
    std::uint32_t const position = scanner.linePosition();
    String const& text = scanner.currentLine();
    return position < text.size() ? text[position] : '\0';
}

bool AtEnd(Scanner& scanner)
{
    return scanner.linePosition() >= scanner.currentLine().size();
}

/// Takes the character at the position (0 at the end, where the position stays).
char Take(Scanner& scanner)
{
    // A reference into the scanner: advancing it moves the scanner itself, and the next helper
    // goes on from there.
    std::uint32_t& position = scanner.linePosition();
    String const& text = scanner.currentLine();
    if (position >= text.size())
        return '\0';
    return text[position++];
}

void SkipSpacesAndTabs(Scanner& scanner)
{
    std::uint32_t& position = scanner.linePosition();
    String const& text = scanner.currentLine();
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
        ++position;
}

/// Passes at most `count` characters, never beyond the end of the text.
void SkipAtMost(Scanner& scanner, std::uint32_t count)
{
    std::uint32_t& position = scanner.linePosition();
    std::uint32_t const size = scanner.currentLine().size();
    // Compares the room left with count instead of adding first, so the sum cannot wrap. The test
    // of position against size must come first, or size - position could wrap. With size 10 and
    // position 8, a count of 4 gives 10.
    position = (position >= size || size - position < count) ? size : position + count;
}

/// Passes the text up to the next double quote that no odd run of backslashes escapes, and that quote;
/// an unterminated text runs to the end. Gives where the text starts and its length.
std::pair<std::uint32_t, std::uint32_t> PassQuoted(Scanner& scanner)
{
    std::uint32_t& position = scanner.linePosition();
    String const& text = scanner.currentLine();
    std::uint32_t const size = text.size();
    // Clamped, so that the returned start and length lie inside the text even if the position
    // stood beyond its end.
    std::uint32_t const start = position < size ? position : size;
    std::uint32_t search = start;
    for (;;)
    {
        void const* found = search < size ? std::memchr(text.c_str() + search, '"', size - search) : nullptr;
        if (!found)
        {
            position = size;
            return {start, size - start};
        }
        std::uint32_t const quote = static_cast<std::uint32_t>(static_cast<char const*>(found) - text.c_str());
        // Counts the backslashes right before the quote, never going back past the start. An even
        // number pairs up into escaped backslashes, so the quote closes the text. For a\"b" the
        // quote at 2 has one backslash and is passed, the one at 4 has none and closes: the result
        // is {0, 4} and the position 5.
        std::uint32_t backslashes = 0;
        while (quote - backslashes > start && text[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
        {
            position = quote + 1;
            return {start, quote - start};
        }
        search = quote + 1;
    }
}

/// The position of the ']' that closes an array opened just before `from`, with strings and nested
/// brackets and braces taken into account; the text's size when it is not closed.
std::uint32_t FindArrayEnd(String const& text, std::uint32_t from)
{
    std::uint32_t const size = text.size();
    // One counter serves both kinds of bracket, without checking that they pair up. In 1,[2]],3 it
    // rises to 1 at index 2 and falls to 0 at index 4, so the ']' at index 5 is the result.
    std::uint32_t nesting = 0;
    for (std::uint32_t i = from; i < size; ++i)
    {
        char const c = text[i];
        if (c == '"')
        {
            // Inside a string only an unescaped quote matters.
            for (++i; i < size && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            // A string without its closing quote takes in the rest of the text, so the array
            // counts as not closed.
            if (i >= size)
                return size;
        }
        else if (c == '[' || c == '{')
            ++nesting;
        else if (c == ']' || c == '}')
        {
            if (nesting == 0)
            {
                // A '}' at the array's own level closes nothing here and is passed over.
                if (c == ']')
                    return i;
            }
            else
                --nesting;
        }
    }
    return size;
}

/// The escape of one character, or null when it is written unchanged.
char const* EscapeOf(char c)
{
    switch (c)
    {
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '"':
        return "\\\"";
    default:
        return nullptr;
    }
}

/// Appends the text with the escapes of JSON text, copying unescaped runs whole.
void AppendEscaped(String& out, String const& text)
{
    char const* const data = text.c_str();
    std::uint32_t const size = text.size();
    // The first character not copied yet. For a"b the loop appends a and the escaped quote at
    // index 1 and sets run to 2; the append after the loop brings b. The target must be another
    // String than the source, because data points into the source while the target grows.
    std::uint32_t run = 0;
    for (std::uint32_t i = 0; i < size; ++i)
    {
        if (char const* escape = EscapeOf(data[i]))
        {
            out.append(data + run, i - run);
            // The length is fixed because each text in EscapeOf has two characters; a longer
            // escape would need its length passed along.
            out.append(escape, 2);
            run = i + 1;
        }
    }
    out.append(data + run, size - run);
}

/// Undoes the escapes in one left-to-right pass; a backslash before any other character stays.
void AppendUnescaped(String& out, char const* data, std::uint32_t size)
{
    std::uint32_t run = 0;
    std::uint32_t i = 0;
    // The last character is left out of the search, so data[i + 1] exists for each backslash
    // found. A lone backslash at the very end is copied by the final append.
    while (i + 1 < size)
    {
        void const* found = std::memchr(data + i, '\\', size - 1 - i);
        if (!found)
            break;
        i = static_cast<std::uint32_t>(static_cast<char const*>(found) - data);
        char replacement;
        switch (data[i + 1])
        {
        case '\\':
            replacement = '\\';
            break;
        case 'b':
            replacement = '\b';
            break;
        case 'f':
            replacement = '\f';
            break;
        case 'n':
            replacement = '\n';
            break;
        case 'r':
            replacement = '\r';
            break;
        case 't':
            replacement = '\t';
            break;
        case '"':
            replacement = '"';
            break;
        default:
            // Passes the backslash but leaves run where it is, so the backslash and the character
            // after it go out unchanged with the next run.
            ++i;
            continue;
        }
        out.append(data + run, i - run);
        out.append(replacement);
        i += 2;
        run = i;
    }
    out.append(data + run, size - run);
}

/// Reads a quoted text whose opening quote has been passed, with its escapes undone.
void ReadUnescaped(Scanner& scanner, String& out)
{
    auto const [start, length] = PassQuoted(scanner);
    AppendUnescaped(out, scanner.currentLine().c_str() + start, length);
}

/// The items of an array as one text, as callers have always read them: without quotes and tabs, and
/// without the blank after each comma.
String ArrayValueText(String const& items)
{
    String text;
    text.setCapacity(items.size());
    char previous = '\0';
    for (char c : items)
    {
        if (c == '"' || c == '\t')
            continue;
        // The dropped blank becomes previous too, so only the first of several blanks after a
        // comma goes. The items "a", "b" give a,b.
        if (!(c == ' ' && previous == ','))
            text.append(c);
        previous = c;
    }
    return text;
}

/// The kind of a YAML scalar: digits, '-' and '.' make a number, "true" and "false" a boolean.
JSONNode::NodeType YAMLScalarType(String const& text)
{
    if (text == "true" || text == "false")
        return JSONNode::boolean;
    // Needed before the loop, which an empty text would pass as a number.
    if (text.isEmpty())
        return JSONNode::string;
    // The order of the characters is not checked: 2024-01-02 counts as a number, while 1e5 and +1
    // are strings.
    for (char c : text)
        if (!IsDigit(c) && c != '-' && c != '.')
            return JSONNode::string;
    return JSONNode::number;
}

/// Trims spaces, tabs and carriage returns at both ends.
String TrimYAML(char const* data, std::uint32_t size)
{
    std::uint32_t begin = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (begin < size && blank(data[begin]))
        ++begin;
    while (size > begin && blank(data[size - 1]))
        --size;
    return String(data + begin, size - begin);
}

void WriteOut(File& file, String const& text)
{
    // Throws on each call; an error of 0 only leaves out the system's message.
    auto fail = [&file](int error)
    {
        String message("Could not write the file.");
        if (error != 0)
            message.append("\n").append(std::strerror(error));
        throw FileException(file, TranslatedString(String(), message), FileException::GENERIC_FILE_EXCEPTION);
    };
    if (file.isOpen())
    {
        std::FILE* stream = file.filePtr();
        // The flush belongs to the test, because fwrite may have done no more than fill the
        // buffer. The stream stays open for the caller.
        if (std::fwrite(text.c_str(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0)
            fail(errno);
        return;
    }
    std::FILE* stream = file.open(File::WRITE_TEXT_REPLACE);
    // EIO stands in when errno was not set, so any value but 0 means a failed write from here on.
    // The throw waits until the file has been closed.
    int const error = std::fwrite(text.c_str(), 1, text.size(), stream) == text.size() ? 0 : (errno ? errno : EIO);
    // A failed write leaves the stream in its error state, so closing keeps the old file.
    file.close();
    if (error != 0)
        fail(error);
}
} // namespace

// --- Construction ---------------------------------------------------------------------------------

JSONNode::JSONNode() = default;

// A named node starts as an object, so it can take members at once; assigning a scalar changes its
// type.
JSONNode::JSONNode(String const& name) : m_name(name), m_type(object) {}

// Takes the name as well, which operator= does not. The children are copied in depth, because each
// node deletes its own.
JSONNode::JSONNode(JSONNode const& other) : m_name(other.m_name), m_value(other.m_value), m_type(other.m_type)
{
    copyChildrenFrom(other);
}

// The index holds pointers to nodes on the heap, which stay where they are when the list changes
// hands, so it can be taken over as it is. The source's index is cleared so that it cannot lead to
// children that now belong to this node.
JSONNode::JSONNode(JSONNode&& other) noexcept
    : m_children(std::move(other.m_children)), m_index(std::move(other.m_index)), m_name(other.m_name),
      m_value(std::move(other.m_value)), m_type(other.m_type)
{
    other.m_index.clear();
}

JSONNode::JSONNode(Scanner& scanner)
{
    scanner.setIgnoreEmptyLines(true);
    if (AtEnd(scanner))
        return;
    String const& text = scanner.currentLine();
    std::uint32_t& position = scanner.linePosition();
    unsigned int const brace = text.indexOf('{', position);
    // Text before the first brace is passed over. A text with no brace at all is used up and gives
    // a node without children, not an error.
    if (brace == String::npos)
    {
        position = text.size();
        return;
    }
    position = brace + 1;
    try
    {
        readChildrenNodes(scanner, 1);
    }
    catch (...)
    {
        // No destructor runs for an object whose constructor throws.
        destroyChildren();
        throw;
    }
}

JSONNode::JSONNode(String const& name, String const& json) : m_name(name), m_type(object)
{
    // Finds the first quoted name with a colon right behind it, at whatever level of the text, and
    // puts the scanner on that colon, where parseJSON can start. For the name a in {"a":1} the
    // match is at 1 and the needle is 4 long, so the position becomes 4. Without a match the node
    // stays an empty object.
    String needle("\"");
    needle.append(name).append("\":");
    unsigned int const found = json.indexOf(needle);
    if (found == String::npos)
        return;
    Scanner scanner(json, '|');
    scanner.linePosition() = found + needle.size() - 1;
    try
    {
        parseJSON(scanner, 1);
    }
    catch (...)
    {
        destroyChildren();
        throw;
    }
}

JSONNode::JSONNode(File& file)
{
    // A file the caller opened is read from its present position to the end and stays open.
    bool const opened_here = !file.isOpen();
    std::FILE* stream = opened_here ? file.open(File::READ_TEXT) : file.filePtr();
    String text;
    char block[1 << 16];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof(block), stream)) > 0)
        text.append(block, static_cast<unsigned int>(count));
    if (opened_here)
        file.close();
    Scanner scanner(text, '|');
    JSONNode read(scanner);
    // The children come over by swapping, which leaves the temporary node nothing to delete; this
    // node keeps its own name and type.
    m_children.swap(read.m_children);
    m_index.swap(read.m_index);
}

JSONNode::~JSONNode()
{
    destroyChildren();
}

void JSONNode::destroyChildren()
{
    // Each delete destroys that child's own children in turn. List and index must be emptied
    // together, since the index points to the nodes just deleted. Name, value and type stay.
    for (JSONNode* child : m_children)
        delete child;
    m_children.clear();
    m_index.clear();
}

void JSONNode::adopt(JSONNode* child)
{
    // From here on the node owns the child. try_emplace leaves an existing entry alone, so of
    // several children with one name the first is found by name and the others only through the
    // list. Unnamed children are not indexed.
    m_children.add(child);
    if (!child->m_name.isEmpty())
        m_index.try_emplace(child->m_name, child);
}

// Builds a new index through adopt instead of copying the other's, whose pointers lead to the
// other's nodes.
void JSONNode::copyChildrenFrom(JSONNode const& other)
{
    m_children.setCapacity(other.m_children.size());
    for (JSONNode const* child : other.m_children)
    {
        std::unique_ptr<JSONNode> copy(new JSONNode(*child));
        adopt(copy.get());
        copy.release();
    }
}

// Gives the next position, from included, whose child can be found by name; the number of children
// means there is none. Unnamed children and later duplicates are passed over: with children a, "",
// a, b a call from 0 gives 0 and a call from 1 gives 3.
std::uint32_t JSONNode::nextMember(std::uint32_t from) const
{
    std::uint32_t const size = m_children.size();
    for (; from < size; ++from)
    {
        JSONNode const* child = m_children[from];
        if (child->m_name.isEmpty())
            continue;
        auto const found = m_index.find(child->m_name);
        if (found != m_index.end() && found->second == child)
            return from;
    }
    return size;
}

// --- Access ---------------------------------------------------------------------------------------

JSONNode const& JSONNode::operator[](String const& name) const
{
    auto const found = m_index.find(name);
    // A const node cannot create the child, so a missing name is an error here, while the other
    // overload adds it.
    if (found == m_index.end())
    {
        TranslatedString message = Text("JSON Node missing Child: [child]");
        message.replace("[child]", Untranslated(name));
        throw Exception(Text("Invalid JSON"), message);
    }
    return *found->second;
}

JSONNode& JSONNode::operator[](String const& name)
{
    auto const found = m_index.find(name);
    if (found != m_index.end())
        return *found->second;
    // The new child is an empty object, so chained access builds a whole path. An empty name is
    // never in the index, so each such call adds another unnamed child.
    return createChildNode(name, object);
}

// Does not look for an existing child of that name. The reference stays good while more children
// are added, because the list holds pointers and the nodes do not move.
JSONNode& JSONNode::createChildNode(String const& name, NodeType kind)
{
    std::unique_ptr<JSONNode> child(new JSONNode(name));
    child->m_type = kind;
    m_children.ensureCapacity();
    adopt(child.get());
    return *child.release();
}

void JSONNode::remove(String const& name)
{
    // The index tells whether the name exists at all, so an unknown name costs no walk through the
    // list.
    if (name.isEmpty() || m_index.erase(name) == 0)
        return;
    // Later duplicates are not in the index, so the whole list is searched and each child of that
    // name goes. Walking backwards keeps removeAt from shifting entries not yet visited.
    for (std::uint32_t i = m_children.size(); i-- > 0;)
    {
        if (m_children[i]->m_name == name)
        {
            delete m_children[i];
            m_children.removeAt(i);
        }
    }
}

// --- Values ---------------------------------------------------------------------------------------

JSONNode& JSONNode::operator=(JSONNode const& other)
{
    if (this == &other)
        return *this;
    // Copy first, so that assigning a node's own descendant to it reads the descendant before it goes.
    JSONNode copy(other);
    destroyChildren();
    // The name is not assigned: this node keeps the key under which its parent has indexed it.
    m_value = std::move(copy.m_value);
    // writesName gives a root no name, so a member that kept the type root would lose its key when
    // written.
    m_type = copy.m_type == root ? object : copy.m_type;
    m_children.swap(copy.m_children);
    m_index.swap(copy.m_index);
    return *this;
}

JSONNode& JSONNode::operator=(String const& text)
{
    m_type = string;
    m_value = text;
    return *this;
}

JSONNode& JSONNode::operator=(Time const& time)
{
    m_type = string;
    // The false asks for UTC, which the Z at the end of the pattern marks.
    m_value = time.toString(false, "YYYY/MM/DDTHH:mm:ss.fffZ");
    return *this;
}

JSONNode& JSONNode::operator=(bool value)
{
    m_type = boolean;
    // The same two texts that the JSON reader stores; the writers turn them into true and false.
    m_value = value ? "T" : "F";
    return *this;
}

JSONNode& JSONNode::operator=(double value)
{
    m_type = number;
    m_value.clear();
    StringStream<double>::toString(value, m_value);
    return *this;
}

JSONNode& JSONNode::operator=(TranslatedString const& text)
{
    m_type = string;
    m_value = text.internalValue();
    return *this;
}

double JSONNode::toDouble() const
{
    double result;
    StringStream<double>::fromString(m_value, result);
    return result;
}

TranslatedString JSONNode::toTranslatedString() const
{
    return TranslatedString(m_value);
}

// --- Writing --------------------------------------------------------------------------------------

void JSONNode::WriteTabs(String& out, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        out.append('\t');
}

void JSONNode::ConvertToJSONString(String& text)
{
    String escaped;
    AppendEscaped(escaped, text);
    text.swap(escaped);
}

void JSONNode::ConvertFromJSONString(String& text)
{
    // A text without a backslash stays as it is, with no copy made.
    if (text.indexOf('\\') == String::npos)
        return;
    String plain;
    AppendUnescaped(plain, text.c_str(), text.size());
    text.swap(plain);
}

bool JSONNode::writesName(bool in_object) const
{
    // A member of an object keeps its place as a member even with an empty name; only objects may stand
    // there without one (the items of an array of objects).
    return m_type != root && (!m_name.isEmpty() || (in_object && m_type != object));
}

void JSONNode::write(String& out) const
{
    // The node written first is not a member of anything, so an empty name is left out.
    writeCompact(out, false);
}

void JSONNode::writePretty(String& out, unsigned depth) const
{
    writeIndented(out, depth, false);
}

void JSONNode::writeCompact(String& out, bool in_object) const
{
    // An empty object writes nothing of its own, so one without a name would vanish from its object
    // ("{,...}"); its empty name and colon keep it there, and the reader takes it back as the same member.
    bool const empty_member = in_object && m_type == object && m_children.isEmpty();
    if (writesName(in_object) || empty_member)
    {
        out.append('"');
        AppendEscaped(out, m_name);
        out.append("\":", 2);
    }
    switch (m_type)
    {
    case number:
        // The stored text goes out as it is, so a number read from a file is not rounded on the
        // way through.
        out.append(m_value);
        break;
    case boolean:
        // The YAML reader stores the word true or false itself, the JSON reader T or F; IsTrueText
        // settles which word is written.
        out.append(IsTrueText(m_value) ? "true" : "false");
        break;
    case string:
        out.append('"');
        AppendEscaped(out, m_value);
        out.append('"');
        break;
    case array:
        out.append('[');
        if (m_children.isEmpty())
        {
            out.append(']');
            break;
        }
        // Writes the children and not the joined text that readArray puts into m_value, so the
        // items keep their quotes and types.
        for (JSONNode const* child : m_children)
        {
            child->writeCompact(out, false);
            out.append(',');
        }
        // Each child leaves a comma behind it, and the last one is overwritten by the bracket:
        // [1,2, becomes [1,2]. This needs at least one child, which the test above makes sure of.
        out[out.size() - 1] = ']';
        break;
    case object:
    case root:
        if (m_children.isEmpty())
            break;
        out.append('{');
        for (JSONNode const* child : m_children)
        {
            child->writeCompact(out, true);
            out.append(',');
        }
        // Overwrites the last comma as in the array case, which is why an empty object has to
        // leave before the loop.
        out[out.size() - 1] = '}';
        break;
    }
}

void JSONNode::writeIndented(String& out, unsigned depth, bool in_object) const
{
    WriteTabs(out, depth);
    if (writesName(in_object))
    {
        out.append('"');
        AppendEscaped(out, m_name);
        out.append("\": ", 3);
    }
    switch (m_type)
    {
    case number:
        out.append(m_value);
        break;
    case boolean:
        out.append(IsTrueText(m_value) ? "true" : "false");
        break;
    case string:
        out.append('"');
        AppendEscaped(out, m_value);
        out.append('"');
        break;
    case array:
        if (m_children.isEmpty())
        {
            out.append("[]", 2);
            break;
        }
        out.append('[');
        for (JSONNode const* child : m_children)
        {
            out.append('\n');
            child->writeIndented(out, depth + 1, false);
            out.append(',');
        }
        out[out.size() - 1] = '\n';
        WriteTabs(out, depth);
        out.append(']');
        break;
    case object:
    case root:
        out.append('{');
        for (JSONNode const* child : m_children)
        {
            out.append('\n');
            child->writeIndented(out, depth + 1, true);
            out.append(',');
        }
        // Without children there is no comma to overwrite, only the opening brace, so the line
        // feed is appended. An empty object at depth 0 comes out as a brace, a line feed and a
        // brace.
        if (m_children.isEmpty())
            out.append('\n');
        else
            out[out.size() - 1] = '\n';
        WriteTabs(out, depth);
        out.append('}');
        break;
    }
}

void JSONNode::write(File& file) const
{
    // The whole text exists before the file is opened, so an error while building it leaves the
    // file untouched.
    String text;
    write(text);
    WriteOut(file, text);
}

void JSONNode::writePretty(File& file) const
{
    String text;
    writePretty(text, 0);
    WriteOut(file, text);
}

void JSONNode::write(std::ostream& out) const
{
    String text;
    write(text);
    out.write(text.c_str(), static_cast<std::streamsize>(text.size()));
}

void JSONNode::writePretty(std::ostream& out) const
{
    String text;
    writePretty(text, 0);
    out.write(text.c_str(), static_cast<std::streamsize>(text.size()));
}

// --- Reading JSON ---------------------------------------------------------------------------------

TranslatedString JSONNode::UnexpectedCharErrorString(char c, Scanner const& scanner)
{
    TranslatedString message("json_unexpected_char", "Unexpected char: [char] at [file_position]");
    // The length is given because a single char has no terminating zero behind it.
    message.replace("[char]", Untranslated(String(&c, 1)));
    message.replace("[file_position]", scanner.getDebugPosition());
    return message;
}

TranslatedString JSONNode::DuplicateChildErrorString(String const& name, Scanner const& scanner)
{
    TranslatedString message("json_unexpected_duplicate",
                             "JSON already has child of name: [child_name] at [file_position]");
    message.replace("[child_name]", Untranslated(name));
    message.replace("[file_position]", scanner.getDebugPosition());
    return message;
}

void JSONNode::ThrowUnexpected(char c, Scanner const& scanner)
{
    // Does not return, which parseJSON and parseJSONContent rely on: they end in a call of it
    // without a return value.
    throw Exception(Text("JSON Error"), UnexpectedCharErrorString(c, scanner), true);
}

// Reads members from just behind an opening brace until that object ends, by its own closing
// brace, by a child that reports the end, or by the end of the text. In {"a":1,"b":2} the child a
// takes the comma and gives false, so the loop goes on; b takes the brace and gives true.
void JSONNode::readChildrenNodes(Scanner& scanner, unsigned depth)
{
    String const& text = scanner.currentLine();
    std::uint32_t& position = scanner.linePosition();
    for (;;)
    {
        // Anything between members other than quotes and braces is passed over.
        std::uint32_t const size = text.size();
        while (position < size && text[position] != '"' && text[position] != '{' && text[position] != '}')
            ++position;
        if (position >= size)
            return;
        char const c = text[position++];
        // Reached for an object without members or with a comma before its closing brace;
        // otherwise the last member has taken the brace.
        if (c == '}')
            return;
        std::unique_ptr<JSONNode> child;
        bool ended;
        if (c == '"')
        {
            String name;
            ReadUnescaped(scanner, name);
            // Checked before the value is read, so the error position is close to the repeated
            // name. Empty names are never in the index, so several of them are allowed.
            if (m_index.find(name) != m_index.end())
                throw Exception(Text("JSON Error"), DuplicateChildErrorString(name, scanner), true);
            child.reset(new JSONNode(name));
            ended = child->parseJSON(scanner, depth);
        }
        else
        {
            // An object without a name, as the items of an array of objects are written.
            child.reset(new JSONNode());
            ended = child->parseJSONContent('{', scanner, depth);
        }
        m_children.ensureCapacity();
        adopt(child.get());
        // Until here the unique_ptr owns the child, so an exception from parsing its value frees
        // it.
        child.release();
        if (ended)
            return;
    }
}

// Reads what follows a member's name and gives true when the enclosing object has ended with it. A
// name followed directly by a comma or a closing brace leaves the child as it was made, an empty
// object, and a brace directly after the name is taken as its value without a colon.
bool JSONNode::parseJSON(Scanner& scanner, unsigned depth)
{
    SkipSpacesAndTabs(scanner);
    if (AtEnd(scanner))
        ThrowUnexpected('\0', scanner);
    char const c = Take(scanner);
    switch (c)
    {
    case ',':
        return false;
    case ':':
        SkipSpacesAndTabs(scanner);
        if (AtEnd(scanner))
            return false;
        return parseJSONContent(Take(scanner), scanner, depth);
    case '{':
        return parseJSONContent('{', scanner, depth);
    case '}':
        return true;
    default:
        ThrowUnexpected(c, scanner);
    }
}

// Reads a value whose first character has been taken already, then the sign behind it. True means
// that the enclosing object, or the text, has ended; false means that another member may follow.
bool JSONNode::parseJSONContent(char first, Scanner& scanner, unsigned depth)
{
    switch (first)
    {
    case '\0':
    case ',':
    case ']':
        // No value stands here, so type and value stay as they were. The compact writer gives an
        // empty member as "a":, and this takes it back as an empty object.
        return false;
    case '}':
        return true;
    case '"':
        m_type = string;
        readData(scanner);
        break;
    case 'F':
    case 'f':
        m_type = boolean;
        m_value = "F";
        // The first letter alone chooses the kind. Four more characters complete false, three
        // complete true and two complete NaN.
        SkipAtMost(scanner, 4);
        break;
    case 'T':
    case 't':
        m_type = boolean;
        m_value = "T";
        SkipAtMost(scanner, 3);
        break;
    case 'N':
    case 'n':
        m_type = number;
        m_value = "NaN";
        SkipAtMost(scanner, 2);
        break;
    case '[':
        // Each nested array or object is read one level deeper, so this limit bounds the
        // recursion, and with it the stack that a deeply nested input can use.
        if (depth >= MaxDepth)
            ThrowUnexpected(first, scanner);
        m_type = array;
        readArray(scanner, depth + 1);
        break;
    case '{':
        if (depth >= MaxDepth)
            ThrowUnexpected(first, scanner);
        m_type = object;
        // The nested call uses up the nested object's brace; the code after the switch then reads
        // what follows it in this object. In {"a":{"b":1},"c":2} the first brace ends a's members,
        // and the comma behind it lets the outer loop go on to c.
        readChildrenNodes(scanner, depth + 1);
        break;
    default:
        if (first == 'I' || (first == '-' && Peek(scanner) == 'I'))
        {
            // The infinities, as the number text of a double writes them.
            m_type = number;
            m_value.clear();
            if (first == '-')
            {
                m_value.append('-');
                Take(scanner);
            }
            for (char const* rest = "nfinity"; *rest; ++rest)
            {
                char const c = Take(scanner);
                if (c != *rest)
                    ThrowUnexpected(c, scanner);
            }
            m_value.append("Infinity");
        }
        else if (IsDigit(first) || first == '-' || first == '.')
        {
            m_type = number;
            String const& text = scanner.currentLine();
            std::uint32_t& position = scanner.linePosition();
            std::uint32_t const size = text.size();
            // One back, because the first digit, minus or point has been taken already.
            std::uint32_t const start = position - 1;
            while (position < size && (IsDigit(text[position]) || text[position] == '.'))
                ++position;
            // An exponent counts only with at least one digit.
            if (position < size && (text[position] == 'e' || text[position] == 'E'))
            {
                // A second position looks ahead, so the scanner moves only when a digit follows.
                // 1.5e3 is taken whole; for 12e, the number ends at 12 and the e is then reported
                // as unexpected.
                std::uint32_t digits = position + 1;
                if (digits < size && (text[digits] == '+' || text[digits] == '-'))
                    ++digits;
                if (digits < size && IsDigit(text[digits]))
                {
                    position = digits;
                    while (position < size && IsDigit(text[position]))
                        ++position;
                }
            }
            m_value = String(text.c_str() + start, position - start);
        }
        break;
    }
    // What follows a value: the end of the object, or a comma before the next member.
    SkipSpacesAndTabs(scanner);
    // The end of the text closes whatever is still open. For the last item of an array this is the
    // normal case, since the items are parsed from a text of their own.
    if (AtEnd(scanner))
        return true;
    char c = Take(scanner);
    // Line feeds may stand between a value and the comma or brace behind it, so each is passed
    // with the blanks that follow.
    while (c == '\n')
    {
        SkipSpacesAndTabs(scanner);
        c = Take(scanner);
    }
    if (c == '\0' || c == '}')
        return true;
    if (c == ',')
        return false;
    ThrowUnexpected(c, scanner);
}

void JSONNode::readData(Scanner& scanner)
{
    m_value.clear();
    ReadUnescaped(scanner, m_value);
}

// Cuts out the text between the brackets and parses it with a scanner of its own, so no item can
// read beyond the array. For [1, "a"], the items are 1, "a" and the outer position ends behind the
// bracket, on the comma.
void JSONNode::readArray(Scanner& scanner, unsigned depth)
{
    String const& text = scanner.currentLine();
    std::uint32_t& position = scanner.linePosition();
    std::uint32_t const start = position < text.size() ? position : text.size();
    std::uint32_t const end = FindArrayEnd(text, start);
    String items(text.c_str() + start, end - start);
    position = end < text.size() ? end + 1 : text.size();
    // The item loop passes only spaces and tabs before a value, so line feeds have to go first.
    items.removeAll('\n');
    items.trimWhiteSpace();
    Scanner inner(items, '|');
    bool const only_objects = readArrayItems(inner, depth);
    // The array [{"x":1},{"x":2}] becomes an object with two unnamed children, and the compact
    // writer gives it as {{"x":1},{"x":2}}, which readChildrenNodes takes back through its branch
    // for a bare brace.
    if (only_objects)
    {
        // An array of objects is kept as an object of unnamed objects, the form stored files have.
        m_type = object;
        m_value.clear();
        return;
    }
    // The items as one text, as callers read them: no quotes, no blanks after the commas.
    m_value = ArrayValueText(items);
}

bool JSONNode::readArrayItems(Scanner& scanner, unsigned depth)
{
    bool only_objects = true;
    for (;;)
    {
        SkipSpacesAndTabs(scanner);
        if (AtEnd(scanner))
            break;
        char const c = Take(scanner);
        // A comma with no value before it gives no item, so 1,,2 has two items.
        if (c == ',' || c == ']')
            continue;
        std::unique_ptr<JSONNode> item(new JSONNode());
        item->m_type = object;
        bool const ended = item->parseJSONContent(c, scanner, depth);
        // Text that is no value gives no item.
        if (c == '{' || item->m_type != object)
        {
            // One kept item that did not begin with a brace settles it for the whole array.
            only_objects = only_objects && c == '{';
            m_children.ensureCapacity();
            adopt(item.get());
            item.release();
        }
        if (ended)
            break;
    }
    // An array without items gives false, so [] stays an array with an empty text and does not
    // turn into an object.
    return only_objects && !m_children.isEmpty();
}

// --- Reading YAML ---------------------------------------------------------------------------------

JSONNode JSONNode::ParseYAML(Scanner& scanner)
{
    JSONNode result;
    // readYAMLLevel works on the current line, so the first one must be fetched before the call.
    if (scanner.nextLine())
        result.readYAMLLevel(0, scanner, 1);
    return result;
}

bool JSONNode::parseYAMLContent(unsigned indent, Scanner& scanner)
{
    // Starts with the scanner's current line and adds to the children this node already has.
    readYAMLLevel(indent, scanner, 1);
    return true;
}

// Adds one child per line at this indentation. True means that a line further out ended the level
// and is still the current line, for the caller to treat; false means that there are no more
// lines. With the lines "a:", "  b: 1" and "c: 2", a opens a level at indent 2 that takes b; c has
// no spaces, so that level gives true and the outer loop stores c.
bool JSONNode::readYAMLLevel(unsigned indent, Scanner& scanner, unsigned depth)
{
    for (;;)
    {
        String const& line = scanner.currentLine();
        unsigned spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ')
            ++spaces;
        // A copy, so it does not change when nextLine replaces the current line.
        String const trimmed = TrimYAML(line.c_str(), line.size());
        if (trimmed.isEmpty() || trimmed.first() == '#')
        {
            if (!scanner.nextLine())
                return false;
            continue;
        }
        // The exception below covers a dash two columns to the left: at indent 2, a line "- x"
        // without leading spaces still belongs to the key above it.
        bool const dash = trimmed.first() == '-';
        // A list item may stand in the column of its key.
        if (spaces < indent && !(dash && spaces + 2 == indent))
            return true;

        String key;
        String value;
        unsigned int const colon = trimmed.indexOf(':');
        if (colon != String::npos)
        {
            key = TrimYAML(trimmed.c_str(), colon);
            value = TrimYAML(trimmed.c_str() + colon + 1, trimmed.size() - colon - 1);
        }
        else if (dash)
        {
            // The list item turns the node that holds it, not the item, into an array. The key
            // stays empty, so the item becomes an unnamed child.
            m_type = array;
            value = TrimYAML(trimmed.c_str() + 1, trimmed.size() - 1);
        }
        JSONNode& child = createChildNode(key, object);

        // A value or a lone dash makes a leaf and ends the line's work here. A key with nothing
        // behind its colon falls through and opens a level of its own.
        if (!value.isEmpty() || (dash && colon == String::npos))
        {
            if (value.isEmpty())
            {
                // A lone dash is an empty item.
                child.m_type = string;
            }
            else if (value.first() == '"')
            {
                child.m_type = string;
                child.m_value = value.size() >= 2 ? value.substr(1, value.size() - 1) : String();
            }
            else if (value.first() == '[')
            {
                child.m_type = array;
                String const inner = value.size() >= 2 ? value.substr(1, value.size() - 1) : String();
                // Each piece becomes an unnamed child with a kind of its own, so 1, x gives a
                // number and a string. Unlike readArray, this puts no joined text into the array's
                // own value.
                for (String const& piece : inner.splitString(',', true))
                {
                    String const text = TrimYAML(piece.c_str(), piece.size());
                    JSONNode& item = child.createChildNode(String(), YAMLScalarType(text));
                    item.m_value = text;
                }
            }
            else
            {
                child.m_type = YAMLScalarType(value);
                child.m_value = value;
            }
            if (!scanner.nextLine())
                return false;
            continue;
        }

        if (!scanner.nextLine())
            return false;
        if (depth >= MaxDepth)
        {
            String const next = TrimYAML(scanner.currentLine().c_str(), scanner.currentLine().size());
            ThrowUnexpected(next.first(), scanner);
        }
        // False from a nested level means that the lines have run out, so each outer level returns
        // at once too. After true, the loop looks at the same line again with this level's indent.
        if (!child.readYAMLLevel(indent + 2, scanner, depth + 1))
            return false;
    }
}
} // namespace KALTO
