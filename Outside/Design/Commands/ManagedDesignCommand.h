#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Angle.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Text/InterpolationValues.h"
#include "Outside/Design/Commands/DesignCommand.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Design/Types/MaterialMode.h"
#include "Outside/Design/Types/NormalMode.h"
#include "Outside/Design/Types/PrimitiveProperty.h"
#include "Outside/Design/Types/WindingMode.h"

#include <cstdint>
#include <vector>

namespace KALTO
{
class Model;
class Time;

/// A command of a numbered kind whose parameters are one text, built by the
/// library's factories.
///
/// Kinds:
/// - CLEAR_ALL (ClearAll()): the lookup's clearAll(), which also empties the
/// command history; not undoable.
/// - DELETE (Delete(), targets filled by the caller): erases target models and
/// layers (undo restores them
///   with their children) and deletes the other targets and the active project
///   (not restorable).
/// - SET_DESIGN_PROPERTY: the parameter text is the property's text form, "|",
/// and the value's text,
///   split at the first "|" so the value may hold any character. Under the
///   lookup's write lock each target the lookup knows gets the value through
///   its cell's text setter and is stamped; the old texts are kept on the first
///   run and written back by undo. When a target fails, the targets written so
///   far get their old texts back before the exception leaves.
/// - SET_MATERIAL_PROPERTY: the parameter text is a Material::MaterialProperties text form, "|" and the value's
///   text; it is written on each target that is a material, else on the root material (solid primitives) of a
///   model or layer target. SET_UV_MODE (SetUVMode()) and COLOR_BY_CHANNEL (ColorByChannel()) write a UV mode,
///   and mode 3 with the channel name, to the same targets. Undo puts the kept values back as for
///   SET_DESIGN_PROPERTY.
/// - SET_MODEL_PROPERTY: as SET_DESIGN_PROPERTY with a model property's text form, on model and layer targets.
/// - The edit kinds (SET_TRANSFORM to EXPLODE, made by their factories) keep, on each forward run, a copy of
///   the cells, metadata and geometry rows of every object they change and where each model they move was;
///   undo puts all of it back exactly (the objects are stamped anew), and a run that fails does so before the
///   exception leaves. Edits of geometries reach every triangle geometry at or below the targets. Models they
///   make leave the tree on undo (a redo brings a group back; slices are made anew); exploded models come
///   back with what was deleted inside them still deleted. GROUP puts the targets into one new model under
///   their nearest common parent, or under the active project when a target is a top-level model of its own
///   (projects are never grouped); undo makes such a target top-level again. MOVE_INTO puts the model
///   targets under another model, keeping their world placement; a target that is a project, the
///   destination itself or a model above it stays where it is, and undo puts each moved one back in place.
/// A kind without a behaviour here throws "Unknown Command" when run.
///
/// Two commands of kind SET_DESIGN_PROPERTY combine when both are combinable
/// and name the same property and targets: the older keeps its undo texts and
/// takes the newer value.
class ManagedDesignCommand : public DesignCommand
{
  public:
    enum Kind : std::uint32_t
    {
        CLEAR_ALL = 1,
        DELETE = 2,
        SET_MATERIAL_PROPERTY = 4,
        SET_MODEL_PROPERTY = 5,
        SET_DESIGN_PROPERTY = 7,
        SET_UV_MODE = 8,
        COLOR_BY_CHANNEL = 9,
        SET_TRANSFORM = 20,
        SET_METADATA = 21,
        SET_UV_COLOR = 22,
        SET_MODEL_MATERIAL_MODE = 23,
        SET_NORMAL_MODE = 24,
        SET_WINDING_MODE = 25,
        CALCULATE_TANGENTS = 26,
        FLIP_NORMALS = 27,
        SMOOTH_LAPLACIAN = 28,
        SMOOTH_COTANGENT = 29,
        REMOVE_SMOOTHING = 30,
        MAKE_CLOSED_SOLID = 31,
        SLICE_INTO_POLYLINES = 32,
        GROUP = 33,
        EXPLODE = 34,
        MOVE_INTO = 35
    };

    explicit ManagedDesignCommand(std::uint32_t kind);
    /// A SET_DESIGN_PROPERTY command writing value; the caller adds the targets.
    ManagedDesignCommand(DesignProperty property, String const& value);

