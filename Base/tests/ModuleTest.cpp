/*
 * Pins down the text forms of the module classes: kind names, configuration lists joined by "|",
 * and firewall exceptions packed into a dependency's name. Most tests run a small table of inputs
 * through one conversion and compare the whole result, so a changed separator, default or letter
 * case shows up at once. Configuration lists are plain strings, which the constructors store, the
 * neededFor calls search and Remove edits in place. The record test is the one that touches shared
 * state: it fills the static list of active modules and must leave it empty for whatever runs
 * next.
 */
#include "Base/Application/Module.h"

#include "Base/Application/ModuleConfiguration.h"
#include "Base/Application/ModuleDependency.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Text/Translator.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Builds the name buffer that Combine and Remove take, so a table row can spell its names inline.
// Order, duplicates and empty names are kept as given, because the rows depend on them.
Buffer<String> Names(std::initializer_list<char const*> names)
{
    Buffer<String> list;
    for (char const* name : names)
        list.add(String(name));
    return list;
}
} // namespace

TEST(ModuleTypeText, WritesEachKindAndAppends)
{
    struct Case
    {
        std::uint32_t value;
        char const* text;
    } const cases[] = {{0, "Applications"}, {1, "Utilities"}, {2, "Libraries"}, {3, "General"}, {7, ""}};
    for (Case const& c : cases)
    {
        // The text starts non-empty to tell appending from assigning. For value 7, which has no
        // text, the prefix must come back unchanged.
        String text("kind: ");
        StringStream<Module::ModuleType>::toString(static_cast<Module::ModuleType>(c.value), text);
        EXPECT_EQ(String("kind: ") + String(c.text), text) << c.value;
    }
}

TEST(ModuleTypeText, ReadsOnlyTheExactTexts)
{
    struct Case
    {
        char const* text;
        Module::ModuleType value;
    } const cases[] = {
        {"Libraries", Module::e_library}, {"Applications", Module::e_application}, {"Utilities", Module::e_utility},
        {"general", Module::e_utility},   {"GENERAL", Module::e_utility},          {"General ", Module::e_utility},
        {"", Module::e_utility},
    };
    for (Case const& c : cases)
    {
        // The value is preset because unmatched text must leave the caller's value as it was. A
        // different case, a trailing blank or an empty string all count as unmatched, so they end
        // as e_utility.
        Module::ModuleType value = Module::e_utility;
        StringStream<Module::ModuleType>::fromString(String(c.text), value);
        EXPECT_EQ(c.value, value) << '"' << c.text << '"';
    }
}

TEST(ModuleTypeText, DisplayTextIsTranslatableAndOtherValuesLeaveItAlone)
{
    TranslatedString display;
    StringStream<Module::ModuleType>::toDisplayString(Module::e_library, display);
    EXPECT_EQ(String("Libraries"), display.englishTranslation());
    // The id is expected to be the label that Translator derives from the English text, so
    // changing the English wording also changes the key under which translations are looked up.
    EXPECT_EQ(Translator::DefaultLabel("Libraries"), display.translationID());

    // Starts with an id and text of its own, since 9 matches no kind and the call must not clear
    // or replace what the caller already holds.
    TranslatedString kept(String("keep_id"), String("Keep"));
    StringStream<Module::ModuleType>::toDisplayString(static_cast<Module::ModuleType>(9), kept);
    EXPECT_EQ(String("Keep"), kept.englishTranslation());
}

TEST(ModuleRecord, DefaultsAndNamedRecordsHoldNoLibrary)
{
    // The list is static and outlives a single test. An entry left in it could switch off one of
    // the records built below.
    ModuleManager::module_active_list.clear();
    Module const plain;
    EXPECT_TRUE(plain.active);
    EXPECT_EQ(Module::e_general, plain.type);
    EXPECT_FALSE(plain.switchable);
    EXPECT_FALSE(plain.isValid());
    EXPECT_TRUE(plain.display_name.isEmpty());

    Module const named("KALTOFonts");
    EXPECT_EQ(String("KALTOFonts"), named.name);
    // A record built by name reuses that name as its English display text, but without making it
    // translatable.
    EXPECT_EQ(String("KALTOFonts"), named.display_name.englishTranslation());
    EXPECT_FALSE(named.display_name.isTranslatable());
    EXPECT_TRUE(named.active); // nothing stored for the name
    EXPECT_FALSE(named.isValid());

    // The stored switch reaches a record built by name; initialize does nothing without a library.
    ModuleManager::module_active_list["KALTOPrint_enabled"] = false;
    // The switch is looked up under the module name plus "_enabled", here "KALTOPrint_enabled".
    // The entry has to be in the list before the record is built for this check to hold.
    Module off("KALTOPrint");
    off.loaded_functions[ModuleEntryPoints::Initialize] = nullptr;
    off.initialize();
    EXPECT_FALSE(off.active);
    EXPECT_FALSE(off.isValid());
    // Empties the shared list again so that the stored false cannot reach records built by later
    // tests.
    ModuleManager::module_active_list.clear();
}

