// The ground surface pane against a linear test projection (1000 units per degree), a selector creator that
// hands out selectors the test answers, and a "Zip Codes" dataset. No image manager is installed, so the
// imagery build only records its settings and says so in the status line.
#include "KALTO/Editors/GroundSurfaceEditor.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Properties/CoordinateBoundsSelector.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/StatusBar.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/support/TypeIntoField.h"
#include "Outside/Design/Datasets/Dataset.h"
#include "Outside/Design/Maps/MercatorImageManager.h"
#include "Outside/Design/Models/GroundSurface.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Inputs/BoundsWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
using GroundBox2 = Bounds<2, double>;

// Latitude is element 0 and longitude element 1, the order the projection uses for its WGS-84
// side. Local boxes are x first, so the axes swap on conversion and a mixed-up order gives a wrong
// box without any error.
GroundBox2 GroundDegrees(double lat0, double lon0, double lat1, double lon1)
{
    return GroundBox2(Vertex<2, double>(lat0, lon0), Vertex<2, double>(lat1, lon1));
}

/// Latitude 40 to 50 and longitude -100 to -90 are valid; x is 1000 units per degree of longitude from -100,
/// y 1000 units per degree of latitude from 40.
UUID GroundPaneProjection()
{
    static UUID const id = UUID::CreateUUID("ground pane test projection");
    // The lambda runs on the first call and not again, so calling this from every SetUp does not
    // add the projection a second time. The flag exists to hang that one-time work on.
    static bool const registered = []
    {
        CoordinateProjection projection;
        projection.id = id;
        projection.name = String("Ground Test");
        projection.wgs84_bounds =
            Bounds<3, double>(Vertex<3, double>(40.0, -100.0, -1000.0), Vertex<3, double>(50.0, -90.0, 1000.0));
        // Works in place and swaps the axes: local (1500, 5000) becomes latitude 5000 / 1000 + 40
        // = 45 and longitude 1500 / 1000 - 100 = -98.5. The new vector is built whole before it is
        // assigned, so p[0] is still the old x when it is read.
        projection.to_wgs84 = [](Vector<3, double>& p)
        {
            p = Vector<3, double>(p[1] / 1000.0 + 40.0, p[0] / 1000.0 - 100.0, p[2]);
            return true;
        };
        // The inverse of to_wgs84. Neither direction checks the valid area, and both report
        // success, so latitude 38 still converts, to y -2000. The test of choices outside the
        // projection depends on that.
        projection.from_wgs84 = [](Vector<3, double>& p)
        {
            p = Vector<3, double>((p[1] + 100.0) * 1000.0, (p[0] - 40.0) * 1000.0, p[2]);
            return true;
        };
        CoordinateProjectionManager::DefaultInstance().addProjection(projection);
        return true;
    }();
    (void)registered;
    return id;
}

/// A selector whose answer the test sets before it emits finishedSignal.
class GroundPaneSelector : public CoordinateBoundsSelector
{
  public:
    GroundPaneSelector() { last = this; }
    // The box the pane hands in also becomes the answer, so a selector that finishes without a new
    // choice returns what it was opened on.
    void setCoordinateBounds(GroundBox2 const& bounds) override
    {
        shown = bounds;
        answer = bounds;
        ++given;
    }
    [[nodiscard]] GroundBox2 coordinateBounds() const override { return answer; }

    // The answer has to be stored first: a directly connected slot runs inside the emit and would
    // otherwise read the previous box.
    void answerWith(GroundBox2 const& box)
    {
        answer = box;
        emit finishedSignal();
    }

    // Kept apart from answer, because answerWith replaces the answer while a test may still want
    // to see what the pane opened the selector on.
    GroundBox2 shown;
    GroundBox2 answer;
    int given = 0;
    // Points to the selector built most recently. A QPointer turns null when its object is
    // destroyed, so a test can ask whether the selector is gone without touching freed memory.
    static inline QPointer<GroundPaneSelector> last;
};

