/*
 * Exercises the buttons through simulated clicks, keys and events and checks what their callbacks,
 * texts and bound settings show afterwards. Callbacks count into local variables, so a test can
 * tell one run from none or two. The toggle test follows one option through a click, a save, a
 * reload, a change on another thread and a second binding, and its steps build on each other.
 * Options and the log setting outlive a single test, so tests set them at the start or put them
 * back at the end.
 */
#include "Outside/Widgets/Buttons/Button.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Buttons/InvisibleButton.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Buttons/TooltipTextManager.h"
#include "Outside/Widgets/Buttons/UpdateButton.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Services/UpdateChecker.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

namespace
{
// The option is built on the first call and then shared by every caller, so a test must set its
// starting value itself.
ApplicationOption<bool>& TestSwitch()
{
    static ApplicationOption<bool> option(TranslatedString("Widget Tests"), TranslatedString("Test Switch"), false);
    return option;
}

// sendEvent delivers directly, so the widget has handled the change when this returns and texts
// can be compared at once.
void SendLanguageChange(QWidget* widget)
{
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(widget, &change);
}
} // namespace

TEST(ButtonTest, TheFunctionRunsOnClicksOnlyAfterTheFlip)
{
    int runs = 0;
    bool checked_when_run = false;
    Button button(TranslatedString("Run"), String("play"),
                  [&](Button* pressed)
                  {
                      ++runs;
                      // Records the state as the callback sees it, which tells whether the flip
                      // came before the call.
                      checked_when_run = pressed->isChecked();
                  });
    button.setCheckable(true);
    button.show();
    button.setChecked(true);
    // Checking the button from code does not count as a click.
    EXPECT_EQ(runs, 0);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The click turned the button from checked to unchecked before the function ran. Since the
    // variable also started as false, the second click further down, which must record true,
    // completes the proof.
    EXPECT_FALSE(checked_when_run);
    // A lone release is nothing; a press then a release is one click.
    button.virtualMouseEvent(QEvent::MouseButtonRelease);
    EXPECT_EQ(runs, 1);
    button.virtualMouseEvent(QEvent::MouseButtonPress);
    EXPECT_EQ(runs, 1);
    // A press alone only holds the button down; the function waits for the release.
    EXPECT_TRUE(button.isDown());
    button.virtualMouseEvent(QEvent::MouseButtonRelease);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(checked_when_run);
    // The earlier press has been used up, so this release has no partner and the count stays at 2.
    button.virtualMouseEvent(QEvent::MouseButtonRelease);
    EXPECT_EQ(runs, 2);
    // A disabled button takes no click.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
}

TEST(ButtonTest, TitleFormTextAndLanguageChange)
{
    Button button;
    button.setTitle(TranslatedString("Open"));
    EXPECT_EQ(button.text(), QString("Open"));
    EXPECT_EQ(button.title().translation(), String("Open"));
    // A form's text is shown and survives a language change; the title stays.
    button.setText(QString("Form Text"));
    SendLanguageChange(&button);
    EXPECT_EQ(button.text(), QString("Form Text"));
    EXPECT_EQ(button.title().translation(), String("Open"));
    button.setText(QString());
    SendLanguageChange(&button);
    // An empty text set by a form also counts as its choice: the title "Open" does not come back
    // with the language change.
    EXPECT_TRUE(button.text().isEmpty());
    // A later title is shown and re-shown on a language change.
    button.setup(TranslatedString("Save"), String("save"), {});
    // setup replaces the form's empty text, so from here on the title is shown again.
    EXPECT_EQ(button.text(), QString("Save"));
    SendLanguageChange(&button);
    EXPECT_EQ(button.text(), QString("Save"));
    EXPECT_EQ(button.iconName(), String("save"));
}

