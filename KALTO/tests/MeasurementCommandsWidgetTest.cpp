// The measure panel over a model manager with a project and a camera whose window hands clicks to the camera
// manager, as a 3D view does: naming templates and table columns, mode, pages and ribbon buttons, the
// clear title, the spacing and thickness edits, touch mode, the exports and the manager's callbacks from a
// worker thread.
#include "KALTO/Commands/MeasurementCommandsWidget.h"

#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/Properties/MaterialPropertySlider.h"
#include "KALTO/Tables/DesignPropertyTable.h"
#include "KALTO/Tables/DesignTableModel.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/tests/CommandPanelTestSupport.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "KALTO/tests/support/ClickAtWorldPoint.h"
#include "Outside/Design/Cameras/ViewportFormat.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Design/Snaps/SnapController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <thread>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
using P3 = Vector<3, double>;

/// Keeps the export requests instead of opening the export flow.
class ExportRecordingManager : public QTModelManager
{
  public:
    // Requests are appended in call order, so exports[n] is the export triggered by the n-th
    // press, and the size tells whether a press exported at all.
    void exportModels(ExportRequest request) override { exports.push_back(request); }
    std::vector<ExportRequest> exports;
};

// Each test starts with an active project, a camera known to the manager, a window of 400 by 400
// onto it and a panel that is built but not shown. Tests that depend on visibility call show()
// themselves.
class MeasurementPanelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The current projection is shared by the whole process and decides how many templates and
        // columns a panel is built with. It is saved and cleared here so the counts don't depend
        // on the machine's settings, and TearDown puts it back.
        m_projection = CoordinateOptions::current_projection.value.get();
        CoordinateOptions::current_projection.value.set(UUID());
        manager = std::make_unique<ExportRecordingManager>();
        Scene project_scene{TranslatedString(String("Project"))};
        Project const project(project_scene);
        manager->addScene(project_scene, false);
        manager->setActiveProject(project_scene.uuid());
        camera = manager->createCamera(ViewportFormat());
        manager->addCamera(camera);
        // The window receives only the camera's id, so the camera is added to the manager first.
        window = std::make_unique<WindowInstance>(manager.get(), camera->uuid());
        window->setSize(Vector<2, std::uint32_t>(400u, 400u));
        camera->setOrientation(P3(0.0, -16384.0, 0.0));
        // From 20 units above the origin the camera faces the plane z = 0, where all the points
        // clicked by these tests lie.
        camera->setLookat(P3(0.0, 0.0, 0.0));
        camera->setPosition(P3(0.0, 0.0, 20.0));
        // The grid step is fixed at one unit, and the tests click whole-number coordinates only.
        camera->setLockedGridSpacing(1.0);
        panel = std::make_unique<MeasurementCommandsWidget>(manager.get(), nullptr);
        // Parts keeps plain pointers into this one panel. Whoever replaces the panel has to build
        // new Parts as well.
        ui = std::make_unique<Parts>(*panel);
    }

    void TearDown() override
    {
        // The panel and the window were built on a raw pointer to the manager, so both go before
        // it.
        panel.reset();
        window.reset();
        manager.reset();
        // Events still posted are delivered now, with the objects already gone, instead of during
        // the next test.
        QCoreApplication::processEvents();
        CoordinateOptions::current_projection.value.set(m_projection);
    }

    /// A left click at the world point in the camera's window, as a view hands it on.
    void click(P3 const& world) { ClickAtWorldPoint(*window, *camera, world); }

    /// Runs the posted jobs, queued commands and the manager's ticks until the condition holds.
    bool runUntil(std::function<bool()> const& condition)
    {
        // A click only starts work. Each round runs the queued commands and then asks the manager
        // for its Qt update, in that order, so the condition sees the outcome of the commands just
        // run. The result is false if the condition still fails when the limit is reached, so
        // callers have to check it.
        return PumpUntil(
            [&]()
            {
                manager->commandManager().runQueued({});
                manager->requestQTUpdate();
                return condition();
            },
            3000);
    }

    // The declaration order matters: members are destroyed in reverse, so the window and the panel
    // would go before the manager even without TearDown.
    std::unique_ptr<ExportRecordingManager> manager;
    DynamicPointer<Camera> camera;
    std::unique_ptr<WindowInstance> window;
    std::unique_ptr<MeasurementCommandsWidget> panel;
    struct Parts;
    std::unique_ptr<Parts> ui;

  private:
    UUID m_projection;
};

