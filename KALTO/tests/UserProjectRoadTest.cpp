// A project as a new user meets it, through the real chooser and questions: New, Save As where the user
// chooses, the recent list, leaving and reading the project back, and the project folders left behind.
#include "Base/Logging/LogManager.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
std::string PathText(File const& file)
{
    return file.getPath().c_str();
}

class UserProjectRoadTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        Buffer<FileFormat> writers;
        ModelFactory::DefaultFactory().getSupportedFormatsForExtension(writers, false, ".kto");
        if (writers.isEmpty())
            ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
        // As the program runs for a new user: one folder per project, text logs on and following it.
        m_logs = FileAndFolderOptions::create_ascii_logs.value.get();
        FileAndFolderOptions::create_ascii_logs.value.set(true);
        FileAndFolderOptions::use_project_folders.value.set(true);
        manager->logManager();
        files = manager->projectFileManager();
        // Project names carry the minute: each test starts a second into a minute of its own, and the
        // clock only ever moves forward.
        std::uint64_t const minute = 60ull * 1000000000ull;
        std::uint64_t const now = Time::SystemTime().time();
        Time::SetSystemTime(Time(now - now % minute + minute + 1000000000ull));
    }

    void TearDown() override
    {
        files->waitForWriters();
        // The text logs stop writing into the scratch folder before it goes.
        manager->logManager()->setDefaultAsciiLogPath(File(), LogManager::START_NEW_FILES);
        WindowManagerTest::TearDown();
        FileAndFolderOptions::create_ascii_logs.value.set(m_logs);
    }

    std::string projects() const { return folder / "Projects/"; }

    /// Runs the posted commands until the condition holds.
    bool runUntil(std::function<bool()> const& condition, int milliseconds = 5000)
    {
        return PumpUntil(
            [&]()
            {
                manager->commandManager().runQueued({});
                return condition();
            },
            milliseconds);
    }

    /// New from the user's side; the new project once it is active.
    UUID newProject()
    {
        UUID const before = manager->activeProject();
        windows->onNewProjectSelected(false, PopupInfo());
        if (before != UUID())
        {
            EXPECT_TRUE(Answer(QMessageBox::Discard));
        }
        EXPECT_TRUE(
            runUntil([&]() { return manager->activeProject() != UUID() && manager->activeProject() != before; }));
        return manager->activeProject();
    }

    /// Confirms the chooser with its name field as it is, or with the typed path; false when the chooser
    /// refused (a box came up instead of the choice).
    bool confirm(FileChooserDialog* chooser, QString const& typed = QString())
    {
        if (!PumpUntil([chooser]() { return chooser->isVisible(); }, 3000))
            return false;
        QApplication::setActiveWindow(chooser);
        auto* edit = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
        if (edit == nullptr)
            return false;
        edit->setFocus();
        if (!typed.isEmpty())
        {
            edit->clear();
            QTest::keyClicks(edit, typed);
        }
        // A refusal comes as a modal box of the dialog's own: it is closed and reported.
        bool refused = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout,
                         [&refused]()
                         {
                             if (QWidget* modal = QApplication::activeModalWidget())
                             {
                                 if (auto* box = qobject_cast<QMessageBox*>(modal))
                                     ADD_FAILURE() << "refused: " << box->text().toStdString();
                                 refused = true;
                                 modal->close();
                             }
                         });
        closer.start(200);
        QTest::keyClick(edit, Qt::Key_Return);
        PumpFor(300);
        return !refused;
    }

    ProjectFileManager* files = nullptr;

  private:
    bool m_logs = true;
};
} // namespace

