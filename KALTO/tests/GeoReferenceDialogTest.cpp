// The geo-referencing dialog over a model manager, with views made by a factory of plain test views that
// keep the models they are given and the context-menu callbacks registered on them: station numbering and
// reuse, the menu entries, the solve under each choice, preview, Accept, Cancel and Clear, and the import
// entry points (the placement pop-up, placing with the mouse, the shared dialog, a call from a worker).
#include "KALTO/Commands/GeoReferenceDialog.h"

#include "Base/Math/MatrixFunctions.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Threads/WLock.h"
#include "Base/tests/FileTestSupport.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Commands/GeoReferenceContextMenuCallback.h"
#include "KALTO/Commands/GeoReferenceImportOptionsMenu.h"
#include "KALTO/Commands/GeoReferenceTable.h"
#include "KALTO/ImportExport/AutoModelFileDialog.h"
#include "KALTO/Library/ContextMenuCallback.h"
#include "KALTO/Tables/DesignTableModel.h"
#include "KALTO/tests/CommandPanelTestSupport.h"
#include "KALTO/tests/ModelFileOptionsTestSupport.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/TargetTestSupport.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
using P3 = Vector<3, double>;
using M4 = Matrix<double, 4, 4>;

/// A view that keeps the models it shows and the menu callbacks registered on it.
class ListingView : public StubCameraView
{
  public:
    // The minimum of 120 by 90 is only a floor for the layout. The window test expects the dialog
    // itself to give each view at least 300 by 300.
    explicit ListingView(DynamicPointer<Camera> camera) : StubCameraView(std::move(camera)) { setMinimumSize(120, 90); }
    void addModels(Buffer<UUID> const& ids) override
    {
        // Ids are appended as they come, with no check for repeats, so an id sent twice is held
        // twice. The tests therefore ask only whether an id is contained and don't count.
        for (UUID const& id : ids)
            models.add(id);
    }
    void clearModels() override { models.clear(); }
    // The newest callback goes to the back, which is the one the fixture's callback() hands out.
    // The pointers are only borrowed: the view never deletes them, and the id given with them is
    // ignored.
    void addContextCustomMenu(UUID const&, ContextMenuCallback* callback) override { menus.push_back(callback); }

    Buffer<UUID> models;
    std::vector<ContextMenuCallback*> menus;
};

// While its switch is on, the dialogs get a ListingView for each side. The casts in the fixture
// and in the import test rely on that, since they turn a CameraView into a ListingView without a
// check.
class ListingViewFactory : public SwitchedViewFactory<ListingViewFactory>
{
  public:
    CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup*, bool,
                                 QWidget* parent) override
    {
        // The constructor takes only the camera, so the parent is set afterwards. From then on Qt
        // deletes the view together with that parent, and the returned pointer must not outlive
        // it.
        auto* view = new ListingView(camera);
        view->setParent(parent);
        return view;
    }
};

/// Records the properties asked for instead of opening the dialog.
class PropertiesRecordingManager : public QTModelManager
{
  public:
    void ShowProperties(ShowPropertiesSettings const& settings) override { shown.push_back(settings.id); }
    // Ids in the order they were asked for. A finished placement must leave exactly one here, and
    // one ended with Escape must leave none.
    std::vector<UUID> shown;
};

