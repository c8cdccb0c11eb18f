/*
 * Finds the manager's turn among its direct children or creates it as one, so it is deleted with
 * the manager.
 */
#include "KALTO/Commands/CommandToolTurn.h"

namespace KALTO
{
CommandToolTurn::CommandToolTurn(QObject* manager) : QObject(manager) {}

CommandToolTurn* CommandToolTurn::Of(QObject* manager)
{
    if (manager == nullptr)
        return nullptr;
    if (auto* turn = manager->findChild<CommandToolTurn*>(QString(), Qt::FindDirectChildrenOnly))
        return turn;
    return new CommandToolTurn(manager);
}
} // namespace KALTO