TEST_F(UserProjectRoadTest, NewProjectIsNamedForTheUserAndADiscardedOneLeavesNoFolder)
{
    newProject();
    String const name = manager->activeProjectModel().getProperty<TranslatedString>(DesignProperty::NAME).translation();
    EXPECT_EQ(std::string(name.c_str()).find('{'), std::string::npos) << name.c_str();
    EXPECT_TRUE(name.beginsWith("Project ")) << name.c_str();
    std::string const first = PathText(files->projectDirectory());
    EXPECT_EQ(first, projects() + name.c_str() + "/");
    EXPECT_EQ(PathText(Project(manager->activeProjectModel()).currentProjectFile()), first);
    // The session's text log makes the folder.
    ASSERT_TRUE(PumpUntil([&]() { return Exists(first); }, 3000)) << first;

    // Discarded by the next New: its folder goes; the next project has one of its own.
    modify();
    Time::SetSystemTime(Time::SystemTime() + TimeSpan(120.0));
    newProject();
    std::string const second = PathText(files->projectDirectory());
    EXPECT_NE(second, first);
    EXPECT_FALSE(Exists(first)) << Listing(projects());
    ASSERT_TRUE(PumpUntil([&]() { return Exists(second); }, 3000));

    // Discarded on exit: nothing is left in the projects folder.
    modify();
    windows->requestExit(PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Discard));
    ASSERT_TRUE(PumpUntil([this]() { return !windows->closes.empty(); }, 3000));
    PumpFor(300);
    EXPECT_EQ(Listing(projects()), "") << "no stray folders";
}

TEST_F(UserProjectRoadTest, AFolderThatWasThereBeforeIsNeverTakenAway)
{
    // A folder of the new project's name holds the user's files already.
    std::string const name = Time::SystemTime().toString(true, "YY-MM-DD HH mm").c_str();
    std::string const existing = projects() + "Project " + name + "/";
    std::filesystem::create_directories(existing);
    WriteText(existing + "notes.txt", "mine");
    newProject();
    EXPECT_EQ(PathText(files->projectDirectory()), existing);
    modify();
    windows->requestExit(PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Discard));
    ASSERT_TRUE(PumpUntil([this]() { return !windows->closes.empty(); }, 3000));
    EXPECT_TRUE(Exists(existing + "notes.txt"));
}

TEST_F(UserProjectRoadTest, SaveAsOffersTheProjectFolderAcceptsItsSuggestionAndSavesThere)
{
    newProject();
    String const name = files->projectName();
    windows->saveProjectAs(PopupInfo());
    FileChooserDialog* chooser = windows->fileChooser();
    ASSERT_TRUE(chooser->isFolderMode());
    auto* types = chooser->fileDialog()->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    ASSERT_GE(types->count(), 1);
    EXPECT_TRUE(types->itemText(0).startsWith("Project Folder")) << types->itemText(0).toStdString();

    // The suggestion as it stands: <projects>/<name>/.
    ASSERT_TRUE(confirm(chooser)) << "the chooser refused its own suggestion";
    std::string const file = projects() + name.c_str() + "/" + name.c_str() + ".kto";
    ASSERT_TRUE(PumpUntil([&]() { return Exists(file); }, 5000)) << Listing(folder / "");
    EXPECT_FALSE(Project(manager->activeProjectModel()).isTemp());

    // Then into a folder of the user's choosing, under a new name.
    std::filesystem::create_directories(folder / "Chosen");
    windows->saveProjectAs(PopupInfo());
    ASSERT_TRUE(confirm(chooser, QString::fromStdString(folder / "Chosen/Site")));
    std::string const chosen = folder / "Chosen/Site/Site.kto";
    ASSERT_TRUE(PumpUntil([&]() { return Exists(chosen); }, 5000)) << Listing(folder / "");
    EXPECT_EQ(PathText(files->projectFile()), chosen);
    EXPECT_EQ(ReadProjectNames(chosen).size(), 1u);
}

