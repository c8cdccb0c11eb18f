// The line-of-sight pane of a station, driven with clicks and keys on a scene with a wall 10 m in front of
// the station.
#include "KALTO/Editors/LineOfSightEditor.h"

#include "Base/Units/UnitManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/SightWallTestSupport.h"
#include "KALTO/tests/support/TypeIntoField.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <mutex>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{

/// The pane's widgets, found by their object names.
struct SightPaneParts
{
    // findChild returns null when no child has the name, so a wrong object name shows up as a null
    // pointer here. The pointers belong to the pane, so a SightPaneParts must not be used after
    // its pane is gone.
    explicit SightPaneParts(QWidget const& pane)
        : max_distance(pane.findChild<QCustomLineEdit*>("max_distance")),
          min_distance(pane.findChild<QCustomLineEdit*>("min_distance")),
          horz_fov_min(pane.findChild<QCustomLineEdit*>("horz_fov_min")),
          horz_fov_max(pane.findChild<QCustomLineEdit*>("horz_fov_max")),
          vert_fov_min(pane.findChild<QCustomLineEdit*>("vert_fov_min")),
          vert_fov_max(pane.findChild<QCustomLineEdit*>("vert_fov_max")),
          calculate_line_of_site(pane.findChild<Button*>("calculate_line_of_site")),
          calculate_all_button(pane.findChild<Button*>("calculate_all_button")),
          hide_button(pane.findChild<Button*>("hide_button")),
          camera_to_location(pane.findChild<Button*>("camera_to_location"))
    {
    }
    QCustomLineEdit* max_distance;
    QCustomLineEdit* min_distance;
    QCustomLineEdit* horz_fov_min;
    QCustomLineEdit* horz_fov_max;
    QCustomLineEdit* vert_fov_min;
    QCustomLineEdit* vert_fov_max;
    Button* calculate_line_of_site;
    Button* calculate_all_button;
    Button* hide_button;
    Button* camera_to_location;
};

/// A model manager that notes what each line of sight handed to it held at that moment: the views set up what
/// they draw from what a model holds when it is handed over.
class SightHandOverRecorder : public QTModelManager
{
  public:
    struct HandOver
    {
        bool geometry = false;
        std::uint32_t points = 0;
    };
    void addModel(Model const& model) override
    {
        // The wall and the stations go through here too; they are passed on without a record, so
        // handed() lists lines of sight alone.
        if (model.isOfType(LineOfSight::TypeName()))
        {
            Geometry const geometry = model.getGeometry();
            std::lock_guard const lock(m_mutex);
            // The vertex count is asked for only when the geometry is valid; otherwise the record
            // holds 0 points. It is taken before the call to the base class, so it shows the state
            // at hand-over and not what comes later.
            m_handed.push_back(HandOver{geometry.isValid(), geometry.isValid() ? geometry.vertexCount() : 0u});
        }
        QTModelManager::addModel(model);
    }
    std::vector<HandOver> handed() const
    {
        // Returns a copy made under the lock, so a test can look through it while a worker may
        // still be adding models.
        std::lock_guard const lock(m_mutex);
        return m_handed;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<HandOver> m_handed;
};

// Puts a station and a wall into one scene of a recording manager. A test then builds its own pane
// on a model's Qt object, presses buttons, and checks what that left in the models or cameras.
class LineOfSightEditorTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // From here on the manager is a SightHandOverRecorder, which is what makes the static_cast
        // in recorder() valid.
        manager = std::make_unique<SightHandOverRecorder>();
        // The tests type plain numbers and expect the same number stored, such as 50 giving 50.0,
        // so a distance unit has to be in place. A unit that is already set is kept.
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        {
            WLock const lock = manager->writeLock();
            wall = KALTO::Testing::MakeSightWall(scene);
            manager->addModel(wall);
            station = StationModel::CreateDefault(scene);
            manager->addModel(station);
        }
        settle();
    }

    // Adds a child line of sight without calculating it. It takes the write lock itself, and the
    // hand-over is recorded like one from the pane, so a test that counts hand-overs must allow
    // for it.
    LineOfSight addSight(Model const& parent)
    {
        WLock const lock = manager->writeLock();
        LineOfSight sight(parent.createChild());
        manager->addModel(sight);
        return sight;
    }

    ModelBuffer sightsOf(Model const& parent)
    {
        RLock const lock = manager->readLock();
        return parent.getChildrenByType(LineOfSight::TypeName());
    }

    /// Clicks the button and waits until the calculation has handed the buttons back.
    static void ClickAndWait(LineOfSightEditor& pane, Button* button)
    {
        // mouseClick delivers the events before it returns, so the three checks below show that
        // the click handler itself disables the buttons, before the worker's result can come back
        // through the event loop.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(SightPaneParts(pane).calculate_line_of_site->isEnabled());
        EXPECT_FALSE(SightPaneParts(pane).calculate_all_button->isEnabled());
        EXPECT_FALSE(SightPaneParts(pane).hide_button->isEnabled());
        // qWaitFor keeps the event loop running, which the completion needs to reach the pane.
        // After 20 seconds it gives up and the failed expectation is noted, but the test goes on.
        EXPECT_TRUE(
            QTest::qWaitFor([&pane]() { return SightPaneParts(pane).calculate_line_of_site->isEnabled(); }, 20000));
    }

    SightHandOverRecorder const& recorder() const { return static_cast<SightHandOverRecorder const&>(*manager); }

    Scene scene;
    Model wall;
    StationModel station;
};
} // namespace

