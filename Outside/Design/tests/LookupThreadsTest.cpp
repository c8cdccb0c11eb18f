/*
 * Checks that a design lookup and the models in it stay consistent while several threads use them.
 * The tests set lock holders against timed lock attempts, writers against readers, and the
 * background update thread against writers that hold the lock. While threads run, only values that
 * some thread could have left are accepted; exact counts and final states are compared after the
 * joins. Holder and WaitFor handle the timing: the first makes sure a lock is held before the test
 * goes on, the second polls for results that no join can mark.
 */
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Threads/Thread.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace KALTO;

namespace
{
using namespace std::chrono_literals;

/// Runs f on another thread that holds a lock from hold() until released.
template <class Lock> struct Holder
{
    // Returns only after the new thread has reported through taken, so the lock is already held
    // when the test's next statement runs.
    template <class Take>
    explicit Holder(Take take)
        : thread(
              [this, take]
              {
                  // The lock is a local of this thread, so the thread that took it is also the one
                  // that gives it up, once release is set.
                  Lock lock = take();
                  taken.set_value(lock.isLocked());
                  release.get_future().wait();
              })
    {
        EXPECT_TRUE(taken.get_future().get());
    }
    ~Holder()
    {
        // Must come before the join: the thread waits for this promise and would otherwise never
        // end.
        release.set_value();
        thread.join();
    }
    // Both promises stand before the thread because members are built in declaration order and the
    // thread uses them as soon as it starts.
    std::promise<bool> taken;
    std::promise<void> release;
    std::thread thread;
};

// Polls about once a millisecond and returns false after ten seconds, so a condition that never
// comes true fails a test instead of hanging it.
template <class Predicate> bool WaitFor(Predicate done)
{
    auto const until = std::chrono::steady_clock::now() + 10s;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
} // namespace

TEST(DesignThreads, TimedLocksGiveUpAgainstOtherThreads)
{
    DesignObjectLookup lookup;
    {
        Holder<RLock> reader([&] { return lookup.readLock(); });
        auto const start = std::chrono::steady_clock::now();
        WLock writer = lookup.tryWriteLock(10);
        EXPECT_FALSE(writer.isLocked());
        // The bound lies a little under the 10 asked for, which leaves room for clock rounding but
        // still shows that the attempt waited.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 9ms);
        // Other readers still get in.
        EXPECT_TRUE(lookup.tryReadLock(10).isLocked());
    }
    {
        // The reader's Holder was joined at the end of its block, so nothing competes with this
        // write lock.
        Holder<WLock> writer([&] { return lookup.writeLock(); });
        EXPECT_FALSE(lookup.tryReadLock(10).isLocked());
        EXPECT_FALSE(lookup.tryWriteLock(10).isLocked());
    }
    EXPECT_TRUE(lookup.tryWriteLock(10).isLocked());
}

TEST(DesignThreads, StatusAndMetaDataWrittenWhileRead)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Workflow"));
    Model action = scene.createChild();
    lookup.addScene(scene, false);
    // The two colours differ in red, green and blue, so a half-written mix such as (0, 255, 254)
    // matches neither and is noticed.
    RGBColor const pending(255, 255, 254);
    RGBColor const valid(0, 200, 0);
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                action.setProperty(52, i % 2 ? valid : pending);
                action.setProperty(26, i % 2 == 0);
                action.setMetaData("variables", i % 2 ? String("a=1") : String("b=2"));
                action.updateModifiedTime(Time::SystemTime());
            }
            done = true;
        });
    int reads = 0;
    // Reads for as long as the worker writes, and at least 100 times even if the worker finishes
    // early.
    while (!done || reads < 100)
    {
        RGBColor status = action.getProperty<RGBColor>(52);
        // Zero alpha is accepted for a read that comes before the first write.
        EXPECT_TRUE(status == pending || status == valid || status.a == 0);
        String const text = action.metaData("variables").value();
        EXPECT_TRUE(text.isEmpty() || text == "a=1" || text == "b=2");
        (void)scene.getDescModifiedTime(true);
        (void)action.getProperty<bool>(26);
        ++reads;
    }
    worker.join();
    // The last pass has i = 1999, which is odd, so valid is the colour that remains.
    EXPECT_EQ(action.getProperty<RGBColor>(52), valid);
}

TEST(DesignThreads, ChildrenMadeOnSeveralThreads)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    lookup.addScene(scene, false);
    Model parent = scene.createChild();
    auto make = [&]
    {
        for (int i = 0; i < 200; ++i)
        {
            Model child = parent.createChild(0);
            child.updateModifiedTime(Time::SystemTime());
            EXPECT_TRUE(lookup.hasModelID(child.uuid()));
        }
    };
    std::thread first(make);
    std::thread second(make);
    std::thread reader(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                // Held for the whole walk over the children and taken anew for each pass, so the
                // two makers get their turn in between.
                RLock lock = lookup.readLock();
                for (Model const& child : parent.getChildren())
                    EXPECT_TRUE(child.isValid());
            }
        });
    first.join();
    second.join();
    reader.join();
    // Two threads add 200 children each; an insertion lost between them would make the count
    // smaller.
    EXPECT_EQ(parent.childCount(), 400u);
    // The scene, the parent and the children.
    EXPECT_EQ(lookup.getModelIDsByType("model").size(), 402u);
}

