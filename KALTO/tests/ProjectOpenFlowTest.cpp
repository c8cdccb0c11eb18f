// Opening a saved project as a user does: Open Project through the chooser, the recent list, a project
// replaced in place, and damaged, foreign or missing files that must leave the open project alone.
#include "Base/Errors/Exception.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/ImportExport/AutoModelFileDialog.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/support/DamagedProjectFiles.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// SetUp keeps two process-wide import settings that a test may replace, and TearDown puts them
// back, so one test's choice does not leak into the next. The helpers build on each other:
// newProjectWithObjects fills a project, saveAs writes it, clear empties the program, and
// expectObjects checks what a later open brought back.
class ProjectOpenFlowTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        Buffer<FileFormat> readers;
        // The default registry is shared by the whole process, so the factory is added only when
        // nothing reads ".kto" yet. Without the check each test of this fixture could add it
        // again.
        ModelFactory::DefaultFactory().getSupportedFormatsForExtension(readers, true, ".kto");
        if (readers.isEmpty())
            ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
        m_georeference = FileAndFolderOptions::default_import_georeference.value.get();
        m_geo_reference_step = AutoModelFileDialog::GeoReferenceImport;
        files = manager->projectFileManager();
        // The scene tree of the main window makes the shared scene item model at start, before any object.
        manager->modelManagerView();
    }

    void TearDown() override
    {
        // googletest runs TearDown even after a fatal failure in SetUp, when files may still be
        // null. The writers are waited for before the base class takes its own parts down.
        if (files != nullptr)
            files->waitForWriters();
        AutoModelFileDialog::GeoReferenceImport = m_geo_reference_step;
        FileAndFolderOptions::default_import_georeference.value.set(m_georeference);
        WindowManagerTest::TearDown();
    }

    /// New, then three named objects.
    std::vector<UUID> newProjectWithObjects(char const* prefix)
    {
        // Remembered so that the wait below can tell the new project from the old one, which stays
        // active until the replacement is done.
        UUID const before = manager->activeProject();
        windows->onNewProjectSelected(false, PopupInfo());
        // With a project already open, the program is expected to ask about it first, and the
        // answer is Discard. On an empty program no box is expected, so none is answered.
        if (before != UUID())
        {
            EXPECT_TRUE(Answer(QMessageBox::Discard));
        }
        EXPECT_TRUE(
            runUntil([&]() { return manager->activeProject() != UUID() && manager->activeProject() != before; }));
        std::vector<UUID> ids;
        for (int i = 0; i < 3; ++i)
        {
            // For the prefix "Pit" this gives "Pit 0", "Pit 1" and "Pit 2", described as "placed
            // at 0", "placed at 10" and "placed at 20". expectObjects builds the same strings
            // again from the index, so both places must change together.
            Model child = manager->activeProjectModel().createChild();
            child.setProperty(DesignProperty::NAME, String((std::string(prefix) + " " + std::to_string(i)).c_str()));
            child.setProperty(DesignProperty::DESCRIPTION, String(("placed at " + std::to_string(i * 10)).c_str()));
            ids.push_back(child.uuid());
        }
        settle();
        modify();
        return ids;
    }

    /// Save As through the chooser; the written project file.
    std::string saveAs(char const* name)
    {
        windows->saveProjectAs(PopupInfo());
        std::filesystem::create_directories(folder / "Work");
        // The name goes in without an extension: "Quarry" is chosen as Work/Quarry, and the file
        // is then looked for as Work/Quarry.kto.
        EXPECT_TRUE(
            ChooseInChooser(windows->fileChooser(), QString::fromStdString(folder / (std::string("Work/") + name))));
        std::string file = folder / (std::string("Work/") + name + ".kto");
        // The plain place is tried for the full wait before the other one is looked at, so a
        // project saved as Work/Quarry/Quarry.kto costs that wait on every save. If neither shows
        // up, the folder listing goes into the failure message.
        if (!PumpUntil([&]() { return Exists(file); }, 5000))
        {
            // Saved into a folder of its own.
            file = folder / (std::string("Work/") + name + "/" + name + ".kto");
            EXPECT_TRUE(PumpUntil([&]() { return Exists(file); }, 5000)) << Listing(folder / "");
        }
        // A file that exists may still be being written. Callers read it back, damage copies of it
        // or cut it in half, so it has to be complete when its path is returned.
        files->waitForWriters();
        return file;
    }

    /// Clears and waits for the empty program.
    void clear()
    {
        windows->clearAll();
        // The active project is not taken to be gone when clearAll returns, so the helper waits
        // for it. A fatal assertion leaves only this helper; the calling test runs on after it.
        ASSERT_TRUE(runUntil([this]() { return manager->activeProject() == UUID(); }));
    }

    /// The named objects below the active project hold these ids and names.
    void expectObjects(std::vector<UUID> const& ids, char const* prefix)
    {
        // The position in ids decides the expected name, so pass the whole list in the order of
        // creation. Given only ids[0] and ids[2], the loop would expect "Pit 1" of the third
        // object, which is why the export test compares with indices of its own.
        for (std::size_t i = 0; i < ids.size(); ++i)
        {
            Model const model = manager->model(ids[i]);
            ASSERT_TRUE(model.isValid()) << i;
            EXPECT_EQ(model.getProperty<String>(DesignProperty::NAME),
                      String((std::string(prefix) + " " + std::to_string(i)).c_str()));
            EXPECT_EQ(model.getProperty<String>(DesignProperty::DESCRIPTION),
                      String(("placed at " + std::to_string(i * 10)).c_str()));
        }
    }

    bool importDockShown() const
    {
        // The dock may not exist at all, which counts as not shown.
        DockWidget<AutoModelFileDialog>* dock = windows->importerWindow();
        return dock != nullptr && dock->isVisible();
    }

    ProjectFileManager* files = nullptr;

  private:
    bool m_georeference = false;
    // The step a recorder replaced for the test.
    AutoModelFileDialog::GeoReferenceStep m_geo_reference_step;
};
} // namespace

