// The graphics window and widget offscreen on the fake session: ids announced before initialisation, the
// stored size, the first-frame signal, grabs (also one that lands late), the deferred resize and the
// application-wide filter.
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWidget.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWindow.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"
#include "Modules/KALTOGraphics/tests/GraphicsModuleFakes.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace KALTO;
using namespace KALTO::GraphicsTesting;

namespace
{
/// The renderer module's part: a surface and a ready instance.
class TestGraphicsWindow : public QTGraphicsWindow
{
  public:
    using QTGraphicsWindow::QTGraphicsWindow;
    // No renderer stands behind the window; the pictures in these tests are written by the
    // session's GrabbingPipeline.
    void* surface() const override { return nullptr; }
    // Marks the instance as ready by hand, for tests that bring the window up step by step without
    // initialize().
    void makeReady() { setInstanceReady(true); }
};

// Sets up a fake device with a registered session, one camera, and a pump thread that delivers
// updates as the scene's thread would. A test then makes its window with makeWindow() and reads
// the result from the window, the camera's draw filter or the grabbed image.
class GraphicsWindowTest : public GraphicsSceneTest
{
  protected:
    void SetUp() override
    {
        // One test switches this global option, so its value is kept for TearDown().
        multithreaded = ViewportOptions::default_multithreaded_render.value.get();
        fake = new FakeDevice();
        device = DynamicPointer<GraphicsDevice>(fake);
        openScene();
        session = DynamicPointer<FakeSession>(new FakeSession(device));
        // The session is registered before a window exists, so the window finds it under its
        // device.
        graphics->addSession(DynamicPointer<GraphicsSession>(session), false);
        camera = models->createCamera(ViewportFormat(false));
        models->addCamera(camera);
        // Started last, because the thread works on the model manager from its first round.
        startPump(device);
    }
    void TearDown() override
    {
        // The order matters. The window goes while its scene still exists, then the pump is joined
        // because its thread calls into the model manager, and after that the scene can be freed.
        window.reset();
        stopPump();
        closeScene();
        ViewportOptions::default_multithreaded_render.value.set(multithreaded);
    }
    // With follow true the window tracks the scene; with false it draws the ids it was given. The
    // fixture owns the window, and a further call replaces it.
    TestGraphicsWindow* makeWindow(bool follow)
    {
        window = std::make_unique<TestGraphicsWindow>(device);
        window->setModelManager(models.get(), follow);
        window->setCamera(camera->uuid());
        return window.get();
    }
    // True when the camera's draw filter holds the id with the value true. No filter, an unknown
    // id and a stored false all read as not drawn.
    bool drawn(UUID const& id)
    {
        DynamicPointer<Dictionary<UUID, bool>> const filter = camera->drawFilter();
        if (!filter)
            return false;
        auto const found = filter->find(id);
        return found != filter->end() && found->second;
    }

    bool multithreaded = true;
    FakeDevice* fake = nullptr;
    DynamicPointer<GraphicsDevice> device;
    DynamicPointer<FakeSession> session;
    DynamicPointer<Camera> camera;
    std::unique_ptr<TestGraphicsWindow> window;
};
} // namespace

TEST_F(GraphicsWindowTest, IdsAnnouncedBeforeInitialisationAreDrawnThen)
{
    Model const root = models->createModel();
    models->addModel(root);
    Model const other = models->createModel();
    models->addModel(other);
    UUID const announced = other.uuid();
    Buffer<UUID> ids;
    ids.add(announced);

    TestGraphicsWindow* own = makeWindow(false);
    own->addModel(ids);
    // Before initialisation an announced id is held back and not yet put into the camera's filter.
    EXPECT_EQ(own->pendingIDs().size(), 1u);
    own->initialize();
    ASSERT_TRUE(own->isInitialized());
    EXPECT_TRUE(drawn(announced));
    // The root was not announced, and this window does not follow the scene, so it stays out of
    // the filter.
    EXPECT_FALSE(drawn(root.uuid()));
    EXPECT_EQ(own->pendingIDs().size(), 0u);
    // Both windows share the camera. The first one goes and the filter is emptied, or the checks
    // below could pass on what the first half left behind.
    window.reset();

    // Following the scene: the camera's roots instead, the announced ids are dropped.
    camera->setDrawFilter({});
    TestGraphicsWindow* following = makeWindow(true);
    following->addModel(ids);
    EXPECT_EQ(following->pendingIDs().size(), 1u);
    following->initialize();
    EXPECT_TRUE(drawn(root.uuid()));
    // Drawn because this model is itself a root of the scene, not because it was announced.
    EXPECT_TRUE(drawn(announced));
    EXPECT_EQ(following->pendingIDs().size(), 0u);
}

TEST_F(GraphicsWindowTest, ZeroWidthKeepsTheStoredSize)
{
    TestGraphicsWindow* w = makeWindow(true);
    w->makeReady();
    w->setExposed(true);
    // Not created: the platform would keep the width at one pixel at least.
    QPlatformSurfaceEvent created(QPlatformSurfaceEvent::SurfaceCreated);
    // The window is told by hand that it has a surface, since create() is not called here.
    QCoreApplication::sendEvent(w, &created);
    w->resize(120, 80);
    w->updateSize();
    EXPECT_EQ(w->pixelSize(), (Vector<2, std::uint32_t>(120u, 80u)));
    EXPECT_TRUE(w->hasSize());
    EXPECT_TRUE(w->visible());
    w->resize(0, 80);
    // A width of 0 leaves the stored 120 by 80 alone, while hasSize() and visible() turn false.
    w->updateSize();
    EXPECT_EQ(w->pixelSize(), (Vector<2, std::uint32_t>(120u, 80u)));
    EXPECT_FALSE(w->hasSize());
    EXPECT_FALSE(w->visible());
}