// Each test gets its own manager with one active project. The dialog under test is made later by
// makeDialog(), so a test can first add models or switch the view factory off.
class GeoReferenceDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ListingViewFactory::Instance().on = true;
        manager = std::make_unique<PropertiesRecordingManager>();
        Scene project_scene{TranslatedString(String("Project"))};
        // The Project object is not used again after this line. The scene it was built on is what
        // gets added, made active and kept as the parent of the test models.
        Project const as_project(project_scene);
        manager->addScene(project_scene, false);
        manager->setActiveProject(project_scene.uuid());
        project = project_scene;
    }

    // Both dialogs were given the bare manager pointer, so they have to go before the manager
    // does. Deleting the shared dialog is harmless when no test opened it, since it is then null.
    // Events still queued run last, with the factory still switched on.
    void TearDown() override
    {
        dialog.reset();
        delete GeoReferenceDialog::SharedDialog();
        manager.reset();
        QCoreApplication::processEvents();
        ListingViewFactory::Instance().on = false;
    }

    /// A model of the project at the location.
    UUID addModel(P3 const& at)
    {
        // The lock covers creating the child, placing it and adding it, and is released on return.
        // The transform is set before addModel(), so the manager first meets the model at its
        // final place.
        WLock const guard = manager->writeLock();
        Model model = project.createChild();
        model.setTransform(M4::Translation(at));
        manager->addModel(model);
        return model.uuid();
    }

    // Elements 12, 13 and 14 hold the translation, as the matrix stores its columns one after
    // another. The complete transform includes the parents. Only the place is returned: a model
    // turned about its own origin gives the same result.
    P3 position(UUID const& id) const
    {
        M4 const m = manager->model(id).getCompleteTransform();
        return P3(m[12], m[13], m[14]);
    }

    // The manager is handed over before the dataset. After the call dataset A holds the given
    // models and dataset B the rest of the project, which the preview test checks.
    void makeDialog(Buffer<UUID> const& a)
    {
        dialog = std::make_unique<GeoReferenceDialog>(nullptr);
        dialog->setModelManager(manager.get());
        dialog->setDatasetA(a, true);
    }

    // The unchecked cast holds only for views made by ListingViewFactory. With the factory off the
    // dialog has no views, and a null pointer passes through the cast as null.
    ListingView* view(unsigned char side) const { return static_cast<ListingView*>(dialog->view(side)); }

    // Gives the callback registered last, or null when the side has no view or nothing was
    // registered on it. Callers that go on to use it depend on the factory being on.
    ContextMenuCallback* callback(unsigned char side) const
    {
        ListingView* const shown = view(side);
        return shown != nullptr && !shown->menus.empty() ? shown->menus.back() : nullptr;
    }

    /// The station entries of a side's menu for a pick at the location with the selection; their texts.
    QStringList menuTexts(unsigned char side, QMenu& menu, P3 const& at, Buffer<UUID> const& selected = {})
    {
        // The pick carries an empty id and a location, so it stands for a point in space and not
        // for a hit model. Building a menu also makes the entries of earlier menus stale, so a
        // test that triggers an entry must do it before building the next menu.
        callback(side)->buildMenu(manager.get(), &menu, selected, SelectionInfo(UUID(), at));
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        return texts;
    }

    /// Picks the first station entry of a freshly built menu of the side: a new station at the location.
    void addStation(unsigned char side, P3 const& at)
    {
        QMenu menu;
        menuTexts(side, menu, at);
        // A failed assertion leaves only this helper; the calling test goes on and fails later at
        // its own checks.
        ASSERT_FALSE(menu.actions().isEmpty());
        // The same location is passed when building and when triggering. The menu has to live
        // until this call is over, because the action handed in belongs to it.
        callback(side)->actionTriggered(manager.get(), menu.actions().first(), {}, SelectionInfo(UUID(), at),
                                        PopupInfo());
    }

    // Declared before the dialog, so that even without TearDown() the members are destroyed in the
    // order the dialog needs: dialog first, manager last.
    std::unique_ptr<PropertiesRecordingManager> manager;
    Scene project;
    std::unique_ptr<GeoReferenceDialog> dialog;
};

/// Turned about z by degrees, then shifted.
P3 Moved(P3 const& p, double degrees, P3 const& shift)
{
    // With 25 degrees and a shift of (100, -40, 2), the point (10, 0, 0) turns to about (9.063,
    // 4.226, 0) and lands at (109.063, -35.774, 2). Heights change by the shift alone.
    double const a = degrees * 3.14159265358979323846 / 180.0;
    return P3(std::cos(a) * p[0] - std::sin(a) * p[1] + shift[0], std::sin(a) * p[0] + std::cos(a) * p[1] + shift[1],
              p[2] + shift[2]);
}
} // namespace

// Follows one pair through its life: opened on side A, completed on side B, halved by removing 1A,
// and filled again under the old number. Each step relies on the state left by the one before, so
// the order matters.
TEST_F(GeoReferenceDialogTest, StationsAreNumberedPerSideAndAFreedNumberIsTakenAgain)
{
    makeDialog(Buffer<UUID>{addModel(P3(0, 0, 0))});
    ASSERT_NE(callback(0), nullptr);
    ASSERT_NE(callback(1), nullptr);
    {
        QMenu menu;
        // The entry says "Add" when the pick would open a new pair and "Map" when the other side
        // already has a station waiting for its partner, as the side B menu below shows.
        EXPECT_EQ(menuTexts(0, menu, P3(1, 2, 3)), QStringList{"Add Reference 1"});
        QMenu nothing_hit;
        // One coordinate that is not a number is enough to mark a pick that hit nothing, and then
        // no station may be offered.
        double const nan = std::nan("");
        EXPECT_TRUE(menuTexts(0, nothing_hit, P3(nan, 0, 0)).isEmpty());
    }
    addStation(0, P3(1, 2, 3));
    ASSERT_EQ(dialog->referencePairs().size(), 1u);
    UUID const first_a = dialog->referencePairs()[0].first;
    EXPECT_EQ(manager->model(first_a).displayName(), String("1A"));
    EXPECT_EQ(manager->model(first_a).getParent().uuid(), dialog->pairSceneID(0));
    // A pair opened from one side stays half filled: the partner's id is the empty one until the
    // other side maps it.
    EXPECT_EQ(dialog->referencePairs()[0].second, UUID());
    EXPECT_TRUE(view(0)->models.contains(first_a));
    EXPECT_EQ(dialog->referenceTable()->tableModel()->rowCount(), 1);

    {
        QMenu menu;
        EXPECT_EQ(menuTexts(1, menu, P3(0, 0, 0)), QStringList{"Map Reference 1"});
    }
    // This fills the open half of pair 1, so the number of pairs stays at one.
    addStation(1, P3(4, 5, 6));
    ASSERT_EQ(dialog->referencePairs().size(), 1u);
    UUID const first_b = dialog->referencePairs()[0].second;
    EXPECT_EQ(manager->model(first_b).displayName(), String("1B"));
    EXPECT_NEAR((position(first_b) - P3(4, 5, 6)).length(), 0.0, 1e-12);

    // The remove entry: only for a single selected station, and never from a menu built before.
    QMenu older;
    // With one selected station the menu has two entries: the station entry at index 0 and the
    // remove entry at index 1.
    EXPECT_EQ(menuTexts(0, older, P3(0, 0, 0), Buffer<UUID>{first_a}).size(), 2);
    QMenu latest;
    EXPECT_EQ(menuTexts(0, latest, P3(0, 0, 0), Buffer<UUID>{first_a, first_b}).size(), 1);
    // This menu has been superseded by the one just built, so its remove entry must do nothing
    // even though the selection handed in still names 1A.
    callback(0)->actionTriggered(manager.get(), older.actions()[1], Buffer<UUID>{first_a}, SelectionInfo(),
                                 PopupInfo());
    EXPECT_TRUE(manager->hasModelID(first_a)) << "an entry of an older menu";
    QMenu remove;
    QStringList const texts = menuTexts(0, remove, P3(0, 0, 0), Buffer<UUID>{first_a});
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[1], "Remove Reference 1A");
    // The selection changed since the menu was built: the station recorded then goes, not the other one.
    callback(0)->actionTriggered(manager.get(), remove.actions()[1], Buffer<UUID>{first_b}, SelectionInfo(),
                                 PopupInfo());
    EXPECT_FALSE(manager->hasModelID(first_a));
    EXPECT_TRUE(manager->hasModelID(first_b));

    // The freed number comes back on side A, in the same pair.
    {
        QMenu menu;
        // Side B still holds 1B, so the free half of pair 1 is offered as "Map" and no second pair
        // is opened.
        EXPECT_EQ(menuTexts(0, menu, P3(0, 0, 0)), QStringList{"Map Reference 1"});
    }
    addStation(0, P3(7, 7, 7));
    ASSERT_EQ(dialog->referencePairs().size(), 1u);
    EXPECT_EQ(manager->model(dialog->referencePairs()[0].first).displayName(), String("1A"));
    addStation(0, P3(8, 8, 8));
    EXPECT_EQ(dialog->referencePairs().size(), 2u);
    // The index counts from zero: pair 0 is complete and pair 1 has only its A station, so side
    // B's next station belongs to index 1, which users see as number 2.
    EXPECT_EQ(dialog->nextStationReferenceIndex(1), 1u);
    // An index past the last pair is ignored and must not remove anything.
    dialog->removeReference(0, 9);
    EXPECT_EQ(dialog->referencePairs().size(), 2u);

    dialog->show();
    Screenshot(*dialog, "geo_reference_dialog.png");
}

