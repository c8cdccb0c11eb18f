// The camera pane with views made by a factory of plain test views, each with a camera toolbar.
#include "KALTO/Cameras/CameraPane.h"

#include "Base/Threads/RLock.h"
#include "Base/Time/Time.h"
#include "KALTO/Cameras/CameraToolbar.h"
#include "KALTO/tests/RecordingManagerTestSupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/CustomDockButton.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Docks/Toolbar.h"
#include "ScenePanels/Cameras/CameraView.h"
#include "ScenePanels/Viewports/ViewportFactory.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

using namespace KALTO;
using KALTO::Testing::ColorWidgetsTest;

namespace
{
/// A view that draws nothing; its toolbar is a camera toolbar, lent to the pane while the view is active.
class ToolbarView : public CameraView
{
  public:
    ToolbarView(DynamicPointer<Camera> camera, QTModelManager* manager) : m_camera(std::move(camera))
    {
        // Counts over the whole run, not per test, so titles tell views apart but their numbers
        // depend on what ran before.
        static int made = 0;
        setWindowTitle(QStringLiteral("Camera %1").arg(++made));
        setMinimumSize(40, 30);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the free height and keeps the toolbar at the bottom edge.
        box->addStretch(1);
        m_toolbar = new CameraToolbar(this);
        m_toolbar->setManager(manager);
        m_toolbar->setCamera(m_camera);
        box->addWidget(m_toolbar);
        // The fill gives the otherwise empty view a visible area in the saved pictures.
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }
    // A lent toolbar is a child of another widget, so Qt would not delete it along with this view.
    // If its holder was destroyed first, the guarded pointer is already null and nothing is
    // deleted twice.
    ~ToolbarView() override
    {
        // A toolbar the pane still holds goes with its view.
        if (m_toolbar && m_toolbar->parent() != this)
            delete m_toolbar.data();
    }
    void updateView() override {}
    void setTouchTheme(bool touch) override
    {
        touch_theme = touch;
        if (m_toolbar)
            m_toolbar->setTouchTheme(touch);
    }
    void setSwapMode(SwapMode) override {}
    // A view without a camera answers with the null id.
    [[nodiscard]] UUID id() const override { return m_camera ? m_camera->uuid() : UUID(); }
    DynamicPointer<Camera> camera() override { return m_camera; }
    [[nodiscard]] ConstPointer<Camera> camera() const override { return ConstPointer<Camera>(m_camera); }
    void addWidget(QPointer<QWidget> const& widget) override
    {
        if (m_toolbar)
            m_toolbar->addWidgetLeft(widget);
    }
    void removeWidget(QPointer<QWidget> const& widget) override
    {
        if (m_toolbar)
            m_toolbar->removeWidget(widget);
    }
    // Takes a lent toolbar back: adding it to the layout also makes this view its parent again. A
    // toolbar that is already here is left alone, so repeated calls do no harm. The cast holds
    // because the constructor installs a vertical layout.
    void resetToolRibbon() override
    {
        if (m_toolbar && m_toolbar->parent() != this)
            static_cast<QVBoxLayout*>(layout())->addWidget(m_toolbar);
    }
    void showToolRibbon(bool show) override
    {
        if (m_toolbar)
            m_toolbar->setVisible(show);
    }
    // Null once the toolbar has been destroyed.
    [[nodiscard]] QWidget* cameraToolbar() override { return m_toolbar.data(); }

    // Keeps the last theme the pane asked for, so tests can see that the request reached the view.
    bool touch_theme = false;

  private:
    DynamicPointer<Camera> m_camera;
    // Guarded because the toolbar can be destroyed away from this view while it is lent.
    QPointer<CameraToolbar> m_toolbar;
};

/// Makes toolbar views while switched on; the registry never shrinks, so it stays registered, off between
/// the tests of this file.
class ToolbarViewFactory : public ViewportFactory
{
  public:
    CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup* scene, bool,
                                 QWidget*) override
    {
        // The manager arrives as the lookup it implements. The cast gives null for any other
        // lookup, and the toolbar is then set up without a manager.
        return new ToolbarView(camera, dynamic_cast<QTModelManager*>(scene));
    }
    [[nodiscard]] bool canCreateCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup*) override
    {
        // While off, the factory refuses each camera and so stays out of the way in the registry.
        return on && camera;
    }
    static ToolbarViewFactory& Instance()
    {
        // The static local runs the registration once, at first use. The factory is not deleted,
        // since the registry keeps pointing to it.
        static ToolbarViewFactory* factory = []()
        {
            auto* made = new ToolbarViewFactory;
            ViewportFactory::AddFactory(made);
            return made;
        }();
        return *factory;
    }
    // SetUp turns this on and TearDown turns it off.
    bool on = false;
};

