/*
 * Exercises tab widgets, sliding stacks, show and hide animations, orientation switching, labels,
 * progress and image views, window centring and scroll areas by building real widgets and driving
 * them with simulated mouse and key events. Results are read back through indices, geometry,
 * visibility and signal spies. Where an outcome depends on timers or layout, a test pumps the
 * event loop before it looks; elsewhere it checks straight after the call, because the state must
 * hold by then. The animation scale, widget mode and orientation are settings shared by the whole
 * process, so a test that changes one sets it back before it ends.
 */
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomScrollArea.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Outside/Widgets/Windows/KALTOWindow.h"
#include "WidgetsTestSupport.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;

namespace
{
// Finds the list on screen among the descendants of the widget, whichever way the tab widget holds
// it. The parent must have been shown first, since isVisible is false for a child of a hidden
// window; the result is null when no list shows.
QListWidget* VisibleList(QWidget& parent)
{
    for (QListWidget* list : parent.findChildren<QListWidget*>())
        if (list->isVisible())
            return list;
    return nullptr;
}
} // namespace

// Walks one tab widget through adding, inserting, picking and removing pages, so the counts and
// indices build on the steps before. The two spies tell a change of the current page from a pick
// by the user.
TEST(QCustomTabWidgetTest, TabsFollowTitlesAndPagesComeAndGo)
{
    QCustomTabWidget tabs;
    QSignalSpy changed(&tabs, &QCustomTabWidget::currentTabChangedSignal);
    QSignalSpy picked(&tabs, &QCustomTabWidget::userChangedCurrentTabSignal);
    auto* const modules = new QWidget();
    modules->setWindowTitle("Modules");
    auto* const general = new QWidget();
    EXPECT_EQ(tabs.addTab(general, TranslatedString("General")), 0);
    EXPECT_EQ(tabs.addTab(modules), 1);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.tabText(1), QString("Modules"));
    // A tab added without a text takes the page's window title and keeps following it.
    modules->setWindowTitle("Plug-ins");
    EXPECT_EQ(tabs.tabText(1), QString("Plug-ins"));
    // Inserting at 1 moves the modules page from 1 to 2, while the current page stays at 0 and so
    // no change is signalled.
    auto* const units = new QWidget();
    EXPECT_EQ(tabs.insertTab(1, units, TranslatedString("Units")), 1);
    EXPECT_EQ(tabs.indexOf(modules), 2);
    tabs.setTabText(1, TranslatedString("Measures"));
    EXPECT_EQ(tabs.tabText(1), QString("Measures"));
    EXPECT_EQ(changed.count(), 0);

    // The bar must be shown and laid out before tabRect gives a place that a click can hit.
    tabs.show();
    QTabBar* const bar = tabs.findChild<QTabBar*>();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_EQ(tabs.currentWidget(), modules);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 2);
    // A click on the current tab and a change made by code are no picks of the user.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    // Going from 2 to 0 by code raises the change count from 1 to 2; the click just before added
    // nothing, as tab 2 was current already.
    tabs.setCurrentIndex(0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(picked.count(), 1);
    // The arrow key moves from 0 to 1 and counts as a pick of the user, like a click.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(picked.count(), 2);

    // Index -1 stands for no current page at all, not for an error.
    tabs.setCurrentIndex(-1);
    EXPECT_EQ(tabs.currentWidget(), nullptr);
    tabs.setCurrentIndex(0);
    // With the first of three pages gone, the units page moves from 1 to 0 and is the current one.
    tabs.removeTab(0);
    EXPECT_EQ(general->parent(), nullptr);
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.currentWidget(), units);
    // The removed page has no parent any more, so nothing else would delete it.
    delete general;

    // Side tabs with level texts are a list.
    tabs.setTabPosition(QTabWidget::West, true);
    // The list takes the place of the tab bar, with one row for each of the two pages left;
    // turning level texts off brings the same bar back with its tabs on the west side.
    QListWidget* const side = VisibleList(tabs);
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->count(), 2);
    EXPECT_FALSE(bar->isVisible());
    tabs.setTabPosition(QTabWidget::West, false);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->shape(), QTabBar::RoundedWest);
}