/// Takes the error boxes shown so far: their titles, oldest first.
std::vector<std::string> TakeGroundErrors()
{
    // Gives queued events a chance to run, so a box whose showing was posted is on screen before
    // the windows are scanned.
    QCoreApplication::processEvents();
    std::vector<std::string> titles;
    for (QWidget* const widget : QApplication::topLevelWidgets())
        if (auto* const box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
        {
            titles.push_back(box->windowTitle().toStdString());
            // Deleting the box takes it out of later scans, so the next call reports new errors
            // alone. The loop runs over a list of pointers that Qt returned by value, so removing
            // a window does not disturb the iteration.
            delete box;
        }
    return titles;
}

// Finds the prompt by its object name among the visible top-level windows and returns null when
// none is open. A prompt that is hidden but not yet deleted counts as closed.
QDialog* GroundPrompt()
{
    for (QWidget* const widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "option_prompt" && widget->isVisible())
            return qobject_cast<QDialog*>(widget);
    return nullptr;
}

/// Types the answer into the open prompt and presses OK.
void AnswerGroundPrompt(QString const& text)
{
    QDialog* const prompt = GroundPrompt();
    // A fatal assertion returns from this helper but not from the test that called it, so the
    // caller goes on after a missing prompt with the failure recorded.
    ASSERT_NE(prompt, nullptr);
    auto* const field = prompt->findChild<QLineEdit*>("value");
    field->setText(text);
    QTest::mouseClick(prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Lets work that the click posted run before the caller looks at the surface or at the prompt.
    QCoreApplication::processEvents();
}

// Each test starts with the test projection as the current one, the selector creator and the
// dataset registered, and an empty scene named Site. The projection, the creator and the error
// setting are program-wide, so TearDown puts them back or clears them.
class GroundSurfaceEditorTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        // The WGS-84 fields show degrees in the current latitude and longitude unit.
        UnitManager& units = UnitManager::DefaultManager();
        // The default is applied when no latitude and longitude unit is set, so a unit chosen
        // earlier stays in force.
        if (!units.unit(UnitCategory::LATLON))
            units.setToDefaultMetric(false);
        // Must be read before the next line replaces it, as TearDown restores this value.
        m_projection = CoordinateOptions::current_projection.value.get();
        CoordinateOptions::current_projection.value.set(GroundPaneProjection());
        // The parent is passed on unchanged. A null parent leaves the selector a window of its
        // own.
        CoordinateBoundsSelector::RegisterCreator(
            [](QWidget* parent) -> CoordinateBoundsSelector*
            {
                auto* const selector = new GroundPaneSelector();
                selector->setParent(parent);
                return selector;
            });
        // The entry's key is 12345 and its box is in local units: x 100 to 1100 and y 200 to 900.
        // The zip code test expects these numbers on the surface.
        DatasetManager::DefaultManager().addSource(DynamicPointer<Dataset>(new Dataset(
            String("Zip Codes"), {Dataset::Entry{String("12345"), String("Springfield"),
                                                 Bounds<3, double>(Vertex<3, double>(100.0, 200.0, 0.0),
                                                                   Vertex<3, double>(1100.0, 900.0, 0.0))}})));
        // TakeGroundErrors finds errors by looking for visible message boxes, so they have to
        // reach the screen while these tests run.
        QTErrorDialog::SetForceGuiForTesting(true);
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        settle();
    }
    void TearDown() override
    {
        // Closes boxes the test left open, which would otherwise turn up in the next test's list.
        TakeGroundErrors();
        QTErrorDialog::SetForceGuiForTesting(false);
        CoordinateBoundsSelector::RegisterCreator(nullptr);
        CoordinateOptions::current_projection.value.set(m_projection);
        ModelManagerTest::TearDown();
    }

    /// A ground surface over x 1000 to 1000 + width and y 2000 to 2000 + depth (no extent when width is 0).
    GroundSurface addSurface(double width, double depth)
    {
        Model model = scene.createChild();
        GroundSurface surface;
        {
            // The lock covers the setup of the surface and ends with this block, before the model
            // is added and the manager settles. With width 3000 and depth 2000 the box is x 1000
            // to 4000 and y 2000 to 4000, which is longitude -99 to -96 and latitude 42 to 44.
            WLock const lock = manager->writeLock();
            surface = GroundSurface(model);
            if (width > 0.0)
                surface.setupSurface(
                    GroundBox2(Vertex<2, double>(1000.0, 2000.0), Vertex<2, double>(1000.0 + width, 2000.0 + depth)),
                    0.0);
        }
        manager->addModel(model);
        settle();
        return surface;
    }
    // Reads under the lock and returns the box by value, so the result can be compared later,
    // after the surface has been rebuilt.
    Bounds<3, double> extentOf(GroundSurface const& surface)
    {
        RLock const lock = manager->readLock();
        return surface.globalBounds();
    }
    DynamicPointer<QTDesignObject> handle(Model const& model) { return manager->getQTObject(model.uuid()); }

    Scene scene;

  private:
    UUID m_projection;
};
} // namespace

