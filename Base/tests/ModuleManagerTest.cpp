/*
 * Runs the module manager against small test libraries and follows what it does through a journal
 * that their hooks write to. A typical test writes a ModuleList file, lets FindModules load the
 * named libraries, then compares the load order and the journal with the expected entries. The
 * manager's state is static and shared by the whole process, so the fixture empties it before and
 * after each test and points the user data folder at a scratch folder. Settings matter in order:
 * switches read before loading decide whether a module starts active.
 */
#include "Base/Application/ModuleManager.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Errors/Exception.h"
#include "FileTestSupport.h"
#include "ModuleTestJournal.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;
using KALTO::Testing::WriteText;
namespace Journal = KALTO::Testing::ModuleJournal;

namespace
{
using Entries = std::vector<std::string>;

// File names are appended to it directly, so the build has to define the folder with a trailing
// slash.
std::string const ModuleDir = KALTO_TEST_MODULE_DIR;

std::string ToStd(String const& text)
{
    return std::string(text.c_str(), text.size());
}

std::vector<std::string> Order()
{
    std::vector<std::string> names;
    for (String const& name : ModuleManager::ordered_modules)
        names.push_back(ToStd(name));
    return names;
}

// Formats pointers for comparison with journal entries; the second one defaults to null, so a hook
// with a single argument is expected as that address followed by a null.
std::string PointerText(void const* a, void const* b = nullptr)
{
    char text[64];
    std::snprintf(text, sizeof(text), "(%p,%p)", a, b);
    return text;
}

/// Every test starts from an empty module manager, with the user data folder in a fresh folder.
class ModuleManagerTest : public ::testing::Test
{
  protected:
    ScratchFolder scratch;
    // Empty when the variable was not set at all, so that TearDown can tell unsetting it from
    // restoring an empty value.
    std::optional<std::string> saved_data_home;
    String saved_username;
    std::vector<std::string> reported; // "title|message" of each exception given to the callback
    std::vector<bool> traced;          // whether each of them holds a stack trace

    void SetUp() override
    {
        if (char const* value = std::getenv("XDG_DATA_HOME"))
            saved_data_home = value;
        // Must come before a test touches settings: modules.ini is looked up below this folder,
        // and the real user's file would be read and overwritten otherwise.
        setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
        saved_username = ApplicationResource::username.value;
        Reset();
    }

    void TearDown() override
    {
        // Also drops the error callback, which captures this fixture and must not outlive it.
        Reset();
        ApplicationResource::username.value = saved_username;
        saved_data_home ? setenv("XDG_DATA_HOME", saved_data_home->c_str(), 1) : unsetenv("XDG_DATA_HOME");
    }

    // Clears the records, their order and the stored switches together; leaving one behind would
    // let a module or switch from an earlier test show up in the next.
    static void Reset()
    {
        ModuleManager::modules.clear();
        ModuleManager::ordered_modules.clear();
        ModuleManager::module_active_list.clear();
        ModuleManager::SetErrorCallback(ModuleManager::ErrorCallback());
        ModuleManager::SetMainProgramModuleName("KALTO");
        Journal::Clear();
    }

    void ReportErrors()
    {
        ModuleManager::SetErrorCallback(
            [this](Exception const& e)
            {
                // The title is taken in English, so the expected texts don't depend on the active
                // language.
                reported.push_back(ToStd(e.title().englishTranslation()) + "|" + ToStd(e.message().translation()));
                traced.push_back(!e.stackTrace().isEmpty());
            });
    }

    /// Loads the modules that the list text names from the test module folder.
    void Load(std::string const& list)
    {
        // The list file lies in the scratch folder while the libraries come from ModuleDir, so
        // tests can vary the list without touching the libraries.
        WriteText(scratch / "ModuleList", list);
        ModuleManager::FindModules(File(String((scratch / "ModuleList").c_str())), File(String(ModuleDir.c_str())));
    }

    std::string settingsPath() const { return scratch / "data/KALTO/Modules/KALTO/modules.ini"; }

