#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Threads/RLock.h"
#include "Outside/Design/Commands/DesignCommand.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace KALTO
{
class CommandLockObject;
class DesignObjectLookup;
class RWLock;

/// The command queue and the undo history of one lookup.
///
/// Posted commands wait in post order until runQueued (the command step of the lookup's update) runs them,
/// one at a time; runCommand runs one at once on the caller's thread. A command that ran forward joins the
/// history: as part of the newest undo step when canGroupWith says so, else as a new step (the history
/// keeps MaxUndoSteps steps); either way the redo steps are dropped. undo and redo run a whole step at once
/// on the calling thread. After every run the finish handler is called on the thread that ran it.
///
/// Two observable texts: the current command (the running command's name, the command lock's message
/// while a CommandLockObject holds the lock, empty when idle) and the status text a running command sets.
/// Both change under the write lock of the registry lock keyed by this manager, and their listeners are
/// told after it is released: listeners copy them under commandReadLock() and translate the copy
/// (translating fills a cache inside the value, so readers must not translate the shared one). That lock
/// guards the queue,
/// the history and the texts only and is never held while a command runs.
///
/// A command that throws is not kept; the texts are cleared and the exception reaches the caller.
class DesignCommandManager
{
  public:
    using FinishHandler = std::function<void(DynamicPointer<DesignCommand> const&)>;
    static constexpr unsigned MaxUndoSteps = 100;

    /// Commands run with this lookup (null for commands that need none).
    explicit DesignCommandManager(DesignObjectLookup* lookup);
    ~DesignCommandManager();
    DesignCommandManager(DesignCommandManager const&) = delete;
    DesignCommandManager& operator=(DesignCommandManager const&) = delete;

    // --- Running -------------------------------------------------------------------------------------
    /// Queues the command, from any thread. When the newest command (the last queued one, else the newest
    /// of the history while nothing runs) can combine with it, the older takes it over instead, runs
    /// again if it had run, and the posted command takes the older one's id. A null command is ignored.
    void postCommand(DynamicPointer<DesignCommand> const& command);
    /// Runs the command forward now on the calling thread; not held back by the command lock.
    void runCommand(DynamicPointer<DesignCommand> const& command);
    /// Runs the queued commands in post order, calling service between them and while an asynchronous
    /// one runs. With nothing queued it reads one atomic count only. Queued commands wait while the
    /// command lock is held; a thread already running the queue makes this return at once.
    void runQueued(std::function<void()> const& service);
    /// Called after every successful run, forward, undo or redo, after the lookup's finishCommand.
    void setFinishHandler(FinishHandler handler);

    // --- History -------------------------------------------------------------------------------------
    /// A command with that id is queued, running, or in the history. Constant time.
    [[nodiscard]] bool hasCommand(UUID const& id) const;
    /// The step undo would run next holds the command of that id.
    [[nodiscard]] bool isNewestUndo(UUID const& id) const;
    /// False while the command lock is held.
    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;
    /// Undoes the newest step (its commands newest first) and returns the ids run; empty when there is
    /// nothing to undo or the command lock is held. Waits for a queued command that runs meanwhile, so the
    /// caller must not hold the lookup's lock, which that command may be waiting for.
    Buffer<UUID> undo();
    /// Runs the newest undone step forward again and returns the ids run.
    Buffer<UUID> redo();
    /// Drops every undo and redo step; a command running now is not kept either.
    void clearHistory();

    // --- Texts ---------------------------------------------------------------------------------------
    /// Read the two texts under this lock.
    [[nodiscard]] RLock commandReadLock() const;
    [[nodiscard]] Resource<TranslatedString>& currentCommand() noexcept { return m_current_command; }
    [[nodiscard]] Resource<TranslatedString>& statusText() noexcept { return m_status_text; }
    /// Set by a running command; cleared when the last running command ends.
    void setStatusText(TranslatedString const& text);

    // --- Command lock --------------------------------------------------------------------------------
    /// A CommandLockObject holds the command lock.
    [[nodiscard]] bool isCommandLocked() const;
    /// True while a CommandLockObject holds the command lock; its listeners are told after each take and
    /// release, outside the manager's lock.
    [[nodiscard]] Resource<bool>& commandLockResource() noexcept { return m_lock_state; }

  private:
    friend class CommandLockObject;
    using Step = Buffer<DynamicPointer<DesignCommand>>;

    /// Takes the command lock for the owner when no command runs and nobody holds it.
    bool takeLock(CommandLockObject const* owner, TranslatedString const& message);
    void releaseLock(CommandLockObject const* owner);

    /// Runs execute, on a thread of its own for an asynchronous command.
    void execute(DesignCommand& command, std::function<void()> const* service);
    /// Enters a command as running; the caller holds the write lock.
    void enterRunning(DynamicPointer<DesignCommand> const& command);
    /// Removes a running command; with keep, files a forward run in the history unless it is there
    /// already or the history was cleared since generation. The caller holds the write lock.
    void leaveRunning(DesignCommand const& command, bool keep, std::uint64_t generation);
    /// Recomputes the texts from the running commands and the lock; the caller holds the write lock.
    void updateTexts();
    /// Tells the listeners of the texts that changed; the lock must not be held.
    void notifyTexts();
    bool inHistory(DesignCommand const* command) const;
    static bool Holds(Step const& step, UUID const& id);
    /// Count an entry of the command in the queue, the running list or a step; the caller holds the
    /// write lock. Every add to those lists goes with track, every removal with untrack.
    void track(DesignCommand const& command);
    void untrack(DesignCommand const& command);
    void untrackAll(Buffer<Step> const& steps);
    /// Keeps the history at MaxUndoSteps steps; the caller holds the write lock.
    void dropOldestSteps();
    void finish(DynamicPointer<DesignCommand> const& command);

    DesignObjectLookup* m_lookup;
    RWLock* m_lock;
    // Serialises the queue with undo and redo; never taken under m_lock.
    std::recursive_mutex m_run_mutex;
    std::atomic<std::uint32_t> m_pending{0};
    std::atomic<bool> m_draining{false};
    // Posted commands in post order; runQueued takes them from the front.
    std::deque<DynamicPointer<DesignCommand>> m_queue;
    Step m_running;
    Buffer<Step> m_undo_steps;
    Buffer<Step> m_redo_steps;
    // How many entries of the queue, the running list and the steps carry each id, so that hasCommand
    // does not walk them: views post a command per row they change.
    Dictionary<UUID, std::uint32_t> m_held;
    // Raised by clearHistory so that a command running across it is not filed.
    std::uint64_t m_generation = 0;
    CommandLockObject const* m_lock_owner = nullptr;
    TranslatedString m_lock_message;
    FinishHandler m_finish;
    bool m_current_changed = false;
    bool m_status_changed = false;
    Resource<TranslatedString> m_current_command;
    Resource<TranslatedString> m_status_text;
    Resource<bool> m_lock_state{false};
};
} // namespace KALTO
