#pragma once
#include "Base/Containers/Buffer.h"

#include <memory>

namespace KALTO
{
class ConnectionBackend;
class ConnectionInfo;
class String;

/// Makes the transports of some connection types. The connection modules register theirs; a connection opens
/// through the first registered factory that can connect to its record.
class ConnectionFactory
{
  public:
    virtual ~ConnectionFactory();

    /// Whether the factory makes transports of that type (compared exactly).
    [[nodiscard]] virtual bool handlesType(String const& type) const = 0;
    /// Whether it can open the record: by default, whether it handles the record's type.
    [[nodiscard]] virtual bool canConnectTo(ConnectionInfo const& info) const;
    /// A new, closed transport for the record.
    [[nodiscard]] virtual std::unique_ptr<ConnectionBackend> createBackend(ConnectionInfo const& info) = 0;

    /// Appends the factory to the process-wide list (not owned; it must stay until it is unregistered). A
    /// factory already listed is not listed twice. Any thread.
    static void RegisterConnectionFactory(ConnectionFactory* factory);
    /// Takes the factory out of the list. Any thread.
    static void UnregisterConnectionFactory(ConnectionFactory* factory);
    /// A copy of the list, in registration order. Any thread.
    [[nodiscard]] static Buffer<ConnectionFactory*> ConnectionFactories();
};
} // namespace KALTO
