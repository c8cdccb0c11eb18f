/*
 * Turns Qt's tool button into one whose title, icon, tooltip and look are stored as settings and
 * reapplied when the language, style, checked or enabled state changes. Clicks from the mouse, the
 * default key and virtual mouse events all arrive at onClicked, which writes the bound option
 * before it runs the function. Changes to the option come back through a listener that only sets
 * the checked state, so the two directions do not loop. Painting adds a colour fill below and a
 * progress strip above the normal drawing.
 */
#include "Outside/Widgets/Buttons/Button.h"

#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <utility>

namespace KALTO
{
namespace
{
/// Black or white, whichever stands out more against the colour (by the accessibility guidelines'
/// contrast ratio).
QColor ReadableOn(QColor const& background)
{
    // Undoes the sRGB curve, because luminance must be summed from linear light. A channel of 0.5
    // becomes about 0.214.
    auto const channel = [](double value)
    { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    // Setting the two contrast ratios equal gives (L + 0.05) squared = 0.0525, so the switch lies
    // near L = 0.179. Mid grey, at about 0.214, therefore gets black text.
    double const luminance = 0.2126 * channel(background.redF()) + 0.7152 * channel(background.greenF()) +
                             0.0722 * channel(background.blueF());
    // Against black: (L + 0.05) / 0.05; against white: 1.05 / (L + 0.05).
    return (luminance + 0.05) * (luminance + 0.05) >= 1.05 * 0.05 ? QColor(Qt::black) : QColor(Qt::white);
}
} // namespace

Button::Button(QWidget* parent) : QToolButton(parent)
{
    init();
}

Button::Button(TranslatedString const& title, String const& icon, std::function<void(Button*)> function,
               QWidget* parent)
    : QToolButton(parent)
{
    init();
    setup(title, icon, std::move(function));
}

Button::Button(TranslatedString const& title, String const& icon, QWidget* parent) : QToolButton(parent)
{
    init();
    setup(title, icon, {});
}

Button::~Button()
{
    // Ends the binding while the members still exist. Left to the base class as a child object,
    // the listener would outlive the members its callback reads.
    unbind();
    if (m_default)
        qApp->removeEventFilter(this);
}

void Button::init()
{
    // Listens to clicked, not toggled, so a checked state set by code does not run the function.
    // The icon below follows toggled because it must change in both cases.
    connect(this, &QToolButton::clicked, this, [this]() { onClicked(); });
    connect(this, &QToolButton::toggled, this, [this]() { updateIcon(); });
    applyState();
}

// Replaces title, icon and function but leaves an option binding in place; a click then writes the
// option and runs the function.
void Button::setup(TranslatedString const& title, String const& icon, std::function<void(Button*)> function)
{
    m_function = std::move(function);
    m_icon_name = icon;
    setTitle(title);
    updateIcon();
}

void Button::setup(ApplicationOption<bool>& option)
{
    setup(option.name(), option);
}

void Button::setup(TranslatedString const& title, ApplicationOption<bool>& option)
{
    // Drops the earlier binding first, so that only one listener drives this button. The icon and
    // function are kept.
    unbind();
    setTitle(title);
    setCheckable(true);
    m_option = &option;
    // Follows the option with code sets only, so following never writes back.
    m_option_listener = new QTResourceListener(
        [this]()
        {
            if (m_option != nullptr)
                setChecked(m_option->value.get());
        },
        this);
    option.value.addListener(m_option_listener, true);
    // Shows the current value at once instead of waiting for the next change.
    setChecked(option.value.get());
}

// The button stays checkable and keeps its checked state, title and function; only the link to the
// option ends.
void Button::unbind()
{
    // Cleared before the listener goes, as the callback tests this pointer before using it.
    m_option = nullptr;
    delete m_option_listener;
    m_option_listener = nullptr;
}

// Qt has already flipped a checkable button here, so isChecked is the new value. For an option at
// false, the click gives true, the option is set to true, and the listener's setChecked(true) then
// finds nothing to change. The function runs last and so sees the updated option.
void Button::onClicked()
{
    if (m_option != nullptr)
        m_option->value.set(isChecked());
    if (m_function)
        m_function(this);
}

void Button::setFunction(std::function<void(Button*)> function)
{
    m_function = std::move(function);
}

void Button::setTitle(TranslatedString const& title)
{
    m_title = title;
    // Hands the text back to the title, so that language changes apply to it again.
    m_form_text_shown = false;
    showTitle();
}

// Hides Qt's own setText in order to record that a form text is shown; without the flag a language
// change would put the title back over it.
void Button::setText(QString const& text)
{
    m_form_text_shown = true;
    QToolButton::setText(text);
}

void Button::showTitle()
{
    m_title.retranslate();
    QToolButton::setText(StringStream<QString>::fromString(m_title.translation()));
}

void Button::setToolTip(TranslatedString const& tooltip)
{
    m_tooltip = tooltip;
    m_tooltip.retranslate();
    QToolButton::setToolTip(StringStream<QString>::fromString(m_tooltip.translation()));
}

String Button::s_default_sound;

void Button::setDisabledToolTip(TranslatedString const& tooltip)
{
    m_disabled_tooltip = tooltip;
    m_disabled_tooltip.retranslate();
    // An enabled button only stores the text; changeEvent shows it once the button is disabled.
    if (!isEnabled())
        QToolButton::setToolTip(StringStream<QString>::fromString(
            m_disabled_tooltip.isEmpty() ? m_tooltip.translation() : m_disabled_tooltip.translation()));
}

void Button::setAlignment(int alignment)
{
    m_alignment = alignment;
    update();
}

void Button::setProgressPercent(float percent)
{
    // NaN is passed on untouched because paintEvent reads it as no strip. A value such as 1.4
    // becomes 1.
    m_progress = std::isnan(percent) ? percent : std::clamp(percent, 0.0f, 1.0f);
    update();
}

void Button::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    if (m_hover_function)
        m_hover_function(this, true);
}

void Button::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    if (m_hover_function)
        m_hover_function(this, false);
}

