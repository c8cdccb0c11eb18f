// Measuring as a user does through the main window: a project open, the views made by a test factory whose
// view hands its mouse input to the mouse manager as the graphics window does; "Distance" in the Measure
// group, two clicks in the view, the measure dock's table and buttons, the properties of the group, and the
// panel's Export offering the measurement format.
#include "Base/Application/ApplicationResource.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Delimited/AsciiMeasurementFactory.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Commands/DrawCommandsWidget.h"
#include "KALTO/Commands/MeasurementCommandsWidget.h"
#include "KALTO/Commands/ModelCommandsWidget.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Tables/DesignPropertyTable.h"
#include "KALTO/Tables/DesignTableModel.h"
#include "KALTO/Windows/KALTOMouseManager.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/CommandPanelTestSupport.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/RoadTestOptions.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Design/Models/PointMeasureModel.h"
#include "Outside/Design/Snaps/SnapController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
using P3 = Vector<3, double>;

/// A view looking straight down on a 1 m grid from 20 m, whose mouse and wheel input goes to the mouse manager.
class MouseView : public StubCameraView
{
  public:
    // The base takes the camera by move, so the parameter may be empty by the time m_window is
    // built. Its id is therefore read from m_camera, which the base has filled by then; without a
    // camera the window gets a default UUID.
    MouseView(DynamicPointer<Camera> camera, DesignObjectLookup* scene)
        : StubCameraView(std::move(camera)), m_window(scene, m_camera ? m_camera->uuid() : UUID())
    {
        setMinimumSize(200, 200);
        if (m_camera)
        {
            m_camera->setOrientation(P3(0.0, -16384.0, 0.0));
            m_camera->setLookat(P3(0.0, 0.0, 0.0));
            m_camera->setPosition(P3(0.0, 0.0, 20.0));
            // A locked spacing keeps the grid at 1 m whatever the distance of the camera, so the
            // whole-metre points used by the tests lie on grid crossings. The wheel test lifts
            // this lock again.
            m_camera->setLockedGridSpacing(1.0);
        }
    }
    // The mouse manager has been handed the address of m_window with every event. A destructor's
    // body runs before the members are destroyed, so the manager drops that window's events while
    // the address still holds.
    ~MouseView() override { KALTOMouseManager::defaultInstance().clearEvents(&m_window); }

    /// The pixel of a world point in the view as it is now.
    QPoint pixel(P3 const& world) const { return pixel(world, size()); }

    /// The pixel of a world point in the view at the given size (the camera's aim as it is now).
    QPoint pixel(P3 const& world, QSize const& at_size) const
    {
        // The projection uses the camera's transform and the size passed in, so a caller can ask
        // where a point was shown before a later resize. A point that cannot be projected gives
        // (-1, -1), which lies outside the widget; otherwise each coordinate is rounded to the
        // nearest whole pixel, 412.6 becoming 413.
        Vector<2, double> at;
        if (!SnapController::WorldToPixel(m_camera->getLookatTransform(),
                                          Vector<2, double>{double(at_size.width()), double(at_size.height())}, world,
                                          at))
            return QPoint(-1, -1);
        return QPoint(int(std::lround(at[0])), int(std::lround(at[1])));
    }

  protected:
    // Mouse and wheel events stop here and reach neither the base view's handlers nor the parent
    // widget. Everything else, the key presses of the Escape test included, goes on to CameraView.
    bool event(QEvent* event) override
    {
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // The size is written anew for each event, because docks that open between two clicks
            // can resize the view. The window and the size passed to the manager then agree with
            // the pixel the event carries.
            m_window.setSize(Vector<2, std::uint32_t>(std::uint32_t(width()), std::uint32_t(height())));
            KALTOMouseManager::defaultInstance().addMouseEvent(
                event, Vector<2, unsigned int>(unsigned(width()), unsigned(height())), &m_window);
            // Returning true tells Qt that the event was handled, so it is not offered to the
            // parent widget.
            return true;
        default:
            return CameraView::event(event);
        }
    }

  private:
    WindowInstance m_window;
};

// Makes a MouseView for each camera view asked for and remembers it, so that a test can reach the
// view the program is really using. The one instance is shared by the tests: SetUp switches it on
// and empties its list, TearDown switches it off.
class MouseViewFactory : public SwitchedViewFactory<MouseViewFactory>
{
  public:
    CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene, bool,
                                 QWidget* parent) override
    {
        auto* view = new MouseView(camera, scene);
        // From here on the Qt parent owns the view and deletes it; the factory keeps no ownership.
        view->setParent(parent);
        views.push_back(view);
        return view;
    }
    // A QPointer turns null when Qt deletes its view, so an entry must be checked before use. The
    // newest view is at the back.
    std::vector<QPointer<MouseView>> views;
};