    void writeSettings(std::string const& text)
    {
        std::string const folder = scratch / "data/KALTO/Modules/KALTO/";
        // A failed ASSERT returns from this helper alone; the calling test carries on, already
        // marked as failed.
        ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
        WriteText(settingsPath(), text);
    }
};
} // namespace

TEST_F(ModuleManagerTest, ListLoadsNamedModulesInOrderAndEveryWalkFollowsIt)
{
    // A line starting with "#" is skipped, and text after "|" is not part of the name, which
    // leaves ModA and ModC.
    Load("ModA\n#ModB\nModC|the partial one\n");
    EXPECT_EQ((Entries{"ModA", "ModC"}), Order());
    EXPECT_EQ((Entries{"ModA:InitializeForKALTO", "ModC:InitializeForKALTO"}), Journal::Entries());

    Module const& a = ModuleManager::modules.at("ModA");
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(String("1.2.3"), a.version); // filled by its initialisation hook
    EXPECT_EQ(Module::e_utility, a.type);
    EXPECT_EQ(String((ModuleDir + "ModA.so").c_str()), a.file.getPath());
    EXPECT_TRUE(ModuleManager::HasActiveModule("ModA"));
    EXPECT_FALSE(ModuleManager::HasActiveModule("ModB"));

    // Drops the Initialize entries so that the comparison below covers the later walks alone.
    Journal::Clear();
    ModuleManager::SetupModuleRegistration();
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupMetatypes); // ModC lacks it
    // Made-up addresses, used as values: the journal must show both unchanged, which proves that
    // the arguments reach the hook in order.
    auto* models = reinterpret_cast<QTModelManager*>(0x100);
    auto* windows = reinterpret_cast<QTWindowManager*>(0x200);
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupUI, models, windows);
    ModuleManager::OnExit();
    EXPECT_EQ(
        (Entries{"ModA:SetupRegistrationForKALTO", "ModC:SetupRegistrationForKALTO", "ModA:SetupMetatypesForKALTO",
                 "ModA:SetupUIForKALTO" + PointerText(models, windows), "ModA:OnKALTOExit", "ModC:OnKALTOExit"}),
        Journal::Entries());

    // OnExit has written the settings, one switch for each registered module; the commented-out
    // ModB gets none.
    std::string const ini = ReadText(settingsPath());
    EXPECT_NE(std::string::npos, ini.find("ModA_enabled=T\n"));
    EXPECT_NE(std::string::npos, ini.find("ModC_enabled=T\n"));
    EXPECT_NE(std::string::npos, ini.find("username="));
    EXPECT_EQ(std::string::npos, ini.find("ModB"));
}

TEST_F(ModuleManagerTest, NamesThatAreNotPlainModuleNamesLoadNothing)
{
    ReportErrors();
    // Nothing is trimmed or normalised before a name is checked, so a stray blank or byte-order
    // mark makes a different name rather than a sloppy spelling of ModA.
    char const* const lists[] = {
        "",
        "#ModA\n# comment\n",
        "  ModA\n",               // blanks stay part of the name
        "ModA \n",                //
        "\xEF\xBB\xBFModA\n",     // a byte-order mark stays part of the name
        "Mod#A\n",                // "#" after the first character is part of the name
        "\n|ModA\n",              // empty names
        ".ModA\n",                // hidden file
        "../test_modules/ModA\n", // a path, not a name
        "ModMissing\n",           // no library file
    };
    for (char const* list : lists)
    {
        Load(list);
        EXPECT_TRUE(ModuleManager::ordered_modules.isEmpty()) << list;
    }
    // Names that load nothing are passed over silently: no hook runs, and not even a missing
    // library reaches the callback.
    EXPECT_TRUE(Journal::Entries().empty());
    EXPECT_TRUE(reported.empty());

    // No list file at all.
    ModuleManager::FindModules(File(String((scratch / "NoList").c_str())), File(String(ModuleDir.c_str())));
    EXPECT_TRUE(ModuleManager::ordered_modules.isEmpty());
}

