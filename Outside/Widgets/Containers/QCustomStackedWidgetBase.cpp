#include "Outside/Widgets/Containers/QCustomStackedWidgetBase.h"

#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QPropertyAnimation>

namespace KALTO
{
namespace
{
constexpr int c_default_slide_ms = 250;
}

QCustomStackedWidgetBase::QCustomStackedWidgetBase(QWidget* parent) : QStackedWidget(parent) {}

void QCustomStackedWidgetBase::setCurrentIdx(int index)
{
    if (index >= 0 && index < count())
        setCurrentIndex(index);
}

void QCustomStackedWidgetBase::slideInNext()
{
    if (currentIndex() + 1 < count())
        slide(currentIndex() + 1, 0, e_right_to_left);
}

void QCustomStackedWidgetBase::slideInPrev()
{
    if (currentIndex() > 0)
        slide(currentIndex() - 1, 0, e_left_to_right);
}

void QCustomStackedWidgetBase::slideInIdx(int index, StackAnimationDirection direction)
{
    slide(index, 0, direction);
}

void QCustomStackedWidgetBase::slideInIdx(int index, int duration_ms, StackAnimationDirection direction)
{
    slide(index, duration_ms, direction);
}

void QCustomStackedWidgetBase::slideInWgt(QWidget* page, StackAnimationDirection direction, bool flag)
{
    m_flag = flag;
    slide(indexOf(page), 0, direction);
}

void QCustomStackedWidgetBase::finishSlide()
{
    if (m_animation == nullptr)
        return;
    m_animation->stop();
    // A slide cut short would leave its page off its place, and the page would show so when current again.
    if (auto* const page = qobject_cast<QWidget*>(m_animation->targetObject()))
        page->move(m_animation->endValue().toPoint());
    delete m_animation;
    m_animation = nullptr;
    emit animationFinished();
}

bool QCustomStackedWidgetBase::isSliding() const
{
    return m_animation != nullptr && m_animation->state() == QAbstractAnimation::Running;
}

void QCustomStackedWidgetBase::slide(int index, int duration_ms, StackAnimationDirection direction)
{
    if (index < 0 || index >= count())
        return;
    int const previous = currentIndex();
    finishSlide();
    setCurrentIndex(index);
    double const scale = WidgetOptions::animation_scale.value.get();
    if (index == previous || !(scale > 0.0) || !isVisible())
    {
        emit animationFinished();
        return;
    }
    if (direction == e_automatic)
        direction = index > previous ? e_right_to_left : e_left_to_right;
    QWidget* const page = widget(index);
    // A page not shown before may not have its size yet.
    QRect const area = contentsRect();
    page->setGeometry(area);
    QPoint offset;
    switch (direction)
    {
    case e_left_to_right:
        offset = QPoint(-area.width(), 0);
        break;
    case e_right_to_left:
        offset = QPoint(area.width(), 0);
        break;
    case e_top_to_bottom:
        offset = QPoint(0, -area.height());
        break;
    default:
        offset = QPoint(0, area.height());
        break;
    }
    m_animation = new QPropertyAnimation(page, "pos", this);
    m_animation->setDuration(static_cast<int>((duration_ms > 0 ? duration_ms : c_default_slide_ms) * scale));
    m_animation->setStartValue(area.topLeft() + offset);
    m_animation->setEndValue(area.topLeft());
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QPropertyAnimation::finished, this,
            [this, animation = m_animation]()
            {
                if (m_animation != animation)
                    return;
                m_animation = nullptr;
                animation->deleteLater();
                emit animationFinished();
            });
    m_animation->start();
}
} // namespace KALTO