// Runs each test on a fresh window manager, with known units and the measurement format
// registered. What SetUp changes in the program-wide unit manager is saved first and put back by
// TearDown. The helpers below bring a window to the state where a tool can be clicked, and the
// tests then compare panel, maker and view.
class MeasureRoadTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        // The base comes first, since the window manager below is built on its manager.
        WindowManagerTest::SetUp();
        windows.reset();
        // The factory has to be on before the window manager exists, so that the project's view is
        // already a MouseView. Clearing the list drops the entries of the test before.
        MouseViewFactory::Instance().on = true;
        MouseViewFactory::Instance().views.clear();
        // The measurement format, as the program's format modules register theirs.
        static AsciiMeasurementFactory measurements;
        // The default model factory outlives a single test, so the format is looked up by its id
        // and added only when it is missing. The second test in a run finds it there. The factory
        // object is static because its address stays registered after the test ends.
        Buffer<FileFormat> writers;
        ModelFactory::DefaultFactory().getSupportedFormatsForExtension(writers, false, ".csv");
        bool known = false;
        for (FileFormat const& format : writers)
            known = known || format.id == AsciiMeasurementFactory::MeasurmentCSVFormat().id;
        if (!known)
            ModelFactory::DefaultFactory().addFactory(&measurements);
        ModelFactory::DefaultFactory().enableFactory(&measurements);
        // The units the program starts with; the writer needs them.
        UnitManager& units = UnitManager::DefaultManager();
        // The current units are saved before they are replaced. TearDown pairs them with its
        // categories by index, so both lists must keep the same order: 0 coordinate, 1 distance, 2
        // orientation.
        for (UnitCategory const category :
             {UnitCategory::COORDINATE, UnitCategory::DISTANCE, UnitCategory::ORIENTATION})
            m_units.add(units.unit(category));
        // Metres and degrees are fixed here because the export test compares written numbers: a
        // length of 5.00000 and a direction starting with 53.1301.
        units.setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
        units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
        units.setUnit(UnitCategory::ORIENTATION, UnitDefinitions::Degrees());
        // Held in an optional so that the options start before the window manager is made and end
        // after it is destroyed.
        m_options.emplace();
        qt = std::make_unique<QTWindowManager>(manager.get(), Buffer<String>());
        qt->finishInitialSetup();
        // Gives the event loop time for what the initial setup has posted before a test starts
        // clicking.
        PumpFor(50);
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: open boxes, then the window manager, which was
        // built on the base's manager, then the view factory, units and options, and the base
        // last.
        CloseBoxes();
        DestroyWindowManager(qt);
        MouseViewFactory::Instance().on = false;
        UnitCategory const categories[] = {UnitCategory::COORDINATE, UnitCategory::DISTANCE, UnitCategory::ORIENTATION};
        // The loop runs over the saved units, not over the categories, so a SetUp that ended early
        // restores just what it had saved.
        for (std::uint32_t i = 0; i < m_units.size(); ++i)
            UnitManager::DefaultManager().setUnit(categories[i], m_units[i]);
        m_options.reset();
        WindowManagerTest::TearDown();
    }

    bool runUntil(std::function<bool()> const& condition, int milliseconds = 5000)
    {
        // Each poll runs the queued commands and requests a Qt update before it asks the
        // condition, so a wait sees the results of commands a click has only queued. The condition
        // is called many times and may act itself, as keepsItsSize and the export's confirm click
        // do.
        return PumpUntil(
            [&]()
            {
                manager->commandManager().runQueued({});
                manager->requestQTUpdate();
                return condition();
            },
            milliseconds);
    }

    /// A new project's main window with the Measure group in front and its view shown.
    MouseView* openMeasuring(MainWindow*& window, QSize const& size = QSize(1280, 800))
    {
        // Creating the project is asynchronous here: the window is fetched once the active project
        // has an id. EXPECT is used because a fatal assertion cannot stand in a function that
        // returns a value; callers must check the result for null, and window may be null as well.
        qt->onNewProjectSelected(false, PopupInfo());
        EXPECT_TRUE(runUntil([&]() { return manager->activeProject() != UUID(); }));
        window = qt->window(0);
        if (window == nullptr || window->ribbon() == nullptr)
            return nullptr;
        window->resize(size);
        window->show();
        // The Measure group's tab to the front, as a click on it does.
        if (!runUntil([&]() { return window->ribbon()->ribbon()->group(_t("Measure")) != nullptr; }))
            return nullptr;
        window->ribbon()->ribbon()->groupDock(_t("Measure"))->showDock(true);
        // Showing the group does not mean its buttons exist yet, so the wait is for the button a
        // test will click.
        if (!runUntil([&]() { return ButtonTitled(window, "Distance", true) != nullptr; }))
            return nullptr;
        // A view can exist before the layout has given it room. Pixels computed from such a size
        // would be useless, so it must be visible and wider than 50 pixels; the null check comes
        // first because the QPointer may have lost its view.
        bool const shown = runUntil(
            [&]()
            {
                auto const& views = MouseViewFactory::Instance().views;
                return !views.empty() && views.back() && views.back()->isVisible() && views.back()->width() > 50;
            });
        return shown ? MouseViewFactory::Instance().views.back().data() : nullptr;
    }

    /// The Draw group in front and its Polygon clicked: the armed maker and the group, else null.
    GeometryMaker* armPolygon(MainWindow* window, QCustomDockWidget*& group)
    {
        // The group is handed out as well, since the callers later look for the Finish button
        // inside it. It is set even when the result is null.
        DrawCommandsWidget* const draw = qt->drawEditor()->widget();
        group = window->ribbon()->ribbon()->groupDock(qt->drawEditor()->title());
        if (draw == nullptr || group == nullptr)
            return nullptr;
        group->showDock(true);
        PumpFor(100);
        // The button is searched for in the group, not in the whole window, because other panels
        // can have a button of the same title.
        QTest::mouseClick(ButtonTitled(group, "Polygon", true), Qt::LeftButton);
        PumpFor(300);
        GeometryMaker& maker = draw->geometryMaker();
        // The maker belongs to the draw widget, so the pointer is good only while that widget
        // lives. Null means the click did not arm the polygon tool.
        return maker.mode() == GeometryMaker::POLYGON ? &maker : nullptr;
    }

    /// Waits until the view has kept its size for a few event-loop turns in a row.
    bool keepsItsSize(QWidget* view)
    {
        // Each poll compares with the size of the poll before, not with the first one, and a
        // change sets the count back to 0. For the sizes A, A, B, B, B, B, B after a start at A
        // the count goes 1, 2, 0, 1, 2, 3, 4, so the seventh poll ends the wait. At 50 ms a poll
        // that is at least 200 ms of rest.
        QSize last = view->size();
        int same = 0;
        return runUntil(
            [&]()
            {
                PumpFor(50);
                same = view->size() == last ? same + 1 : 0;
                last = view->size();
                return same >= 4;
            });
    }

    /// How many of the window's buttons with that title are checked.
    static int checkedNamed(MainWindow* window, char const* title)
    {
        // The whole window is searched, so a result of 0 shows that no button of that title, in
        // whatever panel, still looks pressed.
        int checked = 0;
        for (Button* button : window->findChildren<Button*>())
            if (button->title().translation() == String(title) && button->isChecked())
                ++checked;
        return checked;
    }

    /// Clicks at each point in the view, in turn.
    static void clickAt(MouseView* view, std::vector<P3> const& points)
    {
        for (P3 const& at : points)
        {
            // The pixel is worked out just before its click, not for all points ahead, so a layout
            // change caused by one click does not misplace the next.
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->pixel(at));
            PumpFor(150);
        }
    }

    std::unique_ptr<QTWindowManager> qt;

  private:
    Buffer<ConstPointer<Unit>> m_units;
    std::optional<RoadTestOptions> m_options;
};
} // namespace

