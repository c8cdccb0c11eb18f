// The 3D view on a display: the view factory's Vulkan window presents the test scene, its picture matches the
// off-screen capture, it follows resizes, a suboptimal swapchain leads to one resize, and a lost device is
// recovered from.
#include "Base/Threads/WLock.h"
#include "Modules/GpuRenderer/Device/VulkanDevice.h"
#include "Modules/GpuRenderer/Images/VulkanImageData.h"
#include "Modules/GpuRenderer/Loader/VulkanInstance.h"
#include "Modules/GpuRenderer/Loader/VulkanLoader.h"
#include "Modules/GpuRenderer/Module/VulkanCameraViewFactory.h"
#include "Modules/GpuRenderer/Pipeline/VulkanRenderPipeline.h"
#include "Modules/GpuRenderer/Windows/VulkanGraphicsWindow.h"
#include "Modules/GpuRenderer/tests/VulkanSceneRig.h"
#include "Modules/GpuRenderer/tests/VulkanTestSupport.h"
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"
#include "Modules/KALTOGraphics/Views/VirtualCameraView.h"
#include "Modules/KALTOGraphics/Windows/QTGraphicsWidget.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/Rendering/Renderer.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlatformSurfaceEvent>
#include <QTest>
#include <QVulkanInstance>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <thread>

namespace KALTO::Testing
{
namespace
{
// Null when there is no window, no renderer yet, or a pipeline of another type. The waits below
// poll this, so they test the result before they use it.
VulkanRenderPipeline* WindowPipeline(QTGraphicsWindow* window)
{
    Renderer* renderer = window ? window->getRenderer() : nullptr;
    return renderer ? dynamic_cast<VulkanRenderPipeline*>(renderer->pipeline().get()) : nullptr;
}

/// The share of pixels that differ by more than `tolerance` in a channel.
double WindowDifference(QImage const& a, QImage const& b, int tolerance)
{
    // Pictures that cannot be compared count as wholly different, so any limit below 1.0 fails on
    // them. This also keeps the division at the end away from an empty picture.
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    // Both sides go to one format first, so the channels compared below have the same depth and
    // order whatever the window grab and the capture deliver.
    QImage const left = a.convertToFormat(QImage::Format_RGBA8888);
    QImage const right = b.convertToFormat(QImage::Format_RGBA8888);
    int differing = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
        {
            QColor const p = left.pixelColor(x, y);
            QColor const q = right.pixelColor(x, y);
            // Alpha is left out, and a pixel counts once however many channels differ. With a
            // tolerance of 8, red 100 against 108 still matches, while 100 against 109 counts.
            if (std::abs(p.red() - q.red()) > tolerance || std::abs(p.green() - q.green()) > tolerance ||
                std::abs(p.blue() - q.blue()) > tolerance)
                ++differing;
        }
    // For a 400x300 picture, 1200 differing pixels give 1200 / 120000 = 0.01, the limit the tests
    // set.
    return double(differing) / double(left.width() * left.height());
}

// How many successful presents are still to be reported as suboptimal. Starting at 1, the first
// finds 1 and is altered, the second finds 0 and passes, leaving -1; a value below zero therefore
// means that a normal present has followed the altered one.
std::atomic<int> g_suboptimalLeft{0};
PFN_vkQueuePresentKHR g_realPresent = nullptr;
// Stands in for the real present. The real call is made first, so the image does reach the screen
// and the present's semaphores are used as usual; only the returned code changes.
VkResult VKAPI_PTR WindowSuboptimalPresent(VkQueue queue, VkPresentInfoKHR const* info)
{
    VkResult const result = g_realPresent(queue, info);
    // The result is tested before the counter, so a present that failed by itself keeps its own
    // code and uses up none of the count.
    if (result == VK_SUCCESS && g_suboptimalLeft.fetch_sub(1) > 0)
        return VK_SUBOPTIMAL_KHR;
    return result;
}

// How many submits are still to fail. Starting at 1, the first submit fails and leaves 0, so zero
// already means that the loss was reported.
std::atomic<int> g_lostLeft{0};
PFN_vkQueueSubmit g_realSubmit = nullptr;
// Stands in for the real submit. A failing call never gets to the driver: none of its commands run
// and its fence is not signalled by it, as with a device that is really gone.
VkResult VKAPI_PTR WindowLostSubmit(VkQueue queue, std::uint32_t count, VkSubmitInfo const* submits, VkFence fence)
{
    if (g_lostLeft.fetch_sub(1) > 0)
        return VK_ERROR_DEVICE_LOST;
    return g_realSubmit(queue, count, submits, fence);
}

/// A Vulkan window that draws one more frame right after its own clean-up for a surface that is about to go, as
/// a render thread that was waiting for the locks meanwhile would, and keeps what that frame found.
class LateFrameWindow : public VulkanGraphicsWindow
{
  public:
    // Set by the test once a pipeline exists, since the late frame reads the swapchain from the
    // pipeline without a null check. The three fields below are results, valid once lateFrameDrawn
    // is true.
    bool drawLateFrame = false;
    bool lateFrameDrawn = false;
    void* surfaceAfterCleanup = nullptr;
    VkSwapchainKHR swapchainAfterLateFrame = VK_NULL_HANDLE;