TEST_F(LineOfSightEditorTest, CalculateCreatesOneLineOfSightFromTheFieldsAndHideHidesIt)
{
    LineOfSightEditor pane(manager->getQTObject(station.uuid()));
    SightPaneParts const form(pane);
    EXPECT_EQ(pane.windowTitle(), "Line of Sight");
    EXPECT_TRUE(form.calculate_line_of_site->isDefault());
    EXPECT_FALSE(form.hide_button->isEnabled()) << "no line of sight yet";
    EXPECT_FALSE(pane.lineOfSight().isValid());
    // Without typing, the range starts at 3 to 200 m and the angles at their full width: with
    // 65536 units to a turn, 65536 is 360° and 32768 is 180°.
    EXPECT_DOUBLE_EQ(form.max_distance->getUnitValue(true), 200.0);
    EXPECT_DOUBLE_EQ(form.min_distance->getUnitValue(true), 3.0);
    EXPECT_DOUBLE_EQ(form.horz_fov_max->getUnitValue(true), 65536.0);
    EXPECT_DOUBLE_EQ(form.vert_fov_max->getUnitValue(true), 32768.0);

    Testing::TypeIntoShownField(form.max_distance, "50");
    // 30° is 5461.33 angle units: the calculation takes 5461.
    Testing::TypeIntoShownField(form.horz_fov_max, "30");
    // 60° is 60 / 360 * 65536 = 10922.67 units; the stored 10922 below shows that the fraction is
    // dropped and not rounded up.
    Testing::TypeIntoShownField(form.vert_fov_min, "60");
    ClickAndWait(pane, form.calculate_line_of_site);

    ModelBuffer sights = sightsOf(station);
    ASSERT_EQ(sights.size(), 1u);
    LineOfSight const sight(sights[0]);
    EXPECT_EQ(pane.lineOfSight(), sight);
    LineOfSightArgs const stored = sight.currentArgs();
    EXPECT_DOUBLE_EQ(stored.max_distance, 50.0);
    EXPECT_DOUBLE_EQ(stored.min_distance, 3.0);
    EXPECT_EQ(stored.min_horizontal, 0);
    EXPECT_EQ(stored.max_horizontal, 5461);
    EXPECT_EQ(stored.min_vertical, 10922);
    EXPECT_EQ(stored.max_vertical, 32768);
    EXPECT_EQ(stored.horizontal_count, 91u);
    EXPECT_EQ(stored.vertical_count, 91u);
    {
        RLock const lock = manager->readLock();
        EXPECT_TRUE(sight.isVisible());
        EXPECT_GT(sight.getGeometry().vertexCount(), 0u) << "the wall is within 50 m";
    }
    EXPECT_TRUE(form.hide_button->isEnabled());

    // Saving an image does not create missing folders, so the folder is made first. The file name
    // is appended directly, so the macro has to end with a separator.
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    pane.resize(pane.sizeHint());
    EXPECT_TRUE(pane.grab().save(QString(KALTO_SCREENSHOT_DIR) + "line_of_sight_editor.png"));

    // Read before the click, so that the later comparison proves a new stamp from hiding alone.
    Time const shown_at = sight.getModifiedTime();
    QTest::mouseClick(form.hide_button, Qt::LeftButton);
    {
        RLock const lock = manager->readLock();
        EXPECT_FALSE(sight.isVisible());
        EXPECT_GT(sight.getModifiedTime(), shown_at) << "stamped, so that the views follow";
    }
    EXPECT_TRUE(form.hide_button->isEnabled()) << "the button stays as it was";

    // Pressing again computes the same line of sight once more, and shows it.
    ClickAndWait(pane, form.calculate_line_of_site);
    // Still one: the pane reuses the line of sight it holds in place of adding a second child.
    EXPECT_EQ(sightsOf(station).size(), 1u);
    RLock const lock = manager->readLock();
    EXPECT_TRUE(sight.isVisible());
}

