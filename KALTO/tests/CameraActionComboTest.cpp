/*
 * Checks the menu a camera button gets for choosing what a left drag does, and how button and
 * mouse controller stay in step. Picking an entry writes to the controller's left-button record,
 * and a listener on that record carries changes back to the button's title and icon, whoever made
 * them. The later cases cover lifetime: swapping or dropping the controller, deleting the combo,
 * and icons that arrive through the event loop after the combo is gone.
 */
#include "KALTO/Cameras/CameraActionCombo.h"

#include "Base/Settings/BasicResourceListener.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Input/MouseController.h"
#include "Outside/Design/Input/MouseEvent.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Icons/PixmapResolver.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

namespace
{
// Passes the English text through the translator, so comparisons with menu entries hold in
// whichever language is active.
QString Text(char const* english)
{
    return StringStream<QString>::fromString(_t(english).translation());
}

// Finds an entry by its translated text, or gives null; most callers use the result at once and so
// rely on the entry being there.
QAction* Entry(QMenu const* menu, char const* english)
{
    for (QAction* action : menu->actions())
        if (action->text() == Text(english))
            return action;
    return nullptr;
}

/// Gives a plain square for the mouse-mode icon names, so that delivered icons can be seen.
class SolidIconResolver : public PixmapResolver
{
  public:
    bool canPotentiallyResolve(String const& name) const override
    {
        return name == "orient" || name == "plane" || name == "visible" || name == "search" || name == "settings";
    }
    // Mode and size are ignored: a known name gets the same 16 by 16 square, and an unknown one
    // leaves the dictionary untouched.
    bool resolve(String const& name, QIcon::Mode, QSize, Dictionary<String, QPixmap>& pixmaps) override
    {
        if (!canPotentiallyResolve(name))
            return false;
        QPixmap square(16, 16);
        square.fill(Qt::darkGreen);
        pixmaps.add(name, square);
        return true;
    }
    String id() const override { return "test_solid_icons"; }
};

// Returns a reference into the controller, so setting an action through it changes the controller
// itself and notifies its listeners.
MouseController::MouseActions& Left(DynamicPointer<MouseController> const& controller)
{
    return controller->getDefaultAction(MouseEvent::LEFT);
}

class CameraActionComboTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        button = std::make_unique<Button>();
        combo = new CameraActionCombo(button.get());
        controller = DynamicPointer<MouseController>(new MouseController());
    }
    void TearDown() override
    {
        // The combo was created on this button and is not deleted here, so a test may delete it
        // itself. Events still pending are then run before the next test begins.
        button.reset();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Button> button;
    CameraActionCombo* combo = nullptr;
    DynamicPointer<MouseController> controller;
};
} // namespace

TEST_F(CameraActionComboTest, TheMenuOffersTheModesAndAdvanced)
{
    QMenu* menu = combo->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(button->menu(), menu);
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->text());
    EXPECT_EQ(texts, (QStringList{Text("Orbit"), Text("Pan"), Text("Look"), Text("Zoom"), Text("Advanced")}));
    EXPECT_FALSE(Entry(menu, "Advanced")->isCheckable());
    EXPECT_TRUE(Entry(menu, "Look")->isCheckable());
    QCoreApplication::processEvents();
    // QPixmap::save does not create folders, so the path has to exist first.
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    menu->grab().save(QString(KALTO_SCREENSHOT_DIR) + "camera_mouse_mode_menu.png");
}

TEST_F(CameraActionComboTest, TheButtonShowsTheLeftDragAction)
{
    // Set before the controller is attached, to show that attaching picks up the present value and
    // not just later changes.
    Left(controller).setDragAction(5);
    combo->setMouseController(controller);
    EXPECT_EQ(button->title(), _t("Look"));
    EXPECT_EQ(button->iconName(), String("visible"));

    // A change by anyone else reaches the button.
    Left(controller).setDragAction(4);
    EXPECT_EQ(button->title(), _t("Pan"));
    EXPECT_EQ(button->iconName(), String("plane"));

    struct Row
    {
        std::uint8_t drag;
        char const* title;
        char const* icon;
    };
    // Values with no title stand between values that have one, so the button must be cleared and
    // not merely left alone: after 3 shows Orbit, 2 must empty both title and icon. Value 1 shows
    // Info although the menu has no such entry.
    Row const rows[] = {{1, "Info", "pin"}, {3, "Orbit", "orient"}, {2, "", ""}, {6, "Zoom", "search"},
                        {7, "", ""},        {5, "Look", "visible"}, {0, "", ""}};
    for (Row const& row : rows)
    {
        // Converted to int because a std::uint8_t would be printed as a character.
        SCOPED_TRACE(int(row.drag));
        Left(controller).setDragAction(row.drag);
        EXPECT_EQ(button->title().englishTranslation(), String(row.title));
        EXPECT_EQ(button->iconName(), String(row.icon));
    }
}

