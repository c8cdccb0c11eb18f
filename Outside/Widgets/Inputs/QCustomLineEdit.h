#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Angle.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Time/TimeSpan.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitCategory.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"

#include <QLineEdit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

namespace KALTO
{
class QTResourceListener;
class ResourceBase;
struct GenericOption;

/// A line edit with a title (its placeholder), a validator and, optionally, a unit and a bound value.
/// User-interface thread only.
///
/// Values set from code emit nothing and leave the text alone while the user types in the field unless
/// forced. A text the validator refuses is marked while typing, never taken, and replaced by the bound
/// (or last taken) value when editing ends. A bound field shows its value, writes it when an accepted
/// edit ends (listeners told only on a change) and follows changes from any thread; binding again drops
/// the earlier binding.
class QCustomLineEdit : public QLineEdit
{
    Q_OBJECT

  public:
    explicit QCustomLineEdit(QWidget* parent = nullptr);
    ~QCustomLineEdit() override;

    // Title and binding ----------------------------------------------------------------------------

    /// The title, shown as the placeholder; follows language changes.
    virtual void setTitle(TranslatedString const& title);
    [[nodiscard]] TranslatedString const& title() const { return m_title; }
    /// Binds the field to the value, which must outlive the binding.
    void setup(TranslatedString const& title, Resource<String>& resource);
    /// Shows the span in seconds in the field's unit; an accepted edit becomes the span (seconds x 10^9
    /// nanoseconds, truncated). Negative, not finite or too long entries are refused; the invalid span
    /// shows empty.
    void setup(TranslatedString const& title, Resource<TimeSpan>& resource);
    /// Unbound, with the type's validating expression.
    template <class T> void setup(TranslatedString const& title)
    {
        unbind();
        setTitle(title);
        m_validator->setRegex(StringStream<T>::getValidRegex());
    }
    /// Titled, in the unit manager's current unit of the category (followed).
    void setup(TranslatedString const& title, UnitCategory category, std::uint8_t axis)
    {
        setTitle(title);
        setUnitType(category, axis);
    }
    /// Binds the field to a number (double, float, unsigned) or an angle (shown in degrees): the field
    /// accepts numbers only, writes an accepted edit (listeners told only on a change) and follows the
    /// value. The resource must outlive the binding.
    template <class T> void setup(TranslatedString const& title, Resource<T>& resource)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, Angle<double>>, "numbers and angles only");
        m_validator->mode = QCustomValidator::e_number;
        m_validator->minimum = std::numeric_limits<double>::quiet_NaN();
        m_validator->maximum = std::numeric_limits<double>::quiet_NaN();
        if constexpr (std::is_unsigned_v<T>)
        {
            m_validator->minimum = 0.0;
            m_validator->maximum = static_cast<double>(std::numeric_limits<T>::max());
            value_type = GenericOption::TypeOf<T>();
        }
        else if constexpr (std::is_arithmetic_v<T>)
            value_type = GenericOption::TypeOf<T>();
        else
            value_type = GenericOption::TypeOf<double>();
        bindNumber(
            title, resource,
            [&resource]()
            {
                if constexpr (std::is_same_v<T, Angle<double>>)
                    return resource.get().degrees();
                else
                    return static_cast<double>(resource.get());
            },
            [&resource](double number)
            {
                if constexpr (std::is_same_v<T, Angle<double>>)
                    resource.set(Angle<double>::FromDegrees(number));
                else if constexpr (std::is_integral_v<T>)
                    resource.set(static_cast<T>(std::llround(number)));
                else
                    resource.set(static_cast<T>(number));
            });
        updateInputMethodHints();
    }
    /// Binds the field to the option's value: its title, checks (expression, limits of a number) and,
    /// for a password, masked echo (which also keeps the text from being copied out).
    void setup(GenericOption& option);
    void unbind();
    /// Whether the user may change the text.
    void setEditable(bool editable) { setReadOnly(!editable); }

    // Validation and units ---------------------------------------------------------------------------

    [[nodiscard]] QCustomValidator* customValidator() const { return m_validator; }
    /// Values are read and shown in this unit.
    void setConstantUnit(ConstPointer<Unit> const& unit, std::uint8_t axis);
    /// Values are read and shown in the default unit manager's current unit of the category, followed.
    void setUnitType(UnitCategory category, std::uint8_t axis);
    /// The placeholder text; the flag is kept only.
    void setPlaceholderValue(TranslatedString const& text, bool is_value);
    [[nodiscard]] bool placeholderIsValue() const { return m_placeholder_is_value; }

    // Values -------------------------------------------------------------------------------------------

    /// The text as shown.
    [[nodiscard]] String getValue() const;
    /// The text as shown; with placeholder_if_empty an empty field gives the placeholder when it stands
    /// for a value (setPlaceholderValue with is_value).
    [[nodiscard]] String getValue(bool placeholder_if_empty) const;
    /// The tooltip, following language changes.
    void setToolTip(TranslatedString const& tooltip);
    void setToolTip(QString const& tooltip) { QLineEdit::setToolTip(tooltip); }
    void setToolTip(char const* tooltip) { QLineEdit::setToolTip(QString::fromUtf8(tooltip)); }
    template <class T> [[nodiscard]] T getValue() const
    {
        T value{};
        StringStream<T>::fromString(getValue(), value);
        return value;
    }
    /// Shows the text unless the user types in the field (force: also then).
    void setValue(String const& value, bool force = false);
    /// Shows the text unless the user types in the field, also then with force or when values are taken
    /// while focused.
    void _setText(String const& value, bool force) { setValue(value, force || take_values_while_focused); }
    /// Shows the text always.
    void forceValue(String const& value) { setValue(value, true); }
    /// Sets the keyboard hints of the value type (digits for unsigned numbers, numbers, or any text).
    void updateInputMethodHints();
    void setValue(char const* value, bool force = false) { setValue(String(value), force); }
    template <class T> void setValue(T const& value)
    {
        String text;
        StringStream<T>::toString(value, text);
        setValue(text);
    }
    /// The shown value read in the field's unit: in the unit's base (internal) or as shown; NaN when the
    /// text is no value.
    [[nodiscard]] double getUnitValue(bool internal) const;
    /// Shows a value given in the unit's base, unless the user types in the field (force: also then).
    void setUnitValue(double value, bool force = false);
    /// Whether the user is typing in the field (it has the keyboard focus).
    [[nodiscard]] bool hasUserFocus() const;
    /// Whether the text is marked as refused.
    [[nodiscard]] bool isRefused() const { return m_refused; }

    /// The type of the value the field edits.
    TypeInfo value_type = GenericOption::TextType();
    /// Values set from code replace the text even while the user types.
    bool take_values_while_focused = false;

  signals:
    /// A user's edit ended with a new accepted value.
    void editedSignal();
    /// A user's edit ended with an accepted text (also when unchanged).
    void editingFinishedSignal();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void bindNumber(TranslatedString const& title, ResourceBase const& resource, std::function<double()> read,
                    std::function<void(double)> write);
    void onTextEdited();
    void finishEditing();
    void mark(bool refused);
    void showCode(QString const& text, bool force);
    [[nodiscard]] QString unitText(double base) const;
    void refreshShown();

    TranslatedString m_title;
    TranslatedString m_placeholder;
    TranslatedString m_tooltip;
    QCustomValidator* m_validator;
    QTResourceListener* m_listener = nullptr;
    QTResourceListener* m_unit_listener = nullptr;
    // Shows the bound value (the flag forces); takes an accepted text into the binding (false: refused).
    std::function<void(bool)> m_show_bound;
    std::function<bool(QString const&)> m_write_bound;
    QString m_last_value;
    double m_unit_value;
    bool m_has_unit_value = false;
    bool m_placeholder_is_value = false;
    bool m_refused = false;
};
} // namespace KALTO
