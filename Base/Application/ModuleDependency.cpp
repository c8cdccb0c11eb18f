/*
 * Builds dependency records, with both shorter constructors delegating to the one that takes a
 * kind. A firewall exception has no field of its own: its toString() text becomes the name.
 */
#include "Base/Application/ModuleDependency.h"

namespace KALTO
{
ModuleDependency::ModuleDependency(DependecyType kind, String const& dependency_name, String const& os,
                                   String const& config, String const& platform)
    : configuration(os, config, platform), name(dependency_name), type(kind)
{
}

ModuleDependency::ModuleDependency(String const& dependency_name, String const& os, String const& config,
                                   String const& platform)
    : ModuleDependency(DependecyType::e_library, dependency_name, os, config, platform)
{
}

ModuleDependency::ModuleDependency(FireWallException const& exception, String const& os, String const& config,
                                   String const& platform)
    : ModuleDependency(DependecyType::e_firewall_exception, exception.toString(), os, config, platform)
{
}

FireWallException ModuleDependency::getAsFirewallException() const
{
    // The kind is not checked here, so look at type first; any other dependency's name would be
    // parsed as an exception too.
    return FireWallException::FromString(name);
}
} // namespace KALTO
