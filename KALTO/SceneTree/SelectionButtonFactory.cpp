/*
 * Holds the registered button factories in a table built on first use, so registration during
 * static initialisation finds it ready, and answers requests with fresh clones, never with the
 * registered prototypes themselves.
 */
#include "KALTO/SceneTree/SelectionButtonFactory.h"

#include "Base/Containers/Dictionary.h"

namespace KALTO
{
namespace
{
Dictionary<UUID, SelectionButtonFactory*>& DefaultSelectionFactories()
{
    static Dictionary<UUID, SelectionButtonFactory*> factories;
    return factories;
}
} // namespace

void SelectionButtonFactory::RegisterDefault(SelectionButtonFactory* factory)
{
    if (factory == nullptr)
        return;
    DefaultSelectionFactories().insert({factory->id(), factory});
}

Buffer<SelectionButtonFactory*> SelectionButtonFactory::DefaultFactories()
{
    Buffer<SelectionButtonFactory*> clones;
    for (auto const& entry : DefaultSelectionFactories())
        clones.add(entry.second->clone());
    return clones;
}
} // namespace KALTO
