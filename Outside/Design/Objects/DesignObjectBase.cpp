/*
 * Keeps one design record: its place in the tree, its cells, metadata, marks and holders. Each
 * group of methods takes the record's leaf lock for a short stretch and lets it go before it
 * touches another record or calls a lookup. createChild, swapChildren and the one-argument
 * adoptChild first take the write lock of the first holding lookup. A cell access turns a number
 * into a column through m_columns and then uses row 0 of that column in m_table. Edits of the
 * children and of deleted marks only set a stale flag; the index of live model children is rebuilt
 * at the next query.
 */
#include "Outside/Design/Objects/DesignObjectBase.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Threads/WLock.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/PropertyCells.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace KALTO
{
/// Hands out shares of records: the first one when a record is made, and further ones through a parent
/// link, which holds no share of its own.
class DesignObjectBase::Link : public DynamicPointer<DesignObjectBase>
{
  public:
    // The count's address is copied from the link into the record because Share has only a raw
    // record to start from.
    static Pointer Adopt(DesignObjectBase* record)
    {
        Link link;
        link.adopt(record);
        record->m_count = link.m_count;
        return Pointer(std::move(link));
    }

    /// A new record made in one block with its share count.
    static Pointer Make(std::uint8_t kind, UUID const& id)
    {
        Link link;
        static_cast<Pointer&>(link) = Pointer::Make(kind, id);
        // Without this copy, parent() on a child of the new record would have no count to raise.
        link.m_object->m_count = link.m_count;
        return Pointer(std::move(link));
    }

    /// A share of the record unless its last one is gone already. The caller holds the leaf lock of a
    /// child that links to the record, which keeps the record's memory (and count) alive.
    static Pointer Share(DesignObjectBase* record)
    {
        // Adds a share only while at least one is left: a count of 2 becomes 3, a count of 0 gives
        // an empty pointer. A plain increment could revive a record whose destructor has already
        // begun. A failed exchange reloads seen, so the test is repeated on the fresh value.
        std::atomic<std::int32_t>* count = record->m_count;
        std::int32_t seen = count->load(std::memory_order_acquire);
        do
        {
            if ((seen & ShareBits) <= 0)
                return Pointer();
        } while (!count->compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_acquire));
        // The exchange above has already counted this share, so the members are filled in
        // directly.
        Link link;
        link.m_count = count;
        link.m_object = record;
        return Pointer(std::move(link));
    }
};

DesignObjectBase::Pointer DesignObjectBase::Create(std::uint8_t kind, UUID const& id)
{
    Pointer record = Link::Make(kind, id);
    record->writeCell(creation_cell, Time::SystemTime());
    return record;
}

DesignObjectBase::DesignObjectBase(std::uint8_t kind, UUID const& id) : m_kind(kind), m_id(id) {}

DesignObjectBase::Rare& DesignObjectBase::rareLocked()
{
    if (!m_rare)
        m_rare = std::make_unique<Rare>();
    return *m_rare;
}

