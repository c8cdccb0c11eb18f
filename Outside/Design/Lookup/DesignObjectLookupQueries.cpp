/*
 * Answers questions about the lookup's models, layers and materials, and creates layers and
 * camera-owned models. The queries hold the read lock for their whole run and call one another
 * while holding it, so read locks must nest on one thread. Tree queries start from the root
 * objects and walk their descendants, using id sets to drop duplicates or exclude models. Results
 * are lists built for the caller, which can be out of date once the lock is released.
 */
#include "Base/Threads/RWLock.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <unordered_set>

namespace KALTO
{
namespace
{
/// Ids as a set, for membership tests over large trees.
std::unordered_set<UUID> LookupIDSet(Buffer<UUID> const& ids)
{
    return std::unordered_set<UUID>(ids.begin(), ids.end());
}
} // namespace

ModelBuffer DesignObjectLookup::getModelsByType(String const& type) const
{
    RLock guard = readLock();
    return getModelsByID(getModelIDsByType(type));
}

// Keeps the order of the ids and skips those not found. Repeated ids are not merged: A, A, B gives
// three entries.
ModelBuffer DesignObjectLookup::getModelsByID(Buffer<UUID> const& ids) const
{
    RLock guard = readLock();
    ModelBuffer models;
    for (UUID const& id : ids)
    {
        // One share per model found, taken as it goes into the list.
        if (DesignObjectBase::Pointer const& found = borrowModelOrLayer(id))
            models.add(Model(found, Model::KnownModelKind()));
    }
    return models;
}

// An empty type matches every valid layer.
ModelBuffer DesignObjectLookup::getLayersByType(String const& type) const
{
    RLock guard = readLock();
    ModelBuffer layers;
    for (auto const& [id, record] : layerTable())
    {
        Model const found = layer(id);
        if (found.isValid() && (type.isEmpty() || found.isOfType(type)))
            layers.add(found);
    }
    return layers;
}

ModelBuffer DesignObjectLookup::getDescendentsOf(Buffer<UUID> const& ids, bool with_self) const
{
    RLock guard = readLock();
    ModelBuffer models;
    // Overlapping subtrees would otherwise repeat models. With P and its child C both in ids, C is
    // reached from P and, when with_self is set, again from itself, but is added once.
    std::unordered_set<UUID> seen;
    for (UUID const& id : ids)
    {
        Model const top = modelOrLayer(id);
        if (!top.isValid())
            continue;
        for (Model const& model : top.getDescendents(with_self, false))
            if (seen.insert(model.uuid()).second)
                models.add(model);
    }
    return models;
}

// Example: root R holds A and B, and A holds A1. For A, the related set is R and A1, so the
// inverse is B alone. Layers are left out as well.
Buffer<UUID> DesignObjectLookup::getInverseOf(Buffer<UUID> const& ids) const
{
    RLock guard = readLock();
    std::unordered_set<UUID> const chosen = LookupIDSet(ids);
    // What the chosen models sit in or hold is not their inverse either.
    std::unordered_set<UUID> related;
    for (UUID const& id : ids)
    {
        Model const model = modelOrLayer(id);
        for (Model up = model.getParent(); up.isValid(); up = up.getParent())
            related.insert(up.uuid());
        if (model.isValid())
            for (Model const& below : model.getDescendents(false, false))
                related.insert(below.uuid());
    }
    Buffer<UUID> inverse;
    for (Model const& root : getRootObjects())
        for (Model const& model : root.getDescendents(true, false))
        {
            UUID const id = model.uuid();
            if (!model.isLayer() && chosen.count(id) == 0 && related.count(id) == 0)
                inverse.add(id);
        }
    return inverse;
}

Buffer<UUID> DesignObjectLookup::getRootObjectIDs(UUID const& camera, bool with_application_owned) const
{
    RLock guard = readLock();
    // The models of other cameras are theirs alone.
    std::unordered_set<UUID> others;
    for (auto const& [owner, models] : cameraModelTable())
        if (owner != camera)
            others.insert(models.begin(), models.end());
    Buffer<UUID> ids;
    for (UUID const& id : getRootObjectIDs(with_application_owned))
        if (others.count(id) == 0)
            ids.add(id);
    // Adds the camera's own models, including those excluded above because another camera lists
    // them too. With roots A, B, C, D, this camera owning A and B and another owning B and C, the
    // first pass keeps A and D and this one appends B. Ids the lookup does not have are skipped.
    auto found = cameraModelTable().find(camera);
    if (found != cameraModelTable().end())
        for (UUID const& id : found->second)
            if (hasModelID(id) && !ids.contains(id))
                ids.add(id);
    return ids;
}

// Unlike createModel, this does not put the model under the active project; it is tied to the
// camera instead.
Model DesignObjectLookup::createCameraModel(UUID const& camera)
{
    Model const model = Model::Create();
    addCameraModel(camera, model);
    return model;
}

Model DesignObjectLookup::createLayer(Model const& scene, TranslatedString const& title)
{
    // Covers choosing the parent, creating the layer and registering it, so readers of the lookup
    // do not see a layer that is made but not yet added.
    WLock guard = writeLock();
    Model const top = scene.isValid() ? scene : activeProjectModel();
    if (!top.isValid())
        return Model();
    Model const made = top.createSceneLayer(title);
    addLayer(made);
    return made;
}

// Compares each model's own layer, so a child counts by what its getLayer answers, not by where
// its parent lies.
ModelBuffer DesignObjectLookup::getModelsOnLayer(UUID const& layer_id) const
{
    RLock guard = readLock();
    ModelBuffer models;
    for (Model const& root : getRootObjects())
        for (Model const& model : root.getDescendents(true, false))
            if (model.getLayer().isValid() && model.getLayer().uuid() == layer_id)
                models.add(model);
    return models;
}

Buffer<UUID> DesignObjectLookup::getMaterialIDs() const
{
    RLock guard = readLock();
    Buffer<UUID> ids;
    // Null entries and materials marked deleted can remain in the table and are passed over.
    for (auto const& entry : materialTable())
        if (entry.second && !entry.second->isDeleted())
            ids.add(entry.first);
    return ids;
}
} // namespace KALTO