/// The panel's controls by their object names.
struct MeasurementPanelTest::Parts
{
    // The strings have to match the object names letter for letter, including the spelling of
    // "line_naming_convension". The widgets stay owned by the panel.
    explicit Parts(QWidget& panel)
        : point_naming_convention(Find<QCustomComboBox>(panel, "point_naming_convention")),
          line_naming_convension(Find<QCustomComboBox>(panel, "line_naming_convension")),
          point_property_table(Find<DesignPropertyTable>(panel, "point_property_table")),
          distance_property_table(Find<DesignPropertyTable>(panel, "distance_property_table")),
          main_toolbox(Find<QCustomToolBox>(panel, "main_toolbox")), clear_button(Find<Button>(panel, "clear_button")),
          export_button(Find<Button>(panel, "export_button")), new_group(Find<Button>(panel, "new_group")),
          cross_section_spacing(Find<QCustomLineEdit>(panel, "cross_section_spacing")),
          thickness_slider(Find<PixelThicknessSlider>(panel, "thickness_slider")),
          group_name(Find<QCustomLineEdit>(panel, "group_name"))
    {
    }
    // Both the type and the name must fit. A miss is reported with the control's name and null is
    // returned, because a fatal ASSERT can't be used in a function that returns a value.
    template <class T> static T* Find(QWidget& panel, char const* name)
    {
        T* const found = panel.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QCustomComboBox* point_naming_convention;
    QCustomComboBox* line_naming_convension;
    DesignPropertyTable* point_property_table;
    DesignPropertyTable* distance_property_table;
    QCustomToolBox* main_toolbox;
    Button* clear_button;
    Button* export_button;
    Button* new_group;
    QCustomLineEdit* cross_section_spacing;
    PixelThicknessSlider* thickness_slider;
    QCustomLineEdit* group_name;
};
} // namespace

// Picks templates through the combo boxes and checks two results of each pick: column 0 of the
// matching table and the format held by the measurement manager.
TEST_F(MeasurementPanelTest, NamingTemplatesDecideWhetherTheTablesShowTheirNameColumns)
{
    panel->show();
    // Without a coordinate projection: seven point templates and four point columns.
    EXPECT_EQ(ui->point_naming_convention->count(), 7);
    EXPECT_EQ(ui->point_property_table->tableModel()->columnCount(), 4);
    EXPECT_EQ(ui->line_naming_convension->count(), 10);
    EXPECT_EQ(ui->distance_property_table->tableModel()->columnCount(), 7);
    // Hiding happens in the view, not in the model: the seven columns counted above include column
    // 0, which starts hidden.
    EXPECT_TRUE(ui->distance_property_table->view()->isColumnHidden(0));

    struct Case
    {
        bool point;
        int index;
        char const* format;
        bool name_shown;
    };
    // Within each table the expected visibility alternates, so a column left over from the
    // previous case can't pass. Templates with [A] or [#] show the name column, while [xy], [z],
    // [d2] and [hv3] hide it.
    Case const cases[] = {
        {true, 1, "[A]", true},    {true, 2, "[xy]", false}, {true, 0, "P[#]", true},    {true, 6, "[z]", false},
        {false, 3, "[d2]", false}, {false, 0, "D[#]", true}, {false, 8, "[hv3]", false}, {false, 1, "[A]", true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.format);
        PickEntry(c.point ? ui->point_naming_convention : ui->line_naming_convension, c.index);
        DesignPropertyTable* const table = c.point ? ui->point_property_table : ui->distance_property_table;
        // The message prints the index the combo really has, which tells a pick that did not take
        // effect from a column that did not follow.
        EXPECT_EQ(!table->view()->isColumnHidden(0), c.name_shown)
            << (c.point ? ui->point_naming_convention : ui->line_naming_convension)->currentIndex();
        TranslatedString const format = c.point ? panel->measurementManager().pointNamingFormat()
                                                : panel->measurementManager().distanceNamingFormat();
        EXPECT_EQ(format.translation(), String(c.format));
    }

    // A projection chosen later adds no entries.
    CoordinateOptions::current_projection.value.set(UUID::CreateUUID());
    EXPECT_EQ(ui->point_naming_convention->count(), 7);
    // Templates and columns are settled when a panel is built. The older panel keeps its 7
    // templates, while this one gets 11 templates and 6 point columns, four and two more.
    MeasurementCommandsWidget later(manager.get(), nullptr);
    Parts const later_parts(later);
    EXPECT_EQ(later_parts.point_naming_convention->count(), 11);
    EXPECT_EQ(later_parts.point_property_table->tableModel()->columnCount(), 6);
}

