#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/Table.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace KALTO
{
class DesignObjectLookup;
class File;
class RGBColor;
class TranslatedString;

/// The latest change of anything a lookup holds, as a time count. One block is shared by a lookup and
/// every record it holds, so a record stamps it without reaching the lookup.
struct DesignChangeClock
{
    std::atomic<std::uint64_t> latest{0};

    /// Raises the stamp to at least the given count.
    void raise(std::uint64_t time) noexcept
    {
        std::uint64_t seen = latest.load(std::memory_order_relaxed);
        while (seen < time && !latest.compare_exchange_weak(seen, time, std::memory_order_release))
        {
        }
    }
};

/// The record of one design object: id, kind bits, parent and ordered children, the property cells
/// (row 0 of its own table), metadata, the application-owned, deleted and erased marks, and the lookup
/// that holds it. Handles share a record through a DynamicPointer; a parent owns its children, a child
/// only links back to its parent.
///
/// Invariants: every member is read and written under the record's leaf lock, which is never held while
/// another lock is taken (the lookup's lock comes first, and never two records' leaf locks at once). The
/// kind never changes. A child's parent link is cut by the parent's destructor before the parent's share
/// count goes away, so reading a parent through a child is safe against the parent's last release.
class DesignObjectBase
{
  public:
    using Pointer = DynamicPointer<DesignObjectBase>;

    /// Kind bits: a layer and a camera are models too.
    static constexpr std::uint8_t model_kind = 0x01;
    static constexpr std::uint8_t geometry_kind = 0x02;
    static constexpr std::uint8_t material_kind = 0x04;
    static constexpr std::uint8_t layer_kind = 0x41;
    static constexpr std::uint8_t camera_kind = 0x81;

    /// Cell numbers the object model itself reads and writes (combined numbering: from 40 on, model
    /// property n - 40).
    enum Cell : unsigned
    {
        id_cell = 0,
        name_cell = 5,
        modified_cell = 9,
        asc_modified_cell = 10,
        desc_modified_cell = 11,
        file_cell = 21,
        hidden_cell = 37,
        type_cell = 40,
        status_cell = 52,
        listed_cell = 56,
        selected_cell = 58,
        in_focus_cell = 59,
        internal_cell = 65,
        export_ignored_cell = 66,
    };

    /// A new record of that kind; a new random id when none is given.
    static Pointer Create(std::uint8_t kind, UUID const& id = UUID::CreateUUID());
    virtual ~DesignObjectBase();
    DesignObjectBase(DesignObjectBase const&) = delete;
    DesignObjectBase& operator=(DesignObjectBase const&) = delete;

    // --- Identity ------------------------------------------------------------------------------------
    [[nodiscard]] UUID uuid() const;
    [[nodiscard]] std::uint8_t kind() const noexcept { return m_kind; }
    /// All bits of the mask are set in the kind (0x80 camera, 0x40 layer, 0x01 model ...).
    [[nodiscard]] bool isKind(std::uint8_t mask) const noexcept { return mask != 0 && (m_kind & mask) == mask; }

    // --- Tree ----------------------------------------------------------------------------------------
    [[nodiscard]] Pointer parent() const;
    /// The children in order; deleted ones only when asked for.
    [[nodiscard]] Buffer<Pointer> children(bool with_deleted) const;
    /// Appends (or inserts before the live child at index; past the end appends) a new record of that
    /// kind and registers it with the holding lookup.
    Pointer createChild(std::uint8_t kind, std::uint32_t index = 0xFFFFFFFFu);
    /// Swaps two live children of model kind by their live indexes; false and no change when either is
    /// out of range.
    bool swapChildren(std::uint32_t first, std::uint32_t second);
    /// Takes the child out of the children (its parent link is cut); false when it is not a child.
    bool removeChild(DesignObjectBase const* child);
    /// Pre-order walk without recursion; the callback answers false to skip the subtree below a record.
    void walk(bool with_self, bool with_deleted, std::function<bool(Pointer const&)> const& visit) const;

    // --- Cells ---------------------------------------------------------------------------------------
    /// Reads the cell of the number into out; false (out unchanged) when it was never written.
    template <class T> bool readCell(unsigned number, T& out) const;
    /// Writes the cell of the number, making its column on first write. Writing the id re-keys the object
    /// in its lookup (see setID).
    template <class T> void writeCell(unsigned number, T const& value);
    /// The column index of the number in this record's table, declared when it has none yet.
    unsigned column(unsigned number);
    /// The table itself, for callers that address columns directly (they order their access themselves).
    Table& table() noexcept { return m_table; }
    /// Gives the object another id; a lookup that holds it re-keys it and refuses an id that another live
    /// object holds with an Exception (nothing changes).
    void setID(UUID const& id);

    // --- Times ---------------------------------------------------------------------------------------
    /// Sets the modified time, raises the descendant time of every ancestor to at least it and raises the
    /// holding lookup's change stamp.
    void stamp(Time const& time);
    /// The later of the cell and t, written back when t is later.
    void raiseTime(unsigned number, Time const& time);
    [[nodiscard]] Time timeCell(unsigned number) const;

    // --- Metadata ------------------------------------------------------------------------------------
    [[nodiscard]] bool hasMetaData(String const& key) const;
    [[nodiscard]] JSONNode metaData(String const& key) const;
    [[nodiscard]] JSONNode metaData() const;
    /// Stores a copy of the node under the key; a node holding the empty text removes the key.
    void setMetaData(String const& key, JSONNode const& value);
    void copyContentFrom(DesignObjectBase const& other);

    // --- Marks ---------------------------------------------------------------------------------------
    [[nodiscard]] bool isDeleted() const;
    [[nodiscard]] bool isErased() const;
    [[nodiscard]] bool isApplicationOwned() const;
    void setApplicationOwned(bool owned);
    /// Marks the record and its subtree deleted (erased too when asked) or clears both marks.
    void markSubtree(bool deleted, bool erased);

    // --- Holding lookup ------------------------------------------------------------------------------
    [[nodiscard]] DesignObjectLookup* lookup() const;
    /// Raises the holding lookup's change stamp to now (no-op when none holds the record).
    void noteChange() const;

  protected:
    DesignObjectBase(std::uint8_t kind, UUID const& id);

  private:
    friend class DesignObjectLookup;
    class Link;

    /// Sets the holding lookup and its clock (both null to let go).
    void setHolder(DesignObjectLookup* lookup, DynamicPointer<DesignChangeClock> const& clock);
    DynamicPointer<DesignChangeClock> clock() const;
    /// The column of the number under the leaf lock: -1 when none; with create, declared on demand.
    int columnLocked(unsigned number, bool create, TypeInfo const& fallback);
    int findColumnLocked(unsigned number) const;
    bool deletedFlag() const noexcept { return m_deleted_flag.load(std::memory_order_acquire); }

    mutable std::mutex m_leaf;
    UUID m_id;
    std::uint8_t const m_kind;
    bool m_application_owned = false;
    bool m_erased = false;
    // Written under the leaf lock; also read without it by a parent filtering its children.
    std::atomic<bool> m_deleted_flag{false};
    // Non-owning: cut by the parent's destructor while its share count still reads zero.
    DesignObjectBase* m_parent = nullptr;
    std::atomic<std::int32_t>* m_count = nullptr;
    Buffer<Pointer> m_children;
    Table m_table;
    // Number -> column of m_table, for the few numbers this record has.
    Buffer<std::uint32_t> m_columns;
    JSONNode m_meta;
    DesignObjectLookup* m_lookup = nullptr;
    DynamicPointer<DesignChangeClock> m_clock;
};
} // namespace KALTO
