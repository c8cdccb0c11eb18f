/*
 * Exercises the DesignCommandManager through small test commands that record what they did. A
 * command reaches the manager by postCommand, which queues it until runQueued, or by runCommand,
 * which runs it at once; undo and redo then move whole steps back and forth and return the ids
 * that ran. The tests compare those ids, the journal entries and the manager's texts with what is
 * expected. Commands sharing a valid time stamp form one step, so the stamps passed to the helper
 * decide how the history is cut. The later tests add threads, to check locking, asynchronous runs
 * and posting while the queue is being worked off.
 */
#include "Outside/Design/Commands/DesignCommandManager.h"

#include "Base/Errors/Exception.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Commands/CommandLockObject.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
/// What the test commands did, in order: "+name" forward, "-name" undo.
struct Journal
{
    // Guards entries, so that a command may write from another thread than the one that reads the
    // journal.
    std::mutex mutex;
    std::vector<std::string> entries;

    void add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(std::move(entry));
    }
    // Hands out the entries and leaves the journal empty, because move construction empties the
    // source vector. An expectation on take() therefore covers just what happened since the
    // previous take().
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(entries);
    }
};

class JournalCommand : public DesignCommand
{
  public:
    JournalCommand(Journal& journal, std::string label) : m_journal(journal), m_label(std::move(label)) {}

    void execute(DesignObjectLookup*) override
    {
        // The check comes before the journal entry, so a failing run leaves no trace in the
        // journal, whether it goes forward or back.
        if (fail)
            throw Exception(TranslatedString("Command Failed"));
        m_journal.add((is_undo ? "-" : "+") + m_label);
    }
    TranslatedString name() const override { return TranslatedString(String(m_label.c_str())); }

    // Public so that a test can let the first run succeed and make a later undo of the same
    // command fail.
    bool fail = false;

  private:
    Journal& m_journal;
    std::string m_label;
};

/// Combines with later commands of the same key; the older takes the newer value.
class ValueCommand : public DesignCommand
{
  public:
    // Inside the parentheses the names mean the parameters, not the members of the same name. The
    // target is shared with the test, which reads the result there.
    ValueCommand(std::string key, int value, std::shared_ptr<int> target)
        : key(std::move(key)), value(value), m_target(std::move(target))
    {
    }

    void execute(DesignObjectLookup*) override
    {
        if (!is_undo)
        {
            // The old value is saved on the first forward run alone. When a combined command runs
            // again, the target already holds its earlier value: with 1 as the start, runs to 3
            // and then 4 must still undo to 1, not to 3.
            if (!m_kept)
                m_old = *m_target;
            m_kept = true;
            *m_target = value;
        }
        else
        {
            *m_target = m_old;
        }
        // Counts forward and undo runs alike, which lets a test tell a command that ran twice from
        // one that was absorbed and never ran.
        ++runs;
    }
    bool canCombineWith(DesignCommand const& other) const override
    {
        // A command of another type gives null here and is refused. Both sides must have the
        // combinable flag set, so either one can prevent the merge.
        auto const* same = dynamic_cast<ValueCommand const*>(&other);
        return same && combinable && same->combinable && same->key == key;
    }
    // The unchecked cast relies on canCombineWith having accepted the other command first. Only
    // the value is taken over; the saved old value stays, so undo goes back to before the first of
    // the merged commands.
    void combineWith(DesignCommand const& other) override { value = static_cast<ValueCommand const&>(other).value; }
    TranslatedString name() const override { return TranslatedString("Set Value"); }

    std::string key;
    int value;
    int runs = 0;

  private:
    std::shared_ptr<int> m_target;
    int m_old = 0;
    bool m_kept = false;
};

/// Waits inside execute until released, so tests can act while a command runs.
class GateCommand : public DesignCommand
{
  public:
    void execute(DesignObjectLookup*) override
    {
        // Waiting releases the mutex, which is what lets waitEntered and open get in while the
        // command is held here. The predicate covers spurious wakeups and an open() that came
        // before the command started. Since m_open is not reset, a second run would pass straight
        // through.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_signal.notify_all();
        m_signal.wait(lock, [this] { return m_open; });
    }
    TranslatedString name() const override { return TranslatedString("Gate"); }

