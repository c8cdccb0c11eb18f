/*
 * Checks that a drop-down button and a panel of buttons show the same camera's direction and
 * projection, and that clicks on them become zoom or projection requests. A change of the camera
 * notifies both, which refresh through posted jobs, so the tests drain the event loop before they
 * read titles, icons and checked entries. Requests go to the camera when there is one, otherwise
 * to the camera manager as a viewport focus. Camera animations advance only when a test steps them
 * with times it chooses. The fixture's host widget owns the buttons and must go before the model
 * manager.
 */
#include "Base/Text/Translator.h"
#include "KALTO/Cameras/CameraLocationCombo.h"
#include "KALTO/Cameras/CameraLocationWidget.h"
#include "KALTO/Cameras/CameraPaneAccess.h"
#include "KALTO/Cameras/CameraViewDirection.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/TargetTestSupport.h"
#include "KALTO/tests/TestCameraPane.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
// Expected texts pass through the translator too, so comparisons with menu entries do not depend
// on the language in use.
QString Text(char const* english)
{
    return StringStream<QString>::fromString(_t(english).translation());
}

/// Runs the posted refresh and the job it posts in turn.
void Drain()
{
    // A change posts a refresh and the refresh posts a projection job; four rounds cover these
    // three steps with one to spare.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

/// The texts of the menu's checked entries, in menu order.
QStringList CheckedEntries(QMenu const* menu)
{
    QStringList checked;
    for (QAction* action : menu->actions())
        if (action->isChecked())
            checked.append(action->text());
    return checked;
}

/// The texts of the menu's entries without separators.
QStringList Entries(QMenu const* menu)
{
    QStringList texts;
    // A menu lists its separators as actions too, so positions in this list can differ from
    // positions in actions().
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

/// Turns the camera at once to look from the location, as a finished zoom does.
void SnapCamera(Camera const& camera, int location)
{
    // The empty id buffer gives the focus a direction without any objects to frame.
    AutoZoomFocus focus(static_cast<SnapLocation>(location), Buffer<UUID>());
    // Without animation the new location holds when this function returns, so no refreshMovement
    // step follows.
    focus.animate = false;
    camera.setAutoZoomFocus(focus);
}

/// Makes the camera's orthographic factor 1.0 or one half.
void SetFactor(Camera const& camera, double factor)
{
    // Any factor other than 1.0 gives one half, because the value itself is not passed on.
    if (factor == 1.0)
    {
        camera.setIsOrthographic(true);
        return;
    }
    // One half exists only on the way to orthographic. The animation lasts one second; the first
    // step starts it and the second comes 500'000'000 nanoseconds later, which leaves it exactly
    // half done.
    camera.addIsOrthographicAnimation(true, TimeSpan(1.0), true);
    Time const start = Time::SystemTime();
    camera.refreshMovement(start, nullptr, TimeSpan(0.0));
    camera.refreshMovement(Time(start.time() + 500'000'000ull), nullptr, TimeSpan(0.0));
}

/// Runs the camera's animations to their end: the first step starts them, the second ends them.
void FinishMovement(Camera const& camera, DesignObjectLookup* lookup)
{
    // The times are handed in, so nothing waits: the second step lies 10'000'000'000 nanoseconds,
    // ten seconds, after the first. The lookup goes along so that a zoom to objects can find them
    // by id.
    Time const start = Time::SystemTime();
    camera.refreshMovement(start, lookup, TimeSpan(0.0));
    camera.refreshMovement(Time(start.time() + 10'000'000'000ull), lookup, TimeSpan(0.0));
}

// The folder and the name are joined as they are, so KALTO_SCREENSHOT_DIR has to end with a
// separator. A picture that cannot be saved does not fail the test.
void SaveScreenshot(QWidget* widget, char const* name)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    widget->grab().save(QString(KALTO_SCREENSHOT_DIR) + name);
}

// Buttons made by newButton() are children of the host, so those a test leaves behind go in
// TearDown. A CameraLocationWidget has no such owner and is deleted by the test that makes it.
class CameraLocationTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        // The base class comes first because it makes the manager that the scene is added to.
        ModelManagerTest::SetUp();
        scene = addSettledScene("Site");
        host = std::make_unique<QWidget>();
        host->resize(400, 100);
    }

    void TearDown() override
    {
        // The buttons go while the manager they work with still exists, and the drain runs what
        // they had already posted before the base class takes the manager away.
        host.reset();
        Drain();
        ModelManagerTest::TearDown();
    }

    /// A model under the scene whose geometry holds the points, announced.
    Model addModelWithPoints(std::vector<Vector<3, double>> const& points)
    {
        Model model = Testing::AddModelWithPoints(*manager, scene, points);
        // Lets the announcement of the model arrive before the test selects or targets it.
        settle();
        return model;
    }

    // The fixed size leaves room for a click near the left edge to hit the main part of the button
    // and not its arrow.
    Button* newButton()
    {
        auto* button = new Button(host.get());
        button->resize(160, 40);
        return button;
    }

    Scene scene;
    std::unique_ptr<QWidget> host;
};
} // namespace