    // --- Factories
    // -----------------------------------------------------------------------------------
    [[nodiscard]] static DynamicPointer<DesignCommand> ClearAll();
    [[nodiscard]] static DynamicPointer<DesignCommand> Delete();
    /// Sets the mode of the UV type on the targets' materials.
    [[nodiscard]] static DynamicPointer<DesignCommand> SetUVMode(UVType type, Material::UVMode mode);
    /// Colours the targets' materials by the channel: UV type 0 in mode 3 and the channel's name.
    [[nodiscard]] static DynamicPointer<DesignCommand> ColorByChannel(String const& channel);
    /// Corrects the drift of the target scans: each point turns about the scan's vertical axis by the
    /// heading change times its share of the scan (the "scan_time" column over the scan's duration, shaped
    /// by the interpolation; the whole change without that column or duration). The new heading offset is
    /// the angle, or the stored offset plus the angle when relative; it is stored with the scan. Undoable.
    [[nodiscard]] static DynamicPointer<DesignCommand> CalibrateScan(Angle<double> angle, bool relative,
                                                                     InterpolationValues interpolation);
    /// Removes filter `index` from the targets' geometry filter chains (undoable; see GeometryFilter).
    [[nodiscard]] static DynamicPointer<DesignCommand> RemoveActiveFilter(std::uint32_t index);

    // --- Edit factories (Commands/ManagedDesignEdits.cpp) ---------------------------------------------
    /// The own transform of model targets, the transform cell of other targets (materials, geometries).
    [[nodiscard]] static DynamicPointer<DesignCommand> SetTransform(Matrix<double, 4, 4> const& matrix);
    /// The metadata entry of every target; the empty value removes it.
    [[nodiscard]] static DynamicPointer<DesignCommand> SetMetadata(String const& key, String const& value);
    /// The colour of UV type 0 (or the type given) of each target material, or of a model's solid root
    /// material.
    [[nodiscard]] static DynamicPointer<DesignCommand> SetUVColor(RGBColor const& color);
    [[nodiscard]] static DynamicPointer<DesignCommand> SetUVColor(UVType type, RGBColor const& color);
    /// The material mode of the primitive kind on model and layer targets.
    [[nodiscard]] static DynamicPointer<DesignCommand> SetModelMaterialMode(PrimitiveProperty primitive,
                                                                            MaterialMode mode);
    /// Normal mode 1 smooths across corners up to the angle (NaN: every corner).
    [[nodiscard]] static DynamicPointer<DesignCommand> SetNormalMode(NormalMode mode,
                                                                     Angle<double> angle = Angle<double>::Invalid());
    [[nodiscard]] static DynamicPointer<DesignCommand> SetWindingMode(WindingMode mode);
    [[nodiscard]] static DynamicPointer<DesignCommand> CalculateTangents(bool tangents, bool bitangents);
    /// Reverses the triangles and negates the normals.
    [[nodiscard]] static DynamicPointer<DesignCommand> FlipNormals();
    /// Umbrella smoothing of the positions (Geometry::smoothPositions); RemoveSmoothingCommand puts the
    /// positions from before the first smoothing back.
    [[nodiscard]] static DynamicPointer<DesignCommand>
    SmoothLaplacianCommand(std::uint32_t iterations, double first_weight, double second_weight);
    [[nodiscard]] static DynamicPointer<DesignCommand>
    SmoothCotangentCommand(std::uint32_t iterations, double first_weight, double second_weight);
    [[nodiscard]] static DynamicPointer<DesignCommand> RemoveSmoothingCommand();
    /// Fills (on) or unfills (off) the holes of the meshes (Geometry::makeClosedSolid).
    [[nodiscard]] static DynamicPointer<DesignCommand> MakeClosedSolid(bool on);
    /// Slices the meshes by the planes of each of the matrix's three axes every spacing (NaN: that axis not)
    /// into polyline child models of the targets. A spacing that is infinite or not positive changes nothing
    /// and throws "Geometry Error" when run.
    [[nodiscard]] static DynamicPointer<DesignCommand> SliceIntoPolylines(Matrix<double, 4, 4> const& matrix,
                                                                          Vector<3, double> const& spacing);
    /// Moves the model targets under a new model of that name made under their nearest common parent; their
    /// world placement stays.
    [[nodiscard]] static DynamicPointer<DesignCommand> Group(String const& name);
    /// Lifts the children of each model target to its parent (keeping their world placement) and deletes it.
    [[nodiscard]] static DynamicPointer<DesignCommand> Explode();
    /// Moves the model targets under the model `parent` as its last children; their world placement stays.
    [[nodiscard]] static DynamicPointer<DesignCommand> MoveInto(UUID const& parent);

