/*
 * Checks what copying or moving an open project does on disk, to the project's paths and name, and
 * to the signals sent about them. In folder mode the target is the parent of the project folder,
 * or with is_project_folder the folder itself, whose name the project then takes; in file mode it
 * is the project file. After either action the open project is the one at the target, so later
 * steps in a test start from there. Work without save_now must be followed by waitForWriters
 * before its files are read.
 */
#include "Base/Logging/Log.h"
#include "KALTO/Projects/SaveOptions.h"
#include "ProjectTestSupport.h"

#include <QSignalSpy>
#include <filesystem>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
std::string Text(File const& file)
{
    return file.getPath().c_str();
}

// Leaves is_project_folder and log as they are, so a test sets them on the result when it needs
// them.
SaveOptions At(std::string const& target, bool now)
{
    SaveOptions options;
    options.file = File(target.c_str());
    options.save_now = now;
    options.save_preview = false;
    return options;
}

// Starts each test with Dam already written to Work/Dam/, beside a video clip that no project save
// would produce; finding the clip at a target shows that the folder itself was carried over.
class ProjectFoldersTest : public ProjectTest
{
  protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        FileAndFolderOptions::use_project_folders.value.set(true);
        scene = addProject("Dam", path("Work/Dam/"));
        SaveOptions options;
        options.save_now = true;
        options.save_preview = false;
        ASSERT_TRUE(files->saveProject(options));
        File(path("Work/Dam/Video/").c_str()).create(false);
        WriteText(path("Work/Dam/Video/clip.mp4"), "clip");
    }
    // Kept so that tests can read the project's name and path after a copy or move.
    Scene scene;
};
} // namespace

TEST_F(ProjectFoldersTest, CopyTakesTheFolderAndWritesTheProjectAfresh)
{
    SignalRecorder recorder;
    recorder.listen(files);
    QSignalSpy about(files, &ProjectFileManager::logPathAboutToChangeSignal);
    ASSERT_TRUE(files->copyProject(At(path("Copy/"), true)));
    EXPECT_EQ(ReadText(path("Copy/Dam/Video/clip.mp4")), "clip");
    EXPECT_EQ(ReadProjectNames(path("Copy/Dam/Dam.kto")), (std::vector<std::string>{"Dam", "Mesh"}));
    EXPECT_TRUE(std::filesystem::exists(path("Work/Dam/Dam.kto"))) << "a copy leaves the original";
    EXPECT_EQ(Text(files->projectDirectory()), path("Copy/Dam/"));
    EXPECT_EQ(Text(Project(scene).currentProjectFile()), path("Copy/Dam/"));
    // The signal is sent once per copy, and its second argument tells a copy from a move.
    ASSERT_EQ(about.size(), 1);
    EXPECT_EQ(about[0][1].value<ProjectFileManager::PathChangeMode>(), ProjectFileManager::copy);
    EXPECT_EQ(recorder.events.size(), 8);
    EXPECT_EQ(FileResource::FileEnvVariables["${KALTO_PROJECT_FOLDER}"], String(path("Copy/Dam/").c_str()));

    // Without save_now the work is done on its own thread (the recorder only listens on this one).
    QObject::disconnect(files, nullptr, &recorder, nullptr);
    ASSERT_TRUE(files->copyProject(At(path("Copy2/"), false)));
    files->waitForWriters();
    EXPECT_EQ(ReadProjectNames(path("Copy2/Dam/Dam.kto")), (std::vector<std::string>{"Dam", "Mesh"}));
    EXPECT_EQ(ReadText(path("Copy2/Dam/Video/clip.mp4")), "clip");

    // As the project folder itself, the project takes the folder's name.
    SaveOptions named = At(path("Other/Renamed/"), true);
    named.is_project_folder = true;
    ASSERT_TRUE(files->copyProject(named));
    EXPECT_EQ(std::string(scene.getProperty<String>(DesignProperty::NAME).c_str()), "Renamed");
    EXPECT_EQ(ReadProjectNames(path("Other/Renamed/Renamed.kto")), (std::vector<std::string>{"Renamed", "Mesh"}));
    EXPECT_FALSE(std::filesystem::exists(path("Other/Renamed/Dam.kto")));
}

TEST_F(ProjectFoldersTest, CopyToTheSamePlaceOnlySaves)
{
    SignalRecorder recorder;
    recorder.listen(files);
    // Work/ plus the project's name gives Work/Dam/, where the project already is, so no change of
    // path may be announced.
    ASSERT_TRUE(files->copyProject(At(path("Work/"), true)));
    EXPECT_FALSE(recorder.events.contains("logPathAboutToChangeSignal"));
    EXPECT_EQ(Text(files->projectDirectory()), path("Work/Dam/"));
}

TEST_F(ProjectFoldersTest, CopyOrMoveIntoTheProjectsOwnFolderIsRefused)
{
    Log log;
    // Either action would put the project folder inside itself, at Work/Dam/Inner/Dam/. The
    // refusal has to come before Inner/ is created.
    for (bool copy : {true, false})
    {
        SaveOptions options = At(path("Work/Dam/Inner/"), true);
        options.log = &log;
        EXPECT_FALSE(copy ? files->copyProject(options) : files->moveProject(options));
        EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/Inner/")));
        EXPECT_EQ(Text(files->projectDirectory()), path("Work/Dam/"));
    }
}

