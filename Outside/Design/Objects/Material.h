#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Math/Vector.h"
#include "Base/Text/StringStream.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Types/PrimitiveProperty.h"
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
    /// The three flags an off-screen capture sets on the material it shows (cells of their own).
    void setCaptureFlags(bool flag15, bool flag16, bool flag80) const;
    [[nodiscard]] bool captureFlag(unsigned number) const;

    // --- Material properties (Models/MaterialOperations.cpp) ---------------------------------------
    /// The material's own properties; property n is in cell PropertyCell(n) and is declared with its type
    /// (propertyColumn), so it can be read by number from the property table. Properties 14 to 20 colour
    /// the material's objects by a value channel: values from the minimum to the maximum run through the
    /// three ramp colours.
    enum MaterialProperties : unsigned
    {
        /// bool: both faces of triangles are drawn.
        TWO_SIDED = 0,
        /// uint32: a ShadingModel.
        SHADING_MODEL = 1,
        /// float: 1 opaque (the default) to 0 invisible.
        OPACITY = 2,
        /// float: the specular exponent (1 by default).
        SHININESS = 4,
        /// bool: triangles are drawn as their edges.
        WIREFRAME = 6,
        /// bool: points are drawn round.
        ROUND_POINTS = 7,
        /// float: the width of lines and points in pixels (1 by default).
        PIXEL_THICKNESS = 8,
        /// Four doubles: the spacing and offsets of grid lines drawn on the surface.
        GRID_VALUES = 9,
        /// uint32: a GridLineMode.
        GRID_LINE_MODE = 10,
        /// bool: the surface casts shadows.
        CAST_SHADOWS = 11,
        /// bool: texture coordinates are taken in the model's own frame (localized).
        MODEL_COORDINATES = 12,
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
        /// bool: every triangle is lit by its face normal.
        FLAT_NORMALS = 22,
        /// bool: drawn over everything else.
        DRAW_ON_TOP = 25,
        /// bool: the depth test is skipped.
        IGNORE_DEPTH = 26,
        /// bool: the depth buffer is written (true by default).
        WRITE_DEPTH = 27,
        /// float: the depth bias of lines and points.
        DEPTH_BIAS = 28,
        /// float: the distance where grid lines start to fade (99.9) and where they are gone (500).
        GRID_FADE_START = 29,
        GRID_FADE_END = 30,
        /// uint32: a TextureCoordMode.
        TEXTURE_COORDINATE_MODE = 32,
        /// uint32: the TileTextureMode of the x, y and z texture axes.
        TILE_MODE_X = 33,
        TILE_MODE_Y = 34,
        TILE_MODE_Z = 35,
        /// UV type t's mode is property UV_MODE + t, its image name UV_IMAGE + t, its colour (RGBColor)
        /// UV_COLOR + t and its intensity (float) UV_INTENSITY + t.
        UV_MODE = 40,
        UV_IMAGE = 50,
        UV_COLOR = 60,
        UV_INTENSITY = 70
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
    /// How a surface is lit; the UV types each model uses are told by isSupportedByShadingModel.
    enum class ShadingModel : std::uint32_t
    {
        CONSTANT = 0,
        GOURAUD = 1,
        PHONG = 2,
        BLINN = 3,
        FLAT = 4,
        TOON = 5,
        OREN_NAYAR = 6,
        MINNAERT = 7,
        COOK_TORRANCE = 8,
        FRESNEL = 9,
        PHYSICAL = 10,
        NORMALS = 11,
        DEPTH = 12
    };
    /// Where texture coordinates come from.
    enum class TextureCoordMode : std::int32_t
    {
        VERTEX = 0,
        PLANAR = 1,
        CYLINDRICAL = 2,
        SPHERICAL = 3,
        CUBIC = 4,
        /// From world x and y, for geo-referenced (aerial) images.
        GEOGRAPHIC = 5
    };
    /// What a texture axis does past the image's edge.
    enum class TileTextureMode : std::uint32_t
    {
        REPEAT = 0,
        MIRRORED_REPEAT = 1,
        CLAMP_TO_EDGE = 2,
        CLAMP_TO_BORDER = 3,
        MIRROR_CLAMP_TO_EDGE = 4
    };
    /// How grid lines are drawn on the surface.
    enum class GridLineMode : std::uint32_t
    {
        NONE = 0,
        LINES = 1,
        SOLID = 2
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
    [[nodiscard]] ShadingModel getShadingModel() const { return ShadingModel(shadingModel()); }
    void setShadingModel(ShadingModel model) const { setShadingModel(static_cast<std::uint32_t>(model)); }
    /// The shading model draws with the UV type's layer.
    [[nodiscard]] bool isSupportedByShadingModel(UVType type) const;
    [[nodiscard]] UVMode uvMode(UVType type) const;
    void setUVMode(UVType type, UVMode mode) const;
    void setUVMode(UVType type, unsigned mode) const { setUVMode(type, UVMode(mode)); }
    /// The name of the UV type's image (UV types 0 to 6); empty when it has none.
    [[nodiscard]] String getUVImage(UVType type) const;
    void setUVImage(UVType type, String const& name) const;

    // --- UV colours, intensities and images ------------------------------------------------------------
    /// The UV type's colour; the empty colour (255, 255, 254, 0) when it has none.
    [[nodiscard]] RGBColor getUVColor(UVType type) const;
    void setUVColor(UVType type, RGBColor const& color) const;
    /// The UV type holds a colour other than the empty one.
    [[nodiscard]] bool hasUVColor(UVType type) const;
    /// The factor the UV type's colour is scaled by; 1 when it has none.
    [[nodiscard]] float getUVIntensity(UVType type) const;
    void setUVIntensity(UVType type, float intensity) const;
    /// The UV type holds a finite intensity.
    [[nodiscard]] bool hasUVIntensity(UVType type) const;
    /// The UV type is drawn from an image (mode IMAGE) that the image store holds.
    [[nodiscard]] bool hasActiveUVImage(UVType type) const;
    /// Some UV type has an active image.
    [[nodiscard]] bool hasActiveImage() const;
    /// Drawn see-through: an opacity below 1, or an opacity layer in use.
    [[nodiscard]] bool hasOpacity() const;
    /// The colours of the ramp: minimum, middle and maximum.
    [[nodiscard]] Buffer<RGBColor> palette() const;
    /// The colour a model drawn with this material shows through the UV type (an empty model: the
    /// material alone): its colour in mode 1, the model's colour in mode 4, its layer's colour in mode 9;
    /// the background in every other mode and where that colour is empty.
    [[nodiscard]] RGBColor constantColor(Model const& model, RGBColor const& background, UVType type) const;
    [[nodiscard]] RGBColor constantColor(Model const& model, RGBColor const& background, unsigned type) const
    {
        return constantColor(model, background, UVType(type));
    }

    // --- Textures --------------------------------------------------------------------------------------
    [[nodiscard]] TextureCoordMode getTextureCoordinateMode() const;
    void setTextureCoordinateMode(TextureCoordMode mode) const;
    void setTextureCoordinateMode(int mode) const { setTextureCoordinateMode(TextureCoordMode(mode)); }
    /// The modes of the x, y and z texture axes.
    [[nodiscard]] Vector<3, TileTextureMode> getTileTextureMode() const;
    void setTileTextureMode(Vector<3, TileTextureMode> const& modes) const;

    // --- Look ------------------------------------------------------------------------------------------
    /// The primitive kind a model draws with this material by default: LINES for one that only its model's
    /// outline slot holds, else SOLID (a wireframe material too: its faces are drawn as lines).
    [[nodiscard]] PrimitiveProperty defaultRenderProperty() const;
    /// The name shown in galleries: the name, else the diffuse image's name, else "Material".
    [[nodiscard]] String appearanceName() const;
    /// Whether galleries of the project's materials offer the material (true by default); kept inverted in
    /// a cell of its own so that a never-written cell reads as offered.
    static constexpr unsigned gallery_hidden_cell = 297;
    [[nodiscard]] bool isListedInGalleries() const;
    void setListedInGalleries(bool listed) const;
    /// Sets the look of a new material: Gouraud shading, a grey solid colour with black specular and grey
    /// ambient light, opaque, two-sided off; then stamps it.
    void setupAsDefault() const;
    /// The four grid values (NaN where never written).
    [[nodiscard]] Vector<4, double> gridValues() const;
    void setGridValues(Vector<4, double> const& values) const;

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
#define KALTO_MATERIAL_ENUM_TEXT(E)                                                                                    \
    template <> class StringStream<E>                                                                                  \
    {                                                                                                                  \
      public:                                                                                                          \
        static void toString(E const& value, String& text);                                                            \
        static void fromString(String const& text, E& value);                                                          \
        static void toDisplayString(E const& value, TranslatedString& display);                                        \
    };
/// Snake_case names ("gouraud", "clamp_to_edge"), or the decimal number; names in any case or numbers in
/// the enumeration's range are read, any other text leaves the value.
KALTO_MATERIAL_ENUM_TEXT(Material::ShadingModel)
KALTO_MATERIAL_ENUM_TEXT(Material::TextureCoordMode)
KALTO_MATERIAL_ENUM_TEXT(Material::TileTextureMode)
KALTO_MATERIAL_ENUM_TEXT(Material::GridLineMode)
#undef KALTO_MATERIAL_ENUM_TEXT
} // namespace KALTO
