/*
 * Writes the columns of a template as delimited text, either into a string or into a file that is
 * replaced once the text is complete. writeToString filters and sorts the requested models, then
 * takes one of two paths. A template of position components and spacers is streamed row by row in
 * a single walk, while any other template runs one accumulator per column and joins the collected
 * texts into rows afterwards. Both paths share the model filter, the row limit and the choice of
 * units. Cancelling throws, so writeFile is left before it opens its output.
 */
#include "Base/Errors/CancelException.h"
#include "Base/Text/Translator.h"
#include "Base/Units/ScaledUnit.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Delimited/DelimitedOutput.h"
#include "FormatHub/Factories/FactoryModelFilters.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"
#include "Outside/Design/Survey/StationModel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
// Throws instead of returning a flag, so a cancel leaves nested walks and row loops without each
// caller having to pass a result on.
void AsciiWriterCancelCheck(FactoryParameters const& params)
{
    if (params.cancel.cancelRequested())
        throw CancelException(_t("Requested Cancel"));
}

// Builds the sort key of writeToString: the translated names along the display path joined by
// colons, so "Site" and "North" give "Site:North". The order therefore follows the translated
// names.
String AsciiWriterPathOf(Model const& model)
{
    String path;
    Buffer<String> const names = model.displayNamePath();
    for (unsigned i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            path += ":";
        path += TranslatedString(names[i]).translation();
    }
    return path;
}

/// The unit a column's texts are written in: its own, else the options' unit of the category whose current
/// unit is the column's default.
ConstPointer<Unit> AsciiWriterUnitOf(DesignParameter const& column, FactoryOptions const& options)
{
    if (column.unit())
        return column.unit();
    // Without a default unit there is nothing to look up; the null result means that values are
    // written unconverted.
    ConstPointer<Unit> const default_unit = column.defaultUnit();
    if (!default_unit)
        return ConstPointer<Unit>();
    UnitManager& current = UnitManager::DefaultManager();
    // Units are compared by address, so only the very object the manager holds for a category
    // matches. If two categories share one unit object, the earlier in this list wins, for example
    // COORDINATE before DISTANCE.
    for (UnitCategory const category : {UnitCategory::COORDINATE, UnitCategory::DISTANCE, UnitCategory::ANGLE,
                                        UnitCategory::ORIENTATION, UnitCategory::SURFACE_AREA, UnitCategory::VOLUME})
        if (current.unit(category).get() == default_unit.get())
            return options.units.unit(category);
    return ConstPointer<Unit>();
}
/// One position column of a template whose columns are all positions (or spacers).
struct AsciiWriterPositionColumn
{
    // Index into the point, 0 to 2; Takes turns away templates with a larger one.
    std::uint32_t component = 0;
    ConstPointer<Unit> unit;
    /// The unit writes numbers as the base unit does (a scaled unit, or none): plain values go the short way.
    bool plain = false;
    std::uint32_t min_decimals = 0;
    std::uint32_t max_decimals = 0;
};

/// The rows of a template of position components and spacers in one walk: each vertex gives one row whose
/// position cells are written as the column accumulators write them (the world point in the column's unit
/// and decimals), without keeping a text per cell. The walk, its filter, the row limit and the rows that
/// spacers add for models without points are those of the accumulators, so the text is the same.
class AsciiWriterPositionRows : public ModelIterator
{
  public:
    // Takes must have accepted the template first. The request and the output string are kept by
    // reference and have to outlive this object.
    AsciiWriterPositionRows(FactoryParameters const& params, std::function<bool(Model const&)> filter, unsigned limit,
                            String& out)
        : m_params(params), m_filter(std::move(filter)), m_limit(limit), m_out(out)
    {
        AsciiOptions const& options = params.options;
        m_delimiter = options.delimiter;
        for (DesignParameter const& column : options.parameters)
        {
            AsciiWriterPositionColumn position;
            if (column.isIgnored())
            {
                m_cells.add(column.customDisplayName().translation());
                m_has_spacer = true;
            }
            else
            {
                // An empty text keeps m_cells in step with m_columns and m_ignored, since all
                // three are read with the same column index.
                m_cells.add(String());
                position.component = column.component();
                position.unit = AsciiWriterUnitOf(column, params.options);
                // The typeid test is an exact match: a class derived from ScaledUnit does not
                // count as plain, because it could write its numbers differently.
                position.plain = !position.unit || typeid(*position.unit) == typeid(ScaledUnit);
                bool const floating = column.defaultType().isFloat;
                position.max_decimals = floating ? options.max_decimals : 0;
                position.min_decimals = floating ? options.min_decimals : 0;
            }
            m_columns.push_back(position);
            m_ignored.push_back(column.isIgnored());
        }
    }

