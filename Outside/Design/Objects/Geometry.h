#pragma once
#include "Outside/Design/Objects/DesignObject.h"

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

    /// The stored kind of primitives (GeometryType numbering; a stored 7 or more reads back as stored).
    [[nodiscard]] std::uint8_t getGeometryType() const;
    void setGeometryType(std::uint8_t type) const;
    void updateModifiedTime(Time const& time) const { updateDesignModifiedTime(time); }
    /// The model the geometry belongs to.
    [[nodiscard]] Model getParent() const;

    /// The cell of the geometry type.
    static constexpr unsigned geometry_type_cell = PropertyCells::geometry_type_cell;
};
KALTO_RELOCATABLE(Geometry);
} // namespace KALTO