    void waitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_signal.wait(lock, [this] { return m_entered; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_signal.notify_all();
    }

  private:
    std::mutex m_mutex;
    // Serves both conditions, entered and open, so the notifications go to all waiters and each
    // waiter checks its own flag.
    std::condition_variable m_signal;
    bool m_entered = false;
    bool m_open = false;
};

// Without a stamp argument the command gets a default Time, which does not group with its
// neighbours. Give two commands the same non-zero stamp to make them one step.
DynamicPointer<DesignCommand> Journaled(Journal& journal, std::string label, Time stamp = Time())
{
    auto* command = new JournalCommand(journal, std::move(label));
    command->time_stamp = stamp;
    return DynamicPointer<DesignCommand>(command);
}

// Readers copy the texts under the lock and translate their copy: translating fills a cache in the value.
String CurrentText(DesignCommandManager& manager)
{
    TranslatedString copy;
    {
        // The inner block ends the read lock before the translation below, so the cache is filled
        // in the private copy and not in the value that other readers share.
        RLock lock = manager.commandReadLock();
        copy = manager.currentCommand().get();
    }
    return copy.translation();
}

String StatusText(DesignCommandManager& manager)
{
    TranslatedString copy;
    {
        RLock lock = manager.commandReadLock();
        copy = manager.statusText().get();
    }
    return copy.translation();
}

std::vector<std::string> Strings(std::initializer_list<char const*> texts)
{
    return std::vector<std::string>(texts.begin(), texts.end());
}
} // namespace

TEST(DesignCommandManager, PostedCommandsRunInOrderAndUndoRedoWholeSteps)
{
    Journal journal;
    DesignCommandManager manager(nullptr);
    auto a = Journaled(journal, "a", Time(100));
    auto b = Journaled(journal, "b", Time(100));
    auto c = Journaled(journal, "c", Time(200));
    manager.postCommand(a);
    manager.postCommand(b);
    manager.postCommand(c);
    // Posting only queues: nothing has run and there is nothing to undo, yet the manager already
    // knows the command by its id.
    EXPECT_TRUE(journal.take().empty());
    EXPECT_TRUE(manager.hasCommand(b->id));
    EXPECT_FALSE(manager.canUndo());

    int services = 0;
    // The callback is called while the queue is worked off, here once for each of the three
    // synchronous commands.
    manager.runQueued([&] { ++services; });
    EXPECT_EQ(journal.take(), Strings({"+a", "+b", "+c"}));
    EXPECT_EQ(services, 3);
    EXPECT_TRUE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());

    // a and b share a time stamp: one step.
    Buffer<UUID> ran = manager.undo();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], c->id);
    ran = manager.undo();
    ASSERT_EQ(ran.size(), 2u);
    // Within a step, undo runs the commands backwards, b before a, so that each one finds the
    // state it left behind. Redo below uses the original order again.
    EXPECT_EQ(ran[0], b->id);
    EXPECT_EQ(ran[1], a->id);
    EXPECT_EQ(journal.take(), Strings({"-c", "-b", "-a"}));
    EXPECT_FALSE(manager.canUndo());
    EXPECT_TRUE(manager.canRedo());
    EXPECT_TRUE(manager.undo().isEmpty());

    ran = manager.redo();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], a->id);
    EXPECT_EQ(journal.take(), Strings({"+a", "+b"}));
    EXPECT_TRUE(manager.canRedo());

    // A new command drops the redo steps.
    manager.runCommand(Journaled(journal, "d", Time(300)));
    EXPECT_FALSE(manager.canRedo());
    EXPECT_FALSE(manager.hasCommand(c->id));
    EXPECT_TRUE(manager.redo().isEmpty());
    // Two undos are enough for three commands: the first takes back d, the second the joint step
    // of b and a.
    manager.undo();
    manager.undo();
    EXPECT_EQ(journal.take(), Strings({"+d", "-d", "-b", "-a"}));
}

