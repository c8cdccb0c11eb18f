/*
 * Narrows a list of object ids to the models, deployments, stations or geometry carriers an export
 * works on. A null lookup gives an empty result. The type and deployment filters collect first and
 * prune afterwards, since descendants fetched by type come in unchecked. The station filter builds
 * on the deployment filter, and both share one helper that orders by display path.
 */
#include "FormatHub/Factories/FactoryModelFilters.h"

#include "Base/Containers/Dictionary.h"
#include "Base/Threads/RLock.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"

#include <algorithm>

namespace KALTO
{
namespace
{
// Joins the name parts with colons, so the parts "Site" and "Hall" give "Site:Hall"; a model
// without parts gives an empty string.
String DisplayPath(Model const& model)
{
    String path;
    Buffer<String> const parts = model.displayNamePath();
    for (unsigned i = 0; i < parts.size(); ++i)
    {
        if (i)
            path += ":";
        path += parts[i];
    }
    return path;
}

// Builds each path once before sorting, so that the comparisons need not rebuild it. The stable
// sort keeps models with equal paths in their incoming order.
template <class T> void SortByDisplayPath(Buffer<T>& models)
{
    std::vector<std::pair<String, T>> keyed;
    for (T const& model : models)
        keyed.emplace_back(DisplayPath(model), model);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](auto const& a, auto const& b) { return String::AlphaNumericCompare(a.first, b.first); });
    models.clear();
    for (auto const& entry : keyed)
        models.add(entry.second);
}

// The geometry walk and the reduction to roots must share this test: a child the walk skipped but
// the reduction counted would look uncollected and keep its parent out of the result.
bool Excluded(Model const& model)
{
    return model.exportIgnored() || model.isApplicationOwned();
}
} // namespace

ModelBuffer FactoryModelFilters::FilterTypeModels(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                  Buffer<String> const& types)
{
    ModelBuffer result;
    if (lookup == nullptr)
        return result;
    RLock const lock = lookup->readLock();
    for (UUID const& id : ids)
    {
        Model const model = lookup->model(id);
        if (!model.isValid() || model.exportIgnored())
            continue;
        if (types.isEmpty())
        {
            result.add(model);
            continue;
        }
        // With several types one model can contribute more than once: for types A and B, a model
        // of type A adds itself and then its descendants of type B.
        for (String const& type : types)
        {
            if (model.isOfType(type))
                result.add(model);
            else
                result.addAll(model.getDescendentsByType(type, 4294967294u));
        }
    }
    // The listed models were checked on entry, but their descendants were not. Going backwards
    // keeps the indexes still to be visited valid when an element is removed.
    for (unsigned i = result.size(); i-- > 0;)
        if (result[i].exportIgnored())
            result.removeAt(i);
    return result;
}

Buffer<Deployment> FactoryModelFilters::FilterDeploymentModels(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                               bool sort, bool include_planned)
{
    Buffer<Deployment> result;
    if (lookup == nullptr)
        return result;
    RLock const lock = lookup->readLock();
    for (UUID const& id : ids)
    {
        Model const model = lookup->model(id);
        if (!model.isValid())
            continue;
        if (model.isOfType(Deployment::TypeName()))
            result.add(Deployment(model));
        else
            for (Model const& child : model.getDescendentsByType(Deployment::TypeName(), 4294967294u))
                result.add(Deployment(child));
    }
    // A removed element is replaced by the last kept one.
    for (unsigned i = 0; i < result.size();)
    {
        Deployment const& deployment = result[i];
        if (deployment.recordCount() == 0 || (!include_planned && deployment.isPlanned()))
        {
            // The index stays put so that the element moved in is tested next: with A, B, C and A
            // rejected, the list becomes C, B and C is examined at position 0. The incoming order
            // is therefore not kept.
            result[i] = result[result.size() - 1];
            result.removeLast();
        }
        else
            ++i;
    }
    if (sort)
        SortByDisplayPath(result);
    return result;
}

Buffer<StationModel> FactoryModelFilters::FilterStationDeploymentModels(Buffer<UUID> ids,
                                                                        DesignObjectLookup const* lookup, bool sort,
                                                                        bool include_planned)
{
    // Sorting the deployments would be wasted, because the dictionary below decides the order of
    // the stations.
    Buffer<Deployment> const deployments = FilterDeploymentModels(std::move(ids), lookup, false, include_planned);
    Dictionary<UUID, StationModel> stations;
    for (Deployment const& deployment : deployments)
    {
        StationModel const station = deployment.getStation();
        if (station.isValid() && stations.find(station.uuid()) == stations.end())
            stations[station.uuid()] = station;
    }
    Buffer<StationModel> result;
    for (auto const& [id, station] : stations)
        result.add(station);
    if (sort)
        SortByDisplayPath(result);
    return result;
}

ModelBuffer FactoryModelFilters::FilterGeometryModels(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                      GeometryType type)
{
    Buffer<GeometryType> types;
    types.add(type);
    return FilterGeometryModels(std::move(ids), lookup, types);
}

ModelBuffer FactoryModelFilters::FilterGeometryModels(Buffer<UUID> ids, DesignObjectLookup const* lookup,
                                                      Buffer<GeometryType> const& types)
{
    ModelBuffer collected;
    if (lookup == nullptr)
        return collected;
    RLock const lock = lookup->readLock();
    BasicModelIterator walk(
        [&](Model const& model, Geometry const& geometry)
        {
            if (!model.exportIgnored() && types.contains(geometry.getGeometryType()))
                collected.add(model);
            // The walk goes on below a match, because the reduction needs to know of each child
            // whether it was collected as well.
            return ModelIterator::parse_children;
        });
    walk.setModelFilter([](Model const& model) { return !Excluded(model); });
    for (UUID const& id : ids)
    {
        Model const model = lookup->model(id);
        if (model.isValid())
            walk.parseAll(model);
    }
    return Model::ReduceToRoots(collected,
                                [](Model const& model, Dictionary<UUID, Model> const& set)
                                {
                                    // With children X and Y and only X collected the answer is
                                    // false; were Y excluded it would be true, as it is for a
                                    // model without children.
                                    if (Excluded(model))
                                        return true;
                                    for (Model const& child : model.getChildren())
                                        if (!Excluded(child) && set.find(child.uuid()) == set.end())
                                            return false;
                                    return true;
                                });
}
} // namespace KALTO
