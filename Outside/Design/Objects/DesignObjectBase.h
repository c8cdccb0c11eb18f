#pragma once
#include "Base/Compression/CompressionMode.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Math/Matrix.h"
#include "Base/Settings/JSONNode.h"
#include "Base/Text/UUID.h"
#include "Base/Threads/CompactMutex.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/Table.h"
// Complete for the geometry-row handles the inline members below copy and destroy.
#include "Outside/Design/Geometry/GeometryData.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace KALTO
{
class BinaryFile;
class DesignObjectLookup;
class GeometryData;
class SceneVertexTable;
class TableColumn;
class File;
class RGBColor;
class TranslatedString;

/// The latest change of anything a lookup holds, as a time count. One block is shared by a lookup and
/// every record it holds, so a record stamps it without reaching the lookup.
struct DesignChangeClock
{
    std::atomic<std::uint64_t> latest{0};

    /// Raises the stamp to at least the given count; not while the calling thread holds a QuietDesignChanges.
    void raise(std::uint64_t time) noexcept
    {
        if (QuietOnThisThread())
            return;
        std::uint64_t seen = latest.load(std::memory_order_relaxed);
        while (seen < time && !latest.compare_exchange_weak(seen, time, std::memory_order_release))
        {
        }
    }

    /// True while the calling thread holds a QuietDesignChanges.
    static bool QuietOnThisThread() noexcept;
};

/// While one lives, the writes of the thread that made it stamp their objects (views still refresh) but count
/// as no change of the project: the program's own set-up of what a user only looks at (a view's camera after a
/// project opens) leaves the project unmodified. Nests.
class QuietDesignChanges
{
  public:
    QuietDesignChanges() noexcept;
    ~QuietDesignChanges();
    QuietDesignChanges(QuietDesignChanges const&) = delete;
    QuietDesignChanges& operator=(QuietDesignChanges const&) = delete;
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
        /// Stamped when the record is made (not when it is read).
        creation_cell = 8,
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

    /// A new record of that kind, its creation time stamped now; a new random id when none is given.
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
    /// The same into out (emptied first, its room kept): for passes that list the children of many records.
    void children(bool with_deleted, Buffer<Pointer>& out) const;
    /// The live child of model kind with that index among them; null past the end. Answered from an index
    /// of those children that is rebuilt only after the children changed, so a walk by index is linear.
    [[nodiscard]] Pointer liveModelChild(std::uint32_t index) const;
    /// The number of live children of model kind (from the same index).
    [[nodiscard]] std::uint32_t liveModelChildCount() const;
    /// Appends (or inserts before the live child at index; past the end appends) a new record of that
    /// kind and registers it with the holding lookup.
    Pointer createChild(std::uint8_t kind, std::uint32_t index = 0xFFFFFFFFu);
    /// Swaps two live children of model kind by their live indexes; false and no change when either is
    /// out of range.
    bool swapChildren(std::uint32_t first, std::uint32_t second);
    /// Takes the child out of the children (its parent link is cut); false when it is not a child.
    bool removeChild(DesignObjectBase const* child);
    /// Moves a record of model kind from its parent to the end of this record's children; false, nothing
    /// changed, for a null record, the record itself, a record of another kind or one above this record.
    bool adoptChild(Pointer const& child);
    /// Puts a record that has no parent (taken out with removeChild, of the same holding lookup) among the
    /// children at that position of the whole list (past the end appends); false and no change when it
    /// still has a parent.
    bool adoptChild(Pointer const& child, std::uint32_t position);
    /// The position of the child in the whole list of children (deleted ones too); all bits set when absent.
    [[nodiscard]] std::uint32_t childPosition(DesignObjectBase const* child) const;
    /// Pre-order walk without recursion; the callback answers false to skip the subtree below a record.
    void walk(bool with_self, bool with_deleted, std::function<bool(Pointer const&)> const& visit) const;
    /// The same pre-order walk below top without taking a share or copying a handle: the callback gets the
    /// handles the parents hold. Only for a tree nothing changes meanwhile (the caller holds the write lock of
    /// the lookup that holds it first, or no lookup holds it yet); the callback may write cells but must not
    /// add, move or remove records. It answers false to skip the subtree below a record.
    template <class Visit> static void VisitTree(Pointer const& top, bool with_self, bool with_deleted, Visit&& visit);
    /// Appends the addresses of the handles the record holds of its children, last child first (a stack pops
    /// them in order); deleted ones only when asked for. For such a tree only, as VisitTree.
    void pushChildHandles(bool with_deleted, std::vector<Pointer const*>& stack) const;

    // --- Cells ---------------------------------------------------------------------------------------
    /// Reads the cell of the number into out; false (out unchanged) when it was never written.
    template <class T> bool readCell(unsigned number, T& out) const;
    /// Writes the cell of the number, making its column on first write. Writing the id re-keys the object
    /// in its lookup (see setID).
    template <class T> void writeCell(unsigned number, T const& value);
    /// Reads the first count components of a cell of several doubles; false (out unchanged) when it was
    /// never written.
    bool readCellComponents(unsigned number, double* out, unsigned count) const;
    /// Writes the components of a cell of several doubles; the column is declared with the type on first
    /// write.
    void writeCellComponents(unsigned number, TypeInfo const& type, double const* values, unsigned count);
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
    /// Locked against changes of its geometry (smoothing, filling, filtering); false at creation, kept in
    /// memory only.
    [[nodiscard]] bool isLocked() const;
    void setLocked(bool locked);
    /// Marks the record and its subtree deleted (erased too when asked) or clears both marks.
    void markSubtree(bool deleted, bool erased);

    // --- Holding lookups -----------------------------------------------------------------------------
    /// The first lookup holding the record (the one its new children go to); null when none. A record may be
    /// held by several lookups (a library hands its objects to the open project): each keeps it until it
    /// lets go, id changes re-key it in all, and changes raise every holder's change stamp.
    [[nodiscard]] DesignObjectLookup* lookup() const;
    /// Every lookup holding the record, first holder first.
    [[nodiscard]] Buffer<DesignObjectLookup*> holders() const;
    /// Raises every holding lookup's change stamp to now (no-op when none holds the record).
    void noteChange() const;

  protected:
    DesignObjectBase(std::uint8_t kind, UUID const& id);

  private:
    friend class DesignObjectLookup;
    // Makes records in one block with their share counts.
    friend class DynamicPointer<DesignObjectBase>;
    class Link;

    /// Adds the lookup and its clock to the holders (a known holder takes the clock).
    void setHolder(DesignObjectLookup* lookup, DynamicPointer<DesignChangeClock> const& clock);
    /// The lookup lets go of the record; the other holders keep it.
    void releaseHolder(DesignObjectLookup const* lookup);
    /// The column of the number under the leaf lock: -1 when none; with create, declared on demand.
    int columnLocked(unsigned number, bool create, TypeInfo const& fallback);
    int findColumnLocked(unsigned number) const;
    bool deletedFlag() const noexcept { return m_deleted_flag.load(std::memory_order_acquire); }

    // Laid out for size: a project holds hundreds of thousands of records, most of them small.
    mutable CompactMutex m_leaf;
    std::uint8_t const m_kind;
    bool m_application_owned = false;
    bool m_locked = false;
    bool m_erased = false;
    // Written under the leaf lock; also read without it by a parent filtering its children.
    std::atomic<bool> m_deleted_flag{false};
    mutable std::atomic<bool> m_model_positions_stale{true};
    UUID m_id;
    // Non-owning: cut by the parent's destructor while its share count still reads zero.
    DesignObjectBase* m_parent = nullptr;
    std::atomic<std::int32_t>* m_count = nullptr;
    Buffer<Pointer> m_children;
    // Positions in m_children of the live children of model kind; rebuilt (under the leaf lock) when stale.
    // Every change of the children, or of a child's deleted mark, makes it stale.
    mutable Buffer<std::uint32_t> m_model_positions;
    /// Marks the index of live model children out of date.
    void childrenChanged() const noexcept { m_model_positions_stale.store(true, std::memory_order_release); }
    /// Rebuilds the index when it is out of date; the leaf lock is held.
    void refreshModelPositionsLocked() const;
    Table m_table;
    /// Entries (number << 16 | column of m_table) for the few numbers a record has: up to three are kept in
    /// place, so that most records need no block of their own and a cell is read without another cache miss.
    class CellIndex
    {
      public:
        CellIndex() noexcept = default;
        CellIndex(CellIndex const& other) { *this = other; }
        CellIndex(CellIndex&& other) noexcept { swap(other); }
        CellIndex& operator=(CellIndex const& other)
        {
            if (this != &other)
            {
                clear();
                reserve(other.m_size);
                std::memcpy(data(), other.data(), sizeof(std::uint32_t) * other.m_size);
                m_size = other.m_size;
            }
            return *this;
        }
        CellIndex& operator=(CellIndex&& other) noexcept
        {
            CellIndex taken(std::move(other));
            swap(taken);
            return *this;
        }
        ~CellIndex() { clear(); }

        [[nodiscard]] std::uint32_t size() const noexcept { return m_size; }
        [[nodiscard]] std::uint32_t const* begin() const noexcept { return data(); }
        [[nodiscard]] std::uint32_t const* end() const noexcept { return data() + m_size; }
        [[nodiscard]] std::uint32_t operator[](std::uint32_t i) const noexcept { return data()[i]; }
        /// Room for that many entries in all.
        void reserve(std::uint32_t count)
        {
            if (count <= m_capacity)
                return;
            auto* const block = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * count));
            if (block == nullptr)
                throw std::bad_alloc();
            if (m_size > 0)
                std::memcpy(block, data(), sizeof(std::uint32_t) * m_size);
            if (m_capacity > InPlace)
                std::free(heap());
            std::memcpy(m_words, &block, sizeof block);
            m_capacity = count;
        }
        void add(std::uint32_t entry)
        {
            if (m_size == m_capacity)
                reserve(m_capacity + m_capacity / 2 + 1);
            data()[m_size++] = entry;
        }
        void removeAt(std::uint32_t i) noexcept
        {
            std::uint32_t* const entries = data();
            std::memmove(entries + i, entries + i + 1, sizeof(std::uint32_t) * (m_size - i - 1));
            --m_size;
        }

      private:
        static constexpr std::uint32_t InPlace = 3;
        void clear() noexcept
        {
            if (m_capacity > InPlace)
                std::free(heap());
            m_size = 0;
            m_capacity = InPlace;
        }
        void swap(CellIndex& other) noexcept
        {
            std::swap(m_size, other.m_size);
            std::swap(m_capacity, other.m_capacity);
            std::uint32_t words[InPlace];
            std::memcpy(words, m_words, sizeof words);
            std::memcpy(m_words, other.m_words, sizeof words);
            std::memcpy(other.m_words, words, sizeof words);
        }
        [[nodiscard]] std::uint32_t* heap() const noexcept
        {
            std::uint32_t* block = nullptr;
            std::memcpy(&block, m_words, sizeof block);
            return block;
        }
        [[nodiscard]] std::uint32_t* data() noexcept { return m_capacity > InPlace ? heap() : m_words; }
        [[nodiscard]] std::uint32_t const* data() const noexcept { return m_capacity > InPlace ? heap() : m_words; }

        std::uint32_t m_size = 0;
        // In place while at most InPlace; beyond, the block's address is kept in the words.
        std::uint32_t m_capacity = InPlace;
        std::uint32_t m_words[InPlace] = {};
    };
    CellIndex m_columns;
    struct Holder
    {
        DesignObjectLookup* lookup = nullptr;
        DynamicPointer<DesignChangeClock> clock;
    };
    // Nearly every record is held by one lookup: the first holder is kept here, further ones in m_rare.
    Holder m_holder;
    /// Calls visit for every holder, first holder first; the leaf lock is held.
    template <class Visit> void forEachHolderLocked(Visit&& visit) const
    {
        if (m_holder.lookup == nullptr)
            return;
        visit(m_holder);
        if (m_rare)
            for (Holder const& holder : m_rare->holders)
                visit(holder);
    }

    // --- Project files and geometry data (Files/DesignObjectBaseFile.cpp, Geometry/GeometryData.cpp) ---
  public:
    /// Reads the tree of one body at the file's position into this record (the root) and new records for
    /// the rest; the data blocks may be deferred, so they stay in their columns until the file's
    /// uncompressAll(). `version` is the writer's version, passed on; `owner` is the object the root belongs
    /// to and does not become its parent. Throws FileException INVALID_FILE for a damaged body, with the
    /// file's deferred queue as it was. The record must go to Adopt before it is used as a tree.
    DesignObjectBase(BinaryFile& file, std::uint64_t version, DesignObjectBase* owner);
    /// The first share of a record made by the file constructor.
    static Pointer Adopt(DesignObjectBase* record);
    /// Every live object's metadata, in body order, into the root's metadata column.
    void writeMetaDataToColumn();
    /// Appends the columns a body of this root writes: the metadata column, then every geometry's vertex and
    /// index columns, in body order.
    void fetchDataColumns(Buffer<TableColumn*>& columns);
    /// Writes the tree (live objects) as one body at the file's position. With a zlib mode, the property
    /// cells (gathered per number across all objects) are stored compressed fast; any other mode leaves
    /// them raw. Readers take every record in the mode it names, so older readers read either form.
    void mapToFile(BinaryFile& file, CompressionMode cells = CompressionMode::NO_COMPRESSION);
    /// Writes the derived data of the tree (the cached bounds) in that mode.
    void mapTreeToFile(BinaryFile& file, CompressionMode mode);
    /// The four writing steps above over one walk of the tree (defined below the class).
    class BodySave;
    /// A copy of the tree that belongs to no lookup and holds only the live records that keep accepts,
    /// each below its copied parent (a record not accepted is left out with its subtree; the root is always
    /// copied). The copies keep the ids, kinds, cells, metadata, geometry data and bounds, and the links to
    /// records that were copied too. For writing part of a tree.
    [[nodiscard]] Pointer copyTree(std::function<bool(DesignObjectBase const&)> const& keep) const;
    /// Reads what mapTreeToFile wrote (or the 32-bit 0 written instead) for this root just read.
    void mapTreesFromFile(BinaryFile& file, std::uint64_t version);
    /// The vertex and index columns of a geometry record, made on first use; null for other kinds.
    [[nodiscard]] DynamicPointer<GeometryData> geometryData();
    [[nodiscard]] DynamicPointer<GeometryData> findGeometryData() const;
    /// The rows a geometry filter chain works from (the data before filtering); null while no filter has
    /// taken rows away. Under the holding lookup's lock.
    /// The vertex table of the tree this record is the top of, made on first use; geometries of the tree
    /// keep their rows in it.
    [[nodiscard]] DynamicPointer<SceneVertexTable> vertexTable();
    void setVertexTable(DynamicPointer<SceneVertexTable> table);
    [[nodiscard]] DynamicPointer<GeometryData> filterSource() const;
    void setFilterSource(DynamicPointer<GeometryData> source);

    /// Links to other objects of the same tree, kept through id changes: material slots 0 to 2 (by
    /// PrimitiveProperty), the layer (link_layer) and a geometry a model shows besides its own
    /// (link_geometry: a copy made without content).
    static constexpr unsigned link_count = 5;
    static constexpr unsigned link_layer = 3;
    static constexpr unsigned link_geometry = 4;
    [[nodiscard]] Pointer link(unsigned slot) const;
    /// A null target clears the link; slots from link_count on are ignored.
    void setLink(unsigned slot, Pointer const& target);
    /// The bounds of the object's own geometry and its descendants' as last computed; invalid (NaN) while
    /// none are cached.
    [[nodiscard]] Bounds<3, double> cachedBounds() const;
    void setCachedBounds(Bounds<3, double> const& bounds);
    /// A 4 × 4 double cell (a transform); false, matrix unchanged, when never written.
    bool readMatrixCell(unsigned number, Matrix<double, 4, 4>& matrix) const;
    void writeMatrixCell(unsigned number, Matrix<double, 4, 4> const& matrix);
    /// Takes the source's cells, metadata, geometry data and (with_children) subtree: records matched by id
    /// and kind are updated in place, the source's other records move into this tree and this tree's other
    /// live records are deleted, through the holding lookup when there is one. Links to matched source
    /// records are turned to their matches. Under the holding lookup's write lock.
    void updateTreeFrom(DesignObjectBase& source, bool with_children);

  private:
    class BodyReader;
    class FileLink;
    /// What few records have: metadata, links, the body's metadata column, a tree's vertex table, a filter
    /// chain's rows and further holders. Made on first need under the leaf lock; a record that never needs
    /// any of them carries a null pointer only.
    struct Rare
    {
        JSONNode meta;
        // Each set once under the leaf lock; their contents are guarded by the column's registry lock (the
        // metadata column) or the holding lookup's lock (geometry data).
        DynamicPointer<TableColumn> meta_column;
        DynamicPointer<GeometryData> filter_source;
        DynamicPointer<SceneVertexTable> vertex_table;
        Pointer links[link_count];
        // The holders after the first one.
        std::vector<Holder> holders;
    };
    /// The rare block, made now when there is none; the leaf lock is held (or the record is not shared yet).
    Rare& rareLocked();
    std::unique_ptr<Rare> m_rare;
    DynamicPointer<GeometryData> m_geometry_data;
    Bounds<3, double> m_bounds;
};