// The plain path: save, empty the program, open the file through the chooser. The objects must
// come back under their old ids, with neither the import dock nor a message box in the way.
TEST_F(ProjectOpenFlowTest, OpenProjectThroughTheChooserReadsTheSavedProjectBack)
{
    std::vector<UUID> const ids = newProjectWithObjects("Pit");
    std::string const file = saveAs("Quarry");
    clear();

    windows->userOpenProject(PopupInfo());
    ASSERT_TRUE(ChooseInChooser(windows->fileChooser(), QString::fromStdString(file)));
    // After clear() neither condition holds, so both can become true only through the open.
    // Waiting for the first object as well keeps the checks from running on a project whose
    // contents have not arrived.
    ASSERT_TRUE(runUntil([&]() { return manager->activeProject() != UUID() && manager->model(ids[0]).isValid(); }));
    expectObjects(ids, "Pit");
    EXPECT_FALSE(importDockShown());
    EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(ProjectOpenFlowTest, TheRecentFileOpensTheProjectAndAReplacedProjectLeavesNothingBehind)
{
    bool placed = false;
    // Set up before the first project is made. The flag is passed by reference and read at the
    // end, where it must still be false.
    ReplaceInPlaceRecordingPlacement(placed);

    // B is saved first and cleared, which leaves it on disk and in the recent list. A is then
    // made, saved and left open, so that opening B has something to replace.
    std::vector<UUID> const b_ids = newProjectWithObjects("Bench");
    std::string const b_file = saveAs("Bench");
    clear();
    std::vector<UUID> const a_ids = newProjectWithObjects("Pit");
    std::string const a_file = saveAs("Quarry");
    ASSERT_FALSE(manager->hasBeenModified());

    // B from the recent list, over the unchanged A: replaced in place.
    Buffer<File> const recent = windows->fileChooser()->recentFiles();
    // Found by path, so its position in the recent list does not matter.
    auto const found = std::find_if(recent.begin(), recent.end(),
                                    [&](File const& each) { return std::string(each.getPath().c_str()) == b_file; });
    ASSERT_NE(found, recent.end());
    windows->openUserFiles(Buffer<FileRequest>{FileRequest{*found, KTOFactory::KTOFormat()}}, PopupInfo());
    ASSERT_TRUE(runUntil([&]() { return manager->model(b_ids[0]).isValid(); }));
    // The objects of B can be there before those of A are gone, so the program gets a little more
    // time before the leftovers are looked for.
    PumpFor(100);
    settle();
    expectObjects(b_ids, "Bench");
    for (UUID const& id : a_ids)
        EXPECT_FALSE(manager->model(id).isValid());
    EXPECT_FALSE(placed);
    // An entry here would mean that a restart was asked for instead of a replacement in place.
    EXPECT_TRUE(windows->closes.empty());
    EXPECT_FALSE(importDockShown());
    (void)a_file;
}

TEST_F(ProjectOpenFlowTest, ADamagedForeignOrMissingProjectFileLeavesTheOpenProjectAlone)
{
    newProjectWithObjects("Pit");
    std::string const good = saveAs("Quarry");
    std::vector<DamagedProjectFile> const cases = MakeDamagedProjectFiles(folder.path(), good);
    // Taken after the setup, so clears made while the project was created do not count against the
    // files below.
    int const clears_at_start = windows->clears;
    UUID const project = manager->activeProject();
    std::size_t const roots = manager->getRootObjectIDs(true).size();
    // The checks compare with values taken once, before the first file, so a change that one file
    // causes cannot become the baseline of the next.
    OpenEachOverTheProject(
        *windows, cases, [this]() { modify(); },
        [&]()
        {
            EXPECT_TRUE(windows->closes.empty());
            EXPECT_EQ(windows->clears, clears_at_start);
            EXPECT_EQ(manager->activeProject(), project);
            EXPECT_EQ(manager->getRootObjectIDs(true).size(), roots);
        });
    // A replacement in place would come after a second: nothing does.
    Buffer<UUID> const before = manager->getRootObjectIDs(true);
    // Slightly longer than that second, so a late replacement would still fall inside the wait.
    PumpFor(1100);
    settle();
    EXPECT_EQ(windows->clears, clears_at_start);
    EXPECT_TRUE(windows->closes.empty());
    Buffer<UUID> const after = manager->getRootObjectIDs(true);
    ASSERT_EQ(after.size(), before.size());
    // Compares ids position by position, so a root swapped for another or moved in the order fails
    // even though the count is the same. The size is asserted first to keep the index in range.
    for (unsigned i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]);
}

