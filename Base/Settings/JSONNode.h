#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <iosfwd>
#include <type_traits>
#include <utility>

namespace KALTO
{
class File;
class Scanner;
class Time;
class TranslatedString;

/// One node of a JSON document tree: a name, a kind, a value held as text and the owned children in
/// order, with an index by name. Values stay text inside the tree (numbers verbatim, booleans as a text
/// whose first character decides them); callers convert when they assign or read. The same tree is filled
/// from a small YAML subset by ParseYAML. A tree is a plain value used by one thread at a time.
class JSONNode
{
  public:
    enum NodeType : std::uint32_t
    {
        number = 0,
        array = 1,
        boolean = 2,
        string = 3,
        object = 4,
        root = 5
    };

    static constexpr std::uint32_t s_number_of_decimals = 10;
    /// Deepest nesting of objects and arrays a reader accepts; deeper input is refused rather than
    /// allowed to exhaust the stack.
    static constexpr unsigned MaxDepth = 256;

    /// Walks the named children in the order of the children list, each name once (the first child of
    /// that name, the one found by name). Dereferencing gives the pair of the name and the child.
    template <class Node> class MemberIterator
    {
      public:
        using value_type = std::pair<String const&, Node*>;

        struct Arrow
        {
            value_type pair;
            value_type const* operator->() const { return &pair; }
        };

        MemberIterator(JSONNode const* owner, std::uint32_t position) : m_owner(owner), m_position(position) {}

        String const& key() const { return m_owner->m_children[m_position]->m_name; }
        Node* value() const { return m_owner->m_children[m_position]; }
        value_type operator*() const { return value_type(key(), value()); }
        Arrow operator->() const { return Arrow{**this}; }

        MemberIterator& operator++()
        {
            m_position = m_owner->nextMember(m_position + 1);
            return *this;
        }
        bool operator==(MemberIterator const& other) const { return m_position == other.m_position; }
        bool operator!=(MemberIterator const& other) const { return m_position != other.m_position; }

      private:
        JSONNode const* m_owner;
        std::uint32_t m_position;
    };
    using iterator = MemberIterator<JSONNode>;
    using const_iterator = MemberIterator<JSONNode const>;

    /// An empty root.
    JSONNode();
    /// A deep copy.
    JSONNode(JSONNode const& other);
    /// Takes the children, the index and the value; name and kind are copied.
    JSONNode(JSONNode&& other) noexcept;
    /// A root read from JSON text at the scanner's position (the scanner's current text only).
    explicit JSONNode(Scanner& scanner);
    /// An object named `name` holding the value of the first member "name": found in the text; empty
    /// when there is none.
    JSONNode(String const& name, String const& json);
    /// A root read from the whole JSON text of a file.
    explicit JSONNode(File& file);
    ~JSONNode();

