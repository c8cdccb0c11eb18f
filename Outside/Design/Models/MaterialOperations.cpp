/*
 * Reads and writes a material's look as cells of its record, and gives the same properties a text
 * form and a column type. A property number plus, for layers, the UV type picks the cell through
 * PropertyCell. Getters start from a default and let the record overwrite it, so they also work
 * without a record; the setters then do nothing. TypeOf is the shared classification:
 * propertyText, setPropertyText and the two PropertyCells functions branch on it, so the text form
 * and the column type of a property follow from one place.
 */
#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/Table.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/PropertyCells.h"
#include "Outside/Design/Types/EnumerationText.h"

#include <cmath>
#include <limits>

namespace KALTO
{
// A missing record or an unwritten cell gives 0, the number that ShadingModelNames calls constant.
std::uint32_t Material::shadingModel() const
{
    std::uint32_t model = 0;
    if (m_record)
        m_record->readCell(PropertyCell(SHADING_MODEL), model);
    return model;
}

void Material::setShadingModel(std::uint32_t model) const
{
    if (m_record)
        m_record->writeCell(PropertyCell(SHADING_MODEL), model);
}

// The layers have neighbouring cells, so the type is added to the first one's number. The range
// test matters, because a larger type would reach into the cells of another property.
Material::UVMode Material::uvMode(UVType type) const
{
    std::uint8_t mode = 0;
    if (m_record && static_cast<unsigned>(type) < UVTypeCount)
        m_record->readCell(PropertyCell(UV_MODE + static_cast<unsigned>(type)), mode);
    return UVMode(mode);
}

void Material::setUVMode(UVType type, UVMode mode) const
{
    if (m_record && static_cast<unsigned>(type) < UVTypeCount)
        m_record->writeCell(PropertyCell(UV_MODE + static_cast<unsigned>(type)), static_cast<std::uint8_t>(mode));
}

String Material::getUVImage(UVType type) const
{
    String name;
    if (m_record && static_cast<unsigned>(type) < UVTypeCount)
        m_record->readCell(PropertyCell(UV_IMAGE + static_cast<unsigned>(type)), name);
    return name;
}

// An empty name means that the layer has no image; cleanupMaterial writes one to clear a layer.
void Material::setUVImage(UVType type, String const& name) const
{
    if (m_record && static_cast<unsigned>(type) < UVTypeCount)
        m_record->writeCell(PropertyCell(UV_IMAGE + static_cast<unsigned>(type)), name);
}
} // namespace KALTO

// --- Colour ramps, text forms and clean-up -------------------------------------------------------------

