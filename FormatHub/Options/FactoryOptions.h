#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Compression/CompressionMode.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Math/Angle.h"
#include "Base/Math/Matrix.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Settings/INIInterface.h"
#include "Base/Text/String.h"
#include "Base/Text/UUID.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Options/AsciiOptions.h"
#include "FormatHub/Options/FactoryOptionEnumerations.h"
#include "Outside/Design/Types/GeometryType.h"
#include "Outside/Design/Types/VertexProperty.h"
#include "Outside/Design/Types/WindingMode.h"

#include <cstdint>

namespace KALTO
{
class Material;
class Model;
class ProgressInfo;

/// Every option of one import or export, kept per format in an INI file of its own.
///
/// Invariants: `vertex_modes` has one mode per VertexProperty (ten), `geometry_modes` one per GeometryType
/// (seven). `parameters_text` is the text form of the columns and is only up to date right after a read or
/// a save. Passwords ("user_password", "owner_password" and group options flagged as passwords) reach the
/// file only masked and a log only as "****".
class FactoryOptions : public INIInterface, public AsciiOptions
{
  public:
    /// Preselects only visible objects for export (user option, group "Factory Options").
    static ApplicationOption<bool> DefaultExportOnlyVisible;

    FactoryOptions();
    FactoryOptions(FactoryOptions const& other);
    FactoryOptions& operator=(FactoryOptions const& other);
    ~FactoryOptions() override;

    // --- Comparison ------------------------------------------------------------------------------
    /// Equal in everything that changes what a reader produces; the threading, tree, lock, camera,
    /// auto-save, duplicate handling, smoothing angle and the column text are not compared. A NaN size or
    /// transform value never equals.
    [[nodiscard]] bool operator==(FactoryOptions const& other) const;
    [[nodiscard]] bool operator!=(FactoryOptions const& other) const { return !(*this == other); }

    // --- Settings file ---------------------------------------------------------------------------
    void getINI(INIFactory& factory) override;
    void prepareForINI(INIFactory& factory) override;
    void finishReadingINI(INIFactory& factory) override;

    /// Takes each unit choice of the default unit manager that differs, telling its listeners.
    void setToDefaultUnits();

    // --- Queries ---------------------------------------------------------------------------------
    [[nodiscard]] bool useValue(VertexProperty property) const;
    [[nodiscard]] bool useValue(GeometryType type) const;
    [[nodiscard]] bool generateValue(VertexProperty property) const;
    [[nodiscard]] bool generateValue(GeometryType type) const;
    [[nodiscard]] bool useHighPrecision(VertexProperty property) const;
    [[nodiscard]] bool useHighPrecision(GeometryType type) const;
    /// Any vertex or geometry mode differs from INCLUDE.
    [[nodiscard]] bool canPostProcessVertices() const;

    // --- Applying --------------------------------------------------------------------------------
    /// Sets up a material that a reader creates.
    void setupDefaultMaterial(GeometryType type, Material& material) const;
    /// Applies the options to a model just read; `lock` is the address whose write lock guards the model's
    /// registry.
    void postProcess(Model& model, ProgressInfo& progress, void const* lock) const;

    Buffer<String> model_types;
    Dictionary<String, GenericOptionGroup> option_groups;
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    String name;
    String icon;
    String user_password;
    String owner_password;
    UnitManager units;
    NormalGenerationModel normal_generation_mode = NormalGenerationModel::SMOOTH;
    Angle<double> normal_smooth_angle = Angle<double>::FromDegrees(30.0);
    WindingMode wind_triangles = WindingMode::NO_WINDING;
    RGBColor default_color;
    UUID default_coord_projection;
    float default_point_size = 20.0f;
    float default_line_thickness = 1.0f;
    float default_mesh_thickness = 1.0f;
    CompressionMode compression_mode = CompressionMode(1);
    ImportMergeProperties duplicate_name_behavior = ImportMergeProperties::DUPLICATE;
    ImportMergeProperties duplicate_uuid_behavior = ImportMergeProperties::DUPLICATE;
    GeoReferenceProperties geo_reference_behavior = GeoReferenceProperties::DATA_GEO_REFERENCED;
    bool flatten_model = false;
    bool center_model = false;
    bool multithread = true;
    bool tree_is_visible = true;
    bool application_locked = false;
    bool convert_degenerates = false;
    bool optimize_meshes = false;
    bool combine_mesh_instances = false;
    bool optimize_model_heirarchy = false;
    bool find_invalid_data = false;
    bool join_identical_vertices = false;
    bool fix_inward_normals = false;
    bool generate_UV_mappings = false;
    bool generate_trees = true;
    bool flip_UV_coordinates = false;
    bool ignore_invisible = false;
    bool two_sided = false;
    bool wireframe = false;
    bool triangulate = false;
    bool validitate_geometry = false;
    bool preserve_high_precision_values = false;
    bool use_cameras = true;
    bool is_auto_save = false;
    IncludeProperties vertex_modes[VertexPropertyCount];
    IncludeProperties geometry_modes[GeometryTypeCount];
    String parameters_text;

  private:
    void copyFrom(FactoryOptions const& other);
};
} // namespace KALTO
