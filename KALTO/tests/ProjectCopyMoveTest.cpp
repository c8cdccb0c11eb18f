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

SaveOptions At(std::string const& target, bool now)
{
    SaveOptions options;
    options.file = File(target.c_str());
    options.save_now = now;
    options.save_preview = false;
    return options;
}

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
    ASSERT_TRUE(files->copyProject(At(path("Work/"), true)));
    EXPECT_FALSE(recorder.events.contains("logPathAboutToChangeSignal"));
    EXPECT_EQ(Text(files->projectDirectory()), path("Work/Dam/"));
}

TEST_F(ProjectFoldersTest, CopyOrMoveIntoTheProjectsOwnFolderIsRefused)
{
    Log log;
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
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(std::filesystem::exists(path("Moved/Dam/Dam.kto")));
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/")));
}

TEST_F(ProjectFoldersTest, LinksAreCopiedAndMovedAsLinks)
{
    File(path("Elsewhere/").c_str()).create(false);
    WriteText(path("Elsewhere/data.bin"), "data");
    symlink(path("Elsewhere/").c_str(), path("Work/Dam/Linked").c_str());
    ASSERT_TRUE(files->copyProject(At(path("Copy/"), true)));
    EXPECT_TRUE(std::filesystem::is_symlink(path("Copy/Dam/Linked")));
    ASSERT_TRUE(files->moveProject(At(path("Moved/"), true)));
    EXPECT_TRUE(std::filesystem::is_symlink(path("Moved/Dam/Linked")));
    EXPECT_EQ(Listing(path("Elsewhere/")), "data.bin\n");
    EXPECT_EQ(ReadText(path("Elsewhere/data.bin")), "data");
}

TEST_F(ProjectTest, FilesModeCopyAndMoveRenameTheProjectFile)
{
    FileAndFolderOptions::use_project_folders.value.set(false);
    pump();
    Scene scene = addProject("Dam", path("Work/"));
    SaveOptions options;
    options.save_now = true;
    options.save_preview = false;
    ASSERT_TRUE(files->saveProject(options));

    ASSERT_TRUE(files->copyProject(At(path("Copy/Dam2.kto"), true)));
    EXPECT_EQ(ReadProjectNames(path("Copy/Dam2.kto")), (std::vector<std::string>{"Dam2", "Mesh"}));
    EXPECT_TRUE(std::filesystem::exists(path("Work/Dam.kto")));
    EXPECT_EQ(Text(files->projectFile()), path("Copy/Dam2.kto"));

    ASSERT_TRUE(files->moveProject(At(path("Moved/Dam3.kto"), true)));
    EXPECT_FALSE(std::filesystem::exists(path("Copy/Dam2.kto")));
    EXPECT_EQ(ReadProjectNames(path("Moved/Dam3.kto")), (std::vector<std::string>{"Dam3", "Mesh"}));
    EXPECT_EQ(std::string(scene.getProperty<String>(DesignProperty::NAME).c_str()), "Dam3");
}
