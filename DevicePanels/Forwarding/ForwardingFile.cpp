/*
 * Converts between the JSON tree of the forwarding file and plain ForwardingEntry records, without
 * creating or opening a connection. ReadText and ReadFile parse their source into a tree and hand
 * it to Read, which checks and copies entry by entry; AddEntry writes the same members back.
 * Failures while parsing or reading come back as the damaged flag rather than as an exception.
 */
#include "DevicePanels/Forwarding/ForwardingFile.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Files/Scanner.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Hardware/Connections/ConnectionInfo.h"

#include <exception>

namespace KALTO
{
namespace
{
// All of these are required when reading, so they must agree with the members AddEntry writes. A
// name added here makes existing files without it count as damaged.
char const* const forwarding_members[] = {"open",   "address_a",      "address_b",     "type_a",
                                          "type_b", "forward_a_to_b", "forward_b_to_a"};

// Checks for every member before copying the first value, so a missing member leaves the entry
// untouched.
bool ReadForwardingEntry(JSONNode const& node, ForwardingEntry& entry)
{
    if (node.type() != JSONNode::object)
        return false;
    for (char const* member : forwarding_members)
        if (!node.hasNode(String(member)))
            return false;
    entry.open = node.get(String("open")).toBool();
    entry.address_a = node.get(String("address_a")).value();
    entry.address_b = node.get(String("address_b")).value();
    entry.type_a = node.get(String("type_a")).value();
    entry.type_b = node.get(String("type_b")).value();
    entry.forward_a_to_b = node.get(String("forward_a_to_b")).toBool();
    entry.forward_b_to_a = node.get(String("forward_b_to_a")).toBool();
    return true;
}
} // namespace

ForwardingFile::ReadResult ForwardingFile::Read(JSONNode const& root)
{
    ReadResult result;
    // Every entry in file order, also two of the same name: the names are not used.
    for (JSONNode const* node : root.children())
    {
        ForwardingEntry entry;
        if (!ReadForwardingEntry(*node, entry))
        {
            result.damaged = true;
            // With three entries of which the second lacks "type_b", the result holds the first,
            // is marked damaged, and the third is not looked at.
            break;
        }
        result.entries.push_back(entry);
    }
    return result;
}

// The whole tree is built before Read sees an entry, so an exception during parsing gives a
// damaged result with no entries at all.
ForwardingFile::ReadResult ForwardingFile::ReadText(String const& text)
{
    try
    {
        Scanner scanner(text, '|');
        JSONNode const root(scanner);
        return Read(root);
    }
    catch (...)
    {
        ReadResult result;
        result.damaged = true;
        return result;
    }
}

ForwardingFile::ReadResult ForwardingFile::ReadFile(File const& file)
{
    if (!file.exists())
        return ReadResult();
    try
    {
        Scanner scanner(file, '|', File::READ_TEXT);
        // A file without a first line counts as an empty list, as a missing file does, and not as
        // damage.
        if (!scanner.nextLine())
            return ReadResult();
        JSONNode const root(scanner);
        return Read(root);
    }
    catch (...)
    {
        ReadResult result;
        result.damaged = true;
        return result;
    }
}

void ForwardingFile::AddEntry(JSONNode& root, String const& name, ForwardingEntry const& entry)
{
    JSONNode& node = root.createChildNode(name, JSONNode::object);
    node.createChildNode(String("open"), JSONNode::boolean) = entry.open;
    node.createChildNode(String("address_a"), JSONNode::string) = entry.address_a;
    node.createChildNode(String("address_b"), JSONNode::string) = entry.address_b;
    node.createChildNode(String("type_a"), JSONNode::string) = entry.type_a;
    node.createChildNode(String("type_b"), JSONNode::string) = entry.type_b;
    node.createChildNode(String("forward_a_to_b"), JSONNode::boolean) = entry.forward_a_to_b;
    node.createChildNode(String("forward_b_to_a"), JSONNode::boolean) = entry.forward_b_to_a;
}

ConnectionInfo ForwardingFile::RecordOf(String const& type, String const& address)
{
    ConnectionInfo info;
    info.type = type;
    info.address = address;
    String name(type);
    name.append('|').append(address);
    // The shown name joins both parts: type "X" and address "7" give "X|7". Type and address are
    // also stored separately, so the name need not be split again.
    info.name = TranslatedString(String(), name);
    return info;
}
} // namespace KALTO
