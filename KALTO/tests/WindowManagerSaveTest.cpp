// The flows that save before they clear, restart or end: nothing may go before the project is on disk.
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"

#include <QFileDialog>
#include <QLineEdit>
#include <fstream>
#include <sys/stat.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Whether the project file on disk, read through the project reader, holds the object.
bool FileHolds(std::string const& path, UUID const& id)
{
    // The file is read into a lookup of its own, so an object is found only when the file itself
    // delivered it and not because the running program still holds it in memory.
    DesignObjectLookup lookup;
    FactoryParameters reading(File(String(path.c_str())), KTOFactory::KTOFormat(), "default");
    reading.lookup = &lookup;
    // A missing, half-written or unreadable file counts as not holding the object. Both a false
    // result and an exception end as false, so a callback that asks in the middle of a clear never
    // throws into the flow under test.
    try
    {
        if (!KTOFactory::DefaultFactory().readFile(reading))
            return false;
    }
    catch (...)
    {
        return false;
    }
    return lookup.model(id, false).isValid();
}

class WindowManagerSaveTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines below use its manager.
        WindowManagerTest::SetUp();
        EnableProjectFormat();
        files = manager->projectFileManager();
    }

    void TearDown() override
    {
        // The pointer is still null when the set-up ended early, since the test framework runs
        // this step even then. Otherwise the writers must be done before the base fixture is taken
        // down under them.
        if (files != nullptr)
            files->waitForWriters();
        WindowManagerTest::TearDown();
    }

    /// A project saved once at the path, then changed: the change is a new child model.
    UUID savedThenChanged(std::string const& path)
    {
        // The order carries the proof: the child is made after the first save was waited for, so
        // its id cannot be in that first file. Finding the id on disk later means that a second
        // write took place.
        Scene scene = addProject("Site");
        SaveOptions options;
        options.file = File(String(path.c_str()));
        options.save_now = true;
        options.save_preview = false;
        EXPECT_TRUE(files->copyProject(options));
        // Without this wait the check for the file would race a write still under way.
        files->waitForWriters();
        EXPECT_TRUE(files->projectFile().exists()) << files->projectFile().getPath().c_str();
        Model change = scene.createChild();
        settle();
        modify();
        // A project that did not count as modified would make the save questions of the tests
        // meaningless. The checks here are of the EXPECT kind because ASSERT returns without a
        // value and so cannot stand in a function that returns one.
        EXPECT_TRUE(manager->hasBeenModified());
        return change.uuid();
    }

    FileRequest otherProject()
    {
        FileRequest request;
        WriteSmallProject(folder / "other.kto", "Other");
        request.file = File(String((folder / "other.kto").c_str()));
        request.format = KTOFactory::KTOFormat();
        return request;
    }

    ProjectFileManager* files = nullptr;
};
} // namespace

TEST_F(WindowManagerSaveTest, OpenWithSaveWritesBeforeClearing)
{
    std::string const path = folder / "site.kto";
    UUID const change = savedThenChanged(path);
    bool held_when_cleared = false;
    // The file is read at the very moment of the clear. A check after the flow had ended would
    // also pass if the write came too late.
    windows->on_clear = [&]() { held_when_cleared = FileHolds(path, change); };
    windows->openUserFiles(Buffer<FileRequest>{otherProject()}, PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Save));
    ASSERT_TRUE(PumpUntil([this]() { return windows->clears > 0; }, 5000));
    EXPECT_EQ(windows->clears, 1);
    EXPECT_TRUE(held_when_cleared) << "the change was on disk before the project was cleared";
}

TEST_F(WindowManagerSaveTest, AWriteThatFailsLosesNothing)
{
    std::string const path = folder / "site.kto";
    savedThenChanged(path);
    // The project's file name is now held by a folder that is not empty.
    std::remove(path.c_str());
    mkdir(path.c_str(), 0700);
    // A folder cannot be written as a file or replaced by renaming a file onto it, and the file
    // inside keeps a plain folder removal from making room.
    std::ofstream(path + "/keep.txt") << "x";
    windows->openUserFiles(Buffer<FileRequest>{otherProject()}, PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Save));
    // The expected outcome is that nothing happens, so there is no condition to wait for. The
    // event loop runs for a fixed time in which a wrong, late clear would show up.
    PumpFor(1500);
    EXPECT_EQ(windows->clears, 0);
    EXPECT_TRUE(windows->closes.empty());
    // The project is still open and still counts as modified, so the user can try to save it
    // again.
    EXPECT_NE(manager->activeProject(), UUID());
    EXPECT_TRUE(manager->hasBeenModified());
}

