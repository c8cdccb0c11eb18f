/*
 * Gives models of the design tree a handle through which their children, type, flags, times,
 * geometry and materials are read and changed. The constructors accept just records of the model
 * kind, so an empty handle stands for a missing or unsuitable record, and the methods answer it
 * with an empty list, false, zero time or another empty handle. Child lists of a record mix
 * models, geometries and materials, which is why the searches filter by kind. Upward loops rely on
 * getParent returning an empty handle at the top.
 */
#include "Outside/Design/Objects/Model.h"

#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"

#include <algorithm>
#include <utility>

namespace KALTO
{
namespace
{
using Pointer = DesignObjectBase::Pointer;

/// A record of a walk with its depth below the walk's start.
struct DepthEntry
{
    // Direct children of the start have depth 1, their children depth 2.
    Pointer record;
    std::uint32_t depth;
};

/// The default word of a type: its text with the first letter in capitals and "_" as spaces.
String DefaultWord(String const& type)
{
    // For example "curved_wall" becomes "Curved wall". Just a first character from a to z is
    // raised, so a leading "_" turns into a space and the letter after it stays small.
    String word;
    for (std::uint32_t i = 0; i < type.size(); ++i)
    {
        char c = type[i];
        if (c == '_')
            c = ' ';
        else if (i == 0 && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        word.append(c);
    }
    return word;
}
} // namespace
KALTO_RELOCATABLE(DepthEntry);

Model::Model(DesignObject const& object)
    : DesignObject(object.isDesignType(DesignObjectBase::model_kind) ? object.record() : Pointer())
{
}

// The null test comes before the kind test, and the pointer is moved only once both have passed.
Model::Model(Pointer record)
    : DesignObject(record && record->isKind(DesignObjectBase::model_kind) ? std::move(record) : Pointer())
{
}

Model Model::Create(String const& type)
{
    Pointer record = DesignObjectBase::Create(DesignObjectBase::model_kind);
    // The type is written before the return, which moves the pointer out of the local variable.
    record->writeCell(DesignObjectBase::type_cell, type);
    return Model(std::move(record));
}

// --- Tree --------------------------------------------------------------------------------------------

Model Model::getParent() const
{
    // A parent of another kind yields an empty handle, so loops over getParent end at the topmost
    // model in an unbroken chain of models.
    return m_record ? Model(m_record->parent()) : Model();
}

Buffer<Model> Model::getChildren() const
{
    Buffer<Model> list;
    if (!m_record)
        return list;
    for (Pointer const& child : m_record->children(false))
    {
        if (child->isKind(DesignObjectBase::model_kind))
            list.add(Model(child));
    }
    return list;
}

Model Model::getChild(std::uint32_t index) const
{
    if (!m_record)
        return Model();
    Pointer child = m_record->liveModelChild(index);
    return child ? Model(child) : Model();
}

std::uint32_t Model::childCount() const
{
    return m_record ? m_record->liveModelChildCount() : 0u;
}

// The position counts models alone: among geometry, model A, material, model B, the index of B is
// 1. Records are compared by address, so two handles of one record match. 0xFFFFFFFF means that
// either handle is empty or the child is not directly below this model.
std::uint32_t Model::getChildIndex(Model const& child) const
{
    if (!m_record || !child.m_record)
        return 0xFFFFFFFFu;
    std::uint32_t index = 0;
    for (Pointer const& record : m_record->children(false))
    {
        if (!record->isKind(DesignObjectBase::model_kind))
            continue;
        if (record.get() == child.m_record.get())
            return index;
        ++index;
    }
    return 0xFFFFFFFFu;
}

Buffer<Model> Model::getChildrenByType(String const& type) const
{
    Buffer<Model> list;
    for (Model const& child : getChildren())
    {
        if (child.isOfType(type))
            list.add(child);
    }
    return list;
}

Model Model::createChild() const
{
    // This is the same value getChildIndex returns for "not found", so passing a failed lookup on
    // as the index acts like giving no index.
    return createChild(0xFFFFFFFFu);
}

Model Model::createChild(std::uint32_t index) const
{
    if (!m_record)
        return Model();
    return Model(m_record->createChild(DesignObjectBase::model_kind, index));
}

bool Model::swapChildren(std::uint32_t first, std::uint32_t second) const
{
    return m_record && m_record->swapChildren(first, second);
}

Buffer<Model> Model::getDescendents(bool with_self, bool with_deleted) const
{
    Buffer<Model> list;
    if (!m_record)
        return list;
    m_record->walk(with_self, with_deleted,
                   [&](Pointer const& record)
                   {
                       if (!record->isKind(DesignObjectBase::model_kind))
                           return false;
                       list.add(Model(record));
                       return true;
                   });
    return list;
}

// Lists matching models in pre-order without this model itself. A max_depth of 1 looks at the
// direct children, 0 gives an empty list. Models of another type are not listed but are still
// searched below.
Buffer<Model> Model::getDescendentsByType(String const& type, std::uint32_t max_depth) const
{
    Buffer<Model> list;
    if (!m_record)
        return list;
    // Each entry with its depth below this model; children are pushed in reverse to keep pre-order.
    Buffer<DepthEntry> stack;
    auto push_children = [&](Pointer const& record, std::uint32_t depth)
    {
        Buffer<Pointer> children = record->children(false);
        // The unsigned counter runs from size down to 1 and is used as i - 1, since a test for i
        // >= 0 would never end. With children A and B, B is pushed first, so A and everything
        // below A are handled before B.
        for (std::uint32_t i = children.size(); i > 0; --i)
        {
            if (children[i - 1]->isKind(DesignObjectBase::model_kind))
                stack.add({std::move(children[i - 1]), depth});
        }
    };
    if (max_depth == 0)
        return list;
    push_children(m_record, 1);
    while (!stack.isEmpty())
    {
        // The entry is moved out and removed before push_children runs, because that adds to the
        // same stack and would bury the entry or invalidate a reference to it.
        auto [record, depth] = std::move(stack.last());
        stack.removeLast();
        Model model(record);
        if (model.isOfType(type))
            list.add(model);
        if (depth < max_depth)
            push_children(record, depth + 1);
    }
    return list;
}

// --- Type and naming ---------------------------------------------------------------------------------

bool Model::isOfType(String const& type) const
{
    // A type cell that cannot be read matches nothing, not even an empty type.
    String stored;
    return m_record && m_record->readCell(DesignObjectBase::type_cell, stored) && stored == type;
}

String Model::type() const
{
    String stored;
    if (m_record)
        m_record->readCell(DesignObjectBase::type_cell, stored);
    return stored;
}

void Model::setType(String const& type) const
{
    setProperty(DesignObjectBase::type_cell, type);
}

String Model::displayName() const
{
    TranslatedString name;
    getProperty(DesignObjectBase::name_cell, name);
    // An empty translation counts as no name, and the word made from the type is used instead;
    // with an empty type too, the result is empty.
    if (!name.isEmpty() && !name.translation().isEmpty())
        return name.translation();
    return DefaultWord(type());
}

Buffer<String> Model::displayNamePath() const
{
    Buffer<String> path;
    // Names are gathered from this model upwards and then reversed, so the topmost model comes
    // first and this one last.
    for (Model model = *this; model.isValid(); model = model.getParent())
        path.add(model.displayName());
    std::reverse(path.begin(), path.end());
    return path;
}

// --- State -------------------------------------------------------------------------------------------

bool Model::isVisible() const
{
    // One inherited flag of any sort is enough to make the model count as hidden.
    return m_record && inheritedPersonalFlagsNoCache() == 0;
}

void Model::updateVisible(bool visible) const
{
    updateDesignVisible(visible, this);
}

bool Model::isDeleted() const
{
    return m_record && m_record->isDeleted();
}

bool Model::isApplicationOwned() const
{
    if (!m_record)
        return false;
    if (m_record->isApplicationOwned())
        return true;
    // A model without its own mark still counts as owned when its scene's record is marked.
    // Clearing the mark with setApplicationOwned therefore does not make this false inside such a
    // scene.
    Scene const top = getScene();
    return top.record() && top.record()->isApplicationOwned();
}

void Model::setApplicationOwned(bool owned) const
{
    if (m_record)
        m_record->setApplicationOwned(owned);
}

bool Model::isLocked() const
{
    return m_record && m_record->isLocked();
}

void Model::setLocked(bool locked) const
{
    if (m_record)
        m_record->setLocked(locked);
}

bool Model::exportIgnored() const
{
    return getProperty<bool>(DesignObjectBase::export_ignored_cell);
}

bool Model::isSelected() const
{
    return getProperty<bool>(DesignObjectBase::selected_cell);
}

// --- Times -------------------------------------------------------------------------------------------

Time Model::getDescModifiedTime(bool with_own) const
{
    if (!m_record)
        return Time(0);
    // With a stored descendant time of 50 and an own time of 70, the result is 50, or 70 when
    // with_own is set.
    Time latest = m_record->timeCell(DesignObjectBase::desc_modified_cell);
    if (with_own)
        latest = std::max(latest, m_record->timeCell(DesignObjectBase::modified_cell));
    return latest;
}

Time Model::getAscModifiedTime(bool with_own, bool) const
{
    if (!m_record)
        return Time(0);
    Time latest = m_record->timeCell(DesignObjectBase::asc_modified_cell);
    if (with_own)
        latest = std::max(latest, m_record->timeCell(DesignObjectBase::modified_cell));
    // The climb uses records rather than Model handles, so parents of other kinds contribute their
    // modified times too. The unnamed second parameter has no effect.
    for (Pointer up = m_record->parent(); up; up = up->parent())
        latest = std::max(latest, up->timeCell(DesignObjectBase::modified_cell));
    return latest;
}

// --- Content -----------------------------------------------------------------------------------------

Geometry Model::createChildGeometry() const
{
    if (!m_record)
        return Geometry();
    return Geometry(DesignObject(m_record->createChild(DesignObjectBase::geometry_kind)));
}

Material Model::createChildMaterial(bool replace) const
{
    if (!m_record)
        return Material();
    // Without replace, material children already present stay beside the new one. The new material
    // is created after the loop, so the loop cannot remove it.
    if (replace)
    {
        for (Pointer const& child : m_record->children(false))
        {
            if (!child->isKind(DesignObjectBase::material_kind))
                continue;
            // A record held by a lookup is deleted through that lookup by its id; one without a
            // lookup has its subtree marked directly.
            if (DesignObjectLookup* holder = child->lookup())
                holder->deleteObject(child->uuid());
            else
                child->markSubtree(true, false);
        }
    }
    return Material(DesignObject(m_record->createChild(DesignObjectBase::material_kind)));
}

Geometry Model::getGeometry() const
{
    if (!m_record)
        return Geometry();
    // The first geometry child wins; later ones are not looked at.
    for (Pointer const& child : m_record->children(false))
    {
        if (child->isKind(DesignObjectBase::geometry_kind))
            return Geometry(DesignObject(child));
    }
    return Geometry();
}

Geometry Model::shownGeometry() const
{
    // A geometry child of the model takes precedence over the linked one. The link may lead to a
    // deleted record or to another kind, and either gives an empty geometry.
    Geometry const own = getGeometry();
    if (own.isValid() || !m_record)
        return own;
    Pointer const linked = m_record->link(DesignObjectBase::link_geometry);
    if (!linked || linked->isDeleted() || !linked->isKind(DesignObjectBase::geometry_kind))
        return Geometry();
    return Geometry(DesignObject(linked));
}

Buffer<Material> Model::getMaterialDescendents(bool with_deleted) const
{
    Buffer<Material> list;
    if (!m_record)
        return list;
    m_record->walk(true, with_deleted,
                   [&](Pointer const& record)
                   {
                       // A material is listed although the callback answers false for it; models
                       // alone get true.
                       if (record->isKind(DesignObjectBase::material_kind))
                           list.add(Material(DesignObject(record)));
                       return record->isKind(DesignObjectBase::model_kind);
                   });
    return list;
}

// Collects the models, lets accepted parents take the place of their children, and then drops each
// model that has a collected one above it. If A1 and A2 are the children of A and accept agrees to
// A, then A takes the slot of A1, A2 is dropped as covered, and the result is A alone.
Buffer<Model> Model::ReduceToRoots(Buffer<Model> models,
                                   std::function<bool(Model const&, Dictionary<UUID, Model> const&)> const& accept)
{
    Dictionary<UUID, Model> collected;
    Buffer<Model> order;
    for (Model const& model : models)
    {
        // Invalid handles and repeated ids are skipped, so order holds each model once, in input
        // order.
        if (model.isValid() && collected.emplace(model.uuid(), model).second)
            order.add(model);
    }
    // A parent the predicate accepts joins the collection in the place of its first collected child;
    // repeated until no parent joins, which goes upwards one level per round at most.
    Dictionary<UUID, bool> refused;
    bool changed = true;
    while (changed)
    {
        changed = false;
        for (std::uint32_t i = 0; i < order.size(); ++i)
        {
            Model const parent = order[i].getParent();
            if (!parent.isValid())
                continue;
            UUID const id = parent.uuid();
            if (collected.find(id) != collected.end() || refused.find(id) != refused.end())
                continue;
            if (!accept(parent, collected))
            {
                refused.emplace(id, true);
                continue;
            }
            collected.emplace(id, parent);
            order[i] = parent;
            // The predicate sees the collection, which has just grown, so parents refused earlier
            // may be accepted now and must be asked again. The loop still ends, since each join
            // adds a new id from a finite set of ancestors.
            refused.clear();
            changed = true;
        }
    }
    Buffer<Model> roots;
    Dictionary<UUID, bool> kept;
    for (Model const& model : order)
    {
        UUID const id = model.uuid();
        if (kept.find(id) != kept.end())
            continue;
        bool covered = false;
        // The climb goes past the direct parent: a model whose parent was refused is still covered
        // when its grandparent is collected. Models replaced by their parent remain in the
        // collection, which changes nothing, as that parent lies above the same descendants.
        for (Model up = model.getParent(); up.isValid() && !covered; up = up.getParent())
            covered = collected.find(up.uuid()) != collected.end();
        if (!covered)
        {
            kept.emplace(id, true);
            roots.add(model);
        }
    }
    return roots;
}
} // namespace KALTO