TEST(DesignCommandManager, ACommandThatIsNoEditRunsOutsideTheHistory)
{
    // The rule must hold on both paths into the manager, through the queue and directly.
    for (bool posted : {true, false})
    {
        SCOPED_TRACE(posted ? "posted" : "run at once");
        Journal journal;
        DesignCommandManager manager(nullptr);
        manager.runCommand(Journaled(journal, "a", Time(100)));
        manager.runCommand(Journaled(journal, "b", Time(200)));
        manager.undo();
        EXPECT_EQ(journal.take(), Strings({"+a", "+b", "-b"}));

        // Same stamp as a: it must not join a's step either.
        DynamicPointer<DesignCommand> view_state = Journaled(journal, "row", Time(100));
        view_state->undoable = false;
        if (posted)
        {
            manager.postCommand(view_state);
            manager.runQueued({});
        }
        else
            manager.runCommand(view_state);
        EXPECT_EQ(journal.take(), Strings({"+row"}));
        // Once run, the command is not held by the manager, so its id is unknown again.
        EXPECT_FALSE(manager.hasCommand(view_state->id));
        // The redo step of b is still there, and Undo takes back a, the user's last edit.
        EXPECT_TRUE(manager.canRedo());
        Buffer<UUID> const undone = manager.undo();
        // One id shows that the command stayed out of a's step; had the equal stamp of 100 joined
        // them, two ids would come back.
        EXPECT_EQ(undone.size(), 1u);
        EXPECT_EQ(journal.take(), Strings({"-a"}));
        manager.redo();
        manager.redo();
        EXPECT_EQ(journal.take(), Strings({"+a", "+b"}));
        EXPECT_FALSE(manager.canRedo());
    }
}

TEST(DesignCommandManager, GroupingNeedsEqualValidStampsAndBothFlags)
{
    struct Case
    {
        Time first;
        Time second;
        bool second_groupable;
        unsigned steps;
    } const cases[] = {
        {Time(5), Time(5), true, 1},  // one user action
        {Time(5), Time(6), true, 2},  // two actions
        {Time(), Time(), true, 2},    // never stamped
        {Time(0), Time(0), true, 2},  // stamped zero
        {Time(5), Time(5), false, 2}, // a command that is always its own step
    };
    // Each case runs two commands and counts how many undo calls give ids before one comes back
    // empty. Clearing the groupable flag on the second command alone is enough to split equal
    // stamps.
    for (Case const& c : cases)
    {
        Journal journal;
        DesignCommandManager manager(nullptr);
        manager.runCommand(Journaled(journal, "a", c.first));
        auto second = Journaled(journal, "b", c.second);
        second->groupable = c.second_groupable;
        manager.runCommand(second);
        unsigned steps = 0;
        while (!manager.undo().isEmpty())
            ++steps;
        EXPECT_EQ(steps, c.steps) << c.first.time() << " " << c.second.time();
    }
}

TEST(DesignCommandManager, HistoryKeepsAFixedNumberOfSteps)
{
    Journal journal;
    DesignCommandManager manager(nullptr);
    std::vector<UUID> ids;
    // The stamps 1000, 1001 and so on all differ, so each command is a step of its own and the
    // limit is passed by exactly five steps. Commands 0 to 4 fall out, which makes command 5 the
    // last one undone.
    for (unsigned i = 0; i < DesignCommandManager::MaxUndoSteps + 5; ++i)
    {
        auto command = Journaled(journal, std::to_string(i), Time(1000 + i));
        ids.push_back(command->id);
        manager.runCommand(command);
    }
    unsigned steps = 0;
    while (!manager.undo().isEmpty())
        ++steps;
    EXPECT_EQ(steps, DesignCommandManager::MaxUndoSteps);
    // The oldest went first, and are no longer known; the undone ones wait as redo steps.
    EXPECT_EQ(journal.take().back(), "-5");
    for (unsigned i = 0; i < ids.size(); ++i)
        EXPECT_EQ(manager.hasCommand(ids[i]), i >= 5) << i;
    // Every step has been undone by now, so this shows that clearing also drops the redo steps.
    manager.clearHistory();
    EXPECT_FALSE(manager.hasCommand(ids.back()));
}

