// The pop-up handler: dialogs go through it while it lives, docks take its defaults.
#include "Outside/Widgets/Popups/PopupManager.h"

#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "WidgetsTestSupport.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// Checks how dialogs and docks are routed through a registered pop-up handler, using one that
// notes its calls and then lets the base class do the work. The notes prove that a call passed
// through, while the forwarding keeps the visible result the same as without a handler. Its drop
// area and container can be changed by a test and are what docks without a place of their own fall
// back to. The registered handler is shared state, so a test has to end its handler's life before
// the next one starts.
class RecordingHandler : public PopupManager
{
  public:
    std::vector<std::string> calls;
    ContainerWidget* held = nullptr;
    DropArea area = e_right;

    void hideWidget(QWidget* widget, PopupInfo const& popup) override
    {
        calls.push_back("hide " + widget->objectName().toStdString());
        PopupManager::hideWidget(widget, popup);
    }
    void showWidget(QWidget* widget, PopupInfo target, PopupInfo origin) override
    {
        calls.push_back("show " + widget->objectName().toStdString() +
                        (target.hasFlag(PopupInfo::e_second) ? " second" : ""));
        PopupManager::showWidget(widget, target, origin);
    }
    DropArea defaultDropArea(QCustomDockWidget const*) override { return area; }
    RibbonArea defaultRibbonArea(QCustomDockWidget const*) override { return e_tabs_bottom; }
    ContainerWidget* container() const override { return held; }
};
} // namespace

TEST(PopupManagerTest, DialogsGoThroughTheHandlerWhileItLives)
{
    QWidget dialog;
    dialog.setObjectName("dialog");
    PopupInfo flagged(QRect(50, 60, 200, 100));
    flagged.setFlag(PopupInfo::e_second);
    flagged.setFlag(PopupInfo::e_third);
    // The flags are independent bits that a copy keeps: second and third are set, and neither may
    // read as first or full screen.
    PopupInfo const copy = flagged;
    EXPECT_TRUE(copy.hasFlag(PopupInfo::e_second));
    EXPECT_TRUE(copy.hasFlag(PopupInfo::e_third));
    EXPECT_FALSE(copy.hasFlag(PopupInfo::e_first));
    EXPECT_FALSE(copy.hasFlag(PopupInfo::e_full_screen));

    // Made on the heap so that the test can end its life midway. Constructing it registers
    // nothing; that takes the setup call below.
    auto* handler = new RecordingHandler();
    EXPECT_EQ(PopupManager::PopupHandler(), nullptr);
    handler->setupAsPopupHandler();
    EXPECT_EQ(PopupManager::PopupHandler(), handler);
    QTTools::ShowDialog(&dialog, flagged);
    EXPECT_EQ(dialog.geometry(), QRect(50, 60, 200, 100)); // the base body places as without a handler
    QTTools::HideDialog(&dialog);
    // The suffix shows that the flag set on the pop-up info reached the handler, and the list also
    // fixes the order of the calls.
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"show dialog second", "hide dialog"}));
    EXPECT_TRUE(dialog.isHidden());

    delete handler;
    // Destroying the handler unregisters it, so the dialog below is placed directly instead of
    // through a dangling pointer.
    EXPECT_EQ(PopupManager::PopupHandler(), nullptr);
    QTTools::ShowDialog(&dialog, PopupInfo(QRect(70, 80, 210, 110)));
    EXPECT_EQ(dialog.geometry(), QRect(70, 80, 210, 110));
    QTTools::HideDialog(&dialog);
}

TEST(PopupManagerTest, DocksWithoutPlaceContainerOrRibbonAreaTakeTheHandlersDefaults)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const container = new ContainerWidget(&window);
    layout->addWidget(container);
    window.resize(800, 600);
    window.show();
    RecordingHandler handler;
    handler.held = container;
    handler.setupAsPopupHandler();

    // Given neither a container nor a ribbon area, so both must come from the handler.
    QCustomDockWidget first(new QLabel("first"), nullptr);
    first.showDock(true);
    ASSERT_TRUE(first.isDocked());
    EXPECT_EQ(first.container(), container);
    EXPECT_EQ(first.ribbonArea(), e_tabs_bottom);
    // This dock names its own ribbon area, which wins over the handler's, while its drop area
    // still comes from the handler.
    auto* const second = new QCustomDockWidget(new QLabel("second"), e_tabs_top_left, nullptr);
    second->showDock(true);
    EXPECT_EQ(second->section()->area, e_right);
    EXPECT_EQ(second->ribbonArea(), e_tabs_top_left);
    // Shown again, a dock stays where it was.
    second->showDock(false);
    // A new default must not move a dock that already had a place: it comes back on the right, not
    // on the left.
    handler.area = e_left;
    second->showDock(true);
    EXPECT_EQ(second->section()->area, e_right);
    delete second;
    // Deleting the second dock takes its section with it and leaves the one that holds the first.
    EXPECT_EQ(container->sections().size(), 1);

    // The new window parent owns the pop-up windows made afterwards.
    QWidget owner;
    WidgetOptions::new_window_parent.set(&owner);
    QLabel loose("loose");
    QTTools::ShowDialog(&loose, PopupInfo(QRect(10, 10, 50, 20)));
    EXPECT_EQ(loose.parentWidget(), &owner);
    // The option is static and would otherwise keep pointing to a local widget after the test.
    WidgetOptions::new_window_parent.set(nullptr);
    QTTools::HideDialog(&loose);
    // The label lives on the stack, so it is detached from the owner, which would delete its
    // remaining children.
    loose.setParent(nullptr);
}