TEST_F(LineOfSightEditorTest, CalculateAllGivesNewStationsTheDefaultsAndRecomputesExistingOnes)
{
    StationModel second;
    {
        WLock const lock = manager->writeLock();
        second = StationModel::CreateDefault(scene);
        manager->addModel(second);
    }
    LineOfSight const existing = addSight(station);
    LineOfSightArgs own;
    own.lookup = manager.get();
    // 40 differs both from the 77 typed into the pane later and from the default 500, so the value
    // found afterwards tells which source the recalculation used. The same goes for 4000 against
    // 65536 and 5 against 91.
    own.max_distance = 40.0;
    own.max_horizontal = 4000;
    own.horizontal_count = 5;
    own.vertical_count = 3;
    existing.createLineOfSite(own);
    Time const before = existing.getModifiedTime();
    {
        WLock const lock = manager->writeLock();
        existing.updateVisible(false);
    }
    settle();

    LineOfSightEditor pane(manager->getQTObject(station.uuid()));
    EXPECT_FALSE(SightPaneParts(pane).hide_button->isEnabled()) << "its line of sight is hidden";
    // 77 must turn up nowhere: the existing line of sight keeps its own inputs and the new one
    // gets the defaults.
    Testing::TypeIntoShownField(SightPaneParts(pane).max_distance, "77");
    ClickAndWait(pane, SightPaneParts(pane).calculate_all_button);

    ModelBuffer const mine = sightsOf(station);
    ASSERT_EQ(mine.size(), 1u);
    LineOfSightArgs const kept = LineOfSight(mine[0]).currentArgs();
    EXPECT_DOUBLE_EQ(kept.max_distance, 40.0) << "recomputed with its own inputs, not the fields";
    EXPECT_EQ(kept.max_horizontal, 4000);
    EXPECT_EQ(kept.horizontal_count, 5u);
    EXPECT_GE(LineOfSight(mine[0]).getModifiedTime(), before);

    EXPECT_TRUE(SightPaneParts(pane).hide_button->isEnabled()) << "enabled after any calculation";
    ModelBuffer const made = sightsOf(second);
    ASSERT_EQ(made.size(), 1u);
    LineOfSightArgs const defaults = LineOfSight(made[0]).currentArgs();
    // These defaults are not the pane's starting values: the range here is 0 to 500 m, while the
    // pane opens with 3 to 200 m.
    EXPECT_DOUBLE_EQ(defaults.min_distance, 0.0);
    EXPECT_DOUBLE_EQ(defaults.max_distance, 500.0);
    EXPECT_EQ(defaults.min_horizontal, 0);
    EXPECT_EQ(defaults.max_horizontal, 65536);
    EXPECT_EQ(defaults.min_vertical, 0);
    EXPECT_EQ(defaults.max_vertical, 32768);
    EXPECT_EQ(defaults.horizontal_count, 91u);
    EXPECT_EQ(defaults.vertical_count, 91u);
}

TEST_F(LineOfSightEditorTest, ANewLineOfSightIsHandedToTheSceneWithItsPoints)
{
    // Handed over before its points, a line of sight was never drawn by a view that set itself up in between.
    StationModel second;
    {
        WLock const lock = manager->writeLock();
        second = StationModel::CreateDefault(scene);
        manager->addModel(second);
    }
    LineOfSightEditor pane(manager->getQTObject(station.uuid()));
    ClickAndWait(pane, SightPaneParts(pane).calculate_line_of_site);
    ClickAndWait(pane, SightPaneParts(pane).calculate_all_button);
    std::vector<SightHandOverRecorder::HandOver> const handed = recorder().handed();
    // Two and not three: Calculate All recomputes the station's existing line of sight without
    // handing it over again, and adds one for the second station.
    ASSERT_EQ(handed.size(), 2u) << "the station's own, then the second station's";
    EXPECT_TRUE(handed[0].geometry && handed[0].points > 0) << "the wall is within 200 m";
    EXPECT_TRUE(handed[1].geometry);
    EXPECT_EQ(sightsOf(station).size(), 1u);
    EXPECT_EQ(sightsOf(second).size(), 1u);
    RLock const lock = manager->readLock();
    for (Model const& sight : {sightsOf(station)[0], sightsOf(second)[0]})
        EXPECT_TRUE(manager->hasModelID(sight.uuid(), false));
}

