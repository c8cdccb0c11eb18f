/*
 * Sets a widget's visibility at once and, when it is being shown, may animate its maximum width or
 * height from 0 up to its size hint. The running animation is remembered in a dynamic property of
 * the widget, so a new run can find it, stop it and lift its size cap first.
 */
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"

#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

namespace KALTO
{
namespace
{
QPointer<QWidget>& TopLevel()
{
    // A QPointer, so a destroyed top-level widget reads as null and no longer holds animations
    // back.
    static QPointer<QWidget> top_level;
    return top_level;
}

char const* const c_animation_property = "kalto_resize_animation";

void StopRunning(QWidget* widget)
{
    auto* const running = widget->property(c_animation_property).value<QPropertyAnimation*>();
    if (running != nullptr)
    {
        // Stopping midway does not emit finished, so the clean-up of that handler is repeated
        // here. Both maximums are lifted because the old animation's direction is not recorded.
        running->stop();
        delete running;
        widget->setProperty(c_animation_property, QVariant());
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}
} // namespace

void ResizeVisibleAnimation::setTopLevelWidget(QWidget* widget)
{
    TopLevel() = widget;
}

void ResizeVisibleAnimation::run(QWidget* widget, bool visible, bool horizontal, int duration_ms, int delay_ms)
{
    if (widget == nullptr)
        return;
    StopRunning(widget);
    widget->setVisible(visible);
    double const scale = WidgetOptions::animation_scale.value.get();
    // A negative duration is scaled: at scale 0.5 it gives 100 ms, at 0 or below it gives 0 and
    // nothing is drawn. A given duration is used unscaled.
    int const duration =
        duration_ms < 0 ? static_cast<int>(c_default_duration_ms * (scale > 0.0 ? scale : 0.0)) : duration_ms;
    bool const drawn = visible && scale > 0.0 && duration > 0 && (TopLevel().isNull() || TopLevel()->isVisible());
    if (!drawn)
        return;
    // Grows from nothing to its natural size, then is free again.
    QByteArray const property = horizontal ? "maximumWidth" : "maximumHeight";
    int const target = horizontal ? widget->sizeHint().width() : widget->sizeHint().height();
    auto* const animation = new QPropertyAnimation(widget, property, widget);
    animation->setStartValue(0);
    animation->setEndValue(std::max(target, 1));
    animation->setDuration(duration);
    // Capped at 0 already now, or the widget would stand at full size during the delay.
    widget->setProperty(property.constData(), 0);
    widget->setProperty(c_animation_property, QVariant::fromValue(animation));
    QObject::connect(animation, &QPropertyAnimation::finished, widget,
                     [widget, property, animation]()
                     {
                         widget->setProperty(property.constData(), QWIDGETSIZE_MAX);
                         widget->setProperty(c_animation_property, QVariant());
                         // Deleted later because this handler runs inside the animation's own
                         // signal.
                         animation->deleteLater();
                     });
    QPointer<QPropertyAnimation> guard(animation);
    QTimer::singleShot(std::max(delay_ms, 0), animation,
                       [guard]()
                       {
                           if (guard)
                               guard->start();
                       });
}

void ResizeVisibleAnimation::runRemove(QWidget* widget, bool horizontal, int duration_ms, int delay_ms)
{
    if (widget == nullptr)
        return;
    // Also ends a growth still under way, so the widget leaves its parent without that animation's
    // size cap.
    run(widget, false, horizontal, duration_ms, delay_ms);
    widget->setParent(nullptr);
}
} // namespace KALTO
