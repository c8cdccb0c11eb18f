/*
 * Checks how the object lookup calls its update targets and how sorters are registered. An update
 * runs posted commands first and then the targets in the order they were added, and the recording
 * helpers write both into one list so that the order can be compared. Removal is tested from
 * another thread while a call is running and from inside the call itself. The sorter list belongs
 * to the whole process, so its test compares relative positions and takes its sorters out again.
 */
#include "Base/Text/TranslatedString.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Lookup/DesignObjectSorter.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
using namespace std::chrono_literals;

struct RecordingTarget : DesignObjectUpdateTarget
{
    std::vector<std::string>* order = nullptr;
    char const* name = "";
    std::atomic<int> calls{0};
    DesignObjectLookup* seen = nullptr;
    void update(DesignObjectLookup* lookup, Time const&) override
    {
        seen = lookup;
        ++calls;
        // The list is optional; without one, the target still counts its calls and keeps the
        // lookup.
        if (order)
            order->push_back(name);
    }
};

struct FlagCommand : DesignCommand
{
    std::vector<std::string>* order;
    explicit FlagCommand(std::vector<std::string>* o) : order(o) {}
    void execute(DesignObjectLookup*) override { order->push_back("command"); }
    TranslatedString name() const override { return TranslatedString("flag"); }
};

struct NamedSorter : DesignObjectSorter
{
    // Each sorter object gets an identifier of its own, so removal by id hits just that one.
    UUID sorter_id = UUID::CreateUUID();
    bool accepts = true;
    UUID id() const override { return sorter_id; }
    bool canSort(DesignObject const&, DesignObject const&) const override { return accepts; }
    bool compare(DesignObject const&, DesignObject const&) const override { return true; }
};
} // namespace

TEST(DesignUpdateTargets, CalledAfterCommandsInOrderUntilRemoved)
{
    DesignObjectLookup lookup;
    std::vector<std::string> order;
    RecordingTarget first, second;
    first.order = second.order = &order;
    first.name = "first";
    second.name = "second";
    lookup.addUpdateTarget(&first);
    lookup.addUpdateTarget(&second);
    // Adding a target again and adding null are both ignored: the expected order below names each
    // target once.
    lookup.addUpdateTarget(&first);
    lookup.addUpdateTarget(nullptr);
    // Posted after the targets were added, the command still runs before them.
    lookup.postCommand(DynamicPointer<DesignCommand>(new FlagCommand(&order)));
    lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(order, (std::vector<std::string>{"command", "first", "second"}));
    EXPECT_EQ(first.seen, &lookup);

    // Nothing changed: the targets are still told.
    lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(first.calls, 2);
    lookup.removeUpdateTarget(&first);
    lookup.update(Time::SystemTime(), {});
    EXPECT_EQ(first.calls, 2);
    // The second target took part in all three updates, the first in the two before its removal.
    EXPECT_EQ(second.calls, 3);
}

TEST(DesignUpdateTargets, RemovalWaitsForARunningCallOnTheUpdateThread)
{
    struct BlockingTarget : DesignObjectUpdateTarget
    {
        std::promise<void> entered;
        std::shared_future<void> release;
        std::atomic<bool> inside{false};
        std::atomic<int> calls{0};
        void update(DesignObjectLookup*, Time const&) override
        {
            inside = true;
            // Blocks in the first call only. Later calls must pass, since setting the promise a
            // second time would throw.
            if (calls++ == 0)
            {
                entered.set_value();
                release.wait();
            }
            inside = false;
        }
    };
    DesignObjectLookup lookup;
    BlockingTarget target;
    std::promise<void> release;
    // The future has to be in place before the target is added, because the update thread may call
    // it at once.
    target.release = release.get_future().share();
    lookup.addUpdateTarget(&target);
    lookup.startUpdateThread(TimeSpan(0.001), {});
    // From here on the target is known to be inside its first call.
    target.entered.get_future().wait();

    // Starts as true, so a false result can come only from the remover thread's own reading.
    std::atomic<bool> inside_when_removed{true};
    std::thread remover(
        [&]
        {
            lookup.removeUpdateTarget(&target);
            inside_when_removed = target.inside.load();
        });
    // The removal may start before or after this release. In both cases it may return only once
    // the running call has ended, which is what makes it possible to destroy a target after
    // removing it.
    release.set_value();
    remover.join();
    EXPECT_FALSE(inside_when_removed);
    int const calls = target.calls;
    // Further updates run but no longer reach the target.
    lookup.update(Time::SystemTime(), {});
    lookup.stopUpdateThread();
    EXPECT_EQ(target.calls, calls);
}

TEST(DesignUpdateTargets, RemovingItselfFromItsOwnCallReturns)
{
    struct SelfRemoving : DesignObjectUpdateTarget
    {
        int calls = 0;
        void update(DesignObjectLookup* lookup, Time const&) override
        {
            ++calls;
            // Waiting for the running call here would mean waiting for itself, so removal from
            // within the call has to return at once.
            lookup->removeUpdateTarget(this);
        }
    };
    DesignObjectLookup lookup;
    SelfRemoving target;
    lookup.addUpdateTarget(&target);
    lookup.update(Time::SystemTime(), {});
    lookup.update(Time::SystemTime(), {});
    // Two updates but one call: the removal already holds for the next update.
    EXPECT_EQ(target.calls, 1);
}

TEST(DesignSorters, RegistrationOrderRemovalByIdAndCopies)
{
    NamedSorter a, b, c;
    DesignObjectSorterManager::AddSorter(&a);
    DesignObjectSorterManager::AddSorter(&b);
    DesignObjectSorterManager::AddSorter(&c);
    DesignObjectSorterManager::AddSorter(&a);
    Buffer<DesignObjectSorter*> const before = DesignObjectSorterManager::Sorters();
    // Gives the index of the first match, or -1 if the sorter is not listed.
    auto position = [](Buffer<DesignObjectSorter*> const& list, DesignObjectSorter* sorter)
    {
        for (std::uint32_t i = 0; i < list.size(); ++i)
            if (list[i] == sorter)
                return int(i);
        return -1;
    };
    ASSERT_GE(position(before, &a), 0);
    // Adding the first sorter again must not move it to the end, or the second would no longer
    // stand directly behind it.
    EXPECT_EQ(position(before, &b), position(before, &a) + 1);
    EXPECT_EQ(position(before, &c), position(before, &a) + 2);

    DesignObjectSorterManager::RemoveSorter(b.id());
    Buffer<DesignObjectSorter*> const after = DesignObjectSorterManager::Sorters();
    EXPECT_EQ(position(after, &b), -1);
    // The gap closes, so the third sorter moves up from two places behind the first to one.
    EXPECT_EQ(position(after, &c), position(after, &a) + 1);
    // The copy taken before is unchanged.
    EXPECT_GE(position(before, &b), 0);
    // The manager holds plain pointers to these local objects, so they must be taken out before
    // the test returns.
    DesignObjectSorterManager::RemoveSorter(a.id());
    DesignObjectSorterManager::RemoveSorter(c.id());
    EXPECT_EQ(position(DesignObjectSorterManager::Sorters(), &a), -1);
}
