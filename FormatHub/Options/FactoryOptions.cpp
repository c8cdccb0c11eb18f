/*
 * Keeps the settings of an import or export, stores them under named INI keys and applies them to
 * a model. getINI ties each key to the member itself, so reading a file fills this object directly
 * and the object has to outlive the factory's use of those options. The column list has no key of
 * its own: prepareForINI flattens it into parameters_text before writing, and finishReadingINI
 * rebuilds it after reading. The mode arrays, indexed by vertex property or geometry kind, answer
 * the use, generate and precision questions, and postProcess follows them when it deletes
 * geometries or computes missing vertex data.
 */
#include "FormatHub/Options/FactoryOptions.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Logging/LogPtr.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"
#include "Base/Settings/PasswordINIOption.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Types/NormalMode.h"
#include "Outside/Design/Types/UVType.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace KALTO
{
ApplicationOption<bool> FactoryOptions::DefaultExportOnlyVisible(
    TranslatedString(Translator::DefaultLabel("Factory Options"), "Factory Options"),
    TranslatedString(Translator::DefaultLabel("Select Visible For Export"), "Select Visible For Export"), true);

namespace
{
// Combined property numbers of the model flags that post-processing sets (listed in trees, locked).
constexpr unsigned TreeVisibleProperty = 56;
constexpr unsigned LockedProperty = 47;

// The same English text serves as the label and as the text, so a changed wording also changes the
// label.
TranslatedString Message(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Does nothing without a valid progress, so postProcess can announce its steps without checking
// first.
void Tell(ProgressInfo& progress, char const* english)
{
    if (progress.isValid())
        progress.addMessage(Message(english), 10);
}

// The key that masks passwords where no option names its own.
String PasswordKey(String const& own)
{
    // An option's own key wins over the application-wide one. Reading has to arrive at the same
    // key as writing did, or the masked text cannot be turned back into the password.
    if (!own.isEmpty())
        return own;
    String key = GenericOptionGroup::password_storage_key.value.get();
    // An empty key would mean this run's random key, which no later run could undo.
    return key.isEmpty() ? GenericOptionGroup::password_storage_key.defaultValue() : key;
}

// A password kept as a plain text: stored masked, read masked or (older files) clear, logged as "****".
class MaskedTextOption : public INIOption
{
  public:
    // Keeps the address of the password but its own copy of the key, so a later change of the
    // application-wide key does not reach options already made.
    MaskedTextOption(String& value, String key) : m_value(&value), m_key(std::move(key)) { setSecret(true); }

    void setFromINIString(String& text) override
    {
        // Undoes the steps of toINIString in reverse: first the INI conversion, then the masking.
        INIFactory::ConvertFromINIString(text);
        // An empty entry leaves the present password alone; setFromBinary differs, as an empty
        // record there clears it.
        if (!text.isEmpty())
            *m_value = PasswordINIOption::Unmask(text, m_key);
    }
    String toINIString() const override
    {
        // An empty password is stored as an empty text, not as a masked one, so that reading can
        // tell that there is none.
        if (m_value->isEmpty())
            return String();
        // Masking comes before the INI conversion, so whatever characters the mask produces are
        // converted for the file as well.
        String text = PasswordINIOption::Mask(*m_value, m_key);
        INIFactory::ConvertToINIString(text);
        return text;
    }
    void writeBinary(std::FILE* stream) const override
    {
        // The record holds the masked bytes without the INI conversion, because its length is
        // stored rather than marked by characters in the text.
        String const text = m_value->isEmpty() ? String() : PasswordINIOption::Mask(*m_value, m_key);
        INIBinary::WriteRecord(stream, text.c_str(), static_cast<std::uint32_t>(text.size()));
    }
    void setFromBinary(unsigned char const* bytes, std::uint32_t length) override
    {
        // The length sets the end of the text, since writeBinary stores size() bytes and no
        // terminator.
        String text(reinterpret_cast<char const*>(bytes), length);
        *m_value = text.isEmpty() ? String() : PasswordINIOption::Unmask(text, m_key);
    }
    // The clone points to the same password, so setting either one changes the same string.
    INIOption* clone() const override { return new MaskedTextOption(*this); }

  private:
    // Not owned; the string must live as long as this option and its clones.
    String* m_value;
    String m_key;
};

// The transform as its sixteen values in storage order, separated by commas. A text that does not hold
// exactly sixteen numbers leaves the transform as it was.
class TransformOption : public INIOption
{
  public:
    // Keeps the address, so the matrix has to outlive the option and its clones.
    explicit TransformOption(Matrix<double, 4, 4>& value) : m_value(&value) {}

    void setFromINIString(String& text) override
    {
        INIFactory::ConvertFromINIString(text);
        Buffer<String> const parts = text.splitString(',', true);
        if (parts.size() != 16)
            return;
        // Values go into a copy first. If the twelfth number is bad, the eleven before it are
        // dropped with the copy and the bound transform stays whole.
        Matrix<double, 4, 4> read = *m_value;
        for (unsigned i = 0; i < 16; ++i)
        {
            char const* end = nullptr;
            String part = parts[i];
            // Allows blanks around the commas, as in "1, 0, 0"; a blank left at the end of a part
            // would otherwise fail the check for trailing characters below.
            part.trimWhiteSpace();
            read[i] = StringStream<double>::Parse(part.c_str(), &end, std::nan(""));
            // The number has to use up the whole part: "1.5x" stops at the x and rejects the
            // entire text. The test for an empty part is needed on its own, because there the end
            // may already be the terminator.
            if (part.isEmpty() || end == nullptr || *end != '\0')
                return;
        }
        *m_value = read;
    }
    String toINIString() const override
    {
        // Needs no INI conversion before returning, unlike the password text, as it consists of
        // numbers and commas.
        String text;
        for (unsigned i = 0; i < 16; ++i)
        {
            if (i)
                text += ",";
            StringStream<double>::toString((*m_value)[i], text);
        }
        return text;
    }
    void writeBinary(std::FILE* stream) const override
    {
        // Raw doubles in storage order, 16 x 8 = 128 bytes, with no rounding through text.
        INIBinary::WriteRecord(stream, m_value->data(), sizeof(double) * 16);
    }
    void setFromBinary(unsigned char const* bytes, std::uint32_t length) override
    {
        // A record of any other length is ignored, which keeps the copy within both buffers.
        if (length == sizeof(double) * 16)
            std::memcpy(m_value->data(), bytes, length);
    }
    // As with the password option, the clone refers to the same matrix.
    INIOption* clone() const override { return new TransformOption(*this); }

  private:
    Matrix<double, 4, 4>* m_value;
};

// Ties the key to the member and not to a copy of its value; finishReadingINI depends on this when
// it finds the text just read in parameters_text.
template <class T> void Bind(INIFactory& factory, char const* key, T& value)
{
    factory.addINIOption(key, new INIFactory::INIObject<T>(value));
}

// Exact comparison without a tolerance: sizes that differ in the last bit count as different, and
// a NaN is unequal even to itself.
bool SameFloat(float a, float b)
{
    return a == b;
}

// The categories operator== looks at; temperature has an accessor of its own and is compared
// separately there.
constexpr UnitCategory ComparedUnits[] = {UnitCategory::ANGLE,      UnitCategory::ORIENTATION,  UnitCategory::DISTANCE,
                                          UnitCategory::COORDINATE, UnitCategory::SURFACE_AREA, UnitCategory::VOLUME};
} // namespace

FactoryOptions::FactoryOptions() : INIInterface(File())
{
    for (char const* type :
         {"scanner", "bounding_box", "grips_model", "camera", "tarnby_model", "deployment_models", "calibration_ring",
          "text", "brask_scanner", "quill_scanner", "qt_bounding_box", "station_decoration", "image_model"})
        model_types.add(String(type));
    default_color = ACIColor(9).getRBGAColor();
    // With every mode at plain INCLUDE, new options make canPostProcessVertices return false, and
    // postProcess deletes and generates nothing until a mode is changed.
    for (IncludeProperties& mode : vertex_modes)
        mode = IncludeProperties::INCLUDE;
    for (IncludeProperties& mode : geometry_modes)
        mode = IncludeProperties::INCLUDE;
    // The user's application setting can only switch the prompt on; when it is off, the member's
    // initial value stays.
    if (FileAndFolderOptions::default_import_georeference.value.get())
        geo_reference_behavior = GeoReferenceProperties::PROMPT_USER;
    setToDefaultUnits();
}

// The bases, containers and units are copied here, the remaining members by copyFrom, which the
// assignment shares. A new plain member belongs in copyFrom, or both kinds of copy will miss it.
FactoryOptions::FactoryOptions(FactoryOptions const& other)
    : INIInterface(other), AsciiOptions(other), model_types(other.model_types), option_groups(other.option_groups),
      units(other.units)
{
    copyFrom(other);
}

FactoryOptions& FactoryOptions::operator=(FactoryOptions const& other)
{
    if (this == &other)
        return *this;
    INIInterface::operator=(other);
    // Brings over the columns, their types and the delimiter rules, which is why copyFrom does not
    // mention them.
    AsciiOptions::operator=(other);
    model_types = other.model_types;
    option_groups = other.option_groups;
    units = other.units;
    copyFrom(other);
    return *this;
}

FactoryOptions::~FactoryOptions() = default;

void FactoryOptions::copyFrom(FactoryOptions const& o)
{
    transform = o.transform;
    name = o.name;
    icon = o.icon;
    user_password = o.user_password;
    owner_password = o.owner_password;
    normal_generation_mode = o.normal_generation_mode;
    normal_smooth_angle = o.normal_smooth_angle;
    wind_triangles = o.wind_triangles;
    default_color = o.default_color;
    default_coord_projection = o.default_coord_projection;
    default_point_size = o.default_point_size;
    default_line_thickness = o.default_line_thickness;
    default_mesh_thickness = o.default_mesh_thickness;
    compression_mode = o.compression_mode;
    duplicate_name_behavior = o.duplicate_name_behavior;
    duplicate_uuid_behavior = o.duplicate_uuid_behavior;
    geo_reference_behavior = o.geo_reference_behavior;
    flatten_model = o.flatten_model;
    center_model = o.center_model;
    multithread = o.multithread;
    tree_is_visible = o.tree_is_visible;
    application_locked = o.application_locked;
    convert_degenerates = o.convert_degenerates;
    optimize_meshes = o.optimize_meshes;
    combine_mesh_instances = o.combine_mesh_instances;
    optimize_model_heirarchy = o.optimize_model_heirarchy;
    find_invalid_data = o.find_invalid_data;
    join_identical_vertices = o.join_identical_vertices;
    fix_inward_normals = o.fix_inward_normals;
    generate_UV_mappings = o.generate_UV_mappings;
    generate_trees = o.generate_trees;
    flip_UV_coordinates = o.flip_UV_coordinates;
    ignore_invisible = o.ignore_invisible;
    two_sided = o.two_sided;
    wireframe = o.wireframe;
    triangulate = o.triangulate;
    validitate_geometry = o.validitate_geometry;
    preserve_high_precision_values = o.preserve_high_precision_values;
    use_cameras = o.use_cameras;
    is_auto_save = o.is_auto_save;
    // sizeof gives the size of the whole array because the members are real arrays; with a pointer
    // it would copy only a few modes.
    std::memcpy(vertex_modes, o.vertex_modes, sizeof(vertex_modes));
    std::memcpy(geometry_modes, o.geometry_modes, sizeof(geometry_modes));
    parameters_text = o.parameters_text;
}

// Compares settings rather than every member: parameters_text is left out as it is only the stored
// form of parameters, and options that differ just in multithread or is_auto_save are equal.
bool FactoryOptions::operator==(FactoryOptions const& o) const
{
    // With equal counts, finding each group of this object in the other proves that both have the
    // same names, so no second pass the other way is needed.
    if (option_groups.size() != o.option_groups.size())
        return false;
    for (auto const& [group_name, group] : option_groups)
    {
        auto const found = o.option_groups.find(group_name);
        if (found == o.option_groups.end() || group != found->second)
            return false;
    }
    if (normal_generation_mode != o.normal_generation_mode || model_types != o.model_types ||
        wind_triangles != o.wind_triangles || !SameFloat(default_point_size, o.default_point_size) ||
        !SameFloat(default_line_thickness, o.default_line_thickness) ||
        !SameFloat(default_mesh_thickness, o.default_mesh_thickness) || !(default_color == o.default_color))
        return false;
    if (flatten_model != o.flatten_model || center_model != o.center_model || triangulate != o.triangulate ||
        convert_degenerates != o.convert_degenerates || optimize_meshes != o.optimize_meshes ||
        combine_mesh_instances != o.combine_mesh_instances || optimize_model_heirarchy != o.optimize_model_heirarchy ||
        find_invalid_data != o.find_invalid_data || join_identical_vertices != o.join_identical_vertices ||
        generate_UV_mappings != o.generate_UV_mappings || generate_trees != o.generate_trees ||
        fix_inward_normals != o.fix_inward_normals || flip_UV_coordinates != o.flip_UV_coordinates ||
        two_sided != o.two_sided || wireframe != o.wireframe || ignore_invisible != o.ignore_invisible ||
        validitate_geometry != o.validitate_geometry)
        return false;
    // Compares the chosen unit of each category, not the unit managers themselves.
    for (UnitCategory category : ComparedUnits)
        if (units.unit(category).get() != o.units.unit(category).get())
            return false;
    if (units.temperatureUnit().get() != o.units.temperatureUnit().get())
        return false;
    if (icon != o.icon || name != o.name || geo_reference_behavior != o.geo_reference_behavior ||
        preserve_high_precision_values != o.preserve_high_precision_values ||
        !(default_coord_projection == o.default_coord_projection) ||
        std::memcmp(vertex_modes, o.vertex_modes, sizeof(vertex_modes)) != 0 ||
        std::memcmp(geometry_modes, o.geometry_modes, sizeof(geometry_modes)) != 0 ||
        user_password != o.user_password || owner_password != o.owner_password ||
        compression_mode != o.compression_mode)
        return false;
    // Element by element and exact, so a NaN in either transform makes the options unequal.
    for (unsigned i = 0; i < 16; ++i)
        if (!(transform[i] == o.transform[i]))
            return false;
    return ignore_white_space == o.ignore_white_space && delimiter == o.delimiter && start_line == o.start_line &&
           end_line == o.end_line && extra_ids == o.extra_ids && parameter_types == o.parameter_types &&
           parameters == o.parameters && max_decimals == o.max_decimals && write_header == o.write_header &&
           min_decimals == o.min_decimals && remove_delimiter_data == o.remove_delimiter_data;
}

// The same keys serve for writing and reading, so renaming one means that values stored under the
// old name are no longer found. Units register their own entries first.
void FactoryOptions::getINI(INIFactory& factory)
{
    units.getINI(factory);
    for (auto& [group_name, group] : option_groups)
    {
        // Dictionary values are reached through the iterator's value().
        GenericOptionGroup& bound = option_groups.at(group_name);
        for (String const& option_name : bound.order())
        {
            // options() gives read-only access, but reading a file has to write into option.value,
            // so the const is cast away. The option must stay in its group while the factory uses
            // it.
            GenericOption& option = const_cast<GenericOption&>(*bound.options().at(option_name));
            // Option "scale" of group "mesh" gets the key "mesh:scale", so equal option names in
            // different groups stay apart.
            String const key = group_name + ":" + option_name;
            if (option.is_password)
                factory.addINIOption(key, new PasswordINIOption(option.value, PasswordKey(option.password_key)));
            else
                factory.addINIOption(key, new INIFactory::INIObject<String>(option.value));
        }
        (void)group;
    }
    factory.addINIOption("transform", new TransformOption(transform));
    Bind(factory, "name", name);
    Bind(factory, "icon", icon);
    // These two passwords name no key of their own, so they are masked with the application-wide
    // one.
    factory.addINIOption("user_password", new MaskedTextOption(user_password, PasswordKey(String())));
    factory.addINIOption("owner_password", new MaskedTextOption(owner_password, PasswordKey(String())));
    Bind(factory, "normal_generation_mode", normal_generation_mode);
    Bind(factory, "normal_smooth_angle", normal_smooth_angle);
    Bind(factory, "wind_triangles", wind_triangles);
    Bind(factory, "default_color", default_color);
    Bind(factory, "default_coord_projection", default_coord_projection);
    Bind(factory, "default_point_size", default_point_size);
    Bind(factory, "default_line_thickness", default_line_thickness);
    Bind(factory, "default_mesh_thickness", default_mesh_thickness);
    Bind(factory, "compression_mode", compression_mode);
    Bind(factory, "duplicate_name_behavior", duplicate_name_behavior);
    Bind(factory, "duplicate_uuid_behavior", duplicate_uuid_behavior);
    Bind(factory, "flatten_model", flatten_model);
    Bind(factory, "center_model", center_model);
    Bind(factory, "multithread", multithread);
    Bind(factory, "geo_reference_behavior", geo_reference_behavior);
    Bind(factory, "tree_is_visible", tree_is_visible);
    Bind(factory, "application_locked", application_locked);
    Bind(factory, "convert_degenerates", convert_degenerates);
    Bind(factory, "optimize_meshes", optimize_meshes);
    Bind(factory, "combine_mesh_instances", combine_mesh_instances);
    Bind(factory, "optimize_model_heirarchy", optimize_model_heirarchy);
    Bind(factory, "find_invalid_data", find_invalid_data);
    Bind(factory, "join_identical_vertices", join_identical_vertices);
    Bind(factory, "fix_inward_normals", fix_inward_normals);
    Bind(factory, "generate_UV_mappings", generate_UV_mappings);
    Bind(factory, "generate_trees", generate_trees);
    Bind(factory, "flip_UV_coordinates", flip_UV_coordinates);
    Bind(factory, "two_sided", two_sided);
    Bind(factory, "wireframe", wireframe);
    Bind(factory, "triangulate", triangulate);
    Bind(factory, "validitate_geometry", validitate_geometry);
    Bind(factory, "preserve_high_precision_values", preserve_high_precision_values);
    Bind(factory, "use_cameras", use_cameras);
    Bind(factory, "is_auto_save", is_auto_save);
    Bind(factory, "ignore_invisible", ignore_invisible);
    // The index has to be the number of the VertexProperty, since useValue and generateValue look
    // modes up by it. The keys are not listed in index order: texture is slot 5 and color slot 4.
    Bind(factory, "vertex_position_mode", vertex_modes[0]);
    Bind(factory, "vertex_normal_mode", vertex_modes[1]);
    Bind(factory, "vertex_tangent_mode", vertex_modes[2]);
    Bind(factory, "vertex_bitangent_mode", vertex_modes[3]);
    Bind(factory, "vertex_texture_mode", vertex_modes[5]);
    Bind(factory, "vertex_color_mode", vertex_modes[4]);
    // Here too the slot is the number of the GeometryType and not the position in this list:
    // triangles use slot 2 and linework slot 1.
    Bind(factory, "points_mode", geometry_modes[0]);
    Bind(factory, "triangles_mode", geometry_modes[2]);
    Bind(factory, "linework_mode", geometry_modes[1]);
    Bind(factory, "grids_mode", geometry_modes[5]);
    Bind(factory, "convex_polygons_mode", geometry_modes[3]);
    Bind(factory, "concave_polygons_mode", geometry_modes[4]);
    Bind(factory, "block_models_mode", geometry_modes[6]);
    Bind(factory, "delimiter", delimiter);
    Bind(factory, "ignore_white_space", ignore_white_space);
    // Binds the flattened text, not the column list, so it is only current between prepareForINI
    // and finishReadingINI.
    Bind(factory, "parameters", parameters_text);
    Bind(factory, "write_header", write_header);
    Bind(factory, "remove_delimiter_data", remove_delimiter_data);
    Bind(factory, "max_decimals", max_decimals);
    Bind(factory, "min_decimals", min_decimals);
    Bind(factory, "start_line", start_line);
    Bind(factory, "end_line", end_line);
}

// Has to run before the bound options are written. Columns become "id,name" pieces joined by "|":
// ids x and y, with only x renamed to East, give "x,East|y,".
void FactoryOptions::prepareForINI(INIFactory& factory)
{
    units.prepareForINI(factory);
    // Starts from nothing, so saving twice does not append the columns a second time.
    parameters_text.clear();
    for (unsigned i = 0; i < parameters.size(); ++i)
    {
        if (i)
            parameters_text += "|";
        parameters_text += parameters[i].stringID();
        // Written even when there is no custom name, because finishReadingINI skips a piece
        // without a comma.
        parameters_text += ",";
        parameters_text += parameters[i].customDisplayName().internalValue();
    }
}

// The reverse of prepareForINI, to be run once the bound options have been read. The old columns
// are dropped and rebuilt from the text.
void FactoryOptions::finishReadingINI(INIFactory& factory)
{
    units.finishReadingINI(factory);
    parameters.clear();
    for (String const& piece : parameters_text.splitString('|', false))
    {
        // Ids hold no comma, so the first comma ends the id and the rest is the name, commas included.
        unsigned int const comma = piece.indexOf(',');
        // A piece without a comma has no recognizable id and is passed over; the other columns are
        // still read.
        if (comma == String::npos)
            continue;
        // For "x,East, local" the id is "x" and the name "East, local".
        DesignParameter parameter(piece.substr(0, comma));
        String const display = piece.substr(comma + 1);
        // An empty name means that the column had no custom one, so none is set.
        if (!display.isEmpty())
            parameter.setCustomDisplayName(TranslatedString(display));
        parameters.add(parameter);
    }
}

void FactoryOptions::setToDefaultUnits()
{
    // Assignment takes only the units that differ and tells their listeners.
    units = UnitManager::DefaultManager();
}

// Anything but IGNORE counts as used, the generating modes included. The range test comes first,
// so a number beyond the array gives false instead of reading past its end.
bool FactoryOptions::useValue(VertexProperty property) const
{
    unsigned const index = static_cast<unsigned>(property);
    return index < VertexPropertyCount && vertex_modes[index] != IncludeProperties::IGNORE;
}

bool FactoryOptions::useValue(GeometryType type) const
{
    unsigned const index = static_cast<unsigned>(type);
    return index < GeometryTypeCount && geometry_modes[index] != IncludeProperties::IGNORE;
}

// Relies on the numeric order of IncludeProperties: modes from GENERATE (3) upward count,
// INCLUDE_HP (2) does not. Renumbering the enumeration would change the answer.
bool FactoryOptions::generateValue(VertexProperty property) const
{
    unsigned const index = static_cast<unsigned>(property);
    return index < VertexPropertyCount && static_cast<unsigned>(vertex_modes[index]) >= 3;
}

// The same test by number for geometry kinds, with the same false for a kind beyond the array.
bool FactoryOptions::generateValue(GeometryType type) const
{
    unsigned const index = static_cast<unsigned>(type);
    return index < GeometryTypeCount && static_cast<unsigned>(geometry_modes[index]) >= 3;
}

namespace
{
// High precision applies to included and generated data alike, so both HP modes have to be tested.
bool HighPrecision(IncludeProperties mode)
{
    return mode == IncludeProperties::INCLUDE_HP || mode == IncludeProperties::GENERATE_HP;
}
} // namespace

bool FactoryOptions::useHighPrecision(VertexProperty property) const
{
    unsigned const index = static_cast<unsigned>(property);
    return index < VertexPropertyCount && HighPrecision(vertex_modes[index]);
}

bool FactoryOptions::useHighPrecision(GeometryType type) const
{
    unsigned const index = static_cast<unsigned>(type);
    return index < GeometryTypeCount && HighPrecision(geometry_modes[index]);
}

// True at the first mode other than plain INCLUDE, so INCLUDE_HP and IGNORE count as well. Only
// the modes decide; wind_triangles and join_identical_vertices have no influence.
bool FactoryOptions::canPostProcessVertices() const
{
    for (IncludeProperties mode : vertex_modes)
        if (mode != IncludeProperties::INCLUDE)
            return true;
    for (IncludeProperties mode : geometry_modes)
        if (mode != IncludeProperties::INCLUDE)
            return true;
    return false;
}

// Gives every geometry kind the same material, as the type is not looked at; only two_sided and
// wireframe come from these options.
void FactoryOptions::setupDefaultMaterial(GeometryType, Material& material) const
{
    material.setShadingModel(1);
    material.setUVMode(UVType(0), 2u);
    material.setUVMode(UVType(2), 1u);
    material.setUVMode(UVType(1), 1u);
    material.setUVColor(UVType(1), RGBColor(0, 0, 0));
    material.setUVColor(UVType(2), RGBColor(128, 128, 128));
    material.setProperty(Material::PropertyCell(Material::SHININESS), 1000.0f);
    material.setProperty(Material::PropertyCell(Material::TWO_SIDED), two_sided);
    material.setProperty(Material::PropertyCell(Material::WIREFRAME), wireframe);
    // Stamped last, after all the changes above.
    material.updateModifiedTime(Time::SystemTime());
}

// Works in a fixed order: flags, transform and materials, then deletions, then the geometry steps,
// each on what the one before left. The address in lock is write-locked here only around
// deletions, winding and normals.
void FactoryOptions::postProcess(Model& model, ProgressInfo& progress, void const* lock) const
{
    // Both flags are set only when they depart from the usual state; a model already hidden or
    // locked is not reset.
    if (!tree_is_visible)
        model.setProperty(TreeVisibleProperty, false);
    if (application_locked)
        model.setProperty(LockedProperty, true);
    // The options' transform is the left factor, and the order matters once rotation and
    // translation mix. A second call on the same model would apply it again.
    model.setTransform(transform * model.getTransform());
    if (wireframe)
        for (Material const& material : model.getMaterialDescendents(false))
            material.setProperty(Material::PropertyCell(Material::WIREFRAME), true);

    // Ignored geometry kinds: one deletion at a time, on a fresh list each time. Without any, and without any
    // step below, the geometries are not even listed.
    bool const ignores = std::any_of(std::begin(geometry_modes), std::end(geometry_modes),
                                     [](IncludeProperties mode) { return mode == IncludeProperties::IGNORE; });
    bool const tangents = generateValue(VertexProperty::TANGENT);
    bool const bitangents = generateValue(VertexProperty::BITANGENT);
    // Both excluded modes leave the triangles as they are, so they call for no winding step.
    bool const winds = wind_triangles != WindingMode::NO_WINDING && wind_triangles != WindingMode::KEEP_WINDING;
    // Has to name every step that follows; a new step missing from this test would be skipped
    // whenever it is the only one wanted.
    if (!ignores && !join_identical_vertices && !winds && !generateValue(VertexProperty::NORMAL) &&
        !generateValue(VertexProperty::TEXTURE) && !tangents && !bitangents)
        return;
    // The condition never changes inside the loop; it ends through the break after a pass that
    // deletes nothing. Two deletions therefore take three listings.
    while (ignores)
    {
        bool deleted = false;
        for (Geometry const& geometry : model.getGeometryDescendents(true, 4294967294u))
        {
            unsigned const type = static_cast<unsigned>(geometry.getGeometryType());
            if (type < GeometryTypeCount && geometry_modes[type] == IncludeProperties::IGNORE)
            {
                // Held for a single deletion and released before the geometries are listed again.
                WLock guard(lock);
                geometry.deleteGeometry();
                deleted = true;
                // Leaves at once, because the list was taken before the deletion and may no longer
                // match the model.
                break;
            }
        }
        if (!deleted)
            break;
    }

    // Listed only after the deletions, so the steps below do not meet a deleted geometry.
    auto const geometries = model.getGeometryDescendents(true, 4294967294u);
    // Comes before the generating steps, so that they work on the joined vertices.
    if (join_identical_vertices)
    {
        Tell(progress, "Removing Duplicate Vertices");
        for (Geometry const& geometry : geometries)
            geometry.removeDuplicateVertices(0.0, nullptr, progress);
    }
    if (winds)
    {
        // One lock spans all geometries here, unlike the deletions above.
        WLock guard(lock);
        for (Geometry const& geometry : geometries)
            geometry.setWindingMode(wind_triangles);
    }
    // Follows the winding step, as the direction of a face normal depends on the order of its
    // vertices.
    if (generateValue(VertexProperty::NORMAL))
    {
        Tell(progress, "Generating Normals");
        // Everything except FLAT becomes SMOOTH, including a number without a name that was read
        // from a settings file.
        NormalMode const mode =
            normal_generation_mode == NormalGenerationModel::FLAT ? NormalMode::FLAT : NormalMode::SMOOTH;
        WLock guard(lock);
        for (Geometry const& geometry : geometries)
            geometry.setNormalMode(mode, normal_smooth_angle, progress);
    }
    if (generateValue(VertexProperty::TEXTURE))
    {
        Tell(progress, "Calculating Texture Coordinates");
        for (Geometry const& geometry : geometries)
            geometry.calculateSmoothTextures(Vector<3, double>(0, 0, 0), 1.0);
    }
    // Runs last because a tangent space is built from normals and texture coordinates, which the
    // steps above may just have made. One call per geometry handles both requests.
    if (tangents || bitangents)
    {
        Tell(progress, "Calculating Tangent Space");
        for (Geometry const& geometry : geometries)
            geometry.calculateTangentSpace(tangents, bitangents);
    }
}
} // namespace KALTO
