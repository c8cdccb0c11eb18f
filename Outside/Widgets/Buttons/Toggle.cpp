#include "Outside/Widgets/Buttons/Toggle.h"

#include <QPainter>
#include <QPainterPath>

namespace KALTO
{
Toggle::Toggle(QWidget* parent) : Button(parent)
{
    setCheckable(true);
    setButtonState(e_text_beside_icon_flat);
}

Toggle::Toggle(TranslatedString const& title, QWidget* parent) : Toggle(parent)
{
    setTitle(title);
}

QSize Toggle::sizeHint() const
{
    QFontMetrics const metrics(font());
    int const height = std::max(metrics.height() + 8, 20);
    int const track = height * 2;
    return {track + 8 + (text().isEmpty() ? 0 : metrics.horizontalAdvance(text()) + 8), height};
}

void Toggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int const h = std::max(8, std::min(height() - 6, 22));
    QRectF const track(4, (height() - h) / 2.0, 2.0 * h, h);
    QPalette const& colors = palette();
    QColor const on = colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
    QColor const off = colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : off);
    painter.drawRoundedRect(track, h / 2.0, h / 2.0);
    qreal const knob = h - 4.0;
    qreal const x = isChecked() ? track.right() - knob - 2.0 : track.left() + 2.0;
    painter.setBrush(colors.color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + 2.0, knob, knob));
    if (!text().isEmpty())
    {
        painter.setPen(colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        QRect const label(static_cast<int>(track.right()) + 8, 0, width() - static_cast<int>(track.right()) - 8,
                          height());
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }
    if (hasFocus())
    {
        painter.setPen(QPen(on, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), h / 2.0, h / 2.0);
    }
}
} // namespace KALTO
