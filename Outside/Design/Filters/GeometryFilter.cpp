/*
 * Keeps a chain of point filters on a design object and applies it to the object's geometry. The
 * chain lives in JSON metadata; WriteChain stores it and then rebuilds the table from an
 * unfiltered copy held by the geometry record, so filters never run on rows that an earlier chain
 * has already thinned out. An empty chain puts that copy back and drops it. Edits go through
 * FilterChainCommand, which works out the chains before and after on its first run and writes one
 * or the other on each run.
 */
#include "Outside/Design/Filters/GeometryFilter.h"

#include "Base/Text/StringStream.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Commands/DesignCommand.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <cmath>
#include <utility>

namespace KALTO
{
namespace
{
// These ids are also written into the metadata, so changing one makes ReadChain drop the entries
// stored under the old id.
char const* const DecimateFilterID = "decimate";
char const* const HeightRangeFilterID = "height range";

// Supplies the defaults for a known id, which ReadChain then overlays with stored values. An
// unknown id returns false and leaves the description untouched.
bool FilterDescriptionOf(String const& id, FilterDescription& description)
{
    if (id == DecimateFilterID)
    {
        description.id = id;
        description.name = TranslatedString("Decimate");
        description.parameters = GeometryFilterParameters(description.name, id);
        description.parameters.addOption(GenericOption("step", TranslatedString("Keep Every"), std::uint32_t(2)));
        return true;
    }
    if (id == HeightRangeFilterID)
    {
        description.id = id;
        description.name = TranslatedString("Height Range");
        description.parameters = GeometryFilterParameters(description.name, id);
        description.parameters.addOption(GenericOption("minimum", TranslatedString("Minimum Height"), -100.0));
        description.parameters.addOption(GenericOption("maximum", TranslatedString("Maximum Height"), 100.0));
        return true;
    }
    return false;
}

// Starts from NaN so that a missing option is recognisable: the decimate filter then falls back to
// a step of 1, and the height range passes nothing.
double FilterNumber(FilterDescription const& filter, char const* name)
{
    double value = std::nan("");
    if (filter.parameters.hasOption(name))
        StringStream<double>::fromString(filter.parameters.getOption(name).value.get(), value);
    return value;
}

/// The geometry a chain works on: the object itself when it is one, else a model's own geometry.
Geometry FilteredGeometryOf(DesignObject const& object)
{
    Geometry geometry(object);
    if (!geometry.isValid())
        geometry = Model(object).getGeometry();
    return geometry;
}

/// The rows of the source that pass every filter, in order.
Buffer<std::uint32_t> KeptFilterRows(GeometryData const& source, std::vector<FilterDescription> const& chain)
{
    std::uint32_t const count = source.vertexCount();
    TableColumn const* positions = source.find(VertexProperty::POSITION);
    // Counts, per filter, the rows that got past the filters before it, so order matters. With
    // rows 0 to 5 and heights in range for 1, 2, 4 and 5, height range followed by a step of 2
    // keeps 1 and 4; the reverse order keeps 2 and 4.
    std::vector<std::uint64_t> reached(chain.size(), 0);
    Buffer<std::uint32_t> kept;
    for (std::uint32_t row = 0; row < count; ++row)
    {
        bool keep = true;
        for (std::size_t f = 0; f < chain.size() && keep; ++f)
        {
            FilterDescription const& filter = chain[f];
            if (filter.id == DecimateFilterID)
            {
                double const step = FilterNumber(filter, "step");
                // Fractions are cut off, so 2.9 acts as 2. Steps below 1 or not finite become 1,
                // which keeps each row and avoids a division by zero. The count starts at 0, so
                // the first row to arrive is kept.
                std::uint64_t const n = std::isfinite(step) && step >= 1.0 ? std::uint64_t(step) : 1;
                keep = reached[f]++ % n == 0;
            }
            else if (filter.id == HeightRangeFilterID)
            {
                // Without a position column the height stays NaN and no row passes. Both bounds
                // are inclusive, and a minimum above the maximum also keeps nothing. Row numbers
                // count from 0; only the column read adds vertexOffset().
                double z = std::nan("");
                if (positions)
                    positions->get(source.vertexOffset() + row, 2u, z);
                // NaN bounds or heights never pass.
                keep = z >= FilterNumber(filter, "minimum") && z <= FilterNumber(filter, "maximum");
            }
        }
        if (keep)
            kept.add(row);
    }
    return kept;
}

void ApplyFilterChain(DesignObject const& object, std::vector<FilterDescription> const& chain)
{
    Geometry const geometry = FilteredGeometryOf(object);
    if (!geometry.isValid() || geometry.getGeometryType() != GeometryType::POINTS)
        return;
    DesignObjectBase& record = *geometry.record();
    // A set filter source means the current table holds filtered rows; an empty one means the
    // table is still the full data.
    DynamicPointer<GeometryData> source = record.filterSource();
    GeometryData& current = geometry.data();
    // Dropping the source after restoring it matters: the next chain then copies the table as it
    // is at that time instead of reusing old rows.
    if (chain.empty())
    {
        if (source)
        {
            current.copyFrom(*source);
            record.setFilterSource({});
            geometry.invalidateBounds();
        }
        return;
    }
    if (!source)
    {
        // The source rows are kept apart from the tree's table, which holds the filtered ones.
        source = DynamicPointer<GeometryData>(new GeometryData());
        source->copyFrom(current);
        record.setFilterSource(source);
    }
    Buffer<std::uint32_t> const kept = KeptFilterRows(*source, chain);
    // The kept numbers refer to source rows, so the full table must be back in place before
    // gathering. Gathering from an already filtered table would pick the wrong rows.
    current.copyFrom(*source);
    current.gatherVertices(kept);
    // The copied indices number the source's full row set, so they are rebuilt for the rows that
    // remain.
    if (current.hasIndexColumn())
    {
        current.removeIndexColumn();
        current.setupIndexFanColumn(GeometryType::POINTS);
    }
    geometry.invalidateBounds();
}

/// Changes the filter chains of its targets; undo puts each target's earlier chain back.
class FilterChainCommand : public DesignCommand
{
  public:
    enum Operation
    {
        add_filter,
        set_filters,
        remove_filter
    };