// The positions of dataset A are the measure throughout: they may change only while a solve is
// applied, and undoing it must reach exactly the models it was applied to. The same dialog goes
// through every stage, so each one starts from what the last one left.
TEST_F(GeoReferenceDialogTest, PreviewAcceptAndCancelMoveOnlyWhatTheMatrixWasAppliedTo)
{
    Buffer<P3> const a_points{P3(0, 0, 0), P3(10, 0, 0), P3(0, 8, 1)};
    Buffer<UUID> a_ids;
    for (P3 const& p : a_points)
        a_ids.add(addModel(p));
    UUID const b_model = addModel(P3(500, 500, 0));
    makeDialog(a_ids);
    EXPECT_TRUE(dialog->datasetB().contains(b_model));
    EXPECT_FALSE(dialog->datasetB().contains(a_ids[0]));
    // The signal's flag tells how the dialog ended: true for Accept, false for Cancel.
    QSignalSpy finished(dialog.get(), &GeoReferenceDialog::finishedSignal);

    // The stations are set alternately, so each B station completes the pair its A station has
    // just opened. The three points don't lie on one line, and the B points are the A points
    // turned by 25 degrees about z and shifted, so an exact solve exists.
    for (P3 const& p : a_points)
    {
        addStation(0, p);
        addStation(1, Moved(p, 25.0, P3(100, -40, 2)));
    }
    Button* const preview = ButtonTitled(dialog.get(), "Preview");
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview, Qt::LeftButton);
    ASSERT_TRUE(dialog->isCombinedPreview());
    // Positions that went through the solve are allowed an error of 1e-6. Positions brought back
    // by undoing it are held to 1e-9 further down.
    for (std::uint32_t i = 0; i < a_points.size(); ++i)
        EXPECT_NEAR((position(a_ids[i]) - Moved(a_points[i], 25.0, P3(100, -40, 2))).length(), 0.0, 1e-6);
    EXPECT_TRUE(view(1)->models.contains(a_ids[0])) << "both views show both datasets";

    // The button is a switch: the second click ends the preview and takes the matrix off the
    // models again.
    QTest::mouseClick(preview, Qt::LeftButton);
    for (std::uint32_t i = 0; i < a_points.size(); ++i)
        EXPECT_NEAR((position(a_ids[i]) - a_points[i]).length(), 0.0, 1e-9);

    // Accept applies the solve, removes both pair scenes and ends the preview where it is.
    QTest::mouseClick(ButtonTitled(dialog.get(), "Accept"), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished[0][0].toBool());
    for (std::uint32_t i = 0; i < a_points.size(); ++i)
        EXPECT_NEAR((position(a_ids[i]) - Moved(a_points[i], 25.0, P3(100, -40, 2))).length(), 0.0, 1e-6);
    EXPECT_FALSE(manager->hasModelID(dialog->pairSceneID(0)));
    EXPECT_EQ(dialog->pairSceneID(0), UUID());
    EXPECT_EQ(dialog->pairSceneID(1), UUID());
    EXPECT_FALSE(dialog->isCombinedPreview());
    // The button's state is read only after pending events have run; the dialog's own preview flag
    // was already checked without waiting.
    PumpFor(10);
    EXPECT_FALSE(preview->isChecked());

    // A later Cancel moves nothing back.
    QTest::mouseClick(ButtonTitled(dialog.get(), "Cancel"), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 2);
    EXPECT_FALSE(finished[1][0].toBool());
    for (std::uint32_t i = 0; i < a_points.size(); ++i)
        EXPECT_NEAR((position(a_ids[i]) - Moved(a_points[i], 25.0, P3(100, -40, 2))).length(), 0.0, 1e-6);

    // A preview cancelled brings everything back; a dataset replaced during a preview stays where it is.
    UUID const c = addModel(P3(1, 1, 1));
    // The new dataset has a single model and gets a single pair, from (1, 1, 1) to (3, 1, 1), so
    // the preview has to move it by 2 along x.
    dialog->setDatasetA(Buffer<UUID>{c}, true);
    addStation(0, P3(1, 1, 1));
    addStation(1, P3(3, 1, 1));
    dialog->setupForCombinedPreview(true);
    EXPECT_NEAR((position(c) - P3(3, 1, 1)).length(), 0.0, 1e-9);
    QTest::mouseClick(ButtonTitled(dialog.get(), "Cancel"), Qt::LeftButton);
    EXPECT_NEAR((position(c) - P3(1, 1, 1)).length(), 0.0, 1e-9);
    // The stations have to be set again, because ending with Cancel took the pair scenes away
    // along with the preview.
    addStation(0, P3(1, 1, 1));
    addStation(1, P3(3, 1, 1));
    dialog->setupForCombinedPreview(true);
    // The matrix is applied to c at this moment. Replacing the dataset ends the preview without
    // undoing it, so c stays at (3, 1, 1). Undoing it later would move a_ids[0], which this
    // preview never touched.
    dialog->setDatasetA(Buffer<UUID>{a_ids[0]}, true);
    EXPECT_FALSE(dialog->isCombinedPreview());
    QTest::mouseClick(ButtonTitled(dialog.get(), "Clear"), Qt::LeftButton);
    EXPECT_NEAR((position(c) - P3(3, 1, 1)).length(), 0.0, 1e-9) << "never undone on models it was not applied to";

    // clearAll empties dataset A but keeps dataset B.
    Buffer<UUID> const b = dialog->datasetB();
    // Dataset B is copied beforehand, so that the comparison is with its content from before the
    // call.
    dialog->clearAll();
    EXPECT_TRUE(dialog->datasetA().isEmpty());
    EXPECT_EQ(dialog->datasetB(), b);
}

