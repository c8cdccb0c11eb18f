// The ribbon: groups as docks of its section, sub-groups filled in order, rows and layout modes.
#include "Outside/Widgets/Ribbon/Ribbon.h"

#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "WidgetsTestSupport.h"

#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Builds a small ribbon and checks its button order, grid positions, tabs and layout modes on real
// geometry. The form fills two groups, Home and View, and gives Home two sub-groups with buttons;
// most tests start from it and then change rows, mode or docking. Layout changes can be posted as
// events, so events are processed before positions are read. This constant, the largest 32-bit
// value, is passed as the index when a button should go to the end.
constexpr std::uint32_t Append = 4294967295u;

// Owns the ribbon by value; the other pointers merely refer to widgets inside it and must not be
// used once the ribbon or the widget is gone.
struct RibbonForm
{
    Ribbon ribbon;
    RibbonGroup* home;
    RibbonSubGroup* file;
    RibbonSubGroup* general;
    std::vector<Button*> file_buttons;
    std::vector<Button*> general_buttons;

    RibbonForm()
    {
        home = ribbon.addGroup(TranslatedString("Home"));
        ribbon.addGroup(TranslatedString("View"));
        file = home->addSubGroup(TranslatedString("File"));
        // No earlier call adds this sub-group: looking up a title that is not there yet creates
        // it.
        general = &(*home)[TranslatedString("General")];
        // File: appended, then one put first; General: appended only.
        for (char const* name : {"Open", "Save", "Save As"})
            file->addButton(make(name, file_buttons), Append, false);
        // Index 0 puts it in front, so the sub-group reads New, Open, Save, Save As, while
        // file_buttons keeps the order of creation with New last.
        file->addButton(make("New", file_buttons), 0, false);
        for (char const* name : {"Undo", "Redo", "Settings", "About", "Help"})
            general->addButton(make(name, general_buttons), Append, true);
        ribbon.resize(1200, 420);
        ribbon.show();
        // An ASSERT macro returns from its function, which a constructor does not allow, so EXPECT
        // is used here.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&ribbon));
    }

    // The button starts without a parent and gets one when it is added to a sub-group. Being
    // static, this also serves the test that has no ribbon.
    static Button* make(char const* name, std::vector<Button*>& into)
    {
        auto* const button = new Button(TranslatedString(name), String(), static_cast<QWidget*>(nullptr));
        into.push_back(button);
        return button;
    }

    // Positions are given in the ribbon's coordinates so that buttons from different sub-groups
    // can be compared.
    QRect at(QWidget const* widget) const { return QRect(widget->mapTo(&ribbon, QPoint(0, 0)), widget->size()); }
};
} // namespace

