/*
 * Checks where a project's folders and files live, how project names become path names, and what
 * saving leaves on disk, using a fixture from ProjectTestSupport.h. A test picks the storage mode
 * through the options, adds a project, calls the manager and compares paths, signal order or file
 * contents. Mode changes with a project open are followed by pump() before their effects are
 * checked. Background saves need waitForWriters() and then pump() before their outcome is read.
 * The preview tests add a fake graphics factory and a stub program on PATH.
 */
#include "Base/Logging/Log.h"
#include "Base/Text/StringStreamFile.h"
#include "KALTO/Projects/SaveOptions.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "ProjectTestSupport.h"

#include <QImageReader>
#include <QSignalSpy>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Copies the path into a std::string, so that comparisons with path() work on the text and not on
// pointers.
std::string Text(File const& file)
{
    return file.getPath().c_str();
}

/// Counts the Save As prompts it is asked for.
class SaveAsWindowManager : public WindowManager
{
  public:
    // Attached by the test itself.
    explicit SaveAsWindowManager(QTModelManager* manager) : WindowManager(manager)
    {
        // Runs after the base constructor, which receives the same manager, so prompts reach this
        // object only from the test's own setWindowManager() call on.
        manager->setWindowManager(nullptr);
    }
    QWidget* mainWindow() const override { return nullptr; }
    void clearAll() override {}
    void exportFile(ExportRequest) override {}
    void importUserFiles(Buffer<FileRequest> const&, PopupInfo) override {}
    void showModelProperties(ShowPropertiesSettings const&) override {}
    void updateModified() override {}
    using WindowManager::saveProjectAs;
    // The callback is dropped without being called, as if the prompt were left unanswered, so a
    // save that ends up here goes no further through this class.
    void saveProjectAs(PopupInfo const&, std::function<void(bool, File)> const&) override { ++prompts; }
    int prompts = 0;
};

// The variable sits in a static table and not in the manager, so it is checked apart from
// projectDirectory().
std::string Var()
{
    return FileResource::FileEnvVariables["${KALTO_PROJECT_FOLDER}"].c_str();
}

} // namespace

// Pairs each name with the folder name it must give. Slashes, backslashes and control characters,
// 0x7f included, become one underscore each. A name that is exactly "." or ".." becomes a single
// "_", while "..." stays because it has no special meaning in a path. "../up" gives ".._up": once
// the slash is gone, the dots no longer lead to the parent folder. An empty name stays empty.
TEST(ProjectNames, SanitiserKeepsNamesSafeForPaths)
{
    struct Case
    {
        char const* name;
        char const* folder;
    } const cases[] = {{"Dam", "Dam"},         {"", ""},           {".", "_"},         {"..", "_"},
                       {"a/b", "a_b"},         {"a\\b", "a_b"},    {"x\ty\n", "x_y_"}, {"...", "..."},
                       {"Dam (2)", "Dam (2)"}, {"../up", ".._up"}, {"\x7f", "_"}};
    for (Case const& c : cases)
        EXPECT_EQ(std::string(ProjectFileManager::SanitizeProjectName(c.name).c_str()), c.folder) << c.name;
}

