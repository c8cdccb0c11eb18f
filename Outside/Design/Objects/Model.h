#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Math/Bounds.h"
#include "Base/Math/Matrix.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Types/MaterialMode.h"
#include "Outside/Design/Types/ParentMatrixFlags.h"
#include "Outside/Design/Types/PrimitiveProperty.h"

#include <functional>

namespace KALTO
{
class Geometry;
class Material;
class Model;
// Spelled out so that Model's own members can name them before the element types are complete.
using ModelBuffer = Buffer<Model, std::uint32_t, ObjectAllocator<0, std::uint32_t>>;
using MaterialBuffer = Buffer<Material, std::uint32_t, ObjectAllocator<0, std::uint32_t>>;

/// A handle of a model: a design object with a type name, ordered child models, a geometry and
/// materials. Made from a handle of another kind it is empty. Deleted children are left out of every
/// live call (lists, counts and indexes).
class Model : public DesignObject
{
  public:
    Model() noexcept = default;
    /// Empty unless the object is a model.
    Model(DesignObject const& object);
    explicit Model(DesignObjectBase::Pointer record);

    /// The type name of plain models.
    [[nodiscard]] static String TypeName() { return "model"; }
    /// A new top-level model of that type (a new record, held by no lookup).
    [[nodiscard]] static Model Create(String const& type = TypeName());

    // --- Tree ----------------------------------------------------------------------------------------
    /// The parent model; empty at the top.
    [[nodiscard]] Model getParent() const;
    [[nodiscard]] ModelBuffer getChildren() const;
    [[nodiscard]] Model getChild(std::uint32_t index) const;
    [[nodiscard]] std::uint32_t childCount() const;
    /// The live index of the child; all bits set when it is not a child of this model.
    [[nodiscard]] std::uint32_t getChildIndex(Model const& child) const;
    [[nodiscard]] ModelBuffer getChildrenByType(String const& type) const;
    /// Appends a new child model.
    Model createChild() const;
    /// Appends a new layer titled so (type "layer").
    Model createSceneLayer(TranslatedString const& title) const;
    /// Inserts a new child model before the child at index (past the end appends).
    Model createChild(std::uint32_t index) const;
    /// Swaps two children; false and no change when an index is out of range.
    bool swapChildren(std::uint32_t first, std::uint32_t second) const;
    /// The models below, in pre-order.
    [[nodiscard]] ModelBuffer getDescendents(bool with_self, bool with_deleted) const;
    /// The models of that type below, at most max_depth levels down (4294967294: all levels).
    [[nodiscard]] ModelBuffer getDescendentsByType(String const& type, std::uint32_t max_depth = 4294967294u) const;

    // --- Tree queries and measures (Models/ModelQueries.cpp) -------------------------------------------
    [[nodiscard]] bool hasChild(std::uint32_t index) const;
    [[nodiscard]] Buffer<UUID> getChildrenIDs() const;
    /// Appends count new children and returns them.
    ModelBuffer createChildren(std::uint32_t count) const;
    /// The parent's complete transform; the identity at the top.
    [[nodiscard]] Matrix<double, 4, 4> getParentTransform() const;
    /// A live geometry at or below the model (of triangles, for a mesh).
    [[nodiscard]] bool hasGeometryDescendent() const;
    [[nodiscard]] bool hasMeshDescendent() const;
    [[nodiscard]] bool hasSelectedDescendent() const;
    /// The flags taken from the layer and the parents (see inheritedPersonalFlagsNoCache).
    [[nodiscard]] std::uint32_t inheritedFlags() const;
    /// The vertices of the geometries of the visible models at and below this one.
    [[nodiscard]] std::uint64_t visibleVertexCount() const;
    [[nodiscard]] Bounds<3, double, Vertex<3, double>> getBoundsOfVisible() const;
    [[nodiscard]] Bounds<3, double, Vertex<3, double>> getSelectionBounds() const;
    /// The centre of the global bounds (NaN without any).
    [[nodiscard]] Vector<3, double> globalCenterOfRotation() const;
    /// The model itself is on a layer.
    [[nodiscard]] bool hasDirectLayer() const;
    /// Cells of the set size (three doubles).
    static constexpr unsigned size_cell = 216;
    /// The extent in the model's own frame: as set by setSize, else that of its bounds.
    [[nodiscard]] Vector<3, double> size() const;
    void setSize(Vector<3, double> const& size) const;
    /// A new material under the model in the primitive kind's slot; with replace, a material of its own in
    /// that slot is deleted first.
    Material createChildMaterial(PrimitiveProperty primitive, bool replace) const;
    /// As Scene::getSceneModels for the model's top model.
    [[nodiscard]] ModelBuffer getSceneModels(bool with_layers, bool with_deleted) const;
    /// Over the segments of the model's line geometry through the matrix (all NaN: the complete transform):
    /// the total length, the direction of the summed segments and the horizontal and vertical lengths; NaN
    /// without segments.
    [[nodiscard]] double calculateLength(Matrix<double, 4, 4> const& matrix) const;
    [[nodiscard]] Vector<3, double> calculateAverageDirection(Matrix<double, 4, 4> const& matrix) const;
    [[nodiscard]] Vector<2, double> calculateHVLength(Matrix<double, 4, 4> const& matrix) const;

