// The orientation editor with rendered dial pictures, against a graphics manager that records the capture
// requests and answers them on its own thread with a picture inside a transparent border.
#include "KALTO/Editors/ModelOrientationEditor.h"

#include "KALTO/Graphics/GraphicsManagerBase.h"
#include "KALTO/Graphics/GraphicsManagerFactory.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// What one capture request asked for.
struct SeenCapture
{
    // The starting values differ from what the tests expect, for instance crop is true and
    // background is 1. A field that was not copied from the request therefore fails a check
    // instead of passing by chance.
    std::int32_t snap = -1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double reference = 0.0;
    UUID object;
    UUID id;
    Buffer<UUID> models;
    bool orthographic = false;
    bool crop = true;
    std::uint32_t background = 1;
};

/// Records every request; answers each on a thread of its own (unless held) with a 64 × 64 picture whose
/// opaque 20 × 10 block sits in a transparent border.
class PreviewCaptureManager : public GraphicsManagerBase
{
  public:
    // Destroying a std::thread that was not joined ends the whole program, so the threads are
    // joined before the members go.
    ~PreviewCaptureManager() override { joinAnswers(); }

    bool hasSession(DynamicPointer<GraphicsDevice> const&) override { return false; }
    DynamicPointer<GraphicsSession> const& session(DynamicPointer<GraphicsDevice> const&) override
    {
        return EmptySession();
    }
    void addSession(DynamicPointer<GraphicsSession> const&, bool) override {}
    bool hasSessions() override { return false; }
    void clearAll() override {}
    bool deviceHasSurface() override { return false; }
    void captureNow(DynamicPointer<CaptureInfo> const&) override {}
    void cancelCapture(DynamicPointer<CaptureInfo> const&) override {}
    void cleanupMemory() override {}
    bool canCapture() override { return true; }

    // Copies the request's fields under the lock, then either keeps the request or starts a thread
    // that answers it. The callback never runs inside this call, so the editor has to cope with
    // answers from another thread.
    void requestCapture(DynamicPointer<CaptureInfo> const& capture) override
    {
        std::lock_guard<std::mutex> const lock(mutex);
        SeenCapture seen;
        seen.snap = std::int32_t(capture->snapLocation);
        seen.width = capture->size[0];
        seen.height = capture->size[1];
        seen.reference = capture->referenceSize;
        seen.object = capture->object;
        seen.id = capture->id;
        seen.models = capture->models;
        seen.orthographic = capture->orthographic;
        seen.crop = capture->autoCrop;
        seen.background = capture->background;
        requests.push_back(seen);
        // Either way a copy of the pointer is kept, in held or in the thread's lambda, so the
        // request outlives the caller's own handle until it is answered.
        if (hold)
            held.push_back(capture);
        else
            answers.emplace_back([capture]() { capture->callback(BorderedPicture()); });
    }

    // Starts the answers for all held requests but does not wait for them; joinAnswers has to
    // follow. The hold flag stays as it is, so later requests are still held.
    void answerHeld()
    {
        std::lock_guard<std::mutex> const lock(mutex);
        for (DynamicPointer<CaptureInfo> const& capture : held)
            answers.emplace_back([capture]() { capture->callback(BorderedPicture()); });
        held.clear();
    }

    // Takes no lock, so no request may come in while it runs. Afterwards each callback has
    // returned, but pictures that were posted to the main thread still need its event loop.
    void joinAnswers()
    {
        for (std::thread& answer : answers)
            answer.join();
        answers.clear();
    }

    std::size_t requestCount()
    {
        std::lock_guard<std::mutex> const lock(mutex);
        return requests.size();
    }

    // The block covers x 10 to 29 and y 20 to 29, so cropping away the transparent border must
    // leave exactly 20 by 10.
    static QImage BorderedPicture()
    {
        QImage image(64, 64, QImage::Format_ARGB32);
        // A new QImage has undefined pixels. Without this fill, the border could hold leftovers
        // and spoil the crop.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.fillRect(QRect(10, 20, 20, 10), Qt::red);
        return image;
    }