// Takes one project through both storage modes. With project folders on, everything hangs below
// Work/Dam/; with them off, the project file lies directly in Work/ and the other folders come
// from the options.
TEST_F(ProjectTest, PathsFollowTheStorageMode)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    addProject("Dam", path("Work/Dam/"));
    EXPECT_EQ(Text(files->projectParentDirectory()), path("Work/"));
    EXPECT_EQ(std::string(files->projectName().c_str()), "Dam");
    EXPECT_EQ(Text(files->projectDirectory()), path("Work/Dam/"));
    EXPECT_EQ(Text(files->projectFile()), path("Work/Dam/Dam.kto"));
    EXPECT_EQ(Text(files->activeVideoFolder()), path("Work/Dam/Video/"));
    EXPECT_EQ(Text(files->activeScreenshotFolder()), path("Work/Dam/Images/"));
    // The folder name is built from the fixture's start time with a two-digit year. With project
    // folders off, the name comes from the session start and has a four-digit year.
    EXPECT_EQ(Text(files->activeLogFolder()),
              path("Work/Dam/Logs/" + std::string(start.toString(true, "YY_MM_DD_HH_mm_ss").c_str()) + "/"));
    // The %time% text is still in the returned path, so a caller gets a pattern and not the name
    // of an existing file.
    EXPECT_EQ(Text(files->activeBackupFile()), path("Work/Dam/Backup/%time%.kto"));
    EXPECT_EQ(Var(), path("Work/Dam/"));
    // Never saved by the user: the export folder of the options.
    EXPECT_EQ(Text(files->defaultBrowseDirectory(false)), path("Out/Exports/"));
    EXPECT_EQ(Text(files->defaultBrowseDirectory(true)), path("Projects/"));

    FileAndFolderOptions::use_project_folders.value.set(false);
    pump();
    // FILE was not set again: switching the mode alone takes the location one level up, from
    // Work/Dam/ to Work/, and the file from Work/Dam/Dam.kto to Work/Dam.kto.
    EXPECT_EQ(Text(files->projectDirectory()), path("Work/"));
    EXPECT_EQ(Text(files->projectFile()), path("Work/Dam.kto"));
    EXPECT_EQ(Text(files->activeVideoFolder()), path("Out/Video/"));
    EXPECT_EQ(Text(files->activeBackupFile()), path("Out/Backup/%time%.kto"));
    std::string const session = ApplicationResource::SessionStartTime().toString(true, "YYYY_MM_DD_HH_mm_ss").c_str();
    EXPECT_EQ(Text(files->activeLogFolder()), path("Out/Logs/" + session + "/"));

    // Without a project both paths are empty; they do not fall back to a folder of the options.
    files->clearAll();
    EXPECT_TRUE(files->projectFile().getPath().isEmpty());
    EXPECT_TRUE(files->projectDirectory().getPath().isEmpty());
}

TEST_F(ProjectTest, FilesModeUsesTheFolderOfTheFileProperty)
{
    FileAndFolderOptions::use_project_folders.value.set(false);
    pump();
    // In this mode FILE names the folder that holds the project file, so no Dam/ level is added,
    // and the environment variable points to Work/ as well.
    addProject("Dam", path("Work/"));
    EXPECT_EQ(Text(files->projectFile()), path("Work/Dam.kto"));
    EXPECT_EQ(Var(), path("Work/"));
}

TEST_F(ProjectTest, UnsafeProjectNamesStayInsideTheirFolder)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    // The sanitised name serves twice, as folder and as file stem: ".." becomes "_", which gives
    // Work/_/_.kto. Used as it stands, the name would lead out of Work/.
    Scene scene = addProject("..", path("Work/_/"));
    EXPECT_EQ(Text(files->projectDirectory()), path("Work/_/"));
    EXPECT_EQ(Text(files->projectFile()), path("Work/_/_.kto"));
    // The user's text stays the project's name.
    EXPECT_EQ(std::string(scene.getProperty<String>(DesignProperty::NAME).c_str()), "..");
    EXPECT_FALSE(Project(scene).isTemp());
}

