// The main window as a new user meets it on a laptop's screen: no wider than the screen's free area, with every
// part of the ribbon in reach, also when a module adds a group wider than the screen (the 3D view's View group
// is about 1170 px wide with the system's fonts). Also run on screens of 1280x800 and 1600x900 (see
// CMakeLists.txt).
#include "KALTO/Ribbon/SnapsEditorWidget.h"
#include "KALTO/tests/support/RealWindowTest.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

#include <QGuiApplication>
#include <QScreen>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Whether the widget is shown and lies wholly inside both the main window and the screen's free area.
::testing::AssertionResult InReach(QWidget const* widget, QWidget const* window)
{
    QRect const area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect const where(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    QRect const inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (!widget->isVisible())
        return ::testing::AssertionFailure() << "hidden";
    if (!area.contains(where) || !inside.contains(where))
        return ::testing::AssertionFailure()
               << "at " << where.x() << "," << where.y() << " " << where.width() << "x" << where.height()
               << " leaves the window " << inside.width() << "x" << inside.height() << " or the screen " << area.width()
               << "x" << area.height();
    return ::testing::AssertionSuccess();
}

/// A module's group as wide as the widest the program has: three sub-groups of 450 px.
RibbonGroup* WideGroup()
{
    auto* const group = new RibbonGroup();
    group->setTitle(TranslatedString("Wide"));
    for (char const* title : {"First", "Second", "Third"})
    {
        RibbonSubGroup* const part = group->addSubGroup(TranslatedString(title));
        part->setObjectName(title);
        part->setMinimumWidth(450);
    }
    return group;
}
} // namespace

class MainWindowFitTest : public RealWindowTest
{
};

TEST_F(MainWindowFitTest, AWideRibbonGroupScrollsAndTheWindowFitsTheScreen)
{
    start();
    newProject();
    if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1280)
        GTEST_SKIP() << "made for screens of 1280 px and wider";
    RibbonGroup* const wide = WideGroup();
    Ribbon* const ribbon = qt->ribbon()->ribbon();
    ribbon->addGroup(wide);
    ribbon->updateRibbonLayout();
    PumpFor(100);

    QRect const area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(main()->minimumSizeHint().width(), area.width());
    EXPECT_TRUE(InReach(main(), main())) << "the main window leaves the screen";
    auto const snaps = main()->findChildren<SnapsEditorWidget*>();
    ASSERT_FALSE(snaps.isEmpty());
    EXPECT_TRUE(InReach(snaps[0], main())) << "snaps";

    // Each sub-group of the wide group can be brought into view, and the ribbon keeps its height for it.
    ribbon->groupDock(wide)->showDock(true);
    PumpFor(50);
    for (RibbonSubGroup* const part : wide->subGroups())
    {
        wide->ensurePartVisible(part);
        PumpFor(20);
        QRect const shown(part->mapTo(wide, QPoint(0, 0)), part->size());
        EXPECT_TRUE(wide->rect().contains(shown)) << part->objectName().toStdString();
        EXPECT_TRUE(InReach(wide, main()));
    }
    EXPECT_TRUE(SaveScreenshot(*main(), "main-window-fit-wide-group.png"));

    // The groups the program has stay whole on the screen, without scrolling.
    for (RibbonGroup* const group : ribbon->findChildren<RibbonGroup*>())
    {
        if (group == wide)
            continue;
        std::string const title = group->title().translation().c_str();
        DockWidget<RibbonGroup>* const dock = ribbon->groupDock(group);
        ASSERT_NE(dock, nullptr) << title;
        dock->showDock(true);
        PumpFor(30);
        for (RibbonSubGroup* const part : group->subGroups())
        {
            if (part->isVisible())
            {
                EXPECT_TRUE(InReach(part, main())) << title << " " << part->title().translation().c_str();
            }
        }
    }
}