TEST_F(ModuleManagerTest, NameIsLoadedOnceAndLineEndsMayBeCRLF)
{
    Module self("ModB");
    ModuleManager::AddModule(self); // registered before the list names it
    Load("ModA\r\nModA\r\nModB\r\n");
    // ModB keeps its earlier place ahead of ModA, the second ModA line adds nothing, and the
    // carriage returns don't become part of the names.
    EXPECT_EQ((Entries{"ModB", "ModA"}), Order());
    EXPECT_FALSE(ModuleManager::modules.at("ModB").isValid()); // the earlier record stays
    EXPECT_EQ((Entries{"ModA:InitializeForKALTO"}), Journal::Entries());
}

TEST_F(ModuleManagerTest, SwitchedOffModuleIsInitialisedAndDefinesResourcesOnly)
{
    writeSettings("username=Ada\nModC_enabled=F\nGone_enabled=T\n");
    // Has to run before Load, because a module takes its switch when it is registered.
    ModuleManager::ReadModuleSettings();
    EXPECT_EQ(String("Ada"), ApplicationResource::username.value);
    EXPECT_FALSE(ModuleManager::IsModuleActive("ModC"));
    // A module without a stored switch counts as on.
    EXPECT_TRUE(ModuleManager::IsModuleActive("NeverMentioned"));

    Load("ModA\nModC\n");
    EXPECT_EQ((Entries{"ModA", "ModC"}), Order());
    EXPECT_TRUE(ModuleManager::HasActiveModule("ModA"));
    EXPECT_FALSE(ModuleManager::HasActiveModule("ModC"));

    auto* resources = reinterpret_cast<ModuleResourceManager*>(0x300);
    ModuleManager::SetupModuleRegistration();
    ModuleManager::CallModuleFunction(ModuleEntryPoints::FactoryReset);
    // Reaches ModC by name although it is switched off, so its resources are defined while the
    // walks over active modules pass it by. The unknown ModMissing is ignored.
    ModuleManager::DefineModuleResources("ModC", resources);
    ModuleManager::DefineModuleResources("ModMissing", resources);
    ModuleManager::OnExit();
    EXPECT_EQ((Entries{"ModA:InitializeForKALTO", "ModC:InitializeForKALTO", "ModA:SetupRegistrationForKALTO",
                       "ModA:FactoryResetKALTO", "ModC:DefineModuleResourcesForKALTO" + PointerText(resources),
                       "ModA:OnKALTOExit"}),
              Journal::Entries());

    // Saved with exactly the modules of this run: ModC off, the unregistered switch dropped.
    std::string const ini = ReadText(settingsPath());
    EXPECT_NE(std::string::npos, ini.find("ModC_enabled=F\n"));
    EXPECT_NE(std::string::npos, ini.find("ModA_enabled=T\n"));
    EXPECT_NE(std::string::npos, ini.find("username=Ada\n"));
    EXPECT_EQ(std::string::npos, ini.find("Gone_enabled"));
}

TEST_F(ModuleManagerTest, SwitchValuesAndRepeatedReading)
{
    // Off values are matched as whole words without regard to case: "OFF" switches off, but "Fx"
    // does not. Whatever is not recognised, including an empty value, counts as on.
    struct Case
    {
        char const* value;
        bool on;
    } const cases[] = {{"0", false},   {"F", false}, {"false", false}, {"no", false}, {"OFF", false},
                       {"yes", true},  {"1", true},  {"T", true},      {"t", true},   {"true", true},
                       {"True", true}, {"", true},   {"maybe", true},  {"2", true},   {"Fx", true}};
    std::string text;
    // Each value gets its own module name, S0 to S14, so one settings file covers the whole table
    // in a single reading.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "S" + std::to_string(i) + "_enabled=" + cases[i].value + "\n";
    writeSettings(text);
    ModuleManager::ReadModuleSettings();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].on, ModuleManager::IsModuleActive(String(("S" + std::to_string(i)).c_str())))
            << '"' << cases[i].value << '"';

    // Run after loading, a second reading keeps the stored switches it already has but sets the
    // registered records.
    Load("ModA\n");
    // S6 was stored as on from the value "1" and keeps it, whereas the registered ModA takes the
    // new F.
    writeSettings("S6_enabled=F\nModA_enabled=F\n");
    ModuleManager::ReadModuleSettings();
    EXPECT_TRUE(ModuleManager::IsModuleActive("S6"));
    EXPECT_FALSE(ModuleManager::IsModuleActive("ModA"));
    EXPECT_FALSE(ModuleManager::HasActiveModule("ModA"));
}

