/*
 * Runs a line edit whose text can be plain, a number, a value in a unit or the view of a bound
 * resource. A binding is a pair of functions, m_show_bound and m_write_bound, plus a listener that
 * shows the value again when the resource changes. Values from code end in showCode, which records
 * m_last_value and clears the refused mark. The user's text is checked at each edit for the mark;
 * finishEditing, reached by Return, loss of focus or an arrow step, then takes it or puts the
 * earlier value back. A change of unit redraws through refreshShown.
 */
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QKeyEvent>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// Spans beyond this many nanoseconds do not fit 64 bits.
constexpr double c_max_nanoseconds = 9.2233720368547758e18;

QString ToQ(String const& text)
{
    return StringStream<QString>::fromString(text);
}

String FromQ(QString const& text)
{
    String result;
    StringStream<QString>::toString(text, result);
    return result;
}
} // namespace

QCustomLineEdit::QCustomLineEdit(QWidget* parent)
    : QLineEdit(parent), m_validator(new QCustomValidator(this)), m_unit_value(std::numeric_limits<double>::quiet_NaN())
{
    // The validator is asked directly: installed in Qt it would hold back Return on a refused text.
    connect(this, &QLineEdit::textEdited, this, [this]() { onTextEdited(); });
    connect(this, &QLineEdit::returnPressed, this, [this]() { finishEditing(); });
}

QCustomLineEdit::~QCustomLineEdit()
{
    // This drops the binding's listener but not the unit's, which lives apart from the binding and
    // needs its own delete.
    unbind();
    delete m_unit_listener;
}

void QCustomLineEdit::setTitle(TranslatedString const& title)
{
    m_title = title;
    m_title.retranslate();
    if (m_placeholder.isEmpty())
        setPlaceholderText(ToQ(m_title.translation()));
}

void QCustomLineEdit::setPlaceholderValue(TranslatedString const& text, bool is_value)
{
    m_placeholder = text;
    m_placeholder_is_value = is_value;
    m_placeholder.retranslate();
    setPlaceholderText(ToQ(m_placeholder.isEmpty() ? m_title.translation() : m_placeholder.translation()));
}

void QCustomLineEdit::unbind()
{
    // The listener goes before the functions, because its callback calls m_show_bound and calling
    // an empty std::function throws.
    delete m_listener;
    m_listener = nullptr;
    m_show_bound = nullptr;
    m_write_bound = nullptr;
}

void QCustomLineEdit::bindNumber(TranslatedString const& title, ResourceBase const& resource,
                                 std::function<double()> read, std::function<void(double)> write)
{
    unbind();
    setTitle(title);
    m_show_bound = [this, read](bool force)
    {
        double const value = read();
        // Twelve significant digits hide binary rounding, so 0.1 + 0.2 shows as 0.3; a value that
        // is not finite shows empty.
        showCode(std::isfinite(value) ? QString::number(value, 'g', 12) : QString(), force);
    };
    m_write_bound = [this, write](QString const& text)
    {
        double const value = m_validator->baseValue(text);
        if (!std::isfinite(value))
            return false;
        write(value);
        return true;
    };
    m_listener = new QTResourceListener([this]() { m_show_bound(false); }, this);
    resource.addListener(m_listener, true);
    // The first showing is forced, as the earlier text must go even from a focused field; the
    // listener's later calls are not forced.
    m_show_bound(true);
}

void QCustomLineEdit::setup(GenericOption& option)
{
    setup(option.title.translation().isEmpty() ? TranslatedString(option.name) : option.title, option.value);
    value_type = option.type;
    m_validator->setRegex(option.regex);
    m_validator->allow_empty = !option.type.isNumber;
    // Nothing of an earlier binding's checks stays.
    m_validator->mode = option.type.isNumber ? QCustomValidator::e_number : QCustomValidator::e_text;
    m_validator->minimum = option.type.isNumber ? option.min : std::numeric_limits<double>::quiet_NaN();
    m_validator->maximum = option.type.isNumber ? option.max : std::numeric_limits<double>::quiet_NaN();
    setEchoMode(option.is_password ? QLineEdit::Password : QLineEdit::Normal);
    setReadOnly(!option.is_editable);
    // Must follow the lines above, because the hints are derived from value_type and the echo
    // mode.
    updateInputMethodHints();
}

void QCustomLineEdit::updateInputMethodHints()
{
    Qt::InputMethodHints hints = Qt::ImhNone;
    // Digits alone would shut out a minus sign or a decimal point, so signed and floating types
    // get the wider hint.
    if (value_type.isNumber)
        hints = value_type.isUnsigned && !value_type.isFloat ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly;
    if (echoMode() == QLineEdit::Password)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    setInputMethodHints(hints);
}