// Walks one project through four updates: an unchanged folder, a change of project, a move to a
// free folder and a move to an occupied one. The mode passed to updateActiveProjectFolder()
// decides whether files go along; FILE decides where to.
TEST_F(ProjectTest, ChangingProjectsAnnouncesFoldersAndMovesOnlyOnMove)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    Scene scene = addProject("Dam", path("Work/Dam/"));
    SignalRecorder recorder;
    recorder.listen(files);

    // Already there: no signal, the variable is set again.
    FileResource::FileEnvVariables["${KALTO_PROJECT_FOLDER}"] = "stale";
    files->updateActiveProjectFolder(ProjectFileManager::move, nullptr);
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(Var(), path("Work/Dam/"));

    // Another folder, another project: files stay.
    File(path("Work/Dam/Video/").c_str()).create(false);
    WriteText(path("Work/Dam/Video/clip.mp4"), "clip");
    // Setting FILE does not yet announce anything to check; the new folder is taken up by the
    // updateActiveProjectFolder() call below.
    scene.setProperty<File>(DesignProperty::FILE, File(path("Other/Dam/").c_str()));
    // The recorder keeps the names of the signals in order, while this spy keeps the arguments of
    // one of them.
    QSignalSpy about(files, &ProjectFileManager::videoPathAboutToChangeSignal);
    files->updateActiveProjectFolder(ProjectFileManager::change_project, nullptr);
    // All four announcements come before the first changed signal. A listener can therefore rely
    // on hearing of every folder before any of them is reported as changed.
    EXPECT_EQ(recorder.events,
              QStringList({"logPathAboutToChangeSignal", "videoPathAboutToChangeSignal", "imagePathAboutToChangeSignal",
                           "exportPathAboutToChangeSignal", "logPathChangedSignal", "videoPathChangedSignal",
                           "imagePathChangedSignal", "exportPathChangedSignal"}));
    ASSERT_EQ(about.size(), 1);
    // The first argument is the folder to come, not the one being left, and the second is the mode
    // that was passed in.
    EXPECT_EQ(Text(about[0][0].value<File>()), path("Other/Dam/Video/"));
    EXPECT_EQ(about[0][1].value<ProjectFileManager::PathChangeMode>(), ProjectFileManager::change_project);
    EXPECT_TRUE(std::filesystem::exists(path("Work/Dam/Video/clip.mp4")));
    EXPECT_EQ(Text(files->projectDirectory()), path("Other/Dam/"));

    // A move takes the files along.
    File(path("Other/Dam/Video/").c_str()).create(false);
    WriteText(path("Other/Dam/Video/b.mp4"), "b");
    scene.setProperty<File>(DesignProperty::FILE, File(path("Moved/Dam/").c_str()));
    files->updateActiveProjectFolder(ProjectFileManager::move, nullptr);
    EXPECT_EQ(ReadText(path("Moved/Dam/Video/b.mp4")), "b");
    // The old project folder itself has to go, not only the files in it.
    EXPECT_FALSE(std::filesystem::exists(path("Other/Dam/")));

    // Never into a folder that holds something: nothing moves, the location follows the project.
    File(path("Full/Dam/").c_str()).create(false);
    // This one file makes the target count as occupied. It is also what a careless move could
    // overwrite or mix with the project's files.
    WriteText(path("Full/Dam/keep.txt"), "keep");
    scene.setProperty<File>(DesignProperty::FILE, File(path("Full/Dam/").c_str()));
    files->updateActiveProjectFolder(ProjectFileManager::move, nullptr);
    EXPECT_EQ(ReadText(path("Moved/Dam/Video/b.mp4")), "b");
    EXPECT_FALSE(std::filesystem::exists(path("Full/Dam/Video/")));
    // From here on the manager's paths point to Full/Dam/ although the clip is still in
    // Moved/Dam/.
    EXPECT_EQ(Text(files->projectDirectory()), path("Full/Dam/"));
}