// Follows one distance from the ribbon button to the file: the click opens the dock on its page,
// two clicks in the view fill one table row, and the export writes that row's two ends. The later
// steps rely on the single measurement made by the earlier ones.
TEST_F(MeasureRoadTest, DistanceFromTheRibbonMeasuresClicksOfTheViewAndTheGroupOpensTheDock)
{
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window);
    ASSERT_NE(view, nullptr);

    QTest::mouseClick(ButtonTitled(window, "Distance", true), Qt::LeftButton);
    DockWidget<MeasurementCommandsWidget>* const dock = qt->measureEditor();
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(runUntil([&]() { return dock->isDockVisible(); }));
    MeasurementCommandsWidget* const panel = dock->widget();
    auto* const toolbox = panel->findChild<QCustomToolBox*>("main_toolbox");
    ASSERT_NE(toolbox, nullptr);
    EXPECT_EQ(toolbox->itemText(toolbox->currentIndex()), "Distance Measure");

    // These points form a 3-4-5 triangle with the axes: the distance is the root of 9 + 16, so 5
    // m, and the direction is atan(4/3), about 53.1301 degrees. The file is checked against both
    // numbers at the end.
    for (P3 const& at : {P3(0, 0, 0), P3(3, 4, 0)})
    {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->pixel(at));
        PumpFor(150);
    }
    auto* const distances = panel->findChild<DesignPropertyTable*>("distance_property_table");
    ASSERT_NE(distances, nullptr);
    EXPECT_TRUE(runUntil([&]() { return distances->tableModel()->rowCount() == 1; }));
    auto* const clear = panel->findChild<Button*>("clear_button");
    EXPECT_TRUE(runUntil([&]() { return clear->title().translation() == String("Clear"); }));

    // The group's properties are the measure dock.
    UUID const group = panel->rootModelID();
    ASSERT_NE(group, UUID());
    manager->ShowProperties(ShowPropertiesSettings(group, PopupInfo()));
    PumpFor(50);
    EXPECT_TRUE(dock->isDockVisible());
    // The dock being visible is not enough, since it was open before. No general properties dialog
    // may have appeared beside it.
    EXPECT_EQ(qt->findChildren<QWidget*>("DesignObjectDialog").size(), 0);

    // Export stops measuring and offers the group's export.
    QTest::mouseClick(panel->findChild<Button*>("export_button"), Qt::LeftButton);
    // Checked with no waiting in between, so the mode must already have changed inside the handler
    // of the click.
    EXPECT_EQ(panel->mode(), MeasurementManager::NO_MEASURE);
    // Waits for either the chooser or a message box, so a refused export fails at once with the
    // box's text instead of running into the timeout. That text is read only when the assertion
    // fails, and then the box exists.
    ASSERT_TRUE(runUntil([&]() { return qt->fileChooser()->isVisible() || OpenBox() != nullptr; }, 3000));
    ASSERT_EQ(OpenBox(), nullptr) << OpenBox()->text().toStdString();

    // The path typed into the chooser; the export dialog's confirm when it asks.
    std::string const path = folder / "distances.csv";
    FileChooserDialog* const chooser = qt->fileChooser();
    // Keyboard focus works only in the active window, so the chooser is made active before its
    // name field takes the focus and the typed path.
    QApplication::setActiveWindow(chooser);
    auto* const name = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(path));
    QTest::keyClick(name, Qt::Key_Return);
    // The export dialog may or may not ask, so each poll clicks whatever confirm button is usable
    // and then looks for the file. Existence is tested first because file_size throws for a
    // missing file, and an empty file does not count, since it can exist before its content is
    // written.
    ASSERT_TRUE(runUntil(
        [&]()
        {
            for (QAbstractButton* confirm : window->findChildren<QAbstractButton*>("confirm_button"))
                if (confirm->isVisible() && confirm->isEnabled())
                    confirm->click();
            return std::filesystem::exists(path) && std::filesystem::file_size(path) > 0;
        },
        8000));
    // A file that is no longer empty need not be complete yet, hence a little more time before
    // reading it.
    PumpFor(200);
    std::ifstream written(path);
    std::vector<std::string> lines;
    // Empty lines are skipped, so a blank line at the end does not upset the count of three.
    for (std::string line; std::getline(written, line);)
        if (!line.empty())
            lines.push_back(line);
    // A header, then the one distance measured: a row for each of its two ends, 5 m apart.
    ASSERT_EQ(lines.size(), 3u) << (lines.empty() ? std::string() : lines[0]);
    // Starts at 1 to pass over the header. Row 1 must contain ",0,53.1301" and row 2 ",1,53.1301":
    // the number of the end, then the direction, whose further digits are left open.
    for (std::size_t row = 1; row < lines.size(); ++row)
    {
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // beginning of the line without scanning the rest.
        EXPECT_EQ(lines[row].rfind("Measurements,0,", 0), 0u) << lines[row];
        EXPECT_NE(lines[row].find("," + std::to_string(row - 1) + ",53.1301"), std::string::npos) << lines[row];
        EXPECT_TRUE(lines[row].ends_with(",5.00000")) << lines[row];
    }
}