// The second argument separates the two users of the mapping. With true, 10 to 13 and 19 count as
// directions as well; with false they give none, while 4, 5, 14, 15, 17 and 18 mean the same for
// both.
TEST(CameraViewDirection, SnapLocationsMapToTheTwinsDirections)
{
    struct Row
    {
        // A plain number that is cast in the loop, so the table can also hold -1.
        int location;
        CameraViewDirection combo;
        CameraViewDirection widget;
        char const* compass_title;
        char const* relative_title;
        char const* icon;
    };
    using D = CameraViewDirection;
    Row const rows[] = {
        {4, D::top, D::top, "Top", "Top", "top_view"},
        {5, D::bottom, D::bottom, "Bottom", "Bottom", "bottom_view"},
        {10, D::front, D::none, "North", "Front", "front_view"},
        {14, D::front, D::front, "North", "Front", "front_view"},
        {19, D::front, D::none, "North", "Front", "front_view"},
        {11, D::back, D::none, "South", "Back", "rear_view"},
        {15, D::back, D::back, "South", "Back", "rear_view"},
        {12, D::right, D::none, "East", "Right", "right_view"},
        {18, D::right, D::right, "East", "Right", "right_view"},
        {13, D::left, D::none, "West", "Left", "left_view"},
        {17, D::left, D::left, "West", "Left", "left_view"},
        {6, D::none, D::none, "", "", "no_view"},
        {16, D::none, D::none, "", "", "no_view"},
        {25, D::none, D::none, "", "", "no_view"},
        {-1, D::none, D::none, "", "", "no_view"},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.location);
        SnapLocation const location = static_cast<SnapLocation>(row.location);
        EXPECT_EQ(CameraViewDirectionOf(location, true), row.combo);
        EXPECT_EQ(CameraViewDirectionOf(location, false), row.widget);
        // Titles and icon are looked up for the combo's direction only. The widget's direction is
        // either the same or none, and none has rows of its own.
        EXPECT_EQ(CameraViewDirectionTitle(row.combo, false).englishTranslation(), String(row.compass_title));
        EXPECT_EQ(CameraViewDirectionTitle(row.combo, true).englishTranslation(), String(row.relative_title));
        EXPECT_EQ(CameraViewDirectionIcon(row.combo), String(row.icon));
    }
    // The entries ask for compass locations by default, relative ones otherwise.
    EXPECT_EQ(CameraViewDirectionSnap(D::front, false), SnapLocation::NORTH);
    EXPECT_EQ(CameraViewDirectionSnap(D::right, false), SnapLocation::EAST);
    EXPECT_EQ(CameraViewDirectionSnap(D::left, true), SnapLocation::LEFT);
    // No direction is a valid request and maps to the undirected location.
    EXPECT_EQ(CameraViewDirectionSnap(D::none, true), SnapLocation::NO_DIRECTION);
}

