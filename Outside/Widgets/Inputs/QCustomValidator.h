#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "Base/Units/Unit.h"

#include <QRegularExpression>
#include <QValidator>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>

namespace KALTO
{
/// Decides whether a line edit's text may be taken: text matching a regular expression (mode 0), a
/// number (mode 1) or a value in the field's unit (mode 2). A text it refuses is Intermediate, never
/// Invalid, so the user may go on typing while the field marks it.
class QCustomValidator : public QValidator
{
    Q_OBJECT

  public:
    enum Mode : std::uint8_t
    {
        e_text = 0,
        e_number = 1,
        e_unit_value = 2
    };

    explicit QCustomValidator(QObject* parent = nullptr);

    /// The expression the whole text must match (ECMAScript-like, as Qt reads it); empty: any text.
    void setRegex(String const& regex);
    void setRegex(char const* regex) { setRegex(String(regex)); }
    [[nodiscard]] String const& regex() const { return m_regex_text; }
    /// The unit of mode 2 and the axis of the value; null: plain numbers.
    void setUnit(ConstPointer<Unit> const& unit, std::uint8_t axis);
    [[nodiscard]] ConstPointer<Unit> const& unit() const { return m_unit; }
    [[nodiscard]] std::uint8_t axis() const { return m_axis; }

    QValidator::State validate(QString& text, int& position) const override;
    /// Whether the text may be taken.
    [[nodiscard]] bool accepts(QString const& text) const;
    /// The value of an accepted text of mode 1 or 2, in the unit's base for mode 2; NaN when refused.
    [[nodiscard]] double baseValue(QString const& text) const;

    /// How the text is read.
    std::uint8_t mode = e_text;
    /// What Up and Down add or take away in modes 1 and 2 (in the shown unit); 0: no stepping.
    double step = 0.0;
    /// Whether the empty text is taken.
    bool allow_empty = false;
    /// Limits of a number in modes 1 and 2 (in the unit's base); NaN: none. A number outside is refused.
    double minimum = std::numeric_limits<double>::quiet_NaN();
    double maximum = std::numeric_limits<double>::quiet_NaN();
    /// Any text is taken and never marked (search boxes, free-text fields).
    bool free_text = false;
    /// Settings that forms write and copies carry along, but that reading a text does not use: a further
    /// number, a 32-bit count and seven flag bytes.
    double extra_number = 0.0;
    std::uint32_t extra_count = 0;
    std::array<std::uint8_t, 7> extra_flags{};
    /// A further check of the text: a non-zero validity code refuses it (for example a name already used).
    std::function<int(QString const&)> custom_check;

  private:
    String m_regex_text;
    QRegularExpression m_regex;
    ConstPointer<Unit> m_unit;
    std::uint8_t m_axis = 0;
};
} // namespace KALTO