    // --- Access -------------------------------------------------------------------------------
    String const& nodeName() const { return m_name; }
    NodeType type() const { return m_type; }
    Buffer<JSONNode*> const& children() const { return m_children; }
    JSONNode& operator[](unsigned const& index) { return *m_children[index]; }
    JSONNode const& operator[](unsigned const& index) const { return *m_children[index]; }
    // A literal index would otherwise be as good a match for the name overloads.
    JSONNode& operator[](int index) { return *m_children[static_cast<unsigned>(index)]; }
    JSONNode const& operator[](int index) const { return *m_children[static_cast<unsigned>(index)]; }
    /// The number of named children (unnamed array items are not counted).
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_index.size()); }
    bool isEmpty() const { return m_value.isEmpty() && m_index.empty(); }

    iterator begin() { return iterator(this, nextMember(0)); }
    iterator end() { return iterator(this, m_children.size()); }
    const_iterator begin() const { return const_iterator(this, nextMember(0)); }
    const_iterator end() const { return const_iterator(this, m_children.size()); }

    bool hasNode(String const& name) const { return m_index.find(name) != m_index.end(); }
    /// The child of that name; std::out_of_range "Couldn't find key." when there is none.
    JSONNode const& get(String const& name) const { return *m_index.at(name); }
    /// The child of that name; an "Invalid JSON" Exception when there is none.
    JSONNode const& operator[](String const& name) const;
    /// The child of that name, appended as an empty object when there is none.
    JSONNode& operator[](String const& name);
    JSONNode& operator[](char const* name) { return (*this)[String(name)]; }
    JSONNode const& operator[](char const* name) const { return (*this)[String(name)]; }
    /// Always appends a child; a name already indexed keeps finding the earlier child.
    JSONNode& createChildNode(String const& name, NodeType kind);
    /// Takes every child of that name out and destroys it.
    void remove(String const& name);

    // --- Values -------------------------------------------------------------------------------
    /// Copies value and kind (a root becomes an object) and deep copies of the children; keeps the name.
    JSONNode& operator=(JSONNode const& other);
    JSONNode& operator=(String const& text);
    JSONNode& operator=(char const* text) { return *this = String(text); }
    /// A string "YYYY/MM/DDTHH:mm:ss.fffZ" in UTC; "NaN" for the invalid time.
    JSONNode& operator=(Time const& time);
    /// A boolean "T" or "F".
    JSONNode& operator=(bool value);
    /// A number in the shortest text that reads back to the same double.
    JSONNode& operator=(double value);
    /// A number in decimal.
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    JSONNode& operator=(T value)
    {
        m_type = number;
        m_value.clear();
        m_value.append(value);
        return *this;
    }
    /// A string holding the text form of the translated text.
    JSONNode& operator=(TranslatedString const& text);

    /// The value text.
    String const& value() const { return m_value; }
    /// True when the value text begins with '1', 'T' or 't'.
    bool toBool() const { return IsTrueText(m_value); }
    /// The value text as a number; NaN when it is none.
    double toDouble() const;
    TranslatedString toTranslatedString() const;

    // --- Writing ------------------------------------------------------------------------------
    /// Appends the compact form: no spaces or line breaks; an object without members writes nothing.
    void write(String& out) const;
    /// Appends the indented form: one tab per level, one member per line.
    void writePretty(String& out, unsigned depth) const;
    /// Write the whole text at once: an open file at its position (left open); otherwise the file is
    /// opened so that the old one is replaced only when the text is complete, and closed.
    void write(File& file) const;
    void writePretty(File& file) const;
    void write(std::ostream& out) const;
    void writePretty(std::ostream& out) const;

    // --- YAML ---------------------------------------------------------------------------------
    /// A root holding the YAML document read line by line from the scanner's next line to the end.
    static JSONNode ParseYAML(Scanner& scanner);

  protected:
    /// An empty object with that name.
    explicit JSONNode(String const& name);

    /// Reads a member's value after its name; true when the enclosing object has ended.
    bool parseJSON(Scanner& scanner, unsigned depth = 1);
    /// Reads a value by its first character; true when the enclosing object has ended.
    bool parseJSONContent(char first, Scanner& scanner, unsigned depth = 1);
    /// Reads the members of an object whose opening brace has been consumed.
    void readChildrenNodes(Scanner& scanner, unsigned depth = 1);
    /// Reads a string value whose opening quote has been consumed.
    void readData(Scanner& scanner);
    /// Reads an array whose opening bracket has been consumed.
    void readArray(Scanner& scanner, unsigned depth = 1);
    /// Reads the lines of one level of a YAML document; always true.
    bool parseYAMLContent(unsigned indent, Scanner& scanner);

    static void WriteTabs(String& out, unsigned count);
    static void ConvertToJSONString(String& text);
    static void ConvertFromJSONString(String& text);
    static TranslatedString UnexpectedCharErrorString(char c, Scanner const& scanner);
    static TranslatedString DuplicateChildErrorString(String const& name, Scanner const& scanner);

  private:
    static bool IsTrueText(String const& text)
    {
        char const c = text.first();
        return c == '1' || c == 'T' || c == 't';
    }
    /// The first position from `from` on that holds a named child found by its name.
    std::uint32_t nextMember(std::uint32_t from) const;
    bool writesName(bool in_object) const;
    void writeCompact(String& out, bool in_object) const;
    void writeIndented(String& out, unsigned depth, bool in_object) const;
    void adopt(JSONNode* child);
    void copyChildrenFrom(JSONNode const& other);
    void destroyChildren();
    /// Reads the items of an array's text as unnamed children; true when they are all objects.
    bool readArrayItems(Scanner& scanner, unsigned depth);
    bool readYAMLLevel(unsigned indent, Scanner& scanner, unsigned depth);
    [[noreturn]] static void ThrowUnexpected(char c, Scanner const& scanner);

    Buffer<JSONNode*> m_children;
    Dictionary<String, JSONNode*> m_index;
    String m_name;
    String m_value;
    NodeType m_type = root;
};

KALTO_RELOCATABLE(JSONNode);
} // namespace KALTO