TEST(DesignCommandManager, LaterPostsCombineIntoTheNewestCommand)
{
    auto target = std::make_shared<int>(1);
    DesignCommandManager manager(nullptr);
    DynamicPointer<DesignCommand> first(new ValueCommand("v", 2, target));
    DynamicPointer<DesignCommand> second(new ValueCommand("v", 3, target));
    DynamicPointer<DesignCommand> third(new ValueCommand("v", 4, target));
    // Copied before posting, because the merge gives the absorbed command the id of the one that
    // took it in.
    UUID const second_id = second->id;
    manager.postCommand(first);
    manager.postCommand(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_FALSE(manager.hasCommand(second_id));
    manager.runQueued({});
    EXPECT_EQ(*target, 3);

    // After the run the newest command takes the value over and runs again, still one step.
    manager.postCommand(third);
    EXPECT_EQ(third->id, first->id);
    manager.runQueued({});
    EXPECT_EQ(*target, 4);
    // The first command ran once per runQueued call, with 3 and then with 4. The second was merged
    // while still queued, so its own execute was not called.
    EXPECT_EQ(static_cast<ValueCommand&>(*first).runs, 2);
    EXPECT_EQ(static_cast<ValueCommand&>(*second).runs, 0);

    Buffer<UUID> ran = manager.undo();
    ASSERT_EQ(ran.size(), 1u);
    // Back to 1, the value before the first run, as the merged command kept its original old
    // value.
    EXPECT_EQ(*target, 1);
    EXPECT_FALSE(manager.canUndo());
    manager.redo();
    EXPECT_EQ(*target, 4);

    // A command that may not combine, or of another key, stays separate.
    DynamicPointer<DesignCommand> other(new ValueCommand("w", 9, target));
    DynamicPointer<DesignCommand> fixed(new ValueCommand("w", 8, target));
    // Has the same key as the command posted just before it, so the cleared flag is the only thing
    // that keeps the two apart.
    fixed->combinable = false;
    manager.postCommand(other);
    manager.postCommand(fixed);
    EXPECT_NE(other->id, first->id);
    EXPECT_NE(fixed->id, other->id);
}

TEST(DesignCommandManager, PostingAHeldCommandRunsItAgain)
{
    Journal journal;
    DesignCommandManager manager(nullptr);
    auto a = Journaled(journal, "a", Time(1));
    manager.postCommand(a);
    manager.runQueued({});
    manager.undo();
    // The command is held as a redo step at this point. Posting it moves it back to the queue, and
    // after the run it is in the history once: a single undo empties the history and no redo step
    // is left over.
    manager.postCommand(a);
    EXPECT_TRUE(manager.hasCommand(a->id));
    manager.runQueued({});
    EXPECT_EQ(journal.take(), Strings({"+a", "-a", "+a"}));
    EXPECT_TRUE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    manager.undo();
    EXPECT_FALSE(manager.canUndo());
}

TEST(DesignCommandManager, AFailingCommandIsNotKeptAndTheQueueGoesOn)
{
    Journal journal;
    DesignCommandManager manager(nullptr);
    auto bad = Journaled(journal, "bad", Time(1));
    static_cast<JournalCommand&>(*bad).fail = true;
    manager.postCommand(bad);
    manager.postCommand(Journaled(journal, "next", Time(2)));
    // The exception leaves runQueued at the failing command, with "next" still waiting. A caller
    // has to call runQueued again to go on with the rest, as happens below.
    EXPECT_THROW(manager.runQueued({}), Exception);
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.hasCommand(bad->id));
    // The text of the running command must be cleared on the way out of an exception too, or the
    // failed command would appear to be still running.
    EXPECT_EQ(CurrentText(manager), String());
    manager.runQueued({});
    EXPECT_EQ(journal.take(), Strings({"+next"}));

    static_cast<JournalCommand&>(*bad).fail = true;
    EXPECT_THROW(manager.runCommand(bad), Exception);
    EXPECT_EQ(CurrentText(manager), String());
    // A step whose undo fails is dropped.
    auto undo_fails = Journaled(journal, "u", Time(3));
    manager.runCommand(undo_fails);
    static_cast<JournalCommand&>(*undo_fails).fail = true;
    EXPECT_THROW(manager.undo(), Exception);
    EXPECT_FALSE(manager.hasCommand(undo_fails->id));
    // Only the failing step is lost; the step of "next" below it can still be undone.
    EXPECT_TRUE(manager.canUndo());
    EXPECT_EQ(CurrentText(manager), String());
}