// Thirteen locations with two projections give 26 cameras. Locations 10 and 14 show the difference
// between the twins: both title the button North, but only 14 checks the panel's Front button,
// index 4.
TEST_F(CameraLocationTest, BothTwinsMarkTheCamerasDirection)
{
    struct Row
    {
        int location;
        char const* title; // null: the projection's name
        char const* icon;
        int widget_button; // -1: none; layout order Top, Bottom, Left, Right, Front, Back
    };
    Row const rows[] = {
        {4, "Top", "top_view", 0},      {5, "Bottom", "bottom_view", 1}, {10, "North", "front_view", -1},
        {11, "South", "rear_view", -1}, {12, "East", "right_view", -1},  {13, "West", "left_view", -1},
        {14, "North", "front_view", 4}, {15, "South", "rear_view", 5},   {17, "West", "left_view", 2},
        {18, "East", "right_view", 3},  {19, "North", "front_view", -1}, {16, nullptr, "no_view", -1},
        {25, nullptr, "no_view", -1},
    };
    for (double const factor : {1.0, 0.5})
    {
        for (Row const& row : rows)
        {
            SCOPED_TRACE(testing::Message() << "location " << row.location << " factor " << factor);
            DynamicPointer<Camera> camera(new Camera());
            // The camera is turned before the combo and the widget exist, so this covers the state
            // they read when they are made, not their reaction to a later change.
            SnapCamera(*camera, row.location);
            SetFactor(*camera, factor);
            Button* button = newButton();
            auto* combo = new CameraLocationCombo(manager.get(), camera, button, true);
            CameraLocationWidget* widget = new CameraLocationWidget(manager.get(), camera);
            Drain();

            char const* projection = factor == 1.0 ? "Orthographic" : "Perspective";
            // Locations 16 and 25 have no title, so the button shows the projection instead:
            // Orthographic at factor 1.0 and Perspective at 0.5.
            char const* title = row.title != nullptr ? row.title : projection;
            EXPECT_EQ(button->title(), _t(title));
            EXPECT_EQ(button->iconName(), String(row.icon) + "+shadow+move");
            // The projection's entry is checked in each case and a direction joins it: location 4
            // at factor 1.0 gives Orthographic and Top.
            QStringList expected{Text(projection)};
            if (row.title != nullptr)
                expected.append(Text(row.title));
            QStringList checked = CheckedEntries(combo->menu());
            // Both lists are sorted because it matters which entries are checked, not where they
            // stand in the menu.
            checked.sort();
            expected.sort();
            EXPECT_EQ(checked, expected);

            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(widget->directionButton(i)->isChecked(), i == row.widget_button) << i;
            // A camera halfway between the projections counts as perspective; only the full factor
            // of 1.0 checks the orthographic button.
            EXPECT_EQ(widget->orthographicButton()->isChecked(), factor == 1.0);
            EXPECT_EQ(widget->perspectiveButton()->isChecked(), factor != 1.0);
            // The panel has no parent here, so the test deletes it. The combo needs no delete of
            // its own, as it ends with its button.
            delete widget;
            delete button;
        }
    }
}

// A burst of changes must not cost a refresh each. The worker's notifications are queued while
// this thread is not running its event loop, and the refreshes they ask for are merged into one.
TEST_F(CameraLocationTest, ManyNotificationsFromAnotherThreadGiveOneRefresh)
{
    DynamicPointer<Camera> camera(new Camera());
    Button* button = newButton();
    auto* combo = new CameraLocationCombo(manager.get(), camera, button, true);
    Drain();
    ASSERT_EQ(button->title(), _t("Perspective"));

    // Counts the jobs run on this thread: the change events reach the combo, the jobs other objects.
    struct Counter : QObject
    {
        QObject* combo = nullptr;
        int changes = 0;
        int jobs = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Jobs travel between objects as events in Qt's range for user types. Those sent to
            // the combo are counted apart from those sent to other objects, and the return value
            // of false lets each go on to its receiver.
            if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser)
                (watched == combo ? changes : jobs) += 1;
            return false;
        }
    } counter;
    counter.combo = combo;
    // A filter on the application sees the events of this thread's objects before they do, so
    // carriers the test cannot name are counted too.
    qApp->installEventFilter(&counter);
    std::thread worker(
        [&camera]
        {
            // Each step sets a different orientation, from 100 up to 10000, so each one is a real
            // change.
            for (int i = 0; i < 100; ++i)
                camera->setOrientation(Vector<3, double>(100.0 * (i + 1), -1000.0, 0.0));
        });
    // The join puts the snap to Top after the worker's last orientation, so Top is the state that
    // the single refresh has to show.
    worker.join();
    SnapCamera(*camera, 4);
    Drain();
    qApp->removeEventFilter(&counter);
    // The last change came on this thread and ran at once; the others were queued.
    EXPECT_EQ(counter.changes, 100);
    // One refresh and the projection job it posts.
    EXPECT_EQ(counter.jobs, 2);
    // The refresh reads the camera when it runs, so the title shows the last state and none from
    // the burst.
    EXPECT_EQ(button->title(), _t("Top"));
}

