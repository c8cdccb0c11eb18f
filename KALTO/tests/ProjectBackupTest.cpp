/*
 * Checks the timed backups of an open project against real folders: a rolling file that later
 * auto-saves rewrite, and one checkpoint file per period. A test changes the mesh, hands
 * files->update a chosen time instead of waiting for it, then calls waitForWriters, because the
 * files may still be in the making when update returns. The options are static and shared by the
 * tests, so SetUp gives them known values and a test overrides what it needs before its ticks.
 */
#include "Base/Logging/Log.h"
#include "Base/Logging/LogManager.h"
#include "Base/Time/TimeSpan.h"
#include "KALTO/Projects/SaveOptions.h"
#include "ProjectTestSupport.h"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// The offsets in the tests are chosen around two periods: a rolling backup is due 300 s after the
// last one, and a checkpoint covers 1800 s.
class ProjectBackupTest : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        FileAndFolderOptions::autosave_enabled.value.set(true);
        FileAndFolderOptions::autosave_duration.value.set(TimeSpan(300.0));
        FileAndFolderOptions::autosave_checkpoint_duration.value.set(TimeSpan(1800.0));
    }

    /// A change of the mesh, seen by the lookup's periodic work (which asks for the auto-save).
    void change(Scene const& scene, char const* name)
    {
        // The name tells a test which change a backup holds. The modified time is set before the
        // lookup's update, since that update has to find the change; without it no auto-save is
        // asked for and files->update writes nothing.
        Model mesh = scene.getChildren()[0];
        mesh.setProperty(DesignProperty::NAME, String(name));
        mesh.updateModifiedTime(Time::SystemTime());
        manager->DesignObjectLookup::update(Time::SystemTime(), {});
    }

    // Built from the session's start, so the name stays the same for the whole run, whereas the
    // checkpoint's name follows the clock.
    std::string rolling() const { return std::string(ProjectFileManager::RollingBackupName().c_str()) + ".kto"; }
};
} // namespace

TEST(ProjectBackupNames, RollingAndCheckpointNames)
{
    // A checkpoint's time is rounded down to a whole period. With 1800 s, 12:47:00 and 12:59:59
    // both give 12:30:00, and 13:00:00 begins the next one.
    Time const now(2024, 6, 25, 12, 47, 0, false);
    EXPECT_EQ(std::string(ProjectFileManager::CheckpointName(now, TimeSpan(1800.0)).c_str()), "24_06_25_12_30_00");
    EXPECT_EQ(
        std::string(ProjectFileManager::CheckpointName(Time(2024, 6, 25, 12, 59, 59, false), TimeSpan(1800.0)).c_str()),
        "24_06_25_12_30_00");
    EXPECT_EQ(
        std::string(ProjectFileManager::CheckpointName(Time(2024, 6, 25, 13, 0, 0, false), TimeSpan(1800.0)).c_str()),
        "24_06_25_13_00_00");
    // A session started on 25 June 2024 at 13:05:09 local time: year, day, month, then the time.
    EXPECT_EQ(std::string(Time(2024, 6, 25, 13, 5, 9, true).toString(true, "YYDDMM_HHmmss").c_str()), "242506_130509");
    std::string const name = ProjectFileManager::RollingBackupName().c_str();
    EXPECT_EQ(name, "most_recent_" +
                        std::string(ApplicationResource::SessionStartTime().toString(true, "YYDDMM_HHmmss").c_str()));
}

TEST_F(ProjectBackupTest, BackupPathsInBothModes)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    addProject("Dam", path("Work/Dam/"));
    // %time% stays in the path as a placeholder; the name of a particular backup is not filled in
    // here.
    EXPECT_EQ(std::string(files->activeBackupFile().getPath().c_str()), path("Work/Dam/Backup/%time%.kto"));
    FileAndFolderOptions::use_project_folders.value.set(false);
    // The folder is given with and without its closing slash, and both must give the same path,
    // with neither a missing nor a doubled separator.
    for (char const* option : {"Out/Backup", "Out/Backup/"})
    {
        FileAndFolderOptions::default_backup_path.value.set(String(path(option).c_str()));
        EXPECT_EQ(std::string(files->activeBackupFile().getPath().c_str()), path("Out/Backup/%time%.kto"));
    }
}