TEST_F(GraphicsWindowTest, GrabShowsThePipelineColourAndRenderShowingFiresOnce)
{
    TestGraphicsWindow* w = makeWindow(true);
    w->resize(24, 16);
    // Connected before initialize(), so that even a very early first frame is counted.
    QSignalSpy showing(w, &QTGraphicsWindow::renderShowing);
    w->initialize();
    ASSERT_TRUE(w->isInitialized());
    QImage const image = w->getImage();
    ASSERT_EQ(image.size(), QSize(24, 16));
    EXPECT_EQ(image.pixelColor(3, 5), CameraColour(camera->uuid()));
    // The last pixel of the last row in a 24 by 16 image: the whole picture is filled, not just
    // its start.
    EXPECT_EQ(image.pixelColor(23, 15), CameraColour(camera->uuid()));
    // A second grab draws another frame, which must not raise renderShowing again.
    EXPECT_FALSE(w->getImage().isNull());
    // Delivers signals that may still be queued; without it the count could be read too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(showing.count(), 1);
}

TEST_F(GraphicsWindowTest, LateGrabLandsInTheWindowsOwnImage)
{
    // Set before the window is made; the assertion below shows that the window picked it up.
    ViewportOptions::default_multithreaded_render.value.set(true);
    fake->checkoutRequired = true;
    // Longer than the second getImage() waits and shorter than the three seconds allowed at the
    // end. A pipeline copies the delay when it is created, so it must be set before the window
    // gets its renderer.
    session->delayMs = 1500;
    TestGraphicsWindow* w = makeWindow(true);
    ASSERT_TRUE(w->isMultithreaded());
    w->resize(20, 10);
    w->create();
    w->makeReady();
    w->setExposed(true);
    w->updateSize();
    w->setAnimating(true);
    // The grab has to meet a running renderer, otherwise it could come back empty for another
    // reason than the delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->getRenderer() && w->getRenderer()->isActive(); }, 3000));
    EXPECT_TRUE(w->getImage().isNull()) << "the frame comes after the second it may take";
    QColor const colour = CameraColour(camera->uuid());
    // The pipeline writes its rows after getImage() has given up. The image it writes to must
    // therefore belong to the window and outlive that call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->grabbedImage().pixelColor(0, 0) == colour; }, 3000));
}

TEST_F(GraphicsWindowTest, DeferredResizeWaitsForTheReadyFlag)
{
    auto* w = new TestGraphicsWindow(device);
    w->setModelManager(models.get(), true);
    QTGraphicsWidget widget(w);
    widget.resize(200, 100);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QTRY_COMPARE(widget.contained_widget->geometry(), QRect(0, 0, 200, 100));

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // Holds the device's ready flag from a second thread, because the main thread must go on
    // running the event loop that drives the widget's timer.
    std::thread holder(
        [&]
        {
            WLock const lock(static_cast<void const*>(&device->readyFlag()));
            held = true;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    // Waits until the lock is really held; a resize before that could go through at once.
    while (!held.load())
        std::this_thread::yield();
    widget.resize(260, 120);
    widget.updateSize();
    // Long enough for about three tries at 50 ms, all of which must fail while the flag is held.
    QTest::qWait(180);
    EXPECT_NE(widget.contained_widget->geometry(), QRect(0, 0, 260, 120));
    EXPECT_TRUE(widget.timer->isActive()) << "tried again every 50 ms";
    release = true;
    // The thread uses held and release by reference, so it must end before they do.
    holder.join();
    QTRY_COMPARE(widget.contained_widget->geometry(), QRect(0, 0, 260, 120));
}

TEST_F(GraphicsWindowTest, GlobalFilterHandsMousePressesToTheWidget)
{
    auto* w = new TestGraphicsWindow(device);
    QWidget parent;
    parent.resize(300, 200);
    auto* widget = new QTGraphicsWidget(w, &parent);
    widget->setGeometry(50, 40, 200, 100);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    int presses = 0;
    QPointF local;
    // Returning false lets the event take its usual course after it has been noted.
    widget->event_callback = [&](QEvent* event)
    {
        if (event->type() == QEvent::MouseButtonPress)
        {
            ++presses;
            local = static_cast<QMouseEvent*>(event)->position();
        }
        return false;
    };
    // The point (10, 20) inside the widget in screen coordinates; the forwarded press must be
    // mapped back to exactly this.
    QPointF const global = widget->mapToGlobal(QPointF(10.0, 20.0));
    // The local position the press carries is stale: the forwarded one is made from the global position.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0.0, 0.0), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    EXPECT_EQ(presses, 1) << "forwarded once, the original filtered out";
    EXPECT_EQ(local, QPointF(10.0, 20.0));

    // Aimed outside the widget: left to its own way.
    QPointF const outside = parent.mapToGlobal(QPointF(5.0, 5.0));
    // The widget starts at (50, 40) in its parent, so (5, 5) lies outside it. The press arrives
    // unchanged with its own local position (0, 0) and raises the count to 2.
    QMouseEvent missed(QEvent::MouseButtonPress, QPointF(0.0, 0.0), outside, Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(widget, &missed);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(local, QPointF(0.0, 0.0));

    // Other events pass the filter untouched.
    QEvent other(QEvent::User);
    QApplication::sendEvent(widget, &other);
    EXPECT_EQ(presses, 2);
    // The callback refers to presses and local, which are destroyed before parent and its widget,
    // so it is removed first.
    widget->event_callback = nullptr;
}
