// Off-screen capture on the fake session: the cache, whole-scene captures, replacing and cancelling queued
// requests, the material sphere, captureNow, and a capture view made before the first session.
#include "Base/Errors/Exception.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOGraphics/Capture/QCaptureManager.h"
#include "Modules/KALTOGraphics/Manager/GraphicsManager.h"
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"
#include "Modules/KALTOGraphics/tests/GraphicsModuleFakes.h"
#include "Outside/Design/Geometry/ShapeConstructors.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace KALTO;
using namespace KALTO::GraphicsTesting;

namespace
{
// Runs captures against a fake device and session. A test calls addSession when it wants rendering
// to become possible, sends requests built by request(), and waits for the answer counter while Qt
// events are processed. frames() then tells a rendered answer from a cached one.
class CaptureTest : public GraphicsSceneTest
{
  protected:
    void SetUp() override
    {
        // The default device is global to the process, so the old one is kept here and put back in
        // TearDown.
        previousDevice = GraphicsDevice::DefaultGraphicsDevice();
        device = DynamicPointer<GraphicsDevice>(new FakeDevice());
        GraphicsDevice::SetDefaultGraphicsDevice(device);
        openScene();
        // Created but not yet added, so a test can set delayMs first or send a request while no
        // session exists.
        session = DynamicPointer<FakeSession>(new FakeSession(device));
    }
    void TearDown() override
    {
        // The pump ends before the scene it serves is closed, and the default device is restored
        // last.
        stopPump();
        closeScene();
        GraphicsDevice::DefaultGraphicsDevice() = previousDevice;
    }
    void addSession()
    {
        graphics->addSession(DynamicPointer<GraphicsSession>(session), false);
        startPump(device);
    }
    Model addModel()
    {
        Model model = models->createModel();
        models->addModel(model);
        return model;
    }
    // Builds a small 16 by 12 request. The callback keeps a reference to answers and the raw
    // result pointer, so both must outlive the request's last possible answer.
    DynamicPointer<CaptureRequest> request(UUID const& object, std::atomic<int>& answers, QImage* result = nullptr)
    {
        DynamicPointer<CaptureRequest> capture(new CaptureRequest());
        capture->size = Vector<2, std::uint32_t>(16u, 12u);
        capture->referenceSize = 16.0;
        capture->snapLocation = SnapLocation(25);
        capture->object = object;
        capture->background = 0xFFFFFFu;
        // Each request gets its own id, because a queued request is replaced by a newer one with
        // the same id. Tests that want replacement copy the id.
        capture->id = UUID::CreateUUID();
        capture->callback = [&answers, result](QImage const& image)
        {
            if (result)
                *result = image;
            // Raised after the image is stored, so whoever sees the new count also finds the
            // picture in place.
            ++answers;
        };
        return capture;
    }
    int frames() const
    {
        // Summed over all pipelines of the session, so the total grows whichever one drew the
        // frame.
        int count = 0;
        for (GrabbingPipeline* pipeline : session->pipelines)
            count += pipeline->grabs.load();
        return count;
    }

    DynamicPointer<GraphicsDevice> previousDevice;
    DynamicPointer<GraphicsDevice> device;
    DynamicPointer<FakeSession> session;
};
} // namespace

TEST_F(CaptureTest, UnchangedObjectIsAnsweredFromTheCache)
{
    EXPECT_FALSE(graphics->canCapture());
    addSession();
    EXPECT_TRUE(graphics->canCapture());
    Model const model = addModel();
    std::atomic<int> answers{0};
    QImage first;
    auto const token = std::make_shared<int>(0);
    auto firstRequest = request(model.uuid(), answers, &first);
    // Each copy of this function holds one more reference to token, which makes forgotten copies
    // countable. Two references are right in the end: the local variable and the callback still in
    // firstRequest. The old callback is captured before the assignment replaces it, so the
    // function does not contain itself.
    firstRequest->callback = [token, inner = firstRequest->callback](QImage const& image) { inner(image); };
    graphics->requestCapture(firstRequest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.load() == 1; }, 5000));
    EXPECT_EQ(first.size(), QSize(16, 12));
    // Waited for separately, because the answer may arrive before the entry is in the cache, and
    // the next request depends on that entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphics->captureManager()->cacheSize() == 1u; }, 2000));
    // Neither the cache nor the finished view keeps the caller's function.
    EXPECT_TRUE(QTest::qWaitFor([&] { return token.use_count() == 2; }, 2000)) << token.use_count();
    int const drawn = frames();

    // The same capture, another orientation: at once, on this thread, nothing rendered.
    QImage second;
    auto again = request(model.uuid(), answers, &second);
    again->orientation = Vector<3, double>(1.0, 2.0, 3.0);
    graphics->requestCapture(again);
    EXPECT_EQ(answers.load(), 2);
    EXPECT_EQ(second, first);
    EXPECT_EQ(frames(), drawn);

    // Once the object changed, the stale entry goes and the capture renders again.
    model.updateModifiedTime(Time(Time::SystemTime().time() + 1000000000ull));
    // The entry already counts as stale before a new request is made; asking is enough to find
    // out.
    EXPECT_FALSE(graphics->captureManager()->isCached(*again));
    graphics->requestCapture(again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.load() == 3; }, 5000));
    EXPECT_GT(frames(), drawn);
}