template <class Visit>
void DesignObjectBase::VisitTree(Pointer const& top, bool with_self, bool with_deleted, Visit&& visit)
{
    if (!top)
        return;
    std::vector<Pointer const*> stack;
    if (with_self)
    {
        if ((!with_deleted && top->deletedFlag()) || !visit(top))
            return;
    }
    top->pushChildHandles(with_deleted, stack);
    while (!stack.empty())
    {
        Pointer const& record = *stack.back();
        stack.pop_back();
        if (visit(record))
            record->pushChildHandles(with_deleted, stack);
    }
}

/// The writing steps of one body (writeMetaDataToColumn, fetchDataColumns, mapToFile, mapTreeToFile) over one
/// walk of the live tree in body order, each object read under one leaf lock: a save of many small objects
/// would otherwise walk and lock every record once per step and per fact. The tree must not change between the
/// steps (a writer holds its lookup's lock); the bytes written are those of the single steps.
class DesignObjectBase::BodySave
{
  public:
    explicit BodySave(DesignObjectBase& root);
    ~BodySave();
    BodySave(BodySave const&) = delete;
    BodySave& operator=(BodySave const&) = delete;
    void writeMetaDataToColumn();
    void fetchDataColumns(Buffer<TableColumn*>& columns);
    void mapToFile(BinaryFile& file, CompressionMode cells = CompressionMode::NO_COMPRESSION);
    void mapTreeToFile(BinaryFile& file, CompressionMode mode);
    /// A data column that mapToFile with these cells' mode writes as a record of the file's string table
    /// (no payload of its own; the table is compressed as one block), not as its own payload: small columns
    /// of numbers when the mode deflates. Their kept payloads are not used, so they need not be made.
    [[nodiscard]] static bool WritesAsTableString(TableColumn const& column, CompressionMode cells);

  private:
    struct Walk;
    std::unique_ptr<Walk> m_walk;
};
} // namespace KALTO
