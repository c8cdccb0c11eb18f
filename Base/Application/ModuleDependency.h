#pragma once
#include "Base/Application/FireWallException.h"
#include "Base/Application/ModuleConfiguration.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
/// The kind of something a module needs packaged or set up with it.
enum class DependecyType : std::uint32_t
{
    /// A shared library (the toolkit's libraries and plug-ins, the software renderer).
    e_library = 1,
    /// A library of the platform itself.
    e_platform_library = 3,
    /// A firewall exception, held in text form in the dependency's name.
    e_firewall_exception = 5,
    /// A resource file loaded at run time.
    e_resource_file = 7,
    /// A folder of sources.
    e_source_folder = 8,
    /// A program that ships with the module.
    e_executable = 9,
    /// Any other file that ships with the module.
    e_file = 10
};

/// One file, library or firewall exception that a module needs, with the operating systems,
/// configurations and platforms for which it is needed.
struct ModuleDependency
{
    ModuleDependency(DependecyType kind, String const& dependency_name, String const& os, String const& config,
                     String const& platform);
    /// A library.
    ModuleDependency(String const& dependency_name, String const& os, String const& config, String const& platform);
    /// A firewall exception, its text form as the name.
    ModuleDependency(FireWallException const& exception, String const& os, String const& config,
                     String const& platform);

    /// The firewall exception read back from the name.
    FireWallException getAsFirewallException() const;

    ModuleConfiguration configuration;
    String name;
    String detail;
    DependecyType type;
};
// Its fields are texts and plain values, so lists of it may move it bitwise.
KALTO_RELOCATABLE(ModuleDependency);
} // namespace KALTO
