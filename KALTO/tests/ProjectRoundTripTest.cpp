// A project saved and opened again through the main window manager with its real windows: the chooser typed
// into, the recent list picked from, the command line's "--open" and a restart into a new window manager.
#include "Base/Application/ApplicationResource.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/ImportExport/AutoModelFileDialog.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/DamagedProjectFiles.h"
#include "KALTO/tests/support/RealWindowsTest.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// What the test gave one object, to find again after the round trip.
struct PlacedObject
{
    // Taken from the created object. The project file keeps ids, so this is the key by which the
    // object is found after reopening.
    UUID id;
    std::string name;
    RGBColor color;
    Matrix<double, 4, 4> transform;
};

// Works with the real window manager, qt. SetUp does not start it: each test calls start() itself,
// which lets it pass command line arguments or install the placement recorder beforehand. The two
// import settings kept here are process-wide and are put back in TearDown.
class ProjectRoundTripTest : public RealWindowsTest
{
  protected:
    void SetUp() override
    {
        RealWindowsTest::SetUp();
        m_georeference = FileAndFolderOptions::default_import_georeference.value.get();
        m_geo_reference_step = AutoModelFileDialog::GeoReferenceImport;
        files = manager->projectFileManager();
    }

    void TearDown() override
    {
        // files stays null if SetUp failed early, and TearDown still runs then.
        if (files != nullptr)
            files->waitForWriters();
        AutoModelFileDialog::GeoReferenceImport = m_geo_reference_step;
        FileAndFolderOptions::default_import_georeference.value.set(m_georeference);
        RealWindowsTest::TearDown();
    }

    /// New, then three named objects with colours and places of their own.
    std::vector<PlacedObject> newProjectWithObjects()
    {
        // Call this only while no project is open. The wait below asks for any active project, so
        // an old one would satisfy it at once and the objects would land there.
        qt->onNewProjectSelected(false, PopupInfo());
        EXPECT_TRUE(runUntil([&]() { return manager->activeProject() != UUID(); }));
        std::vector<PlacedObject> placed;
        for (int i = 0; i < 3; ++i)
        {
            PlacedObject each;
            each.name = "Bench " + std::to_string(i);
            // Gives (10, 200, 0), (50, 150, 7) and (90, 100, 14): a different colour for each
            // object, with all channels within 0 to 255.
            each.color = RGBColor(40 * i + 10, 200 - 50 * i, 7 * i);
            // The second object lands at (100.5, -20.25, 4). These numbers have exact binary
            // forms, so expectOpened can compare the matrices for equality without a tolerance.
            // The first one is at (0, 0, 3), so even it differs from an untouched transform.
            each.transform = Matrix<double, 4, 4>::Translation(Vector<3, double>{100.5 * i, -20.25 * i, 3.0 + i});
            Model child = manager->activeProjectModel().createChild();
            child.setProperty(DesignProperty::NAME, String(each.name.c_str()));
            child.setProperty(ModelProperty::STATUS_COLOR, each.color);
            child.setTransform(each.transform);
            each.id = child.uuid();
            placed.push_back(each);
        }
        settle();
        modify();
        return placed;
    }

    /// Save As through the chooser; the written project file.
    std::string saveAs(char const* name)
    {
        qt->saveProjectAs(PopupInfo());
        std::filesystem::create_directories(folder / "Work");
        EXPECT_TRUE(ChooseInChooser(qt->fileChooser(), QString::fromStdString(folder / (std::string("Work/") + name))));
        std::string file = folder / (std::string("Work/") + name + ".kto");
        // The project may be written as Work/Quarry.kto or in a folder of its own as
        // Work/Quarry/Quarry.kto. The second place is tried only after the first has timed out.
        if (!PumpUntil([&]() { return Exists(file); }, 5000))
        {
            file = folder / (std::string("Work/") + name + "/" + name + ".kto");
            EXPECT_TRUE(PumpUntil([&]() { return Exists(file); }, 5000)) << Listing(folder / "");
        }
        // The file can exist before its writer is done, and callers go on to open it or cut it.
        files->waitForWriters();
        return file;
    }

