#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Threads/CompactMutex.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/PrimitiveMode.h"
#include "Outside/Design/Types/PrimitiveProperty.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace KALTO
{
/// The vertex table of one model tree (held by its top-level record): vertex columns of one length, each
/// labelled with the name of its vertex property or a name of its own, one `std::uint32_t` index column and
/// one fan column. Every geometry of the tree owns a range of rows of it; rows are only ever added at the
/// end, so a geometry's offsets stay valid while others grow. Used under the holding lookup's lock.
class SceneVertexTable
{
  public:
    [[nodiscard]] std::uint32_t rows() const { return m_rows; }
    [[nodiscard]] Buffer<DynamicPointer<TableColumn>> const& columns() const { return m_columns; }
    /// The column of that label; null when there is none.
    [[nodiscard]] TableColumn* find(String const& label) const;
    /// The column of that label, made with rows() rows on first use (positions NaN, others zero). A column
    /// of another type is converted when exact, else kept when it has the components with at least that
    /// precision.
    TableColumn& create(String const& label, TypeInfo const& type, bool exact);
    /// Adds count rows at the end of every vertex column (one insertion each; positions NaN unless the caller
    /// writes them all, others zero); answers the first new row.
    std::uint32_t appendRows(std::uint32_t count, bool reset = true);

    [[nodiscard]] bool hasIndexColumn() const { return static_cast<bool>(m_indices); }
    [[nodiscard]] TableColumn* findIndexColumn() const { return m_indices.get(); }
    TableColumn& indexColumn();
    /// Adds count index rows at the end (all bits set unless the caller writes them all); answers the first.
    std::uint32_t appendIndexRows(std::uint32_t count, bool reset = true);
    [[nodiscard]] bool hasFanColumn() const { return static_cast<bool>(m_fan); }
    TableColumn& fanColumn();
    std::uint32_t appendFanRows(std::uint32_t count);

    /// Used by a geometry just read: columns of rows that many long taken as they are.
    void adoptColumn(DynamicPointer<TableColumn> column, std::uint32_t rows)
    {
        m_columns.add(std::move(column));
        m_rows = rows;
    }
    void adoptIndexColumn(DynamicPointer<TableColumn> column) { m_indices = std::move(column); }

    /// Made for one geometry outside any tree: the first geometry to join an empty tree hands it over.
    [[nodiscard]] bool isPrivate() const { return m_private; }
    void setPrivate(bool value) { m_private = value; }

    /// No rows and no index entries: a geometry joining the tree may hand its own table over instead.
    [[nodiscard]] bool isEmpty() const;

  private:
    friend class GeometryData;
    Buffer<DynamicPointer<TableColumn>> m_columns;
    DynamicPointer<TableColumn> m_indices;
    DynamicPointer<TableColumn> m_fan;
    std::uint32_t m_rows = 0;
    bool m_private = false;
};

/// One geometry's view of its tree's vertex table: its vertex rows (offset, count and the rows reserved),
/// the vertex columns it uses, its block of index entries and, per primitive property, the mode, start and
/// number of primitives, its fan entries and its solid vertex block. A geometry that is in no tree yet has a
/// table of its own; joining a tree copies its rows into that tree's table (attach). Used under the holding
/// lookup's lock; a geometry record owns one.
class GeometryData
{
  public:
    GeometryData();
    // A view is not copied: copyFrom copies rows.
    GeometryData(GeometryData const&) = delete;
    GeometryData& operator=(GeometryData const&) = delete;

    /// The label of a vertex property's column: its name ("position", "normal", ...), or its number.
    [[nodiscard]] static String Label(VertexProperty property);
    /// The label of a geometry's index column.
    static constexpr char IndexLabel[] = "indices";
    /// Index entries per primitive of the mode (strips and restart strips count entries).
    [[nodiscard]] static std::uint32_t EntriesPerPrimitive(PrimitiveMode mode);

    [[nodiscard]] DynamicPointer<SceneVertexTable> const& table() const { return m_table; }
    /// A geometry read from a file keeps the table it was read into until its tree's table is asked for
    /// (Scene), so that opening a file copies no rows.
    [[nodiscard]] bool joinsOnDemand() const { return m_join_on_demand; }
    void setJoinOnDemand(bool value) { m_join_on_demand = value; }
    /// Moves the geometry's rows into that table (appended; index values rewritten) unless they are there.
    void attach(DynamicPointer<SceneVertexTable> const& table);

    /// The column of that label (the table's, rows from vertexOffset()); with exact a column of another type
    /// is converted.
    TableColumn& createVertexProperty(String const& label, TypeInfo const& type, bool exact = true);
    TableColumn& createVertexProperty(VertexProperty property, TypeInfo const& type, bool exact = true)
    {
        return createVertexProperty(Label(property), type, exact);
    }
    [[nodiscard]] bool hasVertexProperty(String const& label) const { return find(label) != nullptr; }
    [[nodiscard]] bool hasVertexProperty(VertexProperty property) const { return hasVertexProperty(Label(property)); }
    /// The column of that label when the geometry uses it; null otherwise.
    [[nodiscard]] TableColumn* find(String const& label) const;
    [[nodiscard]] TableColumn* find(VertexProperty property) const { return find(Label(property)); }
    /// The column; throws the "Geometry Error" exception when there is none.
    [[nodiscard]] TableColumn& column(String const& label) const;
    [[nodiscard]] TableColumn& column(VertexProperty property) const { return column(Label(property)); }
    /// The geometry no longer uses the column (its rows stay in the table).
    void removeVertexProperty(String const& label);
    /// The table columns the geometry uses, in the order it took them.
    [[nodiscard]] Buffer<TableColumn*> vertexColumns() const;
    [[nodiscard]] Buffer<String> vertexLabels() const;
    /// Lists the labels of the columns the geometry uses. A geometry just read uses every column of its own
    /// table without listing them; they are listed before that table takes other geometries' columns.
    void listOwnLabels();

    [[nodiscard]] std::uint32_t vertexOffset() const { return m_vertex_offset; }
    [[nodiscard]] std::uint32_t vertexCount() const { return m_vertex_count; }
    [[nodiscard]] std::uint32_t vertexCapacity() const { return m_vertex_capacity; }
    /// Sizes the geometry to that many vertices: new ones NaN positions and zero elsewhere; a geometry that
    /// grows past its rows moves them to the end of the table first.
    void setVertexSize(std::uint32_t count);
    /// Inserts count vertices before vertex start (past the end: appends) and shifts the index entries that
    /// pointed past it; answers start as placed.
    std::uint32_t addVertices(std::uint32_t start, std::uint32_t count);

    // Index entries.
    [[nodiscard]] bool hasIndexColumn() const { return usedIndexCount() > 0; }
    [[nodiscard]] std::uint32_t indexOffset() const { return m_index_offset; }
    [[nodiscard]] std::uint32_t indexCapacity() const { return m_index_capacity; }
    /// Rows of the block in use: the end of the last primitive range.
    [[nodiscard]] std::uint32_t usedIndexCount() const;
    [[nodiscard]] PrimitiveMode mode(PrimitiveProperty p) const;
    void setPrimitiveMode(PrimitiveProperty p, PrimitiveMode mode);
    /// The primitive's first index row (absolute) and its number of primitives.
    [[nodiscard]] std::uint32_t indexOffset(PrimitiveProperty p) const;
    [[nodiscard]] std::uint32_t primitiveCount(PrimitiveProperty p) const;
    [[nodiscard]] std::uint32_t primitiveIndexCount(PrimitiveProperty p) const;
    /// Places p's primitives at index row start (absolute; rows before the block's take the block's start)
    /// with that many primitives, growing the block (moved to the end of the column when it cannot grow in
    /// place); answers p's start as placed.
    std::uint32_t setPrimitiveRange(PrimitiveProperty p, std::uint32_t start, std::uint32_t count);
    /// Adds n primitives to p (their entries all bits set), moving p's range to the end of the block when
    /// another range follows it; answers the first new entry's row.
    std::uint32_t addPrimitives(PrimitiveProperty p, std::uint32_t n);
    /// The fan entries of strips and fans: one length per strip.
    [[nodiscard]] std::uint32_t fanOffset() const { return m_fan_offset; }
    [[nodiscard]] std::uint32_t fanCount() const { return m_fan_count; }
    void setFanCount(std::uint32_t count);

    /// The entries of p as vertex indices of the geometry (0xFFFFFFFF kept), unchecked.
    [[nodiscard]] Buffer<std::uint32_t> localIndices(PrimitiveProperty p) const;
    /// The entries of the whole block in use as vertex indices of the geometry, each checked against the
    /// vertex count; throws the "Geometry Error" exception for one beyond it. Without entries, the plain
    /// sequence.
    [[nodiscard]] Buffer<std::uint32_t> checkedIndices() const;
    /// The solid triangles (mode 4) when the geometry has them, else checkedIndices(); checked the same way.
    [[nodiscard]] Buffer<std::uint32_t> triangleIndices() const;
    /// Replaces every primitive by these entries (vertex indices of the geometry) as p in that mode.
    void setIndices(PrimitiveProperty p, PrimitiveMode mode, Buffer<std::uint32_t> const& indices);
    /// Replaces every primitive by these entries in the mode the geometry type implies (points, line strip
    /// or triangles).
    void setIndices(Buffer<std::uint32_t> const& indices, GeometryType type);
    void removeIndexColumn();
    /// Gives vertices without index entries the plain sequence (0, 1, 2, ...) in the mode the type implies.
    void setupIndexFanColumn(GeometryType type);
    /// Rebuilds the geometry's rows so that new vertex i is old vertex source[i] (each below vertexCount()).
    void gatherVertices(Buffer<std::uint32_t> const& source);

    // The solid block: a sub-range of the vertices (relative) that a sweep rewrites.
    [[nodiscard]] std::uint32_t solidVertexOffset() const { return m_solid_offset; }
    [[nodiscard]] std::uint32_t solidVertexReservedCount() const { return m_solid_reserved; }
    [[nodiscard]] std::uint32_t solidVertexCount() const { return m_solid_count; }
    void setSolidVertexOffsetValue(std::uint32_t value) { m_solid_offset = value; }
    void setSolidVertexReservedValue(std::uint32_t value) { m_solid_reserved = value; }
    void setSolidVertexCountValue(std::uint32_t value) { m_solid_count = value; }

    /// Records the geometry's rows of a column (count from first, relative) as changed.
    void updateVertexColumn(String const& label, std::uint32_t first, std::uint32_t count);
    void updateVertexColumns();
    void updateSolidVertexColumns();
    void updatePrimitiveColumns();

    /// Lays the rows, index and fan entries of these views (all of that table) one after the other, dropping
    /// every other row of the table: each column records one whole-column change. Views of other tables are
    /// left alone.
    static void CompactTable(SceneVertexTable& table, Buffer<GeometryData*> const& views);

    /// Takes a copy of another geometry's rows, columns, primitives and solid block (into this table).
    void copyFrom(GeometryData const& source);

    // Project files: one block of columns per geometry.
    /// Used by the file reader: takes a column read from a body as one of the geometry's own.
    void adoptVertexColumn(DynamicPointer<TableColumn> column);
    /// Used by the file reader: the body's index entries (vertex indices of the geometry) as the block.
    void adoptIndexColumn(DynamicPointer<TableColumn> column);
    /// Used by the file reader: room for that many adopted vertex columns, so that adopting grows nothing.
    void reserveVertexColumns(std::uint32_t count);
    /// The vertex columns and the index column (null without entries) as a body stores them: the
    /// geometry's rows only and indices without the offset. Columns of the table itself where those are
    /// exactly the geometry's; otherwise copies kept until the next call.
    void fileColumns(Buffer<TableColumn*>& vertex, TableColumn*& index);
    /// The primitive ranges and solid block as cells: three numbers per primitive property (mode, start
    /// within the block, count) and three for the solid block.
    [[nodiscard]] Buffer<std::uint32_t> rangeCells() const;
    static constexpr std::uint32_t RangeCellCount = 12;
    /// True when restoreRangeCells without cells gives the ranges and solid block as they are.
    [[nodiscard]] bool impliedByType(GeometryType type) const;
    /// Restores what rangeCells() gave (ignored unless well-formed and inside the block); without them the
    /// block becomes one primitive in the mode the geometry type implies.
    void restoreRangeCells(Buffer<std::uint32_t> const& cells, GeometryType type);

  private:
    struct Range
    {
        PrimitiveMode mode = PrimitiveMode::NO_PRIMITIVES;
        // Within the block.
        std::uint32_t start = 0;
        std::uint32_t count = 0;
    };
    [[nodiscard]] Range const& range(PrimitiveProperty p) const;
    Range& range(PrimitiveProperty p);
    /// Makes room for count vertices, moving the rows to the end of the table when they do not fit.
    void reserveVertices(std::uint32_t count);
    /// Makes the block hold count rows, moving it to the end of the index column when it cannot grow.
    void reserveIndices(std::uint32_t count);
    void moveVerticesTo(DynamicPointer<SceneVertexTable> const& table, std::uint32_t capacity);
    /// Calls f with each label the geometry uses, in the order it took them.
    template <class F> void forEachLabel(F&& f) const
    {
        if (m_labels_of_table)
        {
            for (DynamicPointer<TableColumn> const& column : m_table->columns())
                f(column->label());
        }
        else
            for (String const& label : m_labels)
                f(label);
    }
    /// Copies of this geometry's rows handed to the file writer, made on the first write that needs them.
    struct FileCopies
    {
        Buffer<DynamicPointer<TableColumn>> columns;
        Time time{0};
        std::uint32_t layout[4] = {0, 0, 0, 0};
    };
    void rewriteIndices(std::uint32_t old_offset, std::uint32_t new_offset);

    DynamicPointer<SceneVertexTable> m_table;
    Buffer<String> m_labels;
    std::uint32_t m_vertex_offset = 0;
    std::uint32_t m_vertex_count = 0;
    std::uint32_t m_vertex_capacity = 0;
    std::uint32_t m_index_offset = 0;
    std::uint32_t m_index_capacity = 0;
    // Entries of the block set as a whole (setIndices, a body's index column), beyond the ranges' own.
    std::uint32_t m_index_used = 0;
    Range m_ranges[3];
    std::uint32_t m_fan_offset = 0;
    std::uint32_t m_fan_count = 0;
    std::uint32_t m_solid_offset = 0xFFFFFFFFu;
    std::uint32_t m_solid_reserved = 0;
    std::uint32_t m_solid_count = 0;
    bool m_join_on_demand = false;
    // Set while the geometry uses every vertex column of its own table (as read) and m_labels stays empty:
    // a large project would otherwise hold a copy of each label per geometry.
    bool m_labels_of_table = false;
    // Two writers of one tree may ask for the file copies at once.
    CompactMutex m_file_lock;
    std::unique_ptr<FileCopies> m_file;
};
} // namespace KALTO
