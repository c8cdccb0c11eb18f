#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Errors/Exception.h"
#include "Base/Fonts/FontEngine.h"
#include "Base/tests/ScopedVariable.h"
#include "ModuleTestJournal.h"
#include "Outside/Widgets/Startup/KALTOApplication.h"
#include "Outside/Widgets/Startup/WidgetInitialization.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QCoreApplication>
#include <algorithm>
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

    bool throw_in_ui = false;
    int exit_code_from_ui = -1;
    std::vector<std::string> options_in_ui;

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
        Journal::Record(std::string("begin:setupFactories") +
                        (ApplicationResource::IsFirstTimeRunning() ? "(first run)" : "(run before)"));
        WidgetInitialization::setupFactories();
        Journal::Record("end:setupFactories");
    }

    KALTOApplication* initializeApplication() override
    {
        Journal::Record("begin:initializeApplication");
        KALTOApplication* application = WidgetInitialization::initializeApplication();
        Journal::Record(application != nullptr ? "end:initializeApplication" : "end:initializeApplication(none)");
        return application;
    }

    void setupUI() override
    {
        Journal::Record("begin:setupUI");
        for (String const& option : ApplicationResource::startup_options.get())
            options_in_ui.emplace_back(option.c_str());
        if (throw_in_ui)
            throw Exception("Window set-up failed");
        WidgetInitialization::setupUI();
        if (exit_code_from_ui >= 0)
        {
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
        Journal::Clear();
        // A user settings file of an earlier run, holding its run time.
        ApplicationResource::SaveUserOptions(true);
    }
    ScopedVariable m_module_folder{"KALTO_MODULE_FOLDER", KALTO_WIDGETS_TEST_MODULE_DIR};
};
} // namespace

TEST_F(StartupTest, SetupAllRunsTheStepsInOrderWithEachModuleHookInsideItsStep)
{
    RecordingSetup setup;
    setup.setupAll();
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
    setup.exit_code_from_ui = 7;
    EXPECT_EQ(setup.launch(), 7);
}

TEST_F(StartupTest, LaunchReturnsOneWhenTheInterfaceHookFails)
{
    RecordingSetup setup;
    setup.throw_in_ui = true;
    EXPECT_EQ(setup.launch(), 1);
    // The steps before it ran; the module's interface hook did not.
    std::vector<std::string> const entries = Journal::Entries();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "end:setupUIThemes"), entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "StartupModule:SetupUIForKALTO(no managers)"), entries.end());
}

TEST_F(StartupTest, AFailingStepIsShownAndStartUpGoesOn)
{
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
        EXPECT_STREQ(WidgetInitialization::ModuleFolder().getPath().c_str(), "/opt/kalto/modules/");
    }
    {
        ScopedVariable folder("KALTO_MODULE_FOLDER", "relative/modules/");
        EXPECT_EQ(WidgetInitialization::ModuleFolder(), FileResource::ExeFolder());
    }
}

TEST(StartupFrame, CopiesShareTheArgumentsAndKeepTheirOwnCopyOfThem)
{
    char program[] = "kalto";
    char argument[] = "--flag";
    char* argv[] = {program, argument, nullptr};
    WidgetInitialization setup(2, argv);
    argument[0] = 'X';
    WidgetInitialization copy = setup;
    EXPECT_EQ(copy.arguments(), (std::vector<std::string>{"kalto", "--flag"}));
}
