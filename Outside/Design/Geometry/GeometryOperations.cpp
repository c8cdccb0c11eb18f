#include "Base/Time/Time.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"

namespace KALTO
{
GeometryData& Geometry::data() const
{
    return *m_record->geometryData();
}

TableColumn& Geometry::createVertexProperty(VertexProperty property, TypeInfo const& type) const
{
    return data().createVertexProperty(property, type);
}

TableColumn& Geometry::createVertexProperty(String const& name, TypeInfo const& type) const
{
    return data().createVertexProperty(name, type);
}

bool Geometry::hasVertexProperty(VertexProperty property) const
{
    return isValid() && data().hasVertexProperty(property);
}

bool Geometry::hasVertexProperty(String const& name) const
{
    return isValid() && data().hasVertexProperty(name);
}

TableColumn& Geometry::column(VertexProperty property) const
{
    return data().column(property);
}

TableColumn& Geometry::column(String const& name) const
{
    return data().column(name);
}

std::uint32_t Geometry::vertexCount() const
{
    return isValid() ? data().vertexCount() : 0;
}

void Geometry::setVertexSize(std::uint32_t count) const
{
    data().setVertexSize(count);
}

bool Geometry::hasIndexColumn() const
{
    return isValid() && data().hasIndexColumn();
}

TableColumn& Geometry::indexColumn() const
{
    return data().indexColumn();
}

void Geometry::setupIndexFanColumn() const
{
    if (isValid())
        data().setupIndexFanColumn();
}

void Geometry::deleteGeometry() const
{
    if (!isValid())
        return;
    if (DesignObjectLookup* holder = m_record->lookup())
        holder->deleteObject(uuid());
    else
        m_record->markSubtree(true, false);
}

WindingMode Geometry::windingMode() const
{
    std::uint32_t mode = 0;
    if (m_record)
        m_record->readCell(winding_cell, mode);
    return static_cast<WindingMode>(mode);
}
} // namespace KALTO
