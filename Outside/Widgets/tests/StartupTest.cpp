/*
 * Runs the start-up sequence of the widget application and checks the order of its steps, its exit
 * codes and where its settings files end up. A recording subclass of the initializer writes a
 * begin and an end entry around each hook, and the test module writes its own entries to the same
 * journal, so a single list shows which step each module hook ran in. The fixture empties that
 * journal and points the module folder at the test module before a test body runs. The tests
 * outside the fixture call the folder, argument and settings functions directly, without running
 * the sequence, and the last one puts back the application-wide state it changes.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Errors/Exception.h"
#include "Base/Fonts/FontEngine.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "Base/tests/FileTestSupport.h"
#include "Base/tests/ScopedVariable.h"
#include "ModuleTestJournal.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"
#include "Outside/Widgets/Startup/WidgetInitialization.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;
namespace Journal = KALTO::Testing::ModuleJournal;

namespace
{
/// Notes the start and end of every hook in the journal; may fail in setupUI or end the loop there.
class RecordingSetup : public WidgetInitialization
{
  public:
    using WidgetInitialization::WidgetInitialization;

    // Makes setupUI throw after it has noted the options but before it calls the base class, so
    // the module's interface hook is not reached.
    bool throw_in_ui = false;
    // A negative value posts no exit. Zero and above is posted as the exit code, so 0 can be asked
    // for too.
    int exit_code_from_ui = -1;
    std::vector<std::string> options_in_ui;

// The hook name is used twice: as the method to override and, through #, as text, so setupUnits
// writes "begin:setupUnits" and "end:setupUnits". When the base class throws, the end entry is
// left out, which marks the step as unfinished.
#define RECORDED_HOOK(hook)                                                                                            \
    void hook() override                                                                                               \
    {                                                                                                                  \
        Journal::Record("begin:" #hook);                                                                               \
        WidgetInitialization::hook();                                                                                  \
        Journal::Record("end:" #hook);                                                                                 \
    }
    RECORDED_HOOK(setupLanguages)
    RECORDED_HOOK(setupUnits)
    RECORDED_HOOK(setupFonts)
    RECORDED_HOOK(registerMetatypes)
    RECORDED_HOOK(setupFileStructure)
    RECORDED_HOOK(setupManuals)
    RECORDED_HOOK(errorHandlingInit)
    RECORDED_HOOK(setUpdateChecker)
    RECORDED_HOOK(setupUIThemes)
    RECORDED_HOOK(requestPermissions)
    RECORDED_HOOK(setupModules)
    RECORDED_HOOK(setupUserOptions)
#undef RECORDED_HOOK

    void setupFactories() override
    {
        // The first-run state is read before the base class runs, so the entry shows what the step
        // started with and not what it left behind.
        Journal::Record(std::string("begin:setupFactories") +
                        (ApplicationResource::IsFirstTimeRunning() ? "(first run)" : "(run before)"));
        WidgetInitialization::setupFactories();
        Journal::Record("end:setupFactories");
    }

    KALTOApplication* initializeApplication() override
    {
        Journal::Record("begin:initializeApplication");
        KALTOApplication* application = WidgetInitialization::initializeApplication();
        // A null application gets an entry of its own, so the comparison with the expected list
        // fails on it instead of passing over it.
        Journal::Record(application != nullptr ? "end:initializeApplication" : "end:initializeApplication(none)");
        return application;
    }

    void setupUI() override
    {
        Journal::Record("begin:setupUI");
        // Copied before the possible throw, so the options are on record even when the hook fails.
        for (String const& option : ApplicationResource::startup_options.get())
            options_in_ui.emplace_back(option.c_str());
        if (throw_in_ui)
            throw Exception("Window set-up failed");
        WidgetInitialization::setupUI();
        if (exit_code_from_ui >= 0)
        {
            // The job runs after this method has returned, so it takes its own copy of the number.
            // Posting is needed because QCoreApplication::exit does nothing while no event loop is
            // running; the queued job is run by the loop that launch starts later.
            int const code = exit_code_from_ui;
            QTTools::postToThread([code] { QCoreApplication::exit(code); });
        }
        Journal::Record("end:setupUI");
    }
};

class StartupTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Journal entries outlast a single test, so what an earlier one left would break the
        // comparison of the whole list.
        Journal::Clear();
        // A user settings file of an earlier run, holding its run time.
        ApplicationResource::SaveUserOptions(true);
    }
    // As a member it is constructed before SetUp and lives until the fixture is destroyed, so the
    // variable is set during the whole test.
    ScopedVariable m_module_folder{"KALTO_MODULE_FOLDER", KALTO_WIDGETS_TEST_MODULE_DIR};
};
} // namespace

TEST_F(StartupTest, SetupAllRunsTheStepsInOrderWithEachModuleHookInsideItsStep)
{
    RecordingSetup setup;
    setup.setupAll();
    // Module entries start inside setupModules, as the module is not loaded for the five steps
    // before it. After that each step except requestPermissions holds one module entry between its
    // begin and end. The "(run before)" entries depend on the settings file that the fixture
    // saves.
    std::vector<std::string> const expected = {
        "begin:initializeApplication",
        "end:initializeApplication",
        "begin:errorHandlingInit",
        "end:errorHandlingInit",
        "begin:setupLanguages",
        "end:setupLanguages",
        "begin:setupUnits",
        "end:setupUnits",
        "begin:setupFonts",
        "end:setupFonts",
        "begin:setupModules",
        "StartupModule:InitializeForKALTO",
        "StartupModule:SetupRegistrationForKALTO",
        "end:setupModules",
        "begin:registerMetatypes",
        "StartupModule:SetupMetatypesForKALTO",
        "end:registerMetatypes",
        "begin:setupUserOptions",
        "StartupModule:RegisterUserSettingsForKALTO",
        "end:setupUserOptions",
        "begin:setupFileStructure",
        "StartupModule:SetupFileStructureForKALTO(run before)",
        "end:setupFileStructure",
        "begin:setupFactories(run before)",
        "StartupModule:SetupFactoriesForKALTO(run before)",
        "end:setupFactories",
        "begin:setupManuals",
        "StartupModule:SetupManualsForKALTO",
        "end:setupManuals",
        "begin:setUpdateChecker",
        "StartupModule:SetUpdateCheckerForKALTO",
        "end:setUpdateChecker",
        "begin:setupUIThemes",
        "StartupModule:SetupUIThemesForKALTO",
        "end:setupUIThemes",
        "begin:requestPermissions",
        "end:requestPermissions",
        "begin:setupUI",
        "StartupModule:SetupUIForKALTO(no managers)",
        "end:setupUI",
    };
    // Comparing the whole list catches a missing, repeated or moved step as well as a module hook
    // that runs in the wrong step.
    EXPECT_EQ(Journal::Entries(), expected);
    // The arguments after the program name, as the application holds them.
    EXPECT_EQ(setup.options_in_ui, (std::vector<std::string>{"--open", "first project.kalto"}));
    // Text drawing relies on a "Default" font even without font settings.
    EXPECT_TRUE(FontEngine::HasApplicationFont("Default"));
    // The application style is installed with its settings.
    ASSERT_NE(KALTOProxyStyle::GlobalStyle(), nullptr);
    EXPECT_EQ(QApplication::style(), KALTOProxyStyle::GlobalStyle());
    // No resources are defined at start-up.
    for (std::string const& entry : Journal::Entries())
        EXPECT_EQ(entry.find("DefineModuleResources"), std::string::npos) << entry;
}

TEST_F(StartupTest, LaunchReturnsTheEventLoopsExitCode)
{
    RecordingSetup setup;
    // setupUI posts exit(7), the event loop of launch picks it up, and launch hands the 7 back.
    setup.exit_code_from_ui = 7;
    EXPECT_EQ(setup.launch(), 7);
}

TEST_F(StartupTest, LaunchReturnsOneWhenTheInterfaceHookFails)
{
    RecordingSetup setup;
    setup.throw_in_ui = true;
    // The exception thrown in setupUI does not leave launch; it is turned into the return value 1.
    EXPECT_EQ(setup.launch(), 1);
    // The steps before it ran; the module's interface hook did not.
    std::vector<std::string> const entries = Journal::Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "end:setupUIThemes"), entries.end());
    // The module writes this entry from the base class's setupUI, so its absence shows that the
    // throw came first.
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "StartupModule:SetupUIForKALTO(no managers)"), entries.end());
}

TEST_F(StartupTest, AFailingStepIsShownAndStartUpGoesOn)
{
    // Replaces the recorded override, so the journal gets neither a begin nor an end entry for
    // setupFonts. The test therefore looks for the last step and does not compare the list.
    struct FailingFonts : RecordingSetup
    {
        void setupFonts() override { throw Exception("Fonts unavailable"); }
    } setup;
    setup.setupAll();
    std::vector<std::string> const entries = Journal::Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "end:setupUI"), entries.end());
}

TEST(StartupFrame, TheModuleFolderIsTakenFromTheEnvironmentOnlyWhenAbsolute)
{
    {
        ScopedVariable folder("KALTO_MODULE_FOLDER", "/opt/kalto/modules");
        // The result ends in a slash although the variable does not: an absolute path is taken
        // over as a folder.
        EXPECT_STREQ(WidgetInitialization::ModuleFolder().getPath().c_str(), "/opt/kalto/modules/");
    }
    {
        ScopedVariable folder("KALTO_MODULE_FOLDER", "relative/modules/");
        // A relative path would depend on the working directory, so the folder of the executable
        // is used in its place.
        EXPECT_EQ(WidgetInitialization::ModuleFolder(), FileResource::ExeFolder());
    }
}

TEST(StartupFrame, CopiesShareTheArgumentsAndKeepTheirOwnCopyOfThem)
{
    char program[] = "kalto";
    char argument[] = "--flag";
    // Laid out like the arguments of main: the count of 2 leaves out the closing null pointer.
    char* argv[] = {program, argument, nullptr};
    WidgetInitialization setup(2, argv);
    // The caller's buffer now reads "X-flag". The copy made afterwards still reports "--flag", so
    // the text was taken over when the first object was constructed.
    argument[0] = 'X';
    WidgetInitialization copy = setup;
    EXPECT_EQ(copy.arguments(), (std::vector<std::string>{"kalto", "--flag"}));
}

TEST(StartupFrame, SettingsLookedUpBeforeTheApplicationWasNamedMoveToItsFolder)
{
    KALTO::Testing::ScratchFolder data;
    // Moves the per-user data folder into the scratch folder, so the files written and moved below
    // do not touch the real settings of the user.
    ScopedVariable home("XDG_DATA_HOME", data.path().c_str());
    TranslatedString const old_name = ApplicationResource::application_name.get();
    ApplicationResource::application_name.set(TranslatedString());
    // An empty File has the folder worked out again from the current application name. It has to
    // follow each change of the name, or the old folder would stay in use.
    FileResource::SetPathToUserDynamicResources(File());
    UnitManager& units = UnitManager::DefaultManager();
    UnitManager const saved_units(units);
    // Kept apart from the manager's copy and set again after that copy is assigned back at the
    // end.
    File const saved_units_file = units.defaultINIFile();
    Translator* const saved_translator = Translator::main_translator.get();

    // What the start-up steps before the modules found: the placeholder folder, with the files that an
    // earlier run wrote there.
    std::string const early = FileResource::PathToUserDynamicResources().getPath().c_str();
    // Stops here when the folder is not the expected one, since the next lines create folders and
    // files under it.
    ASSERT_EQ(early, data / "KALTO/Unnamed/");
    std::filesystem::create_directories(early + "user_settings");
    std::filesystem::create_directories(early + "application_settings");
    KALTO::Testing::WriteText(early + "user_settings/application_units.ini", "distance_space_unit=feet\n");
    KALTO::Testing::WriteText(early + "application_settings/language_settings.ini", "translation_id=de_DE\n");
    units.setDefaultINIFile(File(String((early + "user_settings/application_units.ini").c_str())));
    // Starting from metric means that feet can come from nowhere but the file read next.
    units.setToDefaultMetric(false);
    units.readINIOptions();
    auto* translator = new Translator(File(String((early + "application_settings/language_settings.ini").c_str())));
    Translator::SetMainTranslator(translator);

    // A module names the application; the files follow into its folder.
    ApplicationResource::application_name.set(TranslatedString(String(), String("Test App")));
    // The new folder must be in force before the move, which is told the old one by its argument.
    // The space in "Test App" becomes an underscore in the folder name.
    FileResource::SetPathToUserDynamicResources(File());
    WidgetInitialization::MoveEarlySettings(File(String(early.c_str())));
    std::string const named = data / "KALTO/Test_App/";
    EXPECT_EQ(KALTO::Testing::ReadText(named + "user_settings/application_units.ini"), "distance_space_unit=feet\n");
    EXPECT_TRUE(std::filesystem::exists(named + "application_settings/language_settings.ini"));
    EXPECT_FALSE(std::filesystem::exists(early + "user_settings"));
    EXPECT_FALSE(std::filesystem::exists(early + "application_settings"));
    // The objects must follow their files; with the old path they would write to the placeholder
    // folder again at the next save.
    EXPECT_EQ(std::string(units.defaultINIFile().getPath().c_str()), named + "user_settings/application_units.ini");
    EXPECT_EQ(std::string(translator->defaultINIFile().getPath().c_str()),
              named + "application_settings/language_settings.ini");
    // The values read before the move are still in force after it.
    EXPECT_EQ(units.unit(UnitCategory::DISTANCE).get(), UnitDefinitions::Feet().get());
    EXPECT_EQ(std::string(translator->id().c_str()), "de_DE");

    // The next start finds nothing under the placeholder and reads the named folder's files.
    ApplicationResource::application_name.set(TranslatedString());
    FileResource::SetPathToUserDynamicResources(File());
    units.setDefaultINIFile(File(String((early + "user_settings/application_units.ini").c_str())));
    units.setToDefaultMetric(false);
    units.readINIOptions();
    // The old translator is deleted once this one has taken its place, so the main translator does
    // not point at a deleted object.
    auto* next = new Translator(File(String((early + "application_settings/language_settings.ini").c_str())));
    Translator::SetMainTranslator(next);
    delete translator;
    // Metres shows that nothing was read from the placeholder folder, whose files have moved away.
    EXPECT_EQ(units.unit(UnitCategory::DISTANCE).get(), UnitDefinitions::Meters().get());
    ApplicationResource::application_name.set(TranslatedString(String(), String("Test App")));
    FileResource::SetPathToUserDynamicResources(File());
    // There is nothing to move this time, yet the call makes both objects read the files already
    // in the named folder: feet and de_DE come back.
    WidgetInitialization::MoveEarlySettings(File(String(early.c_str())));
    EXPECT_EQ(units.unit(UnitCategory::DISTANCE).get(), UnitDefinitions::Feet().get());
    EXPECT_EQ(std::string(next->id().c_str()), "de_DE");
    // Saving must write to the named folder and not bring the placeholder folder back.
    units.saveINIOptions(false);
    EXPECT_FALSE(std::filesystem::exists(early + "user_settings"));

    // Puts the earlier translator back before deleting the one in use, then restores the units,
    // the name and the folder that other tests share.
    Translator::SetMainTranslator(saved_translator);
    delete next;
    units = saved_units;
    units.setDefaultINIFile(saved_units_file);
    ApplicationResource::application_name.set(old_name);
    FileResource::SetPathToUserDynamicResources(File());
}