TEST(ModuleConfiguration, NeededForIsAPlainCaseSensitiveSearch)
{
    ModuleConfiguration const everywhere;
    EXPECT_EQ(OSType::all, everywhere.os);
    EXPECT_EQ(String("windows|android|macx|ios|wasm|linux"), OSType::all);
    EXPECT_TRUE(everywhere.neededForOS("linux"));
    EXPECT_TRUE(everywhere.neededForOS("windows"));
    // An empty string is found in every list, so asking with an empty name always answers yes,
    // even for the narrow configuration further down.
    EXPECT_TRUE(everywhere.neededForConfig(""));
    EXPECT_FALSE(everywhere.neededForConfig("Debug"));
    EXPECT_TRUE(everywhere.neededForConfig("debug"));
    EXPECT_TRUE(everywhere.neededForPlatform("arm")); // a substring of armeabi and arm64

    ModuleConfiguration const release_x64(OSType::linux, ConfigType::release, PlatformType::x64);
    EXPECT_FALSE(release_x64.neededForOS("windows"));
    EXPECT_FALSE(release_x64.neededForConfig("debug"));
    EXPECT_FALSE(release_x64.neededForPlatform("x86"));
    EXPECT_TRUE(release_x64.neededForPlatform(""));
}

TEST(ModuleConfiguration, CombineJoinsNames)
{
    // A separator is expected only when some text already stands before the name. An empty first
    // name therefore leaves no trace, giving "a", while an empty middle name still gets its
    // separator, giving "a||b".
    struct Case
    {
        Buffer<String> names;
        char const* list;
    } const cases[] = {
        {Names({"a", "b"}), "a|b"},
        {Names({"a", "", "b"}), "a||b"},
        {Names({"", "a"}), "a"},
        {Names({}), ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(String(c.list), ModuleConfiguration::Combine(c.names));
}

TEST(ModuleConfiguration, RemoveTakesOutEachNameOnceWithOneSeparator)
{
    // The rows take names from the front, the middle and the end of the part they change, name
    // several at once in another order than the list, and empty a list of one. Removing "ios" from
    // "macx|ios|wasm" must leave "macx|wasm", with neither a doubled nor a missing separator.
    struct Case
    {
        char const* list;
        Buffer<String> names;
        char const* result;
    } const cases[] = {
        {"x86|x64|armeabi|arm64", Names({"x86"}), "x64|armeabi|arm64"},
        {"windows|android|macx|ios|wasm", Names({"ios"}), "windows|android|macx|wasm"},
        {"windows|android|macx|ios|wasm|linux", Names({"wasm"}), "windows|android|macx|ios|linux"},
        {"windows|android|macx|ios|wasm|linux", Names({"windows"}), "android|macx|ios|wasm|linux"},
        {"windows|android|macx|ios|wasm|linux", Names({"ios", "macx"}), "windows|android|wasm|linux"},
        {"debug|release", Names({"profile"}), "debug|release"},
        {"debug", Names({"debug"}), ""},
        // An empty name would otherwise take out a separator and join two names.
        {"debug|release", Names({""}), "debug|release"},
    };
    for (Case const& c : cases)
    {
        String list(c.list);
        String& result = ModuleConfiguration::Remove(list, c.names);
        // Remove changes the caller's string and returns a reference to that same object, not to a
        // new one.
        EXPECT_EQ(&list, &result);
        EXPECT_EQ(String(c.result), list) << c.list;
    }
}

TEST(ModuleDependency, KindsAndConstructors)
{
    // These numbers are fixed by the test, so reordering the enumerators or inserting one between
    // them breaks it.
    EXPECT_EQ(1u, static_cast<std::uint32_t>(DependecyType::e_library));
    EXPECT_EQ(3u, static_cast<std::uint32_t>(DependecyType::e_platform_library));
    EXPECT_EQ(5u, static_cast<std::uint32_t>(DependecyType::e_firewall_exception));
    EXPECT_EQ(7u, static_cast<std::uint32_t>(DependecyType::e_resource_file));
    EXPECT_EQ(8u, static_cast<std::uint32_t>(DependecyType::e_source_folder));
    // For these two kinds the numbers themselves are left open. They only have to differ from the
    // five fixed ones and from each other.
    for (DependecyType kind : {DependecyType::e_executable, DependecyType::e_file})
        for (std::uint32_t used : {1u, 3u, 5u, 7u, 8u})
            EXPECT_NE(used, static_cast<std::uint32_t>(kind));
    EXPECT_NE(DependecyType::e_executable, DependecyType::e_file);

    // Remove edits its argument, so the shared list is first put into a local string. The
    // shortened list then serves both dependencies below.
    String os = OSType::all;
    ModuleConfiguration::Remove(os, Names({"wasm"}));
    // The constructor that takes no kind produces a library dependency.
    ModuleDependency const library("Qt6Widgets", os, ConfigType::release, PlatformType::all);
    EXPECT_EQ(DependecyType::e_library, library.type);
    EXPECT_EQ(String("Qt6Widgets"), library.name);
    EXPECT_TRUE(library.detail.isEmpty());
    EXPECT_TRUE(library.configuration.neededForOS("linux"));
    EXPECT_FALSE(library.configuration.neededForOS("wasm"));
    EXPECT_FALSE(library.configuration.neededForConfig("debug"));

    ModuleDependency const folder(DependecyType::e_source_folder, "VulkanGraphics/Source/", os, ConfigType::all,
                                  PlatformType::all);
    EXPECT_EQ(DependecyType::e_source_folder, folder.type);
    EXPECT_EQ(String("VulkanGraphics/Source/"), folder.name);
}

TEST(FireWallException, TextFormRoundTripsTheFiveCarriedFields)
{
    // The fields are protocol, profile, scope, port and enabled, in that order. "NaN" is written
    // when no port is set and "T" when the rule is enabled.
    EXPECT_EQ(String("tcp|domain|any|NaN|T"), FireWallException().toString());

    FireWallException ntp;
    ntp.id = "ntp_recieive_comp";
    ntp.name = TranslatedString(String("ntp_rx_port"), String("NTP RX Port"));
    ntp.protocol = "udp";
    ntp.port = 123;
    // The id, the name and this list entry are filled so that their absence after the round trip
    // shows the text form drops them.
    ntp.text_list.add(String("kept out"));
    ModuleDependency const dependency(ntp, OSType::all, ConfigType::all, PlatformType::all);
    EXPECT_EQ(DependecyType::e_firewall_exception, dependency.type);
    // The dependency keeps the exception as text in its own name field, and getAsFirewallException
    // later reads it back from there.
    EXPECT_EQ(String("udp|domain|any|123|T"), dependency.name);

    FireWallException const back = dependency.getAsFirewallException();
    EXPECT_EQ(String("udp"), back.protocol);
    EXPECT_EQ(String("domain"), back.profile);
    EXPECT_EQ(String("any"), back.scope);
    EXPECT_EQ(123u, back.port);
    EXPECT_TRUE(back.enabled);
    EXPECT_TRUE(back.id.isEmpty());
    EXPECT_TRUE(back.name.isEmpty());
    EXPECT_TRUE(back.description.isEmpty());
    EXPECT_EQ(0u, back.text_list.size());
}

TEST(FireWallException, ReadsPartialAndOddTexts)
{
    // Fields missing at the end keep their defaults, so "tcp|private" still gives an enabled rule
    // without a port. A field that is present but empty differs from a missing one:
    // "udp|domain|any|80|" reads as disabled. The port takes a leading plus and stops at the first
    // non-digit, so "+80x" gives 80. For the last field "t" and "1" count as true, "F" as false.
    struct Case
    {
        char const* text;
        char const* protocol;
        char const* profile;
        std::uint32_t port;
        bool enabled;
    } const cases[] = {
        {"Qt6Widgets", "Qt6Widgets", "domain", FireWallException::NoPort, true}, // an ordinary library name
        {"tcp|private", "tcp", "private", FireWallException::NoPort, true},
        {"tcp|public|any|NaN|F", "tcp", "public", FireWallException::NoPort, false},
        {"udp|domain|any|+80x|t", "udp", "domain", 80u, true},
        {"udp|domain|any|80|", "udp", "domain", 80u, false},
        {"udp|domain|any|80|1", "udp", "domain", 80u, true},
    };
    for (Case const& c : cases)
    {
        ModuleDependency const dependency(DependecyType::e_firewall_exception, c.text, "", "", "");
        FireWallException const read = dependency.getAsFirewallException();
        EXPECT_EQ(String(c.protocol), read.protocol) << c.text;
        EXPECT_EQ(String(c.profile), read.profile) << c.text;
        EXPECT_EQ(String("any"), read.scope) << c.text;
        EXPECT_EQ(c.port, read.port) << c.text;
        EXPECT_EQ(c.enabled, read.enabled) << c.text;
    }
}
