#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"

// GNU dialects predefine "linux" as a macro; here it is the name of a constant.
#ifdef linux
#undef linux
#endif

namespace KALTO
{
/// The operating-system names of module conditions.
struct OSType
{
    static String const windows;
    static String const android;
    static String const macx;
    static String const ios;
    static String const wasm;
    static String const linux;
    /// Every name above, "|"-separated.
    static String const all;
};

/// The build-configuration names of module conditions.
struct ConfigType
{
    static String const debug;
    static String const release;
    static String const all;
};

/// The processor-platform names of module conditions.
struct PlatformType
{
    static String const x86;
    static String const x64;
    static String const armeabi;
    static String const arm64;
    static String const all;
};

/// Where something is needed: "|"-separated lists of operating systems, build configurations and
/// processor platforms.
struct ModuleConfiguration
{
    /// Needed everywhere: the three "all" lists.
    ModuleConfiguration();
    ModuleConfiguration(String const& os, String const& config, String const& platform);

    /// A plain, case-sensitive search of the name in the list; the empty name is needed everywhere.
    bool neededForOS(String const& name) const;
    bool neededForConfig(String const& name) const;
    bool neededForPlatform(String const& name) const;

    /// The names joined by "|" (no separator before the first non-empty text).
    static String Combine(Buffer<String> const& names);
    /// Removes each name once from the list, with the separator on one side of it, in place.
    static String& Remove(String& list, Buffer<String> const& names);

    String os;
    String config;
    String platform;
};
} // namespace KALTO