void QCustomLineEdit::setup(TranslatedString const& title, Resource<String>& resource)
{
    unbind();
    setTitle(title);
    m_show_bound = [this, &resource](bool force) { showCode(ToQ(resource.get()), force); };
    m_write_bound = [&resource](QString const& text)
    {
        resource.set(FromQ(text));
        return true;
    };
    m_listener = new QTResourceListener([this]() { m_show_bound(false); }, this);
    resource.addListener(m_listener, true);
    m_show_bound(true);
}

void QCustomLineEdit::setup(TranslatedString const& title, Resource<TimeSpan>& resource)
{
    unbind();
    setTitle(title);
    m_show_bound = [this, &resource](bool force)
    {
        TimeSpan const span = resource.get();
        if (!span.isValid())
        {
            showCode(QString(), force);
            return;
        }
        // The span holds nanoseconds while unitText is given seconds as the base: 1500000000 is
        // passed as 1.5.
        showCode(unitText(static_cast<double>(span.duration) / 1e9), force);
    };
    m_write_bound = [this, &resource](QString const& text)
    {
        double const seconds = m_validator->unit().get() != nullptr
                                   ? m_validator->unit()->convertFromString(FromQ(text.trimmed()), m_validator->axis())
                                   : m_validator->baseValue(text);
        double const nanoseconds = seconds * 1e9;
        // The range is checked before the cast, since converting a double that doesn't fit 64 bits
        // is undefined; a NaN is caught by the first test.
        if (!std::isfinite(nanoseconds) || nanoseconds < 0.0 || nanoseconds >= c_max_nanoseconds)
            return false;
        TimeSpan span;
        span.duration = static_cast<std::int64_t>(nanoseconds);
        resource.set(span);
        return true;
    };
    m_listener = new QTResourceListener([this]() { m_show_bound(false); }, this);
    resource.addListener(m_listener, true);
    m_show_bound(true);
}

void QCustomLineEdit::setConstantUnit(ConstPointer<Unit> const& unit, std::uint8_t axis)
{
    // A listener left from setUnitType would replace this unit at the next change of its category.
    delete m_unit_listener;
    m_unit_listener = nullptr;
    m_validator->setUnit(unit, axis);
    refreshShown();
}

void QCustomLineEdit::setUnitType(UnitCategory category, std::uint8_t axis)
{
    delete m_unit_listener;
    m_unit_listener = nullptr;
    Resource<ConstPointer<Unit>>& resource = UnitManager::DefaultManager().unitResource(category);
    m_unit_listener = new QTResourceListener(
        [this, &resource, axis]()
        {
            m_validator->setUnit(resource.get(), axis);
            refreshShown();
        },
        this);
    resource.addListener(m_unit_listener, true);
    m_validator->setUnit(resource.get(), axis);
    refreshShown();
}

// Draws the value anew after a change of unit: from the binding if there is one, else from the
// kept base value. Text given by setValue has no base value and stays as it is. A focused field is
// left alone.
void QCustomLineEdit::refreshShown()
{
    if (m_show_bound)
        m_show_bound(false);
    else if (m_has_unit_value)
        showCode(unitText(m_unit_value), false);
}

QString QCustomLineEdit::unitText(double base) const
{
    if (!std::isfinite(base))
        return QString();
    if (m_validator->unit().get() != nullptr)
        return ToQ(m_validator->unit()->convertToString(base, false, 0, 6, 0, true, m_validator->axis()));
    String text;
    StringStream<double>::toString(base, text);
    return ToQ(text);
}

String QCustomLineEdit::getValue() const
{
    return FromQ(text());
}

String QCustomLineEdit::getValue(bool placeholder_if_empty) const
{
    if (placeholder_if_empty && text().isEmpty() && m_placeholder_is_value)
    {
        TranslatedString shown = m_placeholder;
        shown.retranslate();
        return shown.translation();
    }
    return getValue();
}

void QCustomLineEdit::setToolTip(TranslatedString const& tooltip)
{
    m_tooltip = tooltip;
    m_tooltip.retranslate();
    QLineEdit::setToolTip(ToQ(m_tooltip.translation()));
}

void QCustomLineEdit::setValue(String const& value, bool force)
{
    // Otherwise the next change of unit would overwrite this text with the older number.
    m_has_unit_value = false;
    showCode(ToQ(value), force);
}