TEST_F(ProjectTest, TurningProjectFoldersOffAnnouncesAndCreatesTheOptionFolders)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    pump();
    addProject("Dam", path("Work/Dam/"));
    SignalRecorder recorder;
    recorder.listen(files);
    QSignalSpy about(files, &ProjectFileManager::exportPathAboutToChangeSignal);
    FileAndFolderOptions::use_project_folders.value.set(false);
    pump();
    // Here each folder's announcement is followed directly by its changed signal, unlike a change
    // of project, which announces all four folders first.
    EXPECT_EQ(recorder.events,
              QStringList({"logPathAboutToChangeSignal", "logPathChangedSignal", "videoPathAboutToChangeSignal",
                           "videoPathChangedSignal", "imagePathAboutToChangeSignal", "imagePathChangedSignal",
                           "exportPathAboutToChangeSignal", "exportPathChangedSignal"}));
    ASSERT_EQ(about.size(), 1);
    // Switching the mode is announced as a move, even though no project was changed or moved by a
    // call.
    EXPECT_EQ(about[0][1].value<ProjectFileManager::PathChangeMode>(), ProjectFileManager::move);
    for (char const* folder : {"Out/Video/", "Out/Images/", "Out/Exports/"})
        EXPECT_TRUE(std::filesystem::is_directory(path(folder))) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(Text(files->activeLogFolder())));

    recorder.events.clear();
    FileAndFolderOptions::use_project_folders.value.set(true);
    pump();
    // The opposite switch is silent: turning project folders back on sends none of the recorded
    // signals.
    EXPECT_TRUE(recorder.events.isEmpty());

    // A default folder changes only while project folders are off.
    FileAndFolderOptions::default_video_path.value.set(String(path("Out/Video2/").c_str()));
    pump();
    EXPECT_TRUE(recorder.events.isEmpty());
    // Turning project folders off sends signals again, as shown above, so the record is cleared
    // once more before the single option is changed.
    FileAndFolderOptions::use_project_folders.value.set(false);
    pump();
    recorder.events.clear();
    FileAndFolderOptions::default_video_path.value.set(String(path("Out/Video3/").c_str()));
    pump();
    // Only the video pair may appear, because one default folder changed and the log, image and
    // export folders kept their paths.
    EXPECT_EQ(recorder.events, QStringList({"videoPathAboutToChangeSignal", "videoPathChangedSignal"}));
    EXPECT_TRUE(std::filesystem::is_directory(path("Out/Video3/")));
}

TEST_F(ProjectTest, SettingsFileRoundTripsWithoutEndLine)
{
    addProject("Dam", path("Work/Dam/"));
    EXPECT_TRUE(files->previousBackupFile().getPath().isEmpty());
    files->readINIOptions(); // no file yet: nothing changes
    // The text holds two keys and no closing line, and reading must accept it in that form.
    WriteText(ProjectFileManager::SettingsFile().getPath().c_str(),
              "last_file=" + path("Work/Dam/Backup/x.kto") + "\nis_last_save_backup=T\n");
    files->readINIOptions();
    EXPECT_EQ(Text(files->previousBackupFile()), path("Work/Dam/Backup/x.kto"));
    // Clearing has to empty the remembered path in memory, while the file afterwards still has
    // both keys in their order.
    files->clearBackupInformation();
    EXPECT_TRUE(files->previousBackupFile().getPath().isEmpty());
    std::string const text = ini();
    EXPECT_NE(text.find("is_last_save_backup"), std::string::npos);
    EXPECT_EQ(text.find("end_file"), std::string::npos);
    // If last_file were missing, find() would return npos, the largest possible value, so this
    // comparison also fails for a missing key.
    EXPECT_LT(text.find("last_file"), text.find("is_last_save_backup"));
}

// --- Saving ------------------------------------------------------------------------------------------

TEST_F(ProjectTest, NothingToSaveWithoutAProject)
{
    SaveOptions options;
    options.save_now = true;
    bool told = false;
    options.on_saved = [&](bool, File) { told = true; };
    // Having no project counts as success here but as failure for userSaveProject(). The callback
    // stays silent, so a caller cannot wait for on_saved in this case.
    EXPECT_TRUE(files->saveProject(options));
    EXPECT_FALSE(told);
    EXPECT_FALSE(files->userSaveProject(options));
    EXPECT_FALSE(std::filesystem::exists(ProjectFileManager::SettingsFile().getPath().c_str()));
}