// Deletes the combo in the gap between posting a refresh and running it, when a job that kept a
// bare pointer to the combo would use freed memory.
TEST_F(CameraLocationTest, ADestroyedComboRunsNoRefresh)
{
    DynamicPointer<Camera> camera(new Camera());
    Button* button = newButton();
    new CameraLocationCombo(manager.get(), camera, button, true);
    Drain();
    // A change from another thread is queued and not handled at once, which leaves the refresh
    // pending for the delete below.
    std::thread([&camera] { camera->setOrientation(Vector<3, double>(1.0, 2.0, 0.0)); }).join();
    QCoreApplication::processEvents(); // the change: the refresh is posted
    delete button;
    int jobs_posted_after = 0;
    struct Counter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &jobs_posted_after;
    // Installed after the delete, so the change event that was already handled is not counted.
    qApp->installEventFilter(&counter);
    Drain();
    qApp->removeEventFilter(&counter);
    // The refresh's carrier arrives but runs nothing, so no projection job follows.
    EXPECT_EQ(jobs_posted_after, 1);
    // A change after the delete must find no listener of the combo left on the camera.
    camera->setOrientation(Vector<3, double>(5.0, 2.0, 0.0));
    Drain();
}

TEST_F(CameraLocationTest, ZoomToWithoutMenuGoesToTheSelection)
{
    // The middle between these corners is (1, 2, 3), which is the point the camera must look at in
    // the end.
    Model box = addModelWithPoints({{0.0, 0.0, 0.0}, {2.0, 4.0, 6.0}});
    manager->setSelected({box.uuid()});
    DynamicPointer<Camera> camera(new Camera());
    Button* button = newButton();
    auto* combo = new CameraLocationCombo(manager.get(), camera, button, false);
    Drain();
    EXPECT_EQ(combo->menu(), nullptr);
    EXPECT_EQ(button->title(), _t("Perspective"));
    // The click only starts an animation; the camera arrives when FinishMovement steps it to its
    // end.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(camera->isAnimating());
    FinishMovement(*camera, manager.get());
    Vector<3, double> const lookat = camera->getLookat();
    EXPECT_NEAR(lookat[0], 1.0, 1e-9);
    EXPECT_NEAR(lookat[1], 2.0, 1e-9);
    EXPECT_NEAR(lookat[2], 3.0, 1e-9);
    // A zoom without a direction leaves the camera undirected.
    EXPECT_EQ(camera->currentSnapLocation(), SnapLocation::NO_DIRECTION);

    // Without a camera the request goes to the views, with snap 25 and the selection.
    Button* second = newButton();
    // Made without a camera, so the same click ends in the camera manager's viewport focus.
    new CameraLocationCombo(manager.get(), second, false);
    QTest::mouseClick(second, Qt::LeftButton);
    AutoZoomFocus const focus = manager->cameraManager().viewportFocus();
    EXPECT_EQ(focus, AutoZoomFocus(Buffer<UUID>{box.uuid()}));
    EXPECT_EQ(focus.snap_location, SnapLocation::NO_DIRECTION);
}