// Feeds the solve pairs whose true relation is known and checks what each choice lets through. The
// offset choices run from 0 for none over 1 for elevation and 2 for coordinates to 3 for
// everything.
TEST_F(GeoReferenceDialogTest, TheChoicesDecideWhatTheSolveMayChange)
{
    makeDialog(Buffer<UUID>{addModel(P3(0, 0, 0))});
    auto* const offset = dialog->findChild<QCustomComboBox*>("offset_mode_combo");
    auto* const rotation = dialog->findChild<QCustomComboBox*>("rotation_mode_combo");
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(offset->currentIndex(), 3);
    EXPECT_EQ(rotation->currentIndex(), 1);

    struct Case
    {
        char const* name;
        int offset;
        int rotation;
        P3 shift;
        // Turn about the y axis given to the B points before the shift. Heading alone cannot
        // reproduce it, so the one tilted case also picks the full rotation.
        double tilt_degrees;
        /// The solve must carry the A points exactly onto the B points.
        bool exact;
        /// The components of the translation that must stay 0.
        bool fixed_xy;
        // Set where the height must not change, either because the choice forbids it or because
        // the points give no reason for it.
        bool fixed_z;
    };
    // A restricted choice is tested with the very difference it must ignore. With coordinates
    // only, the pairs differ by 4 in height: x and y stay 0 since nothing differs there, and z
    // stays 0 because the choice forbids it, so the points cannot meet and exact is false.
    Case const cases[] = {
        {"coincident pairs", 3, 1, P3(0, 0, 0), 0.0, true, true, true},
        {"full offset", 3, 1, P3(5, -3, 2), 0.0, true, false, false},
        {"coordinates only, pairs differing in height", 2, 1, P3(0, 0, 4), 0.0, false, true, true},
        {"elevation only, pairs differing horizontally", 1, 1, P3(6, 2, 0), 0.0, false, true, true},
        {"no offset", 0, 0, P3(6, 2, 3), 0.0, false, true, true},
        {"full rotation, tilted", 3, 2, P3(2, 3, 4), 5.0, true, false, false},
    };
    Buffer<P3> const a_points{P3(0, 0, 0), P3(10, 0, 0), P3(0, 8, 1), P3(-3, 4, -2)};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One dialog serves all the cases, so the stations of the previous case must go first or
        // they would take part in this solve.
        dialog->clearPairStations();
        PickEntry(offset, c.offset);
        PickEntry(rotation, c.rotation);
        double const t = c.tilt_degrees * 3.14159265358979323846 / 180.0;
        Buffer<P3> b_points;
        for (P3 const& p : a_points)
        {
            // For 5 degrees the point (10, 0, 0) becomes about (9.962, 0, -0.872), and with the
            // shift (2, 3, 4) its B station lies at (11.962, 3, 3.128). With a tilt of 0 the point
            // passes unchanged.
            P3 const tilted(std::cos(t) * p[0] + std::sin(t) * p[2], p[1], -std::sin(t) * p[0] + std::cos(t) * p[2]);
            b_points.add(tilted + c.shift);
            addStation(0, p);
            addStation(1, b_points[b_points.size() - 1]);
        }
        M4 const m = dialog->calculateMergeMatrix();
        if (c.exact)
        {
            for (std::uint32_t i = 0; i < a_points.size(); ++i)
                EXPECT_NEAR((m * Vertex<3, double>(a_points[i]) - Vertex<3, double>(b_points[i])).length(), 0.0, 1e-6);
        }
        // Only the coincident case gets here. Its matrix is compared for equality and not within a
        // tolerance: pairs that already match must not bring in even a rounding error.
        if (c.shift == P3(0, 0, 0) && c.tilt_degrees == 0.0)
        {
            EXPECT_EQ(m, M4::Identity());
        }
        if (c.fixed_xy)
        {
            EXPECT_NEAR(m[12], 0.0, 1e-9);
            EXPECT_NEAR(m[13], 0.0, 1e-9);
        }
        if (c.fixed_z)
        {
            EXPECT_NEAR(m[14], 0.0, 1e-9);
        }
    }
}

