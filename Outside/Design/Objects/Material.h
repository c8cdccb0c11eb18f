#pragma once
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Types/UVType.h"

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

    // --- Material properties (Models/MaterialOperations.cpp) ---------------------------------------
    /// The material's own properties; property n is in cell PropertyCell(n).
    enum MaterialProperties : unsigned
    {
        TWO_SIDED = 0,
        FIRST_COLOR = 1,
        SECOND_COLOR = 2,
        SHININESS = 3,
        SHADING_MODEL = 4,
        WIREFRAME = 6,
        /// UV type t's mode is property UV_MODE + t, its image name UV_IMAGE + t.
        UV_MODE = 10,
        UV_IMAGE = 20
    };
    /// How a UV type's layer is applied, by number (3: coloured by a parameter).
    enum class UVMode : std::uint8_t
    {
        NONE = 0
    };
    static constexpr unsigned property_cell_base = 300;
    [[nodiscard]] static constexpr unsigned PropertyCell(unsigned property) { return property_cell_base + property; }

    [[nodiscard]] std::uint32_t shadingModel() const;
    void setShadingModel(std::uint32_t model) const;
    [[nodiscard]] UVMode uvMode(UVType type) const;
    void setUVMode(UVType type, UVMode mode) const;
    void setUVMode(UVType type, unsigned mode) const { setUVMode(type, UVMode(mode)); }
    /// The name of the UV type's image (UV types 0 to 6); empty when it has none.
    [[nodiscard]] String getUVImage(UVType type) const;
    void setUVImage(UVType type, String const& name) const;
};
KALTO_RELOCATABLE(Material);
} // namespace KALTO
