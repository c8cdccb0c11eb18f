// Restarts of the program, run in child processes: the child ends through the real close function and
// starts this test program again, which records the arguments it was given.
#include "Base/Application/ApplicationResource.h"
#include "Base/tests/ChildProcessSupport.h"
#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/support/TestWindowManager.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Objects/Scene.h"

#include <QApplication>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KALTO;

namespace
{
constexpr char const* ChildVariable = "KALTO_WINDOWS_TEST_CHILD";
constexpr char const* RecordVariable = "KALTO_WINDOWS_TEST_RECORD";
constexpr char const* FolderVariable = "KALTO_WINDOWS_TEST_FOLDER";

/// Blanks, quotes, a bar, a leading "-" and a line break.
std::string const AwkwardName = "-it's \"a\" b|c\nd.kto";

// The program as a child process. A relaunched copy writes its arguments, each ended by a zero byte,
// into the record file and ends. Otherwise the mode names the flow that ends the process.
struct RelaunchChild
{
    RelaunchChild()
    {
        char const* mode = std::getenv(ChildVariable);
        if (mode == nullptr)
            return;
        std::string const record = std::getenv(RecordVariable);
        std::vector<std::string> const arguments = KALTO::Testing::OwnArguments();
        if (arguments.size() > 1)
        {
            std::string text;
            for (std::size_t i = 1; i < arguments.size(); ++i)
                text += arguments[i] + '\0';
            Testing::WriteText(record, text);
            _exit(0);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (chdir(std::getenv(FolderVariable)) != 0)
            _exit(6);
        static int argc = 1;
        static char name[] = "KALTOTests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        ApplicationResource::application_name.set(TranslatedString(String(), String("Test App")));
        WindowOptions::spawn_new_process_on_new.value.set(true);
        auto* manager = new QTModelManager();
        auto* windows = new Testing::TestWindowManager(manager, true);
        Scene scene{TranslatedString(String("Site"))};
        Project const project(scene);
        manager->addScene(scene, false);
        manager->setActiveProject(scene.uuid());
        manager->requestQTUpdate();
        manager->change_time.set(Time(0));
        Testing::WriteText(record + ".settings", ApplicationResource::UserOptionsFile().getPath().c_str());
        if (std::string(mode) == "open")
        {
            FileRequest request;
            // Relative on purpose: the restart must carry it as an absolute path.
            Testing::WriteSmallProject(AwkwardName, "Other");
            request.file = File(String(AwkwardName.c_str()));
            request.format = KTOFactory::KTOFormat();
            windows->openUserFiles(Buffer<FileRequest>{request}, PopupInfo());
        }
        else if (std::string(mode) == "new")
            windows->onNewProjectSelected(false, PopupInfo());
        _exit(5);
    }
} const relaunchChild;

struct Sandbox
{
    Testing::ScratchFolder dir;
    std::string home = dir / "home/";
    std::string work = dir / "work/";
    std::string record = dir / "record";

    Sandbox()
    {
        for (std::string const& folder : {home, work, home + "data/", home + "config/", home + "cache/"})
            mkdir(folder.c_str(), 0700);
    }

    int run(char const* mode)
    {
        return Testing::RunSelf({{ChildVariable, mode},
                                 {RecordVariable, record.c_str()},
                                 {FolderVariable, work.c_str()},
                                 {"HOME", home.c_str()},
                                 {"XDG_DATA_HOME", (home + "data").c_str()},
                                 {"XDG_CONFIG_HOME", (home + "config").c_str()},
                                 {"XDG_CACHE_HOME", (home + "cache").c_str()},
                                 {"XDG_RUNTIME_DIR", nullptr}});
    }

    /// The arguments of the relaunched copy; empty when none came within a few seconds.
    std::vector<std::string> relaunched() const
    {
        for (int i = 0; i < 200 && Testing::ReadText(record).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string const text = Testing::ReadText(record);
        std::vector<std::string> arguments;
        std::size_t start = 0;
        for (std::size_t end = text.find('\0'); end != std::string::npos; end = text.find('\0', start))
        {
            arguments.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return arguments;
    }

    /// Whether the child's user settings record a proper shutdown.
    bool recordedProperShutdown() const
    {
        std::string const settings = Testing::ReadText(Testing::ReadText(record + ".settings"));
        return settings.find("proper_shutdown=T") != std::string::npos;
    }
};
} // namespace

TEST(WindowManagerRelaunchTest, OpenRestartsWithTheAbsolutePathAsOneArgument)
{
    Sandbox box;
    EXPECT_EQ(box.run("open"), 0);
    std::vector<std::string> const arguments = box.relaunched();
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], "--open");
    // The path as the file names it (the file class replaces the characters it never keeps in names);
    // blanks, quotes and the leading "-" travel unchanged in the one argument.
    std::string const expected = box.work + File(String(AwkwardName.c_str())).getPath().c_str();
    EXPECT_EQ(arguments[1], expected);
    EXPECT_NE(arguments[1].find("/-it's "), std::string::npos);
    EXPECT_TRUE(box.recordedProperShutdown()) << Testing::ReadText(Testing::ReadText(box.record + ".settings"));
}

TEST(WindowManagerRelaunchTest, NewProjectInANewProcessRestartsWithNew)
{
    Sandbox box;
    EXPECT_EQ(box.run("new"), 0);
    EXPECT_EQ(box.relaunched(), std::vector<std::string>{"--new"});
    EXPECT_TRUE(box.recordedProperShutdown());
}