  protected:
    bool event(QEvent* event) override
    {
        // The type is tested first, because the cast to QPlatformSurfaceEvent holds only for
        // PlatformSurface events; the same event type also announces a surface that was created.
        bool const going = event->type() == QEvent::PlatformSurface &&
                           static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                               QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed;
        // The base class must clean up before the late frame is drawn; the other way round, the
        // frame would still find the old surface and prove nothing.
        bool const result = VulkanGraphicsWindow::event(event);
        if (going && drawLateFrame)
        {
            // Cleared before drawing, so one request gives one late frame even if further surface
            // events arrive.
            drawLateFrame = false;
            // Read between the clean-up and the late frame, so it shows what the clean-up alone
            // left behind.
            surfaceAfterCleanup = surface();
            // Qt destroys the surface once this returns: a swapchain made for it now outlives it.
            getRenderer()->render(true, true);
            swapchainAfterLateFrame = WindowPipeline(this)->swapchain();
            lateFrameDrawn = true;
        }
        return result;
    }
};

/// The shown message boxes with this title.
int BoxesTitled(QString const& title)
{
    // Hidden boxes are skipped, because a closed box can stay among the top-level widgets until it
    // is deleted.
    int found = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible() && widget->windowTitle() == title)
            ++found;
    return found;
}

// Shows a camera view of the test scene and hands each test a window that has presented at least
// once. The view owns the window; `window` and `pipeline` are plain pointers into it. A test that
// loses the device has to ask WindowPipeline() again for the pipeline in use after the recovery.
class VulkanWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, which copes with a
        // view or rig that was never made.
        ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
        rig = std::make_unique<VulkanSceneCapture>();
        rig->startPump();
        DynamicPointer<Camera> const camera = rig->models->getCamera(rig->ids.perspectiveCamera);
        ASSERT_TRUE(VulkanCameraViewFactory().canCreateCameraView(camera, rig->models.get()));
        // A view of any other type becomes null in the cast and is stopped by the assertion that
        // follows.
        view.reset(
            dynamic_cast<VirtualCameraView*>(ViewportFactory::CreateView(camera, rig->models.get(), true, nullptr)));
        ASSERT_NE(view, nullptr);
        view->resize(420, 360);
        view->show();
        window = view->graphicsWindow();
        ASSERT_NE(window, nullptr);
        // The wait runs the event loop, which the window needs in order to be exposed and drawn.
        // The pipeline may not exist during the first passes, hence the null test before the
        // count.
        bool const presenting = QTest::qWaitFor(
            [&] { return WindowPipeline(window) && WindowPipeline(window)->presentCount() > 0; }, 20000);
        if (!presenting)
        {
            // Printed before the assertion ends SetUp, so the log tells why no frame came. Only
            // the last 60 lines are shown: with 200 lines it starts at 140, with 40 at 0, where a
            // plain subtraction would wrap round.
            auto const lines = ProgramLog().lines();
            for (std::size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i)
                std::cerr << int(lines[i].second) << " " << lines[i].first << "\n";
        }
        ASSERT_TRUE(presenting);
        pipeline = WindowPipeline(window);
    }
    void TearDown() override
    {
        // The view goes first because it was made on the rig's models and must not outlive them.
        view.reset();
        rig.reset();
    }
    /// Waits until the swapchain has the window's size and frames were presented since.
    bool settled()
    {
        return QTest::qWaitFor(
            [&]
            {
                // Both sizes are read afresh in each pass, since a resize reaches the window
                // through the event loop and the swapchain follows later. After a resize, wait for
                // pixelSize() to change before calling this: until then the old sizes still agree
                // and it returns at once.
                Vector<2, std::uint32_t> const size = window->pixelSize();
                return pipeline->extent()[0] == size[0] && pipeline->extent()[1] == size[1];
            },
            10000);
    }

    std::unique_ptr<VulkanSceneCapture> rig;
    std::unique_ptr<VirtualCameraView> view;
    QTGraphicsWindow* window = nullptr;
    VulkanRenderPipeline* pipeline = nullptr;
};
} // namespace