    FilterChainCommand(Operation operation, std::vector<FilterDescription> filters, std::uint32_t index)
        : m_operation(operation), m_filters(std::move(filters)), m_index(index)
    {
    }

    void execute(DesignObjectLookup* lookup) override
    {
        WLock const guard = lookup->writeLock();
        // The chains are worked out once, and a redo replays them. Adding height range to a chain
        // of decimate records one filter before and two after; a redo writes the same two, not
        // three. Ids without a valid object on the first run stay left out later.
        if (!m_ran)
        {
            for (UUID const& id : target_ids)
            {
                DesignObject const object = lookup->object(id);
                if (!object.isValid())
                    continue;
                // All chains are read before the first write, so an object listed twice in the
                // targets still gains an added filter only once.
                std::vector<FilterDescription> const before = GeometryFilter::ReadChain(object);
                m_targets.push_back(Kept{object, before, changed(before)});
            }
            m_ran = true;
        }
        if (is_undo)
        {
            for (auto kept = m_targets.rbegin(); kept != m_targets.rend(); ++kept)
                GeometryFilter::WriteChain(kept->object, kept->before);
        }
        else
        {
            for (Kept const& kept : m_targets)
                GeometryFilter::WriteChain(kept.object, kept.after);
        }
        // Stamped, so that the next update pass reports the changed chains.
        Time const now = Time::SystemTime();
        for (Kept const& kept : m_targets)
            kept.object.updateDesignModifiedTime(now);
    }

    [[nodiscard]] TranslatedString name() const override { return TranslatedString("Geometry Filters"); }

  private:
    struct Kept
    {
        DesignObject object;
        std::vector<FilterDescription> before;
        std::vector<FilterDescription> after;
    };