// Runs five measurements in one window, clicking the tool on before each and off after it, so that
// state left by one use would show in the next.
TEST_F(MeasureRoadTest, EveryToolMeasuresAgainAfterItWasClickedOff)
{
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window);
    ASSERT_NE(view, nullptr);
    DockWidget<MeasurementCommandsWidget>* const dock = qt->measureEditor();
    ASSERT_NE(dock, nullptr);
    MeasurementCommandsWidget* const panel = dock->widget();
    auto* const distances = panel->findChild<DesignPropertyTable*>("distance_property_table");
    ASSERT_NE(distances, nullptr);
    // One use of a tool: the button's title, the mode it must set, the points to click and the
    // type of the model that must result.
    struct Use
    {
        char const* tool;
        MeasurementManager::MeasureMode mode;
        std::vector<P3> clicks;
        char const* made;
    };
    // The order covers the same tool twice in a row and a change of tool in both directions.
    // Angles take three clicks and distances two; the second angle is the straight one, with its
    // three points in a line. Only the type of the result is checked, not its value.
    Use const uses[] = {
        {"Distance", MeasurementManager::DISTANCE, {P3(0, 0, 0), P3(3, 4, 0)}, "distance_measurement"},
        {"Distance", MeasurementManager::DISTANCE, {P3(1, 1, 0), P3(1, 3, 0)}, "distance_measurement"},
        {"Angle", MeasurementManager::ANGLE, {P3(2, 0, 0), P3(0, 0, 0), P3(0, 2, 0)}, "angle_measurement"},
        {"Angle", MeasurementManager::ANGLE, {P3(2, 0, 0), P3(0, 0, 0), P3(-2, 0, 0)}, "angle_measurement"},
        {"Distance", MeasurementManager::DISTANCE, {P3(-2, -2, 0), P3(2, 1, 0)}, "distance_measurement"},
    };
    for (Use const& use : uses)
    {
        // The loop variable is a reference, so its address minus the start of the array is the
        // index: the third use reports "Angle after 2 uses".
        SCOPED_TRACE(std::string(use.tool) + " after " + std::to_string(&use - uses) + " uses");
        QTest::mouseClick(ButtonTitled(window, use.tool, true), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&]() { return dock->isDockVisible(); }));
        PumpFor(100);
        ASSERT_EQ(panel->mode(), use.mode);
        // The previous measurement may still be the current object here. Without its id the wait
        // below could accept that old one, which in a repeated use even has the right type.
        UUID const before = panel->measurementManager().currentObject();
        for (P3 const& at : use.clicks)
        {
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->pixel(at));
            PumpFor(150);
        }
        ASSERT_TRUE(runUntil(
            [&]()
            {
                UUID const made = panel->measurementManager().currentObject();
                // The id is tested against the old one and the null id first, so the model is
                // looked up only for a newly made object.
                return made != before && made != UUID() && manager->model(made).isOfType(use.made);
            }));
        // Finishing a measurement does not end the tool; it stays armed for the next one until its
        // button is clicked again.
        EXPECT_EQ(panel->mode(), use.mode);
        if (use.mode == MeasurementManager::DISTANCE)
        {
            // Only a filled table is asked for, as the distances of earlier uses may be listed
            // too.
            EXPECT_TRUE(runUntil([&]() { return distances->tableModel()->rowCount() > 0; }));
        }
        // Clicked again, the tool ends; the next click on a tool arms it anew.
        QTest::mouseClick(ButtonTitled(window, use.tool, true), Qt::LeftButton);
        PumpFor(100);
        EXPECT_EQ(panel->mode(), MeasurementManager::NO_MEASURE);
    }
}

// Arms Distance and Polygon one after the other, in both orders, with and without a selected
// model. The tool armed last must get the clicks, while the other has let go of both its mode and
// its pressed button.
TEST_F(MeasureRoadTest, OneToolActsOnTheViewsClicksWhenADrawAndAMeasureToolAreArmedInTurn)
{
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window);
    ASSERT_NE(view, nullptr);
    MeasurementCommandsWidget* const measure = qt->measureEditor()->widget();
    DrawCommandsWidget* const draw = qt->drawEditor()->widget();
    ASSERT_NE(measure, nullptr);
    ASSERT_NE(draw, nullptr);
    GeometryMaker& maker = draw->geometryMaker();
    // The group's tab to the front, as a click on it does.
    auto const showGroup = [&](TranslatedString const& title)
    {
        QCustomDockWidget* const group = window->ribbon()->ribbon()->groupDock(title);
        // A fatal assertion inside a lambda leaves only the lambda, so the test itself goes on
        // after a failure here.
        ASSERT_NE(group, nullptr) << title.translation().c_str();
        group->showDock(true);
        PumpFor(100);
    };
    // The qualified name is needed: inside its own initializer the plain name would already mean
    // this lambda.
    auto const checkedNamed = [&](char const* title) { return MeasureRoadTest::checkedNamed(window, title); };
    auto const click = [&](std::vector<P3> const& points) { clickAt(view, points); };

    struct Case
    {
        bool measure_first;
        bool with_selection;
    };
    // The four cases share one window and its models, which is why the checks below compare with
    // counts taken in each case. The first case draws a polygon, so the second and the fourth have
    // one to select.
    for (Case const c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}})
    {
        SCOPED_TRACE(std::string(c.measure_first ? "Distance, then Polygon" : "Polygon, then Distance") +
                     (c.with_selection ? ", a model selected" : ""));
        if (c.with_selection && !maker.createdModels().isEmpty())
            manager->setSelected(Buffer<UUID>{maker.createdModels()[0]});
        for (int step = 0; step < 2; ++step)
        {
            // Gives the tool for each step. With measure_first, step 0 yields true and arms
            // Distance, step 1 yields false and arms Polygon; without it the same comparison gives
            // false, then true.
            bool const measuring = (step == 0) == c.measure_first;
            showGroup(measuring ? _t("Measure") : qt->drawEditor()->title());
            QTest::mouseClick(ButtonTitled(window, measuring ? "Distance" : "Polygon", true), Qt::LeftButton);
            PumpFor(200);
        }
        // The tool armed last acts; the other is off, and its button shows it.
        UUID const measured_before = measure->measurementManager().currentObject();
        std::uint32_t const drawn_before = maker.createdModels().size();
        if (c.measure_first)
        {
            EXPECT_EQ(measure->mode(), MeasurementManager::NO_MEASURE);
            EXPECT_EQ(checkedNamed("Distance"), 0);
            ASSERT_EQ(maker.mode(), GeometryMaker::POLYGON);
            // Three corners could already make a polygon, yet the tool keeps collecting: the
            // points are held and the mode stays until the tool is ended.
            click({P3(-3, -3, 0), P3(3, -3, 0), P3(3, 3, 0)});
            EXPECT_EQ(maker.pointCount(), 3u);
            EXPECT_EQ(maker.mode(), GeometryMaker::POLYGON);
            // Clicked off, the polygon is made.
            QTest::mouseClick(ButtonTitled(window, "Polygon", true), Qt::LeftButton);
            EXPECT_TRUE(runUntil([&]() { return maker.createdModels().size() == drawn_before + 1; }));
        }
        else
        {
            EXPECT_EQ(maker.mode(), GeometryMaker::NO_TOOL);
            EXPECT_EQ(checkedNamed("Polygon"), 0);
            ASSERT_EQ(measure->mode(), MeasurementManager::DISTANCE);
            click({P3(0, 0, 0), P3(3, 4, 0)});
            EXPECT_TRUE(runUntil(
                [&]()
                {
                    UUID const made = measure->measurementManager().currentObject();
                    return made != measured_before && made != UUID() &&
                           manager->model(made).isOfType("distance_measurement");
                }));
            // The clicks that measured must not have reached the maker as well.
            EXPECT_EQ(maker.createdModels().size(), drawn_before);
            QTest::mouseClick(ButtonTitled(window, "Distance", true), Qt::LeftButton);
            PumpFor(100);
        }
        // Both tools must be off at the end of a case, or the next one would start with something
        // armed.
        EXPECT_EQ(measure->mode(), MeasurementManager::NO_MEASURE);
        EXPECT_EQ(maker.mode(), GeometryMaker::NO_TOOL);
    }
}

