/*
 * Keeps one program-wide list of factories, and answers for a whole record by asking the concrete
 * factory about its type.
 */
#include "DevicePanels/Connections/ConnectionDialogFactory.h"

#include "Outside/Hardware/Connections/ConnectionInfo.h"

namespace KALTO
{
Buffer<ConnectionDialogFactory*> ConnectionDialogFactory::s_registered_factories;

bool ConnectionDialogFactory::handlesConnection(ConnectionInfo const& info) const
{
    return handlesType(info.type);
}

void ConnectionDialogFactory::RegisterConnectionFactory(ConnectionDialogFactory* factory)
{
    // Must not be null: ConnectionSetupWidget calls through each listed pointer.
    s_registered_factories.add(factory);
}

Buffer<ConnectionDialogFactory*> ConnectionDialogFactory::ConnectionDialogFactories()
{
    return s_registered_factories;
}
} // namespace KALTO