using Dock = ViewportManager::Dock;
using DockPointer = ViewportManager::DockPointer;

// Places in the helpers count from 1, as in the docking rules. They look up the camera of a place
// in the pane's current layout on each call, so their answers move with swaps and removals; a test
// that needs the old view afterwards keeps the id or the dock.
class CameraPaneTest : public ColorWidgetsTest
{
  protected:
    void SetUp() override
    {
        ColorWidgetsTest::SetUp();
        // On before any layout, as a pane without a working factory makes cameras but no views.
        ToolbarViewFactory::Instance().on = true;
        pane = std::make_unique<CameraPane>(nullptr, manager.get(), nullptr);
        pane->resize(900, 600);
    }
    void TearDown() override
    {
        // The pane and its views go first, while the manager and its cameras still exist.
        pane.reset();
        ToolbarViewFactory::Instance().on = false;
        // Sends the deletions that were only scheduled, so that no view is left when the manager
        // goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ColorWidgetsTest::TearDown();
    }
    /// Lays out views for new cameras in the slots.
    void layOut(ViewportLayoutTheme theme, unsigned count)
    {
        ViewportLayout layout;
        layout.theme = theme;
        // A default format names no camera, so the pane makes one for each slot and puts its id in
        // the current layout, where cameraAt() finds it.
        for (unsigned i = 0; i < count; ++i)
            layout.formats.add(ViewportFormat());
        Buffer<DockPointer> removed;
        pane->layoutViews(layout, manager.get(), removed);
    }
    // Place 2 reads formats[1]. The place must lie between 1 and the number of formats, as 0 would
    // wrap to a huge index.
    [[nodiscard]] UUID cameraAt(unsigned place) const { return pane->currentLayout().formats[place - 1].camera; }
    [[nodiscard]] Dock* dockAt(unsigned place) const { return pane->viewport(cameraAt(place)); }
    [[nodiscard]] SectionWidget* sectionAt(unsigned place) const { return dockAt(place)->section(); }
    [[nodiscard]] ToolbarView* viewAt(unsigned place) const
    {
        // The cast is unchecked and relies on the views coming from ToolbarViewFactory.
        return static_cast<ToolbarView*>(dockAt(place)->widget());
    }
    [[nodiscard]] bool activeFlag(UUID const& camera) const
    {
        return manager->getCamera(camera)->getProperty<bool>(DesignProperty::ACTIVE_CAMERA);
    }
    DynamicPointer<MouseController> controllerOf(UUID const& camera)
    {
        return manager->cameraManager().mouseController(camera);
    }
    /// Clicks the last tab of the first view's section ("+ Add View") and runs the posted addition.
    void clickAddView()
    {
        // Works only with the touch theme, where the views share one section and the extra tab
        // comes last.
        QTabBar* tabs = sectionAt(1)->tabBar();
        // A failed assertion leaves this helper only; the calling test goes on.
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tabs->count() - 1).center());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<CameraPane> pane;
};
} // namespace