// Walks one camera through the conditions in turn: no graphics manager, a lookup of the wrong
// kind, a graphics manager present, and finally a file on the camera.
TEST(VulkanCameraViewFactoryTest, AnswersOnlyForSceneCamerasOfAModelManagerWithGraphics)
{
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    QTModelManager models;
    DynamicPointer<Camera> const camera = models.createCamera(ViewportFormat(false));
    VulkanCameraViewFactory factory;
    // A model manager without a graphics manager, and a lookup that is no model manager.
    EXPECT_FALSE(factory.canCreateCameraView(camera, &models));
    DesignObjectLookup plain;
    EXPECT_FALSE(factory.canCreateCameraView(camera, &plain));
    // Creating must refuse by returning null for a lookup it cannot use, not only the question
    // before it.
    EXPECT_EQ(factory.createCameraView(camera, &plain, true, nullptr), nullptr);
    auto* graphics = new GraphicsManager(&models);
    models.setGraphicsManager(graphics);
    EXPECT_TRUE(factory.canCreateCameraView(camera, &models));
    // A camera that shows a file is not a view of the scene.
    camera->setFile(File(String("/videos/site.mp4")));
    EXPECT_FALSE(factory.canCreateCameraView(camera, &models));
    // Taken out of the model manager before it is deleted, so that `models`, which is destroyed
    // later, holds no pointer to a deleted object.
    models.setGraphicsManager(nullptr);
    delete graphics;
}

TEST(VulkanGraphicsWindowTest, AWindowNotYetBoundHasAVulkanSurfaceTypeAndNoSurface)
{
    VulkanGraphicsWindow window(nullptr, Qt::WindowFlags());
    EXPECT_EQ(window.surfaceType(), QSurface::VulkanSurface);
    EXPECT_FALSE(window.isInstanceReady());
    EXPECT_EQ(window.surface(), nullptr);
    // Both sides are compared as GraphicsDevice pointers. The window names the default device
    // already, although it has no model manager and was never shown.
    EXPECT_EQ(window.device().get(), static_cast<GraphicsDevice*>(VulkanDevice::DefaultVulkanDevice().get()));
}

// Draws a frame in the gap between the window's own clean-up and Qt's destruction of the surface.
// The window is made directly, without a view, so that LateFrameWindow can catch the event.
TEST(VulkanGraphicsWindowTest, AFrameDrawnWhileTheSurfaceGoesMakesNoSwapchainForIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    VulkanSceneCapture rig;
    rig.startPump();
    LateFrameWindow window;
    window.setModelManager(rig.models.get(), true);
    window.setCamera(rig.ids.perspectiveCamera);
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return WindowPipeline(&window) && WindowPipeline(&window)->presentCount() > 0; }, 20000));
    ASSERT_NE(WindowPipeline(&window)->swapchain(), VkSwapchainKHR(VK_NULL_HANDLE));
    // The render thread ends (releasing its swapchain); the late frame is drawn on this thread instead.
    window.setAnimating(false);
    // The render thread must have let go of the renderer before this thread takes it over;
    // otherwise two threads would draw with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.getRenderer()->isActive(); }, 10000));
    window.getRenderer()->setActive(true);
    window.drawLateFrame = true;
    // Qt sends the surface event from inside destroy(), so the late frame has been drawn and its
    // results are set when the call returns.
    window.destroy();
    ASSERT_TRUE(window.lateFrameDrawn);
    EXPECT_EQ(window.surfaceAfterCleanup, nullptr);
    EXPECT_EQ(window.swapchainAfterLateFrame, VkSwapchainKHR(VK_NULL_HANDLE));
}

