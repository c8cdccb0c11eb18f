#pragma once
#include "Base/Containers/Dictionary.h"
#include "Outside/Design/Objects/DesignObject.h"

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
    /// Inserts a new child model before the child at index (past the end appends).
    Model createChild(std::uint32_t index) const;
    /// Swaps two children; false and no change when an index is out of range.
    bool swapChildren(std::uint32_t first, std::uint32_t second) const;
    /// The models below, in pre-order.
    [[nodiscard]] ModelBuffer getDescendents(bool with_self, bool with_deleted) const;
    /// The models of that type below, at most max_depth levels down (4294967294: all levels).
    [[nodiscard]] ModelBuffer getDescendentsByType(String const& type, std::uint32_t max_depth = 4294967294u) const;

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
    [[nodiscard]] bool isVisible() const;
    /// Sets the hidden flag to the opposite of visible, then stamps the model.
    void updateVisible(bool visible) const;
    [[nodiscard]] bool isDeleted() const;
    [[nodiscard]] bool isLayer() const noexcept { return isDesignType(DesignObjectBase::layer_kind); }
    /// Application-owned itself, or its top model is.
    [[nodiscard]] bool isApplicationOwned() const;
    void setApplicationOwned(bool owned) const;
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
    /// The materials of the model and of the models below, in pre-order.
    [[nodiscard]] MaterialBuffer getMaterialDescendents(bool with_deleted) const;

    /// Replaces collected children by their parent where the predicate accepts the parent (repeated
    /// upwards) and drops models that have a collected ancestor; first-seen order.
    static ModelBuffer ReduceToRoots(ModelBuffer models,
                                     std::function<bool(Model const&, Dictionary<UUID, Model> const&)> const& accept);
};
KALTO_RELOCATABLE(Model);
} // namespace KALTO