// Lets the edit tools meet the other two groups: Vertex against Distance in both orders, then
// Translate against Polygon. The corners of one polygon are the witness, since a click that still
// reached an edit tool could move them.
TEST_F(MeasureRoadTest, AnEditToolEndsAndIsEndedByTheDrawAndMeasureTools)
{
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window);
    ASSERT_NE(view, nullptr);
    MeasurementCommandsWidget* const measure = qt->measureEditor()->widget();
    DrawCommandsWidget* const draw = qt->drawEditor()->widget();
    ASSERT_NE(qt->modelEditor(), nullptr);
    GeometryMaker& maker = draw->geometryMaker();
    DynamicPointer<ModelEditController> const edit = manager->editManager();
    auto const arm = [&](TranslatedString const& group, char const* title)
    {
        // The Edit group comes with a selection.
        ASSERT_TRUE(runUntil([&]() { return window->ribbon()->ribbon()->groupDock(group) != nullptr; }))
            << group.translation().c_str();
        QCustomDockWidget* const dock = window->ribbon()->ribbon()->groupDock(group);
        dock->showDock(true);
        PumpFor(100);
        // The group's own button: the Edit panel has a Polygon of its own (a way of selecting).
        Button* const button = ButtonTitled(dock, title, true);
        ASSERT_NE(button, nullptr) << title;
        QTest::mouseClick(button, Qt::LeftButton);
        PumpFor(200);
    };
    auto const checkedNamed = [&](char const* title) { return MeasureRoadTest::checkedNamed(window, title); };
    auto const click = [&](std::vector<P3> const& points) { clickAt(view, points); };
    TranslatedString const edit_group = _t("Edit");
    TranslatedString const draw_group = qt->drawEditor()->title();

    // A polygon to edit, selected.
    arm(draw_group, "Polygon");
    click({P3(-3, -3, 0), P3(3, -3, 0), P3(3, 3, 0)});
    // The second click on the armed tool ends it, and that makes the polygon from the three
    // points.
    arm(draw_group, "Polygon");
    ASSERT_TRUE(runUntil([&]() { return maker.createdModels().size() == 1u; }));
    UUID const polygon = maker.createdModels()[0];
    manager->setSelected(Buffer<UUID>{polygon});
    PumpFor(200);
    Buffer<Vector<3, double>> corners;
    // The model is looked up again on each call, so the corners are those of the moment. They are
    // read in world coordinates, and an invalid geometry gives an empty list, its validity being
    // tested before its vertices are counted.
    auto const readCorners = [&]()
    {
        Buffer<Vector<3, double>> read;
        Geometry const geometry = manager->model(polygon).getGeometry();
        for (std::uint32_t v = 0; geometry.isValid() && v < geometry.vertexCount(); ++v)
            read.add(MeasureGeometry::ReadWorldVertex(manager->model(polygon), v));
        return read;
    };
    // The state before any edit tool was on; both later comparisons are made with it.
    corners = readCorners();

    // Vertex handles, then Distance: the handles go, the clicks measure and move no corner.
    arm(edit_group, "Vertex");
    ASSERT_NE(edit->gripFlags(), 0u);
    EXPECT_EQ(checkedNamed("Vertex"), 1);
    // One grip for each corner, so three for this triangle. They may appear after the flags are
    // set, hence the wait.
    EXPECT_TRUE(runUntil([&]() { return edit->grips().size() == corners.size(); }))
        << "grips: " << edit->grips().size() << " of " << corners.size();
    arm(_t("Measure"), "Distance");
    EXPECT_EQ(edit->gripFlags(), 0u);
    EXPECT_EQ(checkedNamed("Vertex"), 0);
    ASSERT_EQ(measure->mode(), MeasurementManager::DISTANCE);
    // Both points are corners of the polygon, the very places where grips stood a moment ago. Had
    // the grips still been active, these clicks would have met them.
    click({P3(-3, -3, 0), P3(3, 3, 0)});
    EXPECT_TRUE(runUntil(
        [&]()
        {
            UUID const made = measure->measurementManager().currentObject();
            return made != UUID() && manager->model(made).isOfType("distance_measurement");
        }));
    EXPECT_EQ(readCorners(), corners);

    // Vertex while Distance is on: measuring ends, and Vertex is on again.
    manager->setSelected(Buffer<UUID>{polygon});
    PumpFor(200);
    arm(edit_group, "Vertex");
    EXPECT_EQ(measure->mode(), MeasurementManager::NO_MEASURE);
    EXPECT_EQ(checkedNamed("Distance"), 0);
    EXPECT_NE(edit->gripFlags(), 0u);
    EXPECT_EQ(checkedNamed("Vertex"), 1);
    // After a finished distance the selected polygon still gets its corner grips.
    EXPECT_TRUE(runUntil([&]() { return edit->grips().size() == corners.size(); }))
        << "grips after a distance: " << edit->grips().size();
    // Clicking the armed Vertex button once more turns the grips off, so Translate starts with no
    // edit tool on.
    arm(edit_group, "Vertex");
    EXPECT_EQ(edit->gripFlags(), 0u);

    // Translate, then Polygon: the edit command ends and the clicks draw.
    arm(edit_group, "Translate");
    ASSERT_EQ(edit->mode(), ModelEditController::TRANSLATE);
    arm(draw_group, "Polygon");
    EXPECT_EQ(edit->mode(), ModelEditController::NO_EDIT);
    EXPECT_EQ(checkedNamed("Translate"), 0);
    EXPECT_EQ(maker.mode(), GeometryMaker::POLYGON);
    // These corners lie from 5 to 8 m on both axes, clear of the first polygon, which reaches only
    // to 3 m. The unchanged corners then show that the clicks drew and did not move it.
    click({P3(5, 5, 0), P3(8, 5, 0), P3(8, 8, 0)});
    EXPECT_EQ(maker.pointCount(), 3u);
    EXPECT_EQ(readCorners(), corners);
    arm(draw_group, "Polygon");
    EXPECT_TRUE(runUntil([&]() { return maker.createdModels().size() == 2u; }));
}