// Sets up a lock order that would hang if making the view waited for the device: this thread holds
// the scene's lock, the other holds the ready flag and wants the scene's lock. If
// setModelManager() waited for the ready flag, neither thread could go on.
TEST(VulkanGraphicsWindowTest, AViewMadeUnderTheScenesLockWhileTheStartUpSetsTheDeviceUpWaitsForNeither)
{
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    VulkanSceneCapture rig;
    DynamicPointer<VulkanDevice> const& device = VulkanDevice::DefaultVulkanDevice();
    // The set-up has to be still to come, or the thread below would have nothing to wait for.
    ASSERT_FALSE(rig.graphics->hasSession(device));
    // The start-up's set-up holds the device's ready flag and then waits for the scene's lock inside
    // addSession; a layout makes its views under that lock.
    auto window = std::make_unique<VulkanGraphicsWindow>(nullptr, Qt::WindowFlags());
    // Tells this thread that the other one has the ready flag. Without it setModelManager() might
    // run before the flag is taken and the test would pass without meeting the contention.
    std::atomic<bool> holding{false};
    // Declared outside the block so that it can be joined after the scene's lock is released;
    // joining under that lock would wait for a thread that is itself waiting for the lock.
    std::thread startUp;
    {
        WLock const scene = rig.models->writeLock();
        startUp = std::thread(
            [&]
            {
                WLock const ready(static_cast<void const*>(&device->readyFlag()));
                holding = true;
                VulkanGraphicsWindow::SetupVulkanInstance(rig.models.get());
            });
        while (!holding.load())
            std::this_thread::yield();
        window->setModelManager(rig.models.get(), true);
    }
    startUp.join();
    rig.startPump();
    window->setCamera(rig.ids.perspectiveCamera);
    window->resize(320, 240);
    window->show();
    EXPECT_TRUE(rig.graphics->hasSession(device));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return WindowPipeline(window.get()) && WindowPipeline(window.get())->presentCount() > 0; }, 20000));
    // The deferred set-up finds the session made meanwhile and makes no second one.
    QTest::qWait(200);
    EXPECT_TRUE(rig.graphics->hasSession(device));
    window.reset();
}

