#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Settings/SoftwareServiceManager.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

namespace KALTO
{
class ConnectionDialog;
class ConnectionInfo;

/// What a connection module registers: it names and depicts its kind of connection, says which connection types
/// it handles and creates its dialog page. The registry lists the factories in registration order and owns none:
/// a registered factory lives until the program ends (modules create theirs with new and never delete them), so
/// the class has no virtual destructor. Registration and reads happen on the user-interface thread.
class ConnectionDialogFactory : public SoftwareService, public SoftwareServiceManager
{
  public:
    ConnectionDialogFactory() = default;
    // A factory holds nothing, so copies copy nothing.
    ConnectionDialogFactory(ConnectionDialogFactory const&) {}
    ConnectionDialogFactory(ConnectionDialogFactory&&) noexcept {}
    ConnectionDialogFactory& operator=(ConnectionDialogFactory const&) { return *this; }
    ConnectionDialogFactory& operator=(ConnectionDialogFactory&&) noexcept { return *this; }

    /// handlesType of the record's type string.
    [[nodiscard]] virtual bool handlesConnection(ConnectionInfo const& info) const;
    /// The name of the connection kind shown to the user.
    [[nodiscard]] virtual TranslatedString title() const = 0;
    /// The icon name of the connection kind.
    [[nodiscard]] virtual String icon() const = 0;
    /// Whether the type strings are of this kind (compared exactly).
    [[nodiscard]] virtual bool handlesType(String const& type) const = 0;
    /// A new page with no parent; the caller owns it.
    [[nodiscard]] virtual ConnectionDialog* createConnectionDialog() const = 0;

    /// Appends the factory to the registry; one registered twice is listed twice.
    static void RegisterConnectionFactory(ConnectionDialogFactory* factory);
    /// A copy of the registry now: later registrations do not reach it.
    [[nodiscard]] static Buffer<ConnectionDialogFactory*> ConnectionDialogFactories();

    static Buffer<ConnectionDialogFactory*> s_registered_factories;

  protected:
    // Never destroyed through this class (see above).
    ~ConnectionDialogFactory() = default;
};
} // namespace KALTO
