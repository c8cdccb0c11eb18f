/*
 * Writes a list of texts into the models of a walk, with m_next marking the next unused text.
 * parseModel decides for each model whether the parameter means vertices or the model itself. On
 * the model route writeModel uses one text per model, and the position moves on even when the text
 * is refused. On the vertex route writeVertices uses up the whole remaining list in the first
 * geometry that holds the column. Numbers pass through readNumber, where NaN means that the text
 * must change nothing. Values, unit, row and transform choice have to be set before the walk.
 */
#include "Outside/Design/Parameters/DesignParameterSetter.h"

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
constexpr double SetterNaN = std::numeric_limits<double>::quiet_NaN();

/// Splits "a,b,c" into its three parts; false for another count.
bool SetterSplitThree(String const& text, String parts[3])
{
    unsigned start = 0;
    for (unsigned p = 0; p < 3; ++p)
    {
        // The third part has no closing comma and runs to the end of the text. For "4,5,6" the
        // ends are 1, 3 and 5, giving "4", "5" and "6"; "4,5" fails at the second part because no
        // second comma is found.
        unsigned const comma = p < 2 ? text.indexOf(',', start) : text.size();
        if (comma == String::npos || comma > text.size())
            return false;
        parts[p] = text.substr(start, comma - start);
        start = comma + 1;
    }
    return text.indexOf(',', start) == String::npos || start > text.size();
}

/// The scale of each axis of a transform (1 for a collapsed one).
Vector<3, double> SetterScales(Matrix<double, 4, 4> const& m)
{
    Vector<3, double> scale;
    for (unsigned c = 0; c < 3; ++c)
    {
        // The length of a basis column is the scale of that axis, because a rotation alone keeps
        // columns at length 1.
        scale[c] = std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
        // Written as a negated comparison so that NaN also falls back to 1; the callers divide by
        // this value.
        if (!(scale[c] > 0.0))
            scale[c] = 1.0;
    }
    return scale;
}

/// Roll, pitch and heading (system angle units) of a transform turning about x, then y, then z.
Vector<3, double> SetterAngles(Matrix<double, 4, 4> const& m)
{
    // Half a turn is 32768 units, so a quarter turn comes out as 16384.
    constexpr double units_per_radian = 32768.0 / std::numbers::pi;
    Vector<3, double> const scale = SetterScales(m);
    // For a turn about x, then y, then z, this element is minus the sine of the pitch once the
    // scale is divided out. Rounding can push it slightly past 1, where asin gives NaN, so it is
    // clamped: -1.0000001 gives asin(1), a pitch of 16384 units.
    double const r20 = m(2, 0) / scale[0];
    return Vector<3, double>(std::atan2(m(2, 1) / scale[1], m(2, 2) / scale[2]) * units_per_radian,
                             std::asin(r20 < -1.0  ? 1.0
                                       : r20 > 1.0 ? -1.0
                                                   : -r20) *
                                 units_per_radian,
                             std::atan2(m(1, 0) / scale[0], m(0, 0) / scale[0]) * units_per_radian);
}
} // namespace

DesignParameterSetter::DesignParameterSetter(DesignParameter const& parameter, SetMode mode)
    : m_parameter(parameter), m_mode(mode)
{
    m_unit = parameter.unit() ? parameter.unit() : parameter.defaultUnit();
}

void DesignParameterSetter::setToDefaults(Model const&)
{
    // The texts and the first row stay as they were set; only the progress, the count and the unit
    // start afresh, which replaces a unit given through setUnit.
    m_next = 0;
    m_written = 0;
    m_unit = m_parameter.unit() ? m_parameter.unit() : m_parameter.defaultUnit();
}

double DesignParameterSetter::readNumber(String const& text, std::uint8_t axis) const
{
    if (text.isEmpty())
        return SetterNaN;
    if (m_unit)
        return m_unit->fromString(text, axis);
    // Starts as NaN so that a text which leaves it untouched counts as unreadable.
    double value = SetterNaN;
    StringStream<double>::fromString(text, value);
    return value;
}

ModelIterator::ParseResult DesignParameterSetter::parseModel(Model const& model)
{
    DesignParameter::Kind const kind = m_parameter.kind();
    Geometry const geometry = model.getGeometry();
    // A name counts as a vertex value only where this model's geometry has such a column. In one
    // walk the same name can therefore reach vertices in one model and metadata in another.
    bool const vertex_values =
        kind == DesignParameter::Kind::VERTEX_PROPERTY ||
        (kind == DesignParameter::Kind::NAME && geometry.isValid() && geometry.hasVertexProperty(m_parameter.name()));
    if (vertex_values)
        writeVertices(model);
    else if (m_next < m_values.size() && !m_parameter.isIgnored())
    {
        if (writeModel(model, m_values[m_next]))
        {
            ++m_written;
            model.updateModifiedTime(Time::SystemTime());
        }
        // Moves on even after a refused text, which keeps texts and models in step: if the second
        // of three texts does not read, the third still goes to the third model.
        ++m_next;
    }
    return parse_children;
}