    // Returns once no project is active, which newProjectWithObjects and the wait in expectOpened
    // both rely on.
    void clear()
    {
        qt->clearAll();
        ASSERT_TRUE(runUntil([this]() { return manager->activeProject() == UUID(); }));
    }

    // The raw title, which may still hold Qt's "[*]" placeholder. Tests therefore compare its
    // beginning or the whole of two raw titles, and use shownTitle for an exact text.
    std::string title() const { return qt->window(0)->windowTitle().toStdString(); }

    /// The project is open with the objects as they were given, no import dock was shown, and the title
    /// names it.
    void expectOpened(std::vector<PlacedObject> const& placed, std::string const& project_name)
    {
        // Reads the first entry, so placed must not be empty. Without the object in the condition,
        // the wait could end on a project that is active but not yet filled.
        ASSERT_TRUE(
            runUntil([&]() { return manager->activeProject() != UUID() && manager->model(placed[0].id).isValid(); }));
        for (PlacedObject const& each : placed)
        {
            SCOPED_TRACE(each.name);
            Model const model = manager->model(each.id);
            ASSERT_TRUE(model.isValid());
            // The objects must hang directly below the project that was opened, not merely exist
            // somewhere in the scene.
            EXPECT_EQ(model.getParent().uuid(), manager->activeProject());
            EXPECT_EQ(model.getProperty<String>(DesignProperty::NAME), String(each.name.c_str()));
            EXPECT_EQ(model.customModelColor(0), each.color);
            EXPECT_EQ(model.getTransform(), each.transform);
        }
        DockWidget<AutoModelFileDialog>* dock = qt->importerWindow();
        EXPECT_TRUE(dock == nullptr || !dock->isVisible());
        std::string const expected = "KALTO Workbench: " + project_name;
        // rfind with position 0 tests only the beginning, so whatever follows the project name in
        // the title does not matter. The title may change after the objects arrive, hence a wait
        // of its own.
        EXPECT_TRUE(PumpUntil([&]() { return title().rfind(expected, 0) == 0; }, 3000)) << title();
        EXPECT_EQ(OpenBox(), nullptr);
    }

    /// The ids of the scene's objects: every root but the views' cameras, and all below the active project.
    Buffer<UUID> sceneIDs() const
    {
        // Roots come first, then the objects below the active project. Two results can be compared
        // index by index, so an added, lost or reordered object shows. Cameras are skipped because
        // they belong to the views and not to the project.
        Buffer<UUID> ids;
        for (UUID const& id : manager->getRootObjectIDs(true))
            if (!manager->model(id, false).isDesignType(DesignObjectBase::camera_kind))
                ids.add(id);
        for (Model const& below : manager->activeProjectModel().getDescendents(false, false))
            ids.add(below.uuid());
        return ids;
    }

    /// The title as the window shows it: without the placeholder of the changed mark.
    std::string shownTitle() const
    {
        // Qt shows "[*]" as an asterisk on a modified window and as nothing otherwise, so "KALTO
        // Workbench[*]" becomes "KALTO Workbench" when nothing has changed.
        QString shown = qt->window(0)->windowTitle();
        return shown.replace("[*]", qt->window(0)->isWindowModified() ? "*" : "").toStdString();
    }

    std::string activeName() const
    {
        // The text is copied into the returned string before the temporaries that hold it are
        // destroyed.
        return manager->activeProjectModel().getProperty<TranslatedString>(DesignProperty::NAME).translation().c_str();
    }

    ProjectFileManager* files = nullptr;

  private:
    bool m_georeference = false;
    // The step a recorder replaced for the test.
    AutoModelFileDialog::GeoReferenceStep m_geo_reference_step;
};
} // namespace

TEST_F(ProjectRoundTripTest, OpenProjectTypedInTheChooserBringsTheObjectsBackAndNamesTheWindow)
{
    start();
    std::vector<PlacedObject> const placed = newProjectWithObjects();
    std::string const file = saveAs("Quarry");
    // Read after the save and before clear(), since afterwards there is no active project to ask.
    // expectOpened later looks for this name in the title.
    std::string const name = activeName();
    ASSERT_FALSE(name.empty());
    clear();
    // With no project open, the title must not begin with the prefix that introduces a project
    // name. Otherwise the later title check could pass on a leftover.
    EXPECT_EQ(title().rfind("KALTO Workbench: ", 0), std::string::npos) << title();

    qt->userOpenProject(PopupInfo());
    ASSERT_TRUE(ChooseInChooser(qt->fileChooser(), QString::fromStdString(file)));
    expectOpened(placed, name);
}