TEST_F(CameraActionComboTest, PickingAModeWritesOnlyWhatDiffers)
{
    combo->setMouseController(controller);
    // Drag 6 is already Zoom, while click 8 is not the 1 that picking a mode writes. Picking Zoom
    // therefore changes the click action alone and the drag listener stays silent; Orbit then
    // takes drag from 6 to 3 with a single notice.
    Left(controller).setDragAction(6);
    Left(controller).setClickAction(8);
    int drag_notices = 0;
    auto* drag_listener = new BasicResourceListener([&] { ++drag_notices; });
    Left(controller).drag_action.addListener(drag_listener, true);

    Entry(combo->menu(), "Zoom")->trigger();
    EXPECT_EQ(drag_notices, 0);
    EXPECT_EQ(Left(controller).clickAction(), 1);

    Entry(combo->menu(), "Orbit")->trigger();
    EXPECT_EQ(drag_notices, 1);
    EXPECT_EQ(Left(controller).dragAction(), 3);
    EXPECT_EQ(button->title(), _t("Orbit"));
    // Only the left button's record changes.
    EXPECT_EQ(controller->getDefaultAction(MouseEvent::MIDDLE).dragAction(), 4);
    EXPECT_EQ(controller->getDefaultAction(MouseEvent::RIGHT).clickAction(), 8);
    // The listener writes to a local counter, so it is taken off the controller before either goes
    // away.
    Left(controller).drag_action.removeListener(drag_listener);
    delete drag_listener;
}

TEST_F(CameraActionComboTest, AdvancedOnlyAsksForTheSettings)
{
    combo->setMouseController(controller);
    Left(controller).setDragAction(4);
    QSignalSpy requests(combo, &CameraActionCombo::requestMenuSignal);
    Entry(combo->menu(), "Advanced")->trigger();
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(Left(controller).dragAction(), 4);
    EXPECT_FALSE(Entry(combo->menu(), "Advanced")->isChecked());

    // No controller: picking a mode changes nothing.
    combo->setMouseController(DynamicPointer<MouseController>());
    Entry(combo->menu(), "Zoom")->trigger();
    EXPECT_EQ(Left(controller).dragAction(), 4);
    EXPECT_EQ(button->title(), _t("Pan"));
}

TEST_F(CameraActionComboTest, TheSameControllerAgainKeepsOneReference)
{
    combo->setMouseController(controller);
    std::int32_t const count = controller.useCount();
    unsigned const listeners = Left(controller).drag_action.listenerCount();
    // A marker that shows whether the listener runs again: had the second call returned early, the
    // title would still be Stale. A new controller's left drag is 3, hence Orbit below.
    button->setTitle(_t("Stale"));
    combo->setMouseController(controller);
    EXPECT_EQ(controller.useCount(), count);
    EXPECT_EQ(Left(controller).drag_action.listenerCount(), listeners);
    // Added again, the listener showed the mode at once.
    EXPECT_EQ(button->title(), _t("Orbit"));

    // Another controller: the first is left and released.
    DynamicPointer<MouseController> other(new MouseController());
    combo->setMouseController(other);
    // The combo held one reference: if the count was 2, the fixture's own is the 1 that remains.
    EXPECT_EQ(controller.useCount(), count - 1);
    EXPECT_EQ(Left(controller).drag_action.listenerCount(), listeners - 1);

    // Destroying the combo detaches it and releases its reference.
    delete combo;
    // The local pointer is the sole owner left, and no listener remains that could call into the
    // deleted combo.
    EXPECT_EQ(other.useCount(), 1);
    EXPECT_EQ(Left(other).drag_action.listenerCount(), 0u);
}

TEST_F(CameraActionComboTest, ALateIconAfterDestructionIsDropped)
{
    // The icon manager is given this address and keeps it beyond the test, so the resolver is
    // static; the static flag below registers it once even if the test is repeated in one process.
    static SolidIconResolver resolver;
    static bool const registered = (QTIconManager::AddResolver(&resolver), true);
    (void)registered;
    // The icons come later; the combo goes first, its menu stays with the button.
    QMenu* orphan = combo->menu();
    delete combo;
    QCoreApplication::processEvents();
    for (QAction* action : orphan->actions())
        EXPECT_TRUE(action->icon().isNull()) << action->text().toStdString();

    // A living combo gets every icon.
    auto* again = new CameraActionCombo(button.get());
    // Icons are delivered through the event loop, so the new menu is looked at after this call.
    QCoreApplication::processEvents();
    for (QAction* action : again->menu()->actions())
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
}
