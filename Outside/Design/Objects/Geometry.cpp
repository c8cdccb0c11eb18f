/*
 * Keeps a geometry's settings in numbered cells of its design record and finds the models that
 * show it. The handle holds no settings itself, which is why the setters are const: they change
 * the record, not the handle. Most accessors test the record first, so an empty handle reads
 * defaults and ignores writes. The parent lookup goes through the record tree instead, and the
 * mirror test uses only the matrix it is given.
 */
#include "Outside/Design/Objects/Geometry.h"

#include "Outside/Design/Objects/Model.h"

#include <limits>

namespace KALTO
{
// An object of another kind passes a null record to the base, giving an empty handle rather than
// an error.
Geometry::Geometry(DesignObject const& object)
    : DesignObject(object.isDesignType(DesignObjectBase::geometry_kind) ? object.record() : DesignObjectBase::Pointer())
{
}

GeometryType Geometry::getGeometryType() const
{
    return static_cast<GeometryType>(getProperty<std::uint8_t>(geometry_type_cell));
}

void Geometry::setGeometryType(GeometryType type) const
{
    setProperty(geometry_type_cell, static_cast<std::uint8_t>(type));
}

Model Geometry::getParent() const
{
    return m_record ? Model(m_record->parent()) : Model();
}

ModelBuffer Geometry::getParents() const
{
    ModelBuffer parents;
    Model const parent = getParent();
    if (parent.isValid())
        parents.add(parent);
    // Must come before the climb below, which dereferences the record.
    if (!m_record)
        return parents;
    // Copies made without content show this geometry through a link of the same tree.
    DesignObjectBase::Pointer top = m_record;
    // Climbs to the record without a parent; a geometry that has no parent is its own top.
    for (DesignObjectBase::Pointer above = top->parent(); above; above = above->parent())
        top = above;
    top->walk(true, false,
              [&](DesignObjectBase::Pointer const& record)
              {
                  if (!record->isKind(DesignObjectBase::model_kind))
                      return false;
                  // The own parent was added before the walk, so it is skipped here to avoid
                  // listing it twice.
                  if (record != parent.record() && record->link(DesignObjectBase::link_geometry) == m_record)
                      parents.add(Model(record));
                  return true;
              });
    return parents;
}

Geometry::ThicknessMode Geometry::thicknessMode() const
{
    std::uint32_t mode = 0;
    if (m_record)
        m_record->readCell(thickness_mode_cell, mode);
    return static_cast<ThicknessMode>(mode);
}

void Geometry::setThicknessMode(ThicknessMode mode) const
{
    if (m_record)
        m_record->writeCell(thickness_mode_cell, static_cast<std::uint32_t>(mode));
}

double Geometry::thickness() const
{
    double value = 0.0;
    if (m_record)
        m_record->readCell(thickness_cell, value);
    return value;
}

void Geometry::setThickness(double thickness) const
{
    if (m_record)
        m_record->writeCell(thickness_cell, thickness);
}

namespace
{
// The by-value fallback doubles as the output of readCell, so T also fixes the type handed to it.
// Callers with std::uint32_t cells name T explicitly, because a plain 0 would deduce int.
template <class T> T GeometryCell(DesignObjectBase::Pointer const& record, unsigned number, T fallback)
{
    if (record)
        record->readCell(number, fallback);
    return fallback;
}
} // namespace

bool Geometry::isEnabled() const
{
    return GeometryCell(m_record, enabled_cell, true);
}

void Geometry::setEnabled(bool enabled) const
{
    if (m_record)
        m_record->writeCell(enabled_cell, enabled);
}

std::uint32_t Geometry::normalModeValue() const
{
    return GeometryCell<std::uint32_t>(m_record, normal_mode_value_cell, 0);
}

void Geometry::setNormalModeValue(std::uint32_t value) const
{
    if (m_record)
        m_record->writeCell(normal_mode_value_cell, value);
}

Vector<3, double> Geometry::upVector() const
{
    Vector<3, double> up;
    // Components sit in consecutive cells, 294 to 296. Test the result with isnan, since NaN never
    // compares equal.
    for (unsigned c = 0; c < 3; ++c)
        up[c] = GeometryCell(m_record, up_vector_cell + c, std::numeric_limits<double>::quiet_NaN());
    return up;
}

void Geometry::setUpVector(Vector<3, double> const& up) const
{
    if (!m_record)
        return;
    for (unsigned c = 0; c < 3; ++c)
        m_record->writeCell(up_vector_cell + c, up[c]);
}

bool Geometry::isClosedLoop() const
{
    return GeometryCell(m_record, closed_loop_cell, false);
}

void Geometry::setClosedLoop(bool closed) const
{
    if (m_record)
        m_record->writeCell(closed_loop_cell, closed);
}

bool Geometry::isPath() const
{
    return GeometryCell(m_record, path_cell, false);
}

void Geometry::setPath(bool path) const
{
    if (m_record)
        m_record->writeCell(path_cell, path);
}

std::uint32_t Geometry::captureValue() const
{
    return GeometryCell<std::uint32_t>(m_record, capture_cell, 0);
}

void Geometry::setCaptureValue(std::uint32_t value) const
{
    if (m_record)
        m_record->writeCell(capture_cell, value);
}

std::uint8_t Geometry::parity(Matrix<double, 4, 4> const& matrix, PrimitiveMode)
{
    // Uses elements 0-2, 4-6 and 8-10, so translation has no effect. Scaling by (-1, 1, 1) gives
    // -1 and returns 1; (-1, -1, 1) gives 1 and returns 0.
    double const* m = matrix.data();
    // The determinant is the same in row and column order.
    double const det =
        m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) + m[8] * (m[1] * m[6] - m[2] * m[5]);
    return det < 0.0 ? 1 : 0;
}
} // namespace KALTO
