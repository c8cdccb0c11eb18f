/*
 * Reads and writes a model's placement, layer, materials, bounds and hidden flags through the
 * cells and links of its record, walking up the parents or down the children where the answer
 * depends on others. Boxes from getBounds are kept on the records, filled from the deepest models
 * upward and dropped by invalidateBounds from a model to its root. World boxes are not kept: each
 * call builds them from complete transforms, the product of the own transforms up the parent
 * chain. Hidden flags come from a walk up or, for a whole subtree, from one walk down that writes
 * them into cache cells.
 */
#include "Base/Time/Time.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace KALTO
{
namespace
{
bool Live(DesignObjectBase::Pointer const& record, std::uint8_t kind)
{
    // The null test comes first because the two calls after it go through the pointer. A link to a
    // deleted record, or to one of another kind, counts as no link at all.
    return record && !record->isDeleted() && record->kind() == kind;
}

// Grows bounds in place to cover other. An invalid other adds nothing and an invalid bounds is
// replaced as a whole, so a total can start from a default box: including x 2 to 5 and then x 4 to
// 9 gives 2 to 9.
void Include(Bounds<3, double>& bounds, Bounds<3, double> const& other)
{
    if (!other.isValid())
        return;
    if (!bounds.isValid())
    {
        bounds = other;
        return;
    }
    for (unsigned c = 0; c < 3; ++c)
    {
        // When one operand is NaN, fmin and fmax return the other, so a NaN on one axis does not
        // wipe out a limit already found.
        bounds.minimum()[c] = std::fmin(bounds.minimum()[c], other.minimum()[c]);
        bounds.maximum()[c] = std::fmax(bounds.maximum()[c], other.maximum()[c]);
    }
}

/// The box of the geometry a model without one of its own shows through its link (the NaN box when it
/// shows none).
Bounds<3, double> LinkedBounds(DesignObjectBase::Pointer const& record,
                               Buffer<DesignObjectBase::Pointer> const& children)
{
    // One child geometry is enough to answer with no box, even if that geometry is empty itself,
    // because a link counts only for a model without a geometry of its own.
    for (DesignObjectBase::Pointer const& child : children)
        if (child->isKind(DesignObjectBase::geometry_kind))
            return Bounds<3, double>();
    Geometry const shown = Model(record).shownGeometry();
    return shown.isValid() ? shown.getBounds() : Bounds<3, double>();
}
} // namespace

Matrix<double, 4, 4> Model::getTransform() const
{
    // Identity is the answer without a record, and as a factor in getCompleteTransform it changes
    // nothing.
    Matrix<double, 4, 4> transform = Matrix<double, 4, 4>::Identity();
    if (m_record)
        m_record->readMatrixCell(transform_cell, transform);
    return transform;
}

void Model::setTransform(Matrix<double, 4, 4> const& transform) const
{
    if (!m_record)
        return;
    m_record->writeMatrixCell(transform_cell, transform);
    // This comes after the write so that the next getBounds on this model or an ancestor works its
    // box out again.
    invalidateBounds();
}

std::uint32_t Model::parentMatrixFlags() const
{
    std::uint32_t flags = 0;
    if (m_record)
        m_record->readCell(parent_matrix_flags_cell, flags);
    return flags;
}

void Model::setParentMatrixFlags(std::uint32_t flags) const
{
    if (m_record)
        m_record->writeCell(parent_matrix_flags_cell, flags);
}

void Model::setParentMatrixFlag(ParentMatrixFlags flag, bool on) const
{
    // The enum value is a bit position and not a mask: value 3 stands for 1 << 3 = 8, so flags 5
    // become 13 when it is switched on and 13 goes back to 5 when it is switched off.
    unsigned const bit = static_cast<unsigned>(flag);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such a position is turned away
    // before the shift.
    if (bit >= 32)
        return;
    std::uint32_t const flags = parentMatrixFlags();
    setParentMatrixFlags(on ? flags | (1u << bit) : flags & ~(1u << bit));
}

bool Model::hasLayer() const
{
    return m_record && Live(m_record->link(DesignObjectBase::link_layer), DesignObjectBase::layer_kind);
}

Model Model::getLayer() const
{
    return hasLayer() ? Model(m_record->link(DesignObjectBase::link_layer)) : Model();
}

void Model::setLayer(Model const& layer) const
{
    // Anything but a layer writes a null link, which takes the model off the layer it had.
    if (m_record)
        m_record->setLink(DesignObjectBase::link_layer, layer.isLayer() ? layer.record() : DesignObjectBase::Pointer());
}

bool Model::hasMaterial(PrimitiveProperty primitive) const
{
    // Materials and the layer share one row of links: the slots below link_layer hold one material
    // per primitive. The bound keeps a larger enum value from reading the layer as a material, and
    // in setMaterial from overwriting it.
    unsigned const slot = static_cast<unsigned>(primitive);
    return m_record && slot < DesignObjectBase::link_layer &&
           Live(m_record->link(slot), DesignObjectBase::material_kind);
}

bool Model::hasMaterial() const
{
    for (unsigned slot = 0; slot < DesignObjectBase::link_layer; ++slot)
    {
        if (hasMaterial(PrimitiveProperty(slot)))
            return true;
    }
    return false;
}

Material Model::getMaterial(PrimitiveProperty primitive) const
{
    return hasMaterial(primitive) ? Material(DesignObject(m_record->link(static_cast<unsigned>(primitive))))
                                  : Material();
}

// Searches the model, then its layer, and goes up only when this primitive's mode is BY_PARENT. A
// material found on the model or its layer wins even in that mode. The parent applies the same
// order to itself, so its layer is asked before the grandparent, and a model in another mode ends
// the search with an empty material.
Material Model::getRootMaterial(PrimitiveProperty primitive) const
{
    if (hasMaterial(primitive))
        return getMaterial(primitive);
    if (hasLayer() && getLayer().hasMaterial(primitive))
        return getLayer().getMaterial(primitive);
    // A model left to its parent draws with the material its parent draws with.
    if (materialMode(primitive) == MaterialMode::BY_PARENT)
    {
        Model const parent = getParent();
        if (parent.isValid())
            return parent.getRootMaterial(primitive);
    }
    return Material();
}

void Model::setMaterial(PrimitiveProperty primitive, Material const& material) const
{
    unsigned const slot = static_cast<unsigned>(primitive);
    if (m_record && slot < DesignObjectBase::link_layer)
        m_record->setLink(slot, material.record());
}

void Model::removeMaterial(PrimitiveProperty primitive) const
{
    setMaterial(primitive, Material());
}

MaterialMode Model::materialMode(PrimitiveProperty primitive) const
{
    // The modes lie one after another from material_mode_cell, so slot 2 is read from
    // material_mode_cell + 2. Zero is returned without a record or for a slot out of range.
    std::uint8_t mode = 0;
    unsigned const slot = static_cast<unsigned>(primitive);
    if (m_record && slot < DesignObjectBase::link_layer)
        m_record->readCell(material_mode_cell + slot, mode);
    return MaterialMode(mode);
}

void Model::setMaterialMode(PrimitiveProperty primitive, MaterialMode mode) const
{
    unsigned const slot = static_cast<unsigned>(primitive);
    if (m_record && slot < DesignObjectBase::link_layer)
        m_record->writeCell(material_mode_cell + slot, static_cast<std::uint8_t>(mode));
}

// Returns the kept box if it is valid and otherwise works it out in one of two ways: from the
// direct children if none of them is a model, else over all descendants. Only valid boxes are
// stored, so a model that shows nothing is worked out anew on each call.
Bounds<3, double> Model::getBounds() const
{
    if (!m_record)
        return Bounds<3, double>();
    Bounds<3, double> cached = m_record->cachedBounds();
    if (cached.isValid())
        return cached;
    if (m_record->isDeleted())
        return Bounds<3, double>();
    // The children are listed into one buffer per thread (bounds are asked for model after model); it lets go
    // of its shares on the way out.
    thread_local Buffer<DesignObjectBase::Pointer> listed;
    // The destructor runs on each return below, including the one in the leaf branch, so no path
    // leaves the thread's buffer holding on to records after the call.
    struct Release
    {
        ~Release() { listed.clear(); }
    } const release;
    // A second, read-only name for the same buffer, not a copy: after each later call that lists
    // into the buffer it shows the new children.
    Buffer<DesignObjectBase::Pointer> const& children = listed;
    m_record->children(false, listed);
    bool const leaf = std::none_of(children.begin(), children.end(),
                                   [](DesignObjectBase::Pointer const& child)
                                   { return child->isKind(DesignObjectBase::model_kind); });
    if (leaf)
    {
        // Most models hold geometries only: no walk and no table of what is done.
        Bounds<3, double> bounds;
        for (DesignObjectBase::Pointer const& child : children)
            if (child->isKind(DesignObjectBase::geometry_kind))
                Include(bounds, Geometry(DesignObject(child)).getBounds());
        // If a child geometry exists, LinkedBounds returns an invalid box and Include skips it, so
        // own and linked geometry are not mixed.
        Include(bounds, LinkedBounds(m_record, children));
        if (bounds.isValid())
            m_record->setCachedBounds(bounds);
        return bounds;
    }
    // Children before parents, without recursion: each model's bounds from its geometries and children. A
    // child's bounds, once found, are cached on it, so the parent reads them there (bounds that stay invalid
    // add nothing).
    ModelBuffer const models = getDescendents(true, false);
    Bounds<3, double> own;
    // The walk runs backwards and relies on getDescendents listing a parent ahead of its children.
    // Counting from size down to 1 and using i - 1 avoids an unsigned counter that would wrap
    // below zero.
    for (std::uint32_t i = models.size(); i > 0; --i)
    {
        DesignObjectBase::Pointer const& record = models[i - 1].record();
        Bounds<3, double> bounds = record->cachedBounds();
        // A descendant with a valid box is taken as it stands, without listing its children. That
        // is right only as long as each change below it has cleared the boxes on the way up.
        if (!bounds.isValid())
        {
            record->children(false, listed);
            for (DesignObjectBase::Pointer const& child : children)
            {
                if (child->isKind(DesignObjectBase::geometry_kind))
                    Include(bounds, Geometry(DesignObject(child)).getBounds());
                else if (child->isKind(DesignObjectBase::model_kind))
                    Include(bounds, child->cachedBounds());
            }
            Include(bounds, LinkedBounds(record, children));
            if (bounds.isValid())
                record->setCachedBounds(bounds);
        }
        if (record.get() == m_record.get())
            own = bounds;
    }
    return own;
}

// Clears the box here and on each ancestor, since an ancestor's box takes in those below it. The
// walk must not stop at a record without a valid box: an empty model has none, yet its parent may
// have one from other children.
void Model::invalidateBounds() const
{
    for (DesignObjectBase::Pointer record = m_record; record; record = record->parent())
        record->setCachedBounds(Bounds<3, double>());
}

// Gives 1 for a hidden model, 2 for one hidden by its layer, an ancestor or an ancestor's layer, 3
// when both hold and 0 when neither does.
std::uint32_t Model::inheritedPersonalFlagsNoCache() const
{
    if (!m_record)
        return 0;
    // The own flags only: isVisible is answered from these.
    auto hidden = [](Model const& model) { return model.getProperty<bool>(DesignObjectBase::hidden_cell); };
    std::uint32_t flags = hidden(*this) ? 1u : 0u;
    for (Model above = *this; above.isValid(); above = above.getParent())
    {
        // The walk starts at the model itself so that its own layer is tested too. The record
        // comparison keeps the model's own hidden cell out of bit 2, as that one is already in bit
        // 1.
        bool const hidden_above =
            (above.record() != m_record && hidden(above)) || (above.hasLayer() && hidden(above.getLayer()));
        if (hidden_above)
        {
            flags |= 2u;
            break;
        }
    }
    return flags;
}

// Writes the values inheritedPersonalFlagsNoCache would give into the cache cells of this model,
// of the models below it, or both. If A is hidden and its child B and grandchild C are not, B and
// C each get 2.
void Model::updateInheritedFlagsCache(bool with_self, bool with_children) const
{
    if (!m_record)
        return;
    if (with_self)
        m_record->writeCell(inherited_flags_cache_cell, inheritedPersonalFlagsNoCache());
    if (!with_children)
        return;
    // One walk down instead of a walk up from every model: a model is hidden from above when its layer is
    // hidden or a model above it, or such a model's layer, is; each child takes that from its parent.
    auto hidden = [](Model const& model) { return model.getProperty<bool>(DesignObjectBase::hidden_cell); };
    auto hides = [&](Model const& model) { return hidden(model) || (model.hasLayer() && hidden(model.getLayer())); };
    bool from_here = false;
    // This model is tested along with those above it, because seen from its children it is itself
    // a model above.
    for (Model above = *this; above.isValid() && !from_here; above = above.getParent())
        from_here = hides(above);
    struct Pending
    {
        // The flag is the parent's finished answer, so an entry needs to look no further than its
        // own record and layer.
        DesignObjectBase::Pointer record;
        bool hidden_above;
    };
    std::vector<Pending> stack;
    auto push_children = [&](DesignObjectBase const& record, bool hidden_above)
    {
        Buffer<DesignObjectBase::Pointer> children = record.children(false);
        // Pushed last to first, so the first child is popped first and the walk keeps the order of
        // the listing.
        for (std::uint32_t i = children.size(); i > 0; --i)
            if (children[i - 1]->isKind(DesignObjectBase::model_kind))
                stack.push_back(Pending{std::move(children[i - 1]), hidden_above});
    };
    push_children(*m_record, from_here);
    while (!stack.empty())
    {
        // Moved out before pop_back destroys the entry. The later push_children may make the
        // vector reallocate, which a reference into it would not survive.
        Pending next = std::move(stack.back());
        stack.pop_back();
        Model const model(next.record);
        bool const own = hidden(model);
        bool const by_layer = model.hasLayer() && hidden(model.getLayer());
        std::uint32_t const flags = (own ? 1u : 0u) | (next.hidden_above || by_layer ? 2u : 0u);
        next.record->writeCell(inherited_flags_cache_cell, flags);
        push_children(*next.record, next.hidden_above || own || by_layer);
    }
}

// Collects geometries depth first, a model's own ahead of those of its child models. Depth counts
// levels of models below this one: 0 gives only its own geometries, 1 adds those of its child
// models. Without with_self level 0 is left out, so depth 0 then gives an empty list.
Buffer<Geometry, std::uint32_t, ObjectAllocator<0, std::uint32_t>>
Model::getGeometryDescendents(bool with_self, std::uint32_t depth) const
{
    Buffer<Geometry, std::uint32_t, ObjectAllocator<0, std::uint32_t>> list;
    if (!m_record)
        return list;
    struct Level
    {
        DesignObjectBase::Pointer record;
        std::uint32_t depth;
    };
    std::vector<Level> stack{{m_record, 0}};
    while (!stack.empty())
    {
        Level const level = std::move(stack.back());
        stack.pop_back();
        Buffer<DesignObjectBase::Pointer> const children = level.record->children(false);
        if (level.depth > 0 || with_self)
        {
            for (DesignObjectBase::Pointer const& child : children)
            {
                if (child->kind() == DesignObjectBase::geometry_kind)
                    list.add(Geometry(DesignObject(child)));
            }
        }
        if (level.depth >= depth)
            continue;
        for (std::uint32_t i = children.size(); i > 0; --i)
        {
            if (children[i - 1]->isKind(DesignObjectBase::model_kind))
                stack.push_back(Level{children[i - 1], level.depth + 1});
        }
    }
    return list;
}

void Model::updateFrom(Model const& source, bool with_children) const
{
    // Updating a model from its own record would read and write the same tree, so it is skipped
    // and the modified time stays as it was.
    if (!m_record || !source.isValid() || source.record() == m_record)
        return;
    m_record->updateTreeFrom(*source.record(), with_children);
    updateModifiedTime(Time::SystemTime());
}

void Model::deleteModel(bool erase, bool stamp) const
{
    if (!m_record)
        return;
    // Fetched before the deletion, so that the parent can still be stamped whatever happens to
    // this record.
    Model const parent = getParent();
    // A record with a lookup is deleted through it by UUID; one without is marked directly, along
    // with its subtree.
    if (DesignObjectLookup* holder = m_record->lookup())
    {
        if (erase)
            holder->eraseModel(uuid());
        else
            holder->deleteObject(uuid());
    }
    else
        m_record->markSubtree(true, erase);
    if (stamp && parent.isValid())
        parent.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO

// --- World placement ---------------------------------------------------------------------------------

namespace KALTO
{
namespace
{
/// The world box of every live geometry below the model, each through its model's complete transform.
Bounds<3, double> WorldBounds(Model const& top, bool only_visible)
{
    Bounds<3, double> total;
    if (!top.isValid())
        return total;
    for (Model const& model : top.getDescendents(true, false))
    {
        // Hidden models are in the list too, so each is asked for itself. A model that is not
        // hidden but lies below a hidden one has flags 2 and is skipped as well.
        if (only_visible && model.inheritedPersonalFlagsNoCache() != 0)
            continue;
        Matrix<double, 4, 4> transform;
        // The complete transform needs a walk to the root, so it is worked out once per model and
        // only when a geometry has a valid box.
        bool transform_known = false;
        // A model shows its own geometries, else the one it links to.
        Buffer<Geometry, std::uint32_t, ObjectAllocator<0, std::uint32_t>> shown;
        for (DesignObjectBase::Pointer const& child : model.record()->children(false))
            if (child->kind() == DesignObjectBase::geometry_kind)
                shown.add(Geometry(DesignObject(child)));
        if (shown.isEmpty())
        {
            Geometry const linked = model.shownGeometry();
            if (linked.isValid())
                shown.add(linked);
        }
        for (Geometry const& geometry : shown)
        {
            Bounds<3, double> const local = geometry.getBounds();
            if (!local.isValid())
                continue;
            if (!transform_known)
            {
                transform = model.getCompleteTransform();
                transform_known = true;
            }
            // The geometry's own placement comes first, as the views draw it (readers keep far-off
            // coordinates small by moving them into it).
            Matrix<double, 4, 4> const placed = transform * geometry.getTransform();
            // A rotation can make any corner an extreme: a square from -1 to 1 turned by 45
            // degrees would get no width from its two stored corners alone. The bits of corner
            // pick the sides, so 5, binary 101, takes x and z from the maximum and y from the
            // minimum.
            for (unsigned corner = 0; corner < 8; ++corner)
            {
                Vertex<3, double> point;
                for (unsigned c = 0; c < 3; ++c)
                    point[c] = (corner >> c) & 1u ? local.maximum()[c] : local.minimum()[c];
                Vertex<3, double> const world = placed * point;
                Include(total, Bounds<3, double>(world, world));
            }
        }
    }
    return total;
}
} // namespace

// Each parent is multiplied on the left, so a point goes through the model's own transform first
// and the root's last. For M under P under the root R the result is R * P * M.
Matrix<double, 4, 4> Model::getCompleteTransform() const
{
    Matrix<double, 4, 4> complete = getTransform();
    for (Model above = getParent(); above.isValid(); above = above.getParent())
        complete = above.getTransform() * complete;
    return complete;
}

void Model::updateTransform(Matrix<double, 4, 4> const& transform, DesignObject const*) const
{
    if (!m_record)
        return;
    setTransform(transform);
    updateDesignModifiedTime(Time::SystemTime());
}

Bounds<3, double> Model::globalBounds() const
{
    return WorldBounds(*this, false);
}

Bounds<3, double> Model::globalSelectionBounds() const
{
    return WorldBounds(*this, true);
}

// Moves the model so that the centre of its world box lands on the world origin, and returns where
// the centre was before. Without a valid box nothing moves and the result is NaN.
Vector<3, double> Model::centerAlignModel() const
{
    Bounds<3, double> const bounds = globalBounds();
    if (!bounds.isValid())
        return Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN());
    Vector<3, double> const centre = (bounds.minimum() + bounds.maximum()) * 0.5;
    // The shift is made in the parent's frame: the world offset taken back through the parent's transform.
    Model const parent = getParent();
    Vector<3, double> shift = centre * -1.0;
    if (parent.isValid())
    {
        Matrix<double, 4, 4> const inverse = parent.getCompleteTransform().invert();
        // A shift is a direction, so the parent's translation must not count, and subtracting the
        // moved origin takes it out. Under a parent scaled by 2 and placed at x 10, a world shift
        // of -4 becomes (-4 - 10) / 2 - (0 - 10) / 2 = -2.
        Vertex<3, double> const origin = inverse * Vertex<3, double>(Vector<3, double>(0.0, 0.0, 0.0));
        Vertex<3, double> const moved = inverse * Vertex<3, double>(shift);
        shift = Vector<3, double>(moved[0] - origin[0], moved[1] - origin[1], moved[2] - origin[2]);
    }
    // The translation stands left of the own transform so that it acts in the parent's frame,
    // after the model's own rotation and scale.
    updateTransform(Matrix<double, 4, 4>::Translation(shift) * getTransform(), nullptr);
    return centre;
}
} // namespace KALTO