TEST_F(ModuleManagerTest, ADamagedSwitchLeavesTheModuleOnAndIsWrittenBackAsOn)
{
    // An unreadable value must not switch a module off, and saving replaces it with a plain T, so
    // the damage doesn't persist in the file.
    writeSettings("ModA_enabled=maybe\n");
    ModuleManager::ReadModuleSettings();
    Load("ModA\n");
    EXPECT_TRUE(ModuleManager::HasActiveModule("ModA"));
    // Read again after loading: the registered record keeps its switch.
    ModuleManager::ReadModuleSettings();
    EXPECT_TRUE(ModuleManager::HasActiveModule("ModA"));
    ModuleManager::SaveModuleSettings();
    std::string const ini = ReadText(settingsPath());
    EXPECT_NE(std::string::npos, ini.find("ModA_enabled=T\n")) << ini;
}

TEST_F(ModuleManagerTest, BadLibrariesGoToTheCallbackAndLoadingGoesOn)
{
    ReportErrors();
    Load("NotALib\nModInitThrows\nModA\n");
    // Neither failing module is registered. ModInitThrows still appears in the journal, since its
    // hook had started before it threw.
    EXPECT_EQ((Entries{"ModA"}), Order());
    EXPECT_EQ((Entries{"ModInitThrows:InitializeForKALTO", "ModA:InitializeForKALTO"}), Journal::Entries());
    ASSERT_EQ(2u, reported.size());
    std::string const prefix = "Could not load library|Could not load library " + ModuleDir + "NotALib.so. ";
    // Just the start is compared, because the rest of the message is the system loader's own
    // wording.
    EXPECT_EQ(prefix, reported[0].substr(0, prefix.size()));
    EXPECT_GT(reported[0].size(), prefix.size()); // the loader's reason follows
    EXPECT_EQ("Module load error|initialisation failed", reported[1]);
    // The library failure is reported as an Exception without a trace; the standard exception from
    // the initialisation hook is wrapped in one that records it.
    EXPECT_EQ((std::vector<bool>{false, true}), traced); // only the converted standard exception records one
}

TEST_F(ModuleManagerTest, WithoutCallbackALoadFailureEndsTheLoading)
{
    try
    {
        // ModA was registered before the failure and stays; ModC, after it, is never reached.
        Load("ModA\nNotALib\nModC\n");
        FAIL() << "no exception";
    }
    catch (Exception const& e)
    {
        EXPECT_EQ(String("Could not load library"), e.title().englishTranslation());
        EXPECT_TRUE(e.stackTrace().isEmpty());
    }
    EXPECT_EQ((Entries{"ModA"}), Order());

    // With no callback the hook's own exception type comes through, not a converted Exception.
    EXPECT_THROW(Load("ModInitThrows\n"), std::runtime_error);
    EXPECT_EQ((Entries{"ModA"}), Order());
}

