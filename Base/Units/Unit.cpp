#include "Base/Units/Unit.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"

#include <cmath>
#include <limits>
#include <vector>

namespace KALTO
{
namespace
{
TranslatedString AxisText(char const* label, char const* english)
{
    return TranslatedString(Translator::DefaultLabel(label), english);
}

double const NaN = std::numeric_limits<double>::quiet_NaN();

/// The distinct operands of a formula, kept in a byte trie so that every operand that starts at a
/// position is found in one walk. Each node remembers the lowest list index of an operand ending there.
class OperandTrie
{
  public:
    static constexpr std::uint32_t None = 0xFFFFFFFFu;

    OperandTrie() { m_nodes.push_back(Node{}); }

    void add(String const& operand, std::uint32_t index)
    {
        std::uint32_t node = 0;
        for (char c : operand)
        {
            std::uint32_t child = find(node, c);
            if (child == None)
            {
                child = static_cast<std::uint32_t>(m_nodes.size());
                Node added;
                added.byte = c;
                added.sibling = m_nodes[node].child;
                m_nodes.push_back(added);
                m_nodes[node].child = child;
            }
            node = child;
        }
        if (m_nodes[node].index == None)
            m_nodes[node].index = index;
    }

    /// The lowest list index of the operands that start at text[start] and end before limit.
    std::uint32_t match(char const* text, std::uint32_t start, std::uint32_t limit) const
    {
        std::uint32_t best = None;
        std::uint32_t node = 0;
        for (std::uint32_t i = start; i < limit; ++i)
        {
            node = find(node, text[i]);
            if (node == None)
                break;
            if (m_nodes[node].index < best)
                best = m_nodes[node].index;
        }
        return best;
    }

  private:
    struct Node
    {
        std::uint32_t child = None;
        std::uint32_t sibling = None;
        std::uint32_t index = None;
        char byte = 0;
    };

    std::uint32_t find(std::uint32_t node, char c) const
    {
        for (std::uint32_t child = m_nodes[node].child; child != None; child = m_nodes[child].sibling)
            if (m_nodes[child].byte == c)
                return child;
        return None;
    }