// Checks the window's binding to the instance and its swapchain first, then compares a grab of the
// window with an off-screen capture of the same camera.
TEST_F(VulkanWindowTest, ViewPresentsTheSceneAsTheCaptureDrawsIt)
{
    EXPECT_NE(dynamic_cast<VulkanGraphicsWindow*>(window), nullptr);
    // Bound to the shared Qt instance, which adopted the program's own VkInstance on the system loader.
    QVulkanInstance* const shared = VulkanGraphicsWindow::SharedQVulkanInstance();
    EXPECT_EQ(window->vulkanInstance(), shared);
    EXPECT_EQ(shared->vkInstance(), VulkanInstance::DefaultVulkanInstance()->handle());
    EXPECT_EQ(VulkanGraphicsWindow::SharedQVulkanInstance(), shared);
    EXPECT_FALSE(VulkanInstance::DefaultVulkanInstance()->usesFallback());
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_VULKAN_LIB"));
    // Binding again to the same instance changes nothing.
    window->updateInstance();
    EXPECT_EQ(window->vulkanInstance(), shared);
    EXPECT_TRUE(window->isInstanceReady());
    EXPECT_NE(pipeline->swapchain(), VkSwapchainKHR(VK_NULL_HANDLE));
    // lavapipe on X: UNORM chosen over sRGB, one above the minimum of 3 images, one grab frame.
    EXPECT_EQ(pipeline->swapchainFormat(), std::int32_t(VK_FORMAT_B8G8R8A8_UNORM));
    EXPECT_EQ(pipeline->windowFrames().size(), 4u);
    EXPECT_EQ(pipeline->grabFrames().size(), 1u);
    ASSERT_TRUE(settled());
    std::uint32_t const presented = pipeline->presentCount();
    QImage const shown = window->getImage();
    ASSERT_FALSE(shown.isNull());
    Vector<2, std::uint32_t> const size = window->pixelSize();
    ASSERT_EQ(shown.size(), QSize(int(size[0]), int(size[1])));
    QDir().mkpath(QString::fromUtf8(KALTO_SCREENSHOT_DIR));
    shown.save(QString::fromUtf8(KALTO_SCREENSHOT_DIR "vulkan_window.png"));
    // The capture draws on the background the view shows.
    QImage const captured = rig->capture(rig->ids.perspectiveCamera, size[0], size[1],
                                         rig->models->getCamera(rig->ids.perspectiveCamera)->backgroundColor());
    captured.save(QString::fromUtf8(KALTO_SCREENSHOT_DIR "vulkan_window_capture.png"));
    // Up to 8 steps per channel and one pixel in a hundred may differ, which leaves room for small
    // rounding and edge differences but not for a missing object or a wrong background.
    EXPECT_LE(WindowDifference(shown, captured, 8), 0.01);
    // Presenting goes on after the grab.
    window->getRenderer()->requestRedraw();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pipeline->presentCount() > presented; }, 10000));
}

// The depth image is told apart by its address: the same object after a small growth, another one
// after a strong shrink.
TEST_F(VulkanWindowTest, SmallGrowthKeepsTheDepthImageAndAThirdOfTheAreaRemakesIt)
{
    ASSERT_TRUE(settled());
    ASSERT_FALSE(pipeline->depthImage().isNull());
    VulkanImageData const* depth = pipeline->depthImage().get();
    QSize const start = view->size();
    Vector<2, std::uint32_t> const before = window->pixelSize();
    // A tenth on each side is about a fifth more area: 420x360 becomes 462x396, 1.21 times as
    // much.
    view->resize(int(start.width() * 1.1), int(start.height() * 1.1));
    // Waits for the window itself to grow before settled() is asked, which would otherwise find
    // the old window size and the old extent still equal.
    bool const grew = QTest::qWaitFor([&] { return window->pixelSize()[0] > before[0]; }, 5000);
    if (!grew)
        std::cerr << "view " << start.width() << "x" << start.height() << " -> " << view->width() << "x"
                  << view->height() << " window " << window->width() << "x" << window->height() << " pixels "
                  << window->pixelSize()[0] << "x" << window->pixelSize()[1] << "\n";
    ASSERT_TRUE(grew);
    ASSERT_TRUE(settled());
    EXPECT_EQ(pipeline->depthImage().get(), depth);
    Vector<2, std::uint32_t> const grown = window->pixelSize();
    // A third of the area of the window itself (the view's frame around it stays).
    QSize const frame = view->size() - QSize(int(grown[0]), int(grown[1]));
    // The area goes with the square of the sides, so each is multiplied by about 0.577. A window
    // of 300x200 becomes 173x115, and 19895 of 60000 pixels is a third.
    double const shrink = 1.0 / std::sqrt(3.0);
    view->resize(frame + QSize(int(grown[0] * shrink), int(grown[1] * shrink)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pixelSize()[0] < grown[0]; }, 5000));
    ASSERT_TRUE(settled());
    EXPECT_NE(pipeline->depthImage().get(), depth);
}

