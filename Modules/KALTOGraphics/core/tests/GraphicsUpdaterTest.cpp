/*
 * Checks when the graphics updater passes an update on to its pipelines, using a fake device and
 * recording pipelines. The plain update call is used for throttling, multisampling and creation
 * limits. The call with a lookup and a time is gated: it runs when each registered manager has
 * drawn the previous update, and a manager reports its draw by letting a checkout lock go out of
 * scope. The viewport options are static and shared by the whole process, so the fixture sets them
 * before each test and resets them afterwards.
 */
#include "Modules/KALTOGraphics/core/Rendering/GraphicsUpdater.h"

#include "Base/Errors/Exception.h"
#include "Modules/KALTOGraphics/core/Devices/GraphicsException.h"
#include "Modules/KALTOGraphics/core/tests/GraphicsFakes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace KALTO;
using namespace KALTO::GraphicsTesting;

namespace
{
/// Options as a single-threaded view sees them; put back afterwards.
class GraphicsUpdaterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ViewportOptions::default_multithreaded_render.value.set(false);
        ViewportOptions::default_render_engine_fps.value.set(60.0);
        // Below the fake device's limit of 8, so the option decides the sample count until a test
        // changes one of the two.
        ViewportOptions::default_multisample.value.set(4u);
    }
    void TearDown() override { ViewportOptions::ResetOptionsToDefaults(); }

    // An empty result means that the update ended normally. Exceptions not derived from Exception
    // are not caught here and fail the test.
    String updateError(GraphicsUpdater& updater)
    {
        try
        {
            updater.update();
        }
        catch (Exception const& exception)
        {
            return exception.message().englishTranslation();
        }
        return String();
    }

    DesignObjectLookup lookup;
    // The raw pointer is kept to reach the fake's settable fields; shared manages the same object.
    // The members are initialised in this order, so device must stay before shared, and shared
    // before pipeline.
    FakeDevice* device = new FakeDevice();
    DynamicPointer<GraphicsDevice> shared{device};
    RecordingPipeline pipeline{shared};
};
} // namespace

TEST_F(GraphicsUpdaterTest, UpdatesRunOnlyWhenEveryManagerHasDrawnTheLast)
{
    GraphicsUpdater updater(&lookup, shared, nullptr);
    updater.addPipeline(&pipeline);
    // Without managers nothing is waiting for a frame.
    updater.update(&lookup, Time::SystemTime());
    EXPECT_EQ(pipeline.creations, 0);

    UUID const a = UUID::CreateUUID();
    UUID const b = UUID::CreateUUID();
    updater.addManager(a, nullptr);
    updater.addManager(b, nullptr);
    EXPECT_TRUE(updater.hasManager(a));
    updater.update(&lookup, Time::SystemTime());
    EXPECT_EQ(pipeline.creations, 1);
    updater.update(&lookup, Time::SystemTime());
    // Neither manager has drawn yet, so the second call must be held back: the sum is the one
    // creation and the one update of the first call.
    EXPECT_EQ(pipeline.creations + pipeline.updates, 2);

    {
        // The inner scope matters: the lock checks a in when it is destroyed, and while it lived a
        // would count as still drawing.
        CheckoutLock const first = updater.tryCheckout(a, false);
        EXPECT_EQ(first.id(), a);
    }
    // b has not drawn yet.
    updater.update(&lookup, Time::SystemTime());
    EXPECT_EQ(pipeline.updates, 1);
    {
        // With b also drawn, the last hold on the next update is gone, so the count below rises to
        // 2.
        CheckoutLock const drawn = updater.checkout(b, true);
    }
    updater.update(&lookup, Time::SystemTime());
    EXPECT_EQ(pipeline.updates, 2);

    // Nothing undrawn for a after its frame: an empty lock, which checks nothing in.
    {
        CheckoutLock const first = updater.tryCheckout(a, false);
    }
    CheckoutLock const empty = updater.tryCheckout(a, false);
    EXPECT_FALSE(empty.isCheckedOut());
    EXPECT_EQ(empty.id(), UUID());
    // An unknown manager is an error, unlike a known one with nothing to draw, which gets an empty
    // lock.
    EXPECT_THROW((void)updater.tryCheckout(UUID::CreateUUID(), false), std::out_of_range);

    updater.removeManager(a);
    EXPECT_FALSE(updater.hasManager(a));
}

TEST_F(GraphicsUpdaterTest, ThrottlesToTheFrameRateOnlyForMultithreadedCheckoutDevices)
{
    GraphicsUpdater updater(&lookup, shared, nullptr);
    updater.addPipeline(&pipeline);
    // Rendering is single-threaded here, so two calls in a row both run and the time of the last
    // update stays at zero.
    updater.update();
    updater.update();
    EXPECT_EQ(pipeline.updates, 2);
    EXPECT_EQ(updater.lastUpdateTime(), Time(0));

    ViewportOptions::default_multithreaded_render.value.set(true);
    device->checkoutRequired = true;
    // Half a frame per second means one update every two seconds. The first call below still runs,
    // the second falls within the interval, and so the count goes from 2 to 3 and not to 4.
    ViewportOptions::default_render_engine_fps.value.set(0.5);
    updater.update();
    updater.update();
    EXPECT_EQ(pipeline.updates, 3);
    EXPECT_NE(updater.lastUpdateTime(), Time(0));
}