TEST_F(MeasurementPanelTest, TheLatitudeAndLongitudeColumnsShowAngles)
{
    // Ten degrees of latitude to a unit of y, ten of longitude to a unit of x.
    CoordinateProjection projection;
    projection.id = UUID::CreateUUID("measurement panel test projection");
    // Latitude is written first and comes from y, longitude second and from x: (3, 4, 0) becomes
    // (40, 30, 0).
    projection.to_wgs84 = [](Vector<3, double>& p)
    {
        p = Vector<3, double>(p[1] * 10.0, p[0] * 10.0, p[2]);
        return true;
    };
    // The exact inverse, with the axes swapped back: (40, 30, 0) becomes (3, 4, 0).
    projection.from_wgs84 = [](Vector<3, double>& p)
    {
        p = Vector<3, double>(p[1] / 10.0, p[0] / 10.0, p[2]);
        return true;
    };
    // The projection is registered before its id becomes current, so the id can be resolved by the
    // time the panel is built.
    CoordinateProjectionManager::DefaultInstance().addProjection(projection);
    CoordinateOptions::current_projection.value.set(projection.id);
    // The panel from SetUp was built without a projection and would keep its four columns. The old
    // Parts point into that panel, so they are replaced too.
    panel = std::make_unique<MeasurementCommandsWidget>(manager.get(), nullptr);
    ui = std::make_unique<Parts>(*panel);
    panel->show();
    QAbstractItemModel* const table = ui->point_property_table->tableModel();
    ASSERT_EQ(table->columnCount(), 6);
    panel->setControl(MeasurementManager::POINT);
    click(P3(1, 1, 0));
    ASSERT_TRUE(runUntil([&] { return table->rowCount() == 1; }));
    // The columns read the measurement's location, where its pane places it.
    {
        // The braces release the write lock before runUntil starts running commands and updates.
        WLock const lock = manager->writeLock();
        Model const point = manager->model(panel->rootModelID()).getChild(0);
        // The point was clicked at (1, 1), which would read 10.00 in both columns. At (3, 4) a
        // stale location shows up as a wrong number, and unequal x and y also reveal swapped
        // columns.
        point.setTransform(Matrix<double, 4, 4>::Translation(P3(3, 4, 0)));
        // The new modified time marks the model as changed, so that the table picks up the moved
        // location.
        point.updateModifiedTime(Time::SystemTime());
    }
    auto const shown = [&](int column) { return table->data(table->index(0, column)).toString(); };
    // Only the latitude is waited for. The longitude is read straight afterwards, so both cells
    // have to be refreshed together.
    ASSERT_TRUE(runUntil([&] { return shown(4) == "40.00"; })) << "latitude " << shown(4).toStdString();
    EXPECT_EQ(shown(5), "30.00") << "longitude";
}

