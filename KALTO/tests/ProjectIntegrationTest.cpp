/*
 * Runs the project manager against a real folder tree, in two ways. The first test takes a project
 * through save, copy, move and auto-save in each storage mode and compares the resulting tree and
 * settings file with golden files. The crash test starts this same program as a child, which saves
 * without end until it is killed, and then reads back the project files it finds. Parent and child
 * share only the folder named in KALTO_PROJECT_CRASH_ROOT.
 */
#include "Base/tests/ChildProcessSupport.h"
#include "KALTO/Projects/SaveOptions.h"
#include "ProjectTestSupport.h"

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Compares with the golden file, or writes it when KALTO_UPDATE_GOLDEN is set.
void ExpectGolden(std::string const& name, std::string const& text)
{
    std::string const golden = ProjectData(name);
    if (getenv("KALTO_UPDATE_GOLDEN") != nullptr)
        WriteText(golden, text);
    // Right after an update this compares the text with itself, so an update run says nothing
    // about correctness; the new golden file has to be read by a person.
    EXPECT_EQ(text, ReadText(golden)) << name;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "a" into "aa" and stops. The searched text must not be
// empty, because an empty string is found at every position and the loop would not end.
void Replace(std::string& text, std::string const& from, std::string const& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class ProjectIntegrationTest : public ProjectTest, public testing::WithParamInterface<bool>
{
  protected:
    // The target is relative to the scratch folder. With project folders on it names the parent,
    // so "Copy/" leads to Copy/Dam/; otherwise it names the project file itself.
    SaveOptions at(std::string const& target, bool now) const
    {
        SaveOptions options;
        options.file = File(path(target).c_str());
        options.save_now = now;
        options.save_preview = false;
        return options;
    }
};
} // namespace

TEST_P(ProjectIntegrationTest, SaveCopyMoveAndAutoSaveLeaveTheExpectedTree)
{
    bool const folders = GetParam();
    FileAndFolderOptions::use_project_folders.value.set(folders);
    FileAndFolderOptions::autosave_enabled.value.set(true);
    FileAndFolderOptions::autosave_duration.value.set(TimeSpan(300.0));
    FileAndFolderOptions::autosave_checkpoint_duration.value.set(TimeSpan(1800.0));
    pump();
    Scene scene = addProject("Dam", path(folders ? "Work/Dam/" : "Work/"));

    SaveOptions now;
    now.save_now = true;
    now.save_preview = false;
    // This save creates the project file that the user save on the next line needs.
    ASSERT_TRUE(files->saveProject(now));
    ASSERT_TRUE(files->userSaveProject(now));
    if (folders)
    {
        File(path("Work/Dam/Video/").c_str()).create(false);
        WriteText(path("Work/Dam/Video/clip.mp4"), "clip");
        ASSERT_TRUE(files->copyProject(at("Copy/", true)));
        ASSERT_TRUE(files->copyProject(at("Copy2/", false)));
        // The second copy runs in the background and has to be finished before the move touches
        // the project.
        files->waitForWriters();
        ASSERT_TRUE(files->moveProject(at("Moved/", true)));
    }
    else
    {
        ASSERT_TRUE(files->copyProject(at("Copy/Dam2.kto", true)));
        ASSERT_TRUE(files->copyProject(at("Copy2/Dam3.kto", false)));
        files->waitForWriters();
        ASSERT_TRUE(files->moveProject(at("Moved/Dam4.kto", true)));
    }

    // The rename comes after the copies and the move, so the auto-save has a change to write, and
    // its files can be told apart by the name "Changed".
    Model mesh = scene.getChildren()[0];
    mesh.setProperty(DesignProperty::NAME, String("Changed"));
    mesh.updateModifiedTime(Time::SystemTime());
    manager->DesignObjectLookup::update(Time::SystemTime(), {});
    // The time is passed in, so nothing has to wait: 301 seconds ahead exceeds the auto-save
    // interval of 300 but not the checkpoint interval of 1800.
    files->update(Time::SystemTime() + TimeSpan(301.0));
    files->waitForWriters();

    std::string const rolling = std::string(ProjectFileManager::RollingBackupName().c_str()) + ".kto";
    std::string const mode = folders ? "folders" : "files";
    std::string const session = ApplicationResource::SessionStartTime().toString(true, "YYYY_MM_DD_HH_mm_ss").c_str();
    // Names that differ from run to run are replaced by placeholders, otherwise the listing could
    // not match a stored file.
    ExpectGolden(
        mode + ".listing",
        Listing(root->path(), {{rolling, "<rolling>"}, {checkpoint(), "<checkpoint>"}, {session, "<session>"}}));
    std::string ini_text = ini();
    Replace(ini_text, root->path(), "<root>/");
    Replace(ini_text, rolling, "<rolling>");
    ExpectGolden(mode + ".ini", ini_text);

    int read = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root->path()))
    {
        if (entry.path().extension() != ".kto")
            continue;
        std::vector<std::string> const names = ReadProjectNames(entry.path().string());
        ASSERT_EQ(names.size(), 2u) << entry.path();
        EXPECT_TRUE(names[1] == "Mesh" || names[1] == "Changed") << entry.path();
        ++read;
    }
    // Keeps the loop from passing merely because it found no project files.
    EXPECT_GE(read, 5);
}

