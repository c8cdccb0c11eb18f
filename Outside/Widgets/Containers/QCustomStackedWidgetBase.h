#pragma once

#include <QStackedWidget>
#include <cstdint>

class QPropertyAnimation;

namespace KALTO
{
/// From where a page slides in.
enum StackAnimationDirection : std::uint8_t
{
    e_left_to_right = 0,
    e_right_to_left = 1,
    e_top_to_bottom = 2,
    e_bottom_to_top = 3,
    e_automatic = 4
};

/// A stack of pages whose changes slide the new page in. The page is current when a call returns; the
/// slide is only drawn (not at all while WidgetOptions::animation_scale is 0). Direction e_automatic
/// slides from the right to a later page and from the left to an earlier one. User-interface thread.
class QCustomStackedWidgetBase : public QStackedWidget
{
    Q_OBJECT

  public:
    explicit QCustomStackedWidgetBase(QWidget* parent = nullptr);

    void setCurrentIdx(int index);
    void slideInNext();
    void slideInPrev();
    void slideInIdx(int index, StackAnimationDirection direction = e_automatic);
    /// As slideInIdx; the slide lasts duration_ms (0 or less: the default length).
    void slideInIdx(int index, int duration_ms, StackAnimationDirection direction);
    /// The flag is kept only.
    void slideInWgt(QWidget* page, StackAnimationDirection direction = e_automatic, bool flag = false);
    /// Whether a slide is being drawn.
    [[nodiscard]] bool isSliding() const;
    /// The current page.
    [[nodiscard]] QWidget* activeWidget() const { return currentWidget(); }

  signals:
    /// A page change is complete: when its slide ends (also when cut short by the next), at once when
    /// no slide is drawn.
    void animationFinished();

  private:
    void slide(int index, int duration_ms, StackAnimationDirection direction);
    /// Stops a slide being drawn with its page in place.
    void finishSlide();

    QPropertyAnimation* m_animation = nullptr;
    bool m_flag = false;
};
} // namespace KALTO