// Walks one session through the ribbon: start distances, measure one, switch to angles, stop, then
// clear. The steps build on each other, so their order can't be changed.
TEST_F(MeasurementPanelTest, RibbonButtonsPagesAndClearTitleFollowTheMode)
{
    RibbonGroup group;
    panel->setupRibbon(&group, true);
    panel->show();
    // The spy is attached before the first press, so the count of one below proves that a single
    // press asks for the panel once.
    QSignalSpy visible(panel.get(), &MeasurementCommandsWidget::requestVisibleSignal);

    Button* const distance = ButtonTitled(&group, "Distance");
    Button* const angle = ButtonTitled(&group, "Angle");
    ASSERT_NE(distance, nullptr);
    ASSERT_NE(angle, nullptr);
    ASSERT_NE(ButtonTitled(&group, "Point"), nullptr);
    ASSERT_NE(ButtonTitled(&group, "Cross Section"), nullptr);
    ASSERT_NE(ButtonTitled(&group, "Annotation"), nullptr);
    // With nothing measured yet the button reads "Cancel". It turns to "Clear" once the group
    // holds a measurement, and back when the group is emptied.
    EXPECT_EQ(ui->clear_button->title().translation(), String("Cancel"));

    QTest::mouseClick(distance, Qt::LeftButton);
    EXPECT_EQ(panel->mode(), MeasurementManager::DISTANCE);
    EXPECT_EQ(ui->main_toolbox->currentIndex(), 2);
    EXPECT_TRUE(distance->isChecked());
    EXPECT_EQ(visible.count(), 1);

    // Two clicks in the view measure one distance, listed in the distance table.
    click(P3(0, 0, 0));
    click(P3(3, 4, 0));
    ASSERT_TRUE(runUntil([&] { return ui->clear_button->title().translation() == String("Clear"); }));
    EXPECT_TRUE(runUntil([&] { return ui->distance_property_table->tableModel()->rowCount() == 1; }));
    // The ribbon has a clear button of its own, so finding no "Cancel" there shows that its title
    // changed along with the panel's.
    EXPECT_EQ(ButtonTitled(&group, "Cancel"), nullptr) << "every clear button reads the same";

    QTest::mouseClick(angle, Qt::LeftButton);
    EXPECT_EQ(panel->mode(), MeasurementManager::ANGLE);
    // A user opening page 0 sets NO_MEASURE. If the panel treated its own switch to that page like
    // a user's click, the angle mode would be lost at once.
    EXPECT_EQ(ui->main_toolbox->currentIndex(), 0) << "angles have no page of their own";
    EXPECT_FALSE(distance->isChecked());
    EXPECT_EQ(panel->mode(), MeasurementManager::ANGLE) << "showing the page is no page change of the user";

    // Unchecking the checked button stops measuring.
    QTest::mouseClick(angle, Qt::LeftButton);
    EXPECT_EQ(panel->mode(), MeasurementManager::NO_MEASURE);
    EXPECT_FALSE(angle->isChecked());

    // The panel's Clear throws the group's measurements away.
    QTest::mouseClick(ui->clear_button, Qt::LeftButton);
    // Measuring has already stopped, so this press is about the measurements alone. The title is
    // waited for because the removal may need queued commands to run.
    ASSERT_TRUE(runUntil([&] { return ui->clear_button->title().translation() == String("Cancel"); }));
    Screenshot(*panel, "measure_panel.png");
}

TEST_F(MeasurementPanelTest, ToolBoxPagesSetTheModeOnlyWhileThePanelIsVisible)
{
    // The panel has not been shown yet. Page 3 would mean CROSS_SECTION on a visible panel, but
    // here it must leave the mode alone.
    ui->main_toolbox->setCurrentIndex(3);
    EXPECT_EQ(panel->mode(), MeasurementManager::NO_MEASURE);

    panel->show();
    struct Case
    {
        int page;
        MeasurementManager::MeasureMode mode;
    };
    // Each page differs from the one before it, starting from page 3 set above, so each click is a
    // real page change.
    for (Case const c : {Case{1, MeasurementManager::POINT}, Case{3, MeasurementManager::CROSS_SECTION},
                         Case{2, MeasurementManager::DISTANCE}, Case{0, MeasurementManager::NO_MEASURE}})
    {
        // Qt gives the header buttons of a QToolBox this object name. Clicking them takes the
        // user's path instead of calling setCurrentIndex. The size is asserted because the tabs
        // are indexed by page number.
        QList<QAbstractButton*> const tabs =
            ui->main_toolbox->findChildren<QAbstractButton*>("qt_toolbox_toolboxbutton");
        ASSERT_EQ(tabs.size(), 4);
        QTest::mouseClick(tabs[c.page], Qt::LeftButton);
        EXPECT_EQ(panel->mode(), c.mode) << c.page;
    }

    // Hiding stops measuring.
    panel->setControl(MeasurementManager::POINT);
    // The last case ended in NO_MEASURE, so POINT is set first; otherwise the check after hiding
    // would hold without hiding doing anything.
    panel->hide();
    EXPECT_EQ(panel->mode(), MeasurementManager::NO_MEASURE);
}