// Follows the menu mode there and back: the list of titles at index -1, a page after a click on
// its row, and the list again after the back button.
TEST(QCustomTabWidgetTest, MenuListsTitlesAtMinusOneAndLeadsBack)
{
    QCustomTabWidget tabs;
    tabs.addTab(new QWidget(), TranslatedString("General"));
    auto* const display = new QWidget();
    tabs.addTab(display, TranslatedString("Display"));
    tabs.show();
    QSignalSpy changed(&tabs, &QCustomTabWidget::currentTabChangedSignal);
    tabs.setupAsMenu();
    EXPECT_EQ(tabs.currentIndex(), -1);
    QListWidget* const menu = VisibleList(tabs);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->item(1)->text(), QString("Display"));
    // Item views take mouse events on their viewport, and visualItemRect is given in the
    // viewport's coordinates.
    QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(1)).center());
    EXPECT_EQ(tabs.currentWidget(), display);
    EXPECT_TRUE(display->isVisible());
    EXPECT_FALSE(menu->isVisible());
    // The back button is found as a tool button that is visible; the tab widget may hold others
    // that are hidden.
    QToolButton* back = nullptr;
    for (QToolButton* button : tabs.findChildren<QToolButton*>())
        if (button->isVisible())
            back = button;
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(tabs.currentIndex(), -1);
    EXPECT_TRUE(menu->isVisible());
    // The three changes are 0 to -1 on entering the menu, -1 to 1 by the click on the row, and 1
    // to -1 by the back button.
    EXPECT_EQ(changed.count(), 3);
}

// The window is sized while the narrow page shows, so the width has to come from all pages and not
// from the current one. Otherwise the second page would open cut off, with a sideways scroll bar.
TEST(QCustomTabWidgetTest, AWindowShownOnANarrowPageHasRoomForEveryPageAcross)
{
    // Pages of their own scroll areas, the second wider than the first, as a settings window has them; each
    // row is a text that must stay whole.
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const tabs = new QCustomTabWidget();
    tabs->setTabPosition(QTabWidget::West, false);
    layout->addWidget(tabs);
    std::vector<QLabel*> texts;
    for (QString const& text : {QString("Short"), QString("A row of words much wider than the first page's") +
                                                      QString(" row, that scrolls sideways when cut")})
    {
        auto* const page = new QWidget();
        auto* const page_layout = new QHBoxLayout(page);
        auto* const area = new QCustomScrollArea();
        auto* const content = new QWidget();
        auto* const rows = new QVBoxLayout(content);
        texts.push_back(new QLabel(text));
        rows->addWidget(texts.back());
        area->setWidget(content);
        page_layout->addWidget(area);
        // The label has just been added to the vector, so a size of 1 means the first page.
        tabs->addTab(page, TranslatedString(texts.size() == 1 ? "General" : "Units"));
    }
    QTTools::ShowDialog(&window, PopupInfo());
    Testing::PumpFor(50);
    QTabBar* const bar = tabs->findChild<QTabBar*>();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    Testing::PumpFor(50);
    ASSERT_EQ(tabs->currentIndex(), 1);
    // A label narrower than its minimum size hint would cut its text.
    EXPECT_GE(texts[1]->width(), texts[1]->minimumSizeHint().width());
    // A horizontal bar counts as scrolling when it is visible and has a range above 0.
    for (QScrollBar* scroll : window.findChildren<QScrollBar*>())
        EXPECT_FALSE(scroll->orientation() == Qt::Horizontal && scroll->isVisible() && scroll->maximum() > 0);
    QTTools::HideDialog(&window);
}

// The current index has to change at once although the slide is still running, so callers can read
// it right after the call.
TEST(QCustomStackedWidgetTest, ThePageIsCurrentWhenTheCallReturns)
{
    QCustomStackedWidget stack;
    QWidget* pages[3] = {new QWidget(), new QWidget(), new QWidget()};
    for (QWidget* page : pages)
        stack.addWidget(page);
    stack.resize(200, 100);
    stack.show();
    stack.slideInNext();
    EXPECT_EQ(stack.currentIndex(), 1);
    EXPECT_TRUE(stack.isSliding());
    // From page 1 the first call goes to 2 and the second stays there: the last page does not wrap
    // round to the first.
    stack.slideInNext();
    stack.slideInNext();
    EXPECT_EQ(stack.currentIndex(), 2);
    stack.slideInPrev();
    EXPECT_EQ(stack.currentIndex(), 1);
    stack.slideInIdx(0, e_bottom_to_top);
    EXPECT_EQ(stack.currentWidget(), pages[0]);
    stack.slideInWgt(pages[2], e_automatic, false);
    EXPECT_EQ(stack.currentWidget(), pages[2]);
    // Index 7 lies outside the three pages and leaves the current page as it is.
    stack.slideInIdx(7, 0, e_automatic);
    EXPECT_EQ(stack.currentIndex(), 2);
    stack.setCurrentIdx(0);
    EXPECT_EQ(stack.currentIndex(), 0);
    // Without animations nothing slides.
    WidgetOptions::animation_scale.value.set(0.0);
    // With a scale of 0 the page stands at its final place as soon as the call returns.
    stack.slideInIdx(1, 0, e_left_to_right);
    EXPECT_EQ(stack.currentIndex(), 1);
    EXPECT_FALSE(stack.isSliding());
    EXPECT_EQ(pages[1]->pos(), QPoint(0, 0));
    WidgetOptions::animation_scale.value.set(1.0);
    // Waits after the scale is back at 1, to show that no slide left over from before moves the
    // page later.
    Testing::PumpFor(400);
    EXPECT_EQ(pages[1]->pos(), QPoint(0, 0));
}