bool DesignParameterSetter::writeModel(Model const& model, String const& text)
{
    std::uint32_t const component = m_parameter.component();
    switch (m_parameter.kind())
    {
    case DesignParameter::Kind::SPECIAL:
        switch (m_parameter.specialParameter())
        {
        case DesignParameter::SpecialParameter::POSITION:
        {
            Matrix<double, 4, 4> const parent =
                m_global ? model.getParentTransform() : Matrix<double, 4, 4>::Identity();
            Matrix<double, 4, 4> const own = model.getTransform();
            // The model's origin is the translation column of its own transform, brought into
            // world space by the parent; without global values the parent is the identity and the
            // origin stays local.
            Vertex<3, double> world = parent * Vertex<3, double>(own(0, 3), own(1, 3), own(2, 3));
            // The whole point goes into the unit and back, not just the typed coordinate. With
            // (10, 20, 5) shown, component 1 and the text "25", the point converted back is (10,
            // 25, 5).
            Vertex<3, double> shown = m_unit ? m_unit->convertToUnit(world) : world;
            if (component < 3)
            {
                double const value = readNumber(text, static_cast<std::uint8_t>(component));
                if (std::isnan(value))
                    return false;
                shown[component] = value;
            }
            else
            {
                String parts[3];
                if (!SetterSplitThree(text, parts))
                    return false;
                for (unsigned c = 0; c < 3; ++c)
                {
                    double const value = readNumber(parts[c], static_cast<std::uint8_t>(c));
                    if (std::isnan(value))
                        return false;
                    shown[c] = value;
                }
            }
            world = m_unit ? m_unit->convertFromUnit(shown) : shown;
            // Undoes the parent so that the stored translation is local again. With no unit and a
            // parent shifted by 100 along x, a typed x of 130 is stored as 30.
            Vertex<3, double> const local = parent.invert() * world;
            Matrix<double, 4, 4> moved = own;
            for (unsigned c = 0; c < 3; ++c)
                moved(c, 3) = local[c];
            model.updateTransform(moved, nullptr);
            return true;
        }
        case DesignParameter::SpecialParameter::ROTATION:
        {
            // The typed angles replace the rotation; the place and the scale stay.
            Matrix<double, 4, 4> const parent =
                m_global ? model.getParentTransform() : Matrix<double, 4, 4>::Identity();
            Matrix<double, 4, 4> const world = parent * model.getTransform();
            // Starting from the present angles lets a single typed component leave the other two
            // as they are.
            Vector<3, double> angles = SetterAngles(world);
            String parts[3];
            if (component < 3)
                parts[component] = text;
            else if (!SetterSplitThree(text, parts))
                return false;
            // All the angles are read before the transform is touched, so an unreadable third part
            // leaves the model unchanged.
            for (unsigned c = 0; c < 3; ++c)
            {
                if (component < 3 && c != component)
                    continue;
                double const value = readNumber(parts[c], static_cast<std::uint8_t>(c));
                if (std::isnan(value))
                    return false;
                angles[c] = m_unit ? m_unit->convertFromUnit(value, static_cast<std::uint8_t>(c)) : value;
            }
            Vector<3, double> const scale = SetterScales(world);
            Matrix<double, 4, 4> turned = Matrix<double, 4, 4>::RotationMatrix(
                Vector<3, Angle<double>>(Angle<double>(angles[0]), Angle<double>(angles[1]), Angle<double>(angles[2])));
            // The fresh rotation has neither scale nor place: each column is stretched by its old
            // scale, and the world translation is copied over before the parent is undone.
            for (unsigned c = 0; c < 3; ++c)
            {
                for (unsigned r = 0; r < 3; ++r)
                    turned(r, c) *= scale[c];
                turned(c, 3) = world(c, 3);
            }
            model.updateTransform(parent.invert() * turned, nullptr);
            return true;
        }
        case DesignParameter::SpecialParameter::PARENT_NAME:
        {
            Model const parent = model.getParent();
            if (!parent.isValid())
                return false;
            // The caller stamps only the walked model, so the renamed parent is stamped here. When
            // several children of one parent are walked, the last text written stays as its name.
            parent.setProperty(DesignProperty::NAME, text);
            parent.updateModifiedTime(Time::SystemTime());
            return true;
        }
        default:
            // Measured values (lengths, directions, bottoms) follow from the geometry; they are not typed in.
            return false;
        }
    case DesignParameter::Kind::DESIGN_PROPERTY:
    case DesignParameter::Kind::MODEL_PROPERTY:
    {
        // Design and model properties share one numbering, so a single path below serves both. The
        // ID is refused, as it identifies the object.
        unsigned const number = m_parameter.kind() == DesignParameter::Kind::DESIGN_PROPERTY
                                    ? DesignPropertyRoles::Number(m_parameter.designProperty())
                                    : DesignPropertyRoles::Number(m_parameter.modelProperty());
        if (number == DesignPropertyRoles::Number(DesignProperty::ID))
            return false;
        DesignPropertyRole const* role = DesignPropertyRoles::Find(number);
        if (role && role->type.isNumber && !role->type.isBool && !role->type.isColor)
        {
            // The number is parsed only to check the text; the text itself is stored as given,
            // without unit conversion.
            double value = SetterNaN;
            StringStream<double>::fromString(text, value);
            if (std::isnan(value))
                return false;
        }
        // Only these four exact spellings pass, so "TRUE" or "1" leaves the property alone.
        if (role && role->type.isBool && text != "T" && text != "F" && text != "true" && text != "false")
            return false;
        model.setProperty(number, text);
        return true;
    }
    case DesignParameter::Kind::NAME:
        // This name stands for the model's visibility; other names that reach this point are
        // stored as metadata.
        if (m_parameter.name() == "visible_3d")
        {
            if (text != "T" && text != "F" && text != "true" && text != "false")
                return false;
            model.setDesignVisible(text == "T" || text == "true");
            return true;
        }
        model.setMetaData(m_parameter.name(), text);
        return true;
    case DesignParameter::Kind::VERTEX_PROPERTY:
        return false;
    }
    return false;
}