TEST_F(ModuleManagerTest, FailingHooksAreReportedOrEndTheWalk)
{
    Load("ModHookThrows\nModA\n");
    Journal::Clear();
    // Without a callback the first failing hook ends the walk, so ModA's hook is not called.
    EXPECT_THROW(ModuleManager::SetupModuleRegistration(), Exception);
    EXPECT_EQ((Entries{"ModHookThrows:SetupRegistrationForKALTO"}), Journal::Entries());

    ReportErrors();
    Journal::Clear();
    // With a callback set, the same failure is reported and the walk goes on to ModA.
    ModuleManager::SetupModuleRegistration();
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupMetatypes);
    EXPECT_EQ((Entries{"ModHookThrows:SetupRegistrationForKALTO", "ModA:SetupRegistrationForKALTO",
                       "ModHookThrows:SetupMetatypesForKALTO", "ModA:SetupMetatypesForKALTO"}),
              Journal::Entries());
    // The first entry is the hook's own Exception, whose message is empty; the second is a
    // standard exception wrapped under the general title.
    EXPECT_EQ((Entries{"Registration refused|", "Module load error|metatypes failed"}), reported);
}

TEST_F(ModuleManagerTest, EntryPointsAreLookedUpOnceAndMissingOnesRemembered)
{
    Load("ModA\nModC\n");
    ModuleManager::CallModuleFunction(ModuleEntryPoints::SetupMetatypes);
    Module& a = ModuleManager::modules.at("ModA");
    Module& c = ModuleManager::modules.at("ModC");
    // ASSERT, because the at() below would throw if the entry were absent. A present entry holding
    // null means that the hook was looked up and not found.
    ASSERT_TRUE(c.loaded_functions.count(ModuleEntryPoints::SetupMetatypes));
    EXPECT_EQ(nullptr, c.loaded_functions.at(ModuleEntryPoints::SetupMetatypes));
    // The symbol is the module name followed by the hook name, here ModA + SetupMetatypesForKALTO.
    EXPECT_EQ(ModuleManager::LoadFromDynamicLibrary(a.library_handle, "ModASetupMetatypesForKALTO"),
              a.loaded_functions.at(ModuleEntryPoints::SetupMetatypes));

    // The cache is what counts from then on: a cached null is not looked up again.
    a.loaded_functions[ModuleEntryPoints::OnExit] = nullptr;
    // ModA's library does export the exit hook, so its absence from the journal shows that the
    // cached null was believed.
    Journal::Clear();
    ModuleManager::CallModuleFunction(ModuleEntryPoints::OnExit);
    EXPECT_EQ((Entries{"ModC:OnKALTOExit"}), Journal::Entries());
}

namespace
{
void SelfRegisteredHook()
{
    Journal::Record("Self:SetupRegistrationForKALTO");
}
} // namespace

TEST_F(ModuleManagerTest, SelfRegisteredRecordsAndCopies)
{
    Module first("Self");
    // Filling the cache by hand lets a record without a library take part in the walks, since
    // hooks are called through this map.
    first.loaded_functions[ModuleEntryPoints::SetupRegistration] = reinterpret_cast<void*>(&SelfRegisteredHook);
    Module second("Self");
    second.version = "2";
    ModuleManager::AddModule(first);
    ModuleManager::AddModule(second);
    // Adding the same name twice appends to the order twice, but the map keeps the first record,
    // so version "2" is lost.
    EXPECT_EQ((Entries{"Self", "Self"}), Order());
    EXPECT_TRUE(ModuleManager::modules.at("Self").version.isEmpty());
    ModuleManager::SetupModuleRegistration();
    ModuleManager::CallModuleFunction(ModuleEntryPoints::OnExit); // not in its cache: nothing to call
    // The walk goes by the order list, so the one stored record is called once for each of its two
    // entries.
    EXPECT_EQ((Entries{"Self:SetupRegistrationForKALTO", "Self:SetupRegistrationForKALTO"}), Journal::Entries());

    // A copy shares the library; destroying it leaves the library loaded.
    Load("ModA\n");
    {
        Module copy = ModuleManager::modules.at("ModA");
        EXPECT_EQ(ModuleManager::modules.at("ModA").library_handle, copy.library_handle);
        // The copy also takes over the hook addresses already looked up, here the one for
        // Initialize.
        EXPECT_TRUE(copy.loaded_functions.count(ModuleEntryPoints::Initialize));
    }
    Journal::Clear();
    // The call can succeed only while the library is still mapped, so it shows that destroying the
    // copy did not unload it.
    ModuleManager::modules.at("ModA").callModuleFunction(ModuleEntryPoints::OnExit);
    EXPECT_EQ((Entries{"ModA:OnKALTOExit"}), Journal::Entries());
}