void Button::setToolTip(TooltipType type)
{
    setToolTip(TooltipTextManager::tooltip(type));
}

void Button::setToolTip(QString const& tooltip)
{
    // Emptied so that a language change does not replace the form's text with an older translated
    // tooltip.
    m_tooltip = TranslatedString();
    QToolButton::setToolTip(tooltip);
}

void Button::setIconName(String const& icon)
{
    m_icon_name = icon;
    updateIcon();
}

void Button::setCheckedIconName(String const& icon)
{
    m_checked_icon_name = icon;
    updateIcon();
}

void Button::updateIcon()
{
    // The checked icon is used only if one was named; otherwise both states share the normal icon.
    String const& name = (isChecked() && !m_checked_icon_name.isEmpty()) ? m_checked_icon_name : m_icon_name;
    setIcon(name.isEmpty() ? QIcon() : QTIconManager::GetIconResourceBlocking(name));
}

void Button::setButtonState(ButtonState state)
{
    m_state = state;
    applyState();
}

// Derives style and icon size from the stored state, multiplier and current style, starting from
// the style's size each time so that repeated calls do not add up. With a small icon size of 16
// and a multiplier of 1, the large icon state gives 24 and the others 16.
void Button::applyState()
{
    int const base = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    float scale = m_icon_multiplier;
    switch (m_state)
    {
    case e_text_under_large_icon:
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        scale *= 1.5f;
        setAutoRaise(true);
        break;
    case e_text_beside_icon_flat:
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setAutoRaise(true);
        break;
    case e_text_beside_icon_framed:
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setAutoRaise(false);
        break;
    case e_icon_only:
    case e_icon_only_no_hover:
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setAutoRaise(true);
        break;
    case e_text_beside_icon_full_width:
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setAutoRaise(false);
        setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
        break;
    default:
        // Kept only.
        break;
    }
    // Adding 0.5 rounds to the nearest pixel, and the lower bound keeps a tiny multiplier from
    // giving an empty icon.
    int const side = std::max(1, static_cast<int>(static_cast<float>(base) * scale + 0.5f));
    setIconSize(QSize(side, side));
    update();
}