TEST_F(WindowManagerSaveTest, NewProjectAfterSaveAsOfANeverSavedProject)
{
    Scene scene = addProject("Draft");
    // The temporary mark stands for a project without a file of the user's choice, which is why
    // Save leads on to the chooser here.
    Project(scene).setIsTemp(true);
    Model change = scene.createChild();
    settle();
    modify();
    windows->onNewProjectSelected(false, PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Save));
    FileChooserDialog* chooser = windows->fileChooser();
    ASSERT_TRUE(PumpUntil([chooser]() { return chooser->isVisible(); }, 3000)) << "Save As is offered";
    EXPECT_TRUE(chooser->isSaveMode());
    EXPECT_EQ(windows->clears, 0);

    std::string const target = folder / "draft.kto";
    bool held_when_cleared = false;
    // The callback can be set this late because the check above showed that no clear has happened
    // yet.
    windows->on_clear = [&]() { held_when_cleared = FileHolds(target, change.uuid()); };
    ASSERT_TRUE(ChooseInChooser(chooser, QString::fromStdString(target), 30));
    ASSERT_TRUE(PumpUntil([this]() { return windows->clears > 0; }, 8000));
    EXPECT_TRUE(held_when_cleared);
    // Each round first runs the queued commands and then looks for an active project, so a new
    // project still waiting in the queue is found too.
    ASSERT_TRUE(PumpUntil(
        [this]()
        {
            manager->commandManager().runQueued({});
            return manager->activeProject() != UUID();
        },
        3000));
}

TEST_F(WindowManagerSaveTest, ExitOfANeverSavedProjectGoesThroughSaveAs)
{
    Scene scene = addProject("Draft");
    Project(scene).setIsTemp(true);
    modify();
    windows->requestExit(PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Save));
    FileChooserDialog* chooser = windows->fileChooser();
    ASSERT_TRUE(PumpUntil([chooser]() { return chooser->isVisible(); }, 5000));
    // The exit is already pending while the chooser is open, and the cancel below has to take that
    // state back.
    EXPECT_TRUE(windows->isExiting());
    EXPECT_TRUE(SaveScreenshot(*chooser, "save_as_on_exit.png"));

    // Cancelled: the program keeps running and the next exit asks again.
    chooser->fileDialog()->reject();
    PumpFor(50);
    EXPECT_FALSE(windows->isExiting());
    EXPECT_TRUE(windows->closes.empty());
    windows->requestExit(PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Save));
    ASSERT_TRUE(PumpUntil([chooser]() { return chooser->isVisible(); }, 5000));

    std::string const target = folder / "kept.kto";
    bool written_when_closed = false;
    // Only the presence of the file is noted, again at the moment of closing rather than
    // afterwards.
    windows->on_close = [&]() { written_when_closed = File(String(target.c_str())).exists(); };
    ASSERT_TRUE(ChooseInChooser(chooser, QString::fromStdString(target), 30));
    ASSERT_TRUE(PumpUntil([this]() { return !windows->closes.empty(); }, 8000));
    EXPECT_TRUE(written_when_closed);
    // The close is recorded with relaunch off while its argument list still holds "--relaunch", so
    // the flag and the list are checked separately.
    EXPECT_FALSE(windows->closes[0].relaunch);
    EXPECT_EQ(windows->closes[0].arguments, Buffer<String>{"--relaunch"});
}

