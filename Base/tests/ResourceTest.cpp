/*
 * Checks how values and their listeners work together: a changed value runs a pass over its
 * listeners, while attachments are kept on both sides, as a list in the resource and as parents in
 * the listener. The tests cover when a pass starts, what happens when listeners are added,
 * removed, reentered or throw within one, and passes from several threads. Ownership matters
 * throughout: a resource that ends deletes listeners it leaves without a parent, so the tests
 * detach those on the stack by hand.
 */
#include "Base/Settings/Resource.h"

#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/String.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
// Counts its calls; an optional reaction runs inside the call.
class Counter : public ResourceListener
{
  public:
    // The optional target is raised by the destructor, so a test can still see a deletion after
    // the listener is gone.
    explicit Counter(int* deleted = nullptr) : m_deleted(deleted) {}
    ~Counter() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    void onValueChanged() override
    {
        // Counted before the reaction runs, so a call that throws is counted too.
        ++calls;
        if (reaction)
            reaction();
    }

    int calls = 0;
    std::function<void()> reaction;

  private:
    int* m_deleted;
};
} // namespace

TEST(ResourceTest, OnlyAChangeTellsTheListeners)
{
    Resource<bool> flag(false);
    Counter counter;
    // With true as the second argument the listener is attached silently; without it, attaching
    // calls the listener once.
    flag.addListener(&counter, true);
    EXPECT_EQ(counter.calls, 0);

    flag.set(false);
    EXPECT_EQ(counter.calls, 0);
    flag.set(true);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_TRUE(flag.get());
    flag.set(true, false); // forced: told although equal
    EXPECT_EQ(counter.calls, 2);

    Resource<String> text(String("a"));
    text.addListener(&counter, true);
    String next("b");
    text.set(std::move(next));
    EXPECT_EQ(text.get(), String("b"));
    EXPECT_EQ(next, String("a")); // the argument receives the old value
    EXPECT_EQ(counter.calls, 3);
    text.removeListener(&counter);
    flag.removeListener(&counter);
    EXPECT_EQ(counter.getInfoParentSize(), 0u);
}

TEST(ResourceTest, NaNIsAlwaysAChange)
{
    // NaN compares unequal even to itself, so setting it over itself counts as a change both
    // times.
    Resource<double> number(std::numeric_limits<double>::quiet_NaN());
    Counter counter;
    number.addListener(&counter, true);
    number.set(std::numeric_limits<double>::quiet_NaN());
    number.set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(counter.calls, 2);
    number.removeListener(&counter);
}

TEST(ResourceTest, AddingCallsOnceUnlessSilentAndTwiceAddedMeansTwiceCalled)
{
    Resource<int> value(1);
    Counter counter;
    EXPECT_EQ(value.addListener(&counter), &counter);
    EXPECT_EQ(counter.calls, 1);
    // The same listener is now in the list twice, and the explicit false calls it at once as the
    // default does. The next change therefore adds two calls, from 2 to 4.
    value.addListener(&counter, false);
    EXPECT_EQ(counter.calls, 2);
    value.set(2);
    EXPECT_EQ(counter.calls, 4);
    // A removal takes out one attachment, not both, so the following change adds a single call.
    value.removeListener(&counter);
    value.set(3);
    EXPECT_EQ(counter.calls, 5);
    value.removeListener(&counter);
    EXPECT_EQ(counter.getInfoParentSize(), 0u);

    // Not attached: no list changes, but the listener still hears of it.
    Resource<int> other(0);
    // The parent is entered from the listener's side alone. Removing the listener from a resource
    // it is not attached to must leave this entry untouched.
    counter.addInfoParent(&other);
    value.removeListener(&counter);
    EXPECT_EQ(counter.getInfoParentSize(), 1u);
    counter.removeInfoParent(&other);
}

TEST(ResourceTest, AListenerIsNotReenteredFromItsOwnChange)
{
    Resource<int> value(0);
    Counter setter;
    Counter other;
    // The first pass calls the setter, which sets 101 and so starts a nested pass. That one leaves
    // out the setter, still busy, and calls the other listener; then the first pass goes on and
    // calls the other again. Without the guard the setter would recurse without end.
    setter.reaction = [&] { value.set(value.get() + 100); };
    value.addListener(&setter, true);
    value.addListener(&other, true);
    value.set(1);
    EXPECT_EQ(setter.calls, 1);
    EXPECT_EQ(other.calls, 2); // once for the nested change, once for the first
    EXPECT_EQ(value.get(), 101);
    value.removeListener(&other);
    value.removeListener(&setter);
}

TEST(ResourceTest, DestroyedResourceDeletesListenersLeftWithoutParents)
{
    int deleted = 0;
    // These listeners must be on the heap because the resources delete them.
    auto* only = new Counter(&deleted);
    auto* shared = new Counter(&deleted);
    // Held by pointer so that the test can end it at a chosen point and check the count
    // afterwards.
    auto* second = new Resource<int>(0);
    {
        Resource<int> first(0);
        first.addListener(only, true);
        first.addListener(shared, true);
        second->addListener(shared, true);
    }
    // The end of the first resource deletes the listener that had no other parent. The shared one
    // loses one of two parents and lives until the second resource goes.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(shared->getInfoParentSize(), 1u);
    delete second;
    EXPECT_EQ(deleted, 2);
}

TEST(ResourceTest, ACopyTellsTheSameListeners)
{
    Resource<int> original(0);
    Counter counter;
    original.addListener(&counter, true);
    {
        // The copy takes over the attachments and enters itself as a further parent, so a change
        // of the copy reaches the counter although the original is not touched.
        Resource<int> copy(original);
        EXPECT_EQ(counter.getInfoParentSize(), 2u);
        copy.set(5);
        EXPECT_EQ(counter.calls, 1);
        copy.removeListener(&counter);
    }
    original.removeListener(&counter);
}