    // --- Tree display, colours and measures (Models/ModelQueries.cpp) ----------------------------------
    /// Shown in scene trees: live, listed in trees (model property 16) and not internal (model property 25).
    [[nodiscard]] bool isTreeVisible() const;
    /// The colour the model is marked with (model property 12) by mode: 0 its own; 2 its own, else that of
    /// the model its solid material comes from; 3 that of its layer (a layer: its own); 1 the solid colour
    /// of its solid material when that draws in one. The empty colour (255, 255, 254, 0) when there is none.
    [[nodiscard]] RGBColor customModelColor(std::uint32_t mode) const;
    /// The icon name: design property 17 when set, else one by kind ("layer", "camera", "model").
    [[nodiscard]] String getModelIcon() const;
    /// Which kinds of live geometry lie at or below the model: points, lines, and surfaces (every other
    /// type).
    void hasDescendents(bool& points, bool& lines, bool& surfaces) const;
    /// A group below a parent: the model is no layer, has a parent and live child models to hand up.
    [[nodiscard]] bool canExplode() const;
    /// Moves a model of the same tree under this one (appended); false, nothing changed, for an empty
    /// handle, a layer, the model itself or one of its ancestors, or a model of another tree. Both parents
    /// are stamped.
    bool addChild(Model const& child) const;
    /// The enclosed volume and the surface area of the triangles at and below the model through the matrix
    /// (all NaN: the complete transforms), read under the read lock keyed by lock (null: none). Triangles
    /// with a NaN corner and geometries with indices past their vertices are left out.
    [[nodiscard]] Vector<2, double> calculateVolumeAndSurfaceArea(Matrix<double, 4, 4> const& matrix,
                                                                  void const* lock) const;
    /// Writes the text into the column of that index of the property table, at the model's row (an index
    /// that is not declared is ignored).
    void setColumnString(unsigned column, String const& text) const;

    // --- Type and naming -----------------------------------------------------------------------------
    /// The type name (property 40) equals the text exactly.
    [[nodiscard]] bool isOfType(String const& type) const;
    [[nodiscard]] String type() const;
    void setType(String const& type) const;
    /// The name; the type's default word when the name is empty.
    [[nodiscard]] String displayName() const;
    /// The display names from the top model down to this one.
    [[nodiscard]] Buffer<String> displayNamePath() const;

    // --- State ---------------------------------------------------------------------------------------
    /// Shown: its own flag is on (the hidden cell is off), and no ancestor and no layer of it is hidden.
    [[nodiscard]] bool isVisible() const;
    /// Sets the hidden flag to the opposite of visible, then stamps the model.
    void updateVisible(bool visible) const;
    [[nodiscard]] bool isDeleted() const;
    [[nodiscard]] bool isLayer() const noexcept { return isDesignType(DesignObjectBase::layer_kind); }
    /// Application-owned itself, or its top model is.
    [[nodiscard]] bool isApplicationOwned() const;
    void setApplicationOwned(bool owned) const;
    /// Locked against geometry edits; false by default (an empty handle is not locked).
    [[nodiscard]] bool isLocked() const;
    void setLocked(bool locked) const;
    [[nodiscard]] bool exportIgnored() const;
    [[nodiscard]] bool isSelected() const;