TEST_F(CameraPaneTest, DesktopLayoutsPlaceEachViewByItsPlace)
{
    struct Case
    {
        // The area expected for the second view is read from two views up, so its value in the
        // ONE_PANEL row has no effect.
        ViewportLayoutTheme theme;
        unsigned views;
        DropArea second;
    } const cases[] = {{ONE_PANEL, 1, e_right_half},         {TWO_PANELS, 2, e_right_half},
                       {THREE_PANELS_RIGHT, 3, e_left_half}, {THREE_PANELS_LEFT, 3, e_right_half},
                       {FOUR_PANELS, 4, e_right_half},       {FOUR_PANELS, 5, e_right_half}};
    for (Case const& c : cases)
    {
        // The last digit is the number of views and the digits before it are the theme.
        SCOPED_TRACE(int(c.theme) * 10 + int(c.views));
        // The new pane is built before the old one is destroyed, so for a moment both work with
        // the same manager.
        pane = std::make_unique<CameraPane>(nullptr, manager.get(), nullptr);
        // Listens before the layout, so it can show that several views still announce the theme
        // only once.
        QSignalSpy themes(pane.get(), &CameraPane::cameraThemeChanged);
        layOut(c.theme, c.views);
        ASSERT_EQ(pane->views().size(), c.views);
        ASSERT_EQ(themes.size(), 1);
        EXPECT_EQ(themes[0][0].value<ViewportLayoutTheme>(), c.theme);
        EXPECT_EQ(pane->cameraTheme(), c.theme);
        EXPECT_TRUE(pane->sharedToolbar());
        for (unsigned place = 1; place <= c.views; ++place)
        {
            SCOPED_TRACE(place);
            ASSERT_TRUE(dockAt(place)->isDocked());
            EXPECT_EQ(dockAt(place)->container(), pane->container());
            EXPECT_FALSE(dockAt(place)->isClosable());
            EXPECT_FALSE(dockAt(place)->isMoveable());
        }
        if (c.views >= 2)
        {
            EXPECT_EQ(sectionAt(2)->area, c.second);
            // Compared for two views only: a third view docks against the second and then shares
            // the second view's parent.
            if (c.views == 2)
            {
                EXPECT_EQ(sectionAt(2)->parentWidget(), sectionAt(1)->parentWidget());
            }
        }
        if (c.views >= 3)
        {
            // Against the second view.
            EXPECT_EQ(sectionAt(3)->area, e_bottom_half);
            EXPECT_EQ(sectionAt(3)->parentWidget(), sectionAt(2)->parentWidget());
        }
        if (c.views >= 4)
        {
            // Against the first view.
            EXPECT_EQ(sectionAt(4)->area, e_bottom_half);
            EXPECT_EQ(sectionAt(4)->parentWidget(), sectionAt(1)->parentWidget());
        }
        if (c.views >= 5)
        {
            // A tab beside one of the four panels, in the pane.
            EXPECT_NE(sectionAt(5)->area, e_floating);
            // Which of the four panels takes the fifth view is left open; it only has to be one of
            // them.
            bool beside_a_panel = false;
            for (unsigned place = 1; place < 5; ++place)
                beside_a_panel = beside_a_panel || sectionAt(5) == sectionAt(place);
            EXPECT_TRUE(beside_a_panel);
            EXPECT_EQ(dockAt(5)->window(), pane->window());
        }
        // The first view is active: its toolbar lives in the shared strip.
        EXPECT_EQ(pane->activeViewport(), cameraAt(1));
        EXPECT_TRUE(pane->toolbar()->contains(viewAt(1)->cameraToolbar()));
        EXPECT_TRUE(dockAt(1)->isHighlighted());
        // The manager's copy of the layout has to match the pane's own, camera ids included.
        EXPECT_EQ(manager->cameraManager().layout(), pane->currentLayout());
        // Exactly one camera carries the active flag, the one in place 1.
        for (unsigned place = 1; place <= c.views; ++place)
            EXPECT_EQ(activeFlag(cameraAt(place)), place == 1);
    }
}

TEST_F(CameraPaneTest, TouchThemeStacksViewsAndOffersAnAddViewTab)
{
    // Set before the layout, so the views are stacked from the start.
    pane->setTouchTheme(true);
    layOut(FOUR_PANELS, 4);
    ASSERT_EQ(pane->views().size(), 4u);
    EXPECT_FALSE(pane->sharedToolbar());
    EXPECT_TRUE(pane->toolbar()->isHidden());
    SectionWidget* section = sectionAt(1);
    ASSERT_NE(section, nullptr);
    for (unsigned place = 1; place <= 4; ++place)
    {
        EXPECT_EQ(sectionAt(place), section);
        EXPECT_TRUE(viewAt(place)->touch_theme);
        // Each view keeps its own toolbar.
        EXPECT_EQ(viewAt(place)->cameraToolbar()->parent(), viewAt(place));
        EXPECT_TRUE(dockAt(place)->isClosable());
    }
    // Four views and the tab for adding one make five.
    EXPECT_EQ(section->count(), 5);
    EXPECT_EQ(section->item(section->count() - 1), pane->addCameraButton());
    EXPECT_EQ(pane->addCameraButton()->iconID(), String("plus"));
    // With one view in front at a time, the active one needs no highlight.
    EXPECT_FALSE(dockAt(1)->isHighlighted());

    // Down to one view: the last user camera cannot be closed and the tab goes with the last but one.
    for (unsigned place = 4; place >= 3; --place)
    {
        manager->deleteObject(cameraAt(place));
        // The pane hears of the deletion through events, so its views are counted after they have
        // run.
        settle();
    }
    EXPECT_EQ(pane->views().size(), 2u);
    EXPECT_TRUE(pane->addCameraButton()->isDocked());
    manager->deleteObject(cameraAt(2));
    settle();
    ASSERT_EQ(pane->views().size(), 1u);
    EXPECT_EQ(pane->currentLayout().formats.size(), 1u);
    EXPECT_FALSE(dockAt(1)->isClosable());
    EXPECT_FALSE(pane->addCameraButton()->isDocked());
}