TEST_F(ProjectFoldersTest, MoveTakesTheFolderAlong)
{
    QSignalSpy about(files, &ProjectFileManager::videoPathAboutToChangeSignal);
    ASSERT_TRUE(files->moveProject(At(path("Moved/"), true)));
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/")));
    EXPECT_EQ(ReadText(path("Moved/Dam/Video/clip.mp4")), "clip");
    EXPECT_EQ(ReadProjectNames(path("Moved/Dam/Dam.kto")), (std::vector<std::string>{"Dam", "Mesh"}));
    EXPECT_EQ(Text(files->projectDirectory()), path("Moved/Dam/"));
    ASSERT_EQ(about.size(), 1);
    EXPECT_EQ(about[0][1].value<ProjectFileManager::PathChangeMode>(), ProjectFileManager::move);

    // To where it already is: a message, then a save.
    Log log;
    SaveOptions here = At(path("Moved/"), true);
    here.log = &log;
    EXPECT_TRUE(files->moveProject(here));
    bool logged = false;
    // Collects each message with its level, so that a failure prints what was logged up to the
    // end.
    std::string seen;
    for (LogMessage const& message : log.messages())
    {
        seen += std::to_string(message.logRecordLevel()) + " " + message.rawMessage().c_str() + "\n";
        logged = logged || (message.logRecordLevel() == 50 &&
                            seen.find("Project folder not created, auto-creating now") != std::string::npos);
    }
    EXPECT_TRUE(logged) << seen;
}

TEST_F(ProjectFoldersTest, MovingAProjectWithoutFolderWritesItAtTheTarget)
{
    // Nothing to carry along: the project still goes where it was asked to go, not back where it was.
    std::filesystem::remove_all(path("Work/Dam/"));
    QSignalSpy changed(files, &ProjectFileManager::logPathChangedSignal);
    ASSERT_TRUE(files->moveProject(At(path("Moved/"), true)));
    EXPECT_EQ(Text(files->projectDirectory()), path("Moved/Dam/"));
    // The change of path is still announced, once, although there was no folder to move.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(std::filesystem::exists(path("Moved/Dam/Dam.kto")));
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/")));
}

TEST_F(ProjectFoldersTest, LinksAreCopiedAndMovedAsLinks)
{
    File(path("Elsewhere/").c_str()).create(false);
    WriteText(path("Elsewhere/data.bin"), "data");
    // The link's own name has no closing slash, as it names the link to be made and not a folder
    // behind it.
    symlink(path("Elsewhere/").c_str(), path("Work/Dam/Linked").c_str());
    ASSERT_TRUE(files->copyProject(At(path("Copy/"), true)));
    EXPECT_TRUE(std::filesystem::is_symlink(path("Copy/Dam/Linked")));
    // Moves the copy in Copy/Dam/, which is now the open project. Elsewhere/ must come through
    // both steps with its content, so neither may follow the link when it writes or clears files.
    ASSERT_TRUE(files->moveProject(At(path("Moved/"), true)));
    EXPECT_TRUE(std::filesystem::is_symlink(path("Moved/Dam/Linked")));
    EXPECT_EQ(Listing(path("Elsewhere/")), "data.bin\n");
    EXPECT_EQ(ReadText(path("Elsewhere/data.bin")), "data");
}

// Uses the plain fixture, because the folder fixture would already have saved a project in folder
// mode.
TEST_F(ProjectTest, FilesModeCopyAndMoveRenameTheProjectFile)
{
    FileAndFolderOptions::use_project_folders.value.set(false);
    pump();
    Scene scene = addProject("Dam", path("Work/"));
    SaveOptions options;
    options.save_now = true;
    options.save_preview = false;
    ASSERT_TRUE(files->saveProject(options));

    // The file's name without its ending becomes the project's name, so Copy/Dam2.kto renames Dam
    // to Dam2. The copy leaves Work/Dam.kto in place, while the move below takes Copy/Dam2.kto
    // away.
    ASSERT_TRUE(files->copyProject(At(path("Copy/Dam2.kto"), true)));
    EXPECT_EQ(ReadProjectNames(path("Copy/Dam2.kto")), (std::vector<std::string>{"Dam2", "Mesh"}));
    EXPECT_TRUE(std::filesystem::exists(path("Work/Dam.kto")));
    EXPECT_EQ(Text(files->projectFile()), path("Copy/Dam2.kto"));

    ASSERT_TRUE(files->moveProject(At(path("Moved/Dam3.kto"), true)));
    EXPECT_FALSE(std::filesystem::exists(path("Copy/Dam2.kto")));
    EXPECT_EQ(ReadProjectNames(path("Moved/Dam3.kto")), (std::vector<std::string>{"Dam3", "Mesh"}));
    EXPECT_EQ(std::string(scene.getProperty<String>(DesignProperty::NAME).c_str()), "Dam3");
}

