#pragma once
#include "Base/Application/FireWallException.h"
#include "Base/Application/ModuleDependency.h"
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// What the modules declare in their "DefineModuleResourcesForKALTO" hook so that the application can be
/// packaged with them: the files, libraries and programs each needs beside its library, and the firewall
/// exceptions it asks for. The host fills one for the operating systems it packages for and reads the lists
/// afterwards; modules only append.
class ModuleResourceManager
{
  public:
    /// The operating systems packaged for, as an OSType list text ("windows|linux").
    String operating_systems;
    Buffer<ModuleDependency> dependencies;
    Buffer<FireWallException> firewall_exceptions;
};
} // namespace KALTO