TEST_F(MeasurementPanelTest, SpacingAndThicknessEditsReachTheManager)
{
    panel->show();
    // Keyboard focus works only in the active window, and the key events below are meant for a
    // focused control.
    QApplication::setActiveWindow(panel.get());
    for (char const* typed : {"2.5", "0.25", "12"})
    {
        QCustomLineEdit* const spacing = ui->cross_section_spacing;
        spacing->setFocus();
        // The old text is selected and deleted first, so the typed digits replace it instead of
        // being added to it. Return then commits the edit.
        QTest::keyClick(spacing, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(spacing, Qt::Key_Delete);
        QTest::keyClicks(spacing, typed);
        QTest::keyClick(spacing, Qt::Key_Return);
        // The expected number is read back from the field, so the test does not depend on the unit
        // it displays. The manager has to hold that same value on all three axes.
        double const v = spacing->getUnitValue(true);
        EXPECT_EQ(panel->measurementManager().crossSectionSpacing(), P3(v, v, v)) << typed;
    }

    ui->thickness_slider->setFocus();
    // Starting from the maximum makes the Home key a real change down to the minimum.
    ui->thickness_slider->setValue(ui->thickness_slider->maximum());
    QTest::keyClick(ui->thickness_slider, Qt::Key_Home);
    // The marker scale is the slider's value plus one, so a slider at 0.25 would give 1.25 and the
    // scale never reaches zero at the thin end.
    EXPECT_DOUBLE_EQ(panel->measurementManager().markerScale(), ui->thickness_slider->getValue() + 1.0);
    EXPECT_LT(ui->thickness_slider->getValue(), 0.5) << "the thinnest marker";
}

TEST_F(MeasurementPanelTest, TouchModeFramesTheStepButtons)
{
    // The panel was built in SetUp, before this switch, so its existing buttons have to follow a
    // mode change at run time.
    WidgetModeScope const touch(e_mobile);
    for (Button* button : {ui->new_group, ui->clear_button, ui->export_button})
        EXPECT_EQ(button->buttonState(), Button::e_text_beside_icon_framed);
}

// Four exports in a row, each checked by its position in the recorded list. The ribbon's button
// carries the group only while the group option is on and the panel is visible.
TEST_F(MeasurementPanelTest, ExportsCarryTheGroupOnlyWhenTheyShould)
{
    RibbonGroup group;
    panel->setupRibbon(&group, true);
    Button* const ribbon_export = ButtonTitled(&group, "Export");
    ASSERT_NE(ribbon_export, nullptr);
    panel->show();
    panel->setControl(MeasurementManager::POINT);
    click(P3(1, 1, 0));
    UUID const root = panel->rootModelID();
    // The root is read directly after the click, without runUntil, so the group must exist as soon
    // as the click is handled.
    ASSERT_NE(root, UUID());

    // The panel's Export stops measuring and exports the group.
    QTest::mouseClick(ui->export_button, Qt::LeftButton);
    EXPECT_EQ(panel->mode(), MeasurementManager::NO_MEASURE);
    // The size is asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(manager->exports.size(), std::size_t(1));
    EXPECT_EQ(manager->exports[0].ids, Buffer<UUID>{root});
    EXPECT_EQ(manager->exports[0].popup.anchor(), ui->export_button);

    QTest::mouseClick(ribbon_export, Qt::LeftButton);
    ASSERT_EQ(manager->exports.size(), std::size_t(2));
    EXPECT_EQ(manager->exports[1].ids, Buffer<UUID>{root});
    // The recorded format is reused so that only the second argument differs. With false the
    // request carries no ids, although the panel is visible and the group still exists.
    panel->setDefaultExportFormat(manager->exports[0].format, false);
    QTest::mouseClick(ribbon_export, Qt::LeftButton);
    ASSERT_EQ(manager->exports.size(), std::size_t(3));
    EXPECT_TRUE(manager->exports[2].ids.isEmpty()) << "export group only off";
    panel->setDefaultExportFormat(manager->exports[0].format, true);
    // The option was just turned on again, so the hidden panel is the only reason left for the
    // empty ids.
    panel->hide();
    QTest::mouseClick(ribbon_export, Qt::LeftButton);
    ASSERT_EQ(manager->exports.size(), std::size_t(4));
    EXPECT_TRUE(manager->exports[3].ids.isEmpty()) << "hidden panel";
}

TEST_F(MeasurementPanelTest, AnnotationWaitsWhileTheLookupIsCommandLocked)
{
    RibbonGroup group;
    panel->setupRibbon(&group, false);
    Button* const annotation = ButtonTitled(&group, "Annotation");
    ASSERT_NE(annotation, nullptr);
    // Asking for everything outside an empty list yields all objects, so a change in this number
    // shows whether the button created something.
    std::size_t const before = manager->getInverseOf(Buffer<UUID>()).size();
    {
        CommandLockObject lock(manager->commandManager(), TranslatedString("Busy"));
        lock.lock();
        QTest::mouseClick(annotation, Qt::LeftButton);
        // Checked while the lock is still held: the press must not have added an object.
        EXPECT_EQ(manager->getInverseOf(Buffer<UUID>()).size(), before);
        lock.unlock();
    }
    QTest::mouseClick(annotation, Qt::LeftButton);
    // Compared with "greater than" because one annotation may bring more than one object with it.
    EXPECT_GT(manager->getInverseOf(Buffer<UUID>()).size(), before);
    EXPECT_EQ(manager->editManager()->mode(), ModelEditController::PLACE);
    // The text is the project's, a text object whose properties hold its text pane, and it is drawn.
    Text const text(manager->model(manager->editManager()->activeModel()));
    ASSERT_TRUE(text.isValid());
    EXPECT_EQ(text.getParent().uuid(), manager->activeProject());
    EXPECT_TRUE(text.isOfType(Text::TypeName()));
    EXPECT_EQ(text.plainText(), String("Text"));
    EXPECT_EQ(text.getRootMaterial(PrimitiveProperty::LINES).defaultRenderProperty(), PrimitiveProperty::LINES);
    // Placing is ended before teardown, so the manager isn't destroyed in the middle of an edit.
    manager->editManager()->cancel();
    manager->editManager()->setMode(ModelEditController::NO_EDIT);
}

TEST_F(MeasurementPanelTest, ChangesFromAWorkerCoalesceAndAPanelGoneFirstIsNeverReached)
{
    std::thread worker(
        [this]()
        {
            // The last round has i = 1999, which is odd, so the final name is "a". The worker
            // touches the measurement manager only; widgets belong to the main thread.
            for (int i = 0; i < 2000; ++i)
                panel->measurementManager().setRootName(TranslatedString(String(i % 2 ? "a" : "b")));
        });
    // The main thread handles no events while it waits here, so the worker's notifications are
    // dealt with only in the pump that follows, when the name is final.
    worker.join();
    PumpFor(20);
    EXPECT_EQ(ui->group_name->getValue(), String("a"));

    // The refresh posted last finds no panel.
    panel->measurementManager().setRootName(TranslatedString(String("gone")));
    // The panel goes while the refresh from the line above may still be pending. The pump after it
    // would run that refresh, which must not touch the destroyed panel. From here on ui points to
    // destroyed widgets.
    panel.reset();
    PumpFor(20);
}
