// The round trip of the scene through an outside program: the desktop's program for the format, the
// exchange file and its arguments, the read-back of a changed file, and the failures that start nothing.
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/tests/ScopedVariable.h"
#include "KALTO/ImportExport/ExternalApplicationManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/tests/ModelFileOptionsTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Services/ApplicationLauncherButtonManager.h"

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace ExternalApplicationTesting
{
/// A desktop that opens ".kmfo" files with a stub editor, which records its arguments and then does what
/// STUB_EDIT says: "append" adds an object line to the file it was given, anything else leaves it.
class StubDesktop
{
  public:
    // Members initialise in declaration order, so m_dir exists before the variables build paths
    // from it. The stub folder leads PATH, which makes the xdg-mime script below win over a system
    // one, and /usr/bin and /bin stay for sh and its tools.
    StubDesktop()
        : m_path("PATH", (m_dir / "bin:/usr/bin:/bin").c_str()),
          m_data_home("XDG_DATA_HOME", (m_dir / "home/").c_str()),
          m_data_dirs("XDG_DATA_DIRS", (m_dir / "none/").c_str()), m_record("STUB_RECORD", (m_dir / "record").c_str()),
          m_mode("STUB_EDIT", "keep")
    {
        std::filesystem::create_directories(m_dir / "bin");
        std::filesystem::create_directories(m_dir / "home/mime");
        std::filesystem::create_directories(m_dir / "home/applications");
        // The lookup chain is laid out as data: globs2 (weight:type:pattern) maps *.kmfo to a
        // type, the fake xdg-mime names editor.desktop for it, and that entry's Exec line gives
        // the program, with %f standing for the file path.
        WriteText(m_dir / "home/mime/globs2", "50:application/x-kalto-test:*.kmfo\n");
        WriteText(m_dir / "home/applications/editor.desktop", "[Desktop Entry]\nExec=kalto-test-editor %f\n");
        Script("xdg-mime", "echo editor.desktop\n");
        // Arguments are appended one per line, so records pile up over runs until clear(). The
        // empty loop leaves the last argument, the file, in last. Without exit 0 the script would
        // end with status 1 whenever STUB_EDIT is not append, because the test before && fails.
        Script("kalto-test-editor", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$STUB_RECORD\"; done\n"
                                    "for last in \"$@\"; do :; done\n"
                                    "[ \"$STUB_EDIT\" = append ] && printf 'new:Appended\\n' >> \"$last\"\n"
                                    "exit 0\n");
    }
    // The script reads the variable when it runs, so the mode must be set before the click.
    void mode(char const* mode) { m_mode.set(mode); }
    [[nodiscard]] std::string record() const { return ReadText(m_dir / "record"); }
    [[nodiscard]] bool recorded() const { return std::filesystem::exists(m_dir / "record"); }
    void clear() const { std::filesystem::remove(m_dir / "record"); }
    [[nodiscard]] std::filesystem::path folder() const { return m_dir.path(); }

  private:
    void Script(char const* name, std::string const& body)
    {
        std::string const file = m_dir / (std::string("bin/") + name);
        WriteText(file, "#!/bin/sh\n" + body);
        chmod(file.c_str(), 0700);
    }

    ScratchFolder m_dir;
    ScopedVariable m_path;
    ScopedVariable m_data_home;
    ScopedVariable m_data_dirs;
    ScopedVariable m_record;
    ScopedVariable m_mode;
};

class ExternalApplicationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_fps = ViewportOptions::default_render_engine_fps.value.get();
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        m_folders = FileAndFolderOptions::use_project_folders.value.get();
        FileAndFolderOptions::use_project_folders.value.set(true);
        // The project "Proj" names the exchange file.
        Scene project_scene{TranslatedString("Proj")};
        Project project{Model(project_scene)};
        project.setProjectName("Proj");
        project.setProperty<File>(DesignProperty::FILE, File(String((desktop.folder() / "Work/Proj/").c_str())));
        manager->addScene(project_scene, false);
        manager->requestQTUpdate();
        QCoreApplication::processEvents();
        manager->setActiveProject(project_scene.uuid());
        QCoreApplication::processEvents();
        Scene root{TranslatedString("Root")};
        manager->addScene(root, false);
        // Plain concatenation: it relies on the temporary path ending with a separator. The tests
        // compare this exact string with what the program receives.
        exchange = std::string(FileResource::ProgramTempPath().getPath().c_str()) + "Proj.kmfo";
    }
    void TearDown() override
    {
        // The manager is destroyed and leftover events run while the test's option values still
        // hold; only then are the old ones restored.
        manager.reset();
        QCoreApplication::processEvents();
        ViewportOptions::default_render_engine_fps.value.set(m_fps);
        FileAndFolderOptions::use_project_folders.value.set(m_folders);
    }
    /// Clicks the button and waits until the program has ended and its end was handled.
    void runOnce(ApplicationLauncherButtonManager* launcher, Button* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        // A click that starts nothing meets this condition at once, so the failure cases use the
        // same helper. A timeout is not reported here; it shows in the caller's expectations.
        PumpUntil([launcher] { return !launcher->isRunning(); }, 5000);
        PumpFor(50);
    }

    StartupSandbox sandbox;
    // Declared after sandbox, so where both set a variable the stub's value is the one in force.
    StubDesktop desktop;
    RegisteredOptionsFactory registered;
    std::unique_ptr<QTModelManager> manager;
    std::string exchange;

  private:
    double m_fps = 0.0;
    bool m_folders = true;
};