INSTANTIATE_TEST_SUITE_P(BothModes, ProjectIntegrationTest, testing::Values(true, false),
                         [](testing::TestParamInfo<bool> const& info) { return info.param ? "Folders" : "Files"; });

// --- Killed writers ----------------------------------------------------------------------------------

// Run only as the child of the test below: saves and auto-saves until it is killed.
TEST_F(ProjectTest, DISABLED_SaveAndAutoSaveUntilKilled)
{
    char const* target = getenv("KALTO_PROJECT_CRASH_ROOT");
    if (target == nullptr)
        GTEST_SKIP();
    FileAndFolderOptions::use_project_folders.value.set(true);
    FileAndFolderOptions::autosave_enabled.value.set(true);
    // With an interval of zero, and a time that advances by one second per round, each round can
    // write a backup as well as the project.
    FileAndFolderOptions::autosave_duration.value.set(TimeSpan(0.0));
    Scene scene = addProject("Dam", std::string(target) + "Dam/");
    SaveOptions options;
    options.save_now = true;
    options.save_preview = false;
    Time next = Time::SystemTime();
    for (int i = 0;; ++i)
    {
        Model mesh = scene.getChildren()[0];
        // A new name in every round, v0, v1 and so on, makes successive files differ in content.
        mesh.setProperty(DesignProperty::NAME, String(("v" + std::to_string(i)).c_str()));
        mesh.updateModifiedTime(Time::SystemTime());
        manager->DesignObjectLookup::update(Time::SystemTime(), {});
        files->saveProject(options);
        next = next + TimeSpan(1.0);
        files->update(next);
        files->waitForWriters();
    }
}

TEST(ProjectCrash, KilledWritersLeaveTheOldOrTheNewProject)
{
    ScratchFolder root;
    std::string const tmp = root.path() + "tmp";
    std::filesystem::create_directories(tmp);
    // The fixed seed repeats the same delays in each run, though the point reached in the child
    // still depends on the machine.
    std::mt19937 random(12345);
    int checked = 0;
    for (int round = 0; round < 6; ++round)
    {
        pid_t const child = fork();
        if (child == 0)
        {
            setenv("KALTO_PROJECT_CRASH_ROOT", root.path().c_str(), 1);
            // A killed child cannot clean up, so its temporary files are directed below the
            // scratch folder.
            setenv("TMPDIR", tmp.c_str(), 1);
            std::string const program = SelfProgram();
            execl(program.c_str(), program.c_str(), "--gtest_filter=ProjectTest.DISABLED_SaveAndAutoSaveUntilKilled",
                  "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            // Reached only if execl() fails. The child then normally ends before the kill, and the
            // WIFSIGNALED check reports it.
            _exit(127);
        }
        // Must come before kill(): a failed fork() returns -1, and kill(-1) would signal every
        // process the user may signal.
        ASSERT_GT(child, 0);
        // Waits between 600 and 1499 milliseconds, so the kills fall at different points of the
        // child's work.
        std::this_thread::sleep_for(std::chrono::milliseconds(600 + random() % 900));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";

        std::vector<std::string> projects;
        // A missing file is accepted, since the kill may come before the first save has finished.
        // The folder is kept between rounds, so later rounds may find files from earlier ones.
        if (std::filesystem::exists(root.path() + "Dam/Dam.kto"))
            projects.push_back(root.path() + "Dam/Dam.kto");
        if (std::filesystem::exists(root.path() + "Dam/Backup/"))
            for (auto const& entry : std::filesystem::directory_iterator(root.path() + "Dam/Backup/"))
                if (entry.path().filename().string().rfind("most_recent_", 0) == 0 &&
                    entry.path().extension() == ".kto")
                    projects.push_back(entry.path().string());
        for (std::string const& project : projects)
        {
            std::vector<std::string> const names = ReadProjectNames(project);
            // A cut-off file would not give both names, the project and its one model. Which
            // version of the model was saved does not matter.
            ASSERT_EQ(names.size(), 2u) << project << " after round " << round;
            EXPECT_EQ(names[0], "Dam");
            ++checked;
        }
    }
    // Since missing files are accepted in each round, this makes sure that at least one project
    // was really read.
    EXPECT_GT(checked, 0);
}