TEST_F(GraphicsUpdaterTest, MultisampleFollowsTheOptionAndTheDevice)
{
    GraphicsUpdater updater(&lookup, shared, nullptr);
    updater.addPipeline(&pipeline);
    EXPECT_EQ(updater.args().multisample, 4u);
    updater.update();
    EXPECT_EQ(pipeline.creations, 1);
    EXPECT_FALSE(updater.args().needsPipelineRecreation());

    // A changed option is picked up by the next update, which also has to recreate the pipelines
    // because the sample count differs.
    ViewportOptions::default_multisample.value.set(2u);
    updater.update();
    EXPECT_EQ(updater.args().multisample, 2u);
    EXPECT_EQ(pipeline.creations, 2);

    device->maxSamples = 1;
    // The option asks for 8 but the device allows 1, so the smaller value wins. It differs from
    // the earlier 2, which makes this the third creation.
    ViewportOptions::default_multisample.value.set(8u);
    updater.update();
    EXPECT_EQ(updater.args().multisample, 1u);
    EXPECT_EQ(pipeline.creations, 3);
}

TEST_F(GraphicsUpdaterTest, InitialisesADeviceThatIsNotReadyOnce)
{
    // The fake's initialize sets ready to true, so the second update finds nothing left to
    // initialise.
    device->ready = false;
    GraphicsUpdater updater(&lookup, shared, nullptr);
    updater.addPipeline(&pipeline);
    updater.update();
    updater.update();
    EXPECT_EQ(device->initializations, 1);
}

// Recreation asked for again and again ends on the twelfth pass, after eleven creations.
TEST_F(GraphicsUpdaterTest, EndlessRecreationTimesOut)
{
    GraphicsUpdater updater(&lookup, shared, nullptr);
    updater.addPipeline(&pipeline);
    pipeline.keepRecreating = true;
    // The text tells this limit apart from the one for failed creations, which also ends in an
    // exception.
    EXPECT_EQ(updateError(updater), String("Could not create pipeline: individual count timeout"));
    EXPECT_EQ(pipeline.creations, 11);
}

// Failed creations are counted over the process: the eleventh throws.
TEST_F(GraphicsUpdaterTest, RepeatedlyFailingCreationTimesOut)
{
    GraphicsUpdater updater(&lookup, shared, nullptr);
    updater.addPipeline(&pipeline);
    // More failures than the loop can use up, so no creation succeeds and the loop ends through
    // the limit or its own bound.
    pipeline.failCreations = 1000;
    String error;
    int updates = 0;
    while (error.isEmpty() && updates < 12)
    {
        error = updateError(updater);
        ++updates;
    }
    EXPECT_EQ(error, String("Could not create pipeline: Bad create timeout"));
    // An upper bound, because failures counted earlier in the same process would bring the limit
    // closer.
    EXPECT_LE(pipeline.creations, 11);
}

TEST_F(GraphicsUpdaterTest, DesignUpdateErrorsGoToTheCallbackAndALostDeviceIsSwallowed)
{
    GraphicsUpdater updater(&lookup, shared, nullptr);
    updater.addPipeline(&pipeline);
    updater.addManager(UUID::CreateUUID(), nullptr);
    // A failed update leaves the manager with nothing to draw: the next one runs again.
    pipeline.onUpdate = [](GraphicsUpdateArguments&) { throw GraphicsException(TranslatedString("broken")); };
    // With no callback set, the error reaches the caller of update.
    EXPECT_THROW(updater.update(&lookup, Time::SystemTime()), GraphicsException);

    std::vector<String> reported;
    updater.setExceptionCallback([&](Exception const& e) { reported.push_back(e.message().englishTranslation()); });
    updater.update(&lookup, Time::SystemTime());
    pipeline.onUpdate = [](GraphicsUpdateArguments&) { throw std::runtime_error("odd"); };
    updater.update(&lookup, Time::SystemTime());
    pipeline.onUpdate = [](GraphicsUpdateArguments&) { throw DeviceLostException(TranslatedString("lost")); };
    updater.update(&lookup, Time::SystemTime());
    // Three failing updates give two reports: the graphics error with its own text, the standard
    // exception with a general one, and nothing for the lost device.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], String("broken"));
    EXPECT_EQ(reported[1], String("Unknown error in graphics update pipeline"));
}

TEST_F(GraphicsUpdaterTest, RegistryAndPipelineList)
{
    GraphicsUpdater* const first = GraphicsUpdater::DefaultUpdater(&lookup, nullptr, shared);
    DesignObjectLookup other;
    // The device decides which updater is returned: another lookup with the same device gives the
    // first one back, still bound to its first lookup.
    EXPECT_EQ(GraphicsUpdater::DefaultUpdater(&other, nullptr, shared), first);
    EXPECT_EQ(first->args().lookup, &lookup);
    // Registered with the scene: its own lookup tells it of updates from now on. Unregistered for the test's end.
    lookup.removeUpdateTarget(first);
    // The updater is not freed here, so it must drop its pointer before the fixture's lookup is
    // destroyed.
    first->setLookup(nullptr);

    std::vector<char> order;
    RecordingPipeline a(shared);
    RecordingPipeline b(shared);
    a.onUpdate = [&](GraphicsUpdateArguments&) { order.push_back('a'); };
    b.onUpdate = [&](GraphicsUpdateArguments&) { order.push_back('b'); };
    GraphicsUpdater updater(&lookup, shared, nullptr);
    updater.addPipeline(&a);
    updater.addPipeline(&b);
    // Added twice and removed once, so a must still be updated: once, and ahead of b.
    updater.addPipeline(&a);
    updater.removePipeline(&a);
    updater.update();
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
}