TEST(DesignCommandManager, FinishHandlerSeesEveryRun)
{
    Journal journal;
    DesignCommandManager manager(nullptr);
    std::vector<UUID> finished;
    manager.setFinishHandler([&](DynamicPointer<DesignCommand> const& command) { finished.push_back(command->id); });
    auto a = Journaled(journal, "a", Time(1));
    manager.postCommand(a);
    manager.runQueued({});
    manager.undo();
    manager.redo();
    // The handler is told about the forward run, the undo and the redo, so one command is reported
    // three times.
    ASSERT_EQ(finished.size(), 3u);
    EXPECT_EQ(finished[2], a->id);
}

TEST(DesignCommandManager, TextsFollowTheRunningCommandAndListenersAreToldOutsideTheLock)
{
    DesignCommandManager manager(nullptr);
    std::vector<std::string> seen;
    std::vector<std::string> status_seen;
    BasicResourceListener listener(
        [&]
        {
            // The lock is free when listeners are told: a write lock can be had from here.
            WLock lock(static_cast<void const*>(&manager));
            seen.push_back(manager.currentCommand().get().translation().c_str());
        });
    listener.setOwnedByHolder(true);
    BasicResourceListener status_listener([&] { status_seen.push_back(StatusText(manager).c_str()); });
    status_listener.setOwnedByHolder(true);
    manager.currentCommand().addListener(&listener, true);
    manager.statusText().addListener(&status_listener, true);

    class StatusCommand : public DesignCommand
    {
      public:
        explicit StatusCommand(DesignCommandManager& manager) : m_manager(manager) {}
        void execute(DesignObjectLookup*) override
        {
            // Reads the text from within execute, so the manager must already have published the
            // name and must let the read lock be taken while a command runs.
            text_inside = CurrentText(m_manager).c_str();
            m_manager.setStatusText(TranslatedString("Halfway"));
        }
        TranslatedString name() const override { return TranslatedString("Status Work"); }
        std::string text_inside;

      private:
        DesignCommandManager& m_manager;
    };
    // The raw pointer gives access to text_inside after the run; the DynamicPointer below keeps
    // the object alive until then.
    auto* raw = new StatusCommand(manager);
    DynamicPointer<DesignCommand> command(raw);
    manager.postCommand(command);
    EXPECT_EQ(CurrentText(manager), String());
    manager.runQueued({});
    EXPECT_EQ(raw->text_inside, "Status Work");
    // Two notifications: the name when the command starts and the empty text when it ends. The
    // status text goes the same way, from "Halfway" back to empty, without the command resetting
    // it.
    EXPECT_EQ(seen, Strings({"Status Work", ""}));
    EXPECT_EQ(status_seen, Strings({"Halfway", ""}));
    EXPECT_EQ(StatusText(manager), String());
}

TEST(DesignCommandManager, CommandLockHoldsBackQueueAndHistory)
{
    Journal journal;
    DesignCommandManager manager(nullptr);
    manager.runCommand(Journaled(journal, "old", Time(1)));
    {
        CommandLockObject lock(manager, TranslatedString("Reading project.kto"));
        // Constructing the object does not lock; lock() has to be called and its result checked
        // with isLocked(), since it can be refused.
        EXPECT_FALSE(lock.isLocked());
        lock.lock();
        ASSERT_TRUE(lock.isLocked());
        EXPECT_TRUE(manager.isCommandLocked());
        EXPECT_EQ(CurrentText(manager), String("Reading project.kto"));

        CommandLockObject second(manager, TranslatedString("Other"));
        // A second lock is refused at once instead of waiting. Waiting would hang here, as the
        // first lock is held by the same thread.
        second.lock();
        EXPECT_FALSE(second.isLocked());

        manager.postCommand(Journaled(journal, "queued", Time(2)));
        manager.runQueued({});
        // The step of "old" is still in the history, but undo is reported as unavailable and does
        // nothing while the lock is held. It becomes available again after the release.
        EXPECT_FALSE(manager.canUndo());
        EXPECT_TRUE(manager.undo().isEmpty());
        EXPECT_EQ(journal.take(), Strings({"+old"}));

        // runCommand is not held back.
        manager.runCommand(Journaled(journal, "now", Time(3)));
        EXPECT_EQ(journal.take(), Strings({"+now"}));
        // When the command ends, the text returns to that of the lock, not to empty.
        EXPECT_EQ(CurrentText(manager), String("Reading project.kto"));
    }
    // Leaving the block released the lock through its destructor, and the command queued meanwhile
    // can now run.
    EXPECT_FALSE(manager.isCommandLocked());
    EXPECT_EQ(CurrentText(manager), String());
    manager.runQueued({});
    EXPECT_EQ(journal.take(), Strings({"+queued"}));

    CommandLockObject lock(manager, TranslatedString("Writing"));
    lock.lock();
    lock.unlock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(manager.canUndo());
}

