#include "Outside/Design/Geometry/GeometryData.h"

#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Database/Tables/ColumnTypes.h"

#include <cstring>

namespace KALTO
{
namespace
{
[[noreturn]] void ThrowGeometryError(char const* english)
{
    throw Exception(TranslatedString(Translator::DefaultLabel("Geometry Error"), "Geometry Error"),
                    TranslatedString(Translator::DefaultLabel(english), english), false);
}
} // namespace

String GeometryData::Label(VertexProperty property)
{
    String label;
    StringStream<VertexProperty>::toString(property, label);
    return label;
}

TableColumn* GeometryData::find(String const& label) const
{
    for (DynamicPointer<TableColumn> const& column : m_vertex)
    {
        if (column->label() == label)
            return column.get();
    }
    return nullptr;
}

TableColumn& GeometryData::column(String const& label) const
{
    TableColumn* found = find(label);
    if (found == nullptr)
        ThrowGeometryError("The geometry has no such vertex property");
    return *found;
}

TableColumn& GeometryData::createVertexProperty(String const& label, TypeInfo const& type)
{
    for (DynamicPointer<TableColumn>& column : m_vertex)
    {
        if (column->label() != label)
            continue;
        if (column->type() != type)
        {
            column = DynamicPointer<TableColumn>(new TableColumn(label, type));
            column->resize(m_vertex_count);
        }
        return *column;
    }
    DynamicPointer<TableColumn> column(new TableColumn(label, type));
    column->resize(m_vertex_count);
    m_vertex.add(column);
    return *column;
}

void GeometryData::removeVertexProperty(String const& label)
{
    for (std::uint32_t i = 0; i < m_vertex.size(); ++i)
    {
        if (m_vertex[i]->label() == label)
        {
            m_vertex.removeAt(i);
            return;
        }
    }
}

void GeometryData::setVertexSize(std::uint32_t count)
{
    for (DynamicPointer<TableColumn> const& column : m_vertex)
        column->resize(count);
    m_vertex_count = count;
}

TableColumn& GeometryData::indexColumn()
{
    if (!m_indices)
        m_indices = DynamicPointer<TableColumn>(new TableColumn("indices", ColumnTypes::UInt32));
    return *m_indices;
}

void GeometryData::setupIndexFanColumn()
{
    if (m_indices || m_vertex_count == 0)
        return;
    TableColumn& indices = indexColumn();
    indices.resize(m_vertex_count);
    auto* const rows = static_cast<std::uint32_t*>(indices.rawData());
    for (std::uint32_t i = 0; i < m_vertex_count; ++i)
        rows[i] = i;
    indices.updateAll();
}

Buffer<std::uint32_t> GeometryData::checkedIndices() const
{
    Buffer<std::uint32_t> indices;
    if (!m_indices)
    {
        indices.setSize(m_vertex_count);
        for (std::uint32_t i = 0; i < m_vertex_count; ++i)
            indices[i] = i;
        return indices;
    }
    std::uint32_t const count = m_indices->size();
    indices.setSize(count);
    if (m_indices->type() == ColumnTypes::UInt32)
    {
        if (count > 0)
            std::memcpy(indices.data(), m_indices->rawData(), std::size_t(count) * sizeof(std::uint32_t));
    }
    else
    {
        for (std::uint32_t i = 0; i < count; ++i)
        {
            std::uint32_t value = 0xFFFFFFFFu;
            if (!m_indices->get(i, value))
                value = 0xFFFFFFFFu;
            indices[i] = value;
        }
    }
    for (std::uint32_t const index : indices)
    {
        if (index >= m_vertex_count)
            ThrowGeometryError("An index refers to a vertex the geometry does not have");
    }
    return indices;
}

void GeometryData::setIndices(Buffer<std::uint32_t> const& indices)
{
    DynamicPointer<TableColumn> column(new TableColumn("indices", ColumnTypes::UInt32));
    column->resize(indices.size());
    if (!indices.isEmpty())
        std::memcpy(column->rawData(), indices.data(), std::size_t(indices.size()) * sizeof(std::uint32_t));
    column->updateAll();
    m_indices = std::move(column);
}

void GeometryData::gatherVertices(Buffer<std::uint32_t> const& source)
{
    for (std::uint32_t const index : source)
    {
        if (index >= m_vertex_count)
            ThrowGeometryError("An index refers to a vertex the geometry does not have");
    }
    std::uint32_t const count = source.size();
    for (DynamicPointer<TableColumn>& old : m_vertex)
    {
        DynamicPointer<TableColumn> gathered(new TableColumn(old->label(), old->type()));
        gathered->resize(count);
        if ((old->type() == ColumnTypes::Text))
        {
            for (std::uint32_t i = 0; i < count; ++i)
            {
                String text;
                old->get(source[i], text);
                gathered->set(i, text);
            }
        }
        else if (count > 0)
        {
            std::size_t const row = old->type().size;
            auto const* from = static_cast<std::uint8_t const*>(old->rawData());
            auto* to = static_cast<std::uint8_t*>(gathered->rawData());
            for (std::uint32_t i = 0; i < count; ++i)
                std::memcpy(to + i * row, from + std::size_t(source[i]) * row, row);
            gathered->updateAll();
        }
        old = std::move(gathered);
    }
    m_vertex_count = count;
}

void GeometryData::adoptVertexColumn(DynamicPointer<TableColumn> column)
{
    if (m_vertex.isEmpty())
        m_vertex_count = column->size();
    m_vertex.add(std::move(column));
}
} // namespace KALTO
