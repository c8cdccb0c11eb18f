/*
 * Keeps the process-wide list of transport factories and the default test of whether a factory can
 * open a record. The list sits in one registry object made on first use, and the static methods
 * lock its mutex before they touch it. Reading hands out a copy, so a caller walks the factories
 * without holding the lock.
 */
#include "Outside/Hardware/Connections/ConnectionFactory.h"

#include "Outside/Hardware/Connections/ConnectionBackend.h"
#include "Outside/Hardware/Connections/ConnectionInfo.h"

#include <mutex>

namespace KALTO
{
namespace
{
struct ConnectionFactoryRegistry
{
    std::mutex mutex;
    Buffer<ConnectionFactory*> factories;
};

ConnectionFactoryRegistry& TheConnectionFactoryRegistry()
{
    // Never destroyed: connections may open while the process ends.
    static auto* const registry = new ConnectionFactoryRegistry();
    return *registry;
}
} // namespace

ConnectionFactory::~ConnectionFactory() = default;

bool ConnectionFactory::canConnectTo(ConnectionInfo const& info) const
{
    return handlesType(info.type);
}

void ConnectionFactory::RegisterConnectionFactory(ConnectionFactory* factory)
{
    // Null is dropped here, so a reader of the list can call each entry without testing it.
    if (factory == nullptr)
        return;
    ConnectionFactoryRegistry& registry = TheConnectionFactoryRegistry();
    std::lock_guard<std::mutex> const guard(registry.mutex);
    // The search and the add share one lock; otherwise two threads could both miss the factory and
    // list it twice.
    for (ConnectionFactory* listed : registry.factories)
        if (listed == factory)
            return;
    registry.factories.add(factory);
}

void ConnectionFactory::UnregisterConnectionFactory(ConnectionFactory* factory)
{
    ConnectionFactoryRegistry& registry = TheConnectionFactoryRegistry();
    std::lock_guard<std::mutex> const guard(registry.mutex);
    // Rebuilding the list keeps the order of the others, which decides which factory is asked
    // first. A factory that was not listed changes nothing.
    Buffer<ConnectionFactory*> kept;
    for (ConnectionFactory* listed : registry.factories)
        if (listed != factory)
            kept.add(listed);
    registry.factories = kept;
}

Buffer<ConnectionFactory*> ConnectionFactory::ConnectionFactories()
{
    ConnectionFactoryRegistry& registry = TheConnectionFactoryRegistry();
    std::lock_guard<std::mutex> const guard(registry.mutex);
    // Only the pointers are copied; a factory unregistered later is still in copies taken before.
    return registry.factories;
}
} // namespace KALTO