// Swaps the present entry point for one that reports suboptimal once, then counts the resizes over
// the following frames.
TEST_F(VulkanWindowTest, SuboptimalPresentationLeadsToOneResize)
{
    ASSERT_TRUE(settled());
    // The address of the function pointer, not the function: writing through it redirects the
    // calls made through that entry point, and the old value must be put back for later tests.
    PFN_vkVoidFunction* slot = VulkanGlobalEntryPoint("vkQueuePresentKHR");
    ASSERT_NE(slot, nullptr);
    std::uint32_t const resizes = pipeline->resizeCount();
    // The real function and the count are set before the slot is changed, because the render
    // thread may present through the replacement straight away.
    g_realPresent = reinterpret_cast<PFN_vkQueuePresentKHR>(*slot);
    g_suboptimalLeft = 1;
    *slot = reinterpret_cast<PFN_vkVoidFunction>(&WindowSuboptimalPresent);
    window->getRenderer()->requestRedraw();
    // Below zero takes two successful presents, the altered one and a normal one after it.
    bool const answered = QTest::qWaitFor([&] { return g_suboptimalLeft.load() < 0; }, 10000);
    std::uint32_t const presented = pipeline->presentCount();
    // Frames go on; the next ones find the swapchain current again.
    for (int i = 0; i < 3; ++i)
    {
        // Each pass asks for one more frame than the last: the count must exceed `presented` by at
        // least 1, then 2, then 3.
        window->getRenderer()->requestRedraw();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pipeline->presentCount() > presented + std::uint32_t(i); }, 5000));
    }
    *slot = reinterpret_cast<PFN_vkVoidFunction>(g_realPresent);
    // Asserted only after the slot is restored, since a failed ASSERT returns at once and would
    // leave the replacement in place for the following tests.
    ASSERT_TRUE(answered);
    // Exactly one more: none would mean the suboptimal result was ignored, several that the
    // swapchain was remade on later frames too.
    EXPECT_EQ(pipeline->resizeCount(), resizes + 1);
    EXPECT_FALSE(pipeline->isOutOfDate());
}

// Makes one submit of the window's own frames fail, then follows the recovery: new instance, new
// binding, new frames and a single message.
TEST_F(VulkanWindowTest, ALostDeviceRebindsTheWindowTellsOnceAndFramesGoOn)
{
    ASSERT_TRUE(settled());
    PFN_vkVoidFunction* slot = VulkanGlobalEntryPoint("vkQueueSubmit");
    ASSERT_NE(slot, nullptr);
    // The old instance handle and the old Qt instance are kept only to be compared with the new
    // ones.
    VkInstance const before = VulkanInstance::DefaultVulkanInstance()->handle();
    QVulkanInstance* const bound = window->vulkanInstance();
    g_realSubmit = reinterpret_cast<PFN_vkQueueSubmit>(*slot);
    g_lostLeft = 1;
    *slot = reinterpret_cast<PFN_vkVoidFunction>(&WindowLostSubmit);
    window->getRenderer()->requestRedraw();
    // Zero is enough here, because the count drops to it in the very submit that fails.
    bool const lost = QTest::qWaitFor([&] { return g_lostLeft.load() <= 0; }, 10000);
    // A new instance and device; the window rebinds to a new Qt instance.
    bool const rebound = QTest::qWaitFor(
        [&]
        {
            // Asked again in each pass, so that there is always a frame to drive the recovery,
            // even if an earlier request was spent on the lost device.
            window->getRenderer()->requestRedraw();
            return VulkanInstance::DefaultVulkanInstance()->isInitialized() &&
                   VulkanInstance::DefaultVulkanInstance()->handle() != before && window->vulkanInstance() != bound &&
                   window->isInstanceReady();
        },
        20000);
    *slot = reinterpret_cast<PFN_vkVoidFunction>(g_realSubmit);
    ASSERT_TRUE(lost);
    ASSERT_TRUE(rebound);
    // Frames are presented again on the new surface.
    VulkanRenderPipeline* const now = WindowPipeline(window);
    // Looked up again instead of using the fixture's `pipeline`, which was taken before the loss.
    ASSERT_NE(now, nullptr);
    std::uint32_t const presented = now->presentCount();
    bool const framesAgain = QTest::qWaitFor(
        [&]
        {
            window->getRenderer()->requestRedraw();
            // At least three more presents, so a single frame that got through does not pass for a
            // working window.
            return now->presentCount() > presented + 2;
        },
        20000);
    EXPECT_TRUE(framesAgain);
    EXPECT_NE(now->swapchain(), VkSwapchainKHR(VK_NULL_HANDLE));
    EXPECT_EQ(window->vulkanInstance(), VulkanGraphicsWindow::SharedQVulkanInstance());
    // Gives a second message box time to appear; without the pause, a count of 1 could simply be
    // too early.
    QTest::qWait(200);
    EXPECT_EQ(BoxesTitled("Vulkan Device Lost"), 1);
    // Closed here so that no box from this test stays open into the next one.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            box->close();
}

