/*
 * Keeps the process-wide list of sorters behind a lock keyed on the list's address. Adding and
 * removing take the write lock, while readers get a copy made under the read lock.
 */
#include "Outside/Design/Lookup/DesignObjectSorter.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"

namespace KALTO
{
namespace
{
Buffer<DesignObjectSorter*>& SorterRegistry()
{
    // Built on first use, so registration during static initialisation finds it ready.
    static Buffer<DesignObjectSorter*> sorters;
    return sorters;
}
} // namespace

DesignObjectSorter::~DesignObjectSorter() = default;

void DesignObjectSorterManager::AddSorter(DesignObjectSorter* sorter)
{
    if (!sorter)
        return;
    Buffer<DesignObjectSorter*>& sorters = SorterRegistry();
    WLock lock(&sorters);
    for (DesignObjectSorter* known : sorters)
        if (known == sorter)
            return;
    sorters.add(sorter);
}

void DesignObjectSorterManager::RemoveSorter(UUID const& id)
{
    Buffer<DesignObjectSorter*>& sorters = SorterRegistry();
    WLock lock(&sorters);
    // Rebuilding keeps the remaining sorters in registration order. It calls id() on each one, so
    // registered pointers must still be alive.
    Buffer<DesignObjectSorter*> kept;
    for (DesignObjectSorter* sorter : sorters)
        if (sorter->id() != id)
            kept.add(sorter);
    sorters.swap(kept);
}

Buffer<DesignObjectSorter*> DesignObjectSorterManager::Sorters()
{
    Buffer<DesignObjectSorter*>& sorters = SorterRegistry();
    RLock lock(&sorters);
    return sorters;
}
} // namespace KALTO