void Button::setIconSizeMultiplier(float multiplier)
{
    // Zero, negative and NaN multipliers all fail the comparison and fall back to 1.
    m_icon_multiplier = multiplier > 0.0f ? multiplier : 1.0f;
    applyState();
}

void Button::setFontMultiplier(float multiplier)
{
    m_font_multiplier = multiplier > 0.0f ? multiplier : 1.0f;
    updateFont();
}

void Button::setBold(bool bold)
{
    m_bold = bold;
    updateFont();
}

void Button::updateFont()
{
    // Starts from the application's font, not the button's own, so that scaling is not applied
    // twice. At 10 points and 1.5 the result is 15 however often this runs.
    QFont font = QApplication::font(this);
    font.setBold(m_bold);
    // Qt reports a point size of -1 for a font set in pixels; that case scales the pixel size
    // instead.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * m_font_multiplier);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(static_cast<float>(font.pixelSize()) * m_font_multiplier)));
    setFont(font);
}

void Button::setBackgroundColor(RGBColor const& color, bool contrast_text)
{
    m_background = color;
    QPalette palette = this->palette();
    // A framed button draws its face over the fill: the face takes the colour too.
    QColor const face(color.r, color.g, color.b);
    // The face colour is opaque; the colour's own alpha counts only in the fill drawn by
    // paintButton.
    palette.setColor(QPalette::Button, face);
    if (contrast_text)
    {
        QColor const text = ReadableOn(face);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::WindowText, text);
    }
    setPalette(palette);
    update();
}

void Button::setBackgroundOpacity(float opacity)
{
    m_background_opacity = std::clamp(opacity, 0.0f, 1.0f);
    update();
}

void Button::paintEvent(QPaintEvent* event)
{
    // The button is drawn first so that the strip lies on top of it.
    paintButton(event);
    if (std::isnan(m_progress))
        return;
    QPainter painter(this);
    // A button 200 wide and 48 high at 0.25 gets a strip 50 wide and 4 high, on rows 44 to 47. The
    // added 1 below is needed because bottom() is the last row inside the rectangle.
    int const height = std::max(2, rect().height() / 12);
    QRect strip(0, rect().bottom() - height + 1, static_cast<int>(std::lround(rect().width() * m_progress)), height);
    painter.fillRect(strip, palette().color(QPalette::Highlight));
}

void Button::paintButton(QPaintEvent* event)
{
    // The painter lives only in this block: Qt allows one active painter per widget, and the base
    // class opens its own further down.
    if (m_background)
    {
        QPainter painter(this);
        QColor fill(m_background->r, m_background->g, m_background->b, m_background->a);
        // The two opacities multiply: a colour at half alpha with an opacity of 0.5 is drawn at
        // about a quarter.
        fill.setAlphaF(fill.alphaF() * m_background_opacity);
        painter.fillRect(rect(), fill);
    }
    if (m_state == e_icon_only_no_hover)
    {
        // The icon alone: no frame, also under the mouse.
        QPainter painter(this);
        QIcon::Mode const mode = isEnabled() ? (isDown() ? QIcon::Active : QIcon::Normal) : QIcon::Disabled;
        // The icon area shrinks to fit a button smaller than the icon size.
        QRect target(QPoint(0, 0), iconSize().boundedTo(size()));
        target.moveCenter(rect().center());
        if (m_alignment & Qt::AlignLeft)
            target.moveLeft(0);
        else if (m_alignment & Qt::AlignRight)
            target.moveRight(rect().right());
        // With no icon to draw, the title takes its place, so the button is not left blank.
        if (icon().isNull())
            painter.drawText(rect(), m_alignment | Qt::TextSingleLine, text());
        else
            icon().paint(&painter, target, Qt::AlignCenter, mode, isChecked() ? QIcon::On : QIcon::Off);
        return;
    }
    QToolButton::paintEvent(event);
}