TEST_F(CameraLocationTest, TheMenuOpensOnAnyClickUntilThereIsATarget)
{
    Model box = addModelWithPoints({{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}});
    Model other = addModelWithPoints({{5.0, 5.0, 5.0}, {6.0, 6.0, 6.0}});
    // The selection differs from the later target, so the ids in the focus tell which of the two a
    // click used.
    manager->setSelected({other.uuid()});
    Button* button = newButton();
    host->show();
    auto* combo = new CameraLocationCombo(manager.get(), button, true);
    // Without a camera: the six directions only.
    EXPECT_EQ(Entries(combo->menu()),
              (QStringList{Text("Top"), Text("Bottom"), Text("North"), Text("South"), Text("West"), Text("East")}));
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

    // Any click opens the menu; Top chosen with keys asks for snap 4.
    bool opened = false;
    // The menu runs an event loop of its own inside the click, and mouseClick returns only when
    // the menu closes. The timer is therefore started first; it fires inside that loop, and
    // choosing an entry closes the menu.
    QTimer::singleShot(0,
                       [&]
                       {
                           opened = combo->menu()->isVisible();
                           QTest::keyClick(combo->menu(), Qt::Key_Down);
                           QTest::keyClick(combo->menu(), Qt::Key_Return);
                       });
    // Five pixels from the left edge is the main part of the button. The same spot is clicked
    // again below, where it must no longer open the menu.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    Drain();
    EXPECT_TRUE(opened);
    AutoZoomFocus focus = manager->cameraManager().viewportFocus();
    EXPECT_EQ(focus.snap_location, SnapLocation::TOP);
    EXPECT_EQ(focus.ids, Buffer<UUID>{other.uuid()});
    SaveScreenshot(combo->menu(), "camera_location_menu.png");

    // With a target the main part zooms to it and the arrow keeps the menu.
    combo->setTarget(manager->getQTObject(box.uuid()));
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_TRUE(button->isEnabled());
    opened = false;
    // If the menu did open, closing it here lets the click return, so the test fails on the flag
    // and does not hang.
    QTimer::singleShot(0,
                       [&]
                       {
                           opened = combo->menu()->isVisible();
                           combo->menu()->close();
                       });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    Drain();
    EXPECT_FALSE(opened);
    focus = manager->cameraManager().viewportFocus();
    // The focus names the target, although another model is still selected.
    EXPECT_EQ(focus, AutoZoomFocus(Buffer<UUID>{box.uuid()}));

    // Losing the last target brings the instant popup back.
    combo->clearTargets();
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    host->hide();
}

TEST_F(CameraLocationTest, ACameraBringsProjectionEntriesAndSettings)
{
    Button* button = newButton();
    auto* combo = new CameraLocationCombo(manager.get(), button, true);
    QMenu* first = combo->menu();
    DynamicPointer<Camera> camera(new Camera());
    // The camera arrives after the menu was built for none, so the menu has to gain the two
    // projections before the six directions and Settings after them, nine entries in all.
    combo->setCamera(camera);
    Drain();
    EXPECT_EQ(Entries(combo->menu()),
              (QStringList{Text("Perspective"), Text("Orthographic"), Text("Top"), Text("Bottom"), Text("North"),
                           Text("South"), Text("West"), Text("East"), Text("Settings")}));
    EXPECT_NE(combo->menu(), nullptr);
    (void)first;
    // Orthographic from the menu asks the camera and animates to it.
    combo->menu()->actions()[1]->trigger();
    EXPECT_TRUE(camera->orthographicRequest());
    EXPECT_TRUE(camera->isAnimating());

    // Settings opens the camera's properties; the combo's own request signal stays silent.
    QSignalSpy properties(manager.get(), &QTModelManager::onShowPropertiesRequested);
    QSignalSpy requests(combo, &CameraLocationCombo::requestSettingsSignal);
    // Settings has to stay the last action for this to find it.
    combo->menu()->actions().last()->trigger();
    ASSERT_EQ(properties.count(), 1);
    EXPECT_EQ(properties.at(0).at(0).value<UUID>(), camera->uuid());
    EXPECT_EQ(requests.count(), 0);

    // An empty pointer takes the camera away and with it the three extra entries.
    combo->setCamera(DynamicPointer<Camera>());
    EXPECT_EQ(Entries(combo->menu()).size(), 6);
    // The old camera is not followed any more.
    EXPECT_EQ(camera->orientationResource().listenerCount(), 0u);
    EXPECT_EQ(camera->orthographicResource().listenerCount(), 0u);
}

// The twins differ for a target with a position but no size: the combo can still zoom to it, while
// the panel is switched off.
TEST_F(CameraLocationTest, APointTargetKeepsTheComboButNotThePanel)
{
    // One point gives bounds whose corners coincide at (3, 3, 3).
    Model point = addModelWithPoints({{3.0, 3.0, 3.0}});
    DynamicPointer<QTDesignObject> handle = manager->getQTObject(point.uuid());
    Button* button = newButton();
    auto* combo = new CameraLocationCombo(manager.get(), button, true);
    CameraLocationWidget* widget = new CameraLocationWidget(manager.get());
    combo->setTarget(handle);
    widget->setTarget(handle);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(widget->widget()->isEnabled());

    // A target without extent at all disables both.
    Model empty = scene.createChild();
    manager->addModel(empty);
    settle();
    combo->setTarget(manager->getQTObject(empty.uuid()));
    widget->setTarget(manager->getQTObject(empty.uuid()));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(widget->widget()->isEnabled());
    // Removing a target leaves the enabling alone; an update without targets enables again.
    combo->clearTargets();
    widget->clearTargets();
    EXPECT_FALSE(button->isEnabled());
    // Called directly with a null id, as no target is left whose change could trigger the update.
    combo->onTargetUpdated(UUID());
    widget->onTargetUpdated(UUID());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(widget->widget()->isEnabled());
    delete widget;
}

