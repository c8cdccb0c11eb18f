#pragma once
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Types/GeometryType.h"

namespace KALTO
{
class Model;

/// A handle of the geometry of one model.
class Geometry : public DesignObject
{
  public:
    Geometry() noexcept = default;
    /// Empty unless the object is a geometry.
    Geometry(DesignObject const& object);

    /// The stored kind of primitives; a stored 7 or more reads back as stored.
    [[nodiscard]] GeometryType getGeometryType() const;
    void setGeometryType(GeometryType type) const;
    void updateModifiedTime(Time const& time) const { updateDesignModifiedTime(time); }
    /// The model the geometry belongs to.
    [[nodiscard]] Model getParent() const;

    /// The cell of the geometry type.
    static constexpr unsigned geometry_type_cell = PropertyCells::geometry_type_cell;
};
KALTO_RELOCATABLE(Geometry);
} // namespace KALTO