TEST_F(CameraPaneTest, AddViewTabGrowsTheThemeUpToFourPanels)
{
    // The pane has to be visible for its tab bar to have real positions to click.
    pane->show();
    pane->setTouchTheme(true);
    layOut(TWO_PANELS, 2);
    clickAddView();
    // One step up from TWO_PANELS, matching the three views.
    EXPECT_EQ(pane->cameraTheme(), THREE_PANELS_RIGHT);
    ASSERT_EQ(pane->views().size(), 3u);
    EXPECT_EQ(pane->currentLayout().formats[2].input_mode, 8u);
    EXPECT_EQ(sectionAt(3), sectionAt(1));
    SectionWidget* section = sectionAt(1);
    EXPECT_EQ(section->item(section->count() - 1), pane->addCameraButton());

    // Starts again at the largest theme: the fifth view comes as a further tab and the theme stays
    // FOUR_PANELS.
    pane = std::make_unique<CameraPane>(nullptr, manager.get(), nullptr);
    pane->resize(900, 600);
    pane->show();
    pane->setTouchTheme(true);
    layOut(FOUR_PANELS, 4);
    clickAddView();
    EXPECT_EQ(pane->cameraTheme(), FOUR_PANELS);
    EXPECT_EQ(pane->views().size(), 5u);
}

TEST_F(CameraPaneTest, SelectingMovesTheToolbarAndWidgetsAndWritesTheActiveFlagOnlyOnAChange)
{
    layOut(TWO_PANELS, 2);
    // Guarded, because the label moves between toolbars owned by others.
    QPointer<QWidget> follower = new QLabel(QStringLiteral("follows"));
    pane->addWidget(follower);
    EXPECT_TRUE(viewAt(1)->cameraToolbar()->isAncestorOf(follower));

    QSignalSpy changed(pane.get(), &CameraPane::activeCameraChangedSignal);
    // The first view is already active, so selecting it again must announce nothing.
    pane->setSelectedCamera(cameraAt(1));
    EXPECT_EQ(changed.size(), 0);

    // A camera already flagged active keeps its stamp.
    DynamicPointer<Camera> second = manager->getCamera(cameraAt(2));
    // The flag is set behind the pane's back. If the pane wrote it again the modified time would
    // move, so an equal stamp shows that the write was skipped.
    second->setProperty(DesignProperty::ACTIVE_CAMERA, true);
    Time const stamp = second->getModifiedTime();
    pane->setSelectedCamera(cameraAt(2));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(second->getModifiedTime(), stamp);
    EXPECT_FALSE(activeFlag(cameraAt(1)));
    EXPECT_TRUE(viewAt(2)->cameraToolbar()->isAncestorOf(follower));
    EXPECT_TRUE(pane->toolbar()->contains(viewAt(2)->cameraToolbar()));
    EXPECT_FALSE(pane->toolbar()->contains(viewAt(1)->cameraToolbar()));
    EXPECT_TRUE(dockAt(2)->isHighlighted());
    EXPECT_FALSE(dockAt(1)->isHighlighted());

    // A camera without a view leaves none active.
    pane->setSelectedCamera(UUID::CreateUUID());
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(pane->activeViewport(), UUID());
    // The camera that was active loses its flag although no other takes over.
    EXPECT_FALSE(activeFlag(cameraAt(2)));

    // Once removed, the label no longer travels with the selection and belongs to the test, which
    // deletes it.
    pane->removeWidget(follower);
    pane->setSelectedCamera(cameraAt(1));
    EXPECT_FALSE(viewAt(1)->cameraToolbar()->isAncestorOf(follower));
    delete follower.data();
}

