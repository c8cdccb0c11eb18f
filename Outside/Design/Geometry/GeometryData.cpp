/*
 * Lets many geometries share one table of vertex, index and fan rows, each geometry being a view
 * made of offsets, counts and capacities. A block that is last in its table grows in place;
 * otherwise it is copied to the end and its old rows lie unused until CompactTable packs the
 * table. Index entries are stored as table rows, not as vertex numbers of the geometry, so code
 * that moves a vertex block must shift the entries as well. Callers pass and receive local numbers
 * through setIndices, localIndices and checkedIndices, while fileColumns yields columns holding
 * just one geometry's rows. Rows written through raw pointers are reported afterwards with
 * updateRows or updateAll.
 */
#include "Outside/Design/Geometry/GeometryData.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Database/Tables/ColumnTypes.h"

#include <cstring>
#include <limits>

namespace KALTO
{
namespace
{
// Marks an index entry that names no vertex, and in m_solid_offset that there is no solid block.
// Code that shifts entries must pass over it: adding an offset of 10 would wrap it to 9, an
// ordinary vertex.
constexpr std::uint32_t NoVertexIndex = 0xFFFFFFFFu;

[[noreturn]] void ThrowVertexTableError(char const* english)
{
    throw Exception(TranslatedString(Translator::DefaultLabel("Geometry Error"), "Geometry Error"),
                    TranslatedString(Translator::DefaultLabel(english), english), false);
}

bool IsPositionLabel(String const& label)
{
    // Kept in a static because Label streams the enum into a new string on each call, and this
    // test runs for each column that is reset.
    static String const position = GeometryData::Label(VertexProperty::POSITION);
    return label == position;
}

// Tells whether rows can be handled as raw bytes. Text columns, and columns without a row size or
// storage, go through get and set instead.
bool PlainNumberColumn(TableColumn const& column)
{
    return !(column.type() == ColumnTypes::Text) && column.type().size > 0 && column.rawData() != nullptr;
}

/// Sets rows first … first + count − 1 to the value a new vertex has: NaN positions, zero elsewhere.
void ResetVertexRows(TableColumn& column, std::uint32_t first, std::uint32_t count)
{
    if (count == 0)
        return;
    TypeInfo const& type = column.type();
    // An integer position column has no NaN, so its new rows become zero like those of other
    // properties.
    bool const nan = IsPositionLabel(column.label()) && type.isFloat;
    if (PlainNumberColumn(column))
    {
        auto* bytes = static_cast<std::uint8_t*>(column.rawData()) + std::size_t(first) * type.size;
        if (!nan)
            std::memset(bytes, 0, std::size_t(count) * type.size);
        else
            for (std::uint32_t r = 0; r < count; ++r)
                for (std::uint32_t c = 0; c < type.componentCount; ++c)
                {
                    // With three 4-byte components a row has 12 bytes, so row 2, component 1 lies
                    // at byte 28. The value is written with memcpy because the address is a plain
                    // byte pointer.
                    std::uint8_t* at = bytes + std::size_t(r) * type.size + std::size_t(c) * type.componentSize;
                    if (type.componentSize == 8)
                    {
                        double const value = std::numeric_limits<double>::quiet_NaN();
                        std::memcpy(at, &value, 8);
                    }
                    else if (type.componentSize == 4)
                    {
                        float const value = std::numeric_limits<float>::quiet_NaN();
                        std::memcpy(at, &value, 4);
                    }
                }
        column.updateRows(first, count);
        return;
    }
    for (std::uint32_t r = first; r < first + count; ++r)
    {
        if (type == ColumnTypes::Text)
            column.set(r, String());
        else
            for (std::uint32_t c = 0; c < type.componentCount; ++c)
                column.set(r, c, nan ? std::numeric_limits<double>::quiet_NaN() : 0.0);
    }
}

/// Copies rows of one column onto rows of another (the same column too: overlapping ranges are fine),
/// converting component by component where the types differ.
void CopyVertexRows(TableColumn const& from, std::uint32_t from_row, TableColumn& to, std::uint32_t to_row,
                    std::uint32_t count)
{
    if (count == 0)
        return;
    // Equal types need no conversion. It has to be memmove, since addVertices shifts rows within
    // one column and the two ranges can overlap.
    if (from.type() == to.type() && PlainNumberColumn(from) && PlainNumberColumn(to))
    {
        std::size_t const row = from.type().size;
        std::memmove(static_cast<std::uint8_t*>(to.rawData()) + std::size_t(to_row) * row,
                     static_cast<std::uint8_t const*>(from.rawData()) + std::size_t(from_row) * row,
                     std::size_t(count) * row);
        to.updateRows(to_row, count);
        return;
    }
    auto copy = [&](std::uint32_t r)
    {
        if (from.type() == ColumnTypes::Text || to.type() == ColumnTypes::Text)
        {
            String text;
            from.get(from_row + r, text);
            to.set(to_row + r, text);
            return;
        }
        // Components the source lacks keep what the target held. When create widens a column from
        // three to four components, the fourth therefore keeps the value ResetVertexRows gave it
        // just before.
        std::uint32_t const components = from.type().componentCount < to.type().componentCount
                                             ? from.type().componentCount
                                             : to.type().componentCount;
        for (std::uint32_t c = 0; c < components; ++c)
        {
            double value = 0.0;
            from.get(from_row + r, c, value);
            to.set(to_row + r, c, value);
        }
    };
    // Backwards when the ranges overlap upwards within one column.
    if (&from == &to && to_row > from_row)
        for (std::uint32_t r = count; r > 0; --r)
            copy(r - 1);
    else
        for (std::uint32_t r = 0; r < count; ++r)
            copy(r);
}

// Here `first` is a row of the whole column, not of a geometry's block. The rows must exist
// already and the column must hold 32-bit unsigned values.
void FillIndexRows(TableColumn& column, std::uint32_t first, std::uint32_t count, std::uint32_t value)
{
    if (count == 0)
        return;
    auto* rows = static_cast<std::uint32_t*>(column.rawData()) + first;
    for (std::uint32_t i = 0; i < count; ++i)
        rows[i] = value;
    column.updateRows(first, count);
}

// Take this pointer after appending rows, not before, since growth may move the column's storage.
// The functions below keep to that order.
std::uint32_t* IndexRows(TableColumn& column)
{
    return static_cast<std::uint32_t*>(column.rawData());
}

std::uint32_t const* IndexRows(TableColumn const& column)
{
    return static_cast<std::uint32_t const*>(column.rawData());
}
} // namespace

// --- The table -------------------------------------------------------------------------------------------

TableColumn* SceneVertexTable::find(String const& label) const
{
    for (DynamicPointer<TableColumn> const& column : m_columns)
    {
        if (column->label() == label)
            return column.get();
    }
    return nullptr;
}

// Returns the column of that label, making or converting it as needed. A conversion puts a new
// object in the column's place, so a pointer obtained earlier from find no longer refers to the
// table's column.
TableColumn& SceneVertexTable::create(String const& label, TypeInfo const& type, bool exact)
{
    for (DynamicPointer<TableColumn>& column : m_columns)
    {
        if (column->label() != label)
            continue;
        TypeInfo const& have = column->type();
        if (have == type)
            return *column;
        // Unless `exact` is set, a request for three 4-byte floats is met by an existing column of
        // three 8-byte floats. The other way round the column is converted, so values are not
        // narrowed by a mere request.
        bool const wide_enough = have.isFloat && type.isFloat && have.componentCount == type.componentCount &&
                                 have.componentSize >= type.componentSize;
        if (!exact && wide_enough)
            return *column;
        // Every geometry's rows go over to the new type (a whole-column change).
        DynamicPointer<TableColumn> converted = DynamicPointer<TableColumn>::Make(label, type);
        // The rows are reset before the copy so that components without a counterpart in the old
        // type hold the value of a new vertex.
        converted->resize(m_rows);
        ResetVertexRows(*converted, 0, m_rows);
        CopyVertexRows(*column, 0, *converted, 0, m_rows);
        converted->updateAll();
        column = std::move(converted);
        return *column;
    }
    DynamicPointer<TableColumn> column = DynamicPointer<TableColumn>::Make(label, type);
    // A new column gets a row for every vertex row of the table, including those of other
    // geometries, because all vertex columns share the same row numbers.
    column->resize(m_rows);
    ResetVertexRows(*column, 0, m_rows);
    m_columns.add(column);
    return *column;
}

// Adds rows at the end of every vertex column and returns the first of them. With `reset` false
// the position rows are not set to NaN, so the caller has to fill them, as moveVerticesTo does.
std::uint32_t SceneVertexTable::appendRows(std::uint32_t count, bool reset)
{
    std::uint32_t const first = m_rows;
    if (count == 0)
        return first;
    // Written as a subtraction because the sum could wrap. With 4294967290 rows present, 5 more
    // are accepted and 6 are refused.
    if (count > std::numeric_limits<std::uint32_t>::max() - m_rows)
        ThrowVertexTableError("The vertex table cannot hold that many rows");
    for (DynamicPointer<TableColumn> const& column : m_columns)
    {
        column->insertRows(first, count);
        // Position is the one property whose new rows are not zero. For the other columns the code
        // counts on insertRows giving zeros.
        if (reset && IsPositionLabel(column->label()))
            ResetVertexRows(*column, first, count);
    }
    m_rows += count;
    return first;
}

// Creates the column on first use. Code that just wants to know whether there are index entries
// uses findIndexColumn, which can give null.
TableColumn& SceneVertexTable::indexColumn()
{
    if (!m_indices)
        m_indices = DynamicPointer<TableColumn>::Make(GeometryData::IndexLabel, ColumnTypes::UInt32);
    return *m_indices;
}

// The new rows hold NoVertexIndex when `reset` is set. attach passes false because it writes each
// new row straight away.
std::uint32_t SceneVertexTable::appendIndexRows(std::uint32_t count, bool reset)
{
    TableColumn& column = indexColumn();
    std::uint32_t const first = column.size();
    if (count == 0)
        return first;
    column.insertRows(first, count);
    if (reset)
        FillIndexRows(column, first, count, NoVertexIndex);
    return first;
}

TableColumn& SceneVertexTable::fanColumn()
{
    if (!m_fan)
        m_fan = DynamicPointer<TableColumn>::Make("fan", ColumnTypes::UInt32);
    return *m_fan;
}

std::uint32_t SceneVertexTable::appendFanRows(std::uint32_t count)
{
    TableColumn& column = fanColumn();
    std::uint32_t const first = column.size();
    if (count > 0)
        column.insertRows(first, count);
    return first;
}

// A vertex column without rows still counts as content, whereas an index or fan column without
// rows does not.
bool SceneVertexTable::isEmpty() const
{
    return m_rows == 0 && m_columns.isEmpty() && (!m_indices || m_indices->size() == 0) &&
           (!m_fan || m_fan->size() == 0);
}

// --- The geometry's view ---------------------------------------------------------------------------------

GeometryData::GeometryData() : m_table(DynamicPointer<SceneVertexTable>::Make())
{
    // The table starts out with this geometry as its one user. adoptVertexColumn relies on the
    // flag when it treats every column of the table as the geometry's own.
    m_table->setPrivate(true);
}

String GeometryData::Label(VertexProperty property)
{
    String label;
    StringStream<VertexProperty>::toString(property, label);
    return label;
}

// Separate lines and triangles take a fixed number of entries each. In the other modes a range's
// count is its number of entries: a count of 4 means 8 entries for LINES, 12 for TRIANGLES and 4
// for LINE_STRIP.
std::uint32_t GeometryData::EntriesPerPrimitive(PrimitiveMode mode)
{
    switch (mode)
    {
    case PrimitiveMode::LINES:
        return 2;
    case PrimitiveMode::TRIANGLES:
        return 3;
    default:
        return 1;
    }
}

GeometryData::Range const& GeometryData::range(PrimitiveProperty p) const
{
    // There is one range per primitive property, three in all, so a larger enum value is refused
    // before it is used as an array index.
    auto const i = static_cast<std::uint32_t>(p);
    if (i >= 3)
        ThrowVertexTableError("The geometry has no such primitive property");
    return m_ranges[i];
}

GeometryData::Range& GeometryData::range(PrimitiveProperty p)
{
    return const_cast<Range&>(static_cast<GeometryData const*>(this)->range(p));
}

// Finds a column only if this geometry uses it. A column that another geometry added to the shared
// table gives null here, although the table has it. With m_labels_of_table set, every column of
// the table counts as used.
TableColumn* GeometryData::find(String const& label) const
{
    if (m_labels_of_table)
        return m_table->find(label);
    for (String const& own : m_labels)
    {
        if (own == label)
            return m_table->find(label);
    }
    return nullptr;
}

TableColumn& GeometryData::column(String const& label) const
{
    TableColumn* found = find(label);
    if (found == nullptr)
        ThrowVertexTableError("The geometry has no such vertex property");
    return *found;
}

TableColumn& GeometryData::createVertexProperty(String const& label, TypeInfo const& type, bool exact)
{
    // The labels have to be written out before the table gains a column. Otherwise a geometry
    // using all columns of its table could not tell a column it had from one just created.
    listOwnLabels();
    bool known = false;
    for (String const& own : m_labels)
        known = known || own == label;
    // Asked before create, after which the label is found in any case. A column made fresh has its
    // rows reset already; one that existed may hold old values in this block.
    bool const existed = m_table->find(label) != nullptr;
    TableColumn& column = m_table->create(label, type, exact);
    if (!known)
    {
        m_labels.add(label);
        // Rows another geometry left there are not this geometry's values.
        if (existed)
            ResetVertexRows(column, m_vertex_offset, m_vertex_capacity);
    }
    return column;
}

// Drops the label from this geometry's list and leaves the column in the table, where other
// geometries may use it. If the property is created again, its rows are reset, so the old values
// do not come back.
void GeometryData::removeVertexProperty(String const& label)
{
    listOwnLabels();
    for (std::uint32_t i = 0; i < m_labels.size(); ++i)
    {
        if (m_labels[i] == label)
        {
            m_labels.removeAt(i);
            return;
        }
    }
}

// The order follows the geometry's labels. gatherVertices pairs two such lists by position, and
// fileColumns compares this one with the table's own order.
Buffer<TableColumn*> GeometryData::vertexColumns() const
{
    Buffer<TableColumn*> columns;
    forEachLabel(
        [&](String const& label)
        {
            if (TableColumn* column = m_table->find(label))
                columns.add(column);
        });
    return columns;
}

Buffer<String> GeometryData::vertexLabels() const
{
    Buffer<String> labels;
    forEachLabel([&](String const& label) { labels.add(label); });
    return labels;
}

// Turns "every column of the table" into an explicit list. From then on, columns that others add
// to the table are not this geometry's.
void GeometryData::listOwnLabels()
{
    if (!m_labels_of_table)
        return;
    m_labels_of_table = false;
    m_labels.setCapacity(m_table->columns().size());
    for (DynamicPointer<TableColumn> const& column : m_table->columns())
        m_labels.add(column->label());
}

// Copies the vertices into a new block of `capacity` rows at the end of `target`, which may be the
// geometry's own table. `capacity` must be at least m_vertex_count, or the subtraction below
// wraps. Index entries still name the old rows afterwards, and m_table is unchanged: the callers,
// reserveVertices and attach, see to both.
void GeometryData::moveVerticesTo(DynamicPointer<SceneVertexTable> const& target, std::uint32_t capacity)
{
    // Rows of columns this geometry does not use stay zero: they are reset when it takes such a column.
    std::uint32_t const offset = target->appendRows(capacity, false);
    listOwnLabels();
    for (String const& label : m_labels)
    {
        TableColumn const* from = m_table->find(label);
        if (from == nullptr)
            continue;
        // When `target` is the geometry's own table, this finds the same column with the same type
        // and returns it, so `from` stays valid.
        TableColumn& to = target->create(label, from->type(), false);
        ResetVertexRows(to, offset + m_vertex_count, capacity - m_vertex_count);
        CopyVertexRows(*from, m_vertex_offset, to, offset, m_vertex_count);
    }
    m_vertex_offset = offset;
    m_vertex_capacity = capacity;
}

void GeometryData::rewriteIndices(std::uint32_t old_offset, std::uint32_t new_offset)
{
    std::uint32_t const used = usedIndexCount();
    if (used == 0 || old_offset == new_offset)
        return;
    TableColumn& column = m_table->indexColumn();
    std::uint32_t* rows = IndexRows(column) + m_index_offset;
    for (std::uint32_t i = 0; i < used; ++i)
    {
        // Unsigned wrapping cancels out, so the block may move either way. With the offset going
        // from 10 to 50, entry 12 becomes 52; going back, 52 - 50 + 10 gives 12.
        if (rows[i] != NoVertexIndex)
            rows[i] = rows[i] - old_offset + new_offset;
    }
    column.updateRows(m_index_offset, used);
}

// Makes room without changing m_vertex_count. The block may move, so offsets and rows worked out
// before the call must be worked out again.
void GeometryData::reserveVertices(std::uint32_t count)
{
    if (count <= m_vertex_capacity)
        return;
    // A block of 50 rows at offset 100 is last when the table has 150 rows. A request for 80 then
    // appends just the 30 missing ones.
    if (m_vertex_offset + m_vertex_capacity == m_table->rows())
    {
        // Last in the table: grows in place.
        std::uint32_t const first = m_table->appendRows(count - m_vertex_capacity);
        if (m_vertex_capacity == 0)
            m_vertex_offset = first;
        m_vertex_capacity = count;
        return;
    }
    // Other rows follow: this geometry's rows go to the end, the others stay where they are.
    std::uint32_t const old_offset = m_vertex_offset;
    // A block that must move at least doubles, so repeated small additions do not copy it each
    // time: with a capacity of 50, a request for 60 reserves 100 rows. Doubling stops at the
    // largest 32-bit number.
    std::uint32_t const doubled = m_vertex_capacity > std::numeric_limits<std::uint32_t>::max() / 2
                                      ? std::numeric_limits<std::uint32_t>::max()
                                      : m_vertex_capacity * 2;
    moveVerticesTo(m_table, count > doubled ? count : doubled);
    rewriteIndices(old_offset, m_vertex_offset);
}

// Shrinking lowers the count and keeps the rows reserved. Growing resets the rows it takes in, so
// values from before a shrink do not reappear. Index entries are left alone, and checkedIndices
// throws for those that name a vertex beyond the new count.
void GeometryData::setVertexSize(std::uint32_t count)
{
    reserveVertices(count);
    if (count > m_vertex_count)
    {
        for (TableColumn* column : vertexColumns())
            ResetVertexRows(*column, m_vertex_offset + m_vertex_count, count - m_vertex_count);
    }
    m_vertex_count = count;
}

// Inserts `count` new vertices before local vertex `start`, which is cut to the end of the
// geometry, and returns the position used. With 5 vertices, start 2 and count 3, rows 2 to 4 move
// to 5 to 7, rows 2 to 4 are reset, and index entries for vertices 2 to 4 rise by 3.
std::uint32_t GeometryData::addVertices(std::uint32_t start, std::uint32_t count)
{
    if (start > m_vertex_count)
        start = m_vertex_count;
    if (count == 0)
        return start;
    if (count > std::numeric_limits<std::uint32_t>::max() - m_vertex_count)
        ThrowVertexTableError("The vertex table cannot hold that many rows");
    // Comes before the offsets are used, because reserving may move the block and change
    // m_vertex_offset.
    reserveVertices(m_vertex_count + count);
    for (TableColumn* column : vertexColumns())
    {
        // The rows behind the gap are moved before the gap is reset; the other way round their
        // values would be lost.
        CopyVertexRows(*column, m_vertex_offset + start, *column, m_vertex_offset + start + count,
                       m_vertex_count - start);
        ResetVertexRows(*column, m_vertex_offset + start, count);
    }
    // Entries that named the moved vertices follow them.
    if (std::uint32_t const used = usedIndexCount(); used > 0)
    {
        TableColumn& column = m_table->indexColumn();
        std::uint32_t* rows = IndexRows(column) + m_index_offset;
        for (std::uint32_t i = 0; i < used; ++i)
        {
            if (rows[i] != NoVertexIndex && rows[i] >= m_vertex_offset + start &&
                rows[i] < m_vertex_offset + m_vertex_count)
                rows[i] += count;
        }
        column.updateRows(m_index_offset, used);
    }
    // Raised only now because the copy and the index test above need the old count.
    m_vertex_count += count;
    // Vertices inserted before the solid block move it; those added at its start grow it.
    if (m_solid_offset != NoVertexIndex && start < m_solid_offset)
        m_solid_offset += count;
    return start;
}

// Gives the length of the part of the index block in use: the furthest end of any non-empty range,
// or m_index_used if that is larger. Four triangles starting at entry 6 end at 6 + 12 = 18.
std::uint32_t GeometryData::usedIndexCount() const
{
    std::uint32_t used = m_index_used;
    for (Range const& r : m_ranges)
    {
        // Computed in 64 bits, since count times entries can exceed 32 bits before it is compared.
        std::uint64_t const end = std::uint64_t(r.start) + std::uint64_t(r.count) * EntriesPerPrimitive(r.mode);
        if (r.count > 0 && end > used)
            used = static_cast<std::uint32_t>(end);
    }
    return used;
}

void GeometryData::reserveIndices(std::uint32_t count)
{
    if (count <= m_index_capacity)
        return;
    TableColumn& column = m_table->indexColumn();
    // The last block in the column grows in place. A geometry without a block starts one at the
    // column's end, wherever its offset pointed before.
    if (m_index_offset + m_index_capacity == column.size() || m_index_capacity == 0)
    {
        if (m_index_capacity == 0)
            m_index_offset = column.size();
        m_table->appendIndexRows(count - m_index_capacity);
        m_index_capacity = count;
        return;
    }
    std::uint32_t const used = usedIndexCount();
    std::uint32_t const doubled = m_index_capacity > std::numeric_limits<std::uint32_t>::max() / 2
                                      ? std::numeric_limits<std::uint32_t>::max()
                                      : m_index_capacity * 2;
    std::uint32_t const capacity = count > doubled ? count : doubled;
    std::uint32_t const offset = m_table->appendIndexRows(capacity);
    std::uint32_t* rows = IndexRows(column);
    // The entries are copied unchanged: they name vertex rows, and moving the index block does not
    // move any vertex.
    std::memcpy(rows + offset, rows + m_index_offset, std::size_t(used) * sizeof(std::uint32_t));
    column.updateRows(offset, used);
    m_index_offset = offset;
    m_index_capacity = capacity;
}

PrimitiveMode GeometryData::mode(PrimitiveProperty p) const
{
    return range(p).mode;
}

void GeometryData::setPrimitiveMode(PrimitiveProperty p, PrimitiveMode mode)
{
    Range& r = range(p);
    r.mode = mode;
    // The number of primitives stays while the entries they take change: 6 primitives need 12
    // entries as LINES and 18 as TRIANGLES, so a new mode can call for a larger block.
    std::uint64_t const end = std::uint64_t(r.start) + std::uint64_t(r.count) * EntriesPerPrimitive(mode);
    if (end > std::numeric_limits<std::uint32_t>::max())
        ThrowVertexTableError("The geometry cannot hold that many index entries");
    reserveIndices(static_cast<std::uint32_t>(end));
}

// Range starts are relative to the geometry's index block; this adds the block's offset to give a
// row of the table's index column.
std::uint32_t GeometryData::indexOffset(PrimitiveProperty p) const
{
    return m_index_offset + range(p).start;
}

std::uint32_t GeometryData::primitiveCount(PrimitiveProperty p) const
{
    return range(p).count;
}

std::uint32_t GeometryData::primitiveIndexCount(PrimitiveProperty p) const
{
    Range const& r = range(p);
    return r.count * EntriesPerPrimitive(r.mode);
}

// Takes `start` as a row of the index column and returns the row where the range really begins,
// which callers should use from then on. With a block at 100 holding 30 entries, start 112 becomes
// 12 within the block, 90 becomes 0 and 200 becomes 30.
std::uint32_t GeometryData::setPrimitiveRange(PrimitiveProperty p, std::uint32_t start, std::uint32_t count)
{
    Range& r = range(p);
    std::uint32_t relative = start >= m_index_offset ? start - m_index_offset : 0;
    // A start past the block's end names no entries of this geometry: the range begins where the block ends.
    std::uint32_t const limit = usedIndexCount() > m_index_capacity ? usedIndexCount() : m_index_capacity;
    if (relative > limit)
        relative = limit;
    std::uint64_t const end = std::uint64_t(relative) + std::uint64_t(count) * EntriesPerPrimitive(r.mode);
    if (end > std::numeric_limits<std::uint32_t>::max())
        ThrowVertexTableError("The geometry cannot hold that many index entries");
    reserveIndices(static_cast<std::uint32_t>(end));
    r.start = relative;
    r.count = count;
    // Worked out from m_index_offset after reserving, as the block may have moved to another place
    // in the column.
    return m_index_offset + relative;
}

// Adds `n` primitives to the end of a range and returns the column row of their first entry, for
// the caller to fill. Until then the new entries hold NoVertexIndex. A range's entries must be
// contiguous, so a range with something behind it is first copied past everything in use.
std::uint32_t GeometryData::addPrimitives(PrimitiveProperty p, std::uint32_t n)
{
    Range& r = range(p);
    std::uint32_t const entries = EntriesPerPrimitive(r.mode);
    std::uint32_t const old_entries = r.count * entries;
    std::uint64_t const grown = (std::uint64_t(r.count) + n) * entries;
    if (grown > std::numeric_limits<std::uint32_t>::max())
        ThrowVertexTableError("The geometry cannot hold that many index entries");
    std::uint32_t const end = r.start + old_entries;
    bool followed = false;
    // Looks for another non-empty range in the entries this one would grow into. If this range
    // holds 4 lines in entries 0 to 7 and triangles start at entry 8, adding one line would
    // overwrite their first two entries.
    for (Range const& other : m_ranges)
        followed =
            followed || (&other != &r && other.count > 0 && other.start >= r.start && other.start < end + n * entries &&
                         other.start + other.count * EntriesPerPrimitive(other.mode) > r.start);
    // Entries in use past this range's end also block growth, even if no range covers them, such
    // as those setIndices keeps after the last whole primitive.
    if (m_index_used > end && r.count > 0)
        followed = true;
    if (followed)
    {
        // Another range follows: this one goes after every range of the block.
        std::uint32_t const used = usedIndexCount();
        reserveIndices(static_cast<std::uint32_t>(used + grown));
        TableColumn& column = m_table->indexColumn();
        std::uint32_t* rows = IndexRows(column) + m_index_offset;
        // With 20 entries in use and 8 in the range, the 8 are copied to 20 to 27 and new ones
        // follow from 28. The old copies stay where they were and still count as part of the
        // block.
        std::memmove(rows + used, rows + r.start, std::size_t(old_entries) * sizeof(std::uint32_t));
        column.updateRows(m_index_offset + used, old_entries);
        r.start = used;
    }
    else
        reserveIndices(static_cast<std::uint32_t>(r.start + grown));
    // Uses m_index_offset and r.start as they are now, since either may have changed above.
    std::uint32_t const first = m_index_offset + r.start + old_entries;
    FillIndexRows(m_table->indexColumn(), first, n * entries, NoVertexIndex);
    r.count += n;
    return first;
}

// Fan rows have no spare capacity: a list grows in place only while it ends where the column ends.
// One of 10 rows at the end, cut to 6 and then raised to 8, is copied to 8 new rows.
void GeometryData::setFanCount(std::uint32_t count)
{
    if (count <= m_fan_count)
    {
        m_fan_count = count;
        return;
    }
    TableColumn& column = m_table->fanColumn();
    if (m_fan_count == 0 || m_fan_offset + m_fan_count == column.size())
    {
        std::uint32_t const first = m_table->appendFanRows(count - m_fan_count);
        if (m_fan_count == 0)
            m_fan_offset = first;
    }
    else
    {
        std::uint32_t const offset = m_table->appendFanRows(count);
        auto* rows = static_cast<std::uint32_t*>(column.rawData());
        std::memcpy(rows + offset, rows + m_fan_offset, std::size_t(m_fan_count) * sizeof(std::uint32_t));
        column.updateRows(offset, m_fan_count);
        m_fan_offset = offset;
    }
    m_fan_count = count;
}

// Gives one range's entries as vertex numbers of this geometry, keeping NoVertexIndex as it is.
// The numbers are not compared with the vertex count; triangleIndices does that for its own use.
Buffer<std::uint32_t> GeometryData::localIndices(PrimitiveProperty p) const
{
    Range const& r = range(p);
    std::uint32_t const count = r.count * EntriesPerPrimitive(r.mode);
    Buffer<std::uint32_t> list;
    TableColumn const* column = m_table->findIndexColumn();
    if (count == 0 || column == nullptr)
        return list;
    list.setSize(count);
    std::uint32_t const* rows = IndexRows(*column) + m_index_offset + r.start;
    for (std::uint32_t i = 0; i < count; ++i)
        list[i] = rows[i] == NoVertexIndex ? NoVertexIndex : rows[i] - m_vertex_offset;
    return list;
}

// Gives every entry in use, whichever range it belongs to, as local vertex numbers. A geometry
// without entries yields 0, 1, 2 and so on, one for each vertex. An entry of NoVertexIndex throws,
// just like one outside the geometry.
Buffer<std::uint32_t> GeometryData::checkedIndices() const
{
    Buffer<std::uint32_t> indices;
    std::uint32_t const used = usedIndexCount();
    TableColumn const* column = m_table->findIndexColumn();
    if (used == 0 || column == nullptr)
    {
        indices.setSize(m_vertex_count);
        for (std::uint32_t i = 0; i < m_vertex_count; ++i)
            indices[i] = i;
        return indices;
    }
    indices.setSize(used);
    std::uint32_t const* rows = IndexRows(*column) + m_index_offset;
    for (std::uint32_t i = 0; i < used; ++i)
    {
        // Unsigned arithmetic: an entry below the offset wraps past the vertex count too.
        std::uint32_t const local = rows[i] - m_vertex_offset;
        if (rows[i] == NoVertexIndex || local >= m_vertex_count)
            ThrowVertexTableError("An index refers to a vertex the geometry does not have");
        indices[i] = local;
    }
    return indices;
}

Buffer<std::uint32_t> GeometryData::triangleIndices() const
{
    // Uses the solid range when it holds triangles, and otherwise falls back to all entries in
    // use.
    Range const& solid = range(PrimitiveProperty::SOLID);
    if (solid.mode != PrimitiveMode::TRIANGLES || solid.count == 0)
        return checkedIndices();
    Buffer<std::uint32_t> indices = localIndices(PrimitiveProperty::SOLID);
    for (std::uint32_t const index : indices)
    {
        // Also catches NoVertexIndex, which is the largest 32-bit number and so not below any
        // vertex count.
        if (index >= m_vertex_count)
            ThrowVertexTableError("An index refers to a vertex the geometry does not have");
    }
    return indices;
}

// Replaces all ranges of the geometry by a single one of property `p`. The indices are local
// vertex numbers, turned into table rows as they are stored.
void GeometryData::setIndices(PrimitiveProperty p, PrimitiveMode mode, Buffer<std::uint32_t> const& indices)
{
    (void)range(p);
    // The property was checked just above, so a bad one throws before anything is cleared. With
    // ranges and m_index_used empty, reserveIndices has no old entries to carry along if the block
    // must move.
    for (Range& r : m_ranges)
        r = Range();
    m_index_used = 0;
    std::uint32_t const count = indices.size();
    reserveIndices(count);
    if (count > 0)
    {
        TableColumn& column = m_table->indexColumn();
        std::uint32_t* rows = IndexRows(column) + m_index_offset;
        for (std::uint32_t i = 0; i < count; ++i)
            rows[i] = indices[i] == NoVertexIndex ? NoVertexIndex : indices[i] + m_vertex_offset;
        column.updateRows(m_index_offset, count);
    }
    // Clears what a longer earlier list left in the block, so that a range extended later does not
    // pick up old entries.
    if (m_index_capacity > count)
        FillIndexRows(m_table->indexColumn(), m_index_offset + count, m_index_capacity - count, NoVertexIndex);
    Range& r = range(p);
    r.mode = mode;
    // The division drops an incomplete primitive: 7 entries as TRIANGLES make 2 triangles, while
    // m_index_used still covers all 7.
    r.count = count / EntriesPerPrimitive(mode);
    // Entries past the last whole primitive stay part of the block.
    m_index_used = count;
}

namespace
{
// The range and mode a geometry type stands for when nothing more exact is recorded. Points and
// linework both use the LINES property and differ in mode; every other type is taken as solid
// triangles.
void ModeOfGeometryType(GeometryType type, PrimitiveProperty& p, PrimitiveMode& mode)
{
    if (type == GeometryType::POINTS)
    {
        p = PrimitiveProperty::LINES;
        mode = PrimitiveMode::POINTS;
    }
    else if (type == GeometryType::LINEWORK)
    {
        p = PrimitiveProperty::LINES;
        mode = PrimitiveMode::LINE_STRIP;
    }
    else
    {
        p = PrimitiveProperty::SOLID;
        mode = PrimitiveMode::TRIANGLES;
    }
}
} // namespace

void GeometryData::setIndices(Buffer<std::uint32_t> const& indices, GeometryType type)
{
    PrimitiveProperty p;
    PrimitiveMode mode;
    ModeOfGeometryType(type, p, mode);
    setIndices(p, mode, indices);
}

// Empties this geometry's ranges. The table's column and the reserved block stay, so new indices
// can use the same room.
void GeometryData::removeIndexColumn()
{
    for (Range& r : m_ranges)
        r = Range();
    m_index_used = 0;
}

void GeometryData::setupIndexFanColumn(GeometryType type)
{
    if (hasIndexColumn() || m_vertex_count == 0)
        return;
    // The list 0, 1, 2 and so on names each vertex once in its order, so the geometry describes
    // the same sequence as it did without indices.
    Buffer<std::uint32_t> plain;
    plain.setSize(m_vertex_count);
    for (std::uint32_t i = 0; i < m_vertex_count; ++i)
        plain[i] = i;
    setIndices(plain, type);
}

// Rebuilds the vertices so that new vertex i has the values of old vertex source[i]; a vertex may
// be named several times or not at all. All numbers are checked before anything changes. Index
// entries are not adjusted, so they must be set anew where the order matters.
void GeometryData::gatherVertices(Buffer<std::uint32_t> const& source)
{
    for (std::uint32_t const index : source)
    {
        if (index >= m_vertex_count)
            ThrowVertexTableError("An index refers to a vertex the geometry does not have");
    }
    std::uint32_t const count = source.size();
    // Values are collected in separate columns first because rows are read after others would have
    // been overwritten. For the source 2, 0, 0, row 0 would already hold old vertex 2 when rows 1
    // and 2 ask for old vertex 0.
    Buffer<DynamicPointer<TableColumn>> gathered;
    for (TableColumn const* column : vertexColumns())
    {
        DynamicPointer<TableColumn> copy = DynamicPointer<TableColumn>::Make(column->label(), column->type());
        copy->resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            CopyVertexRows(*column, m_vertex_offset + source[i], *copy, i, 1);
        gathered.add(copy);
    }
    if (count > m_vertex_count)
        setVertexSize(count);
    m_vertex_count = count;
    // Fetched again after setVertexSize, which may have moved the block. The labels have not
    // changed, so the order matches that of `gathered`.
    Buffer<TableColumn*> const columns = vertexColumns();
    for (std::uint32_t c = 0; c < columns.size() && c < gathered.size(); ++c)
        CopyVertexRows(*gathered[c], 0, *columns[c], m_vertex_offset, count);
}

void GeometryData::updateVertexColumn(String const& label, std::uint32_t first, std::uint32_t count)
{
    TableColumn* column = find(label);
    if (column == nullptr || first >= m_vertex_count)
        return;
    // Cuts the count to the geometry's own rows by subtraction, as first + count could wrap. With
    // 10 vertices, first 8 and count 5, two rows are reported.
    if (count > m_vertex_count - first)
        count = m_vertex_count - first;
    column->updateRows(m_vertex_offset + first, count);
}

void GeometryData::updateVertexColumns()
{
    for (TableColumn* column : vertexColumns())
        column->updateRows(m_vertex_offset, m_vertex_count);
}

void GeometryData::updateSolidVertexColumns()
{
    if (m_solid_offset == NoVertexIndex || m_solid_offset >= m_vertex_count)
        return;
    // The solid block is kept as a local offset and count, and the part beyond the last vertex is
    // cut off: offset 6 and count 5 in 10 vertices give 4 rows.
    std::uint32_t const count =
        m_solid_count < m_vertex_count - m_solid_offset ? m_solid_count : m_vertex_count - m_solid_offset;
    for (TableColumn* column : vertexColumns())
        column->updateRows(m_vertex_offset + m_solid_offset, count);
}

void GeometryData::updatePrimitiveColumns()
{
    if (TableColumn* column = m_table->findIndexColumn())
        column->updateRows(m_index_offset, usedIndexCount());
    if (m_fan_count > 0)
        m_table->fanColumn().updateRows(m_fan_offset, m_fan_count);
}

// Moves the geometry into another table, leaving its old rows behind in the former one. The new
// blocks are exactly as large as their content. m_table is switched at the end because everything
// before that still reads from the old table.
void GeometryData::attach(DynamicPointer<SceneVertexTable> const& table)
{
    if (!table || table == m_table)
        return;
    // Saved because moveVerticesTo overwrites the offset, and the stored index entries are still
    // based on the old one.
    std::uint32_t const old_vertex_offset = m_vertex_offset;
    DynamicPointer<SceneVertexTable> const old = m_table;
    // Labels alone are reason enough to go this way, even without vertices: the new table must
    // have the geometry's columns.
    if (m_vertex_count > 0 || !m_labels.isEmpty() || m_labels_of_table)
        moveVerticesTo(table, m_vertex_count);
    else
    {
        m_vertex_offset = table->rows();
        m_vertex_capacity = 0;
    }
    std::uint32_t const used = usedIndexCount();
    if (used > 0)
    {
        TableColumn const& from = old->indexColumn();
        std::uint32_t const offset = table->appendIndexRows(used, false);
        TableColumn& to = table->indexColumn();
        std::uint32_t const* in = IndexRows(from) + m_index_offset;
        std::uint32_t* out = IndexRows(to) + offset;
        // Rebases each entry from the old block to the new: with offsets 10 and 200, entry 13
        // becomes 203.
        for (std::uint32_t i = 0; i < used; ++i)
            out[i] = in[i] == NoVertexIndex ? NoVertexIndex : in[i] - old_vertex_offset + m_vertex_offset;
        to.updateRows(offset, used);
        m_index_offset = offset;
        m_index_capacity = used;
    }
    else
    {
        // An empty block is placed at the end of the column, if there is one.
        m_index_offset = table->hasIndexColumn() ? table->findIndexColumn()->size() : 0;
        m_index_capacity = 0;
    }
    if (m_fan_count > 0)
    {
        std::uint32_t const offset = table->appendFanRows(m_fan_count);
        std::memcpy(static_cast<std::uint32_t*>(table->fanColumn().rawData()) + offset,
                    static_cast<std::uint32_t const*>(old->fanColumn().rawData()) + m_fan_offset,
                    std::size_t(m_fan_count) * sizeof(std::uint32_t));
        table->fanColumn().updateRows(offset, m_fan_count);
        m_fan_offset = offset;
    }
    m_table = table;
    // Copies made by fileColumns are recognised by times and offsets within a table, which mean
    // nothing for a different one.
    m_file.reset();
}

// Packs the blocks of the given geometries one after another and drops all other rows. The list
// must therefore name every geometry that uses the table; null entries and geometries of other
// tables are skipped. Offsets and capacities change, so row numbers obtained earlier are out of
// date.
void GeometryData::CompactTable(SceneVertexTable& table, Buffer<GeometryData*> const& all)
{
    Buffer<GeometryData*> views;
    for (GeometryData* view : all)
        if (view != nullptr && view->m_table.get() == &table)
            views.add(view);
    // The totals are added in 64 bits, and too many vertex rows leave the table as it was.
    std::uint64_t rows = 0, entries = 0, fans = 0;
    for (GeometryData const* view : views)
    {
        rows += view->m_vertex_count;
        entries += view->usedIndexCount();
        fans += view->m_fan_count;
    }
    if (rows > std::numeric_limits<std::uint32_t>::max())
        return;
    // The columns stay the same objects, so that copies following them see one whole-column change.
    for (DynamicPointer<TableColumn> const& column : table.m_columns)
    {
        // Read from a copy because the blocks need not lie in the order of the list, so writing in
        // place could overwrite rows still to be read.
        TableColumn const old(*column);
        column->resize(static_cast<std::uint32_t>(rows));
        std::uint32_t at = 0;
        for (GeometryData const* view : views)
        {
            // A geometry occupies rows even in columns it does not use. Those are reset, so they
            // do not keep values of whoever held the rows before.
            bool uses = false;
            view->forEachLabel([&](String const& label) { uses = uses || label == column->label(); });
            if (uses)
                CopyVertexRows(old, view->m_vertex_offset, *column, at, view->m_vertex_count);
            else
                ResetVertexRows(*column, at, view->m_vertex_count);
            at += view->m_vertex_count;
        }
        column->updateAll();
    }
    // The views' offsets are still the old ones here. They are needed to find the old index and
    // fan rows and are replaced in the last loop.
    table.m_rows = static_cast<std::uint32_t>(rows);
    Buffer<std::uint32_t> old_index;
    if (TableColumn* column = table.findIndexColumn())
    {
        old_index.setSize(column->size());
        if (column->size() > 0)
            std::memcpy(old_index.data(), column->rawData(), std::size_t(column->size()) * sizeof(std::uint32_t));
        column->resize(static_cast<std::uint32_t>(entries));
    }
    Buffer<std::uint32_t> old_fan;
    if (table.hasFanColumn())
    {
        TableColumn& column = table.fanColumn();
        old_fan.setSize(column.size());
        if (column.size() > 0)
            std::memcpy(old_fan.data(), column.rawData(), std::size_t(column.size()) * sizeof(std::uint32_t));
        column.resize(static_cast<std::uint32_t>(fans));
    }
    std::uint32_t vertex_at = 0, index_at = 0, fan_at = 0;
    for (GeometryData* view : views)
    {
        std::uint32_t const used = view->usedIndexCount();
        if (used > 0)
        {
            std::uint32_t* out = IndexRows(table.indexColumn()) + index_at;
            for (std::uint32_t i = 0; i < used; ++i)
            {
                std::uint32_t const value = old_index[view->m_index_offset + i];
                // Must come before the view's vertex offset is replaced. If the first view has 3
                // vertices and the second started at row 10, the second now starts at 3 and its
                // entry 11 becomes 4.
                out[i] = value == NoVertexIndex ? NoVertexIndex : value - view->m_vertex_offset + vertex_at;
            }
        }
        if (view->m_fan_count > 0)
            std::memcpy(static_cast<std::uint32_t*>(table.fanColumn().rawData()) + fan_at,
                        old_fan.data() + view->m_fan_offset, std::size_t(view->m_fan_count) * sizeof(std::uint32_t));
        view->m_vertex_offset = vertex_at;
        // All spare room is gone, so a geometry followed by other rows has to move the next time
        // it grows.
        view->m_vertex_capacity = view->m_vertex_count;
        view->m_index_offset = index_at;
        view->m_index_capacity = used;
        view->m_fan_offset = fan_at;
        vertex_at += view->m_vertex_count;
        index_at += used;
        fan_at += view->m_fan_count;
        view->m_file.reset();
    }
    if (TableColumn* column = table.findIndexColumn())
        column->updateAll();
    if (table.hasFanColumn())
        table.fanColumn().updateAll();
}

// Makes this geometry a copy of the source within its own table, which may be the source's table
// too. Only the source's rows are taken over, not its place, so entries are rebased while ranges
// are copied as they are.
void GeometryData::copyFrom(GeometryData const& source)
{
    if (&source == this)
        return;
    // Emptied first, so that growing does not carry old vertices or entries along and each label
    // counts as new, which resets its rows.
    m_labels.clear();
    m_labels_of_table = false;
    removeIndexColumn();
    m_fan_count = 0;
    m_vertex_count = 0;
    source.forEachLabel(
        [&](String const& label)
        {
            if (TableColumn const* column = source.m_table->find(label))
                createVertexProperty(label, column->type(), false);
        });
    setVertexSize(source.m_vertex_count);
    for (String const& label : m_labels)
        CopyVertexRows(*source.m_table->find(label), source.m_vertex_offset, *m_table->find(label), m_vertex_offset,
                       source.m_vertex_count);
    std::uint32_t const used = source.usedIndexCount();
    if (used > 0)
    {
        reserveIndices(used);
        TableColumn& to = m_table->indexColumn();
        // Taken after reserveIndices: if both geometries share a table, that call may have moved
        // the storage of the column read here.
        std::uint32_t const* in = IndexRows(*source.m_table->findIndexColumn()) + source.m_index_offset;
        std::uint32_t* out = IndexRows(to) + m_index_offset;
        for (std::uint32_t i = 0; i < used; ++i)
            out[i] = in[i] == NoVertexIndex ? NoVertexIndex : in[i] - source.m_vertex_offset + m_vertex_offset;
        to.updateRows(m_index_offset, used);
    }
    // Range starts count from the beginning of the index block, so they hold wherever this
    // geometry's block lies.
    for (unsigned p = 0; p < 3; ++p)
        m_ranges[p] = source.m_ranges[p];
    m_index_used = source.m_index_used;
    if (source.m_fan_count > 0)
    {
        // The count was set to 0 above, so this appends fresh rows instead of copying the former
        // fan list along.
        setFanCount(source.m_fan_count);
        std::memcpy(static_cast<std::uint32_t*>(m_table->fanColumn().rawData()) + m_fan_offset,
                    static_cast<std::uint32_t const*>(source.m_table->fanColumn().rawData()) + source.m_fan_offset,
                    std::size_t(m_fan_count) * sizeof(std::uint32_t));
        m_table->fanColumn().updateRows(m_fan_offset, m_fan_count);
    }
    m_solid_offset = source.m_solid_offset;
    m_solid_reserved = source.m_solid_reserved;
    m_solid_count = source.m_solid_count;
}

void GeometryData::adoptVertexColumn(DynamicPointer<TableColumn> column)
{
    // A geometry just read has a table of its own: the column becomes the table's as it is, and the
    // geometry uses every column of it without listing their labels.
    if (m_labels.isEmpty() && !m_labels_of_table && m_table->rows() == 0 && m_table->columns().isEmpty())
    {
        // The first column read decides how many vertices the geometry has; each later one must
        // have as many rows.
        m_vertex_count = column->size();
        m_vertex_capacity = m_vertex_count;
        m_vertex_offset = 0;
        if (m_table->isPrivate())
            m_labels_of_table = true;
        else
            m_labels.add(column->label());
        m_table->adoptColumn(std::move(column), m_vertex_count);
        return;
    }
    // A further column needs a new label and the table's exact row count, because row n of every
    // column belongs to the same vertex.
    if (m_table->find(column->label()) != nullptr || column->size() != m_table->rows())
        ThrowVertexTableError("A vertex column does not match the geometry's vertices");
    if (!m_labels_of_table)
        m_labels.add(column->label());
    m_table->adoptColumn(std::move(column), m_table->rows());
}

void GeometryData::reserveVertexColumns(std::uint32_t count)
{
    if (count > m_table->m_columns.size())
        m_table->m_columns.setCapacity(count);
}

// Makes the whole column the geometry's index block and takes its entries as table rows without
// shifting them, which fits local numbers when the vertices start at row 0. The ranges are empty
// afterwards, so restoreRangeCells has to follow, not precede, this call.
void GeometryData::adoptIndexColumn(DynamicPointer<TableColumn> column)
{
    removeIndexColumn();
    m_index_offset = 0;
    m_index_capacity = column->size();
    m_index_used = column->size();
    m_table->adoptIndexColumn(std::move(column));
}

// Gives columns that hold this geometry's rows and nothing else, with index entries counted from
// its first vertex. When the table holds just this geometry in the same layout, its own columns
// are handed out; otherwise they are copies owned by m_file, which last until they are rebuilt or
// until attach or CompactTable drops them.
void GeometryData::fileColumns(Buffer<TableColumn*>& vertex, TableColumn*& index)
{
    Buffer<TableColumn*> const columns = vertexColumns();
    bool whole =
        m_vertex_offset == 0 && m_vertex_count == m_table->rows() && columns.size() == m_table->columns().size();
    // The number of columns alone is not enough: they must also be the same ones in the table's
    // order.
    for (std::uint32_t c = 0; whole && c < columns.size(); ++c)
        whole = columns[c] == m_table->columns()[c].get();
    std::uint32_t const used = usedIndexCount();
    TableColumn* indices = m_table->findIndexColumn();
    bool const whole_index =
        indices != nullptr && m_vertex_offset == 0 && m_index_offset == 0 && used == indices->size();
    if (whole && (used == 0 || whole_index))
    {
        vertex = columns;
        index = used == 0 ? nullptr : indices;
        return;
    }
    // Copies of this geometry's rows; kept while they still hold them, so that a payload compressed for one
    // write serves the next one too.
    std::lock_guard guard(m_file_lock);
    if (!m_file)
        m_file = std::make_unique<FileCopies>();
    Buffer<DynamicPointer<TableColumn>>& copies = m_file->columns;
    // The copies are one per vertex column, plus the index copy at the end if there are entries.
    bool reuse = copies.size() == columns.size() + (used > 0 ? 1 : 0);
    Time newest(0);
    // Columns are shared, so a newer time may come from another geometry's change; the copies are
    // then rebuilt although these rows are the same.
    for (TableColumn const* column : columns)
        if (newest < column->modifiedTime())
            newest = column->modifiedTime();
    if (indices != nullptr && newest < indices->modifiedTime())
        newest = indices->modifiedTime();
    // The layout is compared too, since the geometry's offsets or counts can differ while the
    // newest time is unchanged.
    reuse = reuse && m_file->time == newest && m_file->layout[0] == m_vertex_offset &&
            m_file->layout[1] == m_vertex_count && m_file->layout[2] == m_index_offset && m_file->layout[3] == used;
    if (!reuse)
    {
        copies.clear();
        for (TableColumn const* column : columns)
        {
            DynamicPointer<TableColumn> copy = DynamicPointer<TableColumn>::Make(column->label(), column->type());
            copy->resize(m_vertex_count);
            CopyVertexRows(*column, m_vertex_offset, *copy, 0, m_vertex_count);
            copies.add(copy);
        }
        if (used > 0)
        {
            DynamicPointer<TableColumn> copy = DynamicPointer<TableColumn>::Make(IndexLabel, ColumnTypes::UInt32);
            copy->resize(used);
            std::uint32_t const* in = IndexRows(*indices) + m_index_offset;
            std::uint32_t* out = IndexRows(*copy);
            // The copy's vertices start at row 0, so the block's offset is taken off each entry.
            for (std::uint32_t i = 0; i < used; ++i)
                out[i] = in[i] == NoVertexIndex ? NoVertexIndex : in[i] - m_vertex_offset;
            copy->updateAll();
            copies.add(copy);
        }
        m_file->time = newest;
        m_file->layout[0] = m_vertex_offset;
        m_file->layout[1] = m_vertex_count;
        m_file->layout[2] = m_index_offset;
        m_file->layout[3] = used;
    }
    vertex.clear();
    for (std::uint32_t c = 0; c < columns.size(); ++c)
        vertex.add(copies[c].get());
    index = used > 0 ? copies.last().get() : nullptr;
}

// Writes mode, start and count for each of the three ranges, then the three solid values: 12 cells
// in an order restoreRangeCells reads by position. None of them depends on where the blocks lie in
// the table.
Buffer<std::uint32_t> GeometryData::rangeCells() const
{
    Buffer<std::uint32_t> cells;
    for (Range const& r : m_ranges)
    {
        cells.add(static_cast<std::uint32_t>(r.mode));
        cells.add(r.start);
        cells.add(r.count);
    }
    cells.add(m_solid_offset);
    cells.add(m_solid_reserved);
    cells.add(m_solid_count);
    return cells;
}

// Tells whether the geometry type alone would lead restoreRangeCells to the same ranges, in which
// case the cells add nothing. For a solid type with 12 entries that means one SOLID range of 4
// triangles from entry 0, the other ranges untouched and no solid block.
bool GeometryData::impliedByType(GeometryType type) const
{
    if (m_solid_offset != NoVertexIndex || m_solid_reserved != 0 || m_solid_count != 0)
        return false;
    Range implied[3];
    if (std::uint32_t const used = usedIndexCount(); used > 0)
    {
        PrimitiveProperty p;
        PrimitiveMode mode;
        ModeOfGeometryType(type, p, mode);
        Range& r = implied[static_cast<std::uint32_t>(p)];
        r.mode = mode;
        r.count = used / EntriesPerPrimitive(mode);
        // Ranges reaching past m_index_used do not count as implied, as the restoring side works
        // from m_index_used alone.
        if (used != m_index_used)
            return false;
    }
    for (unsigned p = 0; p < 3; ++p)
    {
        if (m_ranges[p].mode != implied[p].mode || m_ranges[p].start != implied[p].start ||
            m_ranges[p].count != implied[p].count)
            return false;
    }
    return true;
}

// Sets the ranges from stored cells, or from the geometry type if the cells do not fit. Needs
// m_index_used, so the index column must have been adopted before.
void GeometryData::restoreRangeCells(Buffer<std::uint32_t> const& cells, GeometryType type)
{
    std::uint32_t const used = m_index_used;
    // A list of the wrong length, an empty one included, leads to the fallback below. All cells
    // are checked before any is applied, so ranges are not taken over in part.
    bool valid = cells.size() == RangeCellCount;
    for (unsigned p = 0; valid && p < 3; ++p)
    {
        std::uint32_t const mode = cells[3 * p];
        std::uint64_t const end =
            std::uint64_t(cells[3 * p + 1]) +
            std::uint64_t(cells[3 * p + 2]) * EntriesPerPrimitive(static_cast<PrimitiveMode>(mode));
        // The mode must be one the enum knows and the range must end within the entries present.
        // The end is computed in 64 bits so that a huge count cannot wrap to a small, acceptable
        // one.
        valid = mode <= static_cast<std::uint32_t>(PrimitiveMode::TRIANGLE_STRIP_RESTART) && end <= used;
    }
    if (valid)
    {
        for (unsigned p = 0; p < 3; ++p)
            m_ranges[p] = Range{static_cast<PrimitiveMode>(cells[3 * p]), cells[3 * p + 1], cells[3 * p + 2]};
        m_solid_offset = cells[9];
        m_solid_reserved = cells[10];
        m_solid_count = cells[11];
        return;
    }
    if (used == 0)
        return;
    PrimitiveProperty p;
    PrimitiveMode mode;
    ModeOfGeometryType(type, p, mode);
    Range& r = range(p);
    r.mode = mode;
    r.start = 0;
    // One range over all whole primitives: 7 entries of a solid type give 2 triangles, and the
    // last entry stays outside the range.
    r.count = used / EntriesPerPrimitive(mode);
}
} // namespace KALTO