// The first pane is reached through the dialog, which sets up its pages. The two later panes are
// built on their own and have setup called by hand, with the new-object flag as the difference
// that matters.
TEST_F(GroundSurfaceEditorTest, ANewSurfaceOpensTheSelectorHalfASecondAfterSetup)
{
    GroundSurface const blank = addSurface(0.0, 0.0);
    ShowPropertiesSettings settings(blank.uuid(), PopupInfo());
    settings.is_new_object = true;
    DesignObjectDialog dialog(handle(blank), settings);
    GroundSurfaceEditor* pane = nullptr;
    // Keeps the first page that is a ground surface editor; the cast gives null for pages of other
    // types.
    for (QWidget* const page : dialog.pages())
        pane = pane != nullptr ? pane : dynamic_cast<GroundSurfaceEditor*>(page);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->selector(), nullptr) << "not at once";
    // The wait runs the event loop, without which a delayed opening could not happen. The 3000
    // milliseconds are an upper limit, not the expected delay.
    ASSERT_TRUE(QTest::qWaitFor([pane] { return pane->selector() != nullptr; }, 3000));
    auto* const selector = dynamic_cast<GroundPaneSelector*>(pane->selector());
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->parent(), nullptr);
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->shown, GroundDegrees(40.0, -100.0, 50.0, -90.0)) << "the projection's valid area";

    // A surface with an extent opens on it; an existing surface does not open at all.
    GroundSurface const placed = addSurface(3000.0, 2000.0);
    GroundSurfaceEditor existing(handle(placed), nullptr);
    // This pane is set up before new_one on purpose. Once the selector of new_one has appeared, an
    // opening scheduled here would have been due already, so the null check at the end means
    // something.
    existing.setup(nullptr, ShowPropertiesSettings(placed.uuid(), PopupInfo()));
    GroundSurfaceEditor new_one(handle(placed), nullptr);
    // These settings still carry the id of the blank surface. The box expected below is that of
    // placed, so the pane takes the extent from the object it was built with.
    new_one.setup(nullptr, settings);
    ASSERT_TRUE(QTest::qWaitFor([&new_one] { return new_one.selector() != nullptr; }, 3000));
    EXPECT_EQ(dynamic_cast<GroundPaneSelector*>(new_one.selector())->shown, GroundDegrees(42.0, -99.0, 44.0, -96.0));
    EXPECT_EQ(existing.selector(), nullptr) << "set up earlier, but not new";
}