TEST_F(ModuleManagerTest, AddModuleLoadsOneLibraryByItsFileName)
{
    // The module name is the file name without its folder and extension. An absent file is skipped
    // silently, but a file that exists and is no library throws when no callback is set.
    ModuleManager::AddModule(File(String((ModuleDir + "ModB.so").c_str())));
    ModuleManager::AddModule(File(String((ModuleDir + "Absent.so").c_str())));
    EXPECT_EQ((Entries{"ModB"}), Order());
    EXPECT_EQ((Entries{"ModB:InitializeForKALTO"}), Journal::Entries());
    EXPECT_THROW(ModuleManager::AddModule(File(String((ModuleDir + "NotALib.so").c_str()))), Exception);
}

TEST_F(ModuleManagerTest, LibraryLoadingTakesAbsolutePathsOnly)
{
    // A null handle yields null instead of a lookup in the running program itself.
    EXPECT_EQ(nullptr, ModuleManager::LoadFromDynamicLibrary(nullptr, "ModAOnKALTOExit"));
    // This form names the library by its path rather than by a handle; a symbol that it lacks
    // gives null, not an exception.
    String const library((ModuleDir + "ModA.so").c_str());
    EXPECT_NE(nullptr, ModuleManager::LoadFromDynamicLibrary(library, "ModAOnKALTOExit"));
    EXPECT_EQ(nullptr, ModuleManager::LoadFromDynamicLibrary(library, "ModANoSuchHook"));
    // A bare name is taken relative to the working folder, never searched for in the system's folders.
    EXPECT_THROW(ModuleManager::LoadDynamicLibrary("libc.so.6"), Exception);
}

TEST_F(ModuleManagerTest, FolderListAndLinksLeavingTheFolder)
{
    std::string const folder = scratch / "modules/";
    // Sets up a real file, ModA.so, a link that leads out of the folder, ModB.so, and a link that
    // stays inside it, ModL.so. ModL is not in the list below, so it is not loaded.
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "' && cp '" + ModuleDir + "ModA.so' '" + folder + "' && ln -s '" +
                              ModuleDir + "ModB.so' '" + folder + "ModB.so' && ln -s ModA.so '" + folder + "ModL.so'")
                                 .c_str()));
    File const modules_folder(String(folder.c_str()));
    ModuleManager::FindModules(modules_folder); // no ModuleList yet
    EXPECT_TRUE(ModuleManager::ordered_modules.isEmpty());

    // The last line has no line end and must still be read as a name.
    WriteText(folder + "ModuleList", "ModB\nModA");
    ModuleManager::FindModules(modules_folder);
    EXPECT_EQ((Entries{"ModA"}), Order()); // ModB.so leads outside the folder
    EXPECT_EQ((Entries{"ModA:InitializeForKALTO"}), Journal::Entries());
}

TEST_F(ModuleManagerTest, ModuleFolderFollowsTheProgramName)
{
    EXPECT_EQ(String((scratch / "data/KALTO/Modules/KALTO/").c_str()), ModuleManager::MainModuleFolder().getPath());
    // The program name is the last folder of the path, so each program keeps its own modules.ini.
    ModuleManager::SetMainProgramModuleName("Studio");
    EXPECT_EQ(String((scratch / "data/KALTO/Modules/Studio/").c_str()), ModuleManager::MainModuleFolder().getPath());
    ModuleManager::SaveModuleSettings(); // creates the folder
    EXPECT_TRUE(Testing::Exists(scratch / "data/KALTO/Modules/Studio/modules.ini"));
}
