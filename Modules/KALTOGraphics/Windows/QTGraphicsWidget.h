#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Text/UUID.h"
#include "ScenePanels/Cameras/WindowContainer.h"

#include <QObject>

class QTimer;

namespace KALTO
{
class QTGraphicsWidget;
class QTGraphicsWindow;
class QTModelManager;

/// Installed on the application: hands mouse events aimed at the container, and key events while the
/// mouse is over the graphics widget, to the graphics widget.
class GlobalGraphicsWidgetEventFilter : public QObject
{
    Q_OBJECT

  public:
    GlobalGraphicsWidgetEventFilter(QTGraphicsWidget* widget, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTGraphicsWidget* m_widget;
};

/// The widget that holds a graphics window: it defers resizing while frames are drawn, keeps its
/// background in the camera's background colour, and restarts a stalled view once a second.
class QTGraphicsWidget : public WindowContainer
{
    Q_OBJECT

  public:
    QTGraphicsWidget(QTGraphicsWindow* window, QWidget* parent = nullptr);
    ~QTGraphicsWidget() override;

    [[nodiscard]] QTGraphicsWindow* graphicsWindow() const noexcept { return m_window; }
    void setCamera(UUID const& camera);
    void setModelManager(QTModelManager* manager, bool follow);
    void updateBackgroundColor();
    /// Lays the container out again, deferred while frames are drawn.
    void updateSize() { fitContainedWidget(); }
    void fitContainedWidget() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool eventCallback(QEvent*) { return false; }

  signals:
    void mouseInScreenSignal(bool mouse_in_screen);

  private:
    /// The resize timer's work: applies the size once no frame holds the device or the window.
    void deferredResize();

    QTGraphicsWindow* m_window = nullptr;
    QTimer* m_restart_timer = nullptr;
    RGBColor m_background;
    GlobalGraphicsWidgetEventFilter* m_filter = nullptr;
};
} // namespace KALTO
