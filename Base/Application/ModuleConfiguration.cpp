#include "Base/Application/ModuleConfiguration.h"

namespace KALTO
{
String const OSType::windows = "windows";
String const OSType::android = "android";
String const OSType::macx = "macx";
String const OSType::ios = "ios";
String const OSType::wasm = "wasm";
String const OSType::linux = "linux";
String const OSType::all = "windows|android|macx|ios|wasm|linux";

String const ConfigType::debug = "debug";
String const ConfigType::release = "release";
String const ConfigType::all = "debug|release";

String const PlatformType::x86 = "x86";
String const PlatformType::x64 = "x64";
String const PlatformType::armeabi = "armeabi";
String const PlatformType::arm64 = "arm64";
String const PlatformType::all = "x86|x64|armeabi|arm64";

namespace
{
bool Occurs(String const& list, String const& name)
{
    return name.isEmpty() || list.hasSubString(name);
}

/// Removes the first occurrence of the text; false when it does not occur.
bool RemoveFirst(String& list, String const& text)
{
    unsigned int const at = String::FindSubString(list.c_str(), list.size(), text.c_str(), text.size(), false);
    if (at >= list.size())
        return false;
    list.removeRange(at, at + text.size());
    return true;
}
} // namespace

ModuleConfiguration::ModuleConfiguration() : os(OSType::all), config(ConfigType::all), platform(PlatformType::all) {}

ModuleConfiguration::ModuleConfiguration(String const& os_list, String const& config_list, String const& platform_list)
    : os(os_list), config(config_list), platform(platform_list)
{
}

bool ModuleConfiguration::neededForOS(String const& name) const
{
    return Occurs(os, name);
}

bool ModuleConfiguration::neededForConfig(String const& name) const
{
    return Occurs(config, name);
}

bool ModuleConfiguration::neededForPlatform(String const& name) const
{
    return Occurs(platform, name);
}

String ModuleConfiguration::Combine(Buffer<String> const& names)
{
    String list;
    for (String const& name : names)
    {
        if (!list.isEmpty())
            list.append('|');
        list.append(name);
    }
    return list;
}

String& ModuleConfiguration::Remove(String& list, Buffer<String> const& names)
{
    for (String const& name : names)
    {
        if (name.isEmpty())
            continue;
        if (RemoveFirst(list, String("|") + name) || RemoveFirst(list, name + String("|")))
            continue;
        RemoveFirst(list, name);
    }
    return list;
}
} // namespace KALTO