void DesignParameterSetter::writeVertices(Model const& model)
{
    Geometry const geometry = model.getGeometry();
    if (!geometry.isValid())
        return;
    bool const named = m_parameter.kind() == DesignParameter::Kind::NAME;
    if (named ? !geometry.hasVertexProperty(m_parameter.name())
              : !geometry.hasVertexProperty(m_parameter.vertexProperty()))
        return;
    TableColumn& column = named ? geometry.column(m_parameter.name()) : geometry.column(m_parameter.vertexProperty());
    bool const position = !named && m_parameter.vertexProperty() == VertexProperty::POSITION;
    // With AllComponents each text goes to component 0.
    std::uint32_t const wanted =
        m_parameter.component() == DesignParameter::AllComponents ? 0 : m_parameter.component();
    // Colour columns are treated like text here: their cells take the text directly, without
    // number parsing or units.
    bool const text_column = column.type() == ColumnTypes::Text || !column.type().isNumber || column.type().isColor;
    Matrix<double, 4, 4> const transform = m_global ? model.getCompleteTransform() : Matrix<double, 4, 4>::Identity();
    bool any = false;
    // v is the geometry's own vertex number; its row in the tree's table is first + v.
    std::uint32_t const first = geometry.vertexOffset();
    for (std::uint32_t i = m_next; i < m_values.size(); ++i)
    {
        // With row 10 set and m_next at 0, the third text (i = 2) goes to vertex 12; with a vertex
        // offset of 500 that is table row 512.
        std::uint32_t const local = m_row + (i - m_next);
        // Stops at the geometry's last vertex, since the table rows beyond it are not this
        // geometry's.
        if (local >= geometry.vertexCount() || first + local >= column.size())
            break;
        std::uint32_t const v = first + local;
        String const& text = m_values[i];
        if (text_column)
        {
            any = column.set(v, wanted, text) || any;
            continue;
        }
        double const value = readNumber(text, static_cast<std::uint8_t>(wanted));
        if (std::isnan(value))
            continue;
        // Transform and unit can mix the axes, so one typed coordinate may change all three stored
        // ones. The point is therefore read whole, altered in the shown frame, and written back
        // whole.
        if (position && wanted < 3)
        {
            Vertex<3, double> point(0.0, 0.0, 0.0);
            for (std::uint32_t c = 0; c < 3; ++c)
                column.get(v, c, point[c]);
            Vertex<3, double> world = transform * point;
            Vertex<3, double> shown = m_unit ? m_unit->convertToUnit(world) : world;
            shown[wanted] = value;
            world = m_unit ? m_unit->convertFromUnit(shown) : shown;
            point = transform.invert() * world;
            for (std::uint32_t c = 0; c < 3; ++c)
                column.set(v, c, point[c]);
        }
        else
            column.set(v, wanted, m_unit ? m_unit->convertFromUnit(value, static_cast<std::uint8_t>(wanted)) : value);
        any = true;
        ++m_written;
    }
    // Texts beyond the last vertex are dropped here, so a later geometry in the same walk does not
    // receive them.
    m_next = m_values.size();
    if (any)
    {
        geometry.invalidateBounds();
        geometry.updateModifiedTime(Time::SystemTime());
    }
}
} // namespace KALTO