    std::mutex mutex;
    bool hold = false;
    std::vector<SeenCapture> requests;
    std::vector<DynamicPointer<CaptureInfo>> held;
    std::vector<std::thread> answers;
};

/// Hands its one fake to the first model manager that asks, which then owns it.
class PreviewCaptureFactory : public GraphicsManagerFactory
{
    // Has to be declared before graphics, because members are initialised in this order and the
    // reference is bound to this object.
    std::unique_ptr<PreviewCaptureManager> m_unclaimed = std::make_unique<PreviewCaptureManager>();

  public:
    // Gives up the ownership on the first call, so a second call returns null.
    GraphicsManagerBase* create(QTModelManager*) override { return m_unclaimed.release(); }
    // Still refers to the fake after it was handed out, but only as long as the model manager that
    // owns it keeps it.
    PreviewCaptureManager& graphics = *m_unclaimed;
};

/// Opens the request id up to the test.
class ProbedOrientationEditor : public ModelOrientationEditor
{
  public:
    using ModelOrientationEditor::getUUID;
};

class ModelOrientationEditorTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // Set before a test gives an editor the manager, so that the fake is found when graphics
        // are first needed.
        GraphicsManagerFactory::SetDefaultFactory(&factory);
    }
    // The order matters. The threads are joined and their posted pictures handled while the fake
    // still exists; only then does the manager let go of it. The default factory is reset because
    // it points to a member of this fixture.
    void TearDown() override
    {
        factory.graphics.joinAnswers();
        QCoreApplication::processEvents();
        manager->setGraphicsManager(nullptr);
        GraphicsManagerFactory::SetDefaultFactory(nullptr);
        ModelManagerTest::TearDown();
    }

    PreviewCaptureFactory factory;
};
} // namespace

TEST_F(ModelOrientationEditorTest, DialsInUseAskForPicturesAndShowTheCroppedAnswers)
{
    ProbedOrientationEditor editor;
    editor.resize(420, 300);
    editor.setManager(manager.get());
    // Bit n stands for dial n, so 0b101 puts dials 0 and 2 in use and leaves out dial 1.
    editor.dial_mask.set(BitFlag(0b101));
    EXPECT_EQ(factory.graphics.requestCount(), 0u) << "no target yet";

    UUID const object = UUID::CreateUUID();
    UUID const extra = UUID::CreateUUID();
    UUID const own = UUID::CreateUUID();
    // This list is for dial 2 alone, while the one set next is common to the dials. The model
    // checks further down depend on that difference.
    editor.setIncludedObject(2, {own});
    editor.setIncludedObjects({extra});
    factory.graphics.joinAnswers();
    QCoreApplication::processEvents();
    // Drops whatever the set-up calls may have asked for, so that the next count belongs to
    // setTargetObject alone.
    factory.graphics.requests.clear();

    editor.setTargetObject(object);
    ASSERT_EQ(factory.graphics.requestCount(), 2u);
    // Copies and not references, because requests is cleared again later in the test.
    SeenCapture const first = factory.graphics.requests[0];
    SeenCapture const second = factory.graphics.requests[1];
    EXPECT_EQ(first.snap, 19);
    EXPECT_EQ(second.snap, 4);
    for (SeenCapture const& seen : {first, second})
    {
        EXPECT_GE(seen.width, 128u);
        EXPECT_EQ(seen.width, seen.height);
        EXPECT_EQ(seen.reference, double(seen.width));
        EXPECT_EQ(seen.object, object);
        EXPECT_TRUE(seen.orthographic);
        EXPECT_FALSE(seen.crop);
        EXPECT_EQ(seen.background, 0x00FFFFFFu) << "white, fully transparent";
    }
    // Each dial has a request id of its own, which keeps the two requests apart although they name
    // the same object.
    EXPECT_EQ(first.id, editor.getUUID(0));
    EXPECT_EQ(second.id, editor.getUUID(2));
    EXPECT_NE(first.id, second.id);
    ASSERT_EQ(first.models.size(), 1u);
    EXPECT_EQ(first.models[0], extra);
    ASSERT_EQ(second.models.size(), 2u) << "the common list, then the dial's own";
    EXPECT_EQ(second.models[0], extra);
    EXPECT_EQ(second.models[1], own);

    // The pictures arrive on the answering threads and are shown on this one, cropped to their content.
    for (unsigned dial : {0u, 2u})
    {
        QCustomDial* shown = editor.getUIDial(dial);
        // qWaitFor keeps the event loop of this thread running until the picture is there or five
        // seconds have passed. Simply blocking would never deliver the posted picture.
        EXPECT_TRUE(QTest::qWaitFor([shown]() { return !shown->facePixmap().isNull(); }, 5000)) << dial;
        EXPECT_EQ(shown->facePixmap().size(), QSize(20, 10)) << dial;
    }
    // Dial 1 is not in the mask, so it neither asked for a picture nor got one of the others.
    EXPECT_TRUE(editor.getUIDial(1)->facePixmap().isNull());

    factory.graphics.joinAnswers();
    factory.graphics.requests.clear();
    emit manager->onRefreshObject(UUID::CreateUUID());
    EXPECT_EQ(factory.graphics.requestCount(), 0u) << "a refresh of another object asks for nothing";
    emit manager->onRefreshObject(object);
    EXPECT_EQ(factory.graphics.requestCount(), 2u);

    factory.graphics.requests.clear();
    // Widening the mask asks again for all three dials in order, not just for the one that was
    // added.
    editor.dial_mask.set(BitFlag(0b111));
    ASSERT_EQ(factory.graphics.requestCount(), 3u);
    EXPECT_EQ(factory.graphics.requests[0].snap, 19);
    EXPECT_EQ(factory.graphics.requests[1].snap, 22);
    EXPECT_EQ(factory.graphics.requests[2].snap, 4);

    factory.graphics.requests.clear();
    // Only dial 1 loses its target, and the other two must not be asked for again because of it.
    editor.setTargetObject(1, UUID());
    EXPECT_EQ(factory.graphics.requestCount(), 0u) << "an unset target asks for nothing";
    factory.graphics.joinAnswers();
    QCoreApplication::processEvents();

    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(editor.grab().save(QString(KALTO_SCREENSHOT_DIR) + "model_orientation_editor.png"));
}