TEST(RibbonTest, SubGroupsKeepTheOrderAndFillColumnsByRows)
{
    RibbonForm f;
    std::vector<Button*> const order = f.file->buttons();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0]->title().translation(), String("New"));
    EXPECT_EQ(order[1]->title().translation(), String("Open"));
    EXPECT_EQ(order[3]->title().translation(), String("Save As"));
    // The buttons sit in an inner widget of the sub-group, not directly in it, hence the two steps
    // up.
    EXPECT_EQ(order[0]->parentWidget()->parentWidget(), f.file);
    EXPECT_EQ(&(*f.home)[TranslatedString("File")], f.file);

    for (bool vertical : {false, true})
    {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        f.ribbon.setLayoutMode(vertical ? e_vertical_ribbon : e_horizontal_ribbon);
        EXPECT_EQ(f.ribbon.isVertical(), vertical);
        // General has five buttons. With 3 rows the fourth one starts a second column; 255 rows is
        // more than they need, so they stay in a single column.
        for (unsigned rows : {3u, 255u})
        {
            SCOPED_TRACE(rows);
            f.ribbon.setFixedNumOfRows(rows);
            QCoreApplication::processEvents();
            std::vector<Button*> const general = f.general->buttons();
            QRect const first = f.at(general[0]);
            if (rows == 3)
            {
                EXPECT_EQ(f.at(general[1]).left(), first.left());
                EXPECT_GT(f.at(general[1]).top(), first.top());
                EXPECT_GT(f.at(general[2]).top(), f.at(general[1]).top());
                // Index 3 is the first button of the second column: further right, but level with
                // the first button.
                EXPECT_GT(f.at(general[3]).left(), first.left());
                EXPECT_EQ(f.at(general[3]).top(), first.top());
            }
            else
                for (std::size_t i = 1; i < general.size(); ++i)
                {
                    EXPECT_EQ(f.at(general[i]).left(), first.left());
                    EXPECT_GT(f.at(general[i]).top(), f.at(general[i - 1]).top());
                }
            // The mode sets the look of the buttons too: text beside the icon when vertical, text
            // under a large icon when horizontal.
            for (Button* button : general)
                EXPECT_EQ(button->buttonState(),
                          vertical ? Button::e_text_beside_icon_flat : Button::e_text_under_large_icon);
            if (vertical)
                EXPECT_GT(f.at(f.general).top(), f.at(f.file).bottom());
            else
                EXPECT_GT(f.at(f.general).left(), f.at(f.file).right());
        }
        // The loop ended with 255 rows, so the count goes back to 3 before the picture is taken.
        f.ribbon.setFixedNumOfRows(3);
        QCoreApplication::processEvents();
        EXPECT_TRUE(Testing::SaveScreenshot(f.ribbon, vertical ? "widgets-ribbon-vertical.png"
                                                               : "widgets-ribbon-horizontal.png"));
    }

    // A hidden button leaves its cell to the next.
    f.ribbon.setLayoutMode(e_horizontal_ribbon);
    QCoreApplication::processEvents();
    std::vector<Button*> const general = f.general->buttons();
    // The cell is noted before Redo is hidden, since Settings is expected to move into exactly
    // this place.
    QRect const second = f.at(general[1]);
    general[1]->hide();
    f.ribbon.updateRibbonLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.at(general[2]).topLeft(), second.topLeft());

    // QPointer turns null when its object is destroyed, which proves that clearing deletes the
    // buttons and does not just detach them. After this the pointers in general_buttons are stale.
    QPointer<Button> const gone(general[0]);
    f.general->clear();
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(f.general->buttons().empty());
}

TEST(RibbonTest, GroupsAreDocksOfTheSectionFoundByTitleAndPointer)
{
    RibbonForm f;
    EXPECT_TRUE(f.ribbon.hasGroup(TranslatedString("Home")));
    EXPECT_FALSE(f.ribbon.hasGroup(TranslatedString("Missing")));
    EXPECT_EQ(f.ribbon.group(TranslatedString("Missing")), nullptr);
    DockWidget<RibbonGroup>* const dock = f.ribbon.groupDock(TranslatedString("Home"));
    ASSERT_NE(dock, nullptr);
    // The dock found by title and the one found by the group's pointer must be the same object.
    EXPECT_EQ(f.ribbon.groupDock(f.home), dock);
    EXPECT_EQ(dock->widget(), f.home);
    SectionWidget* const section = f.ribbon.section();
    EXPECT_EQ(dock->section(), section);
    EXPECT_EQ(section->tabBar()->count(), 2);
    // Adding View did not take the front from Home, the group added first.
    EXPECT_EQ(section->currentItem(), dock);

    f.ribbon.slideInIdx(1);
    EXPECT_EQ(section->currentItem(), f.ribbon.groupDock(TranslatedString("View")));
    f.ribbon.setTabLock(true);
    EXPECT_TRUE(f.ribbon.isTabLocked());
    // While the tabs are locked, a click on the first tab must leave View in front. The same click
    // after unlocking switches to Home, which shows that the click itself hits the tab.
    QTest::mouseClick(section->tabBar(), Qt::LeftButton, {}, section->tabBar()->tabRect(0).center());
    EXPECT_EQ(section->currentItem(), f.ribbon.groupDock(TranslatedString("View")));
    f.ribbon.setTabLock(false);
    QTest::mouseClick(section->tabBar(), Qt::LeftButton, {}, section->tabBar()->tabRect(0).center());
    EXPECT_EQ(section->currentItem(), dock);

    // Removed, then shown again in the ribbon's section, every button is still in its place.
    QRect const before = f.at(f.general->buttons()[3]);
    dock->removeDock(false);
    EXPECT_FALSE(dock->isDocked());
    dock->showDock(true, e_center, f.ribbon.section());
    QCoreApplication::processEvents();
    EXPECT_EQ(dock->section(), f.ribbon.section());
    EXPECT_EQ(f.ribbon.section()->currentItem(), dock);
    EXPECT_EQ(f.at(f.general->buttons()[3]), before);
}

