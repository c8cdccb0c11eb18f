#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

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

namespace KALTO
{
Bounds<3, double> Geometry::getBounds() const
{
    if (!isValid())
        return Bounds<3, double>();
    Bounds<3, double> bounds = m_record->cachedBounds();
    if (bounds.isValid())
        return bounds;
    DynamicPointer<GeometryData> const geometry = m_record->findGeometryData();
    TableColumn const* positions = geometry ? geometry->find(VertexProperty::POSITION) : nullptr;
    if (positions == nullptr || (positions->type() == ColumnTypes::Text))
        return bounds;
    std::uint32_t const count =
        geometry->vertexCount() < positions->size() ? geometry->vertexCount() : positions->size();
    bool any = false;
    auto include = [&](double const(&p)[3])
    {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return;
        for (unsigned c = 0; c < 3; ++c)
        {
            if (!any || p[c] < bounds.minimum()[c])
                bounds.minimum()[c] = p[c];
            if (!any || p[c] > bounds.maximum()[c])
                bounds.maximum()[c] = p[c];
        }
        any = true;
    };
    TypeInfo const& type = positions->type();
    bool const packed = typeid(*positions) == typeid(TableColumn) && type.isFloat && type.componentCount >= 3 &&
                        (type.componentSize == 8 || type.componentSize == 4) &&
                        type.size == std::uint32_t(type.componentSize) * type.componentCount;
    if (packed && count > 0)
    {
        // Plain float or double rows: read in place rather than cell by cell (a large mesh has millions).
        auto const* row = static_cast<std::uint8_t const*>(positions->rawData());
        for (std::uint32_t v = 0; v < count; ++v, row += type.size)
        {
            double p[3];
            for (std::uint32_t c = 0; c < 3; ++c)
            {
                if (type.componentSize == 8)
                    std::memcpy(&p[c], row + 8 * c, 8);
                else
                {
                    float f;
                    std::memcpy(&f, row + 4 * c, 4);
                    p[c] = static_cast<double>(f);
                }
            }
            include(p);
        }
    }
    else
        for (std::uint32_t v = 0; v < count; ++v)
        {
            double p[3] = {0, 0, 0};
            for (std::uint32_t c = 0; c < 3; ++c)
                positions->get(v, c, p[c]);
            include(p);
        }
    if (any)
        m_record->setCachedBounds(bounds);
    return bounds;
}

void Geometry::invalidateBounds() const
{
    if (!isValid())
        return;
    m_record->setCachedBounds(Bounds<3, double>());
    for (DesignObjectBase::Pointer above = m_record->parent(); above; above = above->parent())
        above->setCachedBounds(Bounds<3, double>());
}
} // namespace KALTO