// Escape is pressed in the middle of a polygon and of a distance. It must drop the points, release
// the button and the command lock, and leave nothing listening, yet both tools must start again
// from their buttons afterwards.
TEST_F(MeasureRoadTest, EscapeInTheViewEndsARunningDrawOrMeasureToolAndTheToolWorksAgain)
{
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window);
    ASSERT_NE(view, nullptr);
    MeasurementCommandsWidget* const measure = qt->measureEditor()->widget();
    DrawCommandsWidget* const draw = qt->drawEditor()->widget();
    ASSERT_NE(measure, nullptr);
    ASSERT_NE(draw, nullptr);
    GeometryMaker& maker = draw->geometryMaker();
    auto const arm = [&](TranslatedString const& group, char const* title)
    {
        QCustomDockWidget* const dock = window->ribbon()->ribbon()->groupDock(group);
        ASSERT_NE(dock, nullptr) << group.translation().c_str();
        dock->showDock(true);
        PumpFor(100);
        QTest::mouseClick(ButtonTitled(dock, title, true), Qt::LeftButton);
        PumpFor(200);
    };
    auto const checkedNamed = [&](char const* title) { return MeasureRoadTest::checkedNamed(window, title); };
    // Counts the finished distances among the measurement models. Comparing counts shows that
    // nothing was added, whichever object is the current one.
    auto const measuredDistances = [&]()
    {
        std::uint32_t count = 0;
        for (UUID const& id : measure->measurementManager().measurementModelIDs())
            count += manager->model(id).isOfType("distance_measurement") ? 1u : 0u;
        return count;
    };

    // The function asks the live mode each time it is called, so the same entry can check that the
    // tool runs before Escape and is off after it.
    struct Tool
    {
        TranslatedString group;
        char const* title;
        std::vector<P3> before_escape;
        std::function<bool()> running;
    };
    // Each list stops short of a complete shape: two corners for the polygon and one of the two
    // ends for the distance, so Escape always finds points still pending.
    Tool const tools[] = {
        {qt->drawEditor()->title(),
         "Polygon",
         {P3(-3, -3, 0), P3(3, -3, 0)},
         [&]() { return maker.mode() != GeometryMaker::NO_TOOL; }},
        {_t("Measure"), "Distance", {P3(1, 1, 0)}, [&]() { return measure->mode() != MeasurementManager::NO_MEASURE; }},
    };
    for (Tool const& tool : tools)
    {
        SCOPED_TRACE(tool.title);
        std::uint32_t const drawn_before = maker.createdModels().size();
        std::uint32_t const measured_before = measuredDistances();
        arm(tool.group, tool.title);
        ASSERT_TRUE(tool.running());
        clickAt(view, tool.before_escape);
        // The key goes where the clicks went: to the view.
        QTest::keyClick(view, Qt::Key_Escape);
        PumpFor(200);
        EXPECT_FALSE(tool.running());
        EXPECT_EQ(checkedNamed(tool.title), 0);
        // What was clicked so far is dropped.
        EXPECT_EQ(maker.createdModels().size(), drawn_before);
        EXPECT_EQ(maker.pointCount(), 0u);
        EXPECT_EQ(measure->measurementManager().pointCount(), 0u);
        EXPECT_EQ(measuredDistances(), measured_before);
        // A lock left behind by the ended tool would remain with the manager, so it is checked
        // apart from the tool's mode.
        EXPECT_FALSE(manager->isCommandLocked());
        // Clicks in the view now neither draw nor measure.
        clickAt(view, {P3(-2, 2, 0), P3(2, 2, 0), P3(0, 4, 0)});
        EXPECT_EQ(maker.pointCount(), 0u);
        EXPECT_EQ(maker.createdModels().size(), drawn_before);
        EXPECT_EQ(measuredDistances(), measured_before);
    }

    // The tools work again from their buttons.
    arm(qt->drawEditor()->title(), "Polygon");
    ASSERT_EQ(maker.mode(), GeometryMaker::POLYGON);
    clickAt(view, {P3(-3, -3, 0), P3(3, -3, 0), P3(3, 3, 0)});
    EXPECT_EQ(maker.pointCount(), 3u);
    // Clicked off, the polygon is made.
    arm(qt->drawEditor()->title(), "Polygon");
    // The total is exactly one, so the cancelled polygon has left no model behind; the single
    // distance at the end shows the same for measuring.
    ASSERT_TRUE(runUntil([&]() { return maker.createdModels().size() == 1u; }));
    Geometry const polygon = manager->model(maker.createdModels()[0]).getGeometry();
    ASSERT_TRUE(polygon.isValid());
    EXPECT_EQ(polygon.vertexCount(), 3u);
    arm(_t("Measure"), "Distance");
    ASSERT_EQ(measure->mode(), MeasurementManager::DISTANCE);
    clickAt(view, {P3(0, 0, 0), P3(3, 4, 0)});
    EXPECT_TRUE(runUntil([&]() { return measuredDistances() == 1u; }));
}