TEST_F(ProjectFoldersTest, AMoveKeepsTheProjectFileUntilTheSaveReplacesIt)
{
    // With nothing able to write the project, the moved file is all there is: it must survive the move.
    ModelFactory::DefaultFactory().clearFactories();
    // The move reports failure because its save failed, yet the folder has been moved and the
    // project points to it.
    ASSERT_FALSE(files->moveProject(At(path("Moved/"), true)));
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/")));
    EXPECT_EQ(Text(files->projectDirectory()), path("Moved/Dam/"));
    // The factory is shared by the whole program and was emptied above, so it is filled again
    // before anything else needs to write a project.
    ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
    EXPECT_EQ(ReadProjectNames(path("Moved/Dam/Dam.kto")), (std::vector<std::string>{"Dam", "Mesh"}));

    // Under a new name the old file goes, but only once the new one is written.
    SaveOptions renamed = At(path("Renamed/Dam4/"), true);
    renamed.is_project_folder = true;
    ModelFactory::DefaultFactory().clearFactories();
    files->moveProject(renamed);
    EXPECT_EQ(ReadText(path("Renamed/Dam4/Video/clip.mp4")), "clip");
    ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
    // The folder is called Dam4, but the save that would have written the new name failed, so
    // Dam.kto with its old content is still the project.
    EXPECT_EQ(ReadProjectNames(path("Renamed/Dam4/Dam.kto")), (std::vector<std::string>{"Dam", "Mesh"}));
    ASSERT_TRUE(files->saveProject(At("", true)));
    // The same kind of rename, this time with a working save: Dam5.kto is written and no Dam4.kto
    // may remain beside it.
    SaveOptions again = At(path("Renamed2/Dam5/"), true);
    again.is_project_folder = true;
    ASSERT_TRUE(files->moveProject(again));
    EXPECT_FALSE(std::filesystem::exists(path("Renamed2/Dam5/Dam4.kto")));
    EXPECT_EQ(ReadProjectNames(path("Renamed2/Dam5/Dam5.kto")), (std::vector<std::string>{"Dam5", "Mesh"}));
}

TEST_F(ProjectFoldersTest, OddTargetsAreRefusedAndChangeNothing)
{
    namespace fs = std::filesystem;
    fs::create_directories(path("outside"));
    WriteText(path("outside/keep.txt"), "keep");
    ASSERT_EQ(symlink(path("Work/Dam").c_str(), path("to_dam").c_str()), 0);
    // A link in the target's place, and a target whose Video folder is a link.
    fs::create_directories(path("u"));
    ASSERT_EQ(symlink(path("outside").c_str(), path("u/Dam").c_str()), 0);
    fs::create_directories(path("v/Dam"));
    ASSERT_EQ(symlink(path("outside").c_str(), path("v/Dam/Video").c_str()), 0);

    struct Case
    {
        char const* target;
        bool project_folder;
    };
    // Without project_folder, Dam is added to the target: u/ leads to the link u/Dam, and v/ to a
    // folder whose Video is a link. Work/Dam/x/../Inner/ comes down to Work/Dam/Inner/, and
    // to_dam/ reaches the same project folder through a link. The project folders ending in . or
    // .. give no name that the project could take.
    for (Case const& c : {Case{"Work/Dam/Inner/", false}, Case{"Work/Dam/x/../Inner/", false},
                          Case{"Work/Dam/x/../Inner/Dam/", true}, Case{"to_dam/", false}, Case{"to_dam/Inner/", true},
                          Case{"u/", false}, Case{"v/", false}, Case{"w/../w2/..", true}, Case{"w/..", true},
                          Case{"w/../", true}, Case{"w/.", true}, Case{"..", true}, Case{"./", true}})
    {
        for (bool copy : {false, true})
        {
            // The whole tree is compared, so a refusal may not even leave an empty folder. That
            // also lets all the cases run on one tree, each finding it as the first did.
            std::string const before = Listing(root->path());
            Log log;
            SaveOptions options = At(path(c.target), true);
            options.is_project_folder = c.project_folder;
            options.log = &log;
            EXPECT_FALSE(copy ? files->copyProject(options) : files->moveProject(options))
                << c.target << (copy ? " copy" : " move");
            EXPECT_EQ(Listing(root->path()), before) << c.target << (copy ? " copy" : " move");
            EXPECT_EQ(Text(files->projectDirectory()), path("Work/Dam/")) << c.target;
            EXPECT_EQ(std::string(scene.getProperty<String>(DesignProperty::NAME).c_str()), "Dam") << c.target;
        }
    }
    EXPECT_EQ(Listing(path("outside/")), "keep.txt\n");

    // ".." inside a target that names a real place is only another spelling of it.
    SaveOptions spelled = At(path("w/../Other/x/.."), true);
    ASSERT_TRUE(files->moveProject(spelled));
    EXPECT_EQ(Text(files->projectDirectory()), path("Other/Dam/"));
    EXPECT_EQ(Listing(path("Other/")), "Dam/\nDam/Dam.kto\nDam/Video/\nDam/Video/clip.mp4\n");
    EXPECT_FALSE(fs::exists(path("w")));
}