TEST_F(UserProjectRoadTest, EverySavedProjectFileJoinsTheRecentFiles)
{
    newProject();
    FileChooserDialog* chooser = windows->fileChooser();
    windows->saveProjectAs(PopupInfo());
    std::filesystem::create_directories(folder / "Chosen");
    ASSERT_TRUE(confirm(chooser, QString::fromStdString(folder / "Chosen/Dam")));
    std::string const file = folder / "Chosen/Dam/Dam.kto";
    auto first_recent = [chooser]() -> std::string
    { return chooser->recentFiles().isEmpty() ? std::string() : PathText(chooser->recentFiles()[0]); };
    ASSERT_TRUE(PumpUntil([&]() { return first_recent() == file; }, 5000)) << first_recent();

    // A plain Save of the project, after another file was chosen, puts it first again.
    chooser->addToRecents(File((folder / "elsewhere.kto").c_str()));
    SaveOptions save;
    save.save_now = true;
    save.save_preview = false;
    ASSERT_TRUE(files->userSaveProject(save));
    EXPECT_TRUE(PumpUntil([&]() { return first_recent() == file; }, 3000)) << first_recent();
}

TEST_F(UserProjectRoadTest, AProjectJustReadIsUnmodifiedUntilSomethingChanges)
{
    newProject();
    // Saved where the user chose, as Save As saves a project that was never saved.
    SaveOptions save_as;
    save_as.file = File((folder / "Chosen/Read/").c_str());
    save_as.is_project_folder = true;
    save_as.save_now = true;
    save_as.save_preview = false;
    ASSERT_TRUE(files->moveProject(save_as));
    std::string const file = folder / "Chosen/Read/Read.kto";
    ASSERT_TRUE(Exists(file));
    files->waitForWriters();
    windows->clearAll();
    ASSERT_TRUE(runUntil([this]() { return manager->activeProject() == UUID(); }));
    settle();

    // Read as the open flow reads it, into the model manager.
    FactoryParameters reading(File(file.c_str()), KTOFactory::KTOFormat(), "default");
    reading.lookup = manager.get();
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    ASSERT_NE(manager->activeProject(), UUID());
    settle();
    manager->DesignObjectLookup::update(Time::SystemTime(), {});
    EXPECT_FALSE(manager->hasBeenModified());
    // Leaving asks nothing.
    windows->requestExit(PopupInfo());
    EXPECT_TRUE(PumpUntil([this]() { return !windows->closes.empty(); }, 3000));
    EXPECT_EQ(OpenBox(), nullptr);

    Model child = manager->activeProjectModel().createChild();
    child.updateModifiedTime(Time::SystemTime() + TimeSpan(1.0));
    manager->DesignObjectLookup::update(Time::SystemTime(), {});
    EXPECT_TRUE(manager->hasBeenModified());
}

TEST_F(UserProjectRoadTest, NewSaveAsRecentQuitAndReadBack)
{
    newProject();
    Model mesh = manager->activeProjectModel().createChild();
    mesh.setProperty(DesignProperty::NAME, String("Pit"));
    settle();
    modify();
    windows->saveProjectAs(PopupInfo());
    std::filesystem::create_directories(folder / "Work");
    ASSERT_TRUE(confirm(windows->fileChooser(), QString::fromStdString(folder / "Work/Quarry")));
    std::string const file = folder / "Work/Quarry/Quarry.kto";
    ASSERT_TRUE(PumpUntil([&]() { return Exists(file); }, 5000)) << Listing(folder / "");
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            Buffer<File> const recent = windows->fileChooser()->recentFiles();
            return !recent.isEmpty() && PathText(recent[0]) == file;
        },
        3000));
    files->waitForWriters();
    EXPECT_FALSE(manager->hasBeenModified());

    // Quit: nothing to ask, nothing left behind in the projects folder.
    windows->requestExit(PopupInfo());
    ASSERT_TRUE(PumpUntil([this]() { return !windows->closes.empty(); }, 3000));
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_TRUE(!Exists(projects()) || Listing(projects()).empty()) << Listing(projects());

    // The next start reads the file back.
    std::vector<std::string> const names = ReadProjectNames(file);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Quarry");
    EXPECT_EQ(names[1], "Pit");
}
