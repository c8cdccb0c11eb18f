// The camera view base and the window container.
#include "ScenePanels/Cameras/CameraView.h"

#include "ScenePanels/Cameras/WindowContainer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
/// A view that overrides only what it must.
class BareView : public CameraView
{
  public:
    void updateView() override {}
    void setTouchTheme(bool) override {}
    void setSwapMode(SwapMode) override {}
    [[nodiscard]] UUID id() const override { return UUID(); }
    DynamicPointer<Camera> camera() override { return {}; }
    [[nodiscard]] ConstPointer<Camera> camera() const override { return {}; }
};
} // namespace

TEST(CameraView, DefaultsHideSignalAndSizeHint)
{
    BareView view;
    EXPECT_EQ(view.recordingState(), CameraView::stopped);
    EXPECT_EQ(view.cameraRotation().units(), 0.0);
    EXPECT_EQ(view.cameraToolbar(), nullptr);
    QRect const screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(view.sizeHint(), QSize(int(screen.width() / 1.3), screen.height()));
    // 1920 / 1.3 = 1476.9: truncated.
    EXPECT_EQ(int(1920 / 1.3), 1476);

    QSignalSpy hidden(&view, &CameraView::viewHiddenSignal);
    view.show();
    EXPECT_EQ(hidden.size(), 0);
    view.hide();
    EXPECT_EQ(hidden.size(), 1);
    view.show();
    view.hide();
    EXPECT_EQ(hidden.size(), 2);

    // The state travels through queued connections.
    EXPECT_TRUE(QMetaType::fromType<CameraView::RecordingState>().isRegistered());
}

TEST(WindowContainer, ContainedWidgetFollowsTheFrame)
{
    // Outlives the window: the container still reports the hide of the window's end.
    QStringList seen;
    QWidget window;
    window.resize(300, 200);
    auto* bare = new WindowContainer(&window);
    bare->setGeometry(0, 0, 100, 80);
    window.show();
    bare->hide();
    bare->show();
    bare->update();
    bare->resize(120, 90);

    auto* container = new WindowContainer(&window);
    container->setGeometry(0, 0, 200, 150);
    auto* picture = new QWidget(container);
    container->contained_widget = picture;
    container->event_callback = [&seen, picture](QEvent* event)
    {
        if (event->type() == QEvent::Show)
            seen << QString("show:%1").arg(picture->isHidden() ? "hidden" : "shown");
        else if (event->type() == QEvent::Hide)
            seen << QString("hide:%1").arg(picture->isHidden() ? "hidden" : "shown");
        return true;
    };
    container->show();
    container->fitContainedWidget();
    EXPECT_EQ(picture->geometry(), QRect(0, 0, 200, 150));
    container->hide();
    container->fitContainedWidget();
    EXPECT_TRUE(picture->isHidden());
    EXPECT_EQ(picture->size(), QSize(1, 1));
    container->show();
    container->resize(220, 160);
    EXPECT_EQ(container->last_size, QSize(220, 160));
    EXPECT_EQ(picture->geometry(), QRect(0, 0, 220, 160));
    EXPECT_EQ(seen, QStringList({"show:shown", "hide:hidden", "show:shown"}));
    container->event_callback = nullptr;
}
