/*
 * Shows plain text and keeps its translatable source, so that a language change can set it again.
 * The theme and the font multiplier are stored and then applied together by applyLook, which
 * starts from the application's font and palette each time, so repeated calls do not build up.
 */
#include "Outside/Widgets/Views/QCustomLabel.h"

#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QApplication>

namespace KALTO
{
QCustomLabel::QCustomLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QCustomLabel::QCustomLabel(TranslatedString const& text, QWidget* parent) : QCustomLabel(parent)
{
    setText(text);
}

void QCustomLabel::setText(TranslatedString const& text)
{
    m_text = text;
    m_translated = true;
    m_text.retranslate();
    // The base method is called by name because this class's QString overload would clear
    // m_translated.
    QLabel::setText(StringStream<QString>::fromString(m_text.translation()));
}

void QCustomLabel::setText(QString const& text)
{
    // m_text keeps its old content, so the flag must stop a language change from bringing it back.
    m_translated = false;
    QLabel::setText(text);
}

void QCustomLabel::setLabelTheme(LabelTheme theme)
{
    m_theme = theme;
    applyLook();
}

void QCustomLabel::setFontMultiplier(float multiplier)
{
    m_font_multiplier = multiplier > 0.0f ? multiplier : 1.0f;
    applyLook();
}

void QCustomLabel::applyLook()
{
    QFont font = QApplication::font(this);
    float scale = m_font_multiplier;
    if (m_theme == e_heading)
    {
        font.setBold(true);
        // A 10 point font with multiplier 2 becomes 10 * 2 * 1.25 = 25 points as a heading.
        scale *= 1.25f;
    }
    // A font sized in pixels reports -1 here and keeps its size.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    setFont(font);
    QPalette colors = QApplication::palette(this);
    if (m_theme == e_dimmed)
        colors.setColor(QPalette::WindowText, colors.color(QPalette::Disabled, QPalette::WindowText));
    setPalette(colors);
}

void QCustomLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_translated)
        setText(m_text);
    QLabel::changeEvent(event);
}
} // namespace KALTO