TEST_F(ModelOrientationEditorTest, WithoutAGraphicsFactoryNothingIsAskedAndTheDialsStay)
{
    // Removed before the editor gets the manager, so no graphics manager can be made. The fake
    // stays unclaimed in the fixture's factory, and its count can still be read.
    GraphicsManagerFactory::SetDefaultFactory(nullptr);
    ModelOrientationEditor editor;
    editor.setManager(manager.get());
    editor.setTargetObject(UUID::CreateUUID());
    editor.updateFromModel();
    EXPECT_EQ(factory.graphics.requestCount(), 0u);
    QCoreApplication::processEvents();
    for (unsigned dial = 0; dial < 3; ++dial)
        EXPECT_TRUE(editor.getUIDial(dial)->facePixmap().isNull());

    // Setting a target before any manager is known must be harmless as well.
    ModelOrientationEditor without_manager;
    without_manager.setTargetObject(UUID::CreateUUID());
    EXPECT_EQ(factory.graphics.requestCount(), 0u);
}

TEST_F(ModelOrientationEditorTest, AnAnswerAfterTheEditorIsGoneIsDropped)
{
    // Without the hold, an answer could arrive before the delete below, and the test would not
    // cover the late case.
    factory.graphics.hold = true;
    auto* editor = new ModelOrientationEditor();
    editor->setManager(manager.get());
    editor->setTargetObject(UUID::CreateUUID());
    // No mask was set, so all three dials are in use and three answers are outstanding when the
    // editor goes.
    ASSERT_EQ(factory.graphics.requestCount(), 3u);
    delete editor;

    // The callbacks now run on their threads after the editor was deleted, so they must not reach
    // it through a plain pointer.
    factory.graphics.answerHeld();
    factory.graphics.joinAnswers();
    // The posted pictures find no editor: nothing runs against the deleted one.
    QCoreApplication::processEvents();
    // A second pass handles events that were posted while the first one ran.
    QCoreApplication::processEvents();
    // There is no value to compare; getting here without a crash is the result.
    SUCCEED();
}