// Cuts the links of the direct children first, then works through a list. A record on that list
// loses its children to the list only if the list's handle is its last one; a record someone else
// still holds keeps its subtree and lives on as a root.
DesignObjectBase::~DesignObjectBase()
{
    // Children that only this record holds are taken apart here rather than by their own destructors,
    // so that a deep tree goes away without deep recursion.
    Buffer<Pointer> pending;
    pending.swap(m_children);
    for (Pointer const& child : pending)
    {
        // parent() holds this same lock while it reads the link and raises the count. It therefore
        // either finishes while this record's memory still exists or finds null.
        std::lock_guard guard(child->m_leaf);
        if (child->m_parent == this)
            child->m_parent = nullptr;
    }
    while (!pending.isEmpty())
    {
        Pointer record = std::move(pending.last());
        pending.removeLast();
        if (record.useCount() != 1)
            continue;
        Buffer<Pointer> grandchildren;
        {
            std::lock_guard guard(record->m_leaf);
            grandchildren.swap(record->m_children);
        }
        // The count was 1 a moment ago, but a thread could still reach the record through one of
        // these children. Cutting the links closes that way, and only then is the count worth
        // testing again.
        for (Pointer const& child : grandchildren)
        {
            std::lock_guard guard(child->m_leaf);
            if (child->m_parent == record.get())
                child->m_parent = nullptr;
        }
        if (record.useCount() != 1)
        {
            // Someone took a share through a child meanwhile: give the children back.
            for (Pointer const& child : grandchildren)
            {
                std::lock_guard guard(child->m_leaf);
                if (child->m_parent == nullptr)
                    child->m_parent = record.get();
            }
            std::lock_guard guard(record->m_leaf);
            grandchildren.swap(record->m_children);
            continue;
        }
        // The record's children are now in pending, so when the record goes at the end of this
        // pass its own destructor finds none and the recursion stays shallow.
        pending.addAll(grandchildren);
    }
}

// --- Identity ----------------------------------------------------------------------------------------

UUID DesignObjectBase::uuid() const
{
    std::lock_guard guard(m_leaf);
    return m_id;
}

void DesignObjectBase::setID(UUID const& id)
{
    // The list is a copy taken under the leaf lock, so the lookups are called with that lock
    // released.
    Buffer<DesignObjectLookup*> const holding = holders();
    if (!holding.isEmpty())
    {
        // Every holder must accept the id before any re-keys.
        for (DesignObjectLookup* holder : holding)
            holder->checkNewID(*this, id);
        // Read once before the loop, so that every holder is given the same old id even if the
        // first rekeyObject already changes the record.
        UUID const old_id = uuid();
        for (DesignObjectLookup* holder : holding)
            holder->rekeyObject(*this, old_id, id);
        return;
    }
    std::lock_guard guard(m_leaf);
    m_id = id;
}

// --- Tree --------------------------------------------------------------------------------------------

DesignObjectBase::Pointer DesignObjectBase::parent() const
{
    // The lock must cover Share as well as the read of m_parent, since the parent's destructor
    // needs it to cut the link. An empty result means there is no parent or its last share is
    // already gone.
    std::lock_guard guard(m_leaf);
    if (!m_parent)
        return Pointer();
    return Link::Share(m_parent);
}

Buffer<DesignObjectBase::Pointer> DesignObjectBase::children(bool with_deleted) const
{
    std::lock_guard guard(m_leaf);
    if (with_deleted)
        return m_children;
    Buffer<Pointer> live;
    for (Pointer const& child : m_children)
    {
        // Read without the child's leaf lock, which must not nest in this one.
        if (!child->deletedFlag())
            live.add(child);
    }
    return live;
}

void DesignObjectBase::children(bool with_deleted, Buffer<Pointer>& out) const
{
    // Emptied before the lock: a share let go here may take a record apart, which takes leaf locks.
    out.clear();
    std::lock_guard guard(m_leaf);
    for (Pointer const& child : m_children)
    {
        if (with_deleted || !child->deletedFlag())
            out.add(child);
    }
}

void DesignObjectBase::pushChildHandles(bool with_deleted, std::vector<Pointer const*>& stack) const
{
    std::lock_guard guard(m_leaf);
    // The index runs from size() down to 1 and is used as i - 1, because an unsigned i never drops
    // below zero. Children A, B, C are pushed as C, B, A, so A is on top.
    for (std::uint32_t i = m_children.size(); i > 0; --i)
    {
        // The stack receives the address of the slot inside m_children, not a share, so inserting
        // or removing a child would leave it pointing at the wrong place.
        Pointer const& child = m_children[i - 1];
        // Read without the child's leaf lock, which must not nest in this one.
        if (with_deleted || !child->deletedFlag())
            stack.push_back(&child);
    }
}