TEST_F(LineOfSightEditorTest, AStationWithTwoLinesOfSightWorksOnTheLastAndATargetLineOfSightOnItself)
{
    // Both are added without a calculation, so they report the default 500 m until a pane computes
    // them; that is how the untouched first one is told from the last.
    LineOfSight const first = addSight(station);
    LineOfSight const last = addSight(station);
    settle();
    LineOfSightEditor pane(manager->getQTObject(station.uuid()));
    EXPECT_EQ(pane.lineOfSight(), last);
    Testing::TypeIntoShownField(SightPaneParts(pane).max_distance, "25");
    ClickAndWait(pane, SightPaneParts(pane).calculate_line_of_site);
    EXPECT_EQ(sightsOf(station).size(), 2u);
    EXPECT_DOUBLE_EQ(last.currentArgs().max_distance, 25.0);
    EXPECT_DOUBLE_EQ(first.currentArgs().max_distance, 500.0) << "left as it was";

    // Given a line of sight as its target, the pane works on that very one, even though its
    // station has a later one.
    LineOfSightEditor on_sight(manager->getQTObject(first.uuid()));
    EXPECT_EQ(on_sight.lineOfSight(), first);
}

TEST_F(LineOfSightEditorTest, CameraToLocationFliesTheFirstVisiblePerspectiveUserCamera)
{
    {
        WLock const lock = manager->writeLock();
        station.setTransform(Matrix<double, 4, 4>::Translation(Vector<3, double>{12.0, -4.0, 3.5}));
    }
    CameraManager& cameras = manager->cameraManager();
    // The order of adding matters: the first camera is orthographic and the second hidden, so both
    // must be passed over; the last two both qualify, and the earlier one wins.
    DynamicPointer<Camera> orthographic(new Camera());
    orthographic->setIsOrthographic(true);
    DynamicPointer<Camera> hidden(new Camera());
    hidden->updateVisible(false);
    DynamicPointer<Camera> chosen(new Camera());
    DynamicPointer<Camera> later(new Camera());
    for (DynamicPointer<Camera> const& camera : {orthographic, hidden, chosen, later})
        cameras.addCamera(camera);
    Vector<3, double> const untouched = later->getPosition();

    LineOfSightEditor pane(manager->getQTObject(station.uuid()));
    QTest::mouseClick(SightPaneParts(pane).camera_to_location, Qt::LeftButton);
    Vector<3, double> const moved = chosen->getPosition();
    EXPECT_DOUBLE_EQ(moved[0], 12.0);
    EXPECT_DOUBLE_EQ(moved[1], -4.0);
    EXPECT_DOUBLE_EQ(moved[2], 3.5);
    EXPECT_EQ(later->getPosition(), untouched);
    EXPECT_NE(orthographic->getPosition()[0], 12.0);
    // The click also switches the input mode of the moved camera's mouse controller; the other
    // qualifying camera keeps a different mode.
    EXPECT_EQ(cameras.mouseController(chosen->uuid())->inputMode(), 5u);
    EXPECT_NE(cameras.mouseController(later->uuid())->inputMode(), 5u);
}

TEST_F(LineOfSightEditorTest, APaneClosedDuringACalculationNeitherCrashesNorUpdates)
{
    // Created on the heap so that the test can destroy it while the worker is still busy.
    auto* pane = new LineOfSightEditor(manager->getQTObject(station.uuid()));
    QTest::mouseClick(SightPaneParts(*pane).calculate_line_of_site, Qt::LeftButton);
    delete pane; // waits for the worker; its completion is dropped
    // A completion still queued for the deleted pane would be delivered here. The second pass
    // picks up events posted during the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(sightsOf(station).size(), 1u) << "the calculation under way finished";
}