void Button::showPopupMenu(QWidget* widget, bool popup)
{
    if (widget == nullptr)
        return;
    // Makes the button the widget's owner. Changing the parent also hides the widget, so it must
    // be shown again below.
    widget->setParent(this, popup ? Qt::Popup : Qt::Tool);
    // The size must be settled before the position, which is computed from width and height.
    widget->adjustSize();
    QPoint position = mapToGlobal(QPoint(0, height()));
    if (QScreen* const screen = this->screen())
    {
        QRect const available = screen->availableGeometry();
        // Keeps the widget on the screen: with columns 0 to 1919 and a width of 300, a button at
        // 1800 opens it at 1619. The inner maximum stops the upper bound from falling below the
        // lower one, which std::clamp does not allow; a widget wider than the screen starts at its
        // left edge.
        position.setX(std::clamp(position.x(), available.left(),
                                 std::max(available.left(), available.right() - widget->width())));
        position.setY(std::clamp(position.y(), available.top(),
                                 std::max(available.top(), available.bottom() - widget->height())));
    }
    widget->move(position);
    widget->show();
    widget->raise();
}

void Button::setDefault(bool is_default)
{
    // Repeated calls with the same value leave the filter as it is.
    if (is_default == m_default)
        return;
    m_default = is_default;
    if (m_default)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Installed on the application, so it sees events for other objects too; whatever is not a plain
// Return or Enter for this window is passed on.
bool Button::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_default || !isVisible() || !isEnabled())
        return QToolButton::eventFilter(watched, event);
    auto* const key = static_cast<QKeyEvent*>(event);
    // The Enter key of the number pad carries the keypad modifier, so that one is allowed. Shift,
    // Ctrl or Alt with the key is left to others.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
        return QToolButton::eventFilter(watched, event);
    // Seen once per key press: at the widget that receives it first.
    QWidget* const focus = QApplication::focusWidget();
    QWidget* const first = focus != nullptr ? focus : QApplication::activeWindow();
    if (watched != first || first == nullptr || first->window() != window())
        return QToolButton::eventFilter(watched, event);
    // These fields may use Return themselves. Without a focus widget the casts give null and the
    // click goes ahead.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QAbstractSpinBox*>(focus) ||
        (qobject_cast<QComboBox*>(focus) && static_cast<QComboBox*>(focus)->isEditable()))
        return QToolButton::eventFilter(watched, event);
    // Takes the same path as a mouse click, including the option write; returning true keeps the
    // key from the focused widget.
    click();
    return true;
}

void Button::virtualMouseEvent(QEvent::Type type)
{
    if (type == QEvent::MouseButtonPress)
    {
        m_virtual_pressed = true;
        setDown(true);
    }
    else if (type == QEvent::MouseButtonRelease && m_virtual_pressed)
    {
        // Cleared before the click runs, so a further release arriving from within the function
        // does not click again.
        m_virtual_pressed = false;
        setDown(false);
        click();
    }
}

void Button::changeEvent(QEvent* event)
{
    // isEnabled already gives the new state here. Without a disabled text the shown tooltip needs
    // no swap.
    if (event->type() == QEvent::EnabledChange && !m_disabled_tooltip.isEmpty())
        QToolButton::setToolTip(StringStream<QString>::fromString(isEnabled() ? m_tooltip.translation()
                                                                              : m_disabled_tooltip.translation()));
    if (event->type() == QEvent::LanguageChange)
    {
        if (!m_form_text_shown)
            showTitle();
        if (!m_tooltip.isEmpty())
        {
            m_tooltip.retranslate();
            QToolButton::setToolTip(StringStream<QString>::fromString(m_tooltip.translation()));
        }
    }
    else if (event->type() == QEvent::StyleChange)
        applyState();
    QToolButton::changeEvent(event);
}
} // namespace KALTO