TEST(DesignThreads, ParentReleasedWhileAChildLooksUp)
{
    for (int round = 0; round < 50; ++round)
    {
        Model parent = Model::Create();
        Model child = parent.createChild();
        std::promise<void> go;
        // The looker waits on this future, so its lookups start close to the moment the parent is
        // dropped and not while the thread is still being set up.
        std::shared_future<void> start = go.get_future().share();
        std::thread looker(
            [child, start]
            {
                start.wait();
                for (int i = 0; i < 200; ++i)
                {
                    // While up is valid it keeps the parent alive, so the child count must still
                    // be 1 even if the test has already let go of its own reference.
                    Model up = child.getParent();
                    if (up.isValid())
                    {
                        EXPECT_EQ(up.childCount(), 1u);
                    }
                }
            });
        go.set_value();
        parent = Model();
        looker.join();
        // The looker has ended and its last up with it, so nothing owns the parent any more.
        EXPECT_FALSE(child.getParent().isValid());
    }
}

namespace
{
/// Fails on its first two updates, then counts.
class FailingLookup : public DesignObjectLookup
{
  public:
    // Stops the thread while this class is still whole; later, calls would be destroyed and update
    // would no longer reach this override.
    ~FailingLookup() override { stopUpdateThread(); }
    void update(Time const& time, std::function<void()> const& service) override
    {
        int const call = ++calls;
        if (call == 1)
            throw Exception("first update failed");
        if (call == 2)
            throw std::runtime_error("second update failed");
        DesignObjectLookup::update(time, service);
    }
    std::atomic<int> calls{0};
};
} // namespace

TEST(DesignThreads, DeletedMarksRacingEndAsTheRecordsSay)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Site"));
    Model parent = scene.createChild();
    Model child = parent.createChild();
    // Added after its descendants exist, so the lookup has to take in the whole tree at once.
    lookup.addScene(scene, false);
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                // A deleted parent always has a deleted child: each record's mark is read whole.
                Model const found = lookup.model(child.uuid());
                (void)lookup.hasModelID(parent.uuid());
                if (found.isValid())
                {
                    EXPECT_EQ(found, child);
                }
                answers.fetch_add(1);
            }
        });
    // Marks set on the record and through the lookup, with opposite values, at once.
    std::thread direct(
        [&]
        {
            for (int i = 0; i < 200; ++i)
                parent.record()->markSubtree(i % 2 == 0, false);
        });
    for (int i = 0; i < 200; ++i)
    {
        if (i % 2 == 0)
            lookup.restoreModel(parent.uuid());
        else
            lookup.deleteObject(parent.uuid());
    }
    direct.join();
    // Both marking loops may be over before the reader first runs, so wait for at least one answer
    // before stopping it.
    EXPECT_TRUE(WaitFor([&] { return answers.load() > 0; }));
    stop.store(true);
    reader.join();
    for (Model const& model : {parent, child})
    {
        // Which side marks last is left to chance. The record's own mark is therefore the
        // reference, and the lookup has to agree with it for parent and child alike.
        bool const deleted = model.record()->isDeleted();
        EXPECT_EQ(lookup.hasModelID(model.uuid()), !deleted);
        EXPECT_EQ(lookup.model(model.uuid()).isValid(), !deleted);
    }
}

TEST(DesignThreads, UpdateThreadReportsErrorsAndGoesOn)
{
    FailingLookup lookup;
    std::atomic<int> errors{0};
    std::atomic<bool> native{false};
    lookup.startUpdateThread(TimeSpan(0.001),
                             [&](Exception const& error)
                             {
                                 ++errors;
                                 if (error.title().englishTranslation() == "Native Exception" ||
                                     error.title().translation() == "Native Exception")
                                     native = true;
                             });
    ASSERT_NE(lookup.updateThread(), nullptr);
    // Five calls mean the two failures and at least two completed updates after them, so both
    // errors have been reported by then.
    EXPECT_TRUE(WaitFor([&] { return lookup.calls >= 5; }));
    EXPECT_EQ(errors, 2);
    EXPECT_TRUE(native);

    // A second call changes the period; a period that is not positive stops the thread.
    lookup.startUpdateThread(TimeSpan(3600.0), {});
    // Gives an update that is already under way time to finish before the calls are counted.
    std::this_thread::sleep_for(20ms);
    int const settled = lookup.calls;
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(lookup.calls - settled, 1);
    lookup.startUpdateThread(TimeSpan(0.0), {});
    EXPECT_FALSE(lookup.updateThread()->isRunning());
    int const stopped = lookup.calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(lookup.calls, stopped);
    lookup.startUpdateThread(TimeSpan(), {});
    EXPECT_FALSE(lookup.updateThread()->isRunning());
}

TEST(DesignThreads, UpdateThreadAgainstWriters)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("Project"));
    lookup.addScene(scene, false);
    lookup.setActiveProject(scene.uuid());
    lookup.startUpdateThread(TimeSpan(0.001), {});
    auto work = [&]
    {
        for (int i = 0; i < 100; ++i)
        {
            WLock lock = lookup.writeLock();
            Model model = scene.createChild();
            model.setProperty(52, RGBColor(1, 2, 3));
            model.updateModifiedTime(Time::SystemTime());
            if (i % 10 == 0)
                lookup.deleteObject(model.uuid());
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_TRUE(WaitFor([&] { return lookup.autoSaveRequestTime() > Time(0); }));
    EXPECT_TRUE(WaitFor(
        [&]
        {
            // Taken inside the predicate, so the lock is free again while WaitFor sleeps and the
            // update thread can get in.
            RLock lock = lookup.readLock();
            return lookup.change_time.get() > Time(0);
        }));
    lookup.stopUpdateThread();
    EXPECT_FALSE(lookup.updateThread()->isRunning());
    // Each thread makes 100 children and deletes those with i = 0, 10, ... 90, which leaves 2 *
    // (100 - 10) = 180.
    EXPECT_EQ(scene.childCount(), 180u);
}
