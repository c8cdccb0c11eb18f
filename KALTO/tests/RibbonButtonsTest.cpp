/*
 * Drives the ribbon's theme, mode, layout and snap controls with real clicks and keys, and checks
 * both the state behind them and what the buttons then show. The controllers attach to a button,
 * change a shared object when pressed and refresh the button from that object, so a change made
 * elsewhere shows as well. Style, widget mode and main translator are global, so tests that change
 * them must leave a usable state for the next. Menus, icons and deletions may need the event loop
 * to run before a check.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/Translator.h"
#include "KALTO/Ribbon/ColorThemeButton.h"
#include "KALTO/Ribbon/SnapsEditorWidget.h"
#include "KALTO/Ribbon/TouchDesktopThemeButton.h"
#include "KALTO/Ribbon/ViewportLayoutButton.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace KALTO;
using KALTO::Testing::PumpFor;
using KALTO::Testing::PumpUntil;
using KALTO::Testing::WidgetModeScope;

namespace
{
// Counts notifications, so a test can tell one change from several that end in the same value.
struct CountingListener : ResourceListener
{
    void onValueChanged() override { ++calls; }
    int calls = 0;
};

// Gets the expected title from the theme's own display text in the current language, so the tests
// do not fix its wording.
String ThemeTitle(KALTOLightingTheme theme)
{
    TranslatedString title;
    StringStream<KALTOLightingTheme>::toDisplayString(theme, title);
    return title.translation();
}

/// Marks every translated text, as a new language would.
class MarkingTranslator : public Translator
{
  public:
    // Ignores the id and puts "@" before the English text: "1-Panel" becomes "@1-Panel". A text
    // without the mark was not translated again.
    String convertText(String const&, String const& english) const override { return String("@") + english; }
};

QStringList MenuTexts(QMenu const* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->text());
    return texts;
}

// Gives the position of the first checked entry, or -1 when none is checked. The position is
// comparable with the order of MenuTexts.
int CheckedIndex(QMenu const* menu)
{
    QList<QAction*> const actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i)
    {
        if (actions[i]->isChecked())
            return i;
    }
    return -1;
}
} // namespace

// --- Theme and mode buttons -----------------------------------------------------------------------------

TEST(ColorThemeButtonTest, TwoPressesReturnAndTheLookFollowsTheStyle)
{
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    // Kept so that the test can prove the second press returns to it. That also leaves the global
    // style as it was found.
    KALTOLightingTheme const first = style->lightingTheme();
    QWidget row;
    auto* const layout = new QHBoxLayout(&row);
    auto* const button = new Button(&row);
    auto* const alternate = new Button(&row);
    layout->addWidget(button);
    layout->addWidget(alternate);
    new ColorThemeButton(button, false);
    new ColorThemeButton(alternate, true);
    row.show();
    EXPECT_EQ(button->iconName(), KALTOProxyStyle::ColorThemeIcon(first));
    // The second button was made with the alternate flag, which adds "_1" to the same icon name.
    EXPECT_EQ(alternate->iconName(), KALTOProxyStyle::ColorThemeIcon(first) + "_1");
    EXPECT_EQ(button->title().translation(), ThemeTitle(first));
    EXPECT_FALSE(button->toolTip().isEmpty());

    // One button is pressed but both must change, because each follows the style and not its own
    // clicks.
    QTest::mouseClick(button, Qt::LeftButton);
    KALTOLightingTheme const second = style->lightingTheme();
    EXPECT_NE(second, first);
    EXPECT_EQ(button->iconName(), KALTOProxyStyle::ColorThemeIcon(second));
    EXPECT_EQ(alternate->iconName(), KALTOProxyStyle::ColorThemeIcon(second) + "_1");
    EXPECT_EQ(button->title().translation(), ThemeTitle(second));
#ifdef KALTO_SCREENSHOT_DIR
    EXPECT_TRUE(Testing::SaveScreenshot(row, "theme_buttons.png"));
#endif
    // Pressing the other button switches back, so the two share one state rather than keeping a
    // toggle each.
    QTest::mouseClick(alternate, Qt::LeftButton);
    EXPECT_EQ(style->lightingTheme(), first);
    EXPECT_EQ(button->iconName(), KALTOProxyStyle::ColorThemeIcon(first));
}

TEST(ColorThemeButtonTest, FollowsAReplacedStyle)
{
    Button button;
    new ColorThemeButton(&button, false);
    QPointer<KALTOProxyStyle> const old = KALTOProxyStyle::GlobalStyle();
    ASSERT_FALSE(old.isNull());
    // Qt deletes its former application style when a new one is set, so a style in use must go
    // that way. Deleting it directly would leave the application with a dangling pointer. A style
    // that Qt does not use is deleted here.
    if (QApplication::style() == old.data())
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    else
        delete old.data();
    ASSERT_TRUE(old.isNull());
    // Gives queued work time to run, so that the button can attach itself to the new style.
    PumpFor(20);
    KALTOProxyStyle* const replacement = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(replacement, nullptr);
    // Picks the theme that is not current, so that the next call is a real change which the button
    // has to follow.
    KALTOLightingTheme const other = replacement->lightingTheme() == e_dark_theme ? e_light_theme : e_dark_theme;
    replacement->setLightingTheme(other);
    EXPECT_EQ(button.iconName(), KALTOProxyStyle::ColorThemeIcon(other));
    // A press works on the replacement.
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_NE(replacement->lightingTheme(), other);
    // Ends on the light theme whatever the press selected, giving later tests a known start.
    replacement->setLightingTheme(e_light_theme);
}

TEST(TouchDesktopThemeButtonTest, ShowsTheModeAPressSelects)
{
    WidgetModeScope scope(e_desktop);
    Button button;
    auto* const mode_button = new TouchDesktopThemeButton(nullptr, &button);
    button.show();
    // The title names the mode that a press would select, not the present one: in desktop mode it
    // offers "Tablet".
    EXPECT_EQ(button.title().englishTranslation(), String("Tablet"));
    EXPECT_EQ(button.title().translationID(), Translator::DefaultLabel("Tablet"));
    EXPECT_EQ(button.iconName(), String("touch"));

    CountingListener listener;
    listener.setOwnedByHolder(true);
    WidgetOptions::widget_mode.value.addListener(&listener, true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(WidgetOptions::widget_mode.value.get(), e_tablet);
    // A press must notify once. A second call would mean that the value was set twice or passed
    // through another mode.
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(button.title().englishTranslation(), String("Desktop"));
    EXPECT_EQ(button.iconName(), String("mouse"));
    // Changing the flag is followed by updateIcon() to apply it. The icon then becomes "mouse_1"
    // with the mode unchanged.
    mode_button->alternate_mouse_icon = true;
    mode_button->updateIcon();
    EXPECT_EQ(button.iconName(), String("mouse_1"));

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(WidgetOptions::widget_mode.value.get(), e_desktop);
    EXPECT_EQ(listener.calls, 2);

    // Mobile is set from outside and is neither of the two modes that presses switch between. The
    // button offers the tablet mode from there, as it does from desktop.
    WidgetOptions::widget_mode.value.set(e_mobile);
    EXPECT_EQ(button.title().englishTranslation(), String("Tablet"));
    // Setting the mobile mode notified the listener too, so the count starts again for the press.
    listener.calls = 0;
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(WidgetOptions::widget_mode.value.get(), e_tablet);
    EXPECT_EQ(listener.calls, 1);
    // The listener is a local object and the option is global, so it has to be taken out before
    // the function returns.
    WidgetOptions::widget_mode.value.removeListener(&listener);
}

// --- Viewport layout button -------------------------------------------------------------------------------

TEST(ViewportLayoutButtonTest, ChoosingWithKeysSetsTheThemeAndTheButtonFollows)
{
    CameraManager cameras;
    cameras.setDefaultLayoutTheme(TWO_PANELS);
    Button button;
    new ViewportLayoutButton(&cameras, &button);
    button.show();
    QMenu* const menu = button.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent(), &button);
    EXPECT_EQ(MenuTexts(menu), QStringList({"1-Panel", "2-Panel", "3-Panel Right", "3-Panel Left", "4-Panel"}));
    EXPECT_EQ(button.title().englishTranslation(), String("2-Panel"));
    EXPECT_EQ(button.iconName(), String("two_window"));
    // The entries stand in the order checked above, so two panels is index 1.
    EXPECT_EQ(CheckedIndex(menu), 1);

    bool chosen = false;
    // Queued before the click, so that it runs from the event loop while the menu is open and can
    // send keys to it.
    QTimer::singleShot(0,
                       [&]()
                       {
                           auto* const popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                           // Without an open menu the flag stays false, and the wait after the
                           // click reports the failure.
                           if (popup == nullptr)
                               return;
#ifdef KALTO_SCREENSHOT_DIR
                           Testing::SaveScreenshot(*popup, "viewport_layout_menu.png");
#endif
                           // The first Down selects index 0 in a menu without a current entry, and
                           // three more reach index 3, "3-Panel Left".
                           for (int i = 0; i < 4; ++i)
                               QTest::keyClick(popup, Qt::Key_Down);
                           QTest::keyClick(popup, Qt::Key_Return);
                           chosen = true;
                       });
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&]() { return chosen; }));
    EXPECT_EQ(cameras.layout().theme, THREE_PANELS_LEFT);
    // The button's title is shorter than the menu text. Left and right both read "3-Panel" there,
    // so the icon tells them apart.
    EXPECT_EQ(button.title().englishTranslation(), String("3-Panel"));
    EXPECT_EQ(button.iconName(), String("three_window_left"));
    EXPECT_EQ(CheckedIndex(menu), 3);

    // Triggering the action directly takes the same path as a choice by keys, without opening the
    // menu.
    menu->actions()[2]->trigger();
    EXPECT_EQ(cameras.layout().theme, THREE_PANELS_RIGHT);
    EXPECT_EQ(button.iconName(), String("three_window_right"));
    EXPECT_EQ(CheckedIndex(menu), 2);

    ViewportLayout none;
    // A theme value without a menu entry of its own is shown as one panel, with the first entry
    // checked.
    none.theme = ViewportLayoutTheme(0);
    cameras.updateViewportLayout(none);
    EXPECT_EQ(button.title().englishTranslation(), String("1-Panel"));
    EXPECT_EQ(button.iconName(), String("window"));
    EXPECT_EQ(CheckedIndex(menu), 0);
}

TEST(ViewportLayoutButtonTest, ALanguageChangeReplacesTheMenu)
{
    CameraManager cameras;
    cameras.setDefaultLayoutTheme(FOUR_PANELS);
    Button button;
    auto* const layout_button = new ViewportLayoutButton(&cameras, &button);
    // The guarded pointer shows later that the replaced menu was really deleted and not just
    // detached.
    QPointer<QMenu> const old = button.menu();
    EXPECT_EQ(CheckedIndex(old), 4);

    // Texts are translated once the program has a name.
    TranslatedString const program = ApplicationResource::application_name.get();
    ApplicationResource::application_name.set(TranslatedString("Layout Test"));
    Translator* const main = Translator::MainTranslator();
    MarkingTranslator marking;
    // The marking translator is a local object, so it is the main one just for this event.
    // sendEvent() returns after the handler has run, so the texts are fetched before the old
    // translator is put back.
    Translator::SetMainTranslator(&marking);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(layout_button, &change);
    Translator::SetMainTranslator(main);
    ApplicationResource::application_name.set(program);
    // The old menu goes by deferred deletion, which takes effect when those events are run. Before
    // this the pointer could still be set.
    Testing::RunDeferredDeletes();

    EXPECT_TRUE(old.isNull());
    QMenu* const menu = button.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent(), &button);
    EXPECT_EQ(MenuTexts(menu), QStringList({"@1-Panel", "@2-Panel", "@3-Panel Right", "@3-Panel Left", "@4-Panel"}));
    // The new menu starts with nothing checked, though four panels are still set. The next theme
    // change from the camera manager checks an entry, as the last lines show.
    EXPECT_EQ(CheckedIndex(menu), -1);
    // Only the newest group is kept.
    EXPECT_EQ(layout_button->findChildren<QActionGroup*>().size(), 1);
    cameras.setDefaultLayoutTheme(ONE_PANEL);
    EXPECT_EQ(CheckedIndex(menu), 0);
}

TEST(ViewportLayoutButtonTest, AnIconArrivingAfterTheButtonIsGoneIsDropped)
{
    CameraManager cameras;
    {
        // The inner scope destroys the button while the camera manager lives on, so a listener or
        // an icon reply left behind would reach a dead object.
        Button button;
        new ViewportLayoutButton(&cameras, &button);
    }
    // The icon look-ups queued by the menu arrive now.
    PumpFor(50);
    // A theme change with the button gone must find nobody to notify. Getting past this line
    // without a crash is the result being tested.
    cameras.setDefaultLayoutTheme(TWO_PANELS);
    SUCCEED();
}

// --- Snaps group ------------------------------------------------------------------------------------------

class SnapsEditorWidgetTest : public ::testing::Test
{
  protected:
    Button* snap(char const* title) const { return Titled(group->buttons(), title); }
    Button* containerButton(char const* title) const
    {
        // The container is separate from the group's own widgets, so its buttons are searched for
        // there and do not appear in buttons().
        QList<Button*> const found = group->buttonContainer()->findChildren<Button*>();
        return Titled(std::vector<Button*>(found.begin(), found.end()), title);
    }

    // Compares English titles, so the search does not depend on the language. It returns null when
    // no title matches.
    static Button* Titled(std::vector<Button*> const& buttons, char const* title)
    {
        for (Button* button : buttons)
        {
            if (button->title().englishTranslation() == String(title))
                return button;
        }
        return nullptr;
    }

    void SetUp() override
    {
        // Starts from a known state: midpoint and the three axes are on and the rest is off. The
        // group is made afterwards, so its first look must come from reading the manager.
        snaps->setAllEnabled(false);
        snaps->setSnapEnabled(SnapPoint::MIDPOINT, true);
        snaps->setSnapEnabled(SnapPoint::X_AXIS, true);
        snaps->setSnapEnabled(SnapPoint::Y_AXIS, true);
        snaps->setSnapEnabled(SnapPoint::Z_AXIS, true);
        group = std::make_unique<SnapsEditorWidget>(snaps, nullptr);
        group->show();
    }

    // Declared before the group and therefore destroyed after it, so the manager outlives the
    // widget that uses it.
    DynamicPointer<SnapsManager> snaps{new SnapsManager};
    std::unique_ptr<SnapsEditorWidget> group;
};

TEST_F(SnapsEditorWidgetTest, ShowsTheManagerInThreeRowsInOrder)
{
    QStringList titles;
    for (Button* button : group->buttons())
    {
        titles.append(QString::fromUtf8(button->title().englishTranslation().c_str()));
        EXPECT_TRUE(button->isCheckable());
    }
    EXPECT_EQ(titles, QStringList({"Point", "Edge", "Center", "Endpoint", "Parallel", "Axis"}));
    EXPECT_EQ(group->title().englishTranslation(), String("Snaps"));
    EXPECT_EQ(group->fixedNumOfRows(), 3u);
    EXPECT_EQ(snap("Center")->iconName(), SnapsManager::SnapIcon(SnapPoint::CENTER));
    EXPECT_EQ(snap("Endpoint")->iconName(), SnapsManager::SnapIcon(SnapPoint::ENDPOINT));
    // Kind 4 alone checks "Center".
    EXPECT_TRUE(snap("Center")->isChecked());
    EXPECT_TRUE(snap("Axis")->isChecked());
    EXPECT_FALSE(snap("Point")->isChecked());
    EXPECT_FALSE(snap("Endpoint")->isChecked());
    int const icon = group->style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The hint scales with the style's small icon: at 16 pixels it would be 144 by 48.
    EXPECT_EQ(group->sizeHint(), QSize(9 * icon, 3 * icon));
    // All and Clear are kept apart from the group.
    EXPECT_EQ(group->buttonContainer()->parent(), nullptr);
    EXPECT_EQ(containerButton("All")->buttonState(), Button::ButtonState(6));
#ifdef KALTO_SCREENSHOT_DIR
    EXPECT_TRUE(Testing::SaveScreenshot(*group, "snaps_group.png"));
#endif
}

TEST_F(SnapsEditorWidgetTest, ClicksSwitchTheirKinds)
{
    // "Center" stands for both midpoint and center. It is checked at the start through midpoint
    // alone, so the first click turns both off and the second turns both on, including center,
    // which was off before.
    QTest::mouseClick(snap("Center"), Qt::LeftButton);
    EXPECT_FALSE(snaps->isSnapEnabled(SnapPoint::MIDPOINT));
    EXPECT_FALSE(snaps->isSnapEnabled(SnapPoint::CENTER));
    QTest::mouseClick(snap("Center"), Qt::LeftButton);
    EXPECT_TRUE(snaps->isSnapEnabled(SnapPoint::MIDPOINT));
    EXPECT_TRUE(snaps->isSnapEnabled(SnapPoint::CENTER));

    QTest::mouseClick(snap("Axis"), Qt::LeftButton);
    for (auto kind : {SnapPoint::X_AXIS, SnapPoint::Y_AXIS, SnapPoint::Z_AXIS})
        EXPECT_FALSE(snaps->isSnapEnabled(kind)) << int(kind);
    QTest::mouseClick(snap("Parallel"), Qt::LeftButton);
    // One button switches both parallel kinds, and intersection stays off, so the click does not
    // spill over to a neighbouring kind.
    EXPECT_TRUE(snaps->isSnapEnabled(SnapPoint::EXTENSION_PARALLEL));
    EXPECT_TRUE(snaps->isSnapEnabled(SnapPoint::PARALLEL));
    EXPECT_FALSE(snaps->isSnapEnabled(SnapPoint::INTERSECTION));
    // Not a snap button: no kind changes.
    bool const before = snaps->isSnapEnabled(SnapPoint::POINT);
    group->updateFromUI(containerButton("All"));
    EXPECT_EQ(snaps->isSnapEnabled(SnapPoint::POINT), before);
}

TEST_F(SnapsEditorWidgetTest, AllAndClearActOnTheContainer)
{
    QWidget* const container = group->buttonContainer();
    // The container has no parent, so showing the group does not show it. It needs its own call
    // before it is clicked.
    container->show();
    Button* const all = containerButton("All");
    Button* const clear = containerButton("Clear");
    ASSERT_NE(all, nullptr);
    ASSERT_NE(clear, nullptr);

    QTest::mouseClick(clear, Qt::LeftButton);
    for (Button* button : group->buttons())
        EXPECT_FALSE(button->isChecked());
    // Goes through kinds 0 to 15 in the manager as well, because a button covering several kinds
    // could look unchecked while one of them stayed on.
    for (int kind = 0; kind < 16; ++kind)
        EXPECT_FALSE(snaps->isSnapEnabled(SnapPoint::SnapLocationType(kind))) << kind;
    // "All" is enabled while some snap is off and "Clear" while some snap is on. With nothing on,
    // just "All" has work to do.
    EXPECT_TRUE(all->isEnabled());
    EXPECT_FALSE(clear->isEnabled());

    QTest::mouseClick(snap("Edge"), Qt::LeftButton);
    EXPECT_TRUE(snaps->isSnapEnabled(SnapPoint::EDGE));
    // One snap on and the others off is the mixed case, in which both buttons are enabled.
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_TRUE(all->isEnabled());

    QTest::mouseClick(all, Qt::LeftButton);
    for (Button* button : group->buttons())
        EXPECT_TRUE(button->isChecked());
    for (int kind = 0; kind < 16; ++kind)
        EXPECT_TRUE(snaps->isSnapEnabled(SnapPoint::SnapLocationType(kind))) << kind;
    // With every kind on there is nothing left for "All" to add, so it is disabled and "Clear"
    // remains.
    EXPECT_FALSE(all->isEnabled());
    EXPECT_TRUE(clear->isEnabled());
    // Unchecking a snap enables All again.
    QTest::mouseClick(snap("Point"), Qt::LeftButton);
    EXPECT_TRUE(all->isEnabled());
    EXPECT_FALSE(snaps->isSnapEnabled(SnapPoint::POINT));
}
