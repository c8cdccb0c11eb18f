// The end of the program through its main window, run in child processes: the child builds the main
// window manager, closes its only window and ends through the real close of the application.
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ModuleManager.h"
#include "Base/tests/ChildProcessSupport.h"
#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Projects/SaveOptions.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "ModuleTestJournal.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace KALTO;

namespace
{
// Each test starts the test binary again with these two variables set, and a namespace-scope
// object acts on them while it is being constructed, so the child plays its scenario there and
// ends without returning. The parent learns the outcome from the exit code and from files whose
// names begin with the record path. In a normal run the mode variable is absent and the
// constructor does nothing.
constexpr char const* ChildVariable = "KALTO_MAIN_EXIT_CHILD";
constexpr char const* RecordVariable = "KALTO_MAIN_EXIT_RECORD";

// The program as a child process: "clean" closes the only window of an unchanged project right after a
// background save began; "changed" closes it with unsaved changes and cancels the question.
struct ExitChild
{
    ExitChild()
    {
        char const* mode = std::getenv(ChildVariable);
        if (mode == nullptr)
            return;
        // Has to be set whenever the mode is, because a std::string can't be built from a null
        // pointer.
        std::string const record = std::getenv(RecordVariable);
        // Must come before the QApplication, which picks its platform plugin while it is
        // constructed.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps a reference to argc and uses argv for its whole life, so both are
        // static.
        static int argc = 1;
        static char name[] = "KALTOTests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        QTErrorDialog::SetForceGuiForTesting(true);
        ApplicationResource::application_name.set(TranslatedString(String(), String("KALTO Workbench")));
        ApplicationResource::has_finished_initial_setup.value.set(true);
        ApplicationResource::last_proper_shutdown = true;
        Testing::WriteText(record + ".modules", "ModA\n");
        ModuleManager::FindModules(File(String((record + ".modules").c_str())), File(String(KALTO_TEST_MODULE_DIR)));
        ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
        auto* manager = new QTModelManager();
        auto* windows = new QTWindowManager(manager, Buffer<String>());
        // Ends as the application does, after writing down what the modules did.
        WindowManager::SetCloseFunction(
            [record](bool relaunch, Buffer<String> const& arguments)
            {
                // The journal is written first because nothing after CloseApp can be relied on to
                // run.
                std::string journal;
                for (std::string const& entry : Testing::ModuleJournal::Entries())
                    journal += entry + "\n";
                Testing::WriteText(record + ".journal", journal);
                ApplicationResource::CloseApp(relaunch, arguments);
            });
        windows->finishInitialSetup();
        // The location depends on the child's environment, so the child records it for the parent
        // to read.
        Testing::WriteText(record + ".settings", ApplicationResource::UserOptionsFile().getPath().c_str());

        Scene scene{TranslatedString(String("Dam"))};
        Project const project(scene);
        manager->addScene(scene, false);
        manager->setActiveProject(scene.uuid());
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        // Time zero stands for no unsaved changes; the other mode later sets the current time to
        // get the question.
        manager->change_time.set(Time(0));

        // Ends a hanging child with 9 once an event loop has run for five seconds. All the codes
        // given here are nonzero, so the 0 expected of "clean" has to come from the real close.
        QTimer::singleShot(5000, []() { _exit(9); });
        if (std::string(mode) == "clean")
        {
            SaveOptions save;
            // Puts the project beside the record: "/tmp/x/record" is cut after its last slash and
            // gives "/tmp/x/Dam.kto".
            save.file = File(String((record.substr(0, record.rfind('/') + 1) + "Dam.kto").c_str()));
            manager->projectFileManager()->copyProject(save);
            // The exit stores the pane's own theme over this.
            ViewportOptions::viewport_layout_theme.value.set(99);
            windows->window(0)->close();
            QApplication::exec();
            // Reached only if the event loop returns instead of the process ending inside it.
            _exit(8);
        }
        manager->change_time.set(Time::SystemTime());
        windows->window(0)->close();
        if (!Testing::Answer(QMessageBox::Cancel))
            _exit(3);
        // Gives a close that wrongly goes ahead after Cancel time to show; 7 means the window is
        // still there and visible, 4 that it isn't.
        Testing::PumpFor(400);
        _exit(windows->windowCount() == 1 && windows->window(0)->isVisible() ? 7 : 4);
    }
} const exitChild;

struct Sandbox
{
    // Declared first because the two paths below are initialised from it.
    Testing::ScratchFolder dir;
    std::string home = dir / "home/";
    std::string record = dir / "record";

    Sandbox()
    {
        // The home folder comes first, since mkdir doesn't create missing parents.
        for (std::string const& folder : {home, home + "data/", home + "config/", home + "cache/"})
            mkdir(folder.c_str(), 0700);
    }

    int run(char const* mode)
    {
        // The joined strings are temporaries that live until this full expression ends, so their
        // pointers are valid only during the call.
        return Testing::RunSelf({{ChildVariable, mode},
                                 {RecordVariable, record.c_str()},
                                 {"HOME", home.c_str()},
                                 {"XDG_DATA_HOME", (home + "data").c_str()},
                                 {"XDG_CONFIG_HOME", (home + "config").c_str()},
                                 {"XDG_CACHE_HOME", (home + "cache").c_str()},
                                 {"XDG_RUNTIME_DIR", nullptr}});
    }

    // The inner read gives the path the child noted, the outer one the content of that file.
    [[nodiscard]] std::string settings() const { return Testing::ReadText(Testing::ReadText(record + ".settings")); }
};
} // namespace

TEST(MainWindowExitTest, ClosingTheOnlyWindowEndsTheProgramProperly)
{
    Sandbox box;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(box.run("clean"), 0);
    // Stays below the child's five-second limit, so a slow exit fails here too.
    EXPECT_LT(timer.elapsed(), 4000);
    std::string const settings = box.settings();
    EXPECT_NE(settings.find("proper_shutdown=T"), std::string::npos) << settings;
    // Without this check, a missing key would also satisfy the next one.
    EXPECT_NE(settings.find("viewport_layout_theme="), std::string::npos) << settings;
    EXPECT_EQ(settings.find("viewport_layout_theme=99"), std::string::npos) << settings;
    EXPECT_NE(Testing::ReadText(box.record + ".journal").find("ModA:OnKALTOExit"), std::string::npos);
    // The save that began just before the exit is on disk in full.
    std::error_code error;
    EXPECT_GT(std::filesystem::file_size(box.dir / "Dam/Dam.kto", error), 0u);
    std::string listing;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(box.dir / ""))
        listing += entry.path().string() + "\n";
    // On failure file_size returns the largest value, which passes the size check above, so a
    // missing file is caught only here.
    EXPECT_FALSE(error) << listing;
}

TEST(MainWindowExitTest, UnsavedChangesAskAndCancelKeepsTheProgramRunning)
{
    Sandbox box;
    // The child returns 7 only if the question was answered and the one window stayed visible.
    EXPECT_EQ(box.run("changed"), 7);
}
