/*
 * Takes a command manager's lock and gives it back on destruction at the latest; m_locked keeps
 * takeLock's answer, so a repeated unlock does nothing and a refused lock can be retried.
 */
#include "Outside/Design/Commands/CommandLockObject.h"

#include "Outside/Design/Commands/DesignCommandManager.h"

namespace KALTO
{
CommandLockObject::CommandLockObject(DesignCommandManager& manager, TranslatedString const& message)
    : m_manager(manager), m_message(message)
{
}

CommandLockObject::~CommandLockObject()
{
    unlock();
}

void CommandLockObject::lock()
{
    if (!m_locked)
        m_locked = m_manager.takeLock(this, m_message);
}

void CommandLockObject::unlock()
{
    if (!m_locked)
        return;
    m_manager.releaseLock(this);
    m_locked = false;
}
} // namespace KALTO
