#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Text/TypeInfo.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Types/VertexProperty.h"

#include <cstdint>

namespace KALTO
{
/// The data of one geometry: vertex columns (one row per vertex, all of one length), each labelled with the
/// name of its vertex property or a name of its own, and an optional index column (`std::uint32_t`, one row
/// per index; consecutive triples are the triangles of a triangle geometry). Used under the holding lookup's
/// lock; a geometry record owns one.
class GeometryData
{
  public:
    /// The label of a vertex property's column: its name ("position", "normal", ...), or its number.
    [[nodiscard]] static String Label(VertexProperty property);

    /// The column of that label; a column of another type is replaced. New columns get vertexCount() rows.
    TableColumn& createVertexProperty(String const& label, TypeInfo const& type);
    TableColumn& createVertexProperty(VertexProperty property, TypeInfo const& type)
    {
        return createVertexProperty(Label(property), type);
    }
    [[nodiscard]] bool hasVertexProperty(String const& label) const { return find(label) != nullptr; }
    [[nodiscard]] bool hasVertexProperty(VertexProperty property) const { return hasVertexProperty(Label(property)); }
    /// The column of that label; null when there is none.
    [[nodiscard]] TableColumn* find(String const& label) const;
    [[nodiscard]] TableColumn* find(VertexProperty property) const { return find(Label(property)); }
    /// The column; throws the "Geometry Error" exception when there is none.
    [[nodiscard]] TableColumn& column(String const& label) const;
    [[nodiscard]] TableColumn& column(VertexProperty property) const { return column(Label(property)); }
    void removeVertexProperty(String const& label);
    [[nodiscard]] Buffer<DynamicPointer<TableColumn>> const& vertexColumns() const { return m_vertex; }

    [[nodiscard]] std::uint32_t vertexCount() const { return m_vertex_count; }
    /// Every vertex column gets that many rows (new rows zero).
    void setVertexSize(std::uint32_t count);

    [[nodiscard]] bool hasIndexColumn() const { return static_cast<bool>(m_indices); }
    /// The index column, made empty on first use.
    TableColumn& indexColumn();
    [[nodiscard]] TableColumn const* findIndexColumn() const { return m_indices.get(); }
    void removeIndexColumn() { m_indices.reset(); }
    /// Gives vertices without an index column the plain one (0, 1, 2, ...).
    void setupIndexFanColumn();

    /// The indices, each checked against the vertex count; throws the "Geometry Error" exception for one
    /// beyond it. Without an index column, the plain sequence.
    [[nodiscard]] Buffer<std::uint32_t> checkedIndices() const;
    /// Replaces the index column by these indices.
    void setIndices(Buffer<std::uint32_t> const& indices);
    /// Rebuilds every vertex column so that new vertex i is old vertex source[i] (each below vertexCount()).
    void gatherVertices(Buffer<std::uint32_t> const& source);

    /// Used by the file reader: takes a column read from a body as it is.
    void adoptVertexColumn(DynamicPointer<TableColumn> column);
    void adoptIndexColumn(DynamicPointer<TableColumn> column) { m_indices = std::move(column); }

  private:
    Buffer<DynamicPointer<TableColumn>> m_vertex;
    DynamicPointer<TableColumn> m_indices;
    std::uint32_t m_vertex_count = 0;
};
} // namespace KALTO