TEST(ButtonTest, StatesLayTitleAndIconOut)
{
    Button button(TranslatedString("Stateful"), String());
    // The icon size is taken from the style in use, so the expected size below holds for whatever
    // style the tests run with.
    int const small = button.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &button);
    struct Case
    {
        Button::ButtonState state;
        Qt::ToolButtonStyle style;
        bool raised;
    };
    for (Case const& c : {Case{Button::e_text_under_large_icon, Qt::ToolButtonTextUnderIcon, true},
                          Case{Button::e_text_beside_icon_flat, Qt::ToolButtonTextBesideIcon, true},
                          Case{Button::e_text_beside_icon_framed, Qt::ToolButtonTextBesideIcon, false},
                          Case{Button::e_icon_only, Qt::ToolButtonIconOnly, true},
                          Case{Button::e_icon_only_no_hover, Qt::ToolButtonIconOnly, true},
                          Case{Button::e_text_beside_icon_full_width, Qt::ToolButtonTextBesideIcon, false}})
    {
        // One button goes through all the states in turn, so each state also has to undo the
        // settings of the one before it.
        button.setButtonState(c.state);
        EXPECT_EQ(button.buttonState(), c.state);
        EXPECT_EQ(button.toolButtonStyle(), c.style) << int(c.state);
        EXPECT_EQ(button.autoRaise(), c.raised) << int(c.state);
    }
    // The loop ended with the full-width state, and that is the state whose size policy is checked
    // here.
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    button.setButtonState(Button::e_text_under_large_icon);
    // The large icon is one and a half times the small one, rounded: 16 gives 24, and 17 gives
    // 25.5, which becomes 26.
    EXPECT_EQ(button.iconSize().width(), static_cast<int>(small * 1.5f + 0.5f));
    // Another value is kept only.
    button.setButtonState(Button::e_state_5);
    EXPECT_EQ(button.buttonState(), Button::e_state_5);
    // The style is still that of the large-icon state set before, although buttonState already
    // reports the new value.
    EXPECT_EQ(button.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

TEST(ButtonTest, BackgroundPicksAContrastingText)
{
    Button button;
    // A light background calls for black text; the dark blue below calls for white.
    button.setBackgroundColor(RGBColor(250, 250, 240), true);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::black));
    button.setBackgroundColor(RGBColor(10, 20, 80), true);
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::white));
    button.setBackgroundOpacity(3.0f);
    // An opacity above the range is limited to 1.
    EXPECT_EQ(button.backgroundOpacity(), 1.0f);
}

TEST(ButtonTest, TooltipsOfTheStandardKinds)
{
    EXPECT_FALSE(TooltipTextManager::tooltip(e_save_tooltip).isEmpty());
    EXPECT_NE(TooltipTextManager::tooltip(e_save_tooltip), TooltipTextManager::tooltip(e_save_as_tooltip));
    // A value without a text of its own gives an empty tooltip.
    EXPECT_TRUE(TooltipTextManager::tooltip(TooltipType(14)).isEmpty());
    Button button;
    button.setToolTip(e_exit_tooltip);
    EXPECT_EQ(button.toolTip().toStdString(), TooltipTextManager::tooltip(e_exit_tooltip).translation().c_str());
}

TEST(ButtonTest, DefaultButtonTakesReturnUnlessATextFieldHasTheFocus)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const field = new QLineEdit(&window);
    // This button has no function, so whatever is counted in presses comes from the OK button.
    auto* const other = new Button(TranslatedString("Other"), String(), &window);
    int presses = 0;
    auto* const ok = new Button(
        TranslatedString("OK"), String(), [&](Button*) { ++presses; }, &window);
    layout->addWidget(field);
    layout->addWidget(other);
    layout->addWidget(ok);
    ok->setDefault(true);
    window.show();
    // Keyboard focus is given only within the active window, so the window is activated before the
    // focus is set.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    // Focus may arrive only after events have been processed. The test stops here if it does not,
    // because the key presses below would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == other; }, 2000));
    // The key goes to the focused button, yet it is the default button that runs.
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    // Enter on the number pad arrives with the keypad modifier and has to count just like Return.
    QTest::keyClick(other, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(presses, 2);
    field->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == field; }, 2000));
    QTest::keyClick(field, Qt::Key_Return);
    // The text field keeps Return for itself, so the count does not move.
    EXPECT_EQ(presses, 2);
    ok->setDefault(false);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Return);
    // Without the default mark, Return on another button no longer reaches OK.
    EXPECT_EQ(presses, 2);
}

TEST(ButtonTest, PopupMenuOpensBelowTheButton)
{
    QWidget window;
    Button button(TranslatedString("Menu"), String(), &window);
    window.show();
    auto* const menu = new QWidget();
    button.showPopupMenu(menu, true);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->windowFlags().testFlag(Qt::Popup));
    // The button has become the menu's parent and so deletes it along with itself, which is why
    // the test never deletes the menu.
    EXPECT_EQ(menu->parentWidget(), &button);
    auto* const tool = new QWidget();
    button.showPopupMenu(tool, false);
    // With false the widget opens as a tool window instead of a popup.
    EXPECT_EQ(tool->windowType(), Qt::Tool);
}