    /// Whether the template's columns are all position components or spacers (and at least one position).
    static bool Takes(Buffer<DesignParameter> const& columns)
    {
        // Stays false for a template of spacers alone, which then goes to the accumulators.
        bool any = false;
        for (DesignParameter const& column : columns)
        {
            if (column.isIgnored())
                continue;
            if (column.kind() != DesignParameter::Kind::VERTEX_PROPERTY ||
                column.vertexProperty() != VertexProperty::POSITION || column.component() > 2)
                return false;
            any = true;
        }
        return any;
    }

    /// The rows after the walk that spacers add for models without points.
    void finish()
    {
        // Runs after the walk, when both counters are final. With a spacer, 3 counted models, 1
        // vertex row and a limit of 5, rows is 3 and two more rows follow. Without a spacer rows
        // is 0 and nothing is added.
        std::uint32_t const rows = std::min<std::uint32_t>(m_limit, m_has_spacer ? m_model_rows : 0);
        for (std::uint32_t r = m_vertex_rows; r < rows; ++r)
        {
            for (unsigned c = 0; c < m_columns.size(); ++c)
            {
                if (c > 0)
                    m_out += m_delimiter;
                // Position cells stay empty here but keep their delimiters: position, spacer "A",
                // position gives ",A,".
                if (m_ignored[c])
                    m_out += m_cells[c];
            }
            m_out += "\n";
        }
    }

  protected:
    ParseResult parseModel(Model const& model) override
    {
        bool const vertices_full = m_vertex_rows >= m_limit;
        // Children are skipped only when neither counter can still matter. With a spacer the
        // models must be counted on even after the vertex rows are full, because finish needs that
        // number.
        if (vertices_full && (!m_has_spacer || m_model_rows >= m_limit))
            return skip_children;
        // A rejected model adds no rows and is not counted, but its children are still visited and
        // judged on their own.
        if (m_filter && !m_filter(model))
            return parse_children;
        // Counted before the geometry is looked at, so models without points are included; finish
        // relies on this.
        if (m_model_rows < m_limit)
            ++m_model_rows;
        if (!vertices_full)
            addVertexRows(model);
        return parse_children;
    }