TEST_F(GroundSurfaceEditorTest, MapSelectionsAreLimitedInSizeAndWarnOnceOutsideTheProjection)
{
    GroundSurface const surface = addSurface(3000.0, 2000.0);
    GroundSurfaceEditor pane(handle(surface), nullptr);
    pane.show();
    auto* const maps = pane.findChild<Button*>("select_from_maps_button");
    EXPECT_FALSE(maps->isHidden());
    EXPECT_EQ(maps->text(), "Choose In Google Maps");
    QTest::mouseClick(maps, Qt::LeftButton);
    auto* const selector = dynamic_cast<GroundPaneSelector*>(pane.selector());
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->isVisible());
    EXPECT_EQ(selector->shown, GroundDegrees(42.0, -99.0, 44.0, -96.0)) << "the surface's own extent";

    // 4999 units wide is taken: the surface is rebuilt over it and the selector goes.
    selector->answerWith(GroundDegrees(41.0, -98.0, 42.0, -93.001));
    EXPECT_TRUE(TakeGroundErrors().empty());
    EXPECT_FALSE(selector->isVisible());
    // Longitude -98 is x 2000 and -93.001 is x 6999, which makes the width 4999. Latitude 41 to 42
    // is y 1000 to 2000.
    Bounds<3, double> const taken = extentOf(surface);
    EXPECT_NEAR(taken.minimum()[0], 2000.0, 1e-6);
    EXPECT_NEAR(taken.maximum()[0] - taken.minimum()[0], 4999.0, 1e-6);
    EXPECT_NEAR(taken.maximum()[1] - taken.minimum()[1], 1000.0, 1e-6);
    // getBounds returns angle units rather than degrees, hence the factor on the expected value.
    EXPECT_NEAR(pane.findChild<BoundsWidget*>("wgs_84_bounds")->getBounds().minimum()[0],
                41.0 * GroundSurfaceEditor::DegreesToAngleUnits, 1e-6);

    // 5001 wide is refused and changes nothing.
    selector->show();
    // Longitude -92.999 is x 7001, 5001 units from the western edge at 2000. The accepted choice
    // hid the selector without destroying it, so the same object can be shown and answer again.
    selector->answerWith(GroundDegrees(41.0, -98.0, 42.0, -92.999));
    EXPECT_EQ(TakeGroundErrors(), std::vector<std::string>{"Large Bounds Selection"});
    EXPECT_EQ(extentOf(surface), taken);
    EXPECT_TRUE(selector->isVisible()) << "stays open for another choice";
    // A default box gets the same title as a choice outside the projection. It does not use up the
    // warning for such choices, since the first case below still expects one.
    selector->answerWith(GroundBox2());
    EXPECT_EQ(TakeGroundErrors(), std::vector<std::string>{"Out of Bounds Projection"}) << "no area chosen";

    // Outside the projection's area the surface is still built, with one warning per run of such choices.
    struct Case
    {
        GroundBox2 box;
        bool warned;
    };
    Case const cases[] = {
        {GroundDegrees(38.0, -98.0, 38.5, -97.0), true},
        {GroundDegrees(38.5, -98.0, 39.0, -97.0), false},
        {GroundDegrees(41.0, -98.0, 41.5, -97.0), false},
        {GroundDegrees(38.0, -101.0, 38.5, -100.5), true},
    };
    // The cases share one pane and depend on their order. The first is outside and warns, the
    // second is outside too and stays silent, the third lies inside and ends the run, so the
    // fourth warns again.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.box.minimum()[0]);
        selector->answerWith(c.box);
        EXPECT_EQ(TakeGroundErrors().size(), c.warned ? 1u : 0u);
        // Latitude 38 gives y -2000, which shows that the surface was rebuilt even where a warning
        // appeared.
        EXPECT_NEAR(extentOf(surface).minimum()[1], (c.box.minimum()[0] - 40.0) * 1000.0, 1e-6);
    }
}

