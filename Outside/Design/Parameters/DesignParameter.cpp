/*
 * Identifies one displayable quantity, a design, model or vertex property, a special parameter or
 * a free name, optionally narrowed to one component. The text constructor and stringID are a pair:
 * what stringID writes must be read back as the same kind, number, name and component. From the
 * kind and number the other methods derive a label, a plain name, a column type and a unit. A
 * change to the text form has to be made in both directions, together with the escape helpers.
 */
#include "Outside/Design/Parameters/DesignParameter.h"

#include "Base/Settings/GenericOption.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitCategory.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"

namespace KALTO
{
namespace
{
// Escape and Unescape share this set. It has to contain ':' since that starts the component, and
// '%' since that starts an escape.
bool IsEscaped(char c)
{
    return c == '%' || c == ',' || c == '|' || c == ':';
}

// Gives -1 for a character that is no hex digit. Lower case is accepted on reading although Escape
// writes upper case.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes each reserved character as '%' and two hex digits: ':' is 0x3A, so "a:b" becomes "a%3Ab".
String Escape(String const& name)
{
    static char const digits[] = "0123456789ABCDEF";
    String text;
    text.setCapacity(name.size() + 2);
    for (char const c : name)
    {
        if (IsEscaped(c))
        {
            text.append('%');
            // The cast keeps the value in 0 to 255 where char is signed, so the shift gives an
            // index from 0 to 15.
            text.append(digits[static_cast<unsigned char>(c) >> 4]);
            text.append(digits[static_cast<unsigned char>(c) & 0x0F]);
        }
        else
            text.append(c);
    }
    return text;
}

/// Only the four escapes a stringID makes are undone; any other '%' is a character of the name.
String Unescape(char const* text, unsigned int length)
{
    String name;
    name.setCapacity(length);
    for (unsigned int i = 0; i < length; ++i)
    {
        // Needs two more characters after the '%'; one at the end of the text, as in "100%", is
        // kept as it is.
        if (text[i] == '%' && i + 2 < length)
        {
            int const high = HexValue(text[i + 1]);
            int const low = HexValue(text[i + 2]);
            // "%3A" gives 3 * 16 + 10 = 58, which is ':', and is undone. "%41" gives 65, the
            // letter A, which Escape leaves bare, so those three characters stay in the name.
            if (high >= 0 && low >= 0 && IsEscaped(static_cast<char>(high * 16 + low)))
            {
                name.append(static_cast<char>(high * 16 + low));
                // Skips the two digits; the loop's own step then passes the '%'.
                i += 2;
                continue;
            }
        }
        name.append(text[i]);
    }
    return name;
}

/// A decimal number of digits only, at most `maximum`.
bool ReadNumber(char const* text, unsigned int length, std::uint64_t maximum, std::uint64_t& value)
{
    // Ten digits are enough for the largest 32-bit number, 4294967295, and cannot overflow the
    // 64-bit value before it is compared with the maximum.
    if (length == 0 || length > 10)
        return false;
    // From here on a failed read may leave a partial number in value, so callers use it only after
    // a true result.
    value = 0;
    for (unsigned int i = 0; i < length; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return value <= maximum;
}
} // namespace

DesignParameter::DesignParameter(DesignProperty property, std::uint32_t component)
    : m_component(component), m_kind(Kind::DESIGN_PROPERTY), m_number(static_cast<std::uint8_t>(property))
{
}

DesignParameter::DesignParameter(ModelProperty property, std::uint32_t component)
    : m_component(component), m_kind(Kind::MODEL_PROPERTY), m_number(static_cast<std::uint8_t>(property))
{
}

DesignParameter::DesignParameter(VertexProperty property, std::uint32_t component)
    : m_component(component), m_kind(Kind::VERTEX_PROPERTY), m_number(static_cast<std::uint8_t>(property))
{
}

DesignParameter::DesignParameter(SpecialParameter special, std::uint32_t component)
    : m_component(component), m_kind(Kind::SPECIAL), m_number(static_cast<std::uint8_t>(special))
{
}

// The given name replaces the derived label in displayName. It is not part of stringID, so it is
// lost when the parameter is written as text and read back.
DesignParameter::DesignParameter(SpecialParameter special, TranslatedString const& display_name)
    : m_display_name(display_name), m_kind(Kind::SPECIAL), m_number(static_cast<std::uint8_t>(special))
{
}

// Reads the text form and does not reject input: what fits no pattern becomes a name. "v3:1" is
// vertex property 3, component 1. "version" starts with a 'v' too, but no number follows, so it is
// a name, and so is "d300", whose number is above 255.
DesignParameter::DesignParameter(String const& text)
{
    unsigned int const length = text.size();
    char const* const chars = text.c_str();
    if (length >= 2 && chars[0] == 'n' && chars[1] == ':')
    {
        // A name holds no bare ':', so one after it starts the component.
        unsigned int const colon = text.indexOf(':', 2);
        std::uint64_t component = AllComponents;
        // "n:depth:2" is the name "depth" with component 2. In "n:a:b" no number follows the
        // second colon, so the whole rest, "a:b", is the name.
        if (colon < length && ReadNumber(chars + colon + 1, length - colon - 1, AllComponents, component))
        {
            // Unescaping comes after the split; done earlier, a ':' that belongs to the name would
            // be taken for the start of the component.
            m_name = Unescape(chars + 2, colon - 2);
            m_component = static_cast<std::uint32_t>(component);
        }
        else
            m_name = Unescape(chars + 2, length - 2);
        return;
    }
    if (length >= 2 && (chars[0] == 'd' || chars[0] == 'm' || chars[0] == 'v' || chars[0] == 's'))
    {
        unsigned int const colon = text.indexOf(':');
        unsigned int const end = colon < length ? colon : length;
        std::uint64_t number = 0;
        std::uint64_t component = AllComponents;
        // The limit of 255 makes the number fit the byte it is stored in. With a colon present,
        // the component must be readable as well, otherwise the entire text falls through to a
        // name.
        if (ReadNumber(chars + 1, end - 1, 255, number) &&
            (end == length || ReadNumber(chars + end + 1, length - end - 1, AllComponents, component)))
        {
            m_kind = chars[0] == 'd'   ? Kind::DESIGN_PROPERTY
                     : chars[0] == 'm' ? Kind::MODEL_PROPERTY
                     : chars[0] == 's' ? Kind::SPECIAL
                                       : Kind::VERTEX_PROPERTY;
            m_number = static_cast<std::uint8_t>(number);
            m_component = static_cast<std::uint32_t>(component);
            return;
        }
    }
    m_name = text;
}

// Builds the text that the String constructor reads back. Names stand alone where possible and
// otherwise get the "n:" prefix; the other kinds are a letter and a number.
String DesignParameter::stringID() const
{
    String id;
    if (m_kind == Kind::NAME)
    {
        // The test is to parse the name again: "distance" comes back as a name and is returned
        // bare, while "d12" would come back as design property 12 and is therefore written
        // "n:d12". Empty names and names with a component need the prefix in any case.
        if (m_component == AllComponents && !m_name.isEmpty())
        {
            bool plain = true;
            for (char const c : m_name)
                plain = plain && !IsEscaped(c);
            // Only a name that reads back as itself may stand alone.
            if (plain && DesignParameter(m_name).kind() == Kind::NAME)
                return m_name;
        }
        id = "n:";
        id.append(Escape(m_name));
    }
    else
    {
        id = m_kind == Kind::DESIGN_PROPERTY  ? "d"
             : m_kind == Kind::MODEL_PROPERTY ? "m"
             : m_kind == Kind::SPECIAL        ? "s"
                                              : "v";
        // Widened from a byte so that it is appended as decimal digits and not as a character.
        id.append(static_cast<unsigned int>(m_number));
    }
    // Without a suffix the text means the whole value, so "v3" covers all components and "v3:1"
    // just the second.
    if (m_component != AllComponents)
    {
        id.append(':');
        id.append(m_component);
    }
    return id;
}

// Picks the label in steps: a name given at construction, then one derived from the kind, and for
// kinds that yield an empty text the stringID.
TranslatedString DesignParameter::displayName() const
{
    if (!m_display_name.isEmpty())
        return m_display_name;
    TranslatedString display;
    switch (m_kind)
    {
    case Kind::DESIGN_PROPERTY:
        StringStream<DesignProperty>::toDisplayString(designProperty(), display);
        break;
    case Kind::MODEL_PROPERTY:
        StringStream<ModelProperty>::toDisplayString(modelProperty(), display);
        break;
    case Kind::VERTEX_PROPERTY:
        StringStream<VertexProperty>::toDisplayString(vertexProperty(), display);
        // The suffix is added only to a label that has text; otherwise the result would be a bare
        // " X" and the fallback at the end would not be reached.
        if (!display.isEmpty() && m_component != AllComponents)
        {
            static char const* const axes[] = {" X", " Y", " Z", " W"};
            // Components 0 to 3 get an axis letter, so 1 shows as " Y"; from 4 on the number
            // itself is shown.
            String const suffix = m_component < 4 ? String(axes[m_component]) : " " + String(m_component);
            display = TranslatedString(display.translation() + suffix);
        }
        break;
    case Kind::SPECIAL:
    {
        String words = parameterName();
        words.formatAsTitleString();
        if (!words.isEmpty() && m_component != AllComponents)
        {
            // Angles are named by turn and not by axis: component 2 of a rotation ends in "
            // Heading", that of a position in " Z".
            bool const angles =
                specialParameter() == SpecialParameter::ROTATION || specialParameter() == SpecialParameter::HEADING;
            static char const* const axes[] = {" X", " Y", " Z"};
            static char const* const turns[] = {" Roll", " Pitch", " Heading"};
            words.append(m_component < 3 ? (angles ? turns : axes)[m_component] : " " + String(m_component));
        }
        // The suffix is already part of the words, so each combination of parameter and component
        // has its own translation label.
        display = TranslatedString(Translator::DefaultLabel(words.c_str()), words);
        break;
    }
    case Kind::NAME:
    {
        String words = m_name;
        words.formatAsTitleString();
        // Returns directly, so a free name gets no label for translation and does not use the
        // stringID fallback.
        return TranslatedString(words);
    }
    }
    return display.isEmpty() ? TranslatedString(stringID()) : display;
}

// Gives the untranslated name without the component. Where a property has no role or a special
// parameter is unknown, its number in decimal takes the place of the name.
String DesignParameter::parameterName() const
{
    switch (m_kind)
    {
    case Kind::NAME:
        return m_name;
    case Kind::DESIGN_PROPERTY:
    case Kind::MODEL_PROPERTY:
    {
        // Roles are found by their own numbering, so the enumeration value is converted first; the
        // number returned for a property without a role is this converted one.
        unsigned const number = m_kind == Kind::DESIGN_PROPERTY ? DesignPropertyRoles::Number(designProperty())
                                                                : DesignPropertyRoles::Number(modelProperty());
        DesignPropertyRole const* role = DesignPropertyRoles::Find(number);
        return role ? String(role->name) : String(number);
    }
    case Kind::VERTEX_PROPERTY:
    {
        String text;
        StringStream<VertexProperty>::toString(vertexProperty(), text);
        return text;
    }
    case Kind::SPECIAL:
        switch (specialParameter())
        {
        case SpecialParameter::POSITION:
            return "Position";
        case SpecialParameter::ROTATION:
            return "Rotation";
        case SpecialParameter::LENGTH:
            return "Length";
        case SpecialParameter::GRADE:
            return "Grade";
        case SpecialParameter::HORIZONTAL_DISTANCE:
            return "horizontal_distance";
        case SpecialParameter::VERTICAL_DISTANCE:
            return "vertical_distance";
        case SpecialParameter::HEADING:
            return "Heading";
        case SpecialParameter::DEPLOYMENT_BOTTOM:
            return "deployment_bottom";
        case SpecialParameter::PARENT_NAME:
            return "parent_name";
        }
        // Reached for numbers outside the enumeration, which the text constructor lets in: "s200"
        // is stored as 200 and named "200".
        return String(static_cast<unsigned>(m_number));
    }
    return String();
}

// Chooses the column type that fits the values. A quantity with three parts is a triple as a whole
// and a single double once a component is picked.
TypeInfo DesignParameter::defaultType() const
{
    // Three doubles side by side: 3 * 8 = 24 bytes.
    constexpr TypeInfo Triple{24, 8, 3, true, false, true};
    bool const whole = m_component == AllComponents;
    switch (m_kind)
    {
    case Kind::SPECIAL:
        switch (specialParameter())
        {
        case SpecialParameter::POSITION:
        case SpecialParameter::ROTATION:
        case SpecialParameter::HEADING:
        case SpecialParameter::DEPLOYMENT_BOTTOM:
            return whole ? Triple : ColumnTypes::Double;
        case SpecialParameter::PARENT_NAME:
            return ColumnTypes::Text;
        default:
            // Lengths, distances and the grade are single numbers, so the component makes no
            // difference here. Unknown special numbers also end up as doubles.
            return ColumnTypes::Double;
        }
    case Kind::VERTEX_PROPERTY:
        // Tested before the component, so a colour keeps its colour type even when one component
        // is selected.
        if (vertexProperty() == VertexProperty::COLOR)
            return ColumnTypes::Color;
        return whole ? Triple : ColumnTypes::Double;
    case Kind::DESIGN_PROPERTY:
    case Kind::MODEL_PROPERTY:
    {
        unsigned const number = m_kind == Kind::DESIGN_PROPERTY ? DesignPropertyRoles::Number(designProperty())
                                                                : DesignPropertyRoles::Number(modelProperty());
        DesignPropertyRole const* role = DesignPropertyRoles::Find(number);
        return role ? role->type : ColumnTypes::Text;
    }
    case Kind::NAME:
        if (m_name.isEmpty())
            return ColumnTypes::Text;
        // Matched exactly, whereas the ending tested next ignores case: "Hole_Name" becomes text,
        // "intensity" a double.
        if (m_name == "visible_3d")
            return ColumnTypes::Bool;
        // Named channels are numbers (intensity, distance, ...), except names of things.
        if (m_name.toLower().endsWith("name"))
            return ColumnTypes::Text;
        return ColumnTypes::Double;
    }
    return ColumnTypes::Text;
}

// An empty pointer means that no unit applies, as for the grade or the parent's name. The
// component is not looked at, since one coordinate of a position is measured like the whole.
ConstPointer<Unit> DesignParameter::defaultUnit() const
{
    UnitManager const& units = UnitManager::DefaultManager();
    if (m_kind == Kind::SPECIAL)
    {
        switch (specialParameter())
        {
        case SpecialParameter::POSITION:
        case SpecialParameter::DEPLOYMENT_BOTTOM:
            return units.unit(UnitCategory::COORDINATE);
        case SpecialParameter::ROTATION:
        case SpecialParameter::HEADING:
            return units.unit(UnitCategory::ANGLE);
        case SpecialParameter::LENGTH:
        case SpecialParameter::HORIZONTAL_DISTANCE:
        case SpecialParameter::VERTICAL_DISTANCE:
            return units.unit(UnitCategory::DISTANCE);
        default:
            return ConstPointer<Unit>();
        }
    }
    if (m_kind == Kind::VERTEX_PROPERTY && vertexProperty() == VertexProperty::POSITION)
        return units.unit(UnitCategory::COORDINATE);
    // Past this point only names are left; design and model properties, and vertex properties
    // other than the position, get no unit here.
    if (m_kind != Kind::NAME)
        return ConstPointer<Unit>();
    // Names are compared exactly, case included, so "Distance" would have no unit.
    if (m_name == "distance")
        return units.unit(UnitCategory::DISTANCE);
    if (m_name == "scan_time")
        return units.unit(UnitCategory::TIME);
    if (m_name == "pitch" || m_name == "roll")
        return units.unit(UnitCategory::ANGLE);
    return ConstPointer<Unit>();
}

// The display name counts too: two parameters with the same stringID are unequal if only one was
// given a label. Compare the stringID where just the quantity matters.
bool DesignParameter::operator==(DesignParameter const& other) const
{
    return m_kind == other.m_kind && m_number == other.m_number && m_component == other.m_component &&
           m_name == other.m_name && m_display_name == other.m_display_name;
}
} // namespace KALTO
