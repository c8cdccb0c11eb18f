#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Text/StringStream.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Types/UVType.h"

namespace KALTO
{
class DesignParameterAccumulator;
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
    /// The material's own properties; property n is in cell PropertyCell(n). Properties 14 to 20 colour the
    /// material's objects by a value channel: values from the minimum to the maximum run through the three
    /// ramp colours.
    enum MaterialProperties : unsigned
    {
        TWO_SIDED = 0,
        FIRST_COLOR = 1,
        SECOND_COLOR = 2,
        SHININESS = 3,
        SHADING_MODEL = 4,
        WIREFRAME = 6,
        /// String: the name of the design parameter whose values colour the objects.
        COLOR_CHANNEL = 14,
        /// RGBColor: the ramp colours at the minimum (blue), middle (green) and maximum (red) value.
        MINIMUM_COLOR = 15,
        MIDDLE_COLOR = 16,
        MAXIMUM_COLOR = 17,
        /// double: the ramp's values (0, 0.5 and 1).
        MINIMUM_VALUE = 18,
        MIDDLE_VALUE = 19,
        MAXIMUM_VALUE = 20,
        /// UV type t's mode is property UV_MODE + t, its image name UV_IMAGE + t.
        UV_MODE = 40,
        UV_IMAGE = 50
    };
    /// How a UV type's layer is applied.
    enum class UVMode : std::uint8_t
    {
        NONE = 0,
        SOLID_COLOR = 1,
        VERTEX_COLORS = 2,
        /// Coloured by the values of the channel COLOR_CHANNEL.
        COLOR_BY_CHANNEL = 3,
        BY_ENTITY = 4,
        BACKGROUND = 5,
        BACKGROUND_CONTRAST = 6,
        BACKGROUND_CONTRAST_PLUS = 7,
        IMAGE = 8,
        BY_LAYER = 9,
        HIGHLIGHT = 10
    };
    static constexpr unsigned property_cell_base = 300;
    [[nodiscard]] static constexpr unsigned PropertyCell(unsigned property) { return property_cell_base + property; }

    /// The ramp properties' values; never-written ones read as their defaults.
    [[nodiscard]] String colorChannel() const;
    [[nodiscard]] RGBColor rampColor(MaterialProperties property) const;
    [[nodiscard]] double rampValue(MaterialProperties property) const;
    /// The property's value as text (its default when never written); false for a property without a text
    /// form.
    bool propertyText(MaterialProperties property, String& text) const;
    /// Parses the text as the property's value and writes it; false (nothing written) when the property has no
    /// text form.
    bool setPropertyText(MaterialProperties property, String const& text) const;
    /// The mode of the UV type (getUVMode is the same).
    [[nodiscard]] UVMode getUVMode(UVType type) const { return uvMode(type); }
    /// Some UV type names an image the image store holds.
    [[nodiscard]] bool hasImageData() const;
    /// Forgets UV image names the image store lacks and puts NaN ramp values back to their defaults; stamps the
    /// material when that changed anything.
    void cleanupMaterial() const;

    [[nodiscard]] std::uint32_t shadingModel() const;
    void setShadingModel(std::uint32_t model) const;
    [[nodiscard]] UVMode uvMode(UVType type) const;
    void setUVMode(UVType type, UVMode mode) const;
    void setUVMode(UVType type, unsigned mode) const { setUVMode(type, UVMode(mode)); }
    /// The name of the UV type's image (UV types 0 to 6); empty when it has none.
    [[nodiscard]] String getUVImage(UVType type) const;
    void setUVImage(UVType type, String const& name) const;

    // --- Colouring by values (Models/MaterialColorBy.cpp) ---------------------------------------------
    /// Spreads the ramp over the accumulated values: the minimum and maximum values become the smallest and
    /// largest finite value (its numbers, else its texts read as numbers), the middle value their mean. Without
    /// a finite value nothing changes. Stamps the material.
    void colorBy(DesignParameterAccumulator& values) const;
};
KALTO_RELOCATABLE(Material);

template <> class StringStream<Material::MaterialProperties>
{
  public:
    /// Appends the property's snake_case name ("color_channel", "middle_value", ...), or its number.
    static void toString(Material::MaterialProperties const& value, String& text);
    /// A name in any case, or a decimal number; any other text leaves the value.
    static void fromString(String const& text, Material::MaterialProperties& value);
    static void toDisplayString(Material::MaterialProperties const& value, TranslatedString& display);
};
} // namespace KALTO