TEST(RibbonTest, IgnoredSizeFlowsButtonsAcrossTheWidthAndOrientationSetsTheMode)
{
    RibbonSubGroup block(TranslatedString("Tools"));
    std::vector<Button*> buttons;
    for (char const* name : {"A", "B", "C", "D", "E", "F"})
        block.addButton(RibbonForm::make(name, buttons), Append, false);
    block.setIgnoredSize(true);
    // With its size ignored the block asks for no width, so its buttons have to fit whatever width
    // it is given.
    EXPECT_EQ(block.sizeHint().width(), 0);
    int const cell = buttons[0]->sizeHint().width();
    // Wide enough for three cells and a little more, so B stays beside A while D moves to a lower
    // row.
    block.resize(cell * 3 + 30, 300);
    block.show();
    QCoreApplication::processEvents();
    block.updateRibbonLayout();
    QCoreApplication::processEvents();
    EXPECT_EQ(buttons[1]->y(), buttons[0]->y());
    EXPECT_GT(buttons[1]->x(), buttons[0]->x());
    EXPECT_GT(buttons[3]->y(), buttons[0]->y());

    // Of the two modes passed, the desktop gets the first one, and the buttons change their look
    // with it.
    InterfaceOrientationController::Default().run(&block, e_vertical_ribbon, e_horizontal_ribbon);
    EXPECT_EQ(block.layout_mode, e_vertical_ribbon); // desktop counts as horizontal
    EXPECT_EQ(buttons[0]->buttonState(), Button::e_text_beside_icon_flat);
}

TEST(RibbonTest, GroupMadeElsewhereBecomesAShownTabTitledWithItsTitle)
{
    RibbonForm f;
    // Set before the group is added, so the new group has to pick up a mode it was not told about
    // itself.
    f.ribbon.setLayoutMode(e_vertical_ribbon);
    auto* const made = new RibbonGroup(nullptr);
    made->setTitle(TranslatedString("Tools"));
    made->addSubGroup(TranslatedString("First"));
    f.ribbon.addGroup(made);
    // A null group is ignored, which is why three tabs are counted below: Home, View and Tools.
    // The cast selects the overload that takes a group pointer.
    f.ribbon.addGroup(static_cast<RibbonGroup*>(nullptr));

    EXPECT_EQ(f.ribbon.group(TranslatedString("Tools")), made);
    DockWidget<RibbonGroup>* const dock = f.ribbon.groupDock(made);
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->widget(), made);
    SectionWidget* const section = f.ribbon.section();
    EXPECT_EQ(dock->section(), section);
    ASSERT_EQ(section->tabBar()->count(), 3);
    // The tab takes its text from the title the group was given before it was added.
    EXPECT_EQ(section->tabBar()->tabText(2), QString("Tools"));
    // It takes the ribbon's layout as the groups the ribbon made do.
    EXPECT_TRUE(made->isVertical());
}