// Cutting a slide short must not leave a page at the offset it had reached, because it would stand
// there when shown again.
TEST(QCustomStackedWidgetTest, InterruptedSlidesLeaveEveryPageInPlace)
{
    QCustomStackedWidget stack;
    QWidget* pages[3] = {new QWidget(), new QWidget(), new QWidget()};
    for (QWidget* page : pages)
        stack.addWidget(page);
    stack.resize(200, 100);
    stack.show();
    Testing::PumpFor(20);
    // The place of a page at rest; it is read after the window is shown and events have run, so
    // that the layout has settled.
    QRect const place = stack.contentsRect();
    // Each slide cuts the one before short; a page shown again later stands where it belongs.
    stack.slideInIdx(1, e_top_to_bottom);
    Testing::PumpFor(30);
    stack.slideInIdx(2, e_left_to_right);
    Testing::PumpFor(30);
    stack.slideInIdx(0, e_bottom_to_top);
    // Checked without pumping: page 1 was cut off while leaving and page 2 while arriving, and
    // both must be back in place as the third slide begins.
    EXPECT_EQ(pages[1]->geometry(), place);
    EXPECT_EQ(pages[2]->geometry(), place);
    WidgetOptions::animation_scale.value.set(0.0);
    stack.setCurrentIdx(1);
    EXPECT_EQ(pages[1]->geometry(), place);
    WidgetOptions::animation_scale.value.set(1.0);
    // A slide starts beside the place on the side it comes from and ends in it.
    stack.slideInIdx(2, e_right_to_left);
    EXPECT_TRUE(stack.isSliding());
    // Coming from the right, the page starts at a larger x than its place and already has its full
    // size, so the slide moves it and does not resize it.
    EXPECT_GT(pages[2]->x(), place.x());
    EXPECT_EQ(pages[2]->size(), place.size());
    ASSERT_TRUE(Testing::PumpUntil([&] { return !stack.isSliding(); }));
    EXPECT_EQ(pages[2]->geometry(), place);
    // A page taken out and deleted while it slides ends the slide.
    stack.slideInIdx(0, e_automatic);
    EXPECT_TRUE(stack.isSliding());
    stack.removeWidget(pages[0]);
    // Removing a page from the stack does not delete it, so the test does, while the slide that
    // used it was still under way.
    delete pages[0];
    Testing::PumpFor(30);
    EXPECT_FALSE(stack.isSliding());
    EXPECT_EQ(stack.count(), 2);
}

// The visibility flag changes within the call, while the size may still be animated afterwards.
TEST(ResizeVisibleAnimationTest, VisibilityHoldsAtOnceAndRemovalUnparents)
{
    QWidget parent;
    auto* const layout = new QHBoxLayout(&parent);
    auto* const child = new QCustomLabel(TranslatedString("Status"), &parent);
    layout->addWidget(child);
    parent.show();
    ResizeVisibleAnimation::run(child, false, true, -1, 0);
    EXPECT_FALSE(child->isVisible());
    ResizeVisibleAnimation::run(child, true, true, -1, 0);
    EXPECT_TRUE(child->isVisible());
    // QWIDGETSIZE_MAX is Qt's value for no limit. Were a smaller maximum left behind after the
    // animation, the label could not grow with its layout.
    EXPECT_TRUE(Testing::PumpUntil([&] { return child->maximumWidth() == QWIDGETSIZE_MAX; }, 3000));
    ResizeVisibleAnimation::runRemove(child, true);
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_FALSE(child->isVisible());
    // The label came back without a parent, so the test owns it.
    delete child;
}

