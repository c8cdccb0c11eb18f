#pragma once
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <cstdint>
#include <vector>

namespace KALTO
{
class DesignCommand;
class DesignObject;
class JSONNode;

/// The settings of one filter: an option group titled with the filter's name, its id the filter's id.
class GeometryFilterParameters : public GenericOptionGroup
{
  public:
    using GenericOptionGroup::GenericOptionGroup;
};

/// One filter of a chain: which filter and its settings.
struct FilterDescription
{
    /// The filter's id: "decimate" or "height range".
    String id;
    TranslatedString name;
    GeometryFilterParameters parameters;

    bool operator==(FilterDescription const& other) const { return id == other.id && parameters == other.parameters; }
};

/// The geometry filters. A chain of filters lives in an object's metadata (as JSON); it is applied to the
/// point geometry of the object (a model's own geometry, or the geometry itself) from rows kept aside when
/// the first filter took rows away, so that removing a filter or clearing the chain gives those rows back.
/// Geometries other than points keep their rows and only record the chain.
///
/// Built in: "decimate" keeps every n-th vertex ("step", at least 1) and "height range" keeps the vertices
/// whose z lies within "minimum" to "maximum" (inclusive).
class GeometryFilter
{
  public:
    /// The metadata key of the chain.
    static constexpr char const* MetaDataKey = "geometry_filters";

    /// The ids of the built-in filters.
    [[nodiscard]] static std::vector<String> AvailableFilters();
    /// A description of each built-in filter with its default settings.
    [[nodiscard]] static std::vector<FilterDescription> GetAvailableDescriptions();
    /// An undoable command appending the filter to the chain of each target.
    [[nodiscard]] static DynamicPointer<DesignCommand> AddFilterCommand(FilterDescription const& filter);
    /// An undoable command making the list the chain of each target (an empty list clears it).
    [[nodiscard]] static DynamicPointer<DesignCommand> SetFiltersCommand(std::vector<FilterDescription> const& list);
    /// An undoable command removing filter `index` of each target's chain (nothing where there is none).
    [[nodiscard]] static DynamicPointer<DesignCommand> RemoveFilterCommand(std::uint32_t index);

    /// The chain stored in the object's metadata; filters of unknown ids are left out.
    [[nodiscard]] static std::vector<FilterDescription> ReadChain(DesignObject const& object);
    /// Stores the chain and applies it. Under the holding lookup's write lock.
    static void WriteChain(DesignObject const& object, std::vector<FilterDescription> const& chain);
};
} // namespace KALTO