    // --- Times ---------------------------------------------------------------------------------------
    /// Same as updateDesignModifiedTime.
    void updateModifiedTime(Time const& time) const { updateDesignModifiedTime(time); }
    /// The latest change below (property 11), or the later of it and the own modified time.
    [[nodiscard]] Time getDescModifiedTime(bool with_own) const;
    /// The latest modified time of the ancestors, never below the stored property 10; with_own also
    /// counts the own modified time. The second flag is accepted for callers that pass it; it changes
    /// nothing.
    [[nodiscard]] Time getAscModifiedTime(bool with_own, bool unused = false) const;

    // --- Content -------------------------------------------------------------------------------------
    Geometry createChildGeometry() const;
    /// A new material under the model; with replace, an earlier live material child is deleted first.
    Material createChildMaterial(bool replace) const;
    /// The first live geometry of the model; empty when it has none.
    [[nodiscard]] Geometry getGeometry() const;
    /// The geometry the model shows: its own (getGeometry), else the live geometry it links to (a copy made
    /// without content in the same tree shows its source's geometry at its own transform); empty when
    /// neither. Ask this wherever the model is drawn, measured or walked for what it shows.
    [[nodiscard]] Geometry shownGeometry() const;
    /// The materials of the model and of the models below, in pre-order.
    [[nodiscard]] MaterialBuffer getMaterialDescendents(bool with_deleted) const;

    /// Replaces collected children by their parent where the predicate accepts the parent (repeated
    /// upwards) and drops models that have a collected ancestor; first-seen order.
    static ModelBuffer ReduceToRoots(ModelBuffer models,
                                     std::function<bool(Model const&, Dictionary<UUID, Model> const&)> const& accept);

    // --- Transforms, layers, material slots and bounds (Models/ModelOperations.cpp) ------------------
    /// Cells of these roles (outside the numbered range).
    static constexpr unsigned inherited_flags_cell = 205;
    static constexpr unsigned inherited_flags_cache_cell = 206;
    static constexpr unsigned transform_cell = 207;
    static constexpr unsigned parent_matrix_flags_cell = 208;
    /// The material mode of primitive kind p is in cell material_mode_cell + p.
    static constexpr unsigned material_mode_cell = 209;

    /// The model's own transform; the identity when never set.
    [[nodiscard]] Matrix<double, 4, 4> getTransform() const;
    void setTransform(Matrix<double, 4, 4> const& transform) const;
    /// The flags of how the parents' transforms apply, one bit per ParentMatrixFlags value.
    [[nodiscard]] std::uint32_t parentMatrixFlags() const;
    void setParentMatrixFlags(std::uint32_t flags) const;
    void setParentMatrixFlag(ParentMatrixFlags flag, bool on) const;
    void setParentMatrixFlag(unsigned flag, bool on) const { setParentMatrixFlag(ParentMatrixFlags(flag), on); }

    /// The layer the model belongs to (a live layer of its tree).
    [[nodiscard]] bool hasLayer() const;
    [[nodiscard]] Model getLayer() const;
    /// Puts the model on the layer; an empty handle or a model that is no layer takes it off. A layer, or a
    /// layer above the model, is refused (the model stays as it was): layers are not put on layers.
    void setLayer(Model const& layer) const;

    /// The material of a primitive kind's slot (a live material), its own or, for getRootMaterial, the one
    /// it draws with: its own, else its layer's.
    [[nodiscard]] bool hasMaterial(PrimitiveProperty primitive) const;
    /// Any slot holds a material.
    [[nodiscard]] bool hasMaterial() const;
    [[nodiscard]] Material getMaterial(PrimitiveProperty primitive) const;
    [[nodiscard]] Material getRootMaterial(PrimitiveProperty primitive) const;
    void setMaterial(PrimitiveProperty primitive, Material const& material) const;
    void removeMaterial(PrimitiveProperty primitive) const;
    [[nodiscard]] MaterialMode materialMode(PrimitiveProperty primitive) const;
    void setMaterialMode(PrimitiveProperty primitive, MaterialMode mode) const;