// Reaches the file through the chooser's recent list with mouse and keyboard alone, so the list,
// the file name field and the opening are tested as one chain.
TEST_F(ProjectRoundTripTest, APickInTheRecentListOpensTheProject)
{
    start();
    std::vector<PlacedObject> const placed = newProjectWithObjects();
    std::string const file = saveAs("Quarry");
    std::string const name = activeName();
    clear();

    qt->userOpenProject(PopupInfo());
    FileChooserDialog* chooser = qt->fileChooser();
    ASSERT_TRUE(PumpUntil([chooser]() { return chooser->isVisible(); }, 3000));
    // Qt gives keyboard focus only inside the active window, so the chooser is made active before
    // setFocus and the key events.
    QApplication::setActiveWindow(chooser);
    auto* recent = chooser->findChild<QListWidget*>();
    ASSERT_NE(recent, nullptr);
    ASSERT_TRUE(recent->isVisible());
    QListWidgetItem* item = nullptr;
    // Compares the full path stored with the row, not the text it displays.
    for (int i = 0; i < recent->count(); ++i)
        if (recent->item(i)->data(Qt::UserRole).toString().toStdString() == file)
            item = recent->item(i);
    ASSERT_NE(item, nullptr);
    // Picked as a user does: the row is chosen, then the choice confirmed with Return.
    recent->setFocus();
    QRect const row = recent->visualItemRect(item);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to the
    // list widget itself.
    QTest::mouseClick(recent->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(recent->currentItem(), item);
    // The first Return only carries the pick over into the file name field. The second one, sent
    // to that field below, opens the file.
    QTest::keyClick(recent, Qt::Key_Return);
    PumpFor(100);
    auto* edit = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    // The field holds the bare name, here "Quarry.kto", without its folder.
    EXPECT_EQ(edit->text().toStdString(), std::filesystem::path(file).filename().string());
    QTest::keyClick(edit, Qt::Key_Return);
    expectOpened(placed, name);
}

// Follows a restart from both sides: first the request with its arguments is recorded, then those
// same arguments start a fresh window manager, which has to open the project.
TEST_F(ProjectRoundTripTest, TheCommandLineAndARestartOpenTheProjectInANewWindowManager)
{
    start();
    std::vector<PlacedObject> const placed = newProjectWithObjects();
    std::string const file = saveAs("Quarry");
    std::string const name = activeName();
    ASSERT_FALSE(manager->hasBeenModified());

    // Open of the file over the unchanged project, with a new process for it: a restart with "--open".
    WindowOptions::spawn_new_process_on_new.value.set(true);
    qt->openUserFiles(Buffer<FileRequest>{FileRequest{File(file.c_str()), KTOFactory::KTOFormat()}}, PopupInfo());
    ASSERT_TRUE(PumpUntil([this]() { return !closes.empty(); }, 3000));
    ASSERT_TRUE(closes[0].relaunch);
    // Kept in a local, because closes is emptied before the second start needs them.
    Buffer<String> const arguments = closes[0].arguments;
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], String("--open"));
    EXPECT_EQ(arguments[1], String(file.c_str()));

    // The new process: an empty program started with the recorded arguments, as the command line gives them.
    destroy();
    closes.clear();
    // The model manager outlives the window manager here. Until its roots are gone, the old
    // objects would still answer to their ids and expectOpened could pass without anything being
    // read.
    manager->clearAll();
    ASSERT_TRUE(runUntil([this]() { return manager->getRootObjectIDs(false).isEmpty(); }));
    start(arguments);
    // Right after the start the title is still plain; the project is opened later, while
    // expectOpened waits.
    EXPECT_EQ(title().rfind("KALTO Workbench: ", 0), std::string::npos) << title();
    expectOpened(placed, name);
    // Opening from the command line must not ask for yet another restart.
    EXPECT_TRUE(closes.empty());
}