// With the new process option set, opening a file over an unchanged project must ask for a restart
// with two arguments, "--open" and the file's path. The request is only recorded in closes, so the
// test itself keeps running.
TEST_F(ProjectOpenFlowTest, AnUnchangedProjectRestartsToOpenTheOtherWhenAskedTo)
{
    newProjectWithObjects("Pit");
    std::string const file = saveAs("Quarry");
    ASSERT_FALSE(manager->hasBeenModified());
    // Switched on only after the project is made and saved, so the setup runs without it.
    WindowOptions::spawn_new_process_on_new.value.set(true);
    windows->openUserFiles(Buffer<FileRequest>{FileRequest{File(file.c_str()), KTOFactory::KTOFormat()}}, PopupInfo());
    ASSERT_TRUE(PumpUntil([this]() { return !windows->closes.empty(); }, 3000));
    ASSERT_EQ(windows->closes[0].arguments.size(), 2u);
    EXPECT_EQ(windows->closes[0].arguments[0], String("--open"));
    EXPECT_EQ(windows->closes[0].arguments[1], String(file.c_str()));
}

// Exports two of three objects, follows the Open button of the message to the file manager, then
// reads the file back to see that it holds those two and not the third.
TEST_F(ProjectOpenFlowTest, ChosenObjectsExportToAProjectFileAtOnceWithASavedMessage)
{
    std::vector<UUID> const ids = newProjectWithObjects("Pit");
    // The middle object is left out on purpose: its absence from the file is checked at the end,
    // as is the presence of both its neighbours.
    manager->exportModels(ExportRequest(Buffer<UUID>{ids[0], ids[2]}, PopupInfo()));
    std::string const target = folder / "sel.kto";
    ASSERT_TRUE(ChooseInChooser(windows->fileChooser(), QString::fromStdString(target)));
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 8000));
    QMessageBox* box = OpenBox();
    EXPECT_EQ(box->windowTitle(), QString("File Saved"));
    EXPECT_EQ(box->text(), QString("File successfully saved to %1").arg(QString::fromStdString(target)));
    EXPECT_NE(box->button(QMessageBox::Open), nullptr);
    EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
    // The export must finish without its options dock: either none exists or it is hidden.
    DockWidget<AutoModelFileDialog>* dock = windows->exporterWindow(Buffer<UUID>(), Buffer<FileRequest>());
    EXPECT_TRUE(dock == nullptr || !dock->isVisible());

    // Open shows the written file in the file manager, through the first gdbus on the path.
    std::filesystem::create_directories(folder / "bin");
    std::string const fake = folder / "bin/gdbus";
    std::string const record = folder / "gdbus.txt";
    // The script writes each argument it receives on a line of its own into the record file. The
    // stream is a temporary, so it is closed at the end of this statement and the script is
    // complete before it can be run.
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    // Copied into a string before setenv, because the pointer from getenv may not stay valid once
    // the variable changes. An unset PATH becomes an empty string.
    std::string const path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (folder / "bin:" + path).c_str(), 1);
    // Puts PATH back when the test body ends, also when one of the assertions below returns early;
    // otherwise later tests would find the fake program.
    struct RestorePath
    {
        std::string path;
        ~RestorePath() { setenv("PATH", path.c_str(), 1); }
    } restore_path{path};
    QTest::mouseClick(box->button(QMessageBox::Open), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&]() { return Exists(record); }, 5000));
    std::ifstream recorded(record);
    std::string const arguments((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
    EXPECT_NE(arguments.find("file://" + target), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("org.freedesktop.FileManager1"), std::string::npos) << arguments;
    CloseBoxes();

    // Read back into a registry of its own: the two, with their ids and properties.
    DesignObjectLookup lookup;
    FactoryParameters reading(File(target.c_str()), KTOFactory::KTOFormat(), "default");
    // The same ids are still alive in the open project, so only a separate lookup can show that
    // they came from the file.
    reading.lookup = &lookup;
    try
    {
        ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(reading));
    }
    catch (Exception const& error)
    {
        FAIL() << error.title().translation().c_str() << ": " << error.message().translation().c_str();
    }
    // Exactly the two: their sibling stays behind.
    EXPECT_FALSE(lookup.model(ids[1]).isValid());
    // The indices are those of the original list, so the names expected are "Pit 0" and "Pit 2",
    // with "placed at 0" and "placed at 20".
    for (std::size_t i : {std::size_t(0), std::size_t(2)})
    {
        Model const model = lookup.model(ids[i]);
        ASSERT_TRUE(model.isValid()) << i;
        EXPECT_EQ(model.getProperty<String>(DesignProperty::NAME),
                  String((std::string("Pit ") + std::to_string(i)).c_str()));
        EXPECT_EQ(model.getProperty<String>(DesignProperty::DESCRIPTION),
                  String(("placed at " + std::to_string(i * 10)).c_str()));
    }
}

TEST_F(ProjectOpenFlowTest, AProjectFileCutShortAtStartIsReportedAndOpensNothing)
{
    newProjectWithObjects("Pit");
    std::string const good = saveAs("Quarry");
    std::string const cut = HalfOfFile(good, folder / "cut.kto");
    // Emptied first, so that the cut file meets a program without a project, as it would at start.
    clear();
    // As the start-up reads "--open": the file goes to the import.
    windows->importUserFiles(Buffer<FileRequest>{FileRequest{File(cut.c_str()), KTOFactory::KTOFormat()}}, PopupInfo());
    ExpectTheCutFileRefused(
        *manager, [this]() { settle(); }, 5000);
}
