#include "Base/Settings/ResourceResolver.h"

#include "Base/Text/String.h"

namespace KALTO
{
Buffer<ResourceResolver*> ResourceResolver::s_resolvers;

void ResourceResolver::AddResolver(ResourceResolver* resolver)
{
    s_resolvers.add(resolver);
}

bool ResourceResolver::ResolveResource(String const& name, Callback const& callback, bool unzip)
{
    // Resolvers are registered while the program sets itself up; afterwards the list only is read.
    for (unsigned int i = 0; i < s_resolvers.size(); ++i)
        if (s_resolvers[i]->resolve(name, callback, unzip))
            return true;
    return false;
}

bool ResourceResolver::CheckAndUnzipResource(String const& name, Callback const& callback)
{
    return ResolveResource(name, callback, true);
}
} // namespace KALTO