TEST_F(GroundSurfaceEditorTest, TypedLocalAndWGS84ExtentsConvertIntoEachOtherAndRebuildTheSurface)
{
    GroundSurface const surface = addSurface(3000.0, 2000.0);
    GroundSurfaceEditor pane(handle(surface), nullptr);
    auto* const local = pane.findChild<BoundsWidget*>("local_coord_bounds");
    auto* const wgs84 = pane.findChild<BoundsWidget*>("wgs_84_bounds");
    // Fields 0 and 1 hold the minimum (x, y; latitude, longitude), 3 and 4 the maximum.
    auto const degrees = [wgs84](unsigned field) { return wgs84->field(field)->text().toDouble(); };
    EXPECT_DOUBLE_EQ(degrees(0), 42.0);
    EXPECT_DOUBLE_EQ(degrees(1), -99.0);
    EXPECT_DOUBLE_EQ(degrees(3), 44.0);
    EXPECT_DOUBLE_EQ(degrees(4), -96.0);
    // The field texts above are in degrees, while the stored bounds are in angle units, so the
    // factor belongs here and not in the text checks.
    EXPECT_NEAR(wgs84->getBounds().minimum()[0], 42.0 * GroundSurfaceEditor::DegreesToAngleUnits, 1e-6);

    // x 1500 is longitude -98.5; the surface is rebuilt over the typed box.
    Testing::TypeIntoShownField(local->field(0), "1500");
    EXPECT_DOUBLE_EQ(degrees(1), -98.5);
    EXPECT_DOUBLE_EQ(degrees(0), 42.0);
    EXPECT_NEAR(extentOf(surface).minimum()[0], 1500.0, 1e-6);
    EXPECT_NEAR(extentOf(surface).maximum()[0], 4000.0, 1e-6);

    // Latitude 45 is y 5000.
    Testing::TypeIntoShownField(wgs84->field(3), "45");
    EXPECT_NEAR(local->getBounds().maximum()[1], 5000.0, 1e-6);
    // The x typed earlier has to survive the edit made on the other side: it has gone to longitude
    // -98.5 and still reads 1500.
    EXPECT_NEAR(local->getBounds().minimum()[0], 1500.0, 1e-6);
    EXPECT_NEAR(extentOf(surface).maximum()[1], 5000.0, 1e-6);
    EXPECT_NEAR(extentOf(surface).minimum()[1], 2000.0, 1e-6);
}

TEST_F(GroundSurfaceEditorTest, BuildsClampTheirResolutionsAndTheElevationSpacing)
{
    GroundSurface const surface = addSurface(3000.0, 2000.0);
    GroundSurfaceEditor pane(handle(surface), nullptr);
    pane.show();
    EXPECT_EQ(pane.windowTitle(), "Ground");
    EXPECT_TRUE(pane.fullscreenTouch());
    auto* const texture = pane.findChild<QCustomLineEdit*>("image_texture_resolution");
    auto* const linework = pane.findChild<QCustomLineEdit*>("linework_resolution");
    auto* const elevation = pane.findChild<QCustomLineEdit*>("elevation_resolution");
    EXPECT_EQ(texture->text(), "4096") << "never set";
    EXPECT_EQ(linework->text(), "640") << "never set";
    // The surface is 3000 by 2000, so the larger side gives 3000 / 100 = 30.
    EXPECT_DOUBLE_EQ(elevation->getUnitValue(true), 30.0) << "the largest extent over 100";

    // Returns the texture resolution and the grid spacing. The read lock ends with each call, so
    // the test holds no lock while the next click rebuilds the surface.
    auto const built = [&]
    {
        RLock const lock = manager->readLock();
        return std::make_pair(surface.surfaceMaterialResolution(), surface.gridSpacing());
    };
    Testing::TypeIntoShownField(texture, "9000");
    QTest::mouseClick(pane.findChild<Button*>("apply_material_button"), Qt::LeftButton);
    EXPECT_EQ(built().first, 8192u);
    // The message may arrive after the click returns, so the wait keeps events running. The status
    // line is recognised by the format text of a progress bar inside the pane.
    EXPECT_TRUE(QTest::qWaitFor(
        [&pane]
        {
            for (QProgressBar const* bar : pane.findChildren<QProgressBar*>())
                if (bar->format().contains("No map imagery is available"))
                    return true;
            return false;
        },
        2000))
        << "the build's message reaches the status line";
    texture->clear();
    QTest::mouseClick(pane.findChild<Button*>("apply_material_button"), Qt::LeftButton);
    EXPECT_EQ(built().first, 4096u) << "an unset entry builds with the default";

    struct Case
    {
        char const* typed;
        double spacing;
    };
    // A typed spacing of 30 is raised to 60 for this surface, while 100 is coarse enough to be
    // used as typed.
    Case const cases[] = {{"30", 60.0}, {"100", 100.0}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.typed);
        Testing::TypeIntoShownField(elevation, c.typed);
        QTest::mouseClick(pane.findChild<Button*>("apply_elevation_button"), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(built().second, c.spacing);
    }

    Testing::TypeIntoShownField(linework, "20000");
    QTest::mouseClick(pane.findChild<Button*>("apply_linework_button"), Qt::LeftButton);
    RLock const lock = manager->readLock();
    EXPECT_EQ(surface.lineworkResolution(), 8192u);
    // Saving an image does not create missing folders, so the folder has to exist first.
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    pane.resize(560, 520);
    EXPECT_TRUE(pane.grab().save(QString(KALTO_SCREENSHOT_DIR) + "ground_surface_editor.png"));
}