namespace KALTO
{
namespace
{
// The numbers must equal the MaterialProperties values, since the text functions cast between the
// two. The per-layer mode and image properties have no entry here.
constexpr EnumerationText::Name PropertyNames[] = {
    {0, "two_sided", "Two Sided"},
    {1, "shading_model", "Shading Model"},
    {2, "opacity", "Opacity"},
    {4, "shininess", "Shininess"},
    {6, "wireframe", "Wireframe"},
    {7, "round_points", "Round Points"},
    {8, "pixel_thickness", "Pixel Thickness"},
    {9, "grid_values", "Grid Values"},
    {10, "grid_line_mode", "Grid Line Mode"},
    {11, "cast_shadows", "Cast Shadows"},
    {12, "model_coordinates", "Localize"},
    {14, "color_channel", "Color Channel"},
    {15, "minimum_color", "Minimum Color"},
    {16, "middle_color", "Middle Color"},
    {17, "maximum_color", "Maximum Color"},
    {18, "minimum_value", "Minimum Value"},
    {19, "middle_value", "Middle Value"},
    {20, "maximum_value", "Maximum Value"},
    {22, "flat_normals", "Flat Normals"},
    {25, "draw_on_top", "Draw on Top"},
    {26, "ignore_depth", "Ignore Depth"},
    {27, "write_depth", "Write Depth"},
    {28, "depth_bias", "Depth Bias"},
    {29, "grid_fade_start", "Grid Fade Start"},
    {30, "grid_fade_end", "Grid Fade End"},
    {32, "texture_coordinate_mode", "Texture Coordinate Mode"},
    {33, "tile_mode_x", "Tiling Mode X"},
    {34, "tile_mode_y", "Tiling Mode Y"},
    {35, "tile_mode_z", "Tiling Mode Z"},
    {60, "diffuse_color", "Diffuse Color"},
    {61, "specular_color", "Specular Color"},
    {62, "ambient_color", "Ambient Color"},
    {63, "emissive_color", "Emissive Color"},
    {64, "normal_color", "Normal Color"},
    {65, "bump_color", "Bump Color"},
    {66, "opacity_color", "Opacity Color"},
    {70, "diffuse_intensity", "Diffuse Intensity"},
    {71, "specular_intensity", "Specular Intensity"},
    {72, "ambient_intensity", "Ambient Intensity"},
    {73, "emissive_intensity", "Emissive Intensity"},
    {74, "normal_intensity", "Normal Intensity"},
    {75, "bump_intensity", "Bump Intensity"},
    {76, "opacity_intensity", "Opacity Intensity"},
};

// Ramp colours used until a cell is written: blue, green and red from low to high. A property
// other than the first two falls through to red.
RGBColor DefaultRampColor(Material::MaterialProperties property)
{
    switch (property)
    {
    case Material::MINIMUM_COLOR:
        return RGBColor(0, 0, 255);
    case Material::MIDDLE_COLOR:
        return RGBColor(0, 255, 0);
    default:
        return RGBColor(255, 0, 0);
    }
}

// Together with the colours above this gives a ramp over 0 to 1. cleanupMaterial also writes these
// values over stored NaN limits.
double DefaultRampValue(Material::MaterialProperties property)
{
    switch (property)
    {
    case Material::MINIMUM_VALUE:
        return 0.0;
    case Material::MIDDLE_VALUE:
        return 0.5;
    default:
        return 1.0;
    }
}

/// The stored type of a property with a text form.
enum class ValueType
{
    // Makes propertyText and setPropertyText return false.
    NONE,
    BOOL,
    COLOR,
    // Kept apart from FLOAT because the two are stored in cells of different width.
    DOUBLE,
    FLOAT,
    UNSIGNED,
    INTEGER,
    VECTOR4,
    TEXT
};

// Decides how a property is stored and printed. A new property has to be added here, or it gets
// neither a text form nor, unless MaterialCellType handles it itself, a column type. The per-layer
// ranges are tested first because their numbers are computed from the UV type.
ValueType TypeOf(unsigned property)
{
    if (property >= Material::UV_COLOR && property < Material::UV_COLOR + UVTypeCount)
        return ValueType::COLOR;
    if (property >= Material::UV_INTENSITY && property < Material::UV_INTENSITY + UVTypeCount)
        return ValueType::FLOAT;
    switch (property)
    {
    case Material::TWO_SIDED:
    case Material::WIREFRAME:
    case Material::ROUND_POINTS:
    case Material::CAST_SHADOWS:
    case Material::MODEL_COORDINATES:
    case Material::FLAT_NORMALS:
    case Material::DRAW_ON_TOP:
    case Material::IGNORE_DEPTH:
    case Material::WRITE_DEPTH:
        return ValueType::BOOL;
    case Material::MINIMUM_COLOR:
    case Material::MIDDLE_COLOR:
    case Material::MAXIMUM_COLOR:
        return ValueType::COLOR;
    case Material::MINIMUM_VALUE:
    case Material::MIDDLE_VALUE:
    case Material::MAXIMUM_VALUE:
        return ValueType::DOUBLE;
    case Material::OPACITY:
    case Material::SHININESS:
    case Material::PIXEL_THICKNESS:
    case Material::DEPTH_BIAS:
    case Material::GRID_FADE_START:
    case Material::GRID_FADE_END:
        return ValueType::FLOAT;
    case Material::SHADING_MODEL:
    case Material::GRID_LINE_MODE:
    case Material::TILE_MODE_X:
    case Material::TILE_MODE_Y:
    case Material::TILE_MODE_Z:
        return ValueType::UNSIGNED;
    case Material::TEXTURE_COORDINATE_MODE:
        return ValueType::INTEGER;
    case Material::GRID_VALUES:
        return ValueType::VECTOR4;
    case Material::COLOR_CHANNEL:
        return ValueType::TEXT;
    default:
        return ValueType::NONE;
    }
}

/// The default of a numeric or flag property that was never written; 0 for the others.
double NumericDefault(unsigned property)
{
    // Flags share this table: WRITE_DEPTH gives 1.0, which propertyText turns into true by
    // comparing with 0. Layer intensities aren't listed, so the callers supply their default of
    // 1.0 themselves.
    switch (property)
    {
    case Material::OPACITY:
    case Material::SHININESS:
    case Material::PIXEL_THICKNESS:
    case Material::WRITE_DEPTH:
    case Material::MAXIMUM_VALUE:
        return 1.0;
    case Material::MIDDLE_VALUE:
        return 0.5;
    case Material::GRID_FADE_START:
        return 99.9;
    case Material::GRID_FADE_END:
        return 500.0;
    default:
        return 0.0;
    }
}

// Four 8-byte components, 32 bytes in total. setGridValues and MaterialCellType both use it, so
// the written value and the declared column agree.
constexpr TypeInfo MaterialDouble4{32, 8, 4, true, false, true};
} // namespace

void StringStream<Material::MaterialProperties>::toString(Material::MaterialProperties const& value, String& text)
{
    EnumerationText::Append(PropertyNames, static_cast<std::int64_t>(value), text);
}

// Text that can't be read leaves the value as it was, so the caller should set it beforehand.
void StringStream<Material::MaterialProperties>::fromString(String const& text, Material::MaterialProperties& value)
{
    std::int64_t number = 0;
    if (EnumerationText::Read(PropertyNames, text, 0, 255, number))
        value = static_cast<Material::MaterialProperties>(number);
}

void StringStream<Material::MaterialProperties>::toDisplayString(Material::MaterialProperties const& value,
                                                                 TranslatedString& display)
{
    EnumerationText::Display(PropertyNames, static_cast<std::int64_t>(value), display);
}

String Material::colorChannel() const
{
    String name;
    if (m_record)
        m_record->readCell(PropertyCell(COLOR_CHANNEL), name);
    return name;
}

// The default is loaded first and stays when the record or the cell's value is missing.
RGBColor Material::rampColor(MaterialProperties property) const
{
    RGBColor color = DefaultRampColor(property);
    if (m_record)
        m_record->readCell(PropertyCell(property), color);
    return color;
}

double Material::rampValue(MaterialProperties property) const
{
    double value = DefaultRampValue(property);
    if (m_record)
        m_record->readCell(PropertyCell(property), value);
    return value;
}

// Gives the default's text for a property that isn't stored, and does so without a record too.
// False means the property has no text form, and text is then empty because it is cleared first.
bool Material::propertyText(MaterialProperties property, String& text) const
{
    text = String();
    unsigned const cell = PropertyCell(property);
    switch (TypeOf(property))
    {
    case ValueType::BOOL:
    {
        bool value = NumericDefault(property) != 0.0;
        if (m_record)
            m_record->readCell(cell, value);
        StringStream<bool>::toString(value, text);
        return true;
    }
    case ValueType::COLOR:
    {
        // Layer colours are numbered above the ramp colours, so one comparison tells them apart. A
        // layer without a colour yields the text of the empty colour.
        RGBColor value = property >= UV_COLOR ? getUVColor(UVType(property - UV_COLOR)) : rampColor(property);
        StringStream<RGBColor>::toString(value, text);
        return true;
    }
    case ValueType::DOUBLE:
    case ValueType::FLOAT:
    {
        // Layer intensities have the highest numbers among these properties and default to 1.0,
        // which NumericDefault doesn't know.
        double value = property >= UV_INTENSITY ? 1.0 : NumericDefault(property);
        if (m_record)
            m_record->readCell(cell, value);
        // A float such as 0.1 becomes 0.10000000149 when widened to double, so it is narrowed
        // again before printing to keep the extra digits out of the text.
        if (TypeOf(property) == ValueType::FLOAT)
            StringStream<float>::toString(static_cast<float>(value), text);
        else
            StringStream<double>::toString(value, text);
        return true;
    }
    case ValueType::UNSIGNED:
    {
        std::uint32_t value = 0;
        if (m_record)
            m_record->readCell(cell, value);
        StringStream<unsigned>::toString(value, text);
        return true;
    }
    case ValueType::INTEGER:
    {
        std::int32_t value = 0;
        if (m_record)
            m_record->readCell(cell, value);
        StringStream<int>::toString(value, text);
        return true;
    }
    case ValueType::VECTOR4:
    {
        Vector<4, double> const values = gridValues();
        // Writes the components with bare commas between them, the form that setPropertyText
        // splits again.
        for (unsigned c = 0; c < 4; ++c)
        {
            if (c > 0)
                text.append(",");
            String part;
            StringStream<double>::toString(values[c], part);
            text.append(part);
        }
        return true;
    }
    case ValueType::TEXT:
        text = colorChannel();
        return true;
    default:
        return false;
    }
}

// True means that the property has a text form and was written, not that the text could be read.
// Unreadable text gives false for a flag and NaN for a floating-point number, while colours and
// integers start from their present value. The modified time isn't updated here.
bool Material::setPropertyText(MaterialProperties property, String const& text) const
{
    if (!m_record)
        return false;
    unsigned const cell = PropertyCell(property);
    switch (TypeOf(property))
    {
    case ValueType::BOOL:
    {
        bool value = false;
        StringStream<bool>::fromString(text, value);
        m_record->writeCell(cell, value);
        return true;
    }
    case ValueType::COLOR:
    {
        // Starts from the colour in effect, so text that can't be read writes that same colour
        // back.
        RGBColor value = property >= UV_COLOR ? getUVColor(UVType(property - UV_COLOR)) : rampColor(property);
        StringStream<RGBColor>::fromString(text, value);
        m_record->writeCell(cell, value);
        return true;
    }
    case ValueType::DOUBLE:
    {
        // An unreadable ramp limit is stored as NaN, which cleanupMaterial later replaces by the
        // default.
        double value = std::numeric_limits<double>::quiet_NaN();
        StringStream<double>::fromString(text, value);
        m_record->writeCell(cell, value);
        return true;
    }
    case ValueType::FLOAT:
    {
        float value = std::numeric_limits<float>::quiet_NaN();
        StringStream<float>::fromString(text, value);
        m_record->writeCell(cell, value);
        return true;
    }
    case ValueType::UNSIGNED:
    {
        std::uint32_t current = 0;
        m_record->readCell(cell, current);
        unsigned value = current;
        // This property takes names such as "lines" besides numbers, so it needs the enumeration's
        // parser; the other unsigned properties are read as plain numbers.
        if (property == GRID_LINE_MODE)
        {
            // The mode's own text form (its name, or a number) as property commands carry it.
            auto mode = static_cast<GridLineMode>(value);
            StringStream<GridLineMode>::fromString(text, mode);
            value = static_cast<unsigned>(mode);
        }
        else
            StringStream<unsigned>::fromString(text, value);
        m_record->writeCell(cell, std::uint32_t(value));
        return true;
    }
    case ValueType::INTEGER:
    {
        std::int32_t current = 0;
        m_record->readCell(cell, current);
        int value = current;
        StringStream<int>::fromString(text, value);
        m_record->writeCell(cell, std::int32_t(value));
        return true;
    }
    case ValueType::VECTOR4:
    {
        // Four numbers split by commas; a missing or unreadable one is NaN.
        Vector<4, double> values = Vector<4, double>::Filled(std::numeric_limits<double>::quiet_NaN());
        // For "1,2" the first pass reads "1" and moves start to 2, the second finds no comma,
        // reads "2" and moves start to 4. That is past the size of 3, so the loop ends and the
        // last two values stay NaN. Text after a fourth comma is ignored.
        unsigned start = 0;
        for (unsigned c = 0; c < 4 && start <= text.size(); ++c)
        {
            unsigned comma = text.indexOf(',', start);
            if (comma == String::npos)
                comma = text.size();
            StringStream<double>::fromString(text.substr(start, comma), values[c]);
            start = comma + 1;
        }
        setGridValues(values);
        return true;
    }
    case ValueType::TEXT:
        m_record->writeCell(cell, text);
        return true;
    default:
        return false;
    }
}

// Looks at the image names alone, whatever the layers' modes are. hasActiveImage is the stricter
// test, which also wants the mode to be IMAGE.
bool Material::hasImageData() const
{
    ImageFactory const& store = ImageFactory::DefaultFactory();
    for (unsigned type = 0; type < UVTypeCount; ++type)
    {
        String const name = getUVImage(UVType(type));
        if (!name.isEmpty() && store.hasImage(name))
            return true;
    }
    return false;
}

// Clears image names that the store doesn't know and puts defaults in place of NaN ramp limits.
// The modified time moves just when something was repaired, so running it on a sound material
// doesn't mark it as changed.
void Material::cleanupMaterial() const
{
    if (!m_record)
        return;
    bool changed = false;
    ImageFactory const& store = ImageFactory::DefaultFactory();
    for (unsigned type = 0; type < UVTypeCount; ++type)
    {
        String const name = getUVImage(UVType(type));
        if (!name.isEmpty() && !store.hasImage(name))
        {
            setUVImage(UVType(type), String());
            changed = true;
        }
    }
    for (MaterialProperties property : {MINIMUM_VALUE, MIDDLE_VALUE, MAXIMUM_VALUE})
    {
        double value = 0.0;
        // The result of readCell is tested as well, so a limit without a stored value isn't
        // written.
        if (m_record->readCell(PropertyCell(property), value) && std::isnan(value))
        {
            m_record->writeCell(PropertyCell(property), DefaultRampValue(property));
            changed = true;
        }
    }
    if (changed)
        updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO

// --- UV colours, textures and look -----------------------------------------------------------------------

namespace KALTO
{
namespace
{
/// The colour that means "no colour".
constexpr RGBColor EmptyMaterialColor = RGBColor::CreateRGBA32BitColor(0xFFFFFE00u);

// Guards both uses of the type as a number: as an offset to a cell and as a shift count in
// isSupportedByShadingModel.
bool ValidUVType(UVType type)
{
    return static_cast<unsigned>(type) < UVTypeCount;
}

/// The UV types each shading model draws with, one bit per type. Gouraud shading takes its specular and
/// ambient light from the diffuse layer; the unlit models use the diffuse and opacity layers only.
std::uint32_t SupportedUVTypes(std::uint32_t model)
{
    // The bit positions are the UVType numbers, because isSupportedByShadingModel shifts by the
    // type.
    constexpr std::uint32_t diffuse = 1u << 0, specular = 1u << 1, ambient = 1u << 2, emissive = 1u << 3,
                            normal = 1u << 4, bump = 1u << 5, opacity = 1u << 6;
    switch (Material::ShadingModel(model))
    {
    case Material::ShadingModel::CONSTANT:
    case Material::ShadingModel::GOURAUD:
    case Material::ShadingModel::NORMALS:
    case Material::ShadingModel::DEPTH:
        return diffuse | opacity;
    case Material::ShadingModel::FLAT:
    case Material::ShadingModel::TOON:
        return diffuse | ambient | emissive | opacity;
    // The remaining models, and numbers outside the enumeration, are given the full set of layers.
    default:
        return diffuse | specular | ambient | emissive | normal | bump | opacity;
    }
}

// These numbers are what the shading model cell holds, so renumbering an entry would change the
// meaning of stored materials. The same goes for the three tables that follow.
constexpr EnumerationText::Name ShadingModelNames[] = {
    {0, "constant", "Constant"},
    {1, "gouraud", "Gouraud"},
    {2, "phong", "Phong"},
    {3, "blinn", "Blinn"},
    {4, "flat", "Flat"},
    {5, "toon", "Toon"},
    {6, "oren_nayar", "Oren-Nayar"},
    {7, "minnaert", "Minnaert"},
    {8, "cook_torrance", "Cook-Torrance"},
    {9, "fresnel", "Fresnel"},
    {10, "physical", "Physically Based"},
    {11, "normals", "Normals"},
    {12, "depth", "Depth"},
};
constexpr EnumerationText::Name TextureCoordModeNames[] = {
    {0, "vertex", "Vertex"},       {1, "planar", "Planar"}, {2, "cylindrical", "Cylindrical"},
    {3, "spherical", "Spherical"}, {4, "cubic", "Cubic"},   {5, "geographic", "Geographic"},
};
constexpr EnumerationText::Name TileTextureModeNames[] = {
    {0, "repeat", "Repeat"},
    {1, "mirrored_repeat", "Mirrored Repeat"},
    {2, "clamp_to_edge", "Clamp to Edge"},
    {3, "clamp_to_border", "Clamp to Border"},
    {4, "mirror_clamp_to_edge", "Mirror and Clamp to Edge"},
};
constexpr EnumerationText::Name GridLineModeNames[] = {
    {0, "none", "None"},
    {1, "lines", "Lines"},
    {2, "solid", "Solid"},
};
} // namespace

// Generates the three text functions of an enumeration, whose bodies differ just in the name table
// and the accepted range of numbers. Text that can't be read leaves the value unchanged.
#define KALTO_MATERIAL_ENUM_TEXT_IMPL(E, NAMES, LOWEST, HIGHEST)                                                       \
    void StringStream<E>::toString(E const& value, String& text)                                                       \
    {                                                                                                                  \
        EnumerationText::Append(NAMES, static_cast<std::int64_t>(value), text);                                        \
    }                                                                                                                  \
    void StringStream<E>::fromString(String const& text, E& value)                                                     \
    {                                                                                                                  \
        std::int64_t number = 0;                                                                                       \
        if (EnumerationText::Read(NAMES, text, LOWEST, HIGHEST, number))                                               \
            value = static_cast<E>(number);                                                                            \
    }                                                                                                                  \
    void StringStream<E>::toDisplayString(E const& value, TranslatedString& display)                                   \
    {                                                                                                                  \
        EnumerationText::Display(NAMES, static_cast<std::int64_t>(value), display);                                    \
    }
// The ranges follow the cells: the texture coordinate mode is stored as a signed 32-bit number,
// the other three as unsigned ones.
KALTO_MATERIAL_ENUM_TEXT_IMPL(Material::ShadingModel, ShadingModelNames, 0, 4294967295ll)
KALTO_MATERIAL_ENUM_TEXT_IMPL(Material::TextureCoordMode, TextureCoordModeNames, -2147483648ll, 2147483647ll)
KALTO_MATERIAL_ENUM_TEXT_IMPL(Material::TileTextureMode, TileTextureModeNames, 0, 4294967295ll)
KALTO_MATERIAL_ENUM_TEXT_IMPL(Material::GridLineMode, GridLineModeNames, 0, 4294967295ll)
#undef KALTO_MATERIAL_ENUM_TEXT_IMPL

bool Material::isSupportedByShadingModel(UVType type) const
{
    // The validity test has to come first, since shifting a 32-bit value by 32 or more is
    // undefined.
    return ValidUVType(type) && (SupportedUVTypes(shadingModel()) & (1u << static_cast<unsigned>(type))) != 0;
}

// Returns the empty colour for an unset layer, a missing record or a type out of range. hasUVColor
// relies on this.
RGBColor Material::getUVColor(UVType type) const
{
    RGBColor color = EmptyMaterialColor;
    if (m_record && ValidUVType(type))
        m_record->readCell(PropertyCell(UV_COLOR + static_cast<unsigned>(type)), color);
    return color;
}

void Material::setUVColor(UVType type, RGBColor const& color) const
{
    if (m_record && ValidUVType(type))
        m_record->writeCell(PropertyCell(UV_COLOR + static_cast<unsigned>(type)), color);
}

// A layer whose stored colour is the empty one counts as having none, just like a layer that
// wasn't written.
bool Material::hasUVColor(UVType type) const
{
    return getUVColor(type) != EmptyMaterialColor;
}

// Returns 1 for an unset layer, so a result of 1 doesn't show whether an intensity is stored;
// hasUVIntensity tells that.
float Material::getUVIntensity(UVType type) const
{
    float intensity = 1.0f;
    if (m_record && ValidUVType(type))
        m_record->readCell(PropertyCell(UV_INTENSITY + static_cast<unsigned>(type)), intensity);
    return intensity;
}

void Material::setUVIntensity(UVType type, float intensity) const
{
    if (m_record && ValidUVType(type))
        m_record->writeCell(PropertyCell(UV_INTENSITY + static_cast<unsigned>(type)), intensity);
}

bool Material::hasUVIntensity(UVType type) const
{
    // Starts as NaN instead of the usual 1, so an unset cell can be told from a stored 1. A stored
    // NaN or infinity also counts as none.
    float intensity = std::numeric_limits<float>::quiet_NaN();
    if (m_record && ValidUVType(type))
        m_record->readCell(PropertyCell(UV_INTENSITY + static_cast<unsigned>(type)), intensity);
    return std::isfinite(intensity);
}

// Three things must hold: the mode is IMAGE, a name is set, and the store has that image. A name
// left over from an earlier mode therefore doesn't count.
bool Material::hasActiveUVImage(UVType type) const
{
    if (uvMode(type) != UVMode::IMAGE)
        return false;
    String const name = getUVImage(type);
    return !name.isEmpty() && ImageFactory::DefaultFactory().hasImage(name);
}

bool Material::hasActiveImage() const
{
    for (unsigned type = 0; type < UVTypeCount; ++type)
        if (hasActiveUVImage(UVType(type)))
            return true;
    return false;
}

// True for an opacity below 1 or an opacity layer with a mode other than NONE. A NaN opacity,
// which setPropertyText stores for unreadable text, fails the comparison and doesn't make the
// material see-through by itself.
bool Material::hasOpacity() const
{
    if (!m_record)
        return false;
    float opacity = 1.0f;
    m_record->readCell(PropertyCell(OPACITY), opacity);
    return opacity < 1.0f || uvMode(UVType::OPACITY) != UVMode::NONE;
}

// Has three entries in ramp order, low to high, with the default colours where none are stored.
Buffer<RGBColor> Material::palette() const
{
    Buffer<RGBColor> colors;
    for (MaterialProperties property : {MINIMUM_COLOR, MIDDLE_COLOR, MAXIMUM_COLOR})
        colors.add(rampColor(property));
    return colors;
}

// Reduces a layer to one colour, taken from the material or from the model according to the mode.
// Modes without a single colour, such as IMAGE, give the background.
RGBColor Material::constantColor(Model const& model, RGBColor const& background, UVType type) const
{
    RGBColor color = EmptyMaterialColor;
    switch (uvMode(type))
    {
    case UVMode::SOLID_COLOR:
        color = getUVColor(type);
        break;
    case UVMode::BY_ENTITY:
        color = model.customModelColor(2);
        break;
    case UVMode::BY_LAYER:
        color = model.customModelColor(3);
        break;
    default:
        break;
    }
    // This also covers a colour mode whose source has no colour, so the empty colour comes back
    // just when the background itself is empty.
    return color == EmptyMaterialColor ? background : color;
}

Material::TextureCoordMode Material::getTextureCoordinateMode() const
{
    std::int32_t mode = 0;
    if (m_record)
        m_record->readCell(PropertyCell(TEXTURE_COORDINATE_MODE), mode);
    return TextureCoordMode(mode);
}

void Material::setTextureCoordinateMode(TextureCoordMode mode) const
{
    if (m_record)
        m_record->writeCell(PropertyCell(TEXTURE_COORDINATE_MODE), static_cast<std::int32_t>(mode));
}

// The x, y and z modes have neighbouring cells, so the axis is added to the first one's number. An
// unset axis gives 0, repeat.
Vector<3, Material::TileTextureMode> Material::getTileTextureMode() const
{
    Vector<3, TileTextureMode> modes;
    for (unsigned axis = 0; axis < 3; ++axis)
    {
        std::uint32_t mode = 0;
        if (m_record)
            m_record->readCell(PropertyCell(TILE_MODE_X + axis), mode);
        modes[axis] = TileTextureMode(mode);
    }
    return modes;
}

void Material::setTileTextureMode(Vector<3, TileTextureMode> const& modes) const
{
    if (!m_record)
        return;
    for (unsigned axis = 0; axis < 3; ++axis)
        m_record->writeCell(PropertyCell(TILE_MODE_X + axis), static_cast<std::uint32_t>(modes[axis]));
}

PrimitiveProperty Material::defaultRenderProperty() const
{
    // A wireframe material still draws its model's faces, as lines: the renderer draws the solid slot's faces
    // edge by edge.
    Model const parent = getParent();
    // The material counts as a line material just when its parent uses it for lines and not for
    // solids as well. A material in both slots, in neither, or without a parent gives SOLID.
    if (parent.isValid() && parent.getMaterial(PrimitiveProperty::LINES) == *this &&
        parent.getMaterial(PrimitiveProperty::SOLID) != *this)
        return PrimitiveProperty::LINES;
    return PrimitiveProperty::SOLID;
}

bool Material::isListedInGalleries() const
{
    // The cell stores the opposite, whether the material is hidden, so the getter and the setter
    // both negate.
    return isValid() && !getProperty<bool>(gallery_hidden_cell);
}

void Material::setListedInGalleries(bool listed) const
{
    if (isValid())
        setProperty(gallery_hidden_cell, !listed);
}

// Tries the translated name, then the name of the diffuse image, and ends with a fixed word, so
// the result isn't empty.
String Material::appearanceName() const
{
    TranslatedString name;
    getProperty(DesignObjectBase::name_cell, name);
    if (!name.translation().isEmpty())
        return name.translation();
    String const image = getUVImage(UVType::DIFFUSE);
    return image.isEmpty() ? String("Material") : image;
}

// Overwrites the properties below and leaves the rest as they are. A diffuse image keeps its name,
// but it stops being active because the layer's mode becomes SOLID_COLOR.
void Material::setupAsDefault() const
{
    if (!m_record)
        return;
    setShadingModel(ShadingModel::GOURAUD);
    setUVMode(UVType::DIFFUSE, UVMode::SOLID_COLOR);
    setUVColor(UVType::DIFFUSE, RGBColor(192, 192, 192));
    setUVMode(UVType::SPECULAR, UVMode::SOLID_COLOR);
    setUVColor(UVType::SPECULAR, RGBColor(0, 0, 0));
    setUVMode(UVType::AMBIENT, UVMode::SOLID_COLOR);
    setUVColor(UVType::AMBIENT, RGBColor(128, 128, 128));
    m_record->writeCell(PropertyCell(OPACITY), 1.0f);
    m_record->writeCell(PropertyCell(TWO_SIDED), false);
    m_record->writeCell(PropertyCell(WIREFRAME), false);
    updateModifiedTime(Time::SystemTime());
}

// The components start as NaN, so a material without stored grid values returns four NaNs, which
// propertyText prints as they are.
Vector<4, double> Material::gridValues() const
{
    Vector<4, double> values = Vector<4, double>::Filled(std::numeric_limits<double>::quiet_NaN());
    if (m_record)
        m_record->readCellComponents(PropertyCell(GRID_VALUES), values.data(), 4);
    return values;
}

void Material::setGridValues(Vector<4, double> const& values) const
{
    if (m_record)
        m_record->writeCellComponents(PropertyCell(GRID_VALUES), MaterialDouble4, values.data(), 4);
}
} // namespace KALTO

// --- Material cells in the property table --------------------------------------------------------------

namespace KALTO::PropertyCells
{
// Gives the column type for a cell number within the 100 numbers from property_cell_base. A false
// result leaves type untouched. The types have to match what the accessors above write, so a
// change to one needs the same change in the other.
bool MaterialCellType(unsigned number, TypeInfo& type) noexcept
{
    if (number < Material::property_cell_base || number >= Material::property_cell_base + 100)
        return false;
    unsigned const property = number - Material::property_cell_base;
    // Layer modes and images are settled before TypeOf is asked, because they have no text form
    // and it reports NONE for them. setUVMode writes the mode as one byte, hence UInt8.
    if (property >= Material::UV_MODE && property < Material::UV_MODE + UVTypeCount)
    {
        type = ColumnTypes::UInt8;
        return true;
    }
    if (property >= Material::UV_IMAGE && property < Material::UV_IMAGE + UVTypeCount)
    {
        type = ColumnTypes::Text;
        return true;
    }
    switch (TypeOf(property))
    {
    case ValueType::BOOL:
        type = ColumnTypes::Bool;
        return true;
    case ValueType::COLOR:
        type = ColumnTypes::Color;
        return true;
    case ValueType::DOUBLE:
        type = ColumnTypes::Double;
        return true;
    case ValueType::FLOAT:
        type = ColumnTypes::Float;
        return true;
    case ValueType::UNSIGNED:
        type = ColumnTypes::UInt32;
        return true;
    case ValueType::INTEGER:
        type = ColumnTypes::Int32;
        return true;
    case ValueType::VECTOR4:
        type = MaterialDouble4;
        return true;
    case ValueType::TEXT:
        type = ColumnTypes::Text;
        return true;
    default:
        return false;
    }
}

// Supplies a default for cells that hold a flag or a floating-point number, with flags as 0 or 1:
// WRITE_DEPTH gives 1.0. Other cells return false and leave value untouched.
bool MaterialCellDefault(unsigned number, double& value) noexcept
{
    if (number < Material::property_cell_base || number >= Material::property_cell_base + 100)
        return false;
    unsigned const property = number - Material::property_cell_base;
    // Handled first because NumericDefault would give 0 for an intensity, while getUVIntensity and
    // propertyText use 1.
    if (property >= Material::UV_INTENSITY && property < Material::UV_INTENSITY + UVTypeCount)
    {
        value = 1.0;
        return true;
    }
    ValueType const type = TypeOf(property);
    // Colours, texts, integers and the grid values have no default that this function reports,
    // even though some getters fall back to one of their own.
    if (type != ValueType::BOOL && type != ValueType::DOUBLE && type != ValueType::FLOAT)
        return false;
    value = NumericDefault(property);
    return true;
}
} // namespace KALTO::PropertyCells