// The corners are fixed as pixels before the first click, as for a user who has already chosen the
// spots. They land right only if the view neither moves nor changes size while the polygon is
// drawn.
TEST_F(MeasureRoadTest, ThePolygonsClicksLandWhereTheyWereAimedWhileItIsDrawn)
{
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window);
    ASSERT_NE(view, nullptr);
    QCustomDockWidget* group = nullptr;
    GeometryMaker* const armed = armPolygon(window, group);
    ASSERT_NE(armed, nullptr);
    GeometryMaker& maker = *armed;

    // Four corners low in the view, aimed at once where the view stands now; the pointer moves between them.
    QRect const aimed(view->mapTo(window, QPoint(0, 0)), view->size());
    int const w = view->width(), h = view->height();
    // In a view of 1000 by 600 pixels these are (300, 580), (700, 580), (700, 510) and (300, 510):
    // a flat rectangle close to the lower edge.
    std::vector<QPoint> const corners = {QPoint(w * 3 / 10, h - 20), QPoint(w * 7 / 10, h - 20),
                                         QPoint(w * 7 / 10, h - 90), QPoint(w * 3 / 10, h - 90)};
    std::uint32_t placed = 0;
    for (QPoint const& corner : corners)
    {
        // The pointer stops halfway between the middle of the view and the corner, so the tool
        // gets hover moves before the click. For the corner (300, 580) in 1000 by 600 that stop is
        // (400, 440).
        QTest::mouseMove(view, (corner + QPoint(w / 2, h / 2)) / 2);
        PumpFor(150);
        QTest::mouseMove(view, corner);
        PumpFor(150);
        // Measured after the moves and before the click, so a layout change caused by hovering is
        // reported at the corner where it happens.
        QRect const now(view->mapTo(window, QPoint(0, 0)), view->size());
        EXPECT_EQ(now, aimed) << "before corner " << placed + 1;
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, corner);
        PumpFor(200);
        EXPECT_EQ(maker.pointCount(), ++placed);
    }
    // Nothing opened over the view while it was drawn.
    QRect const on_screen(window->mapToGlobal(aimed.topLeft()), aimed.size());
    for (QWidget* const top : QApplication::topLevelWidgets())
    {
        if (top == window || !top->isVisible() || top->inherits("QMenu"))
            continue;
        EXPECT_FALSE(top->frameGeometry().intersects(on_screen))
            << top->metaObject()->className() << " " << top->windowTitle().toStdString();
    }
    // Ends the polygon by the Finish button, where other tests click the tool a second time; this
    // way must make the model too.
    QTest::mouseClick(ButtonTitled(group, "Finish", true), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&]() { return maker.createdModels().size() == 1u; }));
    Geometry const polygon = manager->model(maker.createdModels()[0]).getGeometry();
    ASSERT_TRUE(polygon.isValid());
    // Four clicks give four vertices, so the closing corner is not stored twice.
    EXPECT_EQ(polygon.vertexCount(), 4u);
}

// Checks the way back from a placed point to the screen after zooming: each corner is clicked at a
// pixel, and the point the maker stored is projected again and must appear at that pixel.
TEST_F(MeasureRoadTest, AfterTheWheelZoomsAwayThePolygonsCornersLandUnderThePointer)
{
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window);
    ASSERT_NE(view, nullptr);
    DynamicPointer<Camera> const camera = view->camera();
    // The grid follows the view, as it does in a new project: three notches away take it from 1 m to 10 m.
    camera->setLockedGridSpacing(std::numeric_limits<double>::quiet_NaN());
    QPointF const middle(view->width() / 2.0, view->height() / 2.0);
    for (int notch = 0; notch < 3; ++notch)
    {
        // An angle of 120 is one notch of a usual wheel in Qt, and the minus sign turns it towards
        // the user. The pixel delta stays empty, as with a plain mouse.
        QWheelEvent wheel(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers before it returns, so the event may live on the stack.
        QApplication::sendEvent(view, &wheel);
        PumpFor(50);
    }
    ASSERT_TRUE(runUntil([&]() { return camera->getGridSpacing() == 10.0; }));

    QCustomDockWidget* group = nullptr;
    GeometryMaker* const armed = armPolygon(window, group);
    ASSERT_NE(armed, nullptr);
    GeometryMaker& maker = *armed;
    // The docks the tool opens re-lay the window; the corners are aimed once the view keeps its size.
    ASSERT_TRUE(keepsItsSize(view));
    // Corners amid the 10 m grid's cells, each 5 m from the nearest crossing along both axes.
    std::uint32_t placed = 0;
    // Grid lines run at multiples of 10 m, so -5, 5 and 15 are each midway between two of them. A
    // corner pulled to a crossing would end up 5 m off on both axes.
    for (P3 const& aim : {P3(-5, -5, 0), P3(5, -5, 0), P3(15, 5, 0), P3(-5, 5, 0)})
    {
        QTest::mouseMove(view, (view->pixel(aim) + QPoint(view->width() / 2, view->height() / 2)) / 2);
        PumpFor(100);
        QTest::mouseMove(view, view->pixel(aim));
        PumpFor(100);
        // Aimed at the view's size as the click meets it: a dock may still re-lay the window after it.
        QSize const clicked_size = view->size();
        QPoint const corner = view->pixel(aim);
        SCOPED_TRACE(testing::Message() << "corner at " << corner.x() << "," << corner.y() << " in "
                                        << clicked_size.width() << "x" << clicked_size.height());
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, corner);
        ++placed;
        // Fatal, because the next line reads the placed point by this count.
        ASSERT_TRUE(runUntil([&]() { return maker.pointCount() == placed; }));
        // Projected with the size at the click, not the present one, so a layout change after the
        // click is not mistaken for a misplaced corner.
        QPoint const shown = view->pixel(maker.placedPoints()[placed - 1].location, clicked_size);
        // Horizontal and vertical differences are added, and two pixels are left for rounding. A
        // corner at (400, 300) shown at (401, 301) passes with 2; at (402, 301) it fails with 3.
        EXPECT_LE((shown - corner).manhattanLength(), 2) << "shown at " << shown.x() << "," << shown.y();
    }
    EXPECT_EQ(maker.pointCount(), 4u);
    QTest::mouseClick(ButtonTitled(group, "Finish", true), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&]() { return maker.createdModels().size() == 1u; }));
    EXPECT_EQ(manager->model(maker.createdModels()[0]).getGeometry().vertexCount(), 4u);
}

