#pragma once
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
class DesignCommandManager;

/// Holds the command lock of a command manager while a file is read or written, so that no command changes
/// the scene meanwhile: queued commands wait, undo and redo do nothing, and the manager's current-command
/// text is the message. runCommand is not held back.
///
/// lock() never waits: it takes the lock only when no command runs and no other object holds it. The lock
/// is released by unlock() or by destruction. The object must not outlive its manager.
class CommandLockObject
{
  public:
    CommandLockObject(DesignCommandManager& manager, TranslatedString const& message);
    ~CommandLockObject();
    CommandLockObject(CommandLockObject const&) = delete;
    CommandLockObject& operator=(CommandLockObject const&) = delete;

    void lock();
    void unlock();
    [[nodiscard]] bool isLocked() const noexcept { return m_locked; }

  private:
    DesignCommandManager& m_manager;
    TranslatedString m_message;
    bool m_locked = false;
};
} // namespace KALTO