// Another thread holds the read lock while this one selects a camera. The selection has to wait
// for that lock, so the reader must still see the old flag at the end of its hold.
TEST_F(CameraPaneTest, TheActiveFlagIsWrittenUnderTheWriteLock)
{
    layOut(TWO_PANELS, 2);
    UUID const second = cameraAt(2);
    std::atomic<bool> held{false};
    // Starts as true, the failing value, so the test passes only if the reader really saw the flag
    // unset. A plain bool is enough, as it is read after the join.
    bool seen_while_held = true;
    std::thread reader(
        [&]()
        {
            RLock const lock(manager->lockPtr());
            held = true;
            // Gives this thread 150 milliseconds to reach the selection. A write that ignored the
            // lock would land in that time and be seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            seen_while_held = manager->getCamera(second)->getProperty<bool>(DesignProperty::ACTIVE_CAMERA);
        });
    // The selection starts only when the reader has the lock; without this wait the write could
    // come first.
    while (!held)
        std::this_thread::yield();
    pane->setSelectedCamera(second);
    reader.join();
    EXPECT_FALSE(seen_while_held);
    EXPECT_TRUE(activeFlag(second));
}

TEST_F(CameraPaneTest, ListenersFollowSelectionAndActivation)
{
    layOut(TWO_PANELS, 2);
    UUID const first = cameraAt(1);
    UUID const second = cameraAt(2);
    EXPECT_TRUE(pane->hasListeners(first));
    EXPECT_TRUE(pane->hasListeners(second));

    // A selection in another view shows its text on the active view's toolbar.
    controllerOf(second)->setSelectionText("Pole 7");
    controllerOf(second)->incrementSelection();
    QCoreApplication::processEvents();
    EXPECT_EQ(controllerOf(first)->selectionText(), String("Pole 7"));
    auto* label = viewAt(1)->cameraToolbar()->findChild<QLabel*>("mouse_selection_label");
    EXPECT_EQ(label->text(), QStringLiteral("Pole 7"));

    // Working in a view makes it the active one and the selected camera.
    controllerOf(second)->incrementActivation();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->activeViewport(), second);
    ASSERT_TRUE(manager->cameraManager().selectedCamera());
    EXPECT_EQ(manager->cameraManager().selectedCamera()->uuid(), second);

    // A removed view's listeners go.
    Dock* dock = dockAt(1);
    EXPECT_TRUE(pane->removeCamera(first));
    EXPECT_FALSE(pane->hasListeners(first));
    EXPECT_FALSE(dock->isDocked());
    // A second removal finds nothing and reports false.
    EXPECT_FALSE(pane->removeCamera(first));
    EXPECT_EQ(pane->activeViewport(), second);
    // Removing a camera undocks its view without deleting it, so the dock is left to the test.
    delete dock;
}

TEST_F(CameraPaneTest, SwapsExchangeOrHandOverPlaces)
{
    layOut(TWO_PANELS, 2);
    UUID const first = cameraAt(1);
    UUID const second = cameraAt(2);
    QSignalSpy changed(pane.get(), &CameraPane::activeCameraChangedSignal);
    // The cameras change places, but the first one stays active in place 2. Since the active
    // camera is the same, nothing is announced.
    pane->onViewsSwapped(dockAt(1), dockAt(2));
    EXPECT_EQ(cameraAt(1), second);
    EXPECT_EQ(cameraAt(2), first);
    EXPECT_EQ(pane->activeViewport(), first);
    EXPECT_EQ(changed.size(), 0);
    // Swapping a view with itself leaves the places as they were.
    pane->onViewsSwapped(dockAt(1), dockAt(1));
    EXPECT_EQ(cameraAt(1), second);

    // A view outside the layout takes the active view's place.
    DynamicPointer<Camera> outside = manager->createCamera(ViewportFormat());
    manager->addCamera(outside);
    // This view is made directly and not by a layout, so its camera has no place yet.
    QPointer<Dock> extra = pane->createView(outside, manager.get());
    ASSERT_TRUE(extra);
    Dock* active = pane->viewport(first);
    // The first camera sits in place 2 since the exchange above, so that is the place the newcomer
    // takes over.
    pane->onViewsSwapped(active, extra.data());
    EXPECT_EQ(cameraAt(2), outside->uuid());
    EXPECT_EQ(pane->activeViewport(), outside->uuid());
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(pane->hasViewport(first));
    EXPECT_FALSE(pane->hasListeners(first));
    EXPECT_TRUE(pane->hasListeners(outside->uuid()));
    EXPECT_TRUE(activeFlag(outside->uuid()));
    EXPECT_FALSE(activeFlag(first));
    EXPECT_TRUE(pane->toolbar()->contains(static_cast<CameraView*>(extra->widget())->cameraToolbar()));
    // The view that left has its toolbar back.
    EXPECT_EQ(static_cast<CameraView*>(active->widget())->cameraToolbar()->parent(), active->widget());
    // The dock that left the layout is not deleted by the swap, so the test does it.
    delete active;
    delete extra.data();
}

