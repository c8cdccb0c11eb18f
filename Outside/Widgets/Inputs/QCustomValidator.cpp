/*
 * Judges a text in a fixed order: free text, emptiness, the regular expression, the custom check
 * and, in the two number modes, the parsed value against the limits. validate turns the answer
 * into a QValidator state, and baseValue does the parsing, with NaN standing for a text that is no
 * number.
 */
#include "Outside/Widgets/Inputs/QCustomValidator.h"

#include "Base/Text/StringStream.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <cmath>
#include <limits>

namespace KALTO
{
QCustomValidator::QCustomValidator(QObject* parent) : QValidator(parent) {}

void QCustomValidator::setRegex(String const& regex)
{
    m_regex_text = regex;
    // Anchoring makes the expression cover the whole text: "[0-9]+" takes "12" but not "12a".
    m_regex = regex.isEmpty()
                  ? QRegularExpression()
                  : QRegularExpression(QRegularExpression::anchoredPattern(StringStream<QString>::fromString(regex)));
}

void QCustomValidator::setUnit(ConstPointer<Unit> const& unit, std::uint8_t axis)
{
    m_unit = unit;
    m_axis = axis;
}

double QCustomValidator::baseValue(QString const& text) const
{
    String value;
    StringStream<QString>::toString(text.trimmed(), value);
    // A text of blanks is not empty for accepts, so it is refused here in modes 1 and 2 even with
    // allow_empty.
    if (value.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    // Without a unit, mode 2 goes on to the plain number parse.
    if (mode == e_unit_value && m_unit.get() != nullptr)
        return m_unit->convertFromString(value, m_axis);
    char const* end = nullptr;
    double const number = StringStream<double>::Parse(value.c_str(), &end, std::numeric_limits<double>::quiet_NaN());
    // The whole text must be the number.
    if (end == nullptr || *end != '\0')
        return std::numeric_limits<double>::quiet_NaN();
    return number;
}

bool QCustomValidator::accepts(QString const& text) const
{
    if (free_text)
        return true;
    if (text.isEmpty())
        return allow_empty;
    if (m_regex.pattern().size() > 0 && m_regex.isValid() && !m_regex.match(text).hasMatch())
        return false;
    if (custom_check && custom_check(text) != 0)
        return false;
    if (mode == e_number || mode == e_unit_value)
    {
        double const value = baseValue(text);
        // Catches the NaN of a failed parse and also infinite numbers, which unset limits would
        // let through.
        if (!std::isfinite(value))
            return false;
        // NaN limits compare false, so they refuse nothing.
        return !(value < minimum) && !(value > maximum);
    }
    return true;
}

QValidator::State QCustomValidator::validate(QString& text, int&) const
{
    return accepts(text) ? Acceptable : Intermediate;
}
} // namespace KALTO
