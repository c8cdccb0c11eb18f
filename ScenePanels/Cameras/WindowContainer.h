#pragma once

#include <QEvent>
#include <QFrame>
#include <QRect>
#include <QResizeEvent>
#include <QSize>
#include <QTimer>
#include <functional>

namespace KALTO
{
/// The frame in which a view embeds the widget holding its picture (a render window or a live picture).
/// Header-only, without Q_OBJECT, so every library using it compiles it in. The contained widget always
/// covers the whole frame while the frame is visible; while it is hidden the contained widget is hidden and
/// shrunk to 1 x 1. The owner sets event_callback and contained_widget.
class WindowContainer : public QFrame
{
  public:
    explicit WindowContainer(QWidget* parent = nullptr) : QFrame(parent, Qt::WindowFlags())
    {
        timer = new QTimer(this);
    }
    ~WindowContainer() override { event_callback = nullptr; }

    WindowContainer(WindowContainer const&) = delete;
    WindowContainer& operator=(WindowContainer const&) = delete;

    /// Gives the contained widget the frame's rectangle (visible), or hides and shrinks it (hidden).
    virtual void fitContainedWidget()
    {
        if (isVisible())
        {
            QRect const target(QPoint(0, 0), size());
            if (contained_widget != nullptr && contained_widget->geometry() != target)
                contained_widget->setGeometry(target);
        }
        else if (contained_widget != nullptr)
        {
            contained_widget->hide();
            contained_widget->resize(1, 1);
        }
    }

    /// Receives every event of the frame, after the contained widget followed a show or hide; the result
    /// is not used.
    std::function<bool(QEvent*)> event_callback;
    /// Created stopped; for the owner's use.
    QTimer* timer = nullptr;
    /// The size of the last resize event.
    QSize last_size{0, 0};
    QWidget* contained_widget = nullptr;

  protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Show && contained_widget != nullptr)
            contained_widget->show();
        else if (e->type() == QEvent::Hide && contained_widget != nullptr)
            contained_widget->hide();
        if (event_callback)
            event_callback(e);
        return QFrame::event(e);
    }
    void paintEvent(QPaintEvent* e) override
    {
        fitContainedWidget();
        QFrame::paintEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        last_size = e->size();
        fitContainedWidget();
    }
};
} // namespace KALTO