// Registers a layout and a button with the look each has in either orientation, then changes the
// shared settings and expects both to follow without a further call.
TEST(InterfaceOrientationControllerTest, LayoutsAndButtonsFollowTheOrientation)
{
    InterfaceOrientationController& controller = InterfaceOrientationController::Default();
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight);
    Button* button = new Button();
    controller.run(layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    controller.run(button, Button::e_text_beside_icon_flat, Button::e_icon_only);
    EXPECT_TRUE(controller.isHorizontalMode());
    QTTools::is_horizontal.set(false);
    // Desktop layouts stay horizontal.
    EXPECT_EQ(layout->direction(), QBoxLayout::LeftToRight);
    // Vertical orientation takes effect in tablet mode, so the layout and the button switch here
    // and not when is_horizontal was set.
    WidgetOptions::widget_mode.value.set(e_tablet);
    EXPECT_FALSE(controller.isHorizontalMode());
    EXPECT_EQ(layout->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(button->buttonState(), Button::e_icon_only);
    // Both targets go before the settings are put back, so the shared controller sees two more
    // changes with the targets already deleted.
    delete layout;
    delete button;
    QTTools::is_horizontal.set(true);
    WidgetOptions::widget_mode.value.set(e_desktop);
}

TEST(ViewsTest, LabelsAreThemedPlainText)
{
    QCustomLabel label;
    // Markup in the text must be shown as typed and not be rendered, since rich text could load
    // the image it names.
    label.setText(TranslatedString("<img src='file:///etc/passwd'>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    label.setLabelTheme(QCustomLabel::e_heading);
    EXPECT_TRUE(label.font().bold());
    label.setLabelTheme(QCustomLabel::e_dimmed);
    // Each theme replaces the one before: the dimmed label loses the bold of the heading, and the
    // plain one gets the usual text role back.
    EXPECT_FALSE(label.font().bold());
    EXPECT_EQ(label.foregroundRole(), QPalette::PlaceholderText);
    label.setLabelTheme(QCustomLabel::e_plain);
    EXPECT_EQ(label.foregroundRole(), QPalette::WindowText);
}

TEST(ViewsTest, ProgressAndImageViews)
{
    ProgressWidget progress;
    progress.setToIndeterminateState(true);
    EXPECT_TRUE(progress.isIndeterminate());
    // A maximum of 0 is how QProgressBar shows a busy bar without a percentage, so leaving that
    // state needs a maximum above 0 again.
    EXPECT_EQ(progress.progressBar()->maximum(), 0);
    progress.setMessage(TranslatedString("Loading"));
    EXPECT_EQ(progress.message(), QString("Loading"));
    progress.setIconID(String("missing_icon_name"), true);
    progress.show();
    EXPECT_TRUE(progress.iconView()->isVisible());
    progress.clearIcon();
    EXPECT_FALSE(progress.iconView()->isVisible());
    progress.setToIndeterminateState(false);
    EXPECT_GT(progress.progressBar()->maximum(), 0);
    QCustomProgressBar bar;
    bar.setDrawBackground(false);
    EXPECT_FALSE(bar.drawsBackground());

    QPixmap square(40, 20);
    square.fill(Qt::red);
    ImageView view;
    view.resize(100, 100);
    view.setImage(square);
    // The 40 x 20 picture in a 100 x 100 view may grow by 2.5 across or 5 down; the smaller factor
    // keeps it whole and gives 100 x 50.
    EXPECT_EQ(view.scaledPixmap().size(), QSize(100, 50));
    view.scale_mode = ImageView::e_fill;
    EXPECT_EQ(view.scaledPixmap().size(), QSize(100, 100));
    view.scale_mode = ImageView::e_stretch;
    view.factor = 0.5;
    // Stretching ignores the picture's proportions, and the factor then scales both sides: 100 x
    // 0.5 is 50.
    EXPECT_EQ(view.scaledPixmap().size(), QSize(50, 50));
    view.setImageID(String("no_such_picture"), true);
    EXPECT_TRUE(view.scaledPixmap().isNull());
    EXPECT_TRUE(view.idFlag());
    view.show();
    // Grabbing paints the view, which has to work with no picture to draw.
    EXPECT_FALSE(view.grab().isNull());
}

TEST(KALTOWindowTest, CentredOnTheMonitorInsideItsArea)
{
    KALTOWindow window;
    window.resize(300, 200);
    window.show();
    QRect const area = QGuiApplication::primaryScreen()->availableGeometry();
    // A monitor number beyond the screens present falls back to the primary screen. The tolerance
    // of 1 pixel below allows for halving odd sizes.
    window.centerToMonitor(99);
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_TRUE(area.contains(window.frameGeometry()));
    // 400 pixels too large both ways, the window has to be shrunk as well as moved to fit the area
    // with its frame.
    window.resize(area.width() + 400, area.height() + 400);
    window.centerToMonitor(0);
    EXPECT_TRUE(area.contains(window.frameGeometry()));
}

// A plain QScrollArea leaves its content at its own size by default; here resizing with the area
// is on from the start.
TEST(QCustomScrollAreaTest, ContentFollowsTheSize)
{
    QCustomScrollArea area;
    EXPECT_TRUE(area.widgetResizable());
}