TEST(ResourceTest, AThrowingListenerEndsThePassButIsCalledAgainLater)
{
    Resource<int> value(0);
    Counter thrower;
    Counter after;
    // The throwing listener is attached first, so the exception leaves the pass before the second
    // listener is reached.
    thrower.reaction = [] { throw std::runtime_error("listener failed"); };
    value.addListener(&thrower, true);
    value.addListener(&after, true);
    EXPECT_THROW(value.set(1), std::runtime_error);
    EXPECT_EQ(value.get(), 1); // the new value stays
    EXPECT_EQ(after.calls, 0);
    thrower.reaction = nullptr;
    // A throw must not leave the listener marked as busy, or the guard against reentry would skip
    // it here and its count would stay at 1.
    value.set(2);
    EXPECT_EQ(thrower.calls, 2);
    EXPECT_EQ(after.calls, 1);
    value.removeListener(&after);
    value.removeListener(&thrower);
}

TEST(ResourceTest, RemovalDuringAPassCallsEveryRemainingListenerOnceAndNeverTheRemovedOne)
{
    // Each row: which listener reacts, and which one it removes.
    struct Case
    {
        int actor;
        int removed;
    };
    // The rows remove the actor itself, one before it and one after it, including both ends of the
    // list. A removal moves the later entries up, so a pass that simply counted on would miss a
    // listener or read past the end.
    for (Case const c : {Case{1, 1}, Case{1, 0}, Case{1, 2}, Case{0, 3}, Case{3, 0}, Case{2, 2}})
    {
        Resource<int> value(0);
        Counter listeners[4];
        for (Counter& listener : listeners)
            value.addListener(&listener, true);
        listeners[c.actor].reaction = [&, c]
        {
            if (listeners[c.removed].getInfoParentSize() > 0)
                value.removeListener(&listeners[c.removed]);
        };
        value.set(1);
        for (int i = 0; i < 4; ++i)
        {
            // Only a listener removed before its turn goes without a call. For actor 1, removing 2
            // gives 0 calls for 2, while removing 0 gives 1, as it was called before the removal.
            int const expected = (i == c.removed && c.removed > c.actor) ? 0 : 1;
            EXPECT_EQ(listeners[i].calls, expected) << "actor " << c.actor << " removed " << c.removed << " i " << i;
        }
        // This detaches from the listener's side and also suits the removed one, which has no
        // parent left.
        for (Counter& listener : listeners)
            listener.disconnectListener();
    }
}

TEST(ResourceTest, AListenerAddedDuringAPassIsReached)
{
    Resource<int> value(0);
    Counter adder;
    Counter late;
    adder.reaction = [&]
    {
        // Without this check each further pass would attach the late listener again. It is
        // attached silently and behind the adder, so its one call comes from the pass already
        // running.
        if (late.getInfoParentSize() == 0)
            value.addListener(&late, true);
    };
    value.addListener(&adder, true);
    value.set(1);
    EXPECT_EQ(late.calls, 1);
    late.disconnectListener();
    adder.disconnectListener();
}

TEST(ResourceTest, BasicResourceListenerCallsItsFunction)
{
    int calls = 0;
    Resource<String> text(String("a"));
    // From here on the resource owns the listener, as its only parent.
    auto* listener = new BasicResourceListener([&] { ++calls; });
    text.addListener(listener); // called at once
    text.set(String("b"));
    EXPECT_EQ(calls, 2);

    BasicResourceListener empty{std::function<void()>()};
    // Attaching calls the listener at once, and calling an empty std::function throws.
    EXPECT_THROW(text.addListener(&empty), std::bad_function_call);
    // This one is on the stack, so it must not stay attached for the resource to delete.
    text.removeListener(&empty);
    // The resource deletes the heap listener that listened only to it.
}

TEST(ResourceTest, ListenersOfSharedResourcesChangeAndNotifyFromSeveralThreads)
{
    // A pass may run on several threads at once; attachments come and go meanwhile.
    class Atomic : public ResourceListener
    {
      public:
        // Relaxed order is enough: the count guards no other data and is read after the threads
        // are joined.
        void onValueChanged() override { calls.fetch_add(1, std::memory_order_relaxed); }
        std::atomic<int> calls{0};
    };
    Resource<int> shared[2] = {Resource<int>(0), Resource<int>(0)};
    Atomic steady;
    shared[0].addListener(&steady, true);
    shared[1].addListener(&steady, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                Atomic mine;
                for (int i = 0; i < 300; ++i)
                {
                    // Threads with even and odd numbers start on different resources and swap with
                    // each step, so both lists are changed and walked while other threads use
                    // them.
                    ResourceBase& resource = shared[(t + i) % 2];
                    resource.addListener(&mine, true);
                    resource.refreshListeners();
                    // One turn in three detaches from the listener's side, the others from the
                    // resource's side, so that both ways run against each other.
                    if (i % 3 == 0)
                        mine.disconnectListener();
                    else
                        resource.removeListener(&mine);
                }
                EXPECT_EQ(mine.getInfoParentSize(), 0u);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The listeners of the threads are gone and the steady one is left in both lists.
    EXPECT_EQ(shared[0].listenerCount(), 1u);
    EXPECT_EQ(shared[1].listenerCount(), 1u);
    EXPECT_GT(steady.calls.load(), 0);
    steady.disconnectListener();
}