// Here the loss happens while the window is hidden, so no frame of its own meets the error; the
// window has to find the new device when it is shown again.
TEST_F(VulkanWindowTest, AWindowShownAgainWhileTheDeviceIsLostDrawsOnTheNewDevice)
{
    ASSERT_TRUE(settled());
    VkInstance const before = VulkanInstance::DefaultVulkanInstance()->handle();
    QVulkanInstance* const bound = window->vulkanInstance();
    view->hide();
    // Only one submit will fail, and it must be the one made below. A window still drawing could
    // use up that failure first; the short pause afterwards gives a frame already under way time
    // to finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isExposed(); }, 5000));
    QTest::qWait(50);

    // The device is lost while nothing draws on it: a submit outside the window's frames fails.
    DynamicPointer<VulkanDevice> const& device = VulkanDevice::DefaultVulkanDevice();
    PFN_vkVoidFunction* slot = VulkanGlobalEntryPoint("vkQueueSubmit");
    ASSERT_NE(slot, nullptr);
    g_realSubmit = reinterpret_cast<PFN_vkQueueSubmit>(*slot);
    g_lostLeft = 1;
    *slot = reinterpret_cast<PFN_vkVoidFunction>(&WindowLostSubmit);
    {
        // The device stays locked from the start of the commands to their submission, so no other
        // thread that takes this lock can use the device in between.
        WLock deviceLock(static_cast<void const*>(device.get()));
        VkCommandBuffer const commands = device->beginSingleTimeCommands();
        // Ending the commands submits them through the replaced entry point, whose lost-device
        // code comes back as this exception.
        EXPECT_THROW(device->endSingleTimeCommands(commands), DeviceLostException);
    }
    *slot = reinterpret_cast<PFN_vkVoidFunction>(g_realSubmit);
    ASSERT_FALSE(VulkanInstance::DefaultVulkanInstance()->isInitialized());

    // Shown again before anything made the new device: it waits for it and draws there.
    view->show();
    VulkanRenderPipeline* now = nullptr;
    bool const drawing = QTest::qWaitFor(
        [&]
        {
            window->getRenderer()->requestRedraw();
            // Looked up in every pass, as the pipeline may be absent or replaced during the
            // recovery. The null test comes first in the condition, and `now` keeps the pipeline
            // of the pass that succeeded.
            now = WindowPipeline(window);
            return now && VulkanInstance::DefaultVulkanInstance()->isInitialized() &&
                   VulkanInstance::DefaultVulkanInstance()->handle() != before && window->vulkanInstance() != bound &&
                   window->isInstanceReady() && now->swapchain() != VK_NULL_HANDLE;
        },
        20000);
    ASSERT_TRUE(drawing);
    std::uint32_t const presented = now->presentCount();
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            window->getRenderer()->requestRedraw();
            return now->presentCount() > presented + 2;
        },
        20000));
    EXPECT_EQ(window->vulkanInstance(), VulkanGraphicsWindow::SharedQVulkanInstance());
    ASSERT_TRUE(settled());
    QImage const shown = window->getImage();
    ASSERT_FALSE(shown.isNull());
    // The rig must draw on the new device as well: this compares a grab and a capture that were
    // both made after the loss.
    QImage const captured = rig->capture(rig->ids.perspectiveCamera, window->pixelSize()[0], window->pixelSize()[1],
                                         rig->models->getCamera(rig->ids.perspectiveCamera)->backgroundColor());
    EXPECT_LE(WindowDifference(shown, captured, 8), 0.01);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            box->close();
}
} // namespace KALTO::Testing
