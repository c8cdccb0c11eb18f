/*
 * Maps a share from 0 to 1 onto the whole-number range of a Qt progress bar and reserves width for
 * its complete message. setPercent and setMessage store their input and pass it on as Qt's range,
 * value and format; textRoom reads that state back for both size hints. Painting is left to Qt
 * while the background is drawn, otherwise only the filled part and the text are painted.
 */
#include "Outside/Widgets/Views/QCustomProgressBar.h"

#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace KALTO
{
QCustomProgressBar::QCustomProgressBar(QWidget* parent) : QProgressBar(parent) {}

void QCustomProgressBar::setPercent(double percent)
{
    // NaN has to be caught before the clamp, which would let it through to lround, where it has no
    // defined result.
    if (std::isnan(percent))
    {
        m_percent = percent;
        // Qt draws an equal minimum and maximum as a busy bar.
        setRange(0, 0);
        return;
    }
    m_percent = std::clamp(percent, 0.0, 1.0);
    setRange(0, Steps);
    // Rounds to the nearest step: 0.4567 times 1000 is 456.7, which becomes 457.
    setValue(static_cast<int>(std::lround(m_percent * Steps)));
}

void QCustomProgressBar::setMessage(TranslatedString const& message)
{
    m_message = message;
    m_message.retranslate();
    setFormat(StringStream<QString>::fromString(m_message.translation()));
    setTextVisible(!m_message.translation().isEmpty());
    // Both size hints depend on the format, so the layout has to ask for them again.
    updateGeometry();
}

QSize QCustomProgressBar::textRoom() const
{
    if (!isTextVisible() || orientation() != Qt::Horizontal)
        return {};
    // The text at its widest: the share in full, the value and the range at their largest.
    QString widest = format();
    // A format of "%p%" becomes "100%", so the bar keeps its width while the number grows from one
    // digit to three.
    widest.replace(QLatin1String("%p"), QLatin1String("100"));
    widest.replace(QLatin1String("%v"), QString::number(maximum()));
    widest.replace(QLatin1String("%m"), QString::number(maximum() - minimum()));
    if (widest.isEmpty())
        return {};
    QFontMetrics const metrics = fontMetrics();
    // One font height is added as a margin. The height of 0 leaves the bar's own height in force
    // when the hints are combined by expandedTo.
    return {metrics.horizontalAdvance(widest) + metrics.height(), 0};
}

QSize QCustomProgressBar::sizeHint() const
{
    return QProgressBar::sizeHint().expandedTo(textRoom());
}

QSize QCustomProgressBar::minimumSizeHint() const
{
    return QProgressBar::minimumSizeHint().expandedTo(textRoom());
}

void QCustomProgressBar::changeEvent(QEvent* event)
{
    // Passing m_message back in translates it again and renews the format and the geometry; an
    // empty message has nothing to renew.
    if (event->type() == QEvent::LanguageChange && !m_message.translation().isEmpty())
        setMessage(m_message);
    QProgressBar::changeEvent(event);
}

void QCustomProgressBar::setDrawBackground(bool draw)
{
    m_draw_background = draw;
    setAttribute(Qt::WA_TranslucentBackground, !draw);
    setAutoFillBackground(draw);
    update();
}

void QCustomProgressBar::paintEvent(QPaintEvent* event)
{
    if (m_draw_background)
    {
        QProgressBar::paintEvent(event);
        return;
    }
    // Only the filled share, over whatever lies below.
    QPainter painter(this);
    int const span = maximum() - minimum();
    // A busy bar has a span of 0, so this also keeps the division below from dividing by zero.
    if (span > 0 && value() > minimum())
    {
        double const share = static_cast<double>(value() - minimum()) / span;
        QRect bar = rect();
        if (orientation() == Qt::Horizontal)
            bar.setWidth(static_cast<int>(bar.width() * share));
        else
            bar.setTop(bar.bottom() - static_cast<int>(bar.height() * share));
        painter.fillRect(bar, palette().color(QPalette::Highlight));
    }
    // The text stays readable without the background (a status line over other content).
    if (isTextVisible() && orientation() == Qt::Horizontal)
    {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), static_cast<int>(alignment()), text());
    }
}
} // namespace KALTO