TEST_F(ProjectTest, SaveWritesTheProjectFileAndCountsOnlyOnSuccess)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    addProject("Dam", path("Work/Dam/"));
    EXPECT_TRUE(manager->hasBeenModified());
    QSignalSpy saved(files, &ProjectFileManager::projectSavedSignal);

    std::vector<std::pair<bool, std::string>> told;
    SaveOptions options;
    options.save_now = true;
    options.on_saved = [&](bool ok, File file) { told.emplace_back(ok, Text(file)); };
    // The clock is put 60 seconds past the start, so the save does not carry the start time
    // itself.
    Time::SetSystemTime(start + TimeSpan(60.0));
    ASSERT_TRUE(files->saveProject(options));
    // The callback, the signal and the modified state are checked only after pending events have
    // run.
    pump();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].first);
    EXPECT_EQ(told[0].second, path("Work/Dam/Dam.kto"));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_FALSE(manager->hasBeenModified());
    // Reading the file back gives the project's name first and then its one model, which shows
    // that the content is complete and not just that a file exists.
    EXPECT_EQ(ReadProjectNames(path("Work/Dam/Dam.kto")), (std::vector<std::string>{"Dam", "Mesh"}));
    // A plain save is no user save: the settings file is untouched.
    EXPECT_FALSE(std::filesystem::exists(ProjectFileManager::SettingsFile().getPath().c_str()));

    // In the background the outcome comes with the write.
    told.clear();
    options.save_now = false;
    // With save_now off, true does not yet tell the outcome. The writers have to finish first, and
    // pump() then lets the result arrive.
    ASSERT_TRUE(files->saveProject(options));
    files->waitForWriters();
    pump();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].first);
}

TEST_F(ProjectTest, AFailedWriteIsToldAndLeavesTheProjectModified)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    addProject("Dam", path("Work/Dam/"));
    // The project file's name is held by a folder with something in it: no write can replace it.
    File(path("Work/Dam/Dam.kto/").c_str()).create(false);
    WriteText(path("Work/Dam/Dam.kto/keep.txt"), "keep");
    // Known text in the settings file makes a change visible: a failed user save must not record
    // itself as the last save.
    WriteText(ProjectFileManager::SettingsFile().getPath().c_str(), "before\n");
    QSignalSpy saved(files, &ProjectFileManager::projectSavedSignal);

    // Both ways of writing must fail alike, with exactly one callback that carries false.
    for (bool now : {true, false})
    {
        std::vector<bool> told;
        SaveOptions options;
        options.save_now = now;
        options.save_preview = false;
        options.on_saved = [&](bool ok, File) { told.push_back(ok); };
        // The return value is left unchecked; the outcome is taken from on_saved, which covers the
        // background write too.
        files->userSaveProject(options);
        files->waitForWriters();
        pump();
        EXPECT_EQ(told, std::vector<bool>{false}) << now;
        EXPECT_TRUE(manager->hasBeenModified()) << now;
        EXPECT_EQ(ini(), "before\n") << now;
        EXPECT_EQ(saved.size(), 0) << now;
        EXPECT_EQ(ReadText(path("Work/Dam/Dam.kto/keep.txt")), "keep");
    }
}

