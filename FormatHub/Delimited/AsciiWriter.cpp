#include "Base/Errors/CancelException.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Delimited/DelimitedOutput.h"
#include "FormatHub/Factories/FactoryModelFilters.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"
#include "Outside/Design/Survey/StationModel.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
void AsciiWriterCancelCheck(FactoryParameters const& params)
{
    if (params.cancel.cancelRequested())
        throw CancelException(_t("Requested Cancel"));
}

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
    ConstPointer<Unit> const default_unit = column.defaultUnit();
    if (!default_unit)
        return ConstPointer<Unit>();
    UnitManager& current = UnitManager::DefaultManager();
    for (UnitCategory const category : {UnitCategory::COORDINATE, UnitCategory::DISTANCE, UnitCategory::ANGLE,
                                        UnitCategory::ORIENTATION, UnitCategory::SURFACE_AREA, UnitCategory::VOLUME})
        if (current.unit(category).get() == default_unit.get())
            return options.units.unit(category);
    return ConstPointer<Unit>();
}
} // namespace

void AsciiFactory::WriteHeaders(AsciiOptions const& options, String& out, bool end_line)
{
    for (unsigned c = 0; c < options.parameters.size(); ++c)
    {
        if (c > 0)
            out += options.delimiter;
        String title = options.parameters[c].displayName().translation();
        if (options.remove_delimiter_data)
            for (unsigned i = 0; i < title.size(); ++i)
                if (title[i] == options.delimiter)
                    title[i] = '_';
        out += title;
    }
    if (end_line)
        out += "\n";
}

bool AsciiFactory::writeToString(String& out, FactoryParameters const& params, unsigned limit) const
{
    Buffer<String> types;
    if (IsStationRequest(params))
        types.add(StationModel::TypeName());
    bool const recursive = isRecursiveWrite(params);

    ModelBuffer const filtered = FactoryModelFilters::FilterTypeModels(params.ids, params.lookup, types);
    std::vector<std::pair<String, Model>> sorted;
    for (unsigned i = 0; i < filtered.size() && i < limit; ++i)
        sorted.emplace_back(std::make_pair(AsciiWriterPathOf(filtered[i]), filtered[i]));
    if (sorted.empty())
        return false;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](auto const& a, auto const& b) { return String::AlphaNumericCompare(a.first, b.first); });
    std::reverse(sorted.begin(), sorted.end());
    Buffer<Model> models;
    for (auto const& entry : sorted)
        models.add(entry.second);

    FactoryOptions const& options = params.options;
    String const excluded_text_type = Text::TypeName();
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
    // The request is read-only here; its progress pipe is reached through a plain pointer.
    LogPtr progress(params.progress.pipe());
    unsigned const progress_id = params.progress.id();
    Buffer<StringBuffer> values;
    std::uint32_t longest = 0;
    for (unsigned c = 0; c < columns.size(); ++c)
    {
        DesignParameter const& column = columns[c];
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
    std::uint32_t const rows = std::min<std::uint32_t>(limit, longest);
    for (std::uint32_t r = 0; r < rows; ++r)
    {
        for (unsigned c = 0; c < columns.size(); ++c)
        {
            if (c > 0)
                out += options.delimiter;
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
    String text;
    (void)writeToString(text, params, 4294967294u);
    // The old file is replaced only by a complete text.
    ReplacingTextFile file(params.file("default"));
    file.write(text);
    file.commit();
    return true;
}
} // namespace KALTO