TEST_F(CaptureTest, WholeSceneRendersEveryTime)
{
    addSession();
    addModel();
    std::atomic<int> answers{0};
    // The empty UUID names no object and so asks for the whole scene.
    auto whole = request(UUID(), answers);
    graphics->requestCapture(whole);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.load() == 1; }, 5000));
    // The result does enter the cache, so the second request below is rendered although an entry
    // exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphics->captureManager()->cacheSize() == 1u; }, 2000));
    int const drawn = frames();
    graphics->requestCapture(whole);
    // Checked without waiting: a cached answer would have raised the counter inside
    // requestCapture.
    EXPECT_EQ(answers.load(), 1) << "never answered from the cache";
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.load() == 2; }, 5000));
    EXPECT_GT(frames(), drawn);
}

TEST_F(CaptureTest, SameIdReplacesTheQueuedRequest)
{
    // Slow frames keep the first request in work while the following ones are still queued.
    // Without the delay, the request to be replaced could be drawn before its successor arrives.
    session->delayMs = 150;
    addSession();
    Model const model = addModel();
    std::atomic<int> inWork{0};
    std::atomic<int> replaced{0};
    std::atomic<int> kept{0};
    graphics->requestCapture(request(UUID(), inWork));
    auto first = request(model.uuid(), replaced);
    graphics->requestCapture(first);
    auto second = request(model.uuid(), kept);
    // Only the id ties the two requests together; the different background shows that they need
    // not be equal otherwise.
    second->id = first->id;
    second->background = 0xFF0000u;
    graphics->requestCapture(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept.load() == 1; }, 5000));
    EXPECT_EQ(inWork.load(), 1);
    // The replaced request is dropped silently: its callback is not called, so a caller must not
    // wait for an answer to it.
    EXPECT_EQ(replaced.load(), 0);

    // Cancelling by id drops a queued request with that id.
    std::atomic<int> cancelled{0};
    graphics->requestCapture(request(UUID(), inWork));
    auto dropped = request(UUID(), cancelled);
    graphics->requestCapture(dropped);
    // Carries nothing but the id, so cancelling does not need the original request object.
    DynamicPointer<CaptureRequest> byId(new CaptureRequest());
    byId->id = dropped->id;
    graphics->cancelCapture(byId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inWork.load() == 2; }, 5000));
    // Longer than two frames of 150 ms, which gives a request wrongly left in the queue time to be
    // drawn and counted.
    QTest::qWait(400);
    EXPECT_EQ(cancelled.load(), 0);
}

