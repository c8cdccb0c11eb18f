#include "Base/Errors/CancelException.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/Scanner.h"
#include "Base/Math/Vertex.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Base/Units/ScaledUnit.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/FileFactoryWarning.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace KALTO
{
namespace
{
constexpr double PointReaderNaN = std::numeric_limits<double>::quiet_NaN();

/// One group of lines (one distinct name and linework name): its model, geometry, origin and the table
/// column each template column fills (null for none).
struct AsciiPointGroup
{
    Model model;
    Geometry geometry;
    // Each component of the origin comes from the group's first line where it was read, so that a line that
    // is not a point (a header, a damaged line) leaves the group's precision alone.
    Vector<3, double> origin{0.0, 0.0, 0.0};
    bool origin_found[3] = {false, false, false};
    Buffer<TableColumn*> columns;
    TableColumn* position = nullptr;
    // The number columns that fill the position, and those that fill another property.
    std::vector<unsigned> position_columns;
    std::vector<unsigned> value_columns;
    // The vertices read so far, written into the geometry in one step at the end: positions relative to the
    // origin (three per vertex, in blocks that are never moved) and, per column, the texts of the other
    // vertex properties. A component read before the group's origin has one is NaN, and stays so.
    static constexpr std::uint32_t BlockVertices = 8192;
    std::vector<std::unique_ptr<double[]>> blocks;
    std::uint32_t count = 0;
    std::vector<std::vector<String>> values;
    // The largest distance of a component from the origin: whether single precision holds the points.
    double farthest = 0.0;

    void add(Vector<3, double> const& position)
    {
        std::uint32_t const at = count % BlockVertices;
        if (at == 0)
            blocks.push_back(std::make_unique_for_overwrite<double[]>(std::size_t(3) * BlockVertices));
        double* const stored = blocks.back().get() + std::size_t(3) * at;
        for (unsigned k = 0; k < 3; ++k)
        {
            if (!origin_found[k] && !std::isnan(position[k]))
            {
                origin[k] = position[k];
                origin_found[k] = true;
            }
            stored[k] = position[k] - origin[k];
            if (std::abs(stored[k]) > farthest)
                farthest = std::abs(stored[k]);
        }
        ++count;
    }
    double const* vertex(std::uint32_t i) const
    {
        return blocks[i / BlockVertices].get() + std::size_t(3) * (i % BlockVertices);
    }
};

/// Gives the group's geometry its vertices: positions straight into the column's rows (one recorded change),
/// other properties cell by cell.
void PointReaderFlushGroup(AsciiPointGroup& group, Buffer<DesignParameter> const& columns)
{
    Geometry const& geometry = group.geometry;
    geometry.setTransform(Matrix<double, 4, 4>::Translation(group.origin));
    std::uint32_t const count = group.count;
    std::uint32_t const first_new = geometry.vertexCount();
    geometry.setVertexSize(first_new + count);
    std::uint32_t const first_row = geometry.vertexOffset() + first_new;
    TableColumn& position = *group.position;
    TypeInfo const type = position.type();
    std::uint32_t const stored = type.componentCount == 0 ? 1u : type.componentCount;
    std::uint32_t const components = stored < 3 ? stored : 3;
    bool const direct = type.isNumber && type.isFloat && (type.componentSize == 4 || type.componentSize == 8) &&
                        type.size == type.componentSize * stored && position.rawData() != nullptr;
    if (direct)
    {
        char* const rows = static_cast<char*>(position.rawData()) + std::size_t(first_row) * type.size;
        if (type.componentSize == 8 && components == 3 && type.size == 24)
        {
            // Rows of three doubles take whole blocks.
            for (std::uint32_t i = 0; i < count; i += AsciiPointGroup::BlockVertices)
                std::memcpy(rows + std::size_t(i) * 24, group.vertex(i),
                            std::size_t(std::min(count - i, AsciiPointGroup::BlockVertices)) * 24);
        }
        else
            for (std::uint32_t i = 0; i < count; ++i)
            {
                double const* const vertex = group.vertex(i);
                for (std::uint32_t k = 0; k < components; ++k)
                {
                    double const value = vertex[k];
                    char* const cell = rows + std::size_t(i) * type.size + std::size_t(k) * type.componentSize;
                    if (type.componentSize == 8)
                        std::memcpy(cell, &value, 8);
                    else
                    {
                        float const narrow = static_cast<float>(value);
                        std::memcpy(cell, &narrow, 4);
                    }
                }
            }
        position.updateRows(first_row, count);
    }
    else
        for (std::uint32_t i = 0; i < count; ++i)
            for (std::uint32_t k = 0; k < components; ++k)
                (void)position.set(first_row + i, k, group.vertex(i)[k]);

    for (unsigned c = 0; c < group.values.size(); ++c)
    {
        std::vector<String> const& texts = group.values[c];
        TableColumn* const filled = group.columns[c];
        for (std::uint32_t i = 0; i < texts.size() && i < count; ++i)
        {
            if (columns[c].isAllComponents())
                (void)filled->set(first_row + i, texts[i]);
            else
                (void)filled->set(first_row + i, columns[c].component(), texts[i]);
        }
    }
    group.blocks.clear();
    group.count = 0;
    group.values.clear();
}

void PointReaderCancelCheck(FactoryParameters const& params)
{
    if (params.cancel.cancelRequested())
        throw CancelException(_t("Requested Cancel"));
}

bool PointReaderBlankLine(char const* line, std::uint32_t length)
{
    for (std::uint32_t i = 0; i < length; ++i)
    {
        char const c = line[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

/// The plan's kind and code of a column, by its name's upper-case hash.
void PointReaderPlanColumn(ASCIIPointOptions& plan, DesignParameter const& column)
{
    String const name = column.parameterName();
    std::uint32_t code = 1;
    std::uint32_t kind = 1;
    if (name == "none")
    {
        code = 0;
        kind = 0;
    }
    else
    {
        std::uint64_t const hash = name.hashUpper();
        auto is = [hash](char const* listed) { return hash == String(listed).hashUpper(); };
        if (is("NORMAL"))
            plan.has_normal = true, code = 0;
        else if (is("TANGENT"))
            plan.has_tangent = true, code = 0;
        else if (is("BITANGENT"))
            plan.has_bitangent = true, code = 0;
        else if (is("TEXTURE"))
            plan.has_texture = true, code = 0;
        else if (is("POSITION"))
            plan.has_position = true, code = 0;
        else if (is("ROLL") || is("PITCH") || is("DISTANCE"))
            plan.has_polar = true, code = 0;
        else if (is("COLOR"))
            plan.has_color = true, code = 10, kind = 2;
        else if (is("NAME"))
            code = 2, kind = 2;
        else if (is("LINEWORK_NAME"))
            code = 3, kind = 2;
        else if (is("ROTATION"))
            code = 6, kind = 2;
        else if (is("SCALE"))
            code = 7, kind = 2;
        else if (is("OFFSET"))
            code = 8, kind = 2;
        else if (is("LENGTH"))
            code = 11, kind = 2;
    }
    plan.column_codes.add(code);
    plan.column_kinds.add(kind);
    plan.column_properties.add(-1);
}

unsigned PointReaderMode(FactoryOptions const& options, VertexProperty property, bool present)
{
    if (!present)
        return 0;
    return options.useHighPrecision(property) ? 7u : 5u;
}

/// Sets up a new group's geometry: its vertex table, type and the property each column fills.
void PointReaderSetupGeometry(FactoryParameters const& params, ASCIIPointOptions& plan,
                              Buffer<DesignParameter> const& columns, AsciiPointGroup& group, GeometryType type)
{
    FactoryOptions const& options = params.options;
    Geometry const& geometry = group.geometry;
    geometry.setupVertexTable(0, PointReaderMode(options, VertexProperty::POSITION, true),
                              PointReaderMode(options, VertexProperty::NORMAL, plan.has_normal),
                              PointReaderMode(options, VertexProperty::COLOR, plan.has_color), 0,
                              PointReaderMode(options, VertexProperty::TANGENT, plan.has_tangent),
                              PointReaderMode(options, VertexProperty::BITANGENT, plan.has_bitangent), 0);
    geometry.setGeometryType(type);
    group.columns.clear();
    group.position = &geometry.column(VertexProperty::POSITION);
    for (unsigned c = 0; c < columns.size(); ++c)
    {
        DesignParameter const& column = columns[c];
        TableColumn* filled = nullptr;
        if (!column.isIgnored())
        {
            String const name = column.parameterName();
            std::uint64_t const hash = name.hashUpper();
            if (geometry.hasVertexProperty(name))
                filled = &geometry.column(name);
            else if (hash == String("OFFSET").hashUpper() || hash == String("POSITION").hashUpper())
                filled = group.position;
            else
            {
                TypeInfo const value_type =
                    c < options.parameter_types.size() ? options.parameter_types[c] : ColumnTypes::Double;
                filled = &geometry.createVertexProperty(name, value_type);
            }
        }
        group.columns.add(filled);
        if (filled != nullptr && plan.column_kinds[c] == 1)
            (filled == group.position ? group.position_columns : group.value_columns).push_back(c);
    }
    if (plan.position_property == -1)
        plan.position_property = 0;
}

bool PointReaderBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

/// The whole field [begin, end) as one finite number, blanks around it allowed; NaN when it is anything else.
/// The character at end is readable (the delimiter, a blank or the line's terminator).
/// Under the ';' delimiter, digits, one comma and digits are read with the comma as the decimal mark.
double PointReaderNumber(char const* begin, char const* end, char delimiter)
{
    while (begin < end && PointReaderBlank(*begin))
        ++begin;
    while (end > begin && PointReaderBlank(end[-1]))
        --end;
    if (begin == end)
        return PointReaderNaN;
    std::size_t const size = static_cast<std::size_t>(end - begin);
    // The parser stops at the first character no number holds: a field followed by one of these (its
    // delimiter, a blank or the end of the line) is read where it lies, unless a decimal comma needs
    // changing first.
    char const after = *end;
    bool const ends = after == 0 || after == ',' || after == ';' || after == '\t' || after == ' ' || after == '|';
    if (ends && (delimiter != ';' || std::memchr(begin, ',', size) == nullptr))
    {
        char const* stop = nullptr;
        double const value = StringStream<double>::Parse(begin, &stop, PointReaderNaN);
        return stop != end || !std::isfinite(value) ? PointReaderNaN : value;
    }
    // Otherwise the parser reads a copy with its own terminator: short fields on the stack.
    char small[64];
    std::string large;
    char* field = small;
    if (size < sizeof(small))
    {
        std::memcpy(small, begin, size);
        small[size] = 0;
    }
    else
    {
        large.assign(begin, end);
        field = large.data();
    }
    if (delimiter == ';')
    {
        char* const comma = static_cast<char*>(std::memchr(field, ',', size));
        std::size_t const digits = field[0] == '-' || field[0] == '+' ? 1 : 0;
        auto all_digits = [field](std::size_t from, std::size_t to)
        {
            for (std::size_t i = from; i < to; ++i)
                if (field[i] < '0' || field[i] > '9')
                    return false;
            return from < to;
        };
        if (comma != nullptr && all_digits(digits, std::size_t(comma - field)) &&
            all_digits(std::size_t(comma - field) + 1, size))
            *comma = '.';
    }
    char const* stop = nullptr;
    double const value = StringStream<double>::Parse(field, &stop, PointReaderNaN);
    if (stop != field + size || !std::isfinite(value))
        return PointReaderNaN;
    return value;
}

/// What a column's field is read for: passed over without reading (an ignored column), nothing (the position
/// stays), a number (the position or another property), a text (a name, or passed over), or passed over after
/// a number read as a double.
enum class PointReaderAction : std::uint8_t
{
    SKIP,
    NONE,
    NUMBER,
    TEXT,
    SKIP_NUMBER
};

/// Where one field of the current line lies: [start, start + length) of the line, before unquoting; a field
/// that was read as a plain number on the way keeps its value.
struct PointReaderSpan
{
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    bool parsed = false;
    double value = 0.0;
};

/// The line being read and the reading position in it: the scanner's token reading, over a view of the line.
struct PointReaderLine
{
    char const* text = nullptr;
    std::uint32_t length = 0;
    std::uint32_t position = 0;
    char delimiter = ',';
    char quote = '"';

    bool hasNext() const { return position < length; }
    /// Steps over the next field, passing the delimiter after it (a delimiter inside quotes belongs to the
    /// field), and gives where it lies; an empty span at the end of the line.
    PointReaderSpan field()
    {
        PointReaderSpan span;
        if (!hasNext())
            return span;
        span.start = position;
        std::uint32_t const end = Scanner::FieldEnd(text, length, position, delimiter, quote);
        span.length = end - position;
        position = end < length ? end + 1 : length;
        return span;
    }
    /// Passes spaces and tabs, stopping at the delimiter.
    void skipWhiteSpace()
    {
        while (position < length && text[position] != delimiter && (text[position] == ' ' || text[position] == '\t'))
            ++position;
    }
    /// Passes a number read from the position on, then the rest of its field.
    void skipNumber()
    {
        if (!hasNext())
            return;
        char const* stop = nullptr;
        (void)StringStream<double>::Parse(text + position, &stop, PointReaderNaN);
        position = static_cast<std::uint32_t>(stop - text);
        (void)field();
    }
    /// When the field at the position is a plain number ended by the delimiter or the line's end, reads it
    /// (NaN when not finite), passes it and its delimiter and gives true; otherwise leaves the position.
    /// Only for a delimiter that no number holds.
    bool plainNumber(PointReaderSpan& span, double& value)
    {
        char const* stop = nullptr;
        double const read = StringStream<double>::Parse(text + position, &stop, PointReaderNaN);
        std::uint32_t const end = static_cast<std::uint32_t>(stop - text);
        if (end == position || (end < length && text[end] != delimiter) || end > length)
            return false;
        span.start = position;
        span.length = end - position;
        value = std::isfinite(read) ? read : PointReaderNaN;
        position = end < length ? end + 1 : length;
        return true;
    }
};

/// The start of the field's quoted text (its opening quote) when it is quoted, else null.
char const* PointReaderOpenQuote(char const* field, char const* end)
{
    char const* open = field;
    while (open < end && (*open == ' ' || *open == '\t'))
        ++open;
    return open < end && *open == '"' ? open : nullptr;
}

/// Appends the field's text without its RFC 4180 quoting ("..." around it, "" for a quote inside).
void PointReaderFieldText(char const* line, PointReaderSpan const& span, String& target)
{
    char const* field = line + span.start;
    char const* const end = field + span.length;
    char const* const open = PointReaderOpenQuote(field, end);
    if (open == nullptr)
    {
        target.append(field, span.length);
        return;
    }
    char const* p = open + 1;
    for (; p < end; ++p)
    {
        if (*p != '"')
            target.append(*p);
        else if (p + 1 < end && p[1] == '"')
            target.append('"'), ++p;
        else
            break;
    }
    // Whatever follows the closing quote is kept as written.
    if (p < end)
        target.append(p + 1, static_cast<unsigned>(end - p - 1));
}

/// Parses a position column's field into the slot of its component; a column with a unit of its own makes
/// that unit current. Components outside 0 to 2 contribute nothing. False when the text is not a number.
/// Unquoted fields (all plain numbers) are read where they lie in the line.
bool PointReaderPositionValue(DesignParameter const& column, char const* line, PointReaderSpan const& span,
                              char delimiter, String& scratch, ConstPointer<Unit>& unit, Vector<3, double>& position)
{
    char const* const field = line + span.start;
    char const* const end = field + span.length;
    double value = 0.0;
    if (span.parsed)
        value = span.value;
    else if (PointReaderOpenQuote(field, end) == nullptr)
        value = PointReaderNumber(field, end, delimiter);
    else
    {
        scratch.clear();
        PointReaderFieldText(line, span, scratch);
        value = PointReaderNumber(scratch.c_str(), scratch.c_str() + scratch.size(), delimiter);
    }
    if (column.unit())
        unit = column.unit();
    std::uint32_t const component = column.component();
    if (component <= 2)
        position[component] = value;
    return !std::isnan(value);
}

/// Whether the texts of the columns' fields (unquoted, one after the other) are the text.
bool PointReaderSameText(char const* line, std::vector<PointReaderSpan> const& fields,
                         std::vector<unsigned> const& columns, String const& text, String& scratch)
{
    if (columns.empty())
        return text.isEmpty();
    if (columns.size() == 1)
    {
        PointReaderSpan const& span = fields[columns[0]];
        char const* const field = line + span.start;
        if (PointReaderOpenQuote(field, field + span.length) == nullptr)
        {
            if (span.length != text.size())
                return false;
            char const* const other = text.c_str();
            for (std::uint32_t i = 0; i < span.length; ++i)
                if (field[i] != other[i])
                    return false;
            return true;
        }
    }
    scratch.clear();
    for (unsigned c : columns)
        PointReaderFieldText(line, fields[c], scratch);
    return scratch == text;
}

/// Whether converting from the unit changes no value: a scale of exactly 1 (x / 1 is x).
bool PointReaderIdentityUnit(Unit const* unit)
{
    return unit == nullptr ||
           (typeid(*unit) == typeid(ScaledUnit) && static_cast<ScaledUnit const*>(unit)->scale == 1.0);
}

Vector<3, double> PointReaderFromUnit(ConstPointer<Unit> const& unit, bool identity, Vector<3, double> const& position)
{
    if (identity || !unit)
        return position;
    return unit->convertFromUnit(Vertex<3, double>(position));
}
} // namespace

ASCIIPointOptions AsciiFactory::ReadPoints(FactoryParameters& params, Model& target, Buffer<DesignParameter>& columns)
{
    File file = params.file("default");
    if (columns.isEmpty())
        throw FileException(file, _t("No Ascii Parameter Types"), FileException::GENERIC_FILE_EXCEPTION);
    params.progress.addMessage(_t("Reading Points"), 10);

    ASCIIPointOptions plan;
    for (DesignParameter const& column : columns)
        PointReaderPlanColumn(plan, column);

    AsciiOptions const& ascii = params.options;
    // Lines are read a block at a time and parsed where they lie in the block.
    auto scanner = std::make_unique<Scanner>(file, ascii.delimiter, File::READ_TEXT_SHARED);
    if (ascii.delimiter != '"')
        scanner->setQuoteCharacter('"');

    for (std::uint32_t i = 0; i < ascii.start_line; ++i)
        scanner->nextLine();
    PointReaderCancelCheck(params);

    std::uint32_t const line_limit =
        ascii.end_line > ascii.start_line ? ascii.end_line - ascii.start_line : 4294967295u;
    ConstPointer<Unit> unit = params.options.units.unit(UnitCategory::COORDINATE);
    std::unordered_map<String, AsciiPointGroup> groups;
    std::vector<AsciiPointGroup*> order;
    std::vector<PointReaderSpan> fields(columns.size());
    // What each column's field is read for, and the columns that name the group.
    std::vector<PointReaderAction> actions;
    std::vector<unsigned> name_columns;
    std::vector<unsigned> linework_columns;
    for (unsigned c = 0; c < columns.size(); ++c)
    {
        PointReaderAction action = PointReaderAction::NONE;
        if (columns[c].isIgnored())
            action = PointReaderAction::SKIP;
        else if (plan.column_kinds[c] == 1)
            action = PointReaderAction::NUMBER;
        else if (plan.column_kinds[c] == 2)
        {
            std::uint32_t const code = plan.column_codes[c];
            action = code == 6 || code == 7 || code == 8 || code == 10 ? PointReaderAction::SKIP_NUMBER
                                                                       : PointReaderAction::TEXT;
            if (code == 2)
                name_columns.push_back(c);
            else if (code == 3)
                linework_columns.push_back(c);
        }
        actions.push_back(action);
    }
    // Converting from the current unit is left out while it is the identity.
    Unit const* identity_checked = nullptr;
    bool identity = true;
    String scratch;
    String name;
    String linework;
    // Lines of one group mostly come together: the group of the line before is kept with its name and
    // linework name, so the group key is built and looked up only when they change.
    AsciiPointGroup* last_group = nullptr;
    String last_name;
    String last_linework;
    PointReaderLine line;
    line.delimiter = ascii.delimiter;
    line.quote = scanner->quoteCharacter();
    // A number field is read on the way when nothing a number holds can be the delimiter: where the number
    // stops at the delimiter, it is the whole field.
    bool const read_numbers = std::strchr("0123456789+-.eE", ascii.delimiter) == nullptr;

    std::uint32_t lines_read = 0;
    std::uint64_t unread_lines = 0;
    std::uint64_t first_unread_line = 0;
    // Per column: the lines whose field read as a number, those whose field held text that is none, and the
    // first of these.
    std::vector<std::uint64_t> column_numbers(columns.size(), 0);
    std::vector<std::uint64_t> column_texts(columns.size(), 0);
    std::vector<std::uint64_t> column_text_lines(columns.size(), 0);
    while (lines_read < line_limit && scanner->nextLineView(line.text, line.length))
    {
        ++lines_read;
        line.position = 0;
        // A byte-order mark in front of the first line is not part of its first value.
        if (scanner->getCurrentLineNumber() == 1 && line.length >= 3 && std::memcmp(line.text, "\xEF\xBB\xBF", 3) == 0)
            line.position = 3;
        // A line without content adds no vertex: a NaN point would spoil the bounds.
        if (PointReaderBlankLine(line.text, line.length))
            continue;
        // Every slot starts empty on each line.
        for (PointReaderSpan& field : fields)
            field = PointReaderSpan();
        for (unsigned c = 0; c < columns.size(); ++c)
        {
            PointReaderAction const action = actions[c];
            if (action == PointReaderAction::SKIP)
            {
                (void)line.field();
                continue;
            }
            if (ascii.ignore_white_space)
                line.skipWhiteSpace();
            switch (action)
            {
            case PointReaderAction::NUMBER:
                if (!read_numbers || !line.plainNumber(fields[c], fields[c].value))
                    fields[c] = line.field();
                else
                    fields[c].parsed = true;
                break;
            case PointReaderAction::TEXT:
                fields[c] = line.field();
                break;
            case PointReaderAction::SKIP_NUMBER:
                line.skipNumber();
                break;
            default:
                break;
            }
        }

        if (last_group == nullptr || !PointReaderSameText(line.text, fields, name_columns, last_name, scratch) ||
            !PointReaderSameText(line.text, fields, linework_columns, last_linework, scratch))
        {
            name.clear();
            linework.clear();
            for (unsigned c : name_columns)
                PointReaderFieldText(line.text, fields[c], name);
            for (unsigned c : linework_columns)
                PointReaderFieldText(line.text, fields[c], linework);
            String key = name;
            key += "@@@@";
            key += linework;
            last_name = name;
            last_linework = linework;
            if (name.isEmpty() && !linework.isEmpty())
                name = linework;

            auto found = groups.find(key);
            if (found == groups.end())
            {
                AsciiPointGroup group;
                group.model = name.isEmpty() ? target : target.createChild();
                group.geometry = group.model.createChildGeometry();
                if (!name.isEmpty())
                    group.model.setProperty(DesignProperty::NAME, name);
                PointReaderSetupGeometry(params, plan, columns, group,
                                         linework.isEmpty() ? GeometryType::POINTS : GeometryType::LINEWORK);
                found = groups.emplace(key, std::move(group)).first;
                order.push_back(&found->second);
            }
            last_group = &found->second;
        }

        AsciiPointGroup& group = *last_group;
        Vector<3, double> position{0.0, 0.0, 0.0};
        bool point = true;
        for (unsigned c : group.position_columns)
        {
            bool const read =
                PointReaderPositionValue(columns[c], line.text, fields[c], ascii.delimiter, scratch, unit, position);
            point = read && point;
            if (read)
                ++column_numbers[c];
            else if (!PointReaderBlankLine(line.text + fields[c].start, fields[c].length) && column_texts[c]++ == 0)
                column_text_lines[c] = scanner->getCurrentLineNumber();
        }
        for (unsigned c : group.value_columns)
        {
            if (group.values.size() < columns.size())
                group.values.resize(columns.size());
            String text;
            PointReaderFieldText(line.text, fields[c], text);
            group.values[c].push_back(std::move(text));
        }
        if (unit.get() != identity_checked)
        {
            identity_checked = unit.get();
            identity = PointReaderIdentityUnit(identity_checked);
        }
        if (!point && unread_lines++ == 0)
            first_unread_line = scanner->getCurrentLineNumber();
        group.add(PointReaderFromUnit(unit, identity, position));

        if (params.progress.isValid() && scanner->getCurrentLineNumber() % 10000 == 0)
        {
            PointReaderCancelCheck(params);
            params.progress.setProgress(params.progress.id(), scanner->getFilePercent());
        }
    }

    // A coordinate column that holds text and not one number is the wrong column: the read gives nothing rather
    // than points nowhere.
    for (unsigned c = 0; c < columns.size(); ++c)
        if (column_numbers[c] == 0 && column_texts[c] > 0)
        {
            TranslatedString message = _td("ascii_no_points_message",
                                           "No line could be read as a point: [column] holds no number (line [line]).");
            message.replace("[column]", columns[c].displayName().translation());
            message.replace("[line]", String().append(static_cast<unsigned long long>(column_text_lines[c])));
            throw FileException(file, message, FileException::GENERIC_FILE_EXCEPTION);
        }
    // Single precision keeps a millimetre only within 8 km of a group's origin: points spread wider (a survey
    // grid with a point near the grid's origin) are kept in double precision, as the file has them.
    bool widen = false;
    for (AsciiPointGroup const* group : order)
        widen = widen || (group->position->type().componentSize < 8 && group->farthest > 8192.0);
    if (widen)
        for (AsciiPointGroup* group : order)
        {
            TableColumn const* const narrow = group->position;
            TableColumn& wide =
                group->geometry.createVertexProperty(VertexProperty::POSITION, TypeInfo{24, 8, 3, true, false, true});
            for (TableColumn*& filled : group->columns)
                if (filled == narrow)
                    filled = &wide;
            group->position = &wide;
        }
    for (AsciiPointGroup* group : order)
        PointReaderFlushGroup(*group, columns);
    if (unread_lines > 0)
    {
        TranslatedString warning = _t("[count] lines could not be read as points");
        warning.replace("[count]", String().append(static_cast<unsigned long long>(unread_lines)));
        params.addWarning(FileFactoryWarning(warning, file, static_cast<unsigned>(first_unread_line)));
    }

    if (!plan.has_position && plan.has_polar)
    {
        for (AsciiPointGroup* group : order)
        {
            Geometry const& geometry = group->geometry;
            if (geometry.hasVertexProperty(String("ROLL")) && geometry.hasVertexProperty(String("PITCH")) &&
                geometry.hasVertexProperty(String("DISTANCE")))
                geometry.convertPolarToCartesian("ROLL", "PITCH", "DISTANCE");
            else
            {
                params.progress.addMessage(
                    _t("Could not find necessary parts to convert polar to cartesian, model may not have vertices."),
                    10);
                PointReaderCancelCheck(params);
            }
        }
    }
    return plan;
}

bool AsciiFactory::readFile(FactoryParameters& params)
{
    if (params.options.parameters.isEmpty())
        return false;
    Buffer<DesignParameter> columns = params.options.parameters;
    if (IsStationRequest(params))
    {
        ReadStations(params, columns);
        return true;
    }

    Scene scene(params.file("default"), nullptr);
    params.progress.addMessage(_t("Setting up Geometry"), 10);
    PointReaderCancelCheck(params);
    Model target = scene;
    ASCIIPointOptions const plan = ReadPoints(params, target, columns);
    PointReaderCancelCheck(params);

    FactoryOptions const& options = params.options;
    // The views draw the points and lines through the scene's solid slot.
    Material const material = scene.createChildMaterial(PrimitiveProperty::SOLID, false);
    material.setUVColor(UVType(0), options.default_color);
    material.setUVColor(UVType(2), options.default_color);
    unsigned const uv_mode = plan.has_color ? 2u : 1u;
    material.setUVMode(UVType(0), uv_mode);
    material.setUVMode(UVType(2), uv_mode);
    bool linework = false;
    for (DesignParameter const& column : columns)
        linework = linework || column == DesignParameter(String("LINEWORK_NAME"));
    material.setProperty(Material::PropertyCell(Material::PIXEL_THICKNESS),
                         linework ? options.default_line_thickness : options.default_point_size);
    material.setShadingModel(0u);

    for (Geometry const& geometry : scene.getGeometryDescendents(true, 4294967294u))
    {
        geometry.updateVertexColumns(true, true);
        geometry.updatePrimitiveColumns(true);
        geometry.updateModifiedTime(Time::SystemTime());
    }

    DesignObjectLookup* const lookup = params.lookup;
    options.postProcess(scene, params.progress, lookup != nullptr ? lookup->lockPtr() : nullptr);
    material.updateModifiedTime(Time::SystemTime());
    scene.updateModifiedTime(Time::SystemTime());

    if (lookup == nullptr)
    {
        params.ids.add(scene.uuid());
        return true;
    }
    WLock const guard = lookup->writeLock();
    Model const project = lookup->activeProjectModel();
    if (!project.isValid())
    {
        lookup->addScene(scene, false);
        params.ids.add(scene.uuid());
        return true;
    }
    // The points belong to the open project: the group the file makes goes under it, read off the registry and
    // taken in as a whole, where the world has the file's coordinates whatever the project's place.
    Model const group = project.createChild();
    group.copyFrom(scene, true, true, true);
    Matrix<double, 4, 4> const placed = project.getCompleteTransform();
    if (!(placed == Matrix<double, 4, 4>::Identity()))
        group.setTransform(placed.invert());
    lookup->addModel(group);
    params.ids.add(group.uuid());
    return true;
}
} // namespace KALTO