TEST(DesignCommandManager, LockDuringARunningCommandFails)
{
    DesignCommandManager manager(nullptr);
    auto* gate = new GateCommand();
    DynamicPointer<DesignCommand> command(gate);
    manager.postCommand(command);
    std::thread runner([&] { manager.runQueued({}); });
    // Makes sure the command is inside execute before the lock is tried; otherwise the lock could
    // win the race and the test would prove nothing.
    gate->waitEntered();
    CommandLockObject lock(manager, TranslatedString("Reading"));
    // Must return without waiting for the running command: the gate is opened further down by this
    // same thread. The refused lock also leaves the command's text in place.
    lock.lock();
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(CurrentText(manager), String("Gate"));
    gate->open();
    // After the join runQueued has returned, so no command is running and the second attempt
    // succeeds.
    runner.join();
    lock.lock();
    EXPECT_TRUE(lock.isLocked());
}

TEST(DesignCommandManager, AsynchronousCommandRunsOnItsOwnThreadWhileTheQueueWaits)
{
    class AsyncCommand : public DesignCommand
    {
      public:
        void execute(DesignObjectLookup*) override
        {
            thread = std::this_thread::get_id();
            // Keeps the command busy long enough for the calling thread to be seen serving its
            // callback while it waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (fail)
                throw Exception(TranslatedString("Async Failure"));
        }
        bool isAsyncExecution() const override { return true; }
        TranslatedString name() const override { return TranslatedString("Async"); }
        std::thread::id thread;
        bool fail = false;
    };
    Journal journal;
    DesignCommandManager manager(nullptr);
    auto* async = new AsyncCommand();
    manager.postCommand(DynamicPointer<DesignCommand>(async));
    manager.postCommand(Journaled(journal, "after", Time(1)));
    std::atomic<int> services{0};
    manager.runQueued([&] { ++services; });
    // The pointer given to postCommand was a temporary, so this read relies on the manager still
    // holding the command in its history.
    EXPECT_NE(async->thread, std::this_thread::get_id());
    // A lower bound, since the number of calls made during the wait depends on timing.
    EXPECT_GE(services.load(), 2);
    EXPECT_EQ(journal.take(), Strings({"+after"}));

    auto* failing = new AsyncCommand();
    failing->fail = true;
    // An exception thrown by an asynchronous command must reach the caller of runCommand, just as
    // one from a synchronous command does.
    EXPECT_THROW(manager.runCommand(DynamicPointer<DesignCommand>(failing)), Exception);
}

TEST(DesignCommandManager, ClearingTheHistoryDropsTheRunningCommandToo)
{
    class ClearingCommand : public DesignCommand
    {
      public:
        explicit ClearingCommand(DesignCommandManager& manager) : m_manager(manager) {}
        // Clears the history while this command is itself running, before it has been added as a
        // step.
        void execute(DesignObjectLookup*) override { m_manager.clearHistory(); }
        TranslatedString name() const override { return TranslatedString("Clear"); }

      private:
        DesignCommandManager& m_manager;
    };
    Journal journal;
    DesignCommandManager manager(nullptr);
    manager.runCommand(Journaled(journal, "a", Time(1)));
    manager.undo();
    manager.runCommand(Journaled(journal, "b", Time(2)));
    DynamicPointer<DesignCommand> clear(new ClearingCommand(manager));
    manager.postCommand(clear);
    manager.runQueued({});
    // Neither b nor the clearing command may be left: the manager must not add the running command
    // to the history after its execute has emptied it.
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_FALSE(manager.hasCommand(clear->id));
}

