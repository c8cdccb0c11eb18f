// Docked panes: layouts of views and panels, user closes, pop-ups, locks and tab buttons.
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/CustomDockButton.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Docks/Toolbar.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Windows/KALTOWindow.h"
#include "WidgetsTestSupport.h"

#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace KALTO;
using Testing::RunDeferredDeletes;

// Held where the panel's class is only declared, as a window manager holds docks of later classes.
class LaterPanel;
// Uses the dock template with a class that is only declared, through a raw pointer, a QPointer and
// the conversion to the base class. It is mainly a check at compile time: the header must not need
// the panel's definition for any of the three.
struct LaterHooks
{
    DockWidget<LaterPanel>* dock = nullptr;
    QPointer<DockWidget<LaterPanel>> guarded;
    QCustomDockWidget* base() const { return dock; }
};

namespace
{
/// A main window of 1600 x 1000 whose only content is a dock container.
struct DockWindow
{
    KALTOWindow window;
    // A child of the window, which deletes it together with the docks placed in it.
    ContainerWidget* container;
    std::vector<QCustomDockWidget*> docks;

    // Builds the window with no margins, so the container starts at (0, 0) and its coordinates
    // equal those of the window. The wait for exposure makes sizes real before a test places
    // docks.
    DockWindow()
    {
        auto* const layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        container = new ContainerWidget(&window);
        layout->addWidget(container);
        window.resize(1600, 1000);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Makes a dock around a label that carries the name as window title, from which the tab gets
    // its text. The dock has the container as parent but no section until a test shows or places
    // it. A hint of -1 leaves that direction without a wished size.
    QCustomDockWidget* dock(QString const& name, QSize hint = QSize(-1, -1))
    {
        auto* const label = new QLabel(name);
        label->setWindowTitle(name);
        auto* const made = new QCustomDockWidget(label, e_tabs_top_left, container);
        made->setSizeHint(hint);
        docks.push_back(made);
        return made;
    }

    /// The dock's section in window coordinates.
    QRect place(QCustomDockWidget const* dock) const
    {
        // The dock must be in a section here; call settle first, or the geometry may be from
        // before the last layout.
        SectionWidget const* const section = dock->section();
        return QRect(section->mapTo(&window, QPoint(0, 0)), section->size());
    }

    // Counts sections for that one word and splitters for any other. The search goes through all
    // descendants of the window, and objects still waiting for deletion count too, so settle comes
    // first.
    int count(char const* kind) const
    {
        if (QString(kind) == "sections")
            return static_cast<int>(window.findChildren<SectionWidget*>().size());
        return static_cast<int>(window.findChildren<QSplitter*>().size());
    }

    // Brings the window to rest: pending events first, then the deletions put off with
    // deleteLater, then the layout work those deletions cause.
    void settle()
    {
        QCoreApplication::processEvents();
        RunDeferredDeletes();
        QCoreApplication::processEvents();
    }
};

/// Lays views out as the camera pane does: theme 0 stands for touch.
void LayOut(std::vector<QCustomDockWidget*> const& views, int theme)
{
    // Places the views one after another, since later ones are placed relative to the sections of
    // earlier ones. For theme 5 the second view takes the right half, the third the lower half of
    // the second, the fourth the lower half of the first, and a fifth floats.
    for (std::size_t i = 0; i < views.size(); ++i)
    {
        QCustomDockWidget* const view = views[i];
        // Read anew in each round, because the first view has no section until it has been shown
        // itself.
        SectionWidget* const first = views[0]->section();
        if (theme == 0)
            view->showDock(true, e_center, first);
        else if (i == 0)
            view->showDock(true, e_center, nullptr);
        else if (i == 1)
            view->showDock(true, theme == 3 ? e_left_half : e_right_half, first);
        else if (i == 2)
            view->showDock(true, e_bottom_half, views[1]->section());
        else if (i == 3)
            view->showDock(true, e_bottom_half, first);
        else
            view->showDock(true, e_floating, view->section());
    }
}

// Allows 2 pixels of difference, as a splitter handle and whole pixels keep halves from being
// exactly equal.
bool Near(int a, int b)
{
    return std::abs(a - b) <= 2;
}
} // namespace

// Lays out each theme in a fresh window, checks how the sections lie to one another, then repeats
// the layout many times to see that no sections or splitters pile up.
TEST(DocksTest, ViewLayoutsOfEveryThemeGiveTheStatedGeometryAndNeverGrowTheTree)
{
    struct Case
    {
        int theme;
        int views;
        char const* picture;
    };
    for (Case const& c :
         {Case{1, 1, "docks-theme-1.png"}, Case{2, 2, "docks-theme-2.png"}, Case{3, 3, "docks-theme-3.png"},
          Case{4, 3, "docks-theme-4.png"}, Case{5, 4, "docks-theme-5.png"}, Case{0, 3, "docks-touch.png"}})
    {
        SCOPED_TRACE(c.picture);
        DockWindow f;
        std::vector<QCustomDockWidget*> views;
        for (int i = 0; i < c.views; ++i)
            views.push_back(f.dock(QString("View %1").arg(i + 1)));
        LayOut(views, c.theme);
        f.settle();
        // The container fills the window from its corner, so this rectangle can be compared
        // directly with places in window coordinates.
        QRect const whole(QPoint(0, 0), f.container->size());
        QRect const v1 = f.place(views[0]);
        if (c.theme == 1 || c.theme == 0)
        {
            EXPECT_EQ(v1, whole);
            for (QCustomDockWidget* view : views)
                EXPECT_EQ(view->section(), views[0]->section());
            // All views are tabs of one section and the one shown last is current: index 0 of one
            // view for theme 1, index 2 of three for theme 0.
            EXPECT_EQ(views[0]->section()->tabBar()->currentIndex(), c.views - 1);
        }
        else
        {
            QRect const v2 = f.place(views[1]);
            if (c.theme == 3)
                EXPECT_LT(v2.right(), v1.left()); // the first view on the right
            else
                EXPECT_LT(v1.right(), v2.left());
            // With two views each has half the width and the full height.
            if (c.theme == 2)
            {
                EXPECT_TRUE(Near(v1.width(), v2.width())) << v1.width() << " " << v2.width();
                EXPECT_EQ(v1.height(), whole.height());
            }
            if (c.theme == 3 || c.theme == 4)
            {
                // The second and third views are stacked in equal halves beside the first.
                QRect const v3 = f.place(views[2]);
                EXPECT_LT(v2.bottom(), v3.top());
                EXPECT_EQ(v2.left(), v3.left());
                EXPECT_TRUE(Near(v2.height(), v3.height())) << v2.height() << " " << v3.height();
                EXPECT_EQ(v1.height(), whole.height());
            }
            if (c.theme == 5)
            {
                QRect const v3 = f.place(views[2]);
                QRect const v4 = f.place(views[3]);
                EXPECT_LT(v1.bottom(), v4.top());
                EXPECT_LT(v2.bottom(), v3.top());
                EXPECT_EQ(v1.left(), v4.left());
                EXPECT_EQ(v2.left(), v3.left());
                // In the grid of four, the other three cells are compared with the first one, so
                // all are equal within the tolerance.
                for (QRect const& cell : {v2, v3, v4})
                {
                    EXPECT_TRUE(Near(cell.width(), v1.width()));
                    EXPECT_TRUE(Near(cell.height(), v1.height()));
                }
            }
        }
        EXPECT_TRUE(Testing::SaveScreenshot(f.window, c.picture));

        int const sections = f.count("sections");
        int const splitters = f.count("splitters");
        // Clears and lays out 50 times without handling events in between, so sections due for
        // deletion may gather until settle. Afterwards the counts and the place of the first view
        // must be what one layout gave.
        for (int round = 0; round < 50; ++round)
        {
            f.container->clearAllSectionContent();
            LayOut(views, c.theme);
        }
        f.settle();
        EXPECT_EQ(f.count("sections"), sections);
        EXPECT_EQ(f.count("splitters"), splitters);
        EXPECT_EQ(f.place(views[0]), v1);
    }
}

// The four cells of theme 5 are taken, so the last view goes into a window of its own. It still
// has a section there, with the floating area, while the docked views report no floating window.
TEST(DocksTest, FifthViewFloatsInAToolWindowOfItsOwn)
{
    DockWindow f;
    std::vector<QCustomDockWidget*> views;
    for (int i = 0; i < 5; ++i)
        views.push_back(f.dock(QString("View %1").arg(i + 1), QSize(300, 200)));
    LayOut(views, 5);
    f.settle();
    QCustomDockWidget* const fifth = views[4];
    ASSERT_NE(fifth->floatingWidget(), nullptr);
    EXPECT_EQ(fifth->section()->area, e_floating);
    EXPECT_TRUE(fifth->floatingWidget()->isWindow());
    EXPECT_TRUE(fifth->floatingWidget()->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(fifth->isVisible());
    EXPECT_EQ(views[0]->floatingWidget(), nullptr);
}

// Places panels round a camera view by area and size hint. The order matters: the ribbon comes
// first and spans the full width, while the panels placed later share the room beside or below the
// camera.
TEST(DocksTest, MainWindowRulesPutRibbonAbovePanelsBesideAndSelectionBelowTheCamera)
{
    DockWindow f;
    QCustomDockWidget* const camera = f.dock("Camera");
    QCustomDockWidget* const ribbon = f.dock("Ribbon", QSize(-1, 160));
    QCustomDockWidget* const left = f.dock("Scene", QSize(300, -1));
    QCustomDockWidget* const right = f.dock("Draw", QSize(350, -1));
    QCustomDockWidget* const selection = f.dock("Selection", QSize(-1, 200));
    camera->showDock(true, e_center, nullptr);
    // The second round takes the four docks out and puts them back while the camera stays, so the
    // geometry checked below also holds for docks placed again.
    for (int round = 0; round < 2; ++round)
    {
        for (QCustomDockWidget* dock : {ribbon, left, right, selection})
            dock->removeDock(false);
        ribbon->setDockArea(e_top, camera->section());
        left->setDockArea(e_left, camera->section());
        right->setDockArea(e_right, camera->section());
        selection->setDockArea(e_bottom, camera->section());
    }
    f.settle();
    QRect const c = f.place(camera);
    QRect const r = f.place(ribbon);
    QRect const l = f.place(left);
    QRect const p = f.place(right);
    QRect const s = f.place(selection);
    EXPECT_LT(r.bottom(), l.top());
    EXPECT_LT(r.bottom(), c.top());
    // As wide as the container, so the side panels start below the ribbon and do not stand beside
    // it.
    EXPECT_EQ(r.width(), f.container->width());
    EXPECT_TRUE(Near(r.height(), 160)) << r.height();
    EXPECT_LT(l.right(), c.left());
    EXPECT_LT(c.right(), p.left());
    EXPECT_TRUE(Near(l.width(), 300)) << l.width();
    EXPECT_TRUE(Near(p.width(), 350)) << p.width();
    EXPECT_LT(c.bottom(), s.top());
    // The selection dock splits the camera's column alone, so it starts at the camera's left edge
    // and not at the window's.
    EXPECT_EQ(c.left(), s.left());
    EXPECT_TRUE(Near(s.height(), 200)) << s.height();
    // The dock whose tab was added alone is current; the section keeps the area that made it.
    EXPECT_EQ(selection->section()->area, e_bottom);
    EXPECT_EQ(selection->section()->currentItem(), selection);
    // A strip of some height shows that a section with a single dock still has its tab bar.
    EXPECT_GT(ribbon->section()->tabBar()->height(), 10);
    EXPECT_TRUE(Testing::SaveScreenshot(f.window, "docks-main.png"));
}

namespace
{
/// The content of a dock that counts how often it is hidden and may act on it, as a command panel ends its
/// tool and closes its own dock when hidden.
class HideCounter : public QLabel
{
  public:
    // The name becomes the window title, which serves as the title of the dock around it.
    explicit HideCounter(QString const& name) : QLabel(name) { setWindowTitle(name); }
    int hidden = 0;
    // Runs inside the hide event, so it may take out another dock while the first removal is still
    // going on.
    std::function<void()> on_hide;

  protected:
    void hideEvent(QHideEvent* event) override
    {
        QLabel::hideEvent(event);
        // Counted before the hook runs, so the count is right even if the hook hides further
        // docks.
        ++hidden;
        if (on_hide)
            on_hide();
    }
};
} // namespace

// Removing a dock can rebuild the splitters round it, and moving a widget to another parent hides
// it for a moment. The counters catch such a hide even when the widget is visible again at the
// end.
TEST(DocksTest, ClosingADockHidesNoneOfTheDocksThatStay)
{
    // Panels beside the view and a dock below them all, as the measure and draw panels open beside the view
    // while the selected model's dock shows below; each in turn is closed, the others stay shown.
    for (char const* closed : {"Model", "Measure", "Draw", "View"})
    {
        SCOPED_TRACE(closed);
        DockWindow f;
        std::map<QString, HideCounter*> contents;
        std::map<QString, QCustomDockWidget*> docks;
        for (char const* name : {"View", "Model", "Measure", "Draw"})
        {
            auto* const content = new HideCounter(name);
            contents[name] = content;
            docks[name] = new QCustomDockWidget(content, e_tabs_top_left, f.container);
        }
        // The view is shown first because the other three are placed beside or below its section.
        docks["View"]->showDock(true, e_center, nullptr);
        docks["Model"]->showDock(true, e_bottom, docks["View"]->section());
        docks["Measure"]->showDock(true, e_left, docks["View"]->section());
        docks["Draw"]->showDock(true, e_left, docks["View"]->section());
        f.settle();
        // A hidden draw panel closes the measure panel's dock, as ending a tool may close a panel.
        contents["Draw"]->on_hide = [&docks]() { docks["Measure"]->removeDock(false); };
        // Setting up may have hidden contents, so counting starts from 0 here.
        for (auto& entry : contents)
            entry.second->hidden = 0;

        docks[closed]->removeDock(false);
        f.settle();
        for (auto const& entry : contents)
        {
            // Left out are the dock that was closed and, when it was the draw panel, the measure
            // panel that its hook closes along with it.
            if (entry.first == closed || (QString(closed) == "Draw" && entry.first == "Measure"))
                continue;
            EXPECT_EQ(entry.second->hidden, 0) << entry.first.toStdString();
            EXPECT_TRUE(docks[entry.first]->isDockVisible()) << entry.first.toStdString();
            EXPECT_TRUE(entry.second->isVisible()) << entry.first.toStdString();
        }
        // Closed and shown again, a dock takes its place beside the view again without growing the tree.
        int const splitters = f.count("splitters");
        // Closes and shows the dock three times; a splitter left behind in each round would add
        // up.
        for (int round = 0; round < 3; ++round)
        {
            docks["Model"]->removeDock(false);
            docks["Model"]->showDock(true, e_bottom, docks["View"]->section());
            f.settle();
        }
        // One more is allowed, because the count was taken with a dock missing: if that was the
        // model's, showing it again may need a splitter of its own.
        EXPECT_LE(f.count("splitters"), splitters + 1);
        // With the view itself closed there is no section to measure the model's dock against.
        if (QString(closed) != "View")
        {
            EXPECT_LT(f.place(docks["View"]).bottom(), f.place(docks["Model"]).top());
        }
        // The window closes after the docks' table is gone.
        contents["Draw"]->on_hide = nullptr;
    }
}

// Separates hiding a dock, taking it out and deleting it, and counts closedSignal throughout,
// which belongs to the user's close and not to calls made by code.
TEST(DocksTest, OnlyTheUsersCloseSignalsAndRemovingWithDeleteDeletesLater)
{
    DockWindow f;
    QCustomDockWidget* const first = f.dock("First");
    QCustomDockWidget* const second = f.dock("Second");
    first->setClosable(true);
    first->showDock(true, e_center, nullptr);
    second->showDock(true, e_center, first->section());
    QSignalSpy closed(first, &QCustomDockWidget::closedSignal);

    // Code takes docks out, hides them and empties the container without a signal.
    first->showDock(false);
    EXPECT_FALSE(first->isDockVisible());
    EXPECT_TRUE(first->isDocked());
    first->showDock(true);
    first->removeDock(false);
    EXPECT_FALSE(first->isDocked());
    first->showDock(true, e_center, second->section());
    f.container->clearAllSectionContent();
    EXPECT_FALSE(first->isDocked());
    EXPECT_FALSE(second->isDocked());
    EXPECT_EQ(closed.count(), 0);

    // The user's click on the tab's close button.
    first->showDock(true, e_center, nullptr);
    second->showDock(true, e_center, first->section());
    // The second dock was shown last and is current, so the first is made current again before its
    // button is clicked.
    first->showDock(true);
    f.settle();
    QTabBar* const tabs = first->section()->tabBar();
    // The button sits at the right side of tab 0, the first dock's, and exists because that dock
    // was made closable.
    auto* const close = qobject_cast<QToolButton*>(tabs->tabButton(0, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(tabs->tabButton(1, QTabBar::RightSide), nullptr); // the second dock is not closable
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(first->isDockVisible());
    // When the current dock is closed, the dock left in the section becomes current.
    EXPECT_EQ(second->section()->currentItem(), second);

    // The guard turns null when the object is deleted. It must still be set right after
    // removeDock, so that code further up the call can go on using the dock, and null once
    // deferred deletes have run.
    QPointer<QCustomDockWidget> const guarded(second);
    second->removeDock(true);
    EXPECT_FALSE(guarded.isNull());
    RunDeferredDeletes();
    EXPECT_TRUE(guarded.isNull());
}

// popWindowStack hides the window opened last and answers true, or answers false when none is
// left. Docks in the container are not part of that stack.
TEST(DocksTest, WindowStackHidesFullScreenThenPopUpThenAnswersFalse)
{
    DockWindow f;
    QCustomDockWidget* const base = f.dock("Base");
    base->showDock(true, e_center, nullptr);
    QCustomDockWidget* const popup = f.dock("Pop-up", QSize(240, 120));
    QCustomDockWidget* const full = f.dock("Full", QSize(200, 100));
    popup->showDock(true, PopupInfo(QRect(100, 120, 240, 120)), nullptr);
    f.settle();
    ASSERT_NE(popup->floatingWidget(), nullptr);
    // At the rectangle, and as large as the dock with its title needs at the least.
    QRect const placed = popup->floatingWidget()->geometry();
    EXPECT_EQ(placed.topLeft(), QPoint(100, 120));
    EXPECT_GE(placed.width(), 240);
    EXPECT_GE(placed.height(), 120);
    EXPECT_GE(placed.height(), popup->floatingWidget()->minimumSizeHint().height());
    // Full screen here means covering the main window's geometry, as checked below, so the hint of
    // 200 x 100 has no effect.
    full->showDockFullscreen(true, PopupInfo());
    f.settle();
    EXPECT_TRUE(full->isDockFullscreen());
    ASSERT_NE(full->floatingWidget(), nullptr);
    EXPECT_EQ(full->floatingWidget()->geometry(), f.window.geometry());

    // The full-screen dock was opened after the pop-up and goes first, the pop-up second; the
    // third call finds nothing, and the docked base stays visible.
    EXPECT_TRUE(f.container->popWindowStack());
    EXPECT_FALSE(full->isDockVisible());
    EXPECT_TRUE(popup->isDockVisible());
    EXPECT_TRUE(f.container->popWindowStack());
    EXPECT_FALSE(popup->isDockVisible());
    EXPECT_FALSE(f.container->popWindowStack());
    EXPECT_TRUE(base->isDockVisible());

    // Closing its window is the user's close.
    QSignalSpy closed(popup, &QCustomDockWidget::closedSignal);
    popup->showDock(true, PopupInfo(QRect(100, 120, 240, 120)), nullptr);
    popup->floatingWidget()->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(popup->isDockVisible());

    // A pop-up given a section becomes its tab instead.
    popup->showDock(true, PopupInfo(), base->section());
    EXPECT_EQ(popup->section(), base->section());
    EXPECT_EQ(popup->floatingWidget(), nullptr);
}

// Three tabs share a section: two docks and a button that looks like a tab. A click selects a dock
// or runs the button's function, and the lock stops both.
TEST(DocksTest, LockedTabsIgnoreClicksAndTabButtonsRunWithoutBecomingCurrent)
{
    DockWindow f;
    QCustomDockWidget* const first = f.dock("First");
    QCustomDockWidget* const second = f.dock("Second");
    first->showDock(true, e_center, nullptr);
    // setDockArea adds the dock as a tab without making it current, unlike showDock.
    second->setDockArea(e_center, first->section());
    int runs = 0;
    // Declared after the window, so it is destroyed before the window and the container it was
    // given.
    CustomDockButton add("+ Add View", f.container, [&runs]() { ++runs; });
    add.showButton(true, first->section());
    add.moveTabToEnd();
    f.settle();
    SectionWidget* const section = first->section();
    QTabBar* const tabs = section->tabBar();
    // The clicks below use tab numbers 1 and 2, so the test stops here if a tab is missing.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(section->currentItem(), first); // placed, not made current
    EXPECT_EQ(tabs->tabText(2), "+ Add View");
    QSignalSpy first_selected(first, &QCustomDockWidget::dockSelectedSignal);
    QSignalSpy second_selected(second, &QCustomDockWidget::dockSelectedSignal);

    // Under the lock neither the second dock's tab nor the button's reacts. The spies already
    // listen, so a signal sent now would upset the counts of 1 further down.
    f.container->setTabLock(true);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(section->currentItem(), first);
    EXPECT_EQ(runs, 0);

    f.container->setTabLock(false);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_EQ(section->currentItem(), second);
    // One change of tab gives one signal to each dock: false to the one left, true to the one
    // chosen.
    ASSERT_EQ(first_selected.count(), 1);
    EXPECT_FALSE(first_selected[0][0].toBool());
    ASSERT_EQ(second_selected.count(), 1);
    EXPECT_TRUE(second_selected[0][0].toBool());

    // The function runs once, yet the current tab stays 1, as the button has no page to show.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(section->currentItem(), second);
    EXPECT_EQ(tabs->currentIndex(), 1);

    add.removeButton();
    EXPECT_FALSE(add.isDocked());
    EXPECT_EQ(tabs->count(), 2);
}

namespace
{
/// Sets whether users may drag docks for one test.
struct AllowDocking
{
    // Sets the shared option for as long as the object lives. The destructor sets false and not
    // the value found, so dragging is off again after the scope, even when an assertion leaves the
    // test early.
    explicit AllowDocking(bool allow) { WidgetOptions::global_allow_docking.value.set(allow); }
    ~AllowDocking() { WidgetOptions::global_allow_docking.value.set(false); }
};

/// Drags the dock's tab with the mouse and lets it go at the global position.
void DragTab(QCustomDockWidget* dock, QPoint global)
{
    SectionWidget* const section = dock->section();
    QTabBar* const tabs = section->tabBar();
    // Both points are worked out before the press, in the tab bar's own coordinates, since the
    // drag may move things under the mouse.
    QPoint const start = tabs->tabRect(section->indexOf(dock)).center();
    QPoint const end = tabs->mapFromGlobal(global);
    QTest::mousePress(tabs, Qt::LeftButton, {}, start);
    // One move halfway and one to the end stand for the path of a real mouse. They go to the tab
    // bar even when the point lies outside it, as they do while a button is held down on a widget.
    QTest::mouseMove(tabs, (start + end) / 2);
    QTest::mouseMove(tabs, end);
    QTest::mouseRelease(tabs, Qt::LeftButton, {}, end);
}

/// A section of "A" and "B" with "C" in a section right of it.
struct DragFixture
{
    // Must stay the first member: the docks below are made by it in their initialisers, and
    // members are initialised in the order they are declared.
    DockWindow f;
    QCustomDockWidget* a = f.dock("A");
    QCustomDockWidget* b = f.dock("B");
    QCustomDockWidget* c = f.dock("C");

    DragFixture()
    {
        // The first dock stays current on the left, because the second is added with setDockArea
        // and not shown. Settling gives the sections sizes that a drop point can be worked out
        // from.
        a->showDock(true, e_center, nullptr);
        b->setDockArea(e_center, a->section());
        c->showDock(true, e_right_half, a->section());
        f.settle();
    }

    /// A point of the section at the given fractions of its width and height.
    static QPoint at(SectionWidget const* section, double x, double y)
    {
        // For a section of 800 x 1000, the fractions 0.5 and 0.6 give the point (400, 600), turned
        // into global coordinates for DragTab.
        return section->mapToGlobal(
            QPoint(static_cast<int>(section->width() * x), static_cast<int>(section->height() * y)));
    }
};
} // namespace

// The part of the section under the drop decides: its middle adds a tab, a strip near an edge
// splits the section on that side.
TEST(DocksTest, DraggingATabOntoAnotherSectionJoinsOrSplitsItByWhereItDrops)
{
    AllowDocking const allow(true);
    {
        DragFixture d;
        SectionWidget* const left = d.a->section();
        // Dropped near the middle, the dock joins as the current tab. The section it left keeps
        // one dock, so there are still two sections.
        DragTab(d.b, DragFixture::at(d.c->section(), 0.5, 0.6));
        d.f.settle();
        EXPECT_EQ(d.b->section(), d.c->section());
        EXPECT_EQ(d.b->section()->currentItem(), d.b);
        EXPECT_EQ(left->count(), 1);
        EXPECT_EQ(d.f.count("sections"), 2);
    }
    {
        DragFixture d;
        SectionWidget* const right = d.c->section();
        // At 95 percent of the height the drop counts as the lower edge, and a third section is
        // made for the dock.
        DragTab(d.b, DragFixture::at(right, 0.5, 0.95));
        d.f.settle();
        ASSERT_TRUE(d.b->isDocked());
        EXPECT_NE(d.b->section(), right);
        EXPECT_NE(d.b->section(), d.a->section());
        EXPECT_EQ(d.f.count("sections"), 3);
        // Below the section it was dropped on, within its column.
        QRect const dropped = d.f.place(d.b);
        QRect const beside = d.f.place(d.c);
        EXPECT_GE(dropped.top(), beside.bottom());
        EXPECT_TRUE(Near(dropped.left(), beside.left()));
        EXPECT_TRUE(Near(dropped.width(), beside.width()));
        // Its own section split by its last tab is left alone.
        DragTab(d.b, DragFixture::at(d.b->section(), 0.05, 0.5));
        d.f.settle();
        EXPECT_EQ(d.f.count("sections"), 3);
    }
}

// Each of three conditions alone must stop a drag: dragging not allowed at all in round 0, locked
// tabs in round 1, and a dock that is not moveable in round 2.
TEST(DocksTest, TabsStayPutWithoutDockingAllowedWhileLockedOrWhenNotMoveable)
{
    for (int blocked = 0; blocked < 3; ++blocked)
    {
        SCOPED_TRACE(blocked);
        AllowDocking const allow(blocked != 0);
        DragFixture d;
        if (blocked == 1)
            d.f.container->setTabLock(true);
        if (blocked == 2)
            d.b->setMoveable(false);
        SectionWidget* const left = d.a->section();
        // Two drags, one onto the other section and one outside the window, as joining and
        // floating must both be stopped.
        DragTab(d.b, DragFixture::at(d.c->section(), 0.5, 0.6));
        DragTab(d.b, d.f.window.mapToGlobal(QPoint(1900, 500)));
        d.f.settle();
        EXPECT_EQ(d.b->section(), left);
        EXPECT_EQ(d.b->floatingWidget(), nullptr);
        EXPECT_EQ(left->count(), 2);
        EXPECT_EQ(d.f.count("sections"), 2);
    }
}

TEST(DocksTest, DraggingATabOutOfTheContainerFloatsItWhereItDrops)
{
    AllowDocking const allow(true);
    DragFixture d;
    // The window is 1600 wide, so x = 1900 lies 300 pixels to the right of it and on no section.
    QPoint const drop = d.f.window.mapToGlobal(QPoint(1900, 500));
    DragTab(d.b, drop);
    d.f.settle();
    QWidget* const floating = d.b->floatingWidget();
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->isVisible());
    // The window's top left corner, frame included, stands at the point where the mouse let go.
    EXPECT_EQ(floating->pos(), drop);
    EXPECT_EQ(d.a->section()->count(), 1);
    // Dragged back onto the container it docks again and its window goes.
    QPointer<QWidget> const window(floating);
    DragTab(d.b, DragFixture::at(d.a->section(), 0.5, 0.6));
    d.f.settle();
    EXPECT_EQ(d.b->section(), d.a->section());
    EXPECT_TRUE(window.isNull());
}

namespace
{
/// Notes where each tool window stands at the moment it first shows (when a window manager maps it).
class FirstShowWatcher : public QObject
{
  public:
    // Filtering on the application sees the events of all widgets, including windows that do not
    // exist yet. The destructor takes the filter off again, so one watcher covers one scope.
    FirstShowWatcher() { QCoreApplication::instance()->installEventFilter(this); }
    ~FirstShowWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Holds the geometry at the first show of each window; later shows of the same window do not
    // overwrite it.
    std::map<QWidget const*, QRect> shown;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* const widget = qobject_cast<QWidget*>(watched);
            event->type() == QEvent::Show && widget != nullptr && widget->isWindow() &&
            widget->windowType() == Qt::Tool && !shown.contains(widget))
            shown.emplace(widget, widget->geometry());
        // Watches without stopping anything: the event goes on to its widget.
        return false;
    }
};
} // namespace

// A window that shows before it is placed is placed by the window manager, which then takes the move that
// follows as it pleases (on a loaded machine a window stood with its title bar above the screen).
TEST(DocksTest, ADocksWindowShowsWhereItIsPlacedNotElsewhereFirst)
{
    AllowDocking const allow(true);
    enum class Way
    {
        at_rectangle,
        below_anchor,
        dragged_out
    };
    // Goes through three ways for a dock to get its own window: at a given rectangle, at an anchor
    // widget, and by dragging its tab out. Each runs in a fresh fixture.
    for (Way const way : {Way::at_rectangle, Way::below_anchor, Way::dragged_out})
    {
        SCOPED_TRACE(static_cast<int>(way));
        DragFixture d;
        auto* const anchor = new QLabel("Anchor", &d.f.window);
        anchor->setGeometry(300, 200, 80, 20);
        anchor->show();
        QCustomDockWidget* const loose = d.f.dock("Loose", QSize(240, 120));
        // Created before the dock is floated, so that its first show cannot be missed.
        FirstShowWatcher const watcher;
        QCustomDockWidget* const floated = way == Way::dragged_out ? d.b : loose;
        if (way == Way::at_rectangle)
            loose->showDock(true, PopupInfo(QRect(100, 120, 240, 120)), nullptr);
        else if (way == Way::below_anchor)
            loose->showDock(true, PopupInfo(anchor), nullptr);
        else
            DragTab(d.b, d.f.window.mapToGlobal(QPoint(1900, 500)));
        d.f.settle();
        QWidget* const window = floated->floatingWidget();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        // Without an entry, at() below would throw, so the test stops here instead.
        ASSERT_TRUE(watcher.shown.contains(window));
        // Compares the corner alone, since the size may still grow to what the content needs.
        EXPECT_EQ(watcher.shown.at(window).topLeft(), window->geometry().topLeft());
    }
}

TEST(DocksTest, SwapExchangesPlacesAndTabsFollowTheMainWidget)
{
    DockWindow f;
    QCustomDockWidget* const a = f.dock("A");
    QCustomDockWidget* const b = f.dock("B");
    QCustomDockWidget* const c = f.dock("C");
    a->showDock(true, e_center, nullptr);
    b->showDock(true, e_center, a->section());
    c->showDock(true, e_right_half, a->section());
    SectionWidget* const left = a->section();
    SectionWidget* const right = c->section();
    // The left section holds A and B, the right one C. After the swap C has A's tab number 0 on
    // the left and B keeps 1.
    a->swapWith(c);
    EXPECT_EQ(a->section(), right);
    EXPECT_EQ(c->section(), left);
    EXPECT_EQ(left->indexOf(c), 0);
    EXPECT_EQ(left->indexOf(b), 1);

    QSignalSpy icons(c, &QCustomDockWidget::windowIconChanged);
    // The tab's text and the icon signal come from the widget inside the dock, so changing that
    // widget is enough.
    c->mainWidget()->setWindowTitle("Renamed");
    QPixmap red(8, 8);
    red.fill(Qt::red);
    c->mainWidget()->setWindowIcon(QIcon(red));
    EXPECT_EQ(left->tabBar()->tabText(0), "Renamed");
    EXPECT_EQ(icons.count(), 1);
    // A title set on the dock replaces the one taken from its widget.
    c->setTitle(TranslatedString("Fixed"));
    EXPECT_EQ(left->tabBar()->tabText(0), "Fixed");

    LaterHooks hooks;
    EXPECT_EQ(hooks.base(), nullptr);
    EXPECT_TRUE(hooks.guarded.isNull());
}

// Moves the tab strip to each side of the pane in turn and compares the two rectangles in window
// coordinates.
TEST(DocksTest, RibbonAreaPlacesTheTabStrip)
{
    DockWindow f;
    QCustomDockWidget* const dock = f.dock("Pane");
    dock->showDock(true, e_center, nullptr);
    f.settle();
    QTabBar* const tabs = dock->section()->tabBar();
    // Worked out at each call and not stored, because each change of the ribbon area moves both
    // the strip and the pane.
    auto strip = [&]() { return QRect(tabs->mapTo(&f.window, QPoint(0, 0)), tabs->size()); };
    auto pane = [&]() { return QRect(dock->mapTo(&f.window, QPoint(0, 0)), dock->size()); };
    dock->setRibbonArea(e_tabs_bottom);
    f.settle();
    EXPECT_GE(strip().top(), pane().bottom());
    dock->setRibbonArea(e_tabs_top_right);
    f.settle();
    EXPECT_LE(strip().bottom(), pane().top());
    // Lying above the pane is true of both top positions, so the left edge past the middle of the
    // container tells right from left.
    EXPECT_GT(strip().left(), f.container->width() / 2);
    dock->setRibbonArea(e_tabs_left);
    f.settle();
    EXPECT_LE(strip().right(), pane().left());
    dock->setRibbonArea(e_tabs_right);
    f.settle();
    EXPECT_GE(strip().left(), pane().right());
    dock->setRibbonArea(static_cast<RibbonArea>(77)); // unknown: top left
    f.settle();
    EXPECT_LE(strip().bottom(), pane().top());
    EXPECT_LT(strip().left(), 5);
    dock->setRibbonArea(e_no_tabs);
    f.settle();
    // Asks whether the strip itself is hidden within the window, apart from whether the window is
    // on screen.
    EXPECT_FALSE(tabs->isVisibleTo(&f.window));
}

// The toolbar takes widgets in as children while it holds them, but gives them back hidden and
// without a parent. The guards would turn null if it deleted one.
TEST(DocksTest, ToolbarLendsWidgetsBackUnparentedAndUndeleted)
{
    Toolbar bar;
    QPointer<QLabel> const one = new QLabel("one");
    QPointer<QLabel> const two = new QLabel("two");
    bar.addWidget(one);
    // Added twice, the widget must still be out after the single removeWidget below.
    bar.addWidget(one);
    bar.addWidget(two);
    bar.show();
    EXPECT_EQ(one->parentWidget(), &bar);
    EXPECT_TRUE(one->isVisible());
    bar.removeWidget(one);
    EXPECT_EQ(one->parentWidget(), nullptr);
    EXPECT_TRUE(one->isHidden());
    bar.clear();
    ASSERT_FALSE(two.isNull());
    EXPECT_EQ(two->parentWidget(), nullptr);
    // Both widgets are without a parent by now, so the test deletes them.
    delete one.data();
    delete two.data();
}

TEST(DocksTest, ToolbarGivesTheRoomToALentStripThatIgnoresItsSizeHint)
{
    Toolbar bar;
    bar.resize(600, 40);
    QPointer<QLabel> const label = new QLabel("left");
    QPointer<QWidget> const strip = new QWidget;
    // A policy of Ignored makes the layout disregard the hint across, so the strip has no width of
    // its own to ask for and must be given what is left over.
    strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    bar.addWidget(label);
    bar.addWidget(strip);
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(label->x(), 0);
    EXPECT_LE(label->width(), label->sizeHint().width() + 1);
    // Of the 600 pixels the strip gets all but the label's width, with 20 left for spacing and
    // margins.
    EXPECT_GE(strip->width(), 600 - label->width() - 20);

    // Without such a strip the widgets keep their sizes at the left.
    bar.removeWidget(strip);
    QApplication::processEvents();
    EXPECT_EQ(label->x(), 0);
    EXPECT_LE(label->width(), label->sizeHint().width() + 1);
    bar.clear();
    delete label.data();
    delete strip.data();
}

// The dock widens by itself when its content comes to need more, but a width the user has chosen
// lasts as long as the need does not rise above what was seen before.
TEST(DocksTest, ADockBesideGrowsWhenAPageOpenedLaterNeedsMoreRoomAndStaysAsTheUserNarrowedIt)
{
    DockWindow f;
    QCustomDockWidget* const camera = f.dock("Camera");
    camera->showDock(true, e_center, nullptr);
    // A panel whose second page, closed when the dock is placed, needs 700 px across; it scrolls inside.
    auto* const pages = new QToolBox;
    pages->addItem(new QLabel("Short"), "First");
    auto* const wide = new QLabel("Wide");
    wide->setMinimumWidth(700);
    auto* const scrolled = new QScrollArea;
    // A scroll area does not pass on the 700 pixels as its own minimum, so the dock has to look at
    // the content inside to learn what it needs.
    scrolled->setWidgetResizable(true);
    scrolled->setWidget(wide);
    pages->addItem(scrolled, "Second");
    auto* const panel = new QCustomDockWidget(pages, e_tabs_top_left, f.container);
    panel->setSizeHint(QSize(300, -1));
    panel->showDock(true, e_right, camera->section());
    f.settle();
    // The width both docks share, without the handle between them; it is the measure for the
    // camera's half below.
    int const room = f.place(camera).width() + f.place(panel).width();
    EXPECT_TRUE(Near(f.place(panel).width(), 300)) << f.place(panel).width();

    // The second page's title clicked: the dock grows to show it, the camera keeps half of the room.
    auto const open = [&](int index)
    {
        QList<QAbstractButton*> const titles = pages->findChildren<QAbstractButton*>();
        for (QAbstractButton* title : titles)
            if (title->text() == pages->itemText(index))
                QTest::mouseClick(title, Qt::LeftButton);
        ASSERT_EQ(pages->currentIndex(), index);
        f.settle();
        QCoreApplication::processEvents();
    };
    open(1);
    EXPECT_GE(f.place(panel).width(), 700);
    EXPECT_GE(f.place(camera).width(), room / 2 - 4);

    // Dragged narrower by its splitter's handle, it stays so: its content needs no more than before.
    auto* const splitter = qobject_cast<QSplitter*>(panel->section()->parentWidget());
    ASSERT_NE(splitter, nullptr);
    // In a QSplitter the handle with a widget's index lies just before that widget, here at the
    // panel's left edge.
    QWidget* const handle = splitter->handle(splitter->indexOf(panel->section()));
    QPoint const from = handle->rect().center();
    // Moving the handle 300 pixels to the right narrows the panel, from about 700 to about 400.
    QPoint const to = from + QPoint(300, 0);
    // Sends events straight to the handle with both local and global positions. The last argument
    // is the buttons still held after the event, so it is none for the release.
    auto const send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    f.settle();
    QCoreApplication::processEvents();
    int const narrowed = f.place(panel).width();
    // Makes sure the drag took hold. If the panel were still 700 wide, the comparison at the end
    // would pass without showing anything.
    ASSERT_LT(narrowed, 600);
    // Closing and opening the wide page asks for the same 700 pixels again; as that need is
    // already known, the width the user chose stays.
    open(0);
    open(1);
    EXPECT_EQ(f.place(panel).width(), narrowed);
}