    // --- Parameters
    // ----------------------------------------------------------------------------------
    [[nodiscard]] std::uint32_t kind() const noexcept { return m_kind; }
    void setParams(String const& params) { m_params = params; }
    [[nodiscard]] String const& params() const noexcept { return m_params; }
    /// The mode an edit factory was given (normal or winding mode, or a UV type) and its two flags (tangents,
    /// bitangents).
    [[nodiscard]] std::uint32_t editMode() const noexcept { return m_mode; }
    [[nodiscard]] bool editFlag(unsigned index) const noexcept { return index < 2 && m_flags[index]; }
    /// The count (iterations), the two weights (the first holds a normal mode's angle in angle units) and the
    /// colour an edit factory stored.
    [[nodiscard]] std::uint32_t editNumber() const noexcept { return m_number; }
    [[nodiscard]] double editWeight(unsigned index) const noexcept { return m_weights[index & 1u]; }
    [[nodiscard]] RGBColor const& editColor() const noexcept { return m_color; }

    // --- Command
    // -------------------------------------------------------------------------------------
    void execute(DesignObjectLookup* lookup) override;
    [[nodiscard]] bool canCombineWith(DesignCommand const& other) const override;
    void combineWith(DesignCommand const& other) override;
    [[nodiscard]] TranslatedString name() const override;
    [[nodiscard]] String icon() const override;

  private:
    /// Splits the parameter text at its first "|": the property (NONE when
    /// unknown) and the value.
    [[nodiscard]] DesignProperty property(String* value) const;
    void setDesignProperty(DesignObjectLookup& lookup);
    /// The material writes of the command (material property numbers, UV_MODE + t for a UV mode) and values.
    void materialWrites(Buffer<std::uint32_t>& properties, StringBuffer& values) const;
    void setMaterialValues(DesignObjectLookup& lookup);
    void deleteTargets(DesignObjectLookup& lookup);
    void runEdit(DesignObjectLookup& lookup);
    void applyEdit(DesignObjectLookup& lookup);
    void groupTargets(DesignObjectLookup& lookup);
    void explodeTargets(DesignObjectLookup& lookup);
    void moveTargets(DesignObjectLookup& lookup);
    /// Moves the model to the end of parent_model's children, its world placement kept (`into`: the inverse of
    /// parent_model's complete transform), and records where it was for undo.
    void moveUnder(DesignObjectLookup& lookup, Model const& model, Model const& parent_model,
                   Matrix<double, 4, 4> const& into, Time const& now);
    /// Copies the record's cells, metadata and geometry rows once per forward run.
    void keepState(DesignObjectBase::Pointer const& record);
    void restoreKept();
    void undoStructure(DesignObjectLookup& lookup);

    std::uint32_t m_kind;
    String m_params;
    /// The objects whose old text is kept (held by record, so an object whose id
    /// the command rewrites is still found), and those texts, in the same order.
    Buffer<DesignObjectBase::Pointer> m_kept;
    StringBuffer m_kept_texts;
    /// Whether the kept text is a value of the cell (false: the cell had none and
    /// undo leaves it).
    Buffer<bool> m_kept_valid;
    /// For material commands: the property of each kept text.
    Buffer<std::uint32_t> m_kept_properties;
    /// The models the last forward run erased.
    Buffer<UUID> m_erased;

    // Arguments of the edit kinds.
    Matrix<double, 4, 4> m_matrix = Matrix<double, 4, 4>::Identity();
    Vector<3, double> m_vector;
    double m_weights[2] = {0.0, 0.0};
    std::uint32_t m_number = 0;
    std::uint32_t m_mode = 0;
    bool m_flags[2] = {false, false};
    RGBColor m_color;
    String m_key;
    UUID m_destination;
    /// What the last forward run of an edit changed: copies of the objects as they were, records moved and
    /// where from, and models it made.
    struct KeptState
    {
        DesignObjectBase::Pointer record;
        DesignObjectBase::Pointer copy;
    };
    struct KeptMove
    {
        DesignObjectBase::Pointer record;
        DesignObjectBase::Pointer parent;
        std::uint32_t position;
    };
    std::vector<KeptState> m_states;
    std::vector<KeptMove> m_moves;
    Buffer<UUID> m_made;
    /// Records inside exploded models that were deleted before.
    Buffer<DesignObjectBase::Pointer> m_dead;
    /// Models an undo took out of the tree, and where they were.
    std::vector<KeptMove> m_unmade;
};
} // namespace KALTO