  private:
    void addVertexRows(Model const& model)
    {
        Geometry const geometry = model.getGeometry();
        if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
            return;
        TableColumn const& column = geometry.column(VertexProperty::POSITION);
        std::uint32_t const count = geometry.vertexCount();
        std::uint32_t const first = geometry.vertexOffset();
        // A component count of zero is read as one component.
        std::uint32_t const components = column.type().componentCount == 0 ? 1 : column.type().componentCount;
        // The geometry's own transform acts on the point first, then the complete transform of the
        // model.
        Matrix<double, 4, 4> const transform = model.getCompleteTransform() * geometry.getTransform();
        bool const moved = !(transform == Matrix<double, 4, 4>::Identity());
        LogPtr const progress(m_params.progress.pipe());
        for (std::uint32_t v = 0; v < count && m_vertex_rows < m_limit; ++v)
        {
            // A vertex whose index lies past the end of the column gives no row and does not use
            // up the limit.
            if (first + v >= column.size())
                continue;
            // The text grows in steps of half its size, not by each cell.
            if (m_out.capacity() < m_out.size() + RowRoom)
            {
                // With capacity 1000 and size 900, 1156 is needed and 1500 is requested. The
                // product is taken in 64 bits so that tripling a large capacity cannot wrap, and
                // the result is capped before the cast back.
                std::uint64_t const wanted =
                    std::max<std::uint64_t>(m_out.size() + RowRoom, std::uint64_t(m_out.capacity()) * 3 / 2);
                m_out.ensureCapacity(static_cast<unsigned>(std::min<std::uint64_t>(wanted, 0xFFFFFF00u)));
            }
            Vertex<3, double> world(0.0, 0.0, 0.0);
            // Components the column lacks keep their zero, so a point stored as x and y gets z = 0
            // before the transform.
            for (std::uint32_t c = 0; c < 3 && c < components; ++c)
                column.get(first + v, c, world[c]);
            if (moved)
                world = transform * world;
            // Columns of one unit share the point in that unit.
            Unit const* converted_in = nullptr;
            // Starts as the world point to match the null converted_in, so a leading column
            // without a unit needs no conversion.
            Vertex<3, double> converted = world;
            for (unsigned c = 0; c < m_columns.size(); ++c)
            {
                if (c > 0)
                    m_out += m_delimiter;
                if (m_ignored[c])
                {
                    m_out += m_cells[c];
                    continue;
                }
                AsciiWriterPositionColumn const& position = m_columns[c];
                // Three neighbouring columns in one unit convert once. Each change of unit starts
                // again from world, never from the last converted point, so conversions do not
                // pile up.
                if (position.unit.get() != converted_in)
                {
                    converted_in = position.unit.get();
                    converted = position.unit ? position.unit->convertToUnit(world) : world;
                }
                double const value = converted[position.component];
                // The delimiter is already written, so a NaN leaves an empty cell and the later
                // columns keep their places.
                if (std::isnan(value))
                    continue;
                // Plain digits are the same text whichever way they are written (the base unit reformats them as
                // NumberString does); the others take the unit's own way.
                double const magnitude = std::abs(value);
                // The upper bound is 2 to the power 53, above which a double cannot hold every
                // whole number. So 0.25 and 0 go the short way, while 1e-7 and infinity fall
                // through to the longer one.
                if (position.plain && magnitude < 9007199254740992.0 && (magnitude >= 1e-6 || value == 0.0))
                {
                    m_out.appendNumber(value, position.min_decimals, position.max_decimals);
                    continue;
                }
                // The cell's own text first: formatting works on the whole text it is given.
                m_scratch.clear();
                if (position.unit)
                    position.unit->toString(m_scratch, value, false, position.min_decimals, position.max_decimals, 0,
                                            false, static_cast<std::uint8_t>(position.component));
                else
                {
                    m_scratch.append(value);
                    m_scratch.formatNumberString(false, position.min_decimals, position.max_decimals, 0, '.', ',');
                }
                m_out += m_scratch;
            }
            m_out += "\n";
            // Tested before the counter moves on, so a cancel is noticed at rows 0, 1000, 2000 and
            // so on, counted over all models.
            if (progress.isValid() && m_vertex_rows % 1000 == 0)
                AsciiWriterCancelCheck(m_params);
            ++m_vertex_rows;
        }
    }

    /// Room enough for a row of position cells in most templates.
    static constexpr unsigned RowRoom = 256;

    FactoryParameters const& m_params;
    std::function<bool(Model const&)> m_filter;
    // Caps the rows of the whole output, not those of each model.
    std::uint32_t const m_limit;
    String& m_out;
    char m_delimiter = ',';
    std::vector<AsciiWriterPositionColumn> m_columns;
    std::vector<bool> m_ignored;
    Buffer<String> m_cells;
    bool m_has_spacer = false;
    std::uint32_t m_vertex_rows = 0;
    std::uint32_t m_model_rows = 0;
    String m_scratch;
};
} // namespace

// With end_line false the line is left open for the caller to extend.
void AsciiFactory::WriteHeaders(AsciiOptions const& options, String& out, bool end_line)
{
    for (unsigned c = 0; c < options.parameters.size(); ++c)
    {
        if (c > 0)
            out += options.delimiter;
        String title = options.parameters[c].displayName().translation();
        // With a comma as delimiter the title "X,Y" becomes "X_Y", so it still reads as one cell.
        if (options.remove_delimiter_data)
            for (unsigned i = 0; i < title.size(); ++i)
                if (title[i] == options.delimiter)
                    title[i] = '_';
        out += title;
    }
    if (end_line)
        out += "\n";
}