TEST_F(ProjectBackupTest, AutoSaveWritesTheRollingBackupAndOneCheckpointPerPeriod)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    Scene scene = addProject("Dam", path("Work/Dam/"));
    // The first ticks are counted from this one moment, so the gaps between them are exact however
    // slowly the test runs.
    Time const start = Time::SystemTime();
    std::string const backup = path("Work/Dam/Backup/") + rolling();
    std::string const checkpoint = path("Work/Dam/Backup/") + this->checkpoint();

    // Nothing asked for: no auto-save however long the project stays open.
    files->update(start + TimeSpan(400.0));
    files->waitForWriters();
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/Backup/")));

    // The tick at 400.0 had no request to serve. This change makes one, and it stays pending
    // through the tick at 400.05, which comes too soon after the last, until the one at 400.15.
    change(scene, "First");
    // 50 ms after the last tick: nothing; 100 ms after it: the auto-save.
    files->update(start + TimeSpan(400.05));
    files->waitForWriters();
    EXPECT_FALSE(std::filesystem::exists(backup));
    files->update(start + TimeSpan(400.15));
    files->waitForWriters();
    EXPECT_EQ(ReadProjectNames(backup), (std::vector<std::string>{"Dam", "First"}));
    EXPECT_EQ(ReadProjectNames(checkpoint), (std::vector<std::string>{"Dam", "First"}));
    // Both files were written, but the one recorded as the last is the rolling backup, not the
    // checkpoint.
    EXPECT_EQ(ini(), "last_file=" + backup + "\nis_last_save_backup=T\n");
    EXPECT_EQ(std::string(files->previousBackupFile().getPath().c_str()), backup);

    // Within the duration of the last backup: nothing.
    change(scene, "Second");
    // Counted from the real clock again, not from the 400.15 tick: 200 s is below the 300 s
    // duration, and the 301 s used next is above it. The request made by this change must outlive
    // the skipped tick, as no further change is made before the backup.
    files->update(Time::SystemTime() + TimeSpan(200.0));
    files->waitForWriters();
    EXPECT_EQ(ReadProjectNames(backup), (std::vector<std::string>{"Dam", "First"}));

    // Later, an auto-save request alone rewrites the backup and leaves the checkpoint.
    files->update(Time::SystemTime() + TimeSpan(301.0));
    files->waitForWriters();
    EXPECT_EQ(ReadProjectNames(backup), (std::vector<std::string>{"Dam", "Second"}));
    EXPECT_EQ(ReadProjectNames(checkpoint), (std::vector<std::string>{"Dam", "First"}));
    // The listing names the whole folder, so it also shows that no second checkpoint and no
    // temporary file was left behind.
    EXPECT_EQ(Listing(path("Work/Dam/Backup/"), {{rolling(), "<rolling>"}}), this->checkpoint() + "\n<rolling>\n");

    // A user save says the opposite.
    SaveOptions options;
    options.save_now = true;
    options.save_preview = false;
    ASSERT_TRUE(files->saveProject(options));
    ASSERT_TRUE(files->userSaveProject(options));
    EXPECT_EQ(ini(), "last_file=" + path("Work/Dam/Dam.kto") + "\nis_last_save_backup=F\n");
    EXPECT_TRUE(files->previousBackupFile().getPath().isEmpty());
}

TEST_F(ProjectBackupTest, NoAutoSaveWhileDisabledOrWithoutProject)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    Scene scene = addProject("Dam", path("Work/Dam/"));
    FileAndFolderOptions::autosave_enabled.value.set(false);
    change(scene, "First");
    // 1000 s is far beyond the 300 s duration and a change is pending, so the disabled option is
    // what holds the backup back. The settings file must not appear either, as there is no backup
    // to record.
    files->update(Time::SystemTime() + TimeSpan(1000.0));
    files->waitForWriters();
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/Backup/")));
    EXPECT_FALSE(std::filesystem::exists(ProjectFileManager::SettingsFile().getPath().c_str()));
}

TEST_F(ProjectBackupTest, ARelativeBackupFolderSkipsTheRun)
{
    FileAndFolderOptions::use_project_folders.value.set(false);
    pump();
    Scene scene = addProject("Dam", path("Work/"));
    FileAndFolderOptions::default_backup_path.value.set(String(""));
    change(scene, "First");
    std::string const here = std::filesystem::current_path().string() + "/";
    files->update(Time::SystemTime() + TimeSpan(1000.0));
    files->waitForWriters();
    // The working directory and the root are where a bare file name, or one joined to nothing but
    // a slash, would end up.
    EXPECT_FALSE(std::filesystem::exists(here + rolling()));
    EXPECT_FALSE(std::filesystem::exists("/" + rolling()));
    auto* log = dynamic_cast<Log*>(manager->logManager()->getLog("DEFAULT"));
    ASSERT_NE(log, nullptr);
    // Counts the messages of level 50: the skipped run has to be reported, and exactly once.
    int lines = 0;
    for (LogMessage const& message : log->messages())
        lines += message.logRecordLevel() == 50 ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

TEST_F(ProjectBackupTest, LinksAtBackupNamesAreReplacedNotFollowed)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    Scene scene = addProject("Dam", path("Work/Dam/"));
    // The folder has to exist before links can be placed in it under the very names the auto-save
    // will use.
    File(path("Work/Dam/Backup/").c_str()).create(false);
    WriteText(path("outside-a"), "a");
    WriteText(path("outside-b"), "b");
    symlink(path("outside-a").c_str(), (path("Work/Dam/Backup/") + rolling()).c_str());
    symlink(path("outside-b").c_str(), (path("Work/Dam/Backup/") + checkpoint()).c_str());
    change(scene, "First");
    files->update(Time::SystemTime() + TimeSpan(1000.0));
    files->waitForWriters();
    // Writing through the links would have changed these two texts.
    EXPECT_EQ(ReadText(path("outside-a")), "a");
    EXPECT_EQ(ReadText(path("outside-b")), "b");
    EXPECT_FALSE(std::filesystem::is_symlink(path("Work/Dam/Backup/") + rolling()));
    EXPECT_FALSE(std::filesystem::is_symlink(path("Work/Dam/Backup/") + checkpoint()));
    // is_symlink is also false for a missing file, so reading the checkpoint proves that a real
    // project took the link's place.
    EXPECT_EQ(ReadProjectNames(path("Work/Dam/Backup/") + checkpoint()), (std::vector<std::string>{"Dam", "First"}));
}