TEST_F(ExternalApplicationTest, TheDesktopsProgramGetsTheSceneAndAChangedFileComesBackOnce)
{
    OptionsTestFactory& factory = RegisteredOptionsFactory::factory();
    ExternalApplicationManager external(factory.format, manager.get());
    EXPECT_FALSE(external.hasActiveInstallation());
    external.setLauncher(ApplicationResource::GetDefaultOSApplicationForExtension(String(".kmfo")));
    ASSERT_TRUE(external.hasActiveInstallation());
    ApplicationLauncherButtonManager* const launcher = external.createAppLauncher();
    std::unique_ptr<Button> const button(external.createLauncherButton());

    // With an additional argument: ["-x", path]; the file holds the scene's root objects.
    external.setAdditionalArgs(String("-x"));
    desktop.mode("append");
    // The button writes the user cameras too.
    DynamicPointer<Camera> const camera = manager->createCamera(ViewportFormat());
    ASSERT_FALSE(camera.isNull());
    manager->addCamera(camera);
    // Counted after the camera is added, so the later roots + 1 can come only from the appended
    // line.
    std::size_t const roots = manager->getRootObjectIDs(false).size();
    String camera_text;
    StringStream<UUID>::toString(camera->uuid(), camera_text);
    runOnce(launcher, button.get());
    // Two recorded lines prove two separate arguments; args() below holds the same as one string,
    // with the path in quotes.
    EXPECT_EQ(desktop.record(), "-x\n" + exchange + "\n");
    EXPECT_EQ(launcher->args(), String("-x \"") + String(exchange.c_str()) + String("\""));
    ASSERT_TRUE(PumpUntil([&] { return factory.reads.load() == 1; }, 5000));
    // The read count can rise before the scene has taken the object in, so the scene gets a wait
    // of its own.
    PumpUntil([&] { return manager->getRootObjectIDs(false).size() == roots + 1; }, 3000);
    EXPECT_EQ(manager->getRootObjectIDs(false).size(), roots + 1) << "the scene gains the appended object";
    std::string const written = ReadText(exchange);
    EXPECT_NE(written.find(camera_text.c_str()), std::string::npos) << written;
    // A lower bound: with 3 roots there must be at least 4 line ends, one per root and one
    // appended, while other lines may add to it.
    EXPECT_GE(std::count(written.begin(), written.end(), '\n'), long(roots + 1)) << written;
    PumpFor(50);
    EXPECT_EQ(factory.reads.load(), 1) << "one finish reads at most once";
    EXPECT_TRUE(external.exchangeFile().getPath().isEmpty());

    // Without: the path alone; a program that leaves the file gives no read-back.
    external.setAdditionalArgs(String());
    desktop.mode("keep");
    // The script appends, so without this the record would still begin with the -x line of the
    // first run.
    desktop.clear();
    runOnce(launcher, button.get());
    EXPECT_EQ(desktop.record(), exchange + "\n");
    PumpFor(100);
    // The counter is not reset between runs: still 1 means this run added no read.
    EXPECT_EQ(factory.reads.load(), 1);
}

TEST_F(ExternalApplicationTest, AFailedWriteStartsNothingAndAPlantedLinkIsNotFollowed)
{
    OptionsTestFactory& factory = RegisteredOptionsFactory::factory();
    ExternalApplicationManager external(factory.format, manager.get());
    external.setLauncher(ApplicationResource::GetDefaultOSApplicationForExtension(String(".kmfo")));
    ApplicationLauncherButtonManager* const launcher = external.createAppLauncher();
    std::unique_ptr<Button> const button(external.createLauncherButton());

    // A link at the exchange path: removed, its target untouched.
    std::filesystem::path const temp(FileResource::ProgramTempPath().getPath().c_str());
    std::filesystem::create_directories(temp);
    std::filesystem::path const target = desktop.folder() / "target.txt";
    WriteText(target.string(), "keep\n");
    std::filesystem::create_symlink(target, exchange);
    runOnce(launcher, button.get());
    EXPECT_EQ(ReadText(target.string()), "keep\n");
    EXPECT_FALSE(std::filesystem::is_symlink(exchange));
    EXPECT_TRUE(desktop.recorded());

    // A temporary folder that cannot be written: the error is shown and nothing starts.
    if (::geteuid() != 0)
    {
        // Skipped for root, who is not held by permission bits, so the write would succeed.
        desktop.clear();
        // Must come before the chmod: an entry cannot be removed from a folder without write
        // permission, and a file left there could still be opened for writing.
        std::filesystem::remove(exchange);
        chmod(temp.c_str(), 0500);
        runOnce(launcher, button.get());
        // Restored at once, since the next case writes into this folder again.
        chmod(temp.c_str(), 0700);
        EXPECT_FALSE(desktop.recorded());
    }
    // A writer that fails: no program, no stale file.
    desktop.clear();
    factory.write_result = false;
    // The old content is planted so that its absence afterwards shows that a failed write also
    // clears the exchange path.
    WriteText(exchange, "stale\n");
    runOnce(launcher, button.get());
    EXPECT_FALSE(desktop.recorded());
    EXPECT_FALSE(std::filesystem::exists(exchange));
    EXPECT_TRUE(external.exchangeFile().getPath().isEmpty());
}
} // namespace ExternalApplicationTesting