TEST_F(GroundSurfaceEditorTest, ZipCodesAreKeysAndAnswersAfterThePaneWentAreIgnored)
{
    GroundSurface const surface = addSurface(3000.0, 2000.0);
    Bounds<3, double> const before = extentOf(surface);
    {
        // The pane lives in this inner block so that it can be destroyed while its prompt and its
        // selector are both open.
        GroundSurfaceEditor pane(handle(surface), nullptr);
        auto* const zip = pane.findChild<Button*>("set_to_zip");
        EXPECT_FALSE(zip->isHidden());
        EXPECT_EQ(zip->text(), "Set From Zip");
        EXPECT_EQ(zip->buttonState(), Button::ButtonState(1));
        // The last two entries contain the valid key with something added. A lookup that trimmed
        // the text or matched a prefix would accept them and move the surface.
        for (char const* refused : {"12a", "99999", "12345 OR 1=1", " 12345"})
        {
            SCOPED_TRACE(refused);
            QTest::mouseClick(zip, Qt::LeftButton);
            AnswerGroundPrompt(refused);
            EXPECT_EQ(extentOf(surface), before);
            // A refused answer may leave the prompt open. It is removed so that the next round
            // answers the prompt of its own click.
            if (QDialog* const open = GroundPrompt())
                delete open;
        }
        QTest::mouseClick(zip, Qt::LeftButton);
        AnswerGroundPrompt("12345");
        EXPECT_EQ(GroundPrompt(), nullptr);
        Bounds<3, double> const zipped = extentOf(surface);
        EXPECT_NEAR(zipped.minimum()[0], 100.0, 1e-6);
        EXPECT_NEAR(zipped.maximum()[1], 900.0, 1e-6);

        // The prompt and the selector outlive nothing of the pane.
        QTest::mouseClick(zip, Qt::LeftButton);
        // Neither window is answered, so both are still open when the block ends and the pane is
        // destroyed.
        QTest::mouseClick(pane.findChild<Button*>("select_from_maps_button"), Qt::LeftButton);
        ASSERT_NE(pane.selector(), nullptr);
    }
    EXPECT_TRUE(GroundPaneSelector::last.isNull()) << "the selector went with its pane";
    Bounds<3, double> const kept = extentOf(surface);
    {
        // Moves the surface to a small box that no pane produced. If the late answer still took
        // effect, the largest x would be 1100 from the dataset instead of 10.
        WLock const lock = manager->writeLock();
        surface.setupSurface(GroundBox2(Vertex<2, double>(0.0, 0.0), Vertex<2, double>(10.0, 10.0)), 0.0);
    }
    // The prompt has to be open still, since the helper fails when it finds none. It has outlived
    // the pane, and pressing OK must not reach the surface.
    AnswerGroundPrompt("12345");
    EXPECT_NEAR(extentOf(surface).maximum()[0], 10.0, 1e-6) << "an answer after the pane went changes nothing";
    (void)kept;
}
