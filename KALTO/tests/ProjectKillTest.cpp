// Saves, moves, copies and backups of a project of a few thousand objects, each run in a child process that
// is killed with SIGKILL at a random moment: after every kill a whole project file is at the source or at
// the target (never none, never a project split over two folders), and no temporary file stays once the
// next run of the same work has ended.
#include "KALTO/Projects/SaveOptions.h"
#include "ProjectTestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
namespace fs = std::filesystem;

// The sanitizers slow every run: fewer kills there, the full count in the normal build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int Kills = 25;
#else
constexpr int Kills = 100;
#endif
/// Models in the project besides the project itself.
constexpr int Objects = 2000;
/// The longest kill delay, in microseconds.
constexpr long MaxSpan = 20000;

using Clock = std::chrono::steady_clock;

class ProjectKillTest : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        FileAndFolderOptions::use_project_folders.value.set(true);
        scene = addProject("Dam", path("A/Dam/"));
        for (int i = 1; i < Objects; ++i)
        {
            Model child = scene.createChild();
            child.setProperty(DesignProperty::NAME, String(("m" + std::to_string(i)).c_str()));
        }
        manager->DesignObjectLookup::update(Time::SystemTime(), {});
        ASSERT_TRUE(files->saveProject(now()));
        File(path("A/Dam/Video/").c_str()).create(false);
        WriteText(path("A/Dam/Video/clip.mp4"), "clip");
        ASSERT_TRUE(whole(path("A/Dam/Dam.kto")));
    }

    static SaveOptions now(std::string const& target = std::string())
    {
        SaveOptions options;
        options.file = File(target.c_str());
        options.save_now = true;
        options.save_preview = false;
        return options;
    }

    /// How long the work takes here, in microseconds, as the span of the kill delays: at least 1 ms, and at
    /// most MaxSpan so that a slow machine keeps the test short (its kills then land in the work's first part).
    static long measure(std::function<void()> const& work)
    {
        auto const began = Clock::now();
        work();
        auto const took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
        return std::clamp<long>(took, 1000, MaxSpan);
    }

    /// Runs the work in a child and kills it after a random delay of up to span microseconds; a child that
    /// finished early waits for its kill.
    void killDuring(std::function<void()> const& work, long span)
    {
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            work();
            for (;;)
                pause();
        }
        std::uniform_int_distribution<long> delay(0, span);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
    }

    /// The file holds the whole project. Content already read whole once is known by its bytes, so only a
    /// file whose bytes are new is read through the project reader again.
    bool whole(std::string const& file)
    {
        if (!fs::is_regular_file(file))
            return false;
        std::string const bytes = ReadText(file);
        if (m_read_whole.count(bytes) != 0)
            return true;
        std::vector<std::string> const names = ReadProjectNames(file);
        bool const ok = names.size() == Objects + 1u && names[0] == "Dam";
        if (ok)
            m_read_whole.insert(bytes);
        return ok;
    }

    /// Temporaries anywhere below the test's folder.
    int temporaries() const
    {
        int found = 0;
        for (auto const& entry : fs::recursive_directory_iterator(root->path()))
            found += entry.path().extension() == ".tmp" ? 1 : 0;
        return found;
    }

    Scene scene;
    std::mt19937 random{58};

  private:
    std::set<std::string> m_read_whole;
};
} // namespace

TEST_F(ProjectKillTest, KilledSavesLeaveTheOldOrTheNewFile)
{
    long const span = measure([&] { files->saveProject(now()); });
    for (int kill = 0; kill < Kills; ++kill)
    {
        killDuring([&] { files->saveProject(now()); }, span);
        ASSERT_TRUE(whole(path("A/Dam/Dam.kto"))) << "after kill " << kill;
    }
    files->saveProject(now());
    EXPECT_EQ(temporaries(), 0);
}

TEST_F(ProjectKillTest, KilledBackupsLeaveTheOldOrTheNewBackup)
{
    FileAndFolderOptions::autosave_enabled.value.set(true);
    FileAndFolderOptions::autosave_duration.value.set(TimeSpan(0.0));
    FileAndFolderOptions::autosave_checkpoint_duration.value.set(TimeSpan(1800.0));
    Time next = Time::SystemTime();
    auto backup = [&]
    {
        Model child = scene.getChildren()[0];
        child.updateModifiedTime(Time::SystemTime());
        manager->DesignObjectLookup::update(Time::SystemTime(), {});
        next = next + TimeSpan(1.0);
        files->update(next);
        files->waitForWriters();
    };
    long const span = measure(backup);
    std::string const folder = path("A/Dam/Backup/");
    std::string const rolling = folder + ProjectFileManager::RollingBackupName().c_str() + ".kto";
    for (int kill = 0; kill < Kills; ++kill)
    {
        killDuring(backup, span);
        ASSERT_TRUE(whole(rolling)) << "after kill " << kill;
        ASSERT_TRUE(whole(folder + checkpoint())) << "after kill " << kill;
        next = next + TimeSpan(1.0);
    }
    backup();
    EXPECT_EQ(temporaries(), 0);
}

TEST_F(ProjectKillTest, KilledMovesLeaveTheWholeProjectOnOneSide)
{
    // The child moves A/Dam to B/Dam; after the kill the project is put back at A for the next round.
    long const span = measure([&] { files->moveProject(now(path("B/"))); });
    files->moveProject(now(path("A/")));
    ASSERT_EQ(std::string(files->projectDirectory().getPath().c_str()), path("A/Dam/"));
    for (int kill = 0; kill < Kills; ++kill)
    {
        killDuring([&] { files->moveProject(now(path("B/"))); }, span);
        bool const at_a = fs::exists(path("A/Dam"));
        bool const at_b = fs::exists(path("B/Dam"));
        ASSERT_NE(at_a, at_b) << "after kill " << kill << ": the project is in both places or in none";
        std::string const here = path(at_a ? "A/Dam/" : "B/Dam/");
        ASSERT_TRUE(whole(here + "Dam.kto")) << "after kill " << kill;
        ASSERT_EQ(ReadText(here + "Video/clip.mp4"), "clip") << "after kill " << kill;
        if (at_b)
            fs::rename(path("B/Dam"), path("A/Dam"));
    }
    files->saveProject(now());
    EXPECT_EQ(temporaries(), 0);
}

TEST_F(ProjectKillTest, KilledCopiesLeaveTheSourceWholeAndTheTargetWholeOrWithoutProject)
{
    // A copy makes its target the project's place: the measuring run copies there and back.
    long const span = measure([&] { files->copyProject(now(path("C/"))); });
    files->copyProject(now(path("A/")));
    fs::remove_all(path("C"));
    ASSERT_EQ(std::string(files->projectDirectory().getPath().c_str()), path("A/Dam/"));
    for (int kill = 0; kill < Kills; ++kill)
    {
        killDuring([&] { files->copyProject(now(path("C/"))); }, span);
        ASSERT_TRUE(whole(path("A/Dam/Dam.kto"))) << "after kill " << kill;
        if (fs::exists(path("C/Dam/Dam.kto")))
        {
            ASSERT_TRUE(whole(path("C/Dam/Dam.kto"))) << "after kill " << kill;
        }
    }
    // The next copy to the same place clears what the killed ones left.
    ASSERT_TRUE(files->copyProject(now(path("C/"))));
    EXPECT_TRUE(whole(path("C/Dam/Dam.kto")));
    EXPECT_EQ(temporaries(), 0);
}