TEST_F(ProjectRoundTripTest, ADamagedForeignOrMissingFileLeavesTheOpenProjectAndItsTitleAlone)
{
    start();
    std::vector<PlacedObject> const placed = newProjectWithObjects();
    std::string const good = saveAs("Quarry");
    std::string const titled = title();
    // Makes sure the remembered title really names a project, so that the comparison at the end
    // means something.
    ASSERT_EQ(titled.rfind("KALTO Workbench: ", 0), 0u) << titled;
    std::vector<DamagedProjectFile> const cases = MakeDamagedProjectFiles(folder.path(), good);
    UUID const project = manager->activeProject();
    Buffer<UUID> const before = sceneIDs();
    // The baseline must contain the placed objects, or the comparison at the end could hold
    // without covering them.
    for (PlacedObject const& each : placed)
        ASSERT_TRUE(before.contains(each.id));
    OpenEachOverTheProject(
        *qt, cases, [this]() { modify(); },
        [&]()
        {
            EXPECT_TRUE(closes.empty());
            EXPECT_EQ(manager->activeProject(), project);
        });
    // A replacement in place would come a second later: none does.
    PumpFor(1100);
    settle();
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(OpenBox(), nullptr);
    Buffer<UUID> const after = sceneIDs();
    ASSERT_EQ(after.size(), before.size());
    for (unsigned i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]);
    EXPECT_EQ(title(), titled);
}

TEST_F(ProjectRoundTripTest, TheCommandLineOpenOfACutFileShowsTheBoxAndTheTitleStaysPlain)
{
    start();
    newProjectWithObjects();
    // The project is saved first, and its first half then goes to a file outside the Work folder.
    std::string const cut = HalfOfFile(saveAs("Quarry"), folder / "cut.kto");
    destroy();
    // Empties the models too, so the start below meets no project and anything found later would
    // come from the cut file.
    manager->clearAll();
    ASSERT_TRUE(runUntil([this]() { return manager->getRootObjectIDs(false).isEmpty(); }));

    start(Buffer<String>{"--open", String(cut.c_str())});
    ExpectTheCutFileRefused(
        *manager, [this]() { settle(); }, 8000);
    // An exact comparison: neither a project name nor a changed mark may be left by the refused
    // file.
    EXPECT_EQ(shownTitle(), "KALTO Workbench");
    EXPECT_TRUE(closes.empty());
}

TEST_F(ProjectRoundTripTest, AProjectOpenedOverAnUnchangedOneReplacesItAndIsNotPlaced)
{
    bool placed = false;
    // Installed before start(), so the recorder is in place for every project opened in this test.
    ReplaceInPlaceRecordingPlacement(placed);
    start();
    std::vector<PlacedObject> const b = newProjectWithObjects();
    std::string const b_file = saveAs("Bench");
    std::string const b_name = activeName();
    clear();
    std::vector<PlacedObject> const a = newProjectWithObjects();
    saveAs("Quarry");
    ASSERT_FALSE(manager->hasBeenModified());
    // If both projects had the same name, the title check in expectOpened could not tell B from A.
    ASSERT_NE(activeName(), b_name);

    qt->userOpenProject(PopupInfo());
    ASSERT_TRUE(ChooseInChooser(qt->fileChooser(), QString::fromStdString(b_file)));
    expectOpened(b, b_name);
    // Leaves time for the removal of A to finish, since expectOpened waits only for B.
    PumpFor(100);
    settle();
    for (PlacedObject const& each : a)
        EXPECT_FALSE(manager->model(each.id).isValid()) << each.name;
    // One project is left, B's, and nothing of A below it or beside it.
    Buffer<UUID> const left = sceneIDs();
    // Ids are unique, so a second project in the scene would differ from the active one and fail
    // here.
    for (UUID const& id : left)
    {
        if (manager->model(id, false).isOfType("project"))
        {
            EXPECT_EQ(id, manager->activeProject());
        }
    }
    // Exactly the three objects of B: one more would be a remnant of A or an object read twice.
    EXPECT_EQ(manager->activeProjectModel().getChildren().size(), b.size());
    EXPECT_FALSE(placed);
    EXPECT_TRUE(closes.empty());
}