TEST_F(CameraLocationTest, ThePanelSwitchesProjectionAndZoomsWithRelativeLocations)
{
    Model box = addModelWithPoints({{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}});
    manager->setSelected({box.uuid()});
    DynamicPointer<Camera> camera(new Camera());
    CameraLocationWidget* widget = new CameraLocationWidget(manager.get(), camera);
    Drain();
    EXPECT_EQ(widget->camera().get(), camera.get());
    EXPECT_TRUE(widget->perspectiveButton()->isChecked());
    widget->widget()->resize(600, 80);
    widget->widget()->show();
    SaveScreenshot(widget->widget(), "camera_location_panel.png");

    // The click needs a window that is really on screen, so the test waits for it here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget->widget()));
    // On the indicator: a radio button answers only on its indicator and text.
    QTest::mouseClick(widget->orthographicButton(), Qt::LeftButton, {},
                      QPoint(8, widget->orthographicButton()->height() / 2));
    EXPECT_TRUE(camera->orthographicRequest());
    EXPECT_TRUE(camera->isAnimating());
    // The pair switches with the click, before the animation has moved the camera all the way.
    EXPECT_FALSE(widget->perspectiveButton()->isChecked());

    // Back (layout index 5) asks for snap 15 on the camera.
    QTest::mouseClick(widget->directionButton(5), Qt::LeftButton);
    // One run to the end finishes the projection change together with the turn.
    FinishMovement(*camera, manager.get());
    EXPECT_EQ(camera->currentSnapLocation(), SnapLocation::BACK);
    Drain();
    EXPECT_TRUE(widget->directionButton(5)->isChecked());
    EXPECT_TRUE(widget->orthographicButton()->isChecked());
    widget->widget()->hide();

    // Without a camera pane the widget has no camera of its own once it leaves this one.
    widget->setCamera(DynamicPointer<Camera>());
    EXPECT_FALSE(widget->camera());
    EXPECT_EQ(camera->orientationResource().listenerCount(), 0u);
    delete widget;
}

// The panel can be moved into another parent and die with it. The object that drives it has to
// stop following the camera and then delete itself.
TEST_F(CameraLocationTest, TheWidgetEndsWithItsPanel)
{
    DynamicPointer<Camera> camera(new Camera());
    // The guarded pointer becomes null when the widget is destroyed, which is how the test sees
    // its end.
    QPointer<CameraLocationWidget> widget = new CameraLocationWidget(manager.get(), camera);
    QWidget* ribbon = new QWidget();
    widget->widget()->setParent(ribbon);
    delete ribbon;
    // A change now must not reach the deleted buttons.
    camera->setOrientation(Vector<3, double>(10.0, -200.0, 0.0));
    // Processing events outside a running event loop leaves deferred deletions pending, so Drain()
    // would not be enough and they are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Drain();
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(camera->orientationResource().listenerCount(), 0u);
}

TEST_F(CameraLocationTest, TheCameraPaneIsReachedByItsQtNames)
{
    // No main window manager: no pane, and the widget has no automatic camera.
    EXPECT_EQ(MainWindowManagerOf(manager.get()), nullptr);
    EXPECT_EQ(CameraPaneOf(manager.get()), nullptr);
    CameraLocationWidget* widget = new CameraLocationWidget(manager.get());
    // Without a pane this changes nothing and leaves the widget without a camera.
    widget->setupAutoCamera();
    EXPECT_FALSE(widget->camera());
    delete widget;

    // The active view's camera comes from the pane's viewport-manager part.
    Testing::TestCameraPane pane;
    UUID const camera = UUID::CreateUUID();
    pane.activate(camera);
    EXPECT_EQ(ActiveViewportOf(&pane), camera);
    QWidget plain;
    // A widget without the viewport-manager part gives the null id, just as a null pointer does.
    EXPECT_EQ(ActiveViewportOf(&plain), UUID());
    EXPECT_EQ(ActiveViewportOf(nullptr), UUID());
}