// Each view is brought to its own dataset: the imported picture fills view A, the rest of the project view B.
TEST_F(GeoReferenceDialogTest, EachViewLooksAtItsOwnDataset)
{
    Model picture = Testing::AddModelWithPoints(*manager, project, {{-0.5, -0.5, 0.0}, {0.5, 0.5, 0.0}});
    Testing::AddModelWithPoints(*manager, project, {{0.0, 0.0, 99.0}, {90.0, 90.0, 104.0}});
    makeDialog(Buffer<UUID>{picture.uuid()});
    struct Case
    {
        unsigned char side;
        P3 centre;
    };
    // Each expected centre is the middle of the dataset's extent. For side 1, x and y run from 0
    // to 90 and z from 99 to 104, which gives (45, 45, 101.5). Mixing in the picture around the
    // origin would pull that centre away.
    for (Case const& c : {Case{0, P3(0.0, 0.0, 0.0)}, Case{1, P3(45.0, 45.0, 101.5)}})
    {
        SCOPED_TRACE(int(c.side));
        Camera const& camera = *dialog->camera(c.side);
        Time const start = Time::SystemTime();
        camera.refreshMovement(start, manager.get(), TimeSpan(0.0));
        // The first call gives the movement its start time, and this one passes a much later time,
        // so the camera is at the end of its movement at once and the test need not wait.
        camera.refreshMovement(Time(start.time() + 10'000'000'000ull), manager.get(), TimeSpan(0.0));
        EXPECT_LT((camera.getLookat() - c.centre).length(), 1e-6);
        // Looked at from the top, as "Heading Only" (the first rotation choice) wants it.
        EXPECT_EQ(camera.currentSnapLocation(), SnapLocation::TOP);
    }
}

// A 3D view asks for most of the screen; side by side with the list the two would make a window larger than the
// screen. The window is sized by its own content instead, each view keeping room enough to work in.
TEST_F(GeoReferenceDialogTest, TheWindowAsksForLessThanTheScreen)
{
    makeDialog(Buffer<UUID>{addModel(P3(0, 0, 0))});
    QSize const screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Guards the test itself: if the views asked for less than the screen, the checks below would
    // pass without proving anything.
    ASSERT_GE(view(0)->sizeHint().height(), screen.height()) << "the views no longer ask for the screen";
    QSize const asked = dialog->sizeHint();
    EXPECT_LT(asked.height(), screen.height());
    EXPECT_LT(asked.width(), view(0)->sizeHint().width() + view(1)->sizeHint().width());
    // The window is given exactly the size it asked for, and events run before measuring, so the
    // layout has settled when the view sizes are read.
    dialog->resize(asked);
    dialog->show();
    PumpFor(20);
    for (unsigned char side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(int(side));
        EXPECT_GE(view(side)->width(), 300);
        EXPECT_GE(view(side)->height(), 300);
    }
}

TEST_F(GeoReferenceDialogTest, WithoutAViewFactoryTheSidesSaySo)
{
    // Has to come before makeDialog(), as the dialog gets its views from the factory that is on at
    // that time.
    ListingViewFactory::Instance().on = false;
    makeDialog(Buffer<UUID>{addModel(P3(0, 0, 0))});
    EXPECT_EQ(dialog->view(0), nullptr);
    // Each matching label adds 1. The total must be 2, so both sides show the text and neither is
    // left blank.
    int shown = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        shown += label->text() == "3D view not available";
    EXPECT_EQ(shown, 2);
}

TEST_F(GeoReferenceDialogTest, ImportBehavioursOpenTheirInteraction)
{
    UUID const old_model = addModel(P3(50, 50, 0));
    Buffer<UUID> const imported{addModel(P3(0, 0, 0)), addModel(P3(1, 0, 0))};
    ASSERT_TRUE(static_cast<bool>(AutoModelFileDialog::GeoReferenceImport));
    // The pop-up is not returned by the call that opens it, so it is looked up among the top-level
    // windows. Hidden ones are left out, because a pop-up that was answered still exists until the
    // test deletes it.
    auto popups = []()
    {
        QList<GeoReferenceImportOptionsMenu*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<GeoReferenceImportOptionsMenu*>(widget); menu != nullptr && menu->isVisible())
                shown << menu;
        return shown;
    };

    // Nothing for data already in place, nor for an empty list.
    AutoModelFileDialog::GeoReferenceImport(GeoReferenceProperties::DATA_GEO_REFERENCED, manager.get(), imported);
    AutoModelFileDialog::GeoReferenceImport(GeoReferenceProperties::PROMPT_USER, manager.get(), Buffer<UUID>());
    // Events run before looking, since a pop-up wrongly asked for might only appear on a later
    // pass of the event loop.
    PumpFor(20);
    EXPECT_TRUE(popups().isEmpty());

    struct Case
    {
        GeoReferenceProperties behaviour;
        int buttons;
        bool first_column;
    };
    for (Case const c : {Case{GeoReferenceProperties::PROMPT_USER, 3, true},
                         Case{GeoReferenceProperties::PROMPT_USER_NO_REFRENCE, 2, false}})
    {
        // Asked from a worker thread, shown on the user-interface thread.
        std::thread worker([&]()
                           { GeoReferenceDialog::ProcessGeoReferenceImport(c.behaviour, manager.get(), imported); });
        // The worker is joined before any event is handled here. The call must therefore return
        // without waiting for the pop-up, or the two threads would block each other.
        worker.join();
        ASSERT_TRUE(PumpUntil([&] { return popups().size() == 1; }, 3000));
        GeoReferenceImportOptionsMenu* const menu = popups()[0];
        EXPECT_EQ(menu->windowTitle(), "Placement Options");
        EXPECT_EQ(menu->findChildren<Button*>().size(), c.buttons);
        auto* const grid = qobject_cast<QGridLayout*>(menu->layout());
        ASSERT_NE(grid, nullptr);
        // The cell in row 2, column 0 is filled only in the form with three buttons, the one that
        // also offers the file's coordinates.
        EXPECT_EQ(grid->itemAtPosition(2, 0) != nullptr, c.first_column);
        if (c.first_column)
        {
            Screenshot(*menu, "placement_options.png");
            QTest::mouseClick(ButtonTitled(menu, "Use File Coordinates"), Qt::LeftButton);
            EXPECT_TRUE(PumpUntil([&] { return popups().isEmpty(); }, 2000));
            // The click only hides the pop-up; the test deletes it. This choice opens no dialog,
            // so the rest of the loop is skipped.
            delete menu;
            continue;
        }
        QTest::mouseClick(ButtonTitled(menu, "Geo-Reference Object"), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil(
            [] {
                return GeoReferenceDialog::SharedDialog() != nullptr && GeoReferenceDialog::SharedDialog()->isVisible();
            },
            3000));
        GeoReferenceDialog* const shared = GeoReferenceDialog::SharedDialog();
        EXPECT_EQ(shared->datasetA(), imported);
        EXPECT_TRUE(shared->datasetB().contains(old_model));
        EXPECT_TRUE(popups().isEmpty());
        delete menu;
        // A second call shows the same dialog with the new objects as dataset A.
        GeoReferenceDialog::UserGeoReference(manager.get(), Buffer<UUID>{old_model}, PopupInfo());
        PumpFor(20);
        EXPECT_EQ(GeoReferenceDialog::SharedDialog(), shared);
        EXPECT_EQ(shared->datasetA(), Buffer<UUID>{old_model});
        // Dataset A was replaced, not added to, so the objects imported before now count as part
        // of the project.
        EXPECT_TRUE(shared->datasetB().contains(imported[1]));
        QTest::mouseClick(ButtonTitled(shared, "Cancel"), Qt::LeftButton);
        // The dialog is hidden and not destroyed, which is why its pointer can still be asked
        // here. TearDown() deletes it.
        EXPECT_TRUE(PumpUntil([shared] { return !shared->isVisible(); }, 2000));
    }
}

// A placement is ended through finish(), as the tool does when the user is done. What comes next
// depends on how it was started: from the import hook the properties are shown, through
// UserPlaceImport() with the flag set the editing goes on.
TEST_F(GeoReferenceDialogTest, APlacementFinishedShowsItsPropertiesOrGoesOnEditing)
{
    Buffer<UUID> const imported{addModel(P3(0, 0, 0)), addModel(P3(1, 0, 0))};
    DynamicPointer<ModelEditController> const editor = manager->editManager();
    ASSERT_TRUE(static_cast<bool>(editor));

    AutoModelFileDialog::GeoReferenceImport(GeoReferenceProperties::PLACE_WITH_CURSOR, manager.get(), imported);
    EXPECT_EQ(editor->mode(), ModelEditController::PLACE);
    EXPECT_EQ(editor->activeModel(), imported[1]) << "only the last of the list";
    editor->finish();
    // The properties are asked for on a later pass of the event loop, so the test waits for the
    // record instead of reading it at once.
    EXPECT_TRUE(PumpUntil([&] { return !manager->shown.empty(); }, 2000));
    EXPECT_EQ(manager->shown, std::vector<UUID>{imported[1]});
    EXPECT_TRUE(manager->hasModelID(imported[1]));
    editor->setMode(ModelEditController::NO_EDIT);

    GeoReferenceDialog::UserPlaceImport(manager.get(), imported, true);
    editor->finish();
    EXPECT_EQ(editor->mode(), ModelEditController::GRIP_EDIT) << "a placement without file coordinates goes on";
    editor->setMode(ModelEditController::NO_EDIT);

    // Takes the placement's callback off the editor before the fixture brings the manager down.
    editor->setFinishCallback({});
}

TEST_F(GeoReferenceDialogTest, EscapeEndsAPlacementAndTheImportedObjectStays)
{
    Buffer<UUID> const imported{addModel(P3(0, 0, 0)), addModel(P3(4, 5, 6))};
    DynamicPointer<ModelEditController> const editor = manager->editManager();
    ASSERT_TRUE(static_cast<bool>(editor));
    KeyEvent const escape(256, 0, KeyEvent::PRESSED);
    // Taken before the placement, so the check at the end compares against the state the added
    // models left behind and does not assume that nothing can be undone.
    bool const could_undo = manager->commandManager().canUndo();

    AutoModelFileDialog::GeoReferenceImport(GeoReferenceProperties::PLACE_WITH_CURSOR, manager.get(), imported);
    ASSERT_EQ(editor->mode(), ModelEditController::PLACE);
    // The result true means that the editor has used the key.
    EXPECT_TRUE(editor->processKeyEvent(escape, manager.get(), nullptr));
    EXPECT_TRUE(manager->hasModelID(imported[1])) << "Escape ends the tool only";
    EXPECT_TRUE(manager->hasModelID(imported[0]));
    editor->setMode(ModelEditController::NO_EDIT);

    // A later edit of the same object ended with Escape (a translate of the placed picture) takes nothing
    // away either: the placement's own ending is over.
    editor->setMode(ModelEditController::TRANSLATE);
    editor->setActiveModel(imported[1]);
    EXPECT_TRUE(editor->processKeyEvent(escape, manager.get(), nullptr));
    editor->setMode(ModelEditController::NO_EDIT);
    // Gives a late callback of the placement the chance to run, so that a wrongly deleted object
    // or a properties request would show in the checks below.
    PumpFor(20);
    EXPECT_TRUE(manager->hasModelID(imported[1]));
    EXPECT_EQ(manager->commandManager().canUndo(), could_undo) << "nothing happened that Undo would have to mend";
    EXPECT_TRUE(manager->shown.empty());
}

// Runs the whole way from reading a file to the moved scenes, once ended with Accept and once with
// Cancel. The project's models are the A points turned by -35 degrees and shifted, so the right
// placement is known beforehand.
TEST_F(GeoReferenceDialogTest, AnImportAskedToBePlacedIsGeoReferencedOntoTheProject)
{
    // A read format whose files name the scenes they hold, asking what to do with them once read.
    static OptionsTestFactory format;
    // The format is static because the default registry is given its address and outlives the
    // test.
    format.defaults.geo_reference_behavior = GeoReferenceProperties::PROMPT_USER_NO_REFRENCE;
    // The registry is shared by the whole program, so the formats active now are kept and put back
    // at the end of the test.
    Buffer<FormatHub*> const saved = ModelFactory::DefaultFactory().activeFactories();
    ModelFactory::DefaultFactory().addFactory(&format);
    ModelFactory::DefaultFactory().enableFactory(&format);
    ScratchFolder folder;
    Buffer<P3> const a_points{P3(0, 0, 0), P3(10, 0, 0), P3(0, 8, 1)};
    Buffer<UUID> b_ids;
    for (P3 const& p : a_points)
        b_ids.add(addModel(Moved(p, -35.0, P3(20, 30, 4))));

    auto import = [&](char const* name) -> Buffer<UUID>
    {
        std::string const path = folder / name;
        // Each of the two lines gives one scene, hence the two ids expected later. The stream is a
        // temporary that closes at the end of this statement, so the file is complete before it is
        // read.
        std::ofstream(path) << "new:First\nnew:Second\n";
        FactoryParameters request(File(path.c_str()), format.format, String("default"));
        request.lookup = manager.get();
        request.options.geo_reference_behavior = GeoReferenceProperties::PROMPT_USER_NO_REFRENCE;
        auto dialog_of_import = std::make_unique<AutoModelFileDialog>(true, nullptr);
        QSignalSpy loaded(dialog_of_import.get(), &AutoModelFileDialog::loaded);
        dialog_of_import->reset();
        dialog_of_import->setPositionOnEnd(true);
        dialog_of_import->setRequests({request});
        dialog_of_import->beginProcess();
        // The button is clicked only if the dialog has one; either way the import must report that
        // it has loaded.
        if (auto* confirm = dialog_of_import->findChild<QAbstractButton*>("confirm_button"))
            confirm->click();
        EXPECT_TRUE(PumpUntil([&]() { return loaded.count() == 1; }, 5000));
        // The ids are copied out because the import dialog is destroyed when this function
        // returns.
        Buffer<UUID> const read = dialog_of_import->IDs();
        PumpFor(20);
        return read;
    };
    auto popup = []() -> GeoReferenceImportOptionsMenu*
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<GeoReferenceImportOptionsMenu*>(widget); menu != nullptr && menu->isVisible())
                return menu;
        return nullptr;
    };

    // Both rounds share the project. The models in b_ids keep their places, so they serve as
    // targets twice, while each round imports its own file and gets new scenes.
    for (bool accept : {true, false})
    {
        SCOPED_TRACE(accept ? "Accept" : "Cancel");
        Buffer<UUID> const imported = import(accept ? "first.kmfo" : "second.kmfo");
        ASSERT_EQ(imported.size(), 2u);
        ASSERT_TRUE(PumpUntil([&]() { return popup() != nullptr; }, 3000));
        GeoReferenceImportOptionsMenu* const menu = popup();
        EXPECT_EQ(menu->findChildren<Button*>().size(), 2);
        QTest::mouseClick(ButtonTitled(menu, "Geo-Reference Object"), Qt::LeftButton);
        ASSERT_TRUE(PumpUntil(
            [] {
                return GeoReferenceDialog::SharedDialog() != nullptr && GeoReferenceDialog::SharedDialog()->isVisible();
            },
            3000));
        delete menu;
        GeoReferenceDialog* const shared = GeoReferenceDialog::SharedDialog();
        EXPECT_EQ(shared->datasetA(), imported);
        for (UUID const& id : b_ids)
            EXPECT_TRUE(shared->datasetB().contains(id));

        // Three stations a side through the views' context menus.
        auto station = [&](unsigned char side, P3 const& at)
        {
            // Does what the fixture's addStation() does, but on the shared dialog, which the
            // fixture's helpers don't know. A failed assertion leaves only this function.
            auto* const shown = static_cast<ListingView*>(shared->view(side));
            ASSERT_FALSE(shown->menus.empty());
            QMenu menu_of_view;
            shown->menus.back()->buildMenu(manager.get(), &menu_of_view, {}, SelectionInfo(UUID(), at));
            ASSERT_FALSE(menu_of_view.actions().isEmpty());
            shown->menus.back()->actionTriggered(manager.get(), menu_of_view.actions().first(), {},
                                                 SelectionInfo(UUID(), at), PopupInfo());
        };
        for (std::uint32_t i = 0; i < a_points.size(); ++i)
        {
            station(0, a_points[i]);
            station(1, position(b_ids[i]));
        }
        // Read before the click, because the dialog forgets both ids when it ends and the checks
        // below need them.
        UUID const scene_a = shared->pairSceneID(0), scene_b = shared->pairSceneID(1);
        QTest::mouseClick(ButtonTitled(shared, accept ? "Accept" : "Cancel"), Qt::LeftButton);
        EXPECT_TRUE(PumpUntil([shared] { return !shared->isVisible(); }, 2000));
        EXPECT_FALSE(manager->hasModelID(scene_a));
        EXPECT_FALSE(manager->hasModelID(scene_b));
        M4 const moved = manager->model(imported[0]).getTransform();
        if (accept)
        {
            // The imported data now stands where the project's like points are.
            for (std::uint32_t i = 0; i < a_points.size(); ++i)
                EXPECT_NEAR((moved * Vertex<3, double>(a_points[i]) - Vertex<3, double>(position(b_ids[i]))).length(),
                            0.0, 1e-6);
            // Both scenes of the file must get the same matrix, so that they keep their places
            // relative to each other.
            EXPECT_EQ(manager->model(imported[1]).getTransform(), moved);
        }
        else
            EXPECT_EQ(moved, M4::Identity()) << "a cancelled import stays where the file put it";
    }

    ModelFactory& registry = ModelFactory::DefaultFactory();
    registry.clearFactories();
    // Enabled from last to first, so that the first of the saved formats is enabled last. Counting
    // down to 1 and using i - 1 keeps the unsigned index from wrapping: three entries give 2, 1,
    // 0, and an empty list gives none.
    for (unsigned i = saved.size(); i > 0; --i)
        registry.enableFactory(saved[i - 1]);
}

TEST_F(GeoReferenceDialogTest, TheReferenceTableShowsEveryColumnWhole)
{
    makeDialog(Buffer<UUID>{addModel(P3(0, 0, 0))});
    for (QSize const size : {QSize(1280, 800), QSize(1600, 1000)})
    {
        dialog->resize(size);
        dialog->show();
        PumpFor(50);
        QTableView* const table = dialog->referenceTable()->findChild<QTableView*>();
        ASSERT_NE(table, nullptr);
        // The header's length is the sum of its column widths. As long as it fits the visible
        // area, nothing is cut off at the right and the scroll bar has no range.
        EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width()) << size.width();
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << size.width();
        // Every column's title is shown whole, the buttons' one included.
        QHeaderView const* const header = table->horizontalHeader();
        // Makes sure that the last column really is the one with the buttons, so the loop below
        // measures its title too.
        EXPECT_EQ(table->model()->headerData(header->count() - 1, Qt::Horizontal).toString(), QString("Delete"));
        for (int column = 0; column < header->count(); ++column)
            EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(
                                                       table->model()->headerData(column, Qt::Horizontal).toString()))
                << "column " << column;
    }
}