void DesignObjectBase::refreshModelPositionsLocked() const
{
    // Cleared before the scan: a mark set while it runs leaves the index stale for the next call.
    if (!m_model_positions_stale.exchange(false, std::memory_order_acq_rel))
        return;
    // Children that are a live model, a geometry, a deleted model and a live model give the
    // positions 0 and 3, so live index 1 means m_children[3].
    m_model_positions.clear();
    for (std::uint32_t i = 0; i < m_children.size(); ++i)
    {
        Pointer const& child = m_children[i];
        if (!child->deletedFlag() && child->isKind(model_kind))
            m_model_positions.add(i);
    }
}

DesignObjectBase::Pointer DesignObjectBase::liveModelChild(std::uint32_t index) const
{
    std::lock_guard guard(m_leaf);
    // The refresh and the use of the positions share one hold of the lock. createChild,
    // swapChildren, removeChild and adoptChild set the stale mark under that lock too, so their
    // edits cannot slip in between.
    refreshModelPositionsLocked();
    return index < m_model_positions.size() ? m_children[m_model_positions[index]] : Pointer();
}

std::uint32_t DesignObjectBase::liveModelChildCount() const
{
    std::lock_guard guard(m_leaf);
    refreshModelPositionsLocked();
    return m_model_positions.size();
}

DesignObjectBase::Pointer DesignObjectBase::createChild(std::uint8_t kind, std::uint32_t index)
{
    DesignObjectLookup* holder = lookup();
    WLock tree_lock(holder ? holder->lockPtr() : nullptr);
    Pointer child = Create(kind);
    // Layers (0x41) and cameras (0x81) contain the model bit, so they get this type as well.
    if (child->isKind(model_kind))
        child->writeCell(type_cell, String("model"));
    // Written without the child's leaf lock, as no other thread can reach the child before it is
    // inserted below.
    child->m_parent = this;
    {
        std::lock_guard guard(m_leaf);
        // The given index counts live models, while position counts the whole list. With a live
        // model, a deleted one, a geometry and a live model, index 1 gives position 3. If no live
        // model has that index, the position stays at the end.
        std::uint32_t position = m_children.size();
        std::uint32_t live = 0;
        // An index past the children appends without a scan (live children never outnumber them).
        for (std::uint32_t i = 0; index < m_children.size() && i < m_children.size(); ++i)
        {
            Pointer const& existing = m_children[i];
            if (existing->deletedFlag() || !existing->isKind(model_kind))
                continue;
            if (live == index)
            {
                position = i;
                break;
            }
            ++live;
        }
        m_children.insert(position, child);
        childrenChanged();
    }
    // The leaf lock is released by now, as it must be before calling into a lookup, while the tree
    // lock is still held.
    if (holder)
        holder->registerCreated(child);
    return child;
}

