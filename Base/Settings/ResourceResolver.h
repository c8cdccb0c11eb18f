#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Settings/SoftwareServiceManager.h"

#include <functional>

namespace KALTO
{
class String;

/// Turns the relative name of a program resource (such as "Translations/de_DE.tr", with '/' as separator)
/// into a local file. Components that supply resources register resolvers; the first resolver that takes a
/// request hands the local path to the callback.
class ResourceResolver : public SoftwareServiceManager, public SoftwareService
{
  public:
    /// Called with found and the local path of the resource.
    using Callback = std::function<void(bool, String const&)>;

    /// True when this resolver takes the request. A resolver calls the callback only when it holds a
    /// function, on whichever thread and at whatever time it chooses.
    virtual bool resolve(String const& name, Callback const& callback, bool unzip) = 0;

    /// Registered resolvers are asked in registration order; the registry does not own them.
    static void AddResolver(ResourceResolver* resolver);
    /// Asks each registered resolver in turn until one takes the request; false when none does.
    static bool ResolveResource(String const& name, Callback const& callback, bool unzip);
    /// ResolveResource for a resource that may be stored packed.
    static bool CheckAndUnzipResource(String const& name, Callback const& callback);

    static Buffer<ResourceResolver*> s_resolvers;

  protected:
    ResourceResolver() = default;
    ResourceResolver(ResourceResolver const&) = default;
    ResourceResolver& operator=(ResourceResolver const&) { return *this; }
    // Never deleted through the registry.
    ~ResourceResolver() = default;
};
} // namespace KALTO
