#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Text/UUID.h"

namespace KALTO
{
class DesignObject;

/// Orders design objects of a kind it knows, for the scene trees: the first registered sorter whose
/// canSort accepts a pair decides it.
class DesignObjectSorter : public SoftwareService
{
  public:
    virtual ~DesignObjectSorter();
    /// Identifies the sorter in the registry.
    [[nodiscard]] virtual UUID id() const = 0;
    /// True when this sorter handles the pair.
    [[nodiscard]] virtual bool canSort(DesignObject const& a, DesignObject const& b) const = 0;
    /// True when a belongs after b.
    [[nodiscard]] virtual bool compare(DesignObject const& a, DesignObject const& b) const = 0;
};

/// The process-wide registry of sorters, in registration order. The registry does not own them: whoever
/// adds a sorter removes it before deleting it.
class DesignObjectSorterManager
{
  public:
    /// Null is ignored; adding a sorter already registered leaves it where it is.
    static void AddSorter(DesignObjectSorter* sorter);
    /// Removes every sorter of that id.
    static void RemoveSorter(UUID const& id);
    /// A copy of the list, safe to walk while other threads add or remove sorters.
    [[nodiscard]] static Buffer<DesignObjectSorter*> Sorters();
};
} // namespace KALTO