bool DesignObjectBase::swapChildren(std::uint32_t first, std::uint32_t second)
{
    DesignObjectLookup* holder = lookup();
    WLock tree_lock(holder ? holder->lockPtr() : nullptr);
    std::lock_guard guard(m_leaf);
    // All bits set stands for "not found", so the swap happens only if both indexes met a live
    // model.
    std::uint32_t positions[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    std::uint32_t live = 0;
    for (std::uint32_t i = 0; i < m_children.size(); ++i)
    {
        Pointer const& child = m_children[i];
        if (child->deletedFlag() || !child->isKind(model_kind))
            continue;
        // Two separate tests rather than an else: equal indexes then find both positions and the
        // call answers true.
        if (live == first)
            positions[0] = i;
        if (live == second)
            positions[1] = i;
        ++live;
    }
    if (positions[0] == 0xFFFFFFFFu || positions[1] == 0xFFFFFFFFu)
        return false;
    std::swap(m_children[positions[0]], m_children[positions[1]]);
    childrenChanged();
    return true;
}

bool DesignObjectBase::removeChild(DesignObjectBase const* child)
{
    Pointer taken;
    {
        std::lock_guard guard(m_leaf);
        for (std::uint32_t i = 0; i < m_children.size(); ++i)
        {
            if (m_children[i].get() == child)
            {
                // Moving the handle out keeps the record alive past removeAt. If the last share
                // went there, the record's destructor would take leaf locks while this one is
                // held.
                taken = std::move(m_children[i]);
                m_children.removeAt(i);
                childrenChanged();
                break;
            }
        }
    }
    if (!taken)
        return false;
    // The guard is declared after taken, so the child's lock is released before the share that may
    // be its last.
    std::lock_guard guard(taken->m_leaf);
    // This record's lock was released in between, so the child may already have another parent,
    // whose link must stay.
    if (taken->m_parent == this)
        taken->m_parent = nullptr;
    return true;
}

bool DesignObjectBase::adoptChild(Pointer const& child)
{
    if (!child || child.get() == this || !child->isKind(model_kind))
        return false;
    DesignObjectLookup* holder = lookup();
    WLock tree_lock(holder ? holder->lockPtr() : nullptr);
    // Keeps a record from becoming its own ancestor. With A above B above C, C.adoptChild(A) meets
    // A on the way up and answers false. The walk runs under the tree lock, so other edits that
    // take it cannot change the chain meanwhile.
    for (Pointer above = parent(); above; above = above->parent())
        if (above.get() == child.get())
            return false;
    Pointer const keep = child;
    // The old parent must be read before m_parent is overwritten, since the link leads to the list
    // the record has to leave. If this record is already the parent, the child simply moves to the
    // end.
    if (Pointer const old_parent = child->parent())
        old_parent->removeChild(child.get());
    {
        std::lock_guard guard(child->m_leaf);
        child->m_parent = this;
    }
    std::lock_guard guard(m_leaf);
    m_children.add(keep);
    childrenChanged();
    return true;
}

bool DesignObjectBase::adoptChild(Pointer const& child, std::uint32_t position)
{
    if (!child || child.get() == this)
        return false;
    {
        std::lock_guard guard(child->m_leaf);
        // The test and the claim share one hold of the child's lock, so of two callers adopting
        // the same record one gets false. Unlike the other overload, this one takes records of
        // other kinds too.
        if (child->m_parent != nullptr)
            return false;
        child->m_parent = this;
    }
    std::lock_guard guard(m_leaf);
    // The position counts deleted children as well, as childPosition does, so a value from there
    // puts a record back where it was.
    m_children.insert(position < m_children.size() ? position : m_children.size(), child);
    childrenChanged();
    return true;
}

std::uint32_t DesignObjectBase::childPosition(DesignObjectBase const* child) const
{
    std::lock_guard guard(m_leaf);
    for (std::uint32_t i = 0; i < m_children.size(); ++i)
    {
        if (m_children[i].get() == child)
            return i;
    }
    return 0xFFFFFFFFu;
}

void DesignObjectBase::walk(bool with_self, bool with_deleted, std::function<bool(Pointer const&)> const& visit) const
{
    Buffer<Pointer> stack;
    // One list for every record's children: a walk over many records would otherwise make one per record.
    Buffer<Pointer> list;
    auto push_children = [&](DesignObjectBase const& record)
    {
        // Lists the children into the shared buffer, then moves them to the stack in reverse so
        // that the first is popped first. If A and B are children and A holds A1, the order of
        // visits is A, A1, B.
        record.children(with_deleted, list);
        for (std::uint32_t i = list.size(); i > 0; --i)
            stack.add(std::move(list[i - 1]));
    };
    if (with_self)
    {
        if (!with_deleted && deletedFlag())
            return;
        Pointer self;
        {
            // The walk knows itself only by address, so it makes a share here for the callback. If
            // the last share is already gone, there is none to make and the walk ends.
            std::lock_guard guard(m_leaf);
            self = Link::Share(const_cast<DesignObjectBase*>(this));
        }
        if (!self || !visit(self))
            return;
    }
    push_children(*this);
    while (!stack.isEmpty())
    {
        Pointer record = std::move(stack.last());
        stack.removeLast();
        // Children are listed after the visit and no leaf lock is held during it. The callback may
        // therefore lock the record, as markSubtree does, and children it adds below the record
        // are still visited.
        if (visit(record))
            push_children(*record);
    }
}

// --- Cells -------------------------------------------------------------------------------------------

int DesignObjectBase::findColumnLocked(unsigned number) const
{
    // The upper 16 bits of an entry hold the cell number and the lower 16 its column: 0x00280003
    // means number 40 in column 3. A plain scan is enough for the few entries a record has.
    for (std::uint32_t entry : m_columns)
    {
        if ((entry >> 16) == number)
            return static_cast<int>(entry & 0xFFFFu);
    }
    return -1;
}

namespace
{
/// The column type of a value written to a number without a role.
template <class T> TypeInfo CellType()
{
    // The comparison is by exact type. String, TranslatedString and File match none of the
    // branches and end up as Text.
    if constexpr (std::is_same_v<T, bool>)
        return ColumnTypes::Bool;
    else if constexpr (std::is_same_v<T, double>)
        return ColumnTypes::Double;
    else if constexpr (std::is_same_v<T, float>)
        return ColumnTypes::Float;
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return ColumnTypes::Int8;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return ColumnTypes::UInt8;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return ColumnTypes::Int16;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return ColumnTypes::UInt16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return ColumnTypes::Int32;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return ColumnTypes::UInt32;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return ColumnTypes::Int64;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return ColumnTypes::UInt64;
    else if constexpr (std::is_same_v<T, UUID>)
        return ColumnTypes::UUID;
    else if constexpr (std::is_same_v<T, RGBColor>)
        return ColumnTypes::Color;
    else if constexpr (std::is_same_v<T, Time>)
        return ColumnTypes::Time;
    else
        return ColumnTypes::Text;
}
} // namespace

int DesignObjectBase::columnLocked(unsigned number, bool create, TypeInfo const& fallback)
{
    // A known number returns its column whatever the fallback says, so the fallback counts only at
    // first use. Later writes of another type go to the same column.
    int found = findColumnLocked(number);
    if (found >= 0 || !create)
        return found;
    // Material records type the cells of their property list; other kinds use the same numbers for cells
    // of their own.
    unsigned const index = PropertyCells::DeclareColumn(m_table, number, fallback, m_kind == material_kind);
    m_columns.add((number << 16) | (index & 0xFFFFu));
    return static_cast<int>(index);
}

unsigned DesignObjectBase::column(unsigned number)
{
    // The same mapping as in readCell and writeCell, so that all three reach one column for a
    // number.
    number = PropertyCells::CellNumber(number);
    std::lock_guard guard(m_leaf);
    return static_cast<unsigned>(columnLocked(number, true, ColumnTypes::Text));
}

template <class T> bool DesignObjectBase::readCell(unsigned number, T& out) const
{
    number = PropertyCells::CellNumber(number);
    std::lock_guard guard(m_leaf);
    if constexpr (std::is_same_v<T, UUID>)
    {
        // The id is kept in m_id rather than in the table, so a UUID read of this cell never looks
        // for a column.
        if (number == id_cell)
        {
            out = m_id;
            return true;
        }
    }
    int const index = findColumnLocked(number);
    if (index < 0)
        return false;
    TableColumn const* cells = m_table.find(static_cast<unsigned>(index));
    return cells && cells->get(0, out);
}

template <class T> void DesignObjectBase::writeCell(unsigned number, T const& value)
{
    number = PropertyCells::CellNumber(number);
    if constexpr (std::is_same_v<T, UUID>)
    {
        // Handled before the leaf lock is taken, because setID takes that lock itself and may call
        // into lookups.
        if (number == id_cell)
        {
            setID(value);
            return;
        }
    }
    std::lock_guard guard(m_leaf);
    int const index = columnLocked(number, true, CellType<T>());
    m_table.get(static_cast<unsigned>(index)).set(0, value);
}

bool DesignObjectBase::readCellComponents(unsigned number, double* out, unsigned count) const
{
    number = PropertyCells::CellNumber(number);
    std::lock_guard guard(m_leaf);
    int const index = findColumnLocked(number);
    TableColumn const* cells = index < 0 ? nullptr : m_table.find(static_cast<unsigned>(index));
    // A column that is declared but has no row yet counts as never written, and out stays
    // untouched. Otherwise out needs room for count values.
    if (cells == nullptr || cells->size() == 0)
        return false;
    for (unsigned c = 0; c < count; ++c)
        cells->get(0, c, out[c]);
    return true;
}

void DesignObjectBase::writeCellComponents(unsigned number, TypeInfo const& type, double const* values, unsigned count)
{
    number = PropertyCells::CellNumber(number);
    std::lock_guard guard(m_leaf);
    TableColumn& cells = m_table.get(static_cast<unsigned>(columnLocked(number, true, type)));
    // Row 0 must exist before its components can be set one by one.
    if (cells.size() == 0)
        cells.resize(1);
    for (unsigned c = 0; c < count; ++c)
        cells.set(0, c, values[c]);
}

// The two templates are defined in this source file, so other files can use them only for the
// types listed here; another type fails at link time. A new type also needs a branch in CellType
// unless Text suits it.
#define KALTO_DESIGN_CELL_TYPE(T)                                                                                      \
    template bool DesignObjectBase::readCell<T>(unsigned, T&) const;                                                   \
    template void DesignObjectBase::writeCell<T>(unsigned, T const&);
KALTO_DESIGN_CELL_TYPE(String)
KALTO_DESIGN_CELL_TYPE(TranslatedString)
KALTO_DESIGN_CELL_TYPE(File)
KALTO_DESIGN_CELL_TYPE(bool)
KALTO_DESIGN_CELL_TYPE(double)
KALTO_DESIGN_CELL_TYPE(float)
KALTO_DESIGN_CELL_TYPE(std::int8_t)
KALTO_DESIGN_CELL_TYPE(std::uint8_t)
KALTO_DESIGN_CELL_TYPE(std::int16_t)
KALTO_DESIGN_CELL_TYPE(std::uint16_t)
KALTO_DESIGN_CELL_TYPE(std::int32_t)
KALTO_DESIGN_CELL_TYPE(std::uint32_t)
KALTO_DESIGN_CELL_TYPE(std::int64_t)
KALTO_DESIGN_CELL_TYPE(std::uint64_t)
KALTO_DESIGN_CELL_TYPE(UUID)
KALTO_DESIGN_CELL_TYPE(RGBColor)
KALTO_DESIGN_CELL_TYPE(Time)
#undef KALTO_DESIGN_CELL_TYPE

// --- Times -------------------------------------------------------------------------------------------

Time DesignObjectBase::timeCell(unsigned number) const
{
    // readCell leaves its argument alone when the cell was never written, so zero is the answer in
    // that case.
    Time time(0);
    readCell(number, time);
    return time;
}

void DesignObjectBase::raiseTime(unsigned number, Time const& time)
{
    std::lock_guard guard(m_leaf);
    int const index = columnLocked(number, true, ColumnTypes::Time);
    TableColumn& cells = m_table.get(static_cast<unsigned>(index));
    Time current(0);
    // The read, the comparison and the write share one hold of the lock, so an earlier time cannot
    // overwrite a later one from another thread. A cell at 100 ignores 90 and takes 120; a cell
    // without a value takes any time.
    if (!cells.get(0, current) || current < time)
        cells.set(0, time);
}

void DesignObjectBase::stamp(Time const& time)
{
    // The record's own modified time is overwritten even by an earlier one, whereas the ancestors'
    // times only rise, since another descendant may have stored a later one.
    writeCell(modified_cell, time);
    Pointer ancestor = parent();
    while (ancestor)
    {
        ancestor->raiseTime(desc_modified_cell, time);
        ancestor = ancestor->parent();
    }
    // The clocks get the current system time, not the given one, so stamping an old time still
    // counts as a change.
    noteChange();
}

// --- Metadata ----------------------------------------------------------------------------------------

bool DesignObjectBase::hasMetaData(String const& key) const
{
    std::lock_guard guard(m_leaf);
    return m_rare && m_rare->meta.hasNode(key);
}

JSONNode DesignObjectBase::metaData(String const& key) const
{
    std::lock_guard guard(m_leaf);
    if (!m_rare || !m_rare->meta.hasNode(key))
        return JSONNode();
    return JSONNode(m_rare->meta.get(key));
}

JSONNode DesignObjectBase::metaData() const
{
    std::lock_guard guard(m_leaf);
    return m_rare ? JSONNode(m_rare->meta) : JSONNode();
}

void DesignObjectBase::setMetaData(String const& key, JSONNode const& value)
{
    bool const removes = value.type() == JSONNode::string && value.value().isEmpty();
    std::lock_guard guard(m_leaf);
    if (removes)
    {
        // Removing a key from a record without a rare block leaves it without one.
        if (m_rare)
            m_rare->meta.remove(key);
        return;
    }
    rareLocked().meta[key] = value;
}

void DesignObjectBase::copyContentFrom(DesignObjectBase const& other)
{
    if (&other == this)
        return;
    // The content passes through locals because the two leaf locks must not be held together; two
    // records copying from each other at once would otherwise deadlock.
    Table table;
    CellIndex columns;
    JSONNode meta;
    bool has_meta = false;
    {
        std::lock_guard guard(other.m_leaf);
        table = other.m_table;
        // The entries are column indexes into m_table, so both must be copied under the same hold
        // of the lock.
        columns = other.m_columns;
        if (other.m_rare)
        {
            meta = other.m_rare->meta;
            has_meta = true;
        }
    }
    std::lock_guard guard(m_leaf);
    m_table = std::move(table);
    m_columns = std::move(columns);
    // If neither record has a rare block, none is made. If only this one has, its metadata is
    // replaced by an empty node.
    if (has_meta || m_rare)
        rareLocked().meta = std::move(meta);
}

// --- Marks -------------------------------------------------------------------------------------------

bool DesignObjectBase::isDeleted() const
{
    return deletedFlag();
}

bool DesignObjectBase::isErased() const
{
    std::lock_guard guard(m_leaf);
    return m_erased;
}

bool DesignObjectBase::isApplicationOwned() const
{
    std::lock_guard guard(m_leaf);
    return m_application_owned;
}

void DesignObjectBase::setApplicationOwned(bool owned)
{
    std::lock_guard guard(m_leaf);
    m_application_owned = owned;
}

bool DesignObjectBase::isLocked() const
{
    std::lock_guard guard(m_leaf);
    return m_locked;
}

void DesignObjectBase::setLocked(bool locked)
{
    std::lock_guard guard(m_leaf);
    m_locked = locked;
}

void DesignObjectBase::markSubtree(bool deleted, bool erased)
{
    // Holding lookups keep each record's mark beside it in their tables. They are told after the walk: a
    // lookup's lock is never taken while a leaf lock is held.
    std::vector<std::pair<DesignObjectLookup*, Buffer<Pointer>>> told;
    // Deleted records are walked too, otherwise clearing the marks would stop at the first deleted
    // record.
    walk(true, true,
         [&](Pointer const& record)
         {
             std::lock_guard guard(record->m_leaf);
             record->m_deleted_flag.store(deleted, std::memory_order_release);
             // The parent's index of live children follows the mark (set after it, see the refresh).
             if (record->m_parent)
                 record->m_parent->childrenChanged();
             // Erased implies deleted: clearing the deleted mark clears this one too, whatever was
             // passed for erased.
             record->m_erased = deleted && erased;
             record->forEachHolderLocked(
                 [&](Holder const& holder)
                 {
                     // One entry per lookup collects all its records, so each lookup is told once
                     // for the whole subtree.
                     auto entry = std::find_if(told.begin(), told.end(),
                                               [&](auto const& known) { return known.first == holder.lookup; });
                     if (entry == told.end())
                         entry = told.insert(told.end(), {holder.lookup, Buffer<Pointer>()});
                     entry->second.add(record);
                 });
             return true;
         });
    for (auto const& [holder, records] : told)
        holder->followDeletedMarks(records);
}

// --- Holding lookup ----------------------------------------------------------------------------------

DesignObjectLookup* DesignObjectBase::lookup() const
{
    std::lock_guard guard(m_leaf);
    return m_holder.lookup;
}

Buffer<DesignObjectLookup*> DesignObjectBase::holders() const
{
    Buffer<DesignObjectLookup*> list;
    std::lock_guard guard(m_leaf);
    forEachHolderLocked([&](Holder const& holder) { list.add(holder.lookup); });
    return list;
}

void DesignObjectBase::setHolder(DesignObjectLookup* holder, DynamicPointer<DesignChangeClock> const& clock)
{
    if (!holder)
        return;
    std::lock_guard guard(m_leaf);
    // The first slot is used while it is free or already belongs to this lookup. Only a second,
    // different lookup makes the rare block necessary.
    if (m_holder.lookup == nullptr || m_holder.lookup == holder)
    {
        m_holder.lookup = holder;
        m_holder.clock = clock;
        return;
    }
    std::vector<Holder>& more = rareLocked().holders;
    for (Holder& known : more)
    {
        if (known.lookup == holder)
        {
            known.clock = clock;
            return;
        }
    }
    more.push_back(Holder{holder, clock});
}

void DesignObjectBase::releaseHolder(DesignObjectLookup const* holder)
{
    // The clock's last share may go here; it holds no lock.
    std::lock_guard guard(m_leaf);
    std::vector<Holder>* const more = m_rare ? &m_rare->holders : nullptr;
    // The null test keeps a null argument from matching an empty first slot.
    if (m_holder.lookup == holder && holder != nullptr)
    {
        // The next holder becomes the first one.
        if (more && !more->empty())
        {
            // Further holders may exist only beside a first one, because forEachHolderLocked stops
            // when m_holder is empty. With three holders, releasing the first moves the second up
            // and leaves the third in the list.
            m_holder = std::move(more->front());
            more->erase(more->begin());
        }
        else
            m_holder = Holder();
        return;
    }
    if (!more)
        return;
    for (auto it = more->begin(); it != more->end(); ++it)
    {
        if (it->lookup == holder)
        {
            more->erase(it);
            return;
        }
    }
}

namespace
{
// A count rather than a flag, so that the end of an inner QuietDesignChanges (2 back to 1) leaves
// the outer one in force. Being per thread, it must be lowered on the thread that raised it.
thread_local int g_quietDesignChangeDepth = 0;
} // namespace

bool DesignChangeClock::QuietOnThisThread() noexcept
{
    return g_quietDesignChangeDepth > 0;
}

QuietDesignChanges::QuietDesignChanges() noexcept
{
    ++g_quietDesignChangeDepth;
}

QuietDesignChanges::~QuietDesignChanges()
{
    --g_quietDesignChangeDepth;
}

void DesignObjectBase::noteChange() const
{
    // Taken once, so that all holders' clocks are raised to the same time.
    std::uint64_t const now = Time::SystemTime().time();
    std::lock_guard guard(m_leaf);
    forEachHolderLocked(
        [&](Holder const& holder)
        {
            // raise works on an atomic and takes no lock, so it may run under the leaf lock. It
            // does nothing while this thread holds a QuietDesignChanges, though cells written
            // before remain written.
            if (holder.clock)
                holder.clock->raise(now);
        });
}
} // namespace KALTO