// Appends to out. Returns false, with out untouched, only when no model is left after the type
// filter; a template that yields no rows still returns true.
bool AsciiFactory::writeToString(String& out, FactoryParameters const& params, unsigned limit) const
{
    Buffer<String> types;
    if (IsStationRequest(params))
        types.add(StationModel::TypeName());
    bool const recursive = isRecursiveWrite(params);

    ModelBuffer const filtered = FactoryModelFilters::FilterTypeModels(params.ids, params.lookup, types);
    std::vector<std::pair<String, Model>> sorted;
    // The limit cuts the list before sorting: with a limit of 2 the first two models in filter
    // order are taken, not the first two by path. Each path is built once here instead of in every
    // comparison.
    for (unsigned i = 0; i < filtered.size() && i < limit; ++i)
        sorted.emplace_back(std::make_pair(AsciiWriterPathOf(filtered[i]), filtered[i]));
    if (sorted.empty())
        return false;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](auto const& a, auto const& b) { return String::AlphaNumericCompare(a.first, b.first); });
    // Reversing turns ties around as well: two models with equal paths reach the walk in the
    // opposite of their filtered order.
    std::reverse(sorted.begin(), sorted.end());
    Buffer<Model> models;
    for (auto const& entry : sorted)
        models.add(entry.second);

    FactoryOptions const& options = params.options;
    String const excluded_text_type = Text::TypeName();
    // The listed model_types are the ones left out, and they are compared by exact type name. The
    // lambda holds its own copies, so it can be stored in the walkers.
    Buffer<String> const excluded_types = options.model_types;
    auto const filter = [excluded_text_type, excluded_types](Model const& model)
    {
        if (model.isOfType(excluded_text_type) || model.exportIgnored())
            return false;
        String const type = model.type();
        for (String const& excluded : excluded_types)
            if (excluded == type)
                return false;
        return true;
    };

    Buffer<DesignParameter> const& columns = options.parameters;
    if (AsciiWriterPositionRows::Takes(columns))
    {
        if (options.write_header)
            WriteHeaders(options, out, true);
        AsciiWriterPositionRows rows(params, filter, limit, out);
        rows.setOption(ModelIterator::descend_option, recursive);
        rows.parseAll(models);
        rows.finish();
        // Catches a cancel that came after the last periodic check, or during a walk without a
        // progress pipe, which makes no checks.
        AsciiWriterCancelCheck(params);
        return true;
    }
    // The request is read-only here; its progress pipe is reached through a plain pointer.
    LogPtr progress(params.progress.pipe());
    unsigned const progress_id = params.progress.id();
    // Texts are collected by column, and no row can be written until all columns are done, because
    // the longest one sets the number of rows.
    Buffer<StringBuffer> values;
    std::uint32_t longest = 0;
    for (unsigned c = 0; c < columns.size(); ++c)
    {
        DesignParameter const& column = columns[c];
        // Every column walks all the models again, with the same filter and limit, so that row r
        // means the same in each column.
        DesignParameterAccumulator accumulator(column, BitFlag(DesignParameterAccumulator::text_flag));
        accumulator.setOption(ModelIterator::descend_option, recursive);
        bool const floating = column.defaultType().isFloat;
        accumulator.setMaxDecimals(floating ? options.max_decimals : 0);
        accumulator.setMinDecimals(floating ? options.min_decimals : 0);
        accumulator.setUnit(AsciiWriterUnitOf(column, options));
        accumulator.setGlobalTransform(true);
        accumulator.setDisplay(true);
        accumulator.setColumnText(column.customDisplayName().translation());
        accumulator.setRowLimit(limit);
        accumulator.setModelFilter(filter);
        accumulator.parseAll(models);
        if (progress.isValid())
        {
            progress.setProgress(progress_id, float(c) / float(columns.size()));
            AsciiWriterCancelCheck(params);
        }
        values.add(accumulator.values());
        longest = std::max(longest, accumulator.rowCount());
    }

    if (options.write_header)
        WriteHeaders(options, out, true);
    // Columns may differ in length: with 3 and 1 values there are 3 rows, and the shorter column
    // leaves its last two cells empty.
    std::uint32_t const rows = std::min<std::uint32_t>(limit, longest);
    for (std::uint32_t r = 0; r < rows; ++r)
    {
        for (unsigned c = 0; c < columns.size(); ++c)
        {
            if (c > 0)
                out += options.delimiter;
            // A spacer repeats its text in every row, whatever its accumulator collected.
            if (columns[c].isIgnored())
                out += columns[c].customDisplayName().translation();
            else if (r < values[c].size())
                out += TranslatedString(values[c][r]).translation();
        }
        out += "\n";
        if (progress.isValid() && r % 1000 == 0)
        {
            progress.setProgress(progress_id, float(r) / float(rows));
            AsciiWriterCancelCheck(params);
        }
    }
    AsciiWriterCancelCheck(params);
    return true;
}

bool AsciiFactory::writeFile(FactoryParameters& params)
{
    params.progress.addMessage(_t("Preparing Columns"), 10);
    AsciiWriterCancelCheck(params);
    // The whole text is built in memory before the target is opened, so a cancel up to that point
    // leaves the old file alone.
    String text;
    (void)writeToString(text, params, 4294967294u);
    // The old file is replaced only by a complete text.
    ReplacingTextFile file(params.file("default"));
    file.write(text);
    file.commit();
    return true;
}
} // namespace KALTO