TEST_F(CaptureTest, MaterialShowsTheSphereWhichAModelCaptureHides)
{
    addSession();
    Model const model = addModel();
    Model const holder = addModel();
    Material const material = holder.createChildMaterial(false);
    models->addMaterial(material);
    ASSERT_TRUE(models->hasMaterialID(material.uuid()));

    std::atomic<int> answers{0};
    graphics->requestCapture(request(material.uuid(), answers));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.load() == 1; }, 5000));
    QModelViewCapture* view = graphics->captureManager()->views()[0];
    // The sphere is an ordinary model in the same manager as the scene, which is why its
    // visibility has to be switched between captures.
    Model const sphere = models->model(view->sphereModel());
    ASSERT_TRUE(sphere.isValid());
    EXPECT_TRUE(sphere.isVisible());
    Geometry const reference = Model::Create().createChildGeometry();
    reference.setupVertexTable(0, 5, 5, 0, 4, 5, 5, 0);
    // Builds a sphere to compare with, so the expected vertex count follows the constructor
    // instead of being written down. The check that it is above 0 keeps two empty geometries from
    // passing as equal.
    ShapeConstructors::Sphere(reference, 44, 32, Angle<double>(0.0), Angle<double>(65536.0), Angle<double>(0.0),
                              Angle<double>(32768.0));
    EXPECT_EQ(sphere.getGeometry().vertexCount(), reference.vertexCount());
    EXPECT_GT(reference.vertexCount(), 0u);
    Material const shown = sphere.getMaterial(PrimitiveProperty(1));
    EXPECT_TRUE(shown.captureFlag(15));
    EXPECT_FALSE(shown.captureFlag(16));
    EXPECT_TRUE(shown.captureFlag(80));

    graphics->requestCapture(request(model.uuid(), answers));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.load() == 2; }, 5000));
    // The sphere is hidden, not removed: the handle taken after the first capture is still used
    // here.
    EXPECT_FALSE(sphere.isVisible());
}

TEST_F(CaptureTest, CaptureNowLeavesCacheAndSceneAsTheyWere)
{
    addSession();
    Model const holder = addModel();
    Material const material = holder.createChildMaterial(false);
    models->addMaterial(material);
    // Taken before any capture, so every camera that captureNow leaves behind shows up in the
    // difference.
    std::uint32_t const cameras = models->cameraManager().cameraCount();
    std::atomic<int> answers{0};
    QImage image;
    graphics->captureNow(request(material.uuid(), answers, &image));
    EXPECT_EQ(answers.load(), 1) << "answered before captureNow returns";
    EXPECT_EQ(image.size(), QSize(16, 12));
    EXPECT_EQ(graphics->captureManager()->cacheSize(), 0u);
    // The capture manager's own view keeps its camera; the temporary view's camera and sphere are gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return models->cameraManager().cameraCount() == cameras + 1; }, 3000));
    auto const others = [&]
    {
        std::uint32_t live = 0;
        // Counts valid root objects that are neither the holder nor a camera. A sphere left in the
        // scene would be counted here.
        for (UUID const& id : models->getRootObjectIDs(false))
            live += id != holder.uuid() && !models->hasCamera(id) && models->model(id).isValid() ? 1u : 0u;
        return live;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return others() == 0u; }, 3000)) << others();

    // An unknown object reaches the caller.
    EXPECT_THROW(graphics->captureNow(request(UUID::CreateUUID(), answers)), Exception);
}

TEST_F(CaptureTest, ViewMadeBeforeTheFirstSessionDrawsOnceOneExists)
{
    Model const model = addModel();
    std::atomic<int> answers{0};
    auto early = request(model.uuid(), answers);
    // No session has been added yet, so the view cannot initialise; the request must survive that.
    graphics->requestCapture(early);
    QModelViewCapture* view = graphics->captureManager()->views()[0];
    EXPECT_TRUE(view->initFailed());
    EXPECT_EQ(view->queueSize(), 1u) << "the request stays queued";
    EXPECT_FALSE(view->isActive());

    addSession();
    auto later = request(model.uuid(), answers);
    graphics->requestCapture(later);
    // Two answers are needed, one for the early request and one for the later, which proves that
    // the queued one was not lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.load() == 2; }, 5000));
    EXPECT_FALSE(view->initFailed());
    bool registered = false;
    // A view whose first initialisation failed must still end up with its camera known to the
    // session.
    for (UUID const& id : session->cameras())
        registered = registered || id == view->cameraID();
    EXPECT_TRUE(registered);
}

TEST_F(CaptureTest, SceneClosedWhileAFrameIsDrawn)
{
    session->delayMs = 300;
    addSession();
    Model const model = addModel();
    std::atomic<int> answers{0};
    graphics->requestCapture(request(model.uuid(), answers));
    QModelViewCapture* view = graphics->captureManager()->views()[0];
    ASSERT_TRUE(view->isActive());
    // Lets the 300 ms frame begin but leaves most of it to run, so the scene closes in the middle
    // of drawing.
    QTest::qWait(50);
    // The view's thread is inside its frame: the views end it before their renderers go.
    stopPump();
    // TearDown stops the pump and closes the scene again afterwards, so both calls have to
    // tolerate being repeated.
    closeScene();
    // Getting here without a crash or a hang is the whole result.
    SUCCEED();
}
