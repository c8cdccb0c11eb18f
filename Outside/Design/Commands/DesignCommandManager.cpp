/*
 * Runs design commands one at a time from a queue, or at once on the caller's thread, and files
 * those that ran forward as undo steps. A posted command waits in m_queue until runQueued moves it
 * to m_running, executes it with m_lock released and lets leaveRunning file it in m_undo_steps;
 * undo and redo move whole steps between the two histories. m_run_mutex keeps the queue, undo and
 * redo from overlapping, while m_lock guards the lists, the id counts and the texts for short
 * stretches. Text changes are marked under m_lock and announced by notifyTexts once it is
 * released.
 */
#include "Outside/Design/Commands/DesignCommandManager.h"

#include "Base/Threads/RWLock.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>
#include <utility>

namespace KALTO
{
DesignCommandManager::DesignCommandManager(DesignObjectLookup* lookup)
    : m_lookup(lookup), m_lock(RWLock::getEntry(this))
{
}

DesignCommandManager::~DesignCommandManager() = default;

// --- Running -----------------------------------------------------------------------------------------

void DesignCommandManager::postCommand(DynamicPointer<DesignCommand> const& command)
{
    if (!command)
        return;
    WLock guard(*m_lock);
    // The merge candidate must be the latest change. While a command runs, the newest history
    // entry no longer is, so the history is considered only when the queue and the running list
    // are both empty.
    DesignCommand* newest = nullptr;
    bool newest_ran = false;
    if (!m_queue.empty())
    {
        newest = m_queue.back().get();
    }
    else if (m_running.isEmpty() && !m_undo_steps.isEmpty())
    {
        newest = m_undo_steps.last().last().get();
        newest_ran = true;
    }
    // Posting the same object twice queues it twice; it is not merged into itself.
    if (newest && newest != command.get() && newest->canCombineWith(*command))
    {
        newest->combineWith(*command);
        // The posted object is not queued. Sharing the id lets its poster still ask hasCommand or
        // isNewestUndo about the change.
        command->id = newest->id;
        if (newest_ran)
        {
            // The older command has already run with its former value, so the same object is
            // queued again while it stays in its step. Its id is then counted twice, and inHistory
            // later keeps leaveRunning from filing it a second time.
            m_queue.push_back(m_undo_steps.last().last());
            track(*m_queue.back());
        }
    }
    else
    {
        m_queue.push_back(command);
        track(*command);
    }
    // Stored before the write lock is released, so the count and the queue agree whenever the lock
    // is free.
    m_pending.store(m_queue.size(), std::memory_order_release);
}

// Does not take m_run_mutex, so it can run beside a queued command or from inside one; m_running
// may then hold several entries.
void DesignCommandManager::runCommand(DynamicPointer<DesignCommand> const& command)
{
    if (!command)
        return;
    std::uint64_t generation;
    {
        WLock guard(*m_lock);
        // Remembered before the run: if clearHistory raises m_generation meanwhile, say from 4 to
        // 5, leaveRunning sees the difference and does not file the command.
        generation = m_generation;
        command->is_undo = false;
        enterRunning(command);
    }
    notifyTexts();
    try
    {
        execute(*command, nullptr);
    }
    catch (...)
    {
        {
            // A failed command must still leave the running list, or its name would stay the
            // current command and takeLock would keep refusing.
            WLock guard(*m_lock);
            leaveRunning(*command, false, generation);
        }
        notifyTexts();
        throw;
    }
    {
        WLock guard(*m_lock);
        leaveRunning(*command, true, generation);
    }
    notifyTexts();
    // Comes last, when the command is filed and m_lock is released, so a handler can query the
    // history.
    finish(command);
}

void DesignCommandManager::runQueued(std::function<void()> const& service)
{
    if (m_pending.load(std::memory_order_acquire) == 0)
        return;
    // exchange returns the old value: a second thread, or a nested call from a command or from
    // service, sees true and leaves.
    if (m_draining.exchange(true, std::memory_order_acq_rel))
        return;
    // Clears the flag on every way out, exceptions included; otherwise no later call would get
    // past the exchange.
    struct Release
    {
        std::atomic<bool>& flag;
        ~Release() { flag.store(false, std::memory_order_release); }
    } release{m_draining};

    for (;;)
    {
        // Locked anew for each command, which gives an undo or redo waiting on another thread a
        // chance to get in between two of them.
        std::lock_guard<std::recursive_mutex> run(m_run_mutex);
        DynamicPointer<DesignCommand> command;
        std::uint64_t generation;
        {
            WLock guard(*m_lock);
            // Tested again under the lock, because the count read at the start may be out of date
            // by now.
            if (m_lock_owner || m_queue.empty())
                return;
            command = std::move(m_queue.front());
            m_queue.pop_front();
            // The id's count may fall to zero here and rises again in enterRunning, all under one
            // hold of the lock, so hasCommand does not see a gap.
            untrack(*command);
            m_pending.store(m_queue.size(), std::memory_order_release);
            generation = m_generation;
            command->is_undo = false;
            enterRunning(command);
        }
        notifyTexts();
        try
        {
            execute(*command, service ? &service : nullptr);
        }
        catch (...)
        {
            {
                WLock guard(*m_lock);
                leaveRunning(*command, false, generation);
            }
            notifyTexts();
            // The commands behind the failed one stay queued for the next call.
            throw;
        }
        {
            WLock guard(*m_lock);
            leaveRunning(*command, true, generation);
        }
        notifyTexts();
        finish(command);
        if (service)
            service();
    }
}

void DesignCommandManager::setFinishHandler(FinishHandler handler)
{
    m_finish = std::move(handler);
}

// Blocks until the command has ended in both cases, so callers see the same result, a return or an
// exception, whether or not a second thread was used.
void DesignCommandManager::execute(DesignCommand& command, std::function<void()> const* service)
{
    if (!command.isAsyncExecution())
    {
        command.execute(m_lookup);
        return;
    }
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    // An exception leaving a thread's function would terminate the program, so it is carried over
    // and thrown again on the calling thread.
    std::exception_ptr error;
    std::thread worker(
        [&]
        {
            try
            {
                command.execute(m_lookup);
            }
            catch (...)
            {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            done_signal.notify_all();
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!done)
        {
            if (service && *service)
            {
                // Released during service so that the worker can report its end meanwhile. That
                // signal may arrive while nobody waits, hence the second look at done afterwards.
                lock.unlock();
                try
                {
                    (*service)();
                }
                catch (...)
                {
                    // The command goes on; its own result decides this run.
                }
                lock.lock();
                if (done)
                    break;
            }
            // The time limit brings the loop back to service about every 10 ms while the command
            // runs; the signal ends the wait early.
            done_signal.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    // The worker refers to the locals above, so it must have ended before they go and before error
    // is read.
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

void DesignCommandManager::finish(DynamicPointer<DesignCommand> const& command)
{
    if (m_lookup)
        m_lookup->finishCommand(command);
    if (m_finish)
        m_finish(command);
}

// --- History -----------------------------------------------------------------------------------------

bool DesignCommandManager::Holds(Step const& step, UUID const& id)
{
    for (DynamicPointer<DesignCommand> const& command : step)
    {
        if (command->id == id)
            return true;
    }
    return false;
}

bool DesignCommandManager::hasCommand(UUID const& id) const
{
    RLock guard(*m_lock);
    return m_held.find(id) != m_held.end();
}

void DesignCommandManager::track(DesignCommand const& command)
{
    ++m_held[command.id];
}

void DesignCommandManager::untrack(DesignCommand const& command)
{
    // The entry goes only with the last use: a command that is in a step and queued again counts
    // 2, and leaving the queue brings it to 1.
    auto const entry = m_held.find(command.id);
    if (entry != m_held.end() && --entry.value() == 0)
        m_held.erase(entry);
}

void DesignCommandManager::dropOldestSteps()
{
    // Removing one step is enough because callers add one step at a time: the 101st pushes out the
    // first.
    if (m_undo_steps.size() <= MaxUndoSteps)
        return;
    for (DynamicPointer<DesignCommand> const& command : m_undo_steps.first())
        untrack(*command);
    m_undo_steps.removeAt(0);
}

void DesignCommandManager::untrackAll(Buffer<Step> const& steps)
{
    for (Step const& step : steps)
    {
        for (DynamicPointer<DesignCommand> const& command : step)
            untrack(*command);
    }
}

bool DesignCommandManager::isNewestUndo(UUID const& id) const
{
    RLock guard(*m_lock);
    return !m_undo_steps.isEmpty() && Holds(m_undo_steps.last(), id);
}

bool DesignCommandManager::inHistory(DesignCommand const* command) const
{
    // Compares addresses, not ids, since postCommand can give two objects the same id.
    for (Step const& step : m_undo_steps)
    {
        for (DynamicPointer<DesignCommand> const& held : step)
        {
            if (held.get() == command)
                return true;
        }
    }
    return false;
}

bool DesignCommandManager::canUndo() const
{
    RLock guard(*m_lock);
    return !m_lock_owner && !m_undo_steps.isEmpty();
}

bool DesignCommandManager::canRedo() const
{
    RLock guard(*m_lock);
    return !m_lock_owner && !m_redo_steps.isEmpty();
}

Buffer<UUID> DesignCommandManager::undo()
{
    std::lock_guard<std::recursive_mutex> run(m_run_mutex);
    Step step;
    std::uint64_t generation;
    {
        WLock guard(*m_lock);
        if (m_lock_owner || m_undo_steps.isEmpty())
            return {};
        step = std::move(m_undo_steps.last());
        m_undo_steps.removeLast();
        for (DynamicPointer<DesignCommand> const& command : step)
            untrack(*command);
        generation = m_generation;
        // Newest runs first: it goes last into the running list, which names the current command.
        for (DynamicPointer<DesignCommand> const& command : step)
            enterRunning(command);
    }
    notifyTexts();
    Buffer<UUID> ran;
    for (std::uint32_t i = step.size(); i-- > 0;)
    {
        DesignCommand& command = *step[i];
        command.is_undo = true;
        try
        {
            execute(command, nullptr);
        }
        catch (...)
        {
            {
                // The step is dropped: part of it may already be undone.
                WLock guard(*m_lock);
                // Commands after i have already left the running list. With three commands and a
                // failure at i = 1, j takes the values 1 and 0.
                for (std::uint32_t j = i + 1; j-- > 0;)
                    leaveRunning(*step[j], false, generation);
            }
            notifyTexts();
            throw;
        }
        {
            WLock guard(*m_lock);
            // Not kept here: filing single commands would put them back among the undo steps and
            // drop the redo steps. The step is filed whole below.
            leaveRunning(command, false, generation);
        }
        notifyTexts();
        ran.add(command.id);
        finish(step[i]);
    }
    {
        WLock guard(*m_lock);
        // If the history was cleared during the run, the step is not filed and goes with the local
        // variable.
        if (generation == m_generation)
        {
            for (DynamicPointer<DesignCommand> const& command : step)
                track(*command);
            m_redo_steps.add(std::move(step));
        }
    }
    return ran;
}

Buffer<UUID> DesignCommandManager::redo()
{
    std::lock_guard<std::recursive_mutex> run(m_run_mutex);
    Step step;
    std::uint64_t generation;
    {
        WLock guard(*m_lock);
        if (m_lock_owner || m_redo_steps.isEmpty())
            return {};
        step = std::move(m_redo_steps.last());
        m_redo_steps.removeLast();
        for (DynamicPointer<DesignCommand> const& command : step)
            untrack(*command);
        generation = m_generation;
        // Entered in reverse, so that the oldest command, which runs first, is last in the list
        // and gives the current text.
        for (std::uint32_t i = step.size(); i-- > 0;)
            enterRunning(step[i]);
    }
    notifyTexts();
    Buffer<UUID> ran;
    for (std::uint32_t i = 0; i < step.size(); ++i)
    {
        DesignCommand& command = *step[i];
        command.is_undo = false;
        try
        {
            execute(command, nullptr);
        }
        catch (...)
        {
            {
                WLock guard(*m_lock);
                // Those before i have already left the list; the failed one and those not yet run
                // are taken out here.
                for (std::uint32_t j = i; j < step.size(); ++j)
                    leaveRunning(*step[j], false, generation);
            }
            notifyTexts();
            throw;
        }
        {
            WLock guard(*m_lock);
            leaveRunning(command, false, generation);
        }
        notifyTexts();
        ran.add(command.id);
        finish(step[i]);
    }
    {
        WLock guard(*m_lock);
        if (generation == m_generation)
        {
            for (DynamicPointer<DesignCommand> const& command : step)
                track(*command);
            // Added directly rather than through leaveRunning, which keeps the step's grouping and
            // the remaining redo steps.
            m_undo_steps.add(std::move(step));
            dropOldestSteps();
        }
    }
    return ran;
}

void DesignCommandManager::clearHistory()
{
    Buffer<Step> undo_steps;
    Buffer<Step> redo_steps;
    {
        WLock guard(*m_lock);
        undo_steps.swap(m_undo_steps);
        redo_steps.swap(m_redo_steps);
        untrackAll(undo_steps);
        untrackAll(redo_steps);
        ++m_generation;
    }
    // The commands are released here, outside the lock.
}

// --- Running list and texts --------------------------------------------------------------------------

void DesignCommandManager::enterRunning(DynamicPointer<DesignCommand> const& command)
{
    m_running.add(command);
    track(*command);
    updateTexts();
}

void DesignCommandManager::leaveRunning(DesignCommand const& command, bool keep, std::uint64_t generation)
{
    DynamicPointer<DesignCommand> entry;
    // Searched from the back, so a command entered more than once loses its latest entry.
    for (std::uint32_t i = m_running.size(); i-- > 0;)
    {
        if (m_running[i].get() == &command)
        {
            entry = m_running[i];
            m_running.removeAt(i);
            untrack(*entry);
            break;
        }
    }
    if (keep && entry && entry->undoable && generation == m_generation && !inHistory(entry.get()))
    {
        track(*entry);
        // A step starts with one command and moves as a whole, so last() on it finds one.
        if (!m_undo_steps.isEmpty() && m_undo_steps.last().last()->canGroupWith(*entry))
        {
            m_undo_steps.last().add(entry);
        }
        else
        {
            m_undo_steps.add(Step{entry});
            dropOldestSteps();
        }
        untrackAll(m_redo_steps);
        m_redo_steps.clear();
    }
    if (m_running.isEmpty() && !m_status_text.value.isEmpty())
    {
        m_status_text.value = TranslatedString();
        m_status_changed = true;
    }
    updateTexts();
}

void DesignCommandManager::updateTexts()
{
    TranslatedString text;
    // The latest entry wins: a command started inside another shows its own name, and the outer
    // name returns when it ends.
    if (!m_running.isEmpty())
        text = m_running.last()->name();
    else if (m_lock_owner)
        text = m_lock_message;
    if (!(text == m_current_command.value))
    {
        m_current_command.value = std::move(text);
        m_current_changed = true;
    }
}

void DesignCommandManager::notifyTexts()
{
    bool current;
    bool status;
    {
        WLock guard(*m_lock);
        // Read and cleared under one hold of the lock, so when two threads get here, one of them
        // announces the change.
        current = std::exchange(m_current_changed, false);
        status = std::exchange(m_status_changed, false);
    }
    if (current)
        m_current_command.refreshListeners();
    if (status)
        m_status_text.refreshListeners();
}

RLock DesignCommandManager::commandReadLock() const
{
    return RLock(*m_lock);
}

void DesignCommandManager::setStatusText(TranslatedString const& text)
{
    {
        WLock guard(*m_lock);
        if (text == m_status_text.value)
            return;
        m_status_text.value = text;
        m_status_changed = true;
    }
    notifyTexts();
}

// --- Command lock ------------------------------------------------------------------------------------

bool DesignCommandManager::isCommandLocked() const
{
    RLock guard(*m_lock);
    return m_lock_owner != nullptr;
}

bool DesignCommandManager::takeLock(CommandLockObject const* owner, TranslatedString const& message)
{
    {
        WLock guard(*m_lock);
        // The holder may ask again; nothing changes and no listener is told.
        if (m_lock_owner == owner)
            return true;
        if (m_lock_owner || !m_running.isEmpty())
            return false;
        m_lock_owner = owner;
        m_lock_message = message;
        m_lock_state.value = true;
        updateTexts();
    }
    notifyTexts();
    m_lock_state.refreshListeners();
    return true;
}

void DesignCommandManager::releaseLock(CommandLockObject const* owner)
{
    {
        WLock guard(*m_lock);
        // Without this test, an object that never got the lock could release another's.
        if (m_lock_owner != owner)
            return;
        // Nothing is run from here; commands that waited start with the next runQueued.
        m_lock_owner = nullptr;
        m_lock_message = TranslatedString();
        m_lock_state.value = false;
        updateTexts();
    }
    notifyTexts();
    m_lock_state.refreshListeners();
}
} // namespace KALTO