TEST_F(ProjectTest, UserSaveFallsBackToSaveAsAndRecordsTheSave)
{
    FileAndFolderOptions::use_project_folders.value.set(true);
    addProject("Dam", path("Work/Dam/"));
    SaveAsWindowManager windows(manager.get());
    manager->setWindowManager(&windows);
    SaveOptions options;
    options.save_now = true;
    // Never saved: no file, so nothing is written and no prompt with save_now; without it, Save As.
    EXPECT_FALSE(files->userSaveProject(options));
    // A prompt that was merely queued would show up here, so the zero below means that none was
    // requested.
    pump();
    EXPECT_EQ(windows.prompts, 0);
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/Dam.kto")));
    SaveOptions later;
    EXPECT_FALSE(files->userSaveProject(later));
    pump();
    EXPECT_EQ(windows.prompts, 1);
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/Dam.kto")));

    // A plain save creates Dam.kto, which gives the user save below a file to write to and keeps
    // it away from Save As.
    ASSERT_TRUE(files->saveProject(options));
    // The settings start out claiming that the last save was a backup. The user save must turn T
    // into F, replace the path and forget the previous backup.
    WriteText(ProjectFileManager::SettingsFile().getPath().c_str(), "last_file=x\nis_last_save_backup=T\n");
    files->readINIOptions();
    EXPECT_TRUE(files->userSaveProject(options));
    EXPECT_EQ(ini(), "last_file=" + path("Work/Dam/Dam.kto") + "\nis_last_save_backup=F\n");
    EXPECT_TRUE(files->previousBackupFile().getPath().isEmpty());
    // The window manager is a local object that ends with this test body, before the fixture's
    // TearDown, so the manager must not keep its pointer.
    manager->setWindowManager(nullptr);
}

// --- Preview -----------------------------------------------------------------------------------------

class ProjectPreviewTest : public ProjectTest
{
  protected:
    // The fake factory goes in before the base SetUp, so whatever is built there already finds it.
    void SetUp() override
    {
        GraphicsManagerFactory::SetDefaultFactory(&factory);
        ProjectTest::SetUp();
        FileAndFolderOptions::use_project_folders.value.set(true);
        // Folder icons are set through gio: a stub first on PATH records the call.
        std::string const bin = path("bin/");
        File(bin.c_str()).create(false);
        // The stub appends its arguments as one line per call. The single quotes keep a log path
        // with spaces in one piece.
        WriteText(bin + "gio", "#!/bin/sh\necho \"$@\" >> '" + path("gio.log") + "'\n");
        // Without the execute permission the search along PATH would pass over the stub.
        chmod((bin + "gio").c_str(), 0755);
        // Copied into a string because the setenv() below may invalidate the pointer from
        // getenv(); TearDown puts this value back.
        m_path = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (bin + ":" + m_path).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_path.c_str(), 1);
        ProjectTest::TearDown();
    }

    FakeGraphicsFactory factory;

  private:
    std::string m_path;
};

TEST_F(ProjectPreviewTest, ACapturedImageBecomesTheProjectIcon)
{
    Scene scene = addProject("Dam", path("Work/Dam/"));
    factory.graphics.image = QImage(256, 256, QImage::Format_ARGB32);
    factory.graphics.image.fill(QColor(200, 30, 40));
    SaveOptions options;
    options.save_now = true;
    bool ok = false;
    options.on_saved = [&](bool written, File) { ok = written; };
    ASSERT_TRUE(files->saveProject(options));
    EXPECT_TRUE(ok);
    // This must stop the test when no capture was made, because the next line dereferences the
    // last one.
    ASSERT_EQ(factory.graphics.captures, 1);
    CaptureInfo const& capture = *factory.graphics.last;
    EXPECT_EQ(capture.size[0], 256u);
    EXPECT_EQ(capture.size[1], 256u);
    EXPECT_EQ(capture.snapLocation, SnapLocation(23));
    EXPECT_EQ(capture.background, 0xffffffu);
    EXPECT_EQ(capture.id, UUID::CreateUUID("KALTO_SAVE_PROJECT"));

    std::string const icon = path("Work/Dam/preview.ico");
    QImageReader reader(QString::fromStdString(icon));
    EXPECT_EQ(reader.format(), QByteArray("ico"));
    EXPECT_EQ(reader.size(), QSize(256, 256));
    // The file tool judges by content, so another image format under an .ico name would not pass.
    EXPECT_EQ(std::system(("file '" + icon + "' > '" + path("type.txt") + "'").c_str()), 0);
    EXPECT_NE(ReadText(path("type.txt")).find("icon resource"), std::string::npos);
    EXPECT_NE(ReadText(path("gio.log")).find("metadata::custom-icon"), std::string::npos);
    // The property holds an identifier known to the image factory, not the path of the icon file.
    String const icon_id = scene.getProperty<String>(DesignProperty::ICON);
    EXPECT_FALSE(icon_id.isEmpty());
    EXPECT_TRUE(ImageFactory::DefaultFactory().hasImage(icon_id));
    EXPECT_EQ(ReadProjectNames(path("Work/Dam/Dam.kto")), (std::vector<std::string>{"Dam", "Mesh"}));

    // Too small an image clears the icon and removes the file.
    factory.graphics.image = QImage(8, 8, QImage::Format_ARGB32);
    factory.graphics.image.fill(Qt::black);
    ASSERT_TRUE(files->saveProject(options));
    EXPECT_TRUE(scene.getProperty<String>(DesignProperty::ICON).isEmpty());
    EXPECT_FALSE(std::filesystem::exists(icon));
}