TEST(ToggleTest, BoundToggleRoundTripsThroughTheUserSettings)
{
    ApplicationOption<bool>& option = TestSwitch();
    // The option is shared and may hold a value from earlier use, so the test starts from a known
    // one.
    option.value.set(false);
    int notified = 0;
    // Counts every change of the option, which shows whether the toggle writes a value back that
    // it was only meant to follow.
    auto* const counter = new BasicResourceListener([&] { ++notified; });
    option.value.addListener(counter, true);
    {
        Toggle toggle;
        toggle.setup(option);
        toggle.show();
        EXPECT_EQ(toggle.text(), QString("Test Switch"));
        EXPECT_TRUE(toggle.isCheckable());
        EXPECT_FALSE(toggle.isChecked());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        EXPECT_TRUE(option.value.get());
        // One click makes exactly one change: the toggle sets the option and does not set it again
        // when it hears of it.
        EXPECT_EQ(notified, 1);
        // Saves the value true; reading the file back further down relies on it.
        ApplicationResource::SaveUserOptions(true);
        std::string const saved = Testing::ReadText(ApplicationResource::UserOptionsFile().getPath().c_str());
        EXPECT_NE(saved.find("Test Switch"), std::string::npos);

        // Following never writes back: one notification per change.
        option.value.set(false);
        EXPECT_FALSE(toggle.isChecked());
        EXPECT_EQ(notified, 2);
        ApplicationResource::ReadUserOptions();
        // The value in memory was false, so true can only have come from the saved file.
        EXPECT_TRUE(option.value.get());
        EXPECT_TRUE(toggle.isChecked());
        EXPECT_EQ(notified, 3);

        // A change on a worker reaches the toggle on the user-interface thread.
        std::thread worker([&] { option.value.set(false); });
        // After the join the option has already changed, but the toggle follows only once this
        // thread processes its events.
        worker.join();
        EXPECT_TRUE(PumpUntil([&] { return !toggle.isChecked(); }));

        // Binding again drops the earlier binding.
        ApplicationOption<bool> other(TranslatedString("Widget Tests"), TranslatedString("Other Switch"), true);
        toggle.setup(TranslatedString("Other"), other);
        EXPECT_TRUE(toggle.isChecked());
        option.value.set(false);
        option.value.set(true);
        Testing::PumpFor(20);
        EXPECT_TRUE(toggle.isChecked());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        EXPECT_FALSE(other.value.get());
        // The click changed only the newly bound option; the first one keeps the true it was given
        // above.
        EXPECT_TRUE(option.value.get());
        // The second option is declared after the toggle and is therefore destroyed before it, so
        // the binding has to be dropped while both still exist.
        toggle.unbind();
    }
    // The toggle is gone; the option still changes cleanly.
    option.value.set(false);
    // The listener is taken off the option before it is deleted, because the option lives on and
    // would otherwise keep a pointer to it.
    option.value.removeListener(counter);
    delete counter;
}

TEST(ButtonTest, CheckedIconAndInvisibleButton)
{
    Button button;
    button.setCheckable(true);
    button.setIconName(String("off_icon"));
    button.setCheckedIconName(String("on_icon"));
    button.setChecked(true);
    // iconName gives the icon of the unchecked state even while the button is checked.
    EXPECT_EQ(button.iconName(), String("off_icon"));
    InvisibleButton hidden;
    hidden.resize(40, 20);
    int clicks = 0;
    hidden.setFunction([&](Button*) { ++clicks; });
    hidden.show();
    // Without a position the click lands in the middle of the widget, inside the size set above.
    QTest::mouseClick(&hidden, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QImage const image = hidden.grab().toImage();
    QColor const background = hidden.palette().color(QPalette::Window);
    (void)background;
    // The button can be rendered into an image without failing.
    EXPECT_FALSE(image.isNull());
}

namespace
{
class OfferingChecker : public UpdateChecker
{
  public:
    std::function<void()> availableUpdate() override
    {
        // The returned function counts its runs in this object, so the checker has to exist for as
        // long as the function may be called.
        return [this] { ++installs; };
    }
    int installs = 0;
};
} // namespace

TEST(UpdateButtonTest, AnOfferedUpdateGoesToTheCallbackElseABoxSaysNone)
{
    UpdateButton button;
    EXPECT_FALSE(button.hasChecker());
    int handed = 0;
    button.setUpdateCallback(
        [&](std::function<void()> install)
        {
            ++handed;
            install();
        });
    Testing::LinePipe log;
    // The message is caught as a line of the log, where its text can be read. The setting points
    // at a local object and is put back to null at the end of the test.
    WidgetOptions::ui_log.set(&log);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // Without a checker there is nothing to offer, so the callback is not used.
    EXPECT_EQ(handed, 0);
    // The test stops here unless there is exactly one line, because the next check reads the
    // first.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("No update is available"), std::string::npos);
    OfferingChecker checker;
    button.setUpdateChecker(&checker);
    EXPECT_TRUE(button.hasChecker());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(handed, 1);
    // The callback ran the function it was handed, so the checker's own count went up too.
    EXPECT_EQ(checker.installs, 1);
    // Pending events are handled while the log is still in place.
    Testing::PumpFor(20);
    WidgetOptions::ui_log.set(nullptr);
}
