#pragma once
#include "Outside/Design/Objects/DesignObject.h"

namespace KALTO
{
class Model;

/// A handle of a material: the surface look of the model above it.
class Material : public DesignObject
{
  public:
    Material() noexcept = default;
    /// Empty unless the object is a material.
    Material(DesignObject const& object);

    /// The name, else "Material".
    [[nodiscard]] String displayName() const;
    /// Takes the other material's cells and metadata; the id stays.
    void copyFrom(Material const& other) const;
    void updateModifiedTime(Time const& time) const { updateDesignModifiedTime(time); }
    [[nodiscard]] Model getParent() const;
};
KALTO_RELOCATABLE(Material);
} // namespace KALTO
