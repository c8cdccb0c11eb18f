#pragma once
#include "Base/Text/String.h"

#include <vector>

namespace KALTO
{
class ConnectionInfo;
class File;
class JSONNode;

/// One saved connection forwarding: whether it was open, the type and address of both sides and the two
/// directions.
struct ForwardingEntry
{
    bool open = false;
    String address_a;
    String address_b;
    String type_a;
    String type_b;
    bool forward_a_to_b = true;
    bool forward_b_to_a = true;
};

/// The forwarding list file "connection_forwarding.json": one JSON object with a member per forwarding (named by
/// the forwarding's id, which reading ignores) whose value holds "open", "address_a", "address_b", "type_a",
/// "type_b", "forward_a_to_b" and "forward_b_to_a" in that order. No widgets: the reading can be fuzzed.
class ForwardingFile
{
  public:
    ForwardingFile() = delete;

    static constexpr char const* FileName = "connection_forwarding.json";

    /// What a reading found.
    struct ReadResult
    {
        /// The entries in file order, up to the first damaged one.
        std::vector<ForwardingEntry> entries;
        /// The text was no JSON, or an entry was damaged (not an object, or a member missing); reading stopped
        /// there.
        bool damaged = false;
    };

    /// The entries of a tree in order, stopping at the first damaged entry. Never throws.
    [[nodiscard]] static ReadResult Read(JSONNode const& root);
    /// The entries of a JSON text; an empty text is an empty list. Never throws.
    [[nodiscard]] static ReadResult ReadText(String const& text);
    /// The entries of a file read through the text scanner; a missing or empty file is an empty list. Never
    /// throws for the content; a file that cannot be read counts as damaged.
    [[nodiscard]] static ReadResult ReadFile(File const& file);
    /// Appends the entry as a member of the root.
    static void AddEntry(JSONNode& root, String const& name, ForwardingEntry const& entry);
    /// A default record with the type and address, named by its connection string (type "|" address).
    [[nodiscard]] static ConnectionInfo RecordOf(String const& type, String const& address);
};
} // namespace KALTO