// Reads the text into the unit's base, then converts to the shown unit unless internal is set.
// Without a unit both forms give the same number, and a result that is not finite is returned
// unconverted.
double QCustomLineEdit::getUnitValue(bool internal) const
{
    double const base = m_validator->unit().get() != nullptr
                            ? m_validator->unit()->convertFromString(getValue(), m_validator->axis())
                            : m_validator->baseValue(text());
    if (internal || m_validator->unit().get() == nullptr || !std::isfinite(base))
        return base;
    return m_validator->unit()->convertToUnit(base, m_validator->axis());
}

void QCustomLineEdit::setUnitValue(double value, bool force)
{
    // Kept even when a focused field doesn't show it, so that a later refreshShown starts from the
    // exact number and not from rounded text.
    m_unit_value = value;
    m_has_unit_value = true;
    showCode(unitText(value), force);
}

bool QCustomLineEdit::hasUserFocus() const
{
    return hasFocus();
}

void QCustomLineEdit::showCode(QString const& text, bool force)
{
    // An update held back here doesn't touch m_last_value either, which stays the last text shown
    // or taken.
    if (hasUserFocus() && !force)
        return;
    m_last_value = text;
    // Setting equal text would still move the cursor and clear the undo history.
    if (this->text() != text)
    {
        setText(text);
        // A text longer than the field (a path) shows its start; one forced in while typing keeps the cursor.
        if (!hasFocus())
            setCursorPosition(0);
    }
    // setText clears this flag itself but is skipped for equal text; a flag left set would make
    // focusOutEvent end the edit again.
    setModified(false);
    mark(false);
}

void QCustomLineEdit::onTextEdited()
{
    mark(!m_validator->accepts(text()));
}

void QCustomLineEdit::mark(bool refused)
{
    if (refused == m_refused)
        return;
    m_refused = refused;
    setProperty("refused", refused);
    if (refused)
    {
        QPalette colors = palette();
        colors.setColor(QPalette::Text, QColor(200, 30, 30));
        setPalette(colors);
    }
    else
        setPalette(QPalette());
}

void QCustomLineEdit::finishEditing()
{
    QString const typed = text();
    // Compared before the write, because the resource's listener may run showCode and replace
    // m_last_value.
    bool const changed = typed != m_last_value;
    bool accepted = m_validator->accepts(typed);
    // The binding can still refuse what the validator accepts, such as a negative time span.
    if (accepted && m_write_bound)
        accepted = m_write_bound(typed);
    if (!accepted)
    {
        // Nothing is taken: the bound or last taken value comes back.
        if (m_show_bound)
            m_show_bound(true);
        else
            showCode(m_last_value, true);
        return;
    }
    m_last_value = text();
    m_has_unit_value = false;
    setModified(false);
    mark(false);
    if (changed)
        emit editedSignal();
    emit editingFinishedSignal();
}

void QCustomLineEdit::keyPressEvent(QKeyEvent* event)
{
    bool const up = event->key() == Qt::Key_Up;
    if ((up || event->key() == Qt::Key_Down) && m_validator->step > 0.0 &&
        (m_validator->mode == QCustomValidator::e_number || m_validator->mode == QCustomValidator::e_unit_value))
    {
        // The step counts in the shown unit: 5 with a step of 0.5 goes to 5.5 on Up and 4.5 on
        // Down.
        double const shown = getUnitValue(false);
        if (std::isfinite(shown))
        {
            double const next = shown + (up ? m_validator->step : -m_validator->step);
            ConstPointer<Unit> const& unit = m_validator->unit();
            QString text;
            if (m_validator->mode == QCustomValidator::e_unit_value && unit.get() != nullptr)
                text = unitText(unit->convertFromUnit(next, m_validator->axis()));
            else
            {
                String number;
                StringStream<double>::toString(next, number);
                text = ToQ(number);
            }
            // setText emits no textEdited, so the check comes from finishEditing, which also puts
            // the old value back when the step is refused.
            setText(text);
            finishEditing();
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void QCustomLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // After an accepted Return both flags are already cleared, so leaving the field doesn't report
    // the same edit twice.
    if (isModified() || m_refused)
        finishEditing();
}

void QCustomLineEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        m_title.retranslate();
        m_placeholder.retranslate();
        setPlaceholderText(ToQ(m_placeholder.isEmpty() ? m_title.translation() : m_placeholder.translation()));
        // Tooltips set as plain text don't enter m_tooltip, so they are not translated here.
        if (!m_tooltip.isEmpty())
            setToolTip(m_tooltip);
    }
    QLineEdit::changeEvent(event);
}
} // namespace KALTO