TEST_F(ProjectPreviewTest, NoCaptureWithoutAGraphicsManagerOrAFlatScene)
{
    // Replaces the fake set by the fixture. The preview is optional: without a graphics manager
    // the save still succeeds and writes the project file, just no icon.
    GraphicsManagerFactory::SetDefaultFactory(nullptr);
    addProject("Dam", path("Work/Dam/"));
    SaveOptions options;
    options.save_now = true;
    ASSERT_TRUE(files->saveProject(options));
    EXPECT_EQ(factory.graphics.captures, 0);
    EXPECT_TRUE(std::filesystem::exists(path("Work/Dam/Dam.kto")));
    EXPECT_FALSE(std::filesystem::exists(path("Work/Dam/preview.ico")));
}

TEST_F(ProjectPreviewTest, ALinkAtThePreviewNameIsReplacedNotFollowed)
{
    addProject("Dam", path("Work/Dam/"));
    // The folder must exist before links can be placed in it, since no save has created it yet.
    File(path("Work/Dam/").c_str()).create(false);
    WriteText(path("outside.ico"), "outside");
    WriteText(path("outside.kto"), "outside");
    // Both names that the save writes are taken by links to files outside the project. Writing
    // through a link would replace the text "outside" there.
    symlink(path("outside.ico").c_str(), path("Work/Dam/preview.ico").c_str());
    symlink(path("outside.kto").c_str(), path("Work/Dam/Dam.kto").c_str());
    factory.graphics.image = QImage(64, 64, QImage::Format_ARGB32);
    factory.graphics.image.fill(Qt::green);
    SaveOptions options;
    options.save_now = true;
    ASSERT_TRUE(files->saveProject(options));
    EXPECT_EQ(ReadText(path("outside.ico")), "outside");
    EXPECT_EQ(ReadText(path("outside.kto")), "outside");
    EXPECT_FALSE(std::filesystem::is_symlink(path("Work/Dam/preview.ico")));
    EXPECT_FALSE(std::filesystem::is_symlink(path("Work/Dam/Dam.kto")));

    // Removing a stale preview removes the link, not what it points to.
    std::filesystem::remove(path("Work/Dam/preview.ico"));
    // symlink() fails when the name is taken, so anything left by the first save has to be removed
    // beforehand.
    symlink(path("outside.ico").c_str(), path("Work/Dam/preview.ico").c_str());
    // A null image yields no preview, which makes the entry at the preview name stale.
    factory.graphics.image = QImage();
    ASSERT_TRUE(files->saveProject(options));
    // symlink_status() looks at the entry itself, so even a link with a missing target would count
    // as still present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path("Work/Dam/preview.ico"))));
    EXPECT_EQ(ReadText(path("outside.ico")), "outside");
}