TEST_F(CameraPaneTest, ClearingEmptiesThePaneAndTheNextLayoutRebuilds)
{
    layOut(TWO_PANELS, 2);
    UUID const first = cameraAt(1);
    QPointer<Dock> dock = dockAt(1);
    QPointer<QWidget> follower = new QLabel(QStringLiteral("follows"));
    pane->addWidget(follower);
    // Called directly here; the signal from the manager is tried at the end of the test.
    pane->onClearAllSlot();
    EXPECT_TRUE(pane->views().isEmpty());
    EXPECT_EQ(pane->activeViewport(), UUID());
    EXPECT_EQ(pane->currentLayout(), ViewportLayout());
    // Only the views go: the cameras' selection and activation listeners stay.
    EXPECT_EQ(pane->listenerCount(), 4u);
    EXPECT_TRUE(pane->hasListeners(first));
    // Clearing deletes the docks, unlike removeCamera, which leaves them to the caller.
    EXPECT_FALSE(dock);
    // The widgets lent to the active view outlive it.
    EXPECT_TRUE(follower);

    // A cleared camera's activation finds no view to make active.
    controllerOf(first)->incrementActivation();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->activeViewport(), UUID());

    // The same layout again is rebuilt, with fresh views.
    Buffer<DockPointer> removed;
    // Starts from the empty layout and is filled as the first one was, without naming cameras.
    ViewportLayout layout = pane->currentLayout();
    layout.theme = TWO_PANELS;
    layout.formats.add(ViewportFormat());
    layout.formats.add(ViewportFormat());
    pane->layoutViews(layout, manager.get(), removed);
    EXPECT_EQ(pane->views().size(), 2u);
    EXPECT_TRUE(pane->hasListeners(viewAt(1)->id()));
    EXPECT_TRUE(pane->hasListeners(viewAt(2)->id()));
    EXPECT_NE(pane->activeViewport(), UUID());
    // Which of the new views becomes active is left open, so the label may be on either toolbar.
    EXPECT_TRUE(viewAt(1)->cameraToolbar()->isAncestorOf(follower) ||
                viewAt(2)->cameraToolbar()->isAncestorOf(follower));
    pane->removeWidget(follower);
    delete follower.data();

    // The model manager's clear-all reaches the pane.
    manager->clearAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->views().isEmpty());
}

TEST_F(CameraPaneTest, RelayoutOnlyRedocksUntilTheThemeChanges)
{
    layOut(TWO_PANELS, 2);
    // A copy with the camera ids filled in, so passing it back describes exactly what is already
    // shown.
    ViewportLayout const layout = pane->currentLayout();
    Dock* first = dockAt(1);
    Buffer<DockPointer> removed;
    pane->layoutViews(layout, manager.get(), removed);
    EXPECT_TRUE(removed.isEmpty());
    // The same pointer shows that the view was docked again and not made anew.
    EXPECT_EQ(dockAt(1), first);
    EXPECT_TRUE(first->isDocked());

    // Switching themes rebuilds with the same views.
    pane->setTouchTheme(true);
    EXPECT_EQ(pane->views().size(), 2u);
    EXPECT_EQ(dockAt(1), first);
    EXPECT_EQ(sectionAt(2), sectionAt(1));
    EXPECT_TRUE(viewAt(1)->touch_theme);
    // Every touch view shows its own toolbar, the active one included.
    for (unsigned place = 1; place <= 2; ++place)
    {
        EXPECT_EQ(viewAt(place)->cameraToolbar()->parent(), viewAt(place));
        EXPECT_FALSE(viewAt(place)->cameraToolbar()->isHidden());
    }
    pane->setTouchTheme(false);
    EXPECT_NE(sectionAt(2), sectionAt(1));
    EXPECT_FALSE(pane->toolbar()->isHidden());
    EXPECT_TRUE(pane->toolbar()->contains(pane->mainViewport()->cameraToolbar()));
    // On the desktop only the active view's toolbar is shown, in the shared strip, so the second
    // view hides its own unless it is the active one.
    EXPECT_TRUE(viewAt(2)->cameraToolbar()->isHidden() || viewAt(2) == pane->mainViewport());
    EXPECT_FALSE(pane->addCameraButton()->isDocked());
}