    std::vector<Node> m_nodes;
};

bool IsOperator(char c)
{
    return c == '+' || c == '-' || c == '/' || c == '*' || c == '^' || c == '(' || c == ')' || c == '%';
}
} // namespace

Unit::Unit(String name, TranslatedString title) : name(std::move(name)), title(std::move(title))
{
    static char const* const Labels[4] = {"x_axis_abv", "y_axis_abv", "z_axis_abv", "w_axis_abv"};
    static char const* const Texts[4] = {"X", "Y", "Z", "W"};
    for (unsigned int i = 0; i < 4; ++i)
    {
        axisNames[i] = AxisText(Labels[i], Texts[i]);
        axisAbbreviations[i] = axisNames[i];
    }
}

Unit::~Unit() = default;

String Unit::convertToString(double const& value, bool thousands, std::uint32_t minDecimals, std::uint32_t maxDecimals,
                             std::uint32_t minDigits, bool withAbbreviation, std::uint8_t axis) const
{
    String out;
    toString(out, convertToUnit(value, axis), thousands, minDecimals, maxDecimals, minDigits, withAbbreviation, axis);
    return out;
}

void Unit::toString(String& out, double const& value, bool thousands, std::uint32_t minDecimals,
                    std::uint32_t maxDecimals, std::uint32_t minDigits, bool withAbbreviation, std::uint8_t axis) const
{
    out.append(value);
    // The shortest text of a value has no more decimals than characters, so a generous maximum
    // alone needs no reformatting.
    if (thousands || minDecimals != 0 || maxDecimals <= out.size() || minDigits != 0)
        out.formatNumberString(thousands, minDecimals, maxDecimals, minDigits, '.', ',');
    if (withAbbreviation)
        out.append(abbreviation(axis).translation());
}

String Unit::toString(double const& value, bool thousands, std::uint32_t minDecimals, std::uint32_t maxDecimals,
                      std::uint32_t minDigits, bool withAbbreviation, std::uint8_t axis) const
{
    String out;
    toString(out, value, thousands, minDecimals, maxDecimals, minDigits, withAbbreviation, axis);
    return out;
}

double Unit::convertFromString(String const& text, std::uint8_t axis) const
{
    return convertFromUnit(fromString(text, axis), axis);
}

double Unit::fromString(String const& text, std::uint8_t) const
{
    return StringStream<double>::Parse(text.c_str(), nullptr, NaN);
}

TranslatedString Unit::translatedAxisName(std::uint32_t axis) const
{
    return axisNames[axis];
}

String Unit::getNextPreferredSeparator(String const& typed, std::uint8_t axis) const
{
    if (typed.isEmpty())
        return String(".");
    Buffer<String> const pieces = OperatorSplit(typed);
    String const& last = pieces.last();
    String const& abbreviationText = abbreviation(axis).translation();
    if (abbreviationText.isEmpty() || last.hasSubString(abbreviationText))
        return String();
    if (last.indexOf('.') != String::npos)
        return abbreviationText;
    return String(".");
}

String Unit::toFormula(String const& text, std::uint8_t axis) const
{
    // Exponents become explicit powers so that the operator split keeps mantissa and exponent apart.
    String source(text);
    source.replace(String("e"), String("*10^"), false);
    Buffer<String> const pieces = OperatorSplit(source);

    // Equal operands read the same, so the trie keeps the first of them only.
    OperandTrie operands;
    Buffer<String> replacements;
    for (std::uint32_t i = 0; i < pieces.size(); ++i)
    {
        String trimmed(pieces[i]);
        trimmed.trimWhiteSpace();
        String replacement;
        replacement.append(fromString(trimmed, axis));
        replacements.add(std::move(replacement));
        // Blanks between operators ("(3+2) * 2") are no operand.
        if (!trimmed.isEmpty())
            operands.add(pieces[i], i);
    }

    // One pass from the left: at each position the earliest operand that occurs there wins, its
    // replacement goes in and the search goes on after it. What follows the last replacement is
    // always untouched source text, so the search runs over the source. An operand holds no
    // operator, so a match cannot run past the operand region it starts in.
    String result;
    char const* const data = source.c_str();
    std::uint32_t const length = source.size();
    std::uint32_t copied = 0;
    std::uint32_t position = 0;
    while (position < length)
    {
        if (IsOperator(data[position]))
        {
            ++position;
            continue;
        }
        std::uint32_t regionEnd = position;
        while (regionEnd < length && !IsOperator(data[regionEnd]))
            ++regionEnd;
        std::uint32_t match = OperandTrie::None;
        for (; position < regionEnd; ++position)
        {
            match = operands.match(data, position, regionEnd);
            if (match != OperandTrie::None)
                break;
        }
        if (match == OperandTrie::None)
            continue;
        result.append(data + copied, position - copied);
        result.append(replacements[match]);
        position += pieces[match].size();
        copied = position;
    }
    if (copied == 0)
        return source;
    result.append(data + copied, length - copied);
    return result;
}

double Unit::RoundStep(double v)
{
    if (v == 0 || !std::isfinite(v))
        return 0;
    double p = std::log10(std::fabs(v));
    if (p < 0)
        p -= 1;
    int const e = static_cast<int>(p); // |p| stays below 400 for every finite non-zero v
    double const scale = std::pow(10.0, e);
    double const r = v / scale;
    double d = 10;
    if (std::fabs(r - 1) <= 0.75)
        d = 1;
    else if (std::fabs(r - 2.5) <= 0.75)
        d = 2.5;
    else if (std::fabs(r - 5) <= 1.75)
        d = 5;
    return d * scale;
}

double Unit::epsilon(double value, std::uint8_t axis) const
{
    double const v = convertToUnit(value, axis);
    double step = RoundStep(v);
    if (step != 0 && v < 0)
        step = -step;
    return convertFromUnit(step, axis);
}

Unit* Unit::clone() const
{
    Unit* copy = clone(name, title);
    for (unsigned int i = 0; i < 4; ++i)
        copy->axisAbbreviations[i] = axisNames[i];
    return copy;
}

bool Unit::operator==(Unit const& other) const
{
    return name == other.name && matrix() == other.matrix();
}

Buffer<String> Unit::OperatorSplit(String const& text)
{
    static Buffer<char> const Operators = {'+', '-', '/', '*', '^', '(', ')', '%'};
    Buffer<String> pieces;
    text.splitString(Operators, pieces, false);
    if (pieces.isEmpty())
        pieces.add(String());
    return pieces;
}
} // namespace KALTO