TEST_F(MeasureRoadTest, TheMeasureDockOpensAsWideAsItsFieldsNeedBesideAUsableView)
{
    // The panel's pages hold fields and tables in scroll areas, which ask for little room of their own.
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window);
    ASSERT_NE(view, nullptr);
    for (char const* tool : {"Distance", "Annotation"})
    {
        SCOPED_TRACE(tool);
        // Read anew for each tool. For the second one the dock is already open, so the limit is
        // half of what the view had just then.
        int const before = view->width();
        QTest::mouseClick(ButtonTitled(window, tool, true), Qt::LeftButton);
        DockWidget<MeasurementCommandsWidget>* const dock = qt->measureEditor();
        ASSERT_NE(dock, nullptr);
        ASSERT_TRUE(runUntil([&]() { return dock->isDockVisible(); }));
        PumpFor(200);
        MeasurementCommandsWidget* const panel = dock->widget();
        // A scroll bar on a page that is not open does not count as visible to the panel, so only
        // what the user would see is reported.
        for (QScrollBar* bar : panel->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(panel))
                ADD_FAILURE() << "a part scrolls sideways: "
                              << bar->parentWidget()->parentWidget()->objectName().toStdString() << " by "
                              << bar->maximum() << " px in a dock " << dock->width() << " px wide";
        // The view beside it keeps half of its room at the least.
        EXPECT_GE(view->width(), before / 2 - 10) << before;
    }
}

/// Whether a part of the Measure panel scrolls sideways, and by how much.
static std::string SidewaysParts(QWidget* panel)
{
    // An empty result means that nothing scrolls sideways. Otherwise the parts are joined into one
    // text, so a failed comparison names them all with the number of pixels each lacks. A bar that
    // is shown but has no range is left out.
    std::string found;
    for (QScrollBar* bar : panel->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(panel) && bar->maximum() > 0)
            found += bar->parentWidget()->parentWidget()->objectName().toStdString() + " by " +
                     std::to_string(bar->maximum()) + " px; ";
    return found;
}

// The dock is first placed with the distance page open and then switched to a page that was closed
// at that moment. Its width must follow the new page, though the dock itself is not opened again.
TEST_F(MeasureRoadTest, TheMeasureDockGrowsWhenAPageClosedAtItsPlacingOpens)
{
    MainWindow* window = nullptr;
    MouseView* const view = openMeasuring(window, QSize(1600, 1000));
    ASSERT_NE(view, nullptr);
    // Taken before the dock first opens, so the check at the end covers all the room it has taken,
    // at its placing and by its later growth.
    int const room = view->width();
    QTest::mouseClick(ButtonTitled(window, "Distance", true), Qt::LeftButton);
    DockWidget<MeasurementCommandsWidget>* const dock = qt->measureEditor();
    ASSERT_TRUE(runUntil([&]() { return dock->isDockVisible(); }));
    // A finished distance puts a row into the table, so the width is judged with content and not
    // with an empty page.
    clickAt(view, {P3(0, 0, 0), P3(3, 4, 0)});
    MeasurementCommandsWidget* const panel = dock->widget();
    auto* const distances = panel->findChild<DesignPropertyTable*>("distance_property_table");
    ASSERT_TRUE(runUntil([&]() { return distances->tableModel()->rowCount() == 1; }));
    PumpFor(300);
    EXPECT_EQ(SidewaysParts(panel), "") << "in a dock " << dock->width() << " px wide";
    QTest::mouseClick(ButtonTitled(window, "Distance", true), Qt::LeftButton);
    PumpFor(200);
    // Annotation shows the options page, closed when the dock was placed.
    QTest::mouseClick(ButtonTitled(window, "Annotation", true), Qt::LeftButton);
    auto* const toolbox = panel->findChild<QCustomToolBox*>("main_toolbox");
    // The width is judged only once the options page is the current one; until then the old page
    // would be measured.
    ASSERT_TRUE(runUntil([&]() { return toolbox->itemText(toolbox->currentIndex()) == "Measurement Options"; }));
    PumpFor(300);
    EXPECT_EQ(SidewaysParts(panel), "") << "in a dock " << dock->width() << " px wide";
    // With 1200 pixels at the start the view must keep at least 590, so the dock cannot grow at
    // the cost of a usable view.
    EXPECT_GE(view->width(), room / 2 - 10);
}