TEST_F(ProjectBackupTest, AutoSavesAgainstCopiesAndMovesNeverDeadlock)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    // With a duration of zero, each tick, one second after the last, can start a backup while
    // copies and moves are under way.
    FileAndFolderOptions::autosave_duration.value.set(TimeSpan(0.0));
    Scene scene = addProject("Dam", path("Work/Dam/"));
    Time next = Time::SystemTime();
    for (int i = 0; i < 12; ++i)
    {
        change(scene, ("v" + std::to_string(i)).c_str());
        next = next + TimeSpan(1.0);
        files->update(next);
        std::string const target = path("Loop/" + std::to_string(i) + "/");
        SaveOptions options;
        options.file = File(target.c_str());
        // Even rounds copy and odd rounds move, and every third saves at once. Rounds 0 and 6 thus
        // copy at once, 3 and 9 move at once, and the rest leave the work to a writer.
        options.save_now = i % 3 == 0;
        options.save_preview = false;
        if (i % 2 == 0)
            EXPECT_TRUE(files->copyProject(options));
        else
            files->moveProject(options);
        // Waits after rounds 3, 7 and 11, so the work of up to four rounds can overlap.
        if (i % 4 == 3)
            files->waitForWriters();
    }
    files->waitForWriters();
    EXPECT_FALSE(files->projectFile().getPath().isEmpty());
    // Two names, the project's and the mesh's, mean that the last file is whole and readable after
    // all the overlapping work.
    EXPECT_EQ(ReadProjectNames(files->projectFile().getPath().c_str()).size(), 2u);
}

TEST_F(ProjectBackupTest, TemporariesOfKilledSessionsGoAtStartAndBeforeEachBackup)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    Scene scene = addProject("Dam", path("Work/Dam/"));
    // A writer that is gone, and one that still runs (this process): only the first one's go.
    pid_t const gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    std::string const hex(32, '0');
    // The writer's process id stands between .kto and the hex digits, as in
    // .most_recent_241212_101010.kto.4242.<hex>.tmp for process 4242. It is the part that
    // separates a leftover from a file still being written.
    auto temporary = [&](char const* session, pid_t writer)
    { return ".most_recent_" + std::string(session) + ".kto." + std::to_string(writer) + "." + hex + ".tmp"; };
    std::filesystem::create_directories(path("Work/Dam/Backup/"));
    std::filesystem::create_directories(path("Out/Backup/"));
    for (char const* folder : {"Work/Dam/Backup/", "Out/Backup/"})
    {
        WriteText(path(folder) + temporary("241212_101010", gone), "half");
        WriteText(path(folder) + temporary("241212_111111", getpid()), "running");
    }

    // At start: the folder of the recorded last backup and the backup folder of project files mode.
    WriteText(ProjectFileManager::SettingsFile().getPath().c_str(),
              "last_file=" + path("Work/Dam/Backup/most_recent_241212_101010.kto") + "\nis_last_save_backup=T\n");
    files->readINIOptions();
    for (char const* folder : {"Work/Dam/Backup/", "Out/Backup/"})
        EXPECT_EQ(Listing(path(folder)), temporary("241212_111111", getpid()) + "\n") << folder;

    // Before a backup.
    WriteText(path("Work/Dam/Backup/") + temporary("241213_101010", gone), "half");
    change(scene, "First");
    files->update(Time::SystemTime() + TimeSpan(400.0));
    files->waitForWriters();
    EXPECT_EQ(Listing(path("Work/Dam/Backup/"), {{rolling(), "<rolling>"}}),
              temporary("241212_111111", getpid()) + "\n" + this->checkpoint() + "\n<rolling>\n");
}