    // --- Material slots of the tree (Models/ModelMaterialSlots.cpp) ---------------------------------------
    [[nodiscard]] MaterialMode getMaterialMode(PrimitiveProperty primitive) const;
    /// The model whose slot gives getRootMaterial: this one, else its layer; empty when neither has one.
    [[nodiscard]] Model getRootMaterialModel(PrimitiveProperty primitive) const;
    /// A new material under the model's top model.
    Material createSceneMaterial() const;
    /// Empties the slot of every live model below (they then draw by their parents or layers).
    void clearMaterialDescendents(PrimitiveProperty primitive) const;
    /// Gives every live model below that material mode for the slot.
    void overrideMaterialDescendents(PrimitiveProperty primitive, MaterialMode mode) const;

    /// The bounds of the own geometry's positions and of every live descendant's, in model coordinates;
    /// cached until invalidated, the NaN box without positions.
    [[nodiscard]] Bounds<3, double> getBounds() const;
    /// Drops the cached bounds of the model and of its ancestors.
    void invalidateBounds() const;
    /// The own transform after every ancestor's (top first); the identity at the top without one.
    [[nodiscard]] Matrix<double, 4, 4> getCompleteTransform() const;
    /// Sets the own transform, drops the cached bounds upwards and stamps the model (source: who changed it).
    void updateTransform(Matrix<double, 4, 4> const& transform, DesignObject const* source) const;
    /// The world box of every live geometry below (the model's own included), each through its model's
    /// complete transform; the NaN box when there is none.
    [[nodiscard]] Bounds<3, double, Vertex<3, double>> globalBounds() const;
    /// The same for the geometries of visible models only.
    [[nodiscard]] Bounds<3, double, Vertex<3, double>> globalSelectionBounds() const;
    /// Moves the model so that the centre of its global bounds lies at its parent's origin; returns the old
    /// centre (NaN, nothing moved, without bounds).
    Vector<3, double> centerAlignModel() const;
    /// The flags the model takes from its layer and its parents (the hidden flag of each, bit 0 hidden,
    /// bit 1 hidden by a parent or layer), computed now.
    [[nodiscard]] std::uint32_t inheritedPersonalFlagsNoCache() const;
    /// Stores the computed flags in the cache cell of the model (with_self) and of each live descendant
    /// (with_children).
    void updateInheritedFlagsCache(bool with_self, bool with_children) const;

    /// The live geometries of the model (with_self) and of its descendants at most depth levels down.
    [[nodiscard]] Buffer<Geometry, std::uint32_t, ObjectAllocator<0, std::uint32_t>>
    getGeometryDescendents(bool with_self, std::uint32_t depth) const;
    /// Deletes the model with its subtree through its lookup (erases it when erase is set); with stamp, the
    /// parent is stamped with the current time.
    void deleteModel(bool erase, bool stamp) const;
    /// Copies the source into this model: with cells, every cell but the id and the metadata; with content,
    /// its geometries and materials (material slots follow to the copies); with children, its live child
    /// models and layers, each copied the same way. Copies get fresh ids.
    void copyFrom(Model const& source, bool children, bool content, bool cells) const;
    /// Takes the scene's cells, metadata, columns and (with_children) subtree: objects matched by id are
    /// updated in place, the rest added or deleted through the lookup. Stamps the model.
    void updateFrom(Model const& source, bool with_children) const;

    // --- Tree expansion (Models/ModelQueries.cpp) ----------------------------------------------------------
    /// The cell of the expanded state that the scene tree stores in the model (false by default).
    static constexpr unsigned tree_expanded_cell = 296;
    /// The scene tree shows the model's children.
    [[nodiscard]] bool isTreeExpanded() const;
    void setTreeExpanded(bool expanded) const;

  private:
    friend class DesignObjectLookup;
    /// For a caller that knows the record is of model kind already (the lookup keeps each record's kind
    /// beside it): the record itself is not read.
    struct KnownModelKind
    {
    };
    Model(DesignObjectBase::Pointer record, KnownModelKind) noexcept : DesignObject(std::move(record)) {}
};
KALTO_RELOCATABLE(Model);
} // namespace KALTO