TEST_F(WindowManagerSaveTest, SaveAsChoosersSuggestTheProjectInTheFolder)
{
    // Used as it stands, this name would be a path that steps up one folder. Each slash has to
    // become an underscore while the dots stay, which gives "a_.._b".
    Scene scene = addProject("a/../b");
    windows->saveProjectAs(PopupInfo());
    FileChooserDialog* chooser = windows->fileChooser();
    ASSERT_TRUE(chooser->isVisible());
    EXPECT_TRUE(chooser->isSaveMode());
    File const folder_browse = files->defaultBrowseDirectory(true);
    // Asking for value(0) gives an empty string when nothing is selected, so the checks below fail
    // instead of reading past an empty list.
    QString const suggested = chooser->fileDialog()->selectedFiles().value(0);
    EXPECT_TRUE(suggested.endsWith("/a_.._b.kto")) << suggested.toStdString();
    EXPECT_FALSE(suggested.contains("/../"));
    ASSERT_EQ(chooser->fileDialog()->nameFilters().size(), 1);
    EXPECT_TRUE(SaveScreenshot(*chooser, "save_as_project_file.png"));
    // The same chooser serves the second request, so it is closed before the mode changes.
    chooser->autoHideDialog(PopupInfo());

    FileAndFolderOptions::use_project_folders.value.set(true);
    windows->saveProjectAs(PopupInfo());
    // The one offered format is the project folder (a folder chooser offers nothing else).
    EXPECT_TRUE(chooser->isFolderMode());
    QString const folder_suggested = chooser->fileDialog()->selectedFiles().value(0);
    EXPECT_TRUE(folder_suggested.endsWith("a_.._b") || folder_suggested.endsWith("a_.._b/"))
        << folder_suggested.toStdString();
    EXPECT_TRUE(SaveScreenshot(*chooser, "save_as_project_folder.png"));
    chooser->autoHideDialog(PopupInfo());
    (void)folder_browse;
}

namespace
{
// One case of a name typed into the chooser; the three paths are relative to the scratch folder.
struct TypedFolder
{
    char const* typed;
    char const* file;
    // Neither a file nor a folder may exist here afterwards.
    char const* not_made;
};

class WindowManagerSaveAsFolderTest : public WindowManagerSaveTest, public ::testing::WithParamInterface<TypedFolder>
{
};
} // namespace

TEST_P(WindowManagerSaveAsFolderTest, AProjectFolderTypedWithTheProjectExtensionIsNamedWithoutIt)
{
    TypedFolder const c = GetParam();
    FileAndFolderOptions::use_project_folders.value.set(true);
    // A draft of a name of its own: its temporary folder is not one an earlier case left behind.
    std::string const draft = std::string("Draft ") + c.typed;
    Scene scene = addProject(draft.c_str());
    Project(scene).setIsTemp(true);
    windows->saveProjectAs(PopupInfo());
    FileChooserDialog* chooser = windows->fileChooser();
    ASSERT_TRUE(ChooseInChooser(chooser, QString::fromStdString(folder / c.typed), 30));
    std::string const file = folder / c.file;
    ASSERT_TRUE(PumpUntil([&file]() { return std::filesystem::exists(file); }, 8000)) << file;
    // The file can be visible before the writers are done, so the checks for leftovers and names
    // wait for them.
    files->waitForWriters();
    EXPECT_FALSE(std::filesystem::exists(folder / c.not_made));
    EXPECT_EQ(std::string(files->projectFile().getPath().c_str()), file);
    // The project takes the file name without its last extension only: "survey.v2/survey.v2.kto"
    // gives "survey.v2".
    EXPECT_EQ(std::string(Project(scene).getProperty<String>(DesignProperty::NAME).c_str()),
              std::filesystem::path(file).stem().string());
}

// The project extension is dropped in either case of letters, so "site.KTO" becomes the folder
// "site" with "site.kto" in it. Another ending such as ".v2" belongs to the name and stays.
INSTANTIATE_TEST_SUITE_P(Typed, WindowManagerSaveAsFolderTest,
                         ::testing::Values(TypedFolder{"proj.kto", "proj/proj.kto", "proj.kto"},
                                           TypedFolder{"site.KTO", "site/site.kto", "site.KTO"},
                                           TypedFolder{"survey.v2", "survey.v2/survey.v2.kto",
                                                       "survey.v2/survey.v2.kto.kto"}));