TEST(DesignCommandManager, ThreadsPostWhileTheQueueRuns)
{
    constexpr int threads = 4;
    constexpr int per_thread = 200;
    DesignCommandManager manager(nullptr);
    std::mutex mutex;
    // Sized up front, so the outer vector does not grow while commands append to the inner ones.
    std::vector<std::vector<int>> order(threads);
    std::atomic<int> running{0};
    std::atomic<bool> overlap{false};
    std::atomic<bool> bad_text{false};

    class OrderCommand : public DesignCommand
    {
      public:
        OrderCommand(int thread, int index, std::mutex& mutex, std::vector<std::vector<int>>& order,
                     std::atomic<int>& running, std::atomic<bool>& overlap, std::atomic<bool>& bad_text,
                     DesignCommandManager& manager)
            : m_thread(thread), m_index(index), m_mutex(mutex), m_order(order), m_running(running), m_overlap(overlap),
              m_bad_text(bad_text), m_manager(manager)
        {
        }
        void execute(DesignObjectLookup*) override
        {
            // fetch_add returns the count before the increment, so anything but 0 means another
            // command was inside execute at the same moment.
            if (m_running.fetch_add(1) != 0)
                m_overlap = true;
            // Stricter than the check in the reader thread: while the command runs, the text must
            // be its name and may not be empty.
            if (CurrentText(m_manager) != String("Order"))
                m_bad_text = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_order[m_thread].push_back(m_index);
            }
            m_running.fetch_sub(1);
        }
        TranslatedString name() const override { return TranslatedString("Order"); }

      private:
        int m_thread;
        int m_index;
        std::mutex& m_mutex;
        std::vector<std::vector<int>>& m_order;
        std::atomic<int>& m_running;
        std::atomic<bool>& m_overlap;
        std::atomic<bool>& m_bad_text;
        DesignCommandManager& m_manager;
    };

    std::atomic<bool> posting{true};
    std::atomic<bool> stop_reader{false};
    std::thread updater(
        [&]
        {
            while (posting.load())
                manager.runQueued({});
            // Picks up commands posted after the last pass of the loop had finished but before the
            // flag was seen to be cleared.
            manager.runQueued({});
        });
    std::thread reader(
        [&]
        {
            while (!stop_reader.load())
            {
                // The reader may look between two commands, so empty is allowed here. Any other
                // text than "Order" would be a torn or stale value.
                String const text = CurrentText(manager);
                if (!text.isEmpty() && text != String("Order"))
                    bad_text = true;
            }
        });
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
    {
        // The thread number is captured by value because the loop goes on changing it; the other
        // variables are shared and outlive the joins below.
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < per_thread; ++i)
                {
                    DynamicPointer<DesignCommand> command(
                        new OrderCommand(t, i, mutex, order, running, overlap, bad_text, manager));
                    // Gives every command its own stamp, from 1 for the first thread's first
                    // command to 800 for the last one's last. The added 1 avoids zero, which does
                    // not count as a valid stamp.
                    command->time_stamp = Time(std::uint64_t(t * per_thread + i + 1));
                    manager.postCommand(command);
                }
            });
    }
    for (std::thread& poster : posters)
        poster.join();
    // The order of shutdown matters: the posters are joined first, so the updater's final pass
    // sees every command, and the reader stops last, so it watches until the queue is done.
    posting = false;
    updater.join();
    stop_reader = true;
    reader.join();

    for (int t = 0; t < threads; ++t)
    {
        // Stops the test on a wrong count, so the loop below cannot index past the end. Order is
        // checked per posting thread only, as the threads may interleave freely.
        ASSERT_EQ(order[t].size(), std::size_t(per_thread)) << t;
        for (int i = 0; i < per_thread; ++i)
            EXPECT_EQ(order[t][i], i);
    }
    EXPECT_FALSE(overlap.load());
    EXPECT_FALSE(bad_text.load());
    EXPECT_EQ(CurrentText(manager), String());
}