TEST_F(CameraPaneTest, DestroyedDocksAndTheRibbonAreaAndTheDefaultTheme)
{
    layOut(THREE_PANELS_LEFT, 3);
    pane->setRibbonArea(e_tabs_bottom);
    for (unsigned place = 1; place <= 3; ++place)
        EXPECT_EQ(dockAt(place)->ribbonArea(), e_tabs_bottom);

    // Null docks and views already held are refused.
    EXPECT_FALSE(pane->addView(DockPointer()));
    // A second pointer to a dock the pane already holds must not add the view twice.
    EXPECT_FALSE(pane->addView(DockPointer(dockAt(2))));
    EXPECT_FALSE(pane->removeView(DockPointer()));
    EXPECT_EQ(pane->views().size(), 3u);

    // The id is copied first, since the dock that leads to it is deleted below.
    UUID const active = pane->activeViewport();
    QSignalSpy changed(pane.get(), &CameraPane::activeCameraChangedSignal);
    // Deleted without telling the pane, which has to notice the destruction and drop the view and
    // its listeners itself.
    delete pane->viewport(active);
    EXPECT_FALSE(pane->hasViewport(active));
    EXPECT_FALSE(pane->hasListeners(active));
    EXPECT_EQ(pane->activeViewport(), UUID());
    EXPECT_EQ(changed.size(), 1);

    // The option is static and shared by the whole run, so its value is kept here and put back
    // after the check.
    std::uint8_t const kept = ViewportOptions::viewport_layout_theme.value.get();
    pane->makeCurrentConfigDefault();
    EXPECT_EQ(ViewportOptions::viewport_layout_theme.value.get(), std::uint8_t(THREE_PANELS_LEFT));
    ViewportOptions::viewport_layout_theme.value.set(kept);

    EXPECT_GT(pane->sizeHint().width(), 0);
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("View"));
}

TEST_F(CameraPaneTest, WithoutAFactoryALayoutMakesCamerasButNoViews)
{
    // Switched off again after SetUp, so no factory of this file accepts the cameras.
    ToolbarViewFactory::Instance().on = false;
    layOut(TWO_PANELS, 2);
    EXPECT_TRUE(pane->views().isEmpty());
    // The layout and its cameras are complete even though nothing can show them, and without a
    // view none becomes active.
    EXPECT_EQ(pane->currentLayout().formats.size(), 2u);
    EXPECT_TRUE(manager->hasCamera(cameraAt(1)));
    EXPECT_EQ(pane->activeViewport(), UUID());
}

TEST_F(CameraPaneTest, PanePictures)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    // Numbers 1 to 5 are cast to the desktop themes; 6 is not a theme but stands for the touch
    // picture with four views.
    for (int theme = 1; theme <= 6; ++theme)
    {
        pane = std::make_unique<CameraPane>(nullptr, manager.get(), nullptr);
        pane->resize(900, 600);
        bool const touch = theme == 6;
        pane->setTouchTheme(touch);
        auto const layout_theme = touch ? FOUR_PANELS : ViewportLayoutTheme(theme);
        // As many views as the theme has panels, so no picture shows an empty panel or a further
        // tab.
        layOut(layout_theme, ViewportPanelCount(layout_theme));
        pane->show();
        // Lets the layout and the first painting happen before the pane is grabbed.
        QCoreApplication::processEvents();
        QString const name =
            touch ? QStringLiteral("camera_pane_touch.png") : QStringLiteral("camera_pane_theme%1.png").arg(theme);
        // Here a picture that cannot be saved fails the test.
        EXPECT_TRUE(pane->grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
    }
}
