/*
 * Sets an icon beside a column of message and bar, and forwards each setting to the child
 * concerned. Icon and message start hidden and show only while they have content, so an unused
 * part takes no room in the layout. The indeterminate flag is kept here and follows the latest
 * call of setToIndeterminateState or setPercent.
 */
#include "Outside/Widgets/Views/ProgressWidget.h"

#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace KALTO
{
namespace
{
constexpr int c_steps = QCustomProgressBar::Steps;
}

ProgressWidget::ProgressWidget(QWidget* parent)
    : QWidget(parent), m_icon(new ImageView(this)), m_label(new QCustomLabel(this)), m_bar(new QCustomProgressBar(this))
{
    auto* const row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    m_icon->setFixedSize(24, 24);
    m_icon->hide();
    auto* const column = new QVBoxLayout();
    column->addWidget(m_label);
    column->addWidget(m_bar);
    row->addWidget(m_icon);
    // The stretch gives the column the width that the fixed-size icon leaves.
    row->addLayout(column, 1);
    m_bar->setRange(0, c_steps);
    m_bar->setTextVisible(false);
    m_label->hide();
}

void ProgressWidget::setToIndeterminateState(bool indeterminate)
{
    m_indeterminate = indeterminate;
    // Qt draws an equal minimum and maximum as a busy bar.
    if (indeterminate)
        m_bar->setRange(0, 0);
    else
        m_bar->setRange(0, c_steps);
}

void ProgressWidget::setMessage(TranslatedString const& message)
{
    m_label->setText(message);
    m_label->setVisible(!message.isEmpty());
}

void ProgressWidget::setPercent(double percent)
{
    // NaN compares unequal even to itself, so isnan is needed to recognise it.
    m_indeterminate = std::isnan(percent);
    m_bar->setPercent(percent);
}

void ProgressWidget::setFormat(QString const& format)
{
    m_bar->setFormat(format);
    // An empty format hides the bar's text.
    m_bar->setTextVisible(!format.isEmpty());
}

void ProgressWidget::setSizeMultiplier(float multiplier)
{
    // The negated test also catches NaN, which a plain "<= 0" would let through.
    if (!(multiplier > 0.0f))
        multiplier = 1.0f;
    m_label->setFontMultiplier(multiplier);
    // Scaled from the base of 24 each time, so repeated calls do not add up: 1.5 gives 36, and 1
    // brings back 24.
    int const side = static_cast<int>(std::lround(24.0f * multiplier));
    m_icon->setFixedSize(side, side);
    m_bar->setMinimumHeight(static_cast<int>(std::lround(m_bar->sizeHint().height() * multiplier)));
}

QString ProgressWidget::message() const
{
    return m_label->text();
}

void ProgressWidget::setIconID(String const& icon, bool flag)
{
    m_icon->setIconID(icon, flag);
    m_icon->setVisible(!icon.isEmpty());
}

void ProgressWidget::clearIcon()
{
    m_icon->setIconID(String());
    m_icon->hide();
}
} // namespace KALTO