    // Takes the chain by value, so the caller's copy survives as the undo state.
    std::vector<FilterDescription> changed(std::vector<FilterDescription> chain) const
    {
        switch (m_operation)
        {
        case add_filter:
            chain.insert(chain.end(), m_filters.begin(), m_filters.end());
            return chain;
        case set_filters:
            return m_filters;
        case remove_filter:
            // An index past the end leaves the chain as it was: with two filters, index 2 removes
            // nothing.
            if (m_index < chain.size())
                chain.erase(chain.begin() + m_index);
            return chain;
        }
        return chain;
    }

    Operation m_operation;
    std::vector<FilterDescription> m_filters;
    std::uint32_t m_index;
    std::vector<Kept> m_targets;
    bool m_ran = false;
};
} // namespace

std::vector<String> GeometryFilter::AvailableFilters()
{
    return {String(DecimateFilterID), String(HeightRangeFilterID)};
}

std::vector<FilterDescription> GeometryFilter::GetAvailableDescriptions()
{
    std::vector<FilterDescription> descriptions;
    for (String const& id : AvailableFilters())
    {
        FilterDescription description;
        if (FilterDescriptionOf(id, description))
            descriptions.push_back(description);
    }
    return descriptions;
}

DynamicPointer<DesignCommand> GeometryFilter::AddFilterCommand(FilterDescription const& filter)
{
    return DynamicPointer<DesignCommand>(new FilterChainCommand(FilterChainCommand::add_filter, {filter}, 0));
}

DynamicPointer<DesignCommand> GeometryFilter::SetFiltersCommand(std::vector<FilterDescription> const& list)
{
    return DynamicPointer<DesignCommand>(new FilterChainCommand(FilterChainCommand::set_filters, list, 0));
}

// The index counts the entries ReadChain returns, which leaves out stored items it does not
// recognise.
DynamicPointer<DesignCommand> GeometryFilter::RemoveFilterCommand(std::uint32_t index)
{
    return DynamicPointer<DesignCommand>(new FilterChainCommand(FilterChainCommand::remove_filter, {}, index));
}

DynamicPointer<DesignCommand> ManagedDesignCommand::RemoveActiveFilter(std::uint32_t index)
{
    return GeometryFilter::RemoveFilterCommand(index);
}

std::vector<FilterDescription> GeometryFilter::ReadChain(DesignObject const& object)
{
    std::vector<FilterDescription> chain;
    if (!object.isValid() || !object.hasMetaData(MetaDataKey))
        return chain;
    JSONNode const node = object.metaData(MetaDataKey);
    for (JSONNode const* item : node.children())
    {
        if (!item->hasNode("id"))
            continue;
        FilterDescription filter;
        if (!FilterDescriptionOf(item->get("id").value(), filter))
            continue;
        // Only options the description knows are read; one missing from the metadata keeps its
        // default, such as 2 for the step.
        for (String const& name : filter.parameters.order())
            if (item->hasNode(name))
                filter.parameters.getOption(name).set(item->get(name).value());
        chain.push_back(filter);
    }
    return chain;
}

void GeometryFilter::WriteChain(DesignObject const& object, std::vector<FilterDescription> const& chain)
{
    if (!object.isValid())
        return;
    if (chain.empty())
        object.setMetaData(MetaDataKey, String());
    else
    {
        // Items are named by position, "0", "1" and so on, to keep their names distinct. ReadChain
        // ignores these names and relies on the order of the children.
        JSONNode node;
        for (std::size_t i = 0; i < chain.size(); ++i)
        {
            String index;
            index.append(static_cast<std::uint32_t>(i));
            JSONNode& item = node.createChildNode(index, JSONNode::object);
            item.createChildNode("id", JSONNode::string) = chain[i].id;
            for (String const& name : chain[i].parameters.order())
                item.createChildNode(name, JSONNode::string) = chain[i].parameters.getOption(name).value.get();
        }
        object.setMetaData(MetaDataKey, node);
    }
    // Needed for an empty chain as well, since this call is what brings the unfiltered rows back.
    ApplyFilterChain(object, chain);
}

std::vector<FilterDescription> DesignObject::activeFilters() const
{
    return GeometryFilter::ReadChain(*this);
}
} // namespace KALTO
