/*
 * Lists the values one parameter has on models as rows of text, with a vertex number, a model
 * record and, under numbers_flag, a number beside each. A walk enters at parseModel and a single
 * model at accumulate; both lead to collect, which tries vertex values first, then one value of
 * the model, then the default text or the fallback. Rows go in through addRow, which keeps the
 * parallel arrays in step. Formatting reads the unit settled at construction or in setToDefaults,
 * so settings have to be in place before rows are collected.
 */
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"

#include "Base/Settings/JSONNode.h"
#include "Base/Text/StringStream.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace KALTO
{
namespace
{
// Stands for "no number": formatNumber turns it into empty text, and scalar_value takes it as a
// missing value.
constexpr double AccumulatorNaN = std::numeric_limits<double>::quiet_NaN();
// Half a turn is 32768 units, so a quarter turn (pi / 2) becomes 16384.
constexpr double UnitsPerRadian = 32768.0 / std::numbers::pi;

/// Roll, pitch and heading (system angle units) of a transform's rotation, scale taken out; the transform
/// turns about x, then y, then z.
Vector<3, double> AccumulatorAngles(Matrix<double, 4, 4> const& m)
{
    double scale[3];
    for (unsigned c = 0; c < 3; ++c)
    {
        // The length of a column is the scale along that axis; it must be divided out before the
        // entries can be read as sines and cosines.
        scale[c] = std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
        // The negated test also catches NaN. A column of zero length is divided by 1 instead of 0.
        if (!(scale[c] > 0.0))
            scale[c] = 1.0;
    }
    double const r20 = m(2, 0) / scale[0];
    // For this turning order the entry is minus the sine of the pitch. Rounding can push it just
    // past 1, where asin gives NaN, so it is clamped: -1.0000001 gives asin(1), a pitch of 16384
    // units.
    double const pitch = std::asin(r20 < -1.0 ? 1.0 : r20 > 1.0 ? -1.0 : -r20);
    // The two entries come from different columns, so each needs its own scale; with uneven scales
    // the raw ratio would give a wrong roll.
    double const roll = std::atan2(m(2, 1) / scale[1], m(2, 2) / scale[2]);
    double const heading = std::atan2(m(1, 0) / scale[0], m(0, 0) / scale[0]);
    return Vector<3, double>(roll * UnitsPerRadian, pitch * UnitsPerRadian, heading * UnitsPerRadian);
}

/// The last point of the line of the model (or of its first deployment below), in world terms.
bool AccumulatorLineEnd(Model const& model, Vector<3, double>& end)
{
    Model line = model;
    Geometry geometry = line.getGeometry();
    // A model with linework of its own is used directly; any other model is replaced by its first
    // deployment, and the geometry is replaced with it.
    if (!geometry.isValid() || geometry.getGeometryType() != GeometryType::LINEWORK)
    {
        ModelBuffer const deployments = model.getDescendentsByType("deployment");
        if (deployments.isEmpty())
            return false;
        line = deployments[0];
        geometry = line.getGeometry();
    }
    if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
        return false;
    // The end is the vertex named by the last index, which need not be the vertex stored last.
    Buffer<std::uint32_t> const indices = geometry.checkedIndices();
    if (indices.isEmpty())
        return false;
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    Vertex<3, double> point(0.0, 0.0, 0.0);
    // Indices count from the geometry's own first vertex, so the offset is added: offset 100 and
    // last index 7 read table row 107.
    for (std::uint32_t c = 0; c < 3; ++c)
        positions.get(geometry.vertexOffset() + indices.last(), c, point[c]);
    Vertex<3, double> const world = line.getCompleteTransform() * point;
    end = Vector<3, double>(world[0], world[1], world[2]);
    return true;
}
} // namespace

DesignParameterAccumulator::DesignParameterAccumulator(DesignParameter const& parameter, BitFlag flags)
    : m_parameter(parameter), m_flags(flags)
{
    // The parameter's own unit wins over the default one. Both may be empty, and numbers are then
    // written without a unit.
    m_unit = parameter.unit() ? parameter.unit() : parameter.defaultUnit();
}

// Switches from one row per vertex to one row per entry of the index list, so a vertex shared by
// primitives is listed repeatedly. clear() does not undo this.
void DesignParameterAccumulator::setCollectVerticesByPrimitive(PrimitiveProperty primitive)
{
    m_by_primitive = true;
    m_primitive = primitive;
}

// Drops the rows and derives the unit from the parameter again; the model passed in is not used.
void DesignParameterAccumulator::setToDefaults(Model const&)
{
    clear();
    m_unit = m_parameter.unit() ? m_parameter.unit() : m_parameter.defaultUnit();
}

// The four arrays are emptied together because one row number indexes them all. Unit, flags and
// filter stay as they are.
void DesignParameterAccumulator::clear()
{
    m_values.clear();
    m_numbers.clear();
    m_vertices.clear();
    m_models.clear();
}

// NoVertex is returned both for a row past the end and for a row that holds a value of the whole
// model.
std::uint32_t DesignParameterAccumulator::vertexIndex(std::uint32_t row) const
{
    return row < m_vertices.size() ? m_vertices[row] : NoVertex;
}

Model DesignParameterAccumulator::model(std::uint32_t row) const
{
    return row < m_models.size() ? Model(DesignObject(m_models[row])) : Model();
}

// NaN becomes empty text, so a missing number leaves its field blank. The axis is passed on to the
// unit and has no effect without one.
String DesignParameterAccumulator::formatNumber(double value, std::uint8_t axis) const
{
    if (std::isnan(value))
        return String();
    if (m_unit)
        return m_unit->convertToString(value, false, m_min_decimals, m_max_decimals, 0, false, axis);
    return String::NumberString(value, false, m_min_decimals, m_max_decimals);
}

// Without numbers_flag the number is dropped and m_numbers stays empty, so its size matches the
// row count only when the flag is set.
void DesignParameterAccumulator::addRow(Model const& model, std::uint32_t vertex, String const& text, double number)
{
    m_values.add(text);
    m_vertices.add(vertex);
    m_models.add(model.record());
    if (m_flags.flags() & numbers_flag)
        m_numbers.add(number);
}

// The result steers the walk: it tells the iterator whether to go below this model.
ModelIterator::ParseResult DesignParameterAccumulator::parseModel(Model const& model)
{
    if (full())
        return skip_children;
    // With visible_flag a hidden model takes its whole subtree out of the walk, even children that
    // are visible themselves.
    if ((m_flags.flags() & visible_flag) && !model.isVisible())
        return skip_children;
    // The filter rejects just this model; its children are still visited and tested on their own.
    if (!m_filter || m_filter(model))
        collect(model, AccumulatorNaN, true);
    return parse_children;
}

// Skips the visibility test and the filter and does not go to children. Unlike a walk, it gives a
// fallback row when the model has no value.
void DesignParameterAccumulator::accumulate(Model const& model, double fallback)
{
    collect(model, fallback, false);
}

void DesignParameterAccumulator::collect(Model const& model, double fallback, bool walking)
{
    if (!model.isValid() || full())
        return;
    // Tested before the vertex lookup, so a skipped column gets one row per model, however many
    // vertices its geometry has.
    if (m_parameter.isIgnored())
    {
        addRow(model, NoVertex, m_column_text, AccumulatorNaN);
        return;
    }
    // True means the geometry has dealt with the parameter, possibly without adding a row. For a
    // name, a vertex column therefore wins over metadata of the same name.
    if (addVertexRows(model))
        return;
    DesignParameter::Kind const kind = m_parameter.kind();
    String text;
    double number = AccumulatorNaN;
    // With geometry_flag set, a model without valid geometry is not asked for its value.
    bool const per_model = kind != DesignParameter::Kind::VERTEX_PROPERTY &&
                           !((m_flags.flags() & geometry_flag) && !model.getGeometry().isValid());
    if (per_model && modelValue(model, text, number))
    {
        addRow(model, NoVertex, text, number);
        return;
    }
    // A walk lists only what models hold, so that the columns of vertex values and of model values stay in
    // step; a single model asked for gives the fallback.
    if (walking &&
        (kind == DesignParameter::Kind::VERTEX_PROPERTY || kind == DesignParameter::Kind::NAME || !per_model))
        return;
    // A default text wins over the fallback number and is stored with NaN beside it, even if it
    // reads as a number. In a walk the fallback is NaN, so a model without, say, a length gets an
    // empty row here.
    if (!m_parameter.defaultValue().isEmpty())
        addRow(model, NoVertex, m_parameter.defaultValue(), AccumulatorNaN);
    else
        addRow(model, NoVertex, formatNumber(fallback, 0), fallback);
}

// False sends collect on to the model's own value; true stops it there, so no fallback row is
// added.
bool DesignParameterAccumulator::addVertexRows(Model const& model)
{
    DesignParameter::Kind const kind = m_parameter.kind();
    if (kind != DesignParameter::Kind::VERTEX_PROPERTY && kind != DesignParameter::Kind::NAME)
        return false;
    Geometry const geometry = model.getGeometry();
    if (!geometry.isValid())
        return false;
    bool const named = kind == DesignParameter::Kind::NAME;
    if (named ? !geometry.hasVertexProperty(m_parameter.name())
              : !geometry.hasVertexProperty(m_parameter.vertexProperty()))
        return false;
    if (m_by_primitive)
    {
        GeometryType const type = geometry.getGeometryType();
        bool const lines = type == GeometryType::LINEWORK;
        // LINES goes with linework and the other primitives with other geometries. A mismatch
        // returns true so that the model is left out altogether instead of getting a fallback row.
        if ((m_primitive == PrimitiveProperty::LINES) != lines)
            return true;
    }
    TableColumn const& column =
        named ? geometry.column(m_parameter.name()) : geometry.column(m_parameter.vertexProperty());
    std::uint32_t const count = geometry.vertexCount();
    // Rows of this geometry start at its offset in the tree's table; v stays the geometry's own vertex number.
    std::uint32_t const first = geometry.vertexOffset();
    Buffer<std::uint32_t> order;
    // Rows follow the index list: indices 4, 7, 4 give three rows, two of them for vertex 4.
    if (m_by_primitive)
        order = geometry.checkedIndices();
    std::uint32_t const rows = m_by_primitive ? order.size() : count;
    // Colours are read as text even if their type also counts as a number.
    bool const text_column = column.type() == ColumnTypes::Text || column.type().isColor || !column.type().isNumber;
    bool const position = !named && m_parameter.vertexProperty() == VertexProperty::POSITION;
    std::uint32_t const components = column.type().componentCount == 0 ? 1 : column.type().componentCount;
    std::uint32_t const wanted = m_parameter.component();
    // Rows are stored relative to the geometry's own origin: a world position goes through the geometry's
    // transform and then the model's.
    Matrix<double, 4, 4> const transform =
        m_global ? model.getCompleteTransform() * geometry.getTransform() : Matrix<double, 4, 4>::Identity();
    // An identity transform is skipped; other columns than the position are never transformed.
    bool const moved = position && !(transform == Matrix<double, 4, 4>::Identity());
    bool const keep_numbers = (m_flags.flags() & numbers_flag) != 0;
    m_values.setCapacity(m_values.size() + rows);
    m_vertices.setCapacity(m_vertices.size() + rows);
    m_models.setCapacity(m_models.size() + rows);
    // The limit is tested for each row, so a geometry can be cut off part way.
    for (std::uint32_t r = 0; r < rows && !full(); ++r)
    {
        std::uint32_t const v = m_by_primitive ? order[r] : r;
        // An index past the vertices or past the end of the column gives no row. Row numbers can
        // therefore differ from vertex numbers, and vertexIndex() has to be used to get back to
        // the vertex.
        if (v >= count || first + v >= column.size())
            continue;
        if (text_column)
        {
            String text;
            column.get(first + v, wanted == DesignParameter::AllComponents ? 0u : wanted, text);
            addRow(model, v, text, AccumulatorNaN);
            continue;
        }
        // All the coordinates are read even if one is wanted, because the transform and the unit
        // conversion can mix them.
        if (position)
        {
            Vertex<3, double> point(0.0, 0.0, 0.0);
            for (std::uint32_t c = 0; c < 3 && c < components; ++c)
                column.get(first + v, c, point[c]);
            if (moved)
                point = transform * point;
            if (m_unit)
                point = m_unit->convertToUnit(point);
            auto format = [&](std::uint32_t c)
            {
                if (std::isnan(point[c]))
                    return String();
                String out;
                // The point is already in the unit, so it is written with toString; formatNumber
                // would hand it to the unit as an unconverted value.
                if (m_unit)
                    m_unit->toString(out, point[c], false, m_min_decimals, m_max_decimals, 0, false,
                                     static_cast<std::uint8_t>(c));
                else
                    out = String::NumberString(point[c], false, m_min_decimals, m_max_decimals);
                return out;
            };
            // The number kept is the converted coordinate, matching the text. AllComponents and
            // any component from 3 up give the joined form, such as "1,2,3", or "1,,3" when the
            // second is NaN.
            if (wanted < 3)
                addRow(model, v, format(wanted), keep_numbers ? point[wanted] : AccumulatorNaN);
            else
                addRow(model, v, format(0) + "," + format(1) + "," + format(2), AccumulatorNaN);
            continue;
        }
        // A component the column lacks gives an empty row, so the vertex keeps its place.
        // AllComponents is the largest value and must be excluded first.
        if (wanted != DesignParameter::AllComponents && wanted >= components)
        {
            addRow(model, v, String(), AccumulatorNaN);
            continue;
        }
        if (wanted == DesignParameter::AllComponents && components > 1)
        {
            String joined;
            for (std::uint32_t c = 0; c < components; ++c)
            {
                // Starts as NaN for each component, so one that is not filled in leaves a blank
                // between its commas.
                double value = AccumulatorNaN;
                column.get(first + v, c, value);
                if (c > 0)
                    joined.append(',');
                joined.append(formatNumber(value, static_cast<std::uint8_t>(c)));
            }
            addRow(model, v, joined, AccumulatorNaN);
            continue;
        }
        double value = AccumulatorNaN;
        column.get(first + v, wanted == DesignParameter::AllComponents ? 0u : wanted, value);
        // The number is kept as stored; the unit affects just the text.
        addRow(model, v, formatNumber(value, 0), value);
    }
    return true;
}

// False means the model has no such value. The number is set just for single numeric values, so
// the caller must pass it in as NaN.
bool DesignParameterAccumulator::modelValue(Model const& model, String& text, double& number) const
{
    std::uint32_t const component = m_parameter.component();
    // With point set, the three values are converted together as a coordinate; otherwise they are
    // angles, which formatNumber converts one at a time.
    auto vector_value = [&](Vector<3, double> const& value, bool point)
    {
        Vector<3, double> shown = value;
        if (point && m_unit)
        {
            Vertex<3, double> const converted = m_unit->convertToUnit(Vertex<3, double>(value[0], value[1], value[2]));
            shown = Vector<3, double>(converted[0], converted[1], converted[2]);
        }
        auto format = [&](unsigned c)
        {
            if (std::isnan(shown[c]))
                return String();
            if (!m_unit)
                return String::NumberString(shown[c], false, m_min_decimals, m_max_decimals);
            if (!point)
                return formatNumber(shown[c], static_cast<std::uint8_t>(c));
            String out;
            m_unit->toString(out, shown[c], false, m_min_decimals, m_max_decimals, 0, false,
                             static_cast<std::uint8_t>(c));
            return out;
        };
        if (component < 3)
        {
            text = format(component);
            number = shown[component];
        }
        else
            text = format(0) + "," + format(1) + "," + format(2);
        return true;
    };
    // NaN reports a missing value, which lets collect use the default text or the fallback.
    auto scalar_value = [&](double value)
    {
        if (std::isnan(value))
            return false;
        text = formatNumber(value, 0);
        number = value;
        return true;
    };
    switch (m_parameter.kind())
    {
    case DesignParameter::Kind::SPECIAL:
    {
        Matrix<double, 4, 4> nan_matrix;
        for (unsigned i = 0; i < 16; ++i)
            nan_matrix[i] = AccumulatorNaN;
        switch (m_parameter.specialParameter())
        {
        case DesignParameter::SpecialParameter::POSITION:
        {
            Matrix<double, 4, 4> const m = m_global ? model.getCompleteTransform() : model.getTransform();
            return vector_value(Vector<3, double>(m(0, 3), m(1, 3), m(2, 3)), true);
        }
        case DesignParameter::SpecialParameter::ROTATION:
            return vector_value(AccumulatorAngles(m_global ? model.getCompleteTransform() : model.getTransform()),
                                false);
        case DesignParameter::SpecialParameter::LENGTH:
            return scalar_value(model.calculateLength(nan_matrix));
        case DesignParameter::SpecialParameter::GRADE:
        {
            Vector<2, double> const hv = model.calculateHVLength(nan_matrix);
            // A rise of 5 over a run of 50 gives 10 percent. A vertical line has no run, so it has
            // no grade instead of an infinite one.
            return scalar_value(hv[0] > 0.0 ? 100.0 * hv[1] / hv[0] : AccumulatorNaN);
        }
        case DesignParameter::SpecialParameter::HORIZONTAL_DISTANCE:
            return scalar_value(model.calculateHVLength(nan_matrix)[0]);
        case DesignParameter::SpecialParameter::VERTICAL_DISTANCE:
            return scalar_value(model.calculateHVLength(nan_matrix)[1]);
        case DesignParameter::SpecialParameter::HEADING:
        {
            Vector<3, double> const d = model.calculateAverageDirection(nan_matrix);
            if (std::isnan(d[0]) || std::isnan(d[1]) || std::isnan(d[2]))
                return false;
            // Only ratios matter, so the direction need not have length 1. (1, 0, 1) gives an
            // inclination of 8192 and heading 0; (0, 1, 0) gives heading 16384. The result is a
            // triple, so the heading alone is component 2.
            return vector_value(Vector<3, double>(0.0, std::atan2(d[2], std::hypot(d[0], d[1])) * UnitsPerRadian,
                                                  std::atan2(d[1], d[0]) * UnitsPerRadian),
                                false);
        }
        case DesignParameter::SpecialParameter::DEPLOYMENT_BOTTOM:
        {
            Vector<3, double> end;
            // The end is filled in just when the search succeeds, so the order of the two calls
            // matters.
            return AccumulatorLineEnd(model, end) && vector_value(end, true);
        }
        case DesignParameter::SpecialParameter::PARENT_NAME:
        {
            Model const parent = model.getParent();
            if (!parent.isValid())
                return false;
            text = parent.displayName();
            return true;
        }
        }
        // Reached for a number that matches no listed value, which is possible because
        // specialParameter() is a plain cast.
        return false;
    }
    case DesignParameter::Kind::DESIGN_PROPERTY:
    case DesignParameter::Kind::MODEL_PROPERTY:
    {
        // Both kinds of property come down to a cell number here and share the rest of the path.
        unsigned const number_of_cell = m_parameter.kind() == DesignParameter::Kind::DESIGN_PROPERTY
                                            ? DesignPropertyRoles::Number(m_parameter.designProperty())
                                            : DesignPropertyRoles::Number(m_parameter.modelProperty());
        // Name and id are taken from the model itself, before any cell is read.
        if (number_of_cell == DesignPropertyRoles::Number(DesignProperty::NAME))
        {
            text = model.displayName();
            return true;
        }
        if (number_of_cell == DesignPropertyRoles::Number(DesignProperty::ID))
        {
            StringStream<UUID>::toString(model.uuid(), text);
            return true;
        }
        // The default is looked up only when the cell cannot be read, so it does not replace a
        // stored value.
        if (!model.record()->readCell(number_of_cell, text) && !DesignPropertyRoles::DefaultValue(number_of_cell, text))
            return false;
        DesignPropertyRole const* role = DesignPropertyRoles::Find(number_of_cell);
        // Without m_display the text stays in its stored form, translations included.
        if (role && role->value == DesignPropertyRole::Value::TRANSLATED_TEXT && m_display)
        {
            TranslatedString translated;
            StringStream<TranslatedString>::fromString(text, translated);
            text = translated.translation();
        }
        // The number is read from the cell's text, which itself stays as stored, without unit or
        // decimals applied. Bools and colours leave the number NaN.
        if (role && role->type.isNumber && !role->type.isBool && !role->type.isColor)
        {
            double value = AccumulatorNaN;
            StringStream<double>::fromString(text, value);
            number = value;
        }
        return true;
    }
    case DesignParameter::Kind::NAME:
        // Answered before metadata, so a metadata entry of this name is not read.
        if (m_parameter.name() == "visible_3d")
        {
            StringStream<bool>::toString(model.isVisible(), text);
            return true;
        }
        // Metadata is text; the number beside it is filled in when that text reads as one.
        if (model.hasMetaData(m_parameter.name()))
        {
            text = model.metaData(m_parameter.name()).value();
            double value = AccumulatorNaN;
            StringStream<double>::fromString(text, value);
            number = value;
            return true;
        }
        return false;
    // Vertex values come from addVertexRows; a model has no single value for them.
    case DesignParameter::Kind::VERTEX_PROPERTY:
        return false;
    }
    return false;
}
} // namespace KALTO
