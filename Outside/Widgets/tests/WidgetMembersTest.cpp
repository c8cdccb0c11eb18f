// Members of tab and stacked widgets, progress bars and the measuring, drawing and prompt tools.
#include "Base/Fonts/Font.h"
#include "Base/Settings/GenericOption.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

TEST(QCustomTabWidgetMembersTest, AddWidgetClearAndSetCurrentWidget)
{
    QCustomTabWidget tabs;
    auto* const first = new QLabel("one");
    first->setWindowTitle("First");
    // The test keeps ownership of this page, because clear hands pages back without deleting them.
    auto second = std::make_unique<QLabel>("two");
    second->setWindowTitle("Second");
    EXPECT_EQ(tabs.addWidget(first), 0);
    EXPECT_EQ(tabs.addWidget(second.get()), 1);
    EXPECT_EQ(tabs.tabText(1), QString("Second"));
    QSignalSpy changed(&tabs, &QCustomTabWidget::currentTabChangedSignal);
    tabs.setCurrentWidget(second.get());
    EXPECT_EQ(tabs.currentIndex(), 1);
    QLabel stranger("none");
    // A widget that is not a page leaves the current tab as it was.
    tabs.setCurrentWidget(&stranger);
    EXPECT_EQ(tabs.currentIndex(), 1);

    // Cleared pages are taken out, not deleted.
    QPointer<QLabel> const kept(first);
    tabs.clear();
    EXPECT_EQ(tabs.count(), 0);
    ASSERT_FALSE(kept.isNull());
    // Without a parent nothing else will delete the label, so the test does it.
    EXPECT_EQ(first->parent(), nullptr);
    delete first;
}

TEST(QCustomStackedWidgetMembersTest, ActiveWidgetAndAnimationFinishedWithoutAnimations)
{
    double const old_scale = WidgetOptions::animation_scale.value.get();
    // With a scale of zero the slide has no duration: the page changes and the signal is sent
    // before slideInWgt returns, so the count can be checked straight away.
    WidgetOptions::animation_scale.value.set(0.0);
    QCustomStackedWidget stack;
    auto* const first = new QLabel("one", &stack);
    auto* const second = new QLabel("two", &stack);
    stack.addWidget(first);
    stack.addWidget(second);
    stack.show();
    QSignalSpy finished(&stack, &QCustomStackedWidget::animationFinished);
    stack.slideInWgt(second);
    EXPECT_EQ(stack.activeWidget(), second);
    EXPECT_EQ(finished.count(), 1);

    // With animations the signal comes once the slide ends.
    WidgetOptions::animation_scale.value.set(0.05);
    stack.slideInIdx(0);
    // The target already counts as the active widget while the slide is still under way.
    EXPECT_EQ(stack.activeWidget(), first);
    EXPECT_TRUE(finished.wait(2000));
    // One signal from the instant change and one from the animated slide.
    EXPECT_EQ(finished.count(), 2);
    // The scale is an option of the whole application, so later tests would inherit the small
    // value.
    WidgetOptions::animation_scale.value.set(old_scale);
}

TEST(QCustomProgressBarMembersTest, PercentClampsNaNIsBusyAndTheMessageShowsThePercent)
{
    QCustomProgressBar bar;
    bar.setPercent(0.25);
    EXPECT_EQ(bar.value(), QCustomProgressBar::Steps / 4);
    bar.setMessage(TranslatedString("Copying %p%"));
    // The progress bar replaces %p with the percentage, and the last % stays as a plain sign, so
    // 0.25 gives "25%".
    EXPECT_EQ(bar.text(), QString("Copying 25%"));
    // Percentages are fractions from 0 to 1: 7.0 ends at the maximum and -3.0 at zero.
    bar.setPercent(7.0);
    EXPECT_EQ(bar.value(), bar.maximum());
    bar.setPercent(-3.0);
    EXPECT_EQ(bar.value(), 0);
    bar.setPercent(std::numeric_limits<double>::quiet_NaN());
    // An empty range is how a progress bar is told to show that it is busy without giving an
    // amount.
    EXPECT_EQ(bar.minimum(), bar.maximum());
    bar.setPercent(1.0);
    // An ordinary percentage has to bring the range back after the busy state, or the value could
    // not reach Steps.
    EXPECT_EQ(bar.value(), QCustomProgressBar::Steps);

    ProgressWidget widget;
    widget.setPercent(0.5);
    widget.setFormat("%p% done");
    EXPECT_EQ(widget.progressBar()->text(), QString("50% done"));
    widget.setPercent(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(widget.isIndeterminate());
    widget.setSizeMultiplier(2.0f);
    widget.setSizeMultiplier(-1.0f);
}

TEST(QCustomProgressBarMembersTest, ItsLayoutGivesItTheRoomOfItsWholeText)
{
    // A status line: the bar beside a field that takes what room it can, the window at its least width.
    QWidget line;
    auto* const layout = new QHBoxLayout(&line);
    auto* const bar = new QCustomProgressBar();
    layout->addWidget(bar);
    auto* const field = new QLineEdit();
    // The expanding field takes spare width, so the bar keeps room for its text only by asking for
    // it in its own size hints.
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(field);
    bar->setPercent(0.45);
    line.show();
    // The second message is longer and holds no percentage, so the same bar has to ask for more
    // width when its text changes.
    for (char const* message : {"Writing to KALTO Project file %p%", "Finished writing to KALTO Project file"})
    {
        SCOPED_TRACE(message);
        bar->setMessage(TranslatedString(message));
        // At the least width there is no spare room that could hide a size hint that is too small.
        line.resize(line.minimumSizeHint());
        // Delivers the layout requests queued by the new text, so that activate works with current
        // sizes.
        QCoreApplication::sendPostedEvents();
        layout->activate();
        EXPECT_GE(bar->width(), bar->fontMetrics().horizontalAdvance(bar->text())) << bar->text().toStdString();
    }
}

TEST(QTToolsMembersTest, SizesOfFontsAndPicturesOfWidgets)
{
    double const dpi = QTTools::DPI();
    EXPECT_GT(dpi, 0.0);
    QFont points;
    points.setPointSizeF(12.0);
    EXPECT_DOUBLE_EQ(QTTools::PointSize(points), 12.0);
    // A point is 1/72 inch, so at 96 dots per inch 12 points are 16 pixels, and the 30 pixels
    // below are 22.5 points.
    EXPECT_NEAR(QTTools::PixelSize(points), 12.0 * dpi / 72.0, 1e-9);
    QFont pixels;
    pixels.setPixelSize(30);
    EXPECT_DOUBLE_EQ(QTTools::PixelSize(pixels), 30.0);
    EXPECT_NEAR(QTTools::PointSize(pixels), 30.0 * 72.0 / dpi, 1e-9);
    Font const described = QTTools::convert(points);
    EXPECT_DOUBLE_EQ(described.point_size, 12.0);
    // The way through Font and back may be off by up to one pixel.
    EXPECT_NEAR(QTTools::PixelSize(QTTools::convert(described)), QTTools::PixelSize(points), 1.0);

    QWidget form;
    // Without this the form would not paint the red of its palette, which the pixel check below
    // looks for.
    form.setAutoFillBackground(true);
    QPalette red = form.palette();
    red.setColor(QPalette::Window, Qt::red);
    form.setPalette(red);
    auto* const layout = new QVBoxLayout(&form);
    auto* const label = new QLabel("text", &form);
    layout->addWidget(label);
    // With no pixmap given, a new one is returned and the caller owns it, hence the unique_ptr.
    std::unique_ptr<QPixmap> made(QTTools::DrawAnimationWidget(&form, true, nullptr, QSize(120, 80)));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->size(), QSize(120, 80));
    // This pixel lies in the margin of the layout, outside the label, so it shows the background
    // of the form.
    EXPECT_EQ(made->toImage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_GT(label->width(), 0);
    // Given a pixmap of another size, it is resized.
    QPixmap given(10, 10);
    // The given pixmap itself comes back, so there is nothing new to delete in this case.
    EXPECT_EQ(QTTools::DrawAnimationWidget(&form, true, &given, QSize(60, 40)), &given);
    EXPECT_EQ(given.size(), QSize(60, 40));
    // Without a widget there is nothing to draw, and the result is null.
    EXPECT_EQ(QTTools::DrawAnimationWidget(nullptr, true, nullptr, QSize(5, 5)), nullptr);

    QTTools::ClearPallete(&form);
    EXPECT_NE(form.palette().color(QPalette::Window), QColor(Qt::red));
}

TEST(QTToolsMembersTest, AOneValuePromptRunsTheFunctionOnOkOnly)
{
    GenericOption option(String("copies"), TranslatedString("Copies"), 2);
    option.description = TranslatedString("How many copies to make");
    option.min = 1;
    std::vector<String> answers;
    // Goes by object name and visibility, so a prompt that is closed but not yet deleted counts as
    // gone.
    auto const find_prompt = []() -> QDialog*
    {
        for (QWidget* const widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "option_prompt" && widget->isVisible())
                return qobject_cast<QDialog*>(widget);
        return nullptr;
    };

    QTTools::ShowMessageBox(option,
                            [&](String text)
                            {
                                answers.push_back(text);
                                return true;
                            });
    QDialog* prompt = nullptr;
    // The assignment inside the condition keeps the dialog that was found for the checks that
    // follow.
    ASSERT_TRUE(PumpUntil([&] { return (prompt = find_prompt()) != nullptr; }));
    EXPECT_EQ(prompt->windowTitle(), QString("Copies"));
    auto* const field = prompt->findChild<QCustomLineEdit*>("value");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QString("2"));
    // Selecting the old "2" makes the typed digit replace it; otherwise the answer would hold both
    // digits.
    field->selectAll();
    QTest::keyClicks(field, "5");
    QTest::mouseClick(prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // No events are pumped after the click, so the function must have run while the click was
    // being handled.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], String("5"));
    EXPECT_TRUE(PumpUntil([&] { return find_prompt() == nullptr; }));

    QTTools::ShowMessageBox(option,
                            [&](String text)
                            {
                                answers.push_back(text);
                                return true;
                            });
    ASSERT_TRUE(PumpUntil([&] { return (prompt = find_prompt()) != nullptr; }));
    QTest::mouseClick(prompt->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return find_prompt() == nullptr; }));
    // Cancel closed the second prompt without calling the function, so the one answer from before
    // is still the only one.
    EXPECT_EQ(answers.size(), 1u);
}

namespace
{
/// Records the orders its sorts report.
class SortRecordingCombo : public QCustomComboBox
{
  public:
    std::vector<std::vector<std::uint32_t>> orders;
    // Opens the protected ids to the test, which checks that the sort keeps one for each item.
    Buffer<String> const& ids() const { return m_ids; }

  protected:
    void onSorted(Buffer<std::uint32_t> const& order) override
    {
        // The order is copied before the base class handles it, so the test sees exactly what the
        // sort reported.
        orders.emplace_back(order.begin(), order.end());
        QCustomComboBox::onSorted(order);
    }
};
} // namespace

TEST(QCustomComboBoxMembersTest, NaturalSortTellsTheOrderAndKeepsTheSelection)
{
    SortRecordingCombo combo;
    combo.setup(TranslatedString("Layer"),
                Buffer<TranslatedString>{TranslatedString("Zone 10"), TranslatedString("zone 2"),
                                         TranslatedString("Area"), TranslatedString("Zone 1")});
    combo.setValue(TranslatedString("zone 2"));
    EXPECT_EQ(combo.currentLabel().translation(), String("zone 2"));
    // The sort starts at index 1 and runs to the end, so the entry at index 0 keeps its place.
    combo.sortAlphabetically(1, -1);
    ASSERT_EQ(combo.orders.size(), 1u);
    // order[new] = old: the first stays, then Area, Zone 1, zone 2, Zone 10.
    EXPECT_EQ(combo.orders[0], (std::vector<std::uint32_t>{0, 2, 3, 1}));
    EXPECT_EQ(combo.itemText(3), QString("zone 2"));
    // The selection belongs to the entry and not to the row: it was at index 1 and moved to 3 with
    // "zone 2".
    EXPECT_EQ(combo.currentIndex(), 3);
    EXPECT_EQ(combo.getTranslatedValue().translation(), String("zone 2"));
    EXPECT_EQ(combo.ids().size(), 4u);

    combo.clearValue();
    // An index of -1 means that no entry is selected, and the value and the label then read as
    // empty.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(combo.getValue().isEmpty());
    EXPECT_TRUE(combo.currentLabel().isEmpty());
}

TEST(QCustomComboBoxMembersTest, TrailingItemTextFollowsEveryLabelThroughRefreshAndSort)
{
    SortRecordingCombo combo;
    // With typed text allowed, what the field shows could be taken for a custom value, which is
    // why the value is checked again after the sort.
    combo.setAllowCustom(true);
    combo.setup(TranslatedString("Layer"), Buffer<String>{String("b"), String("a")},
                Buffer<TranslatedString>{TranslatedString("Beta"), TranslatedString("Alpha")});
    combo.setValue(String("b"));
    combo.setItemTrailingText(TranslatedString(" *"));
    EXPECT_EQ(combo.itemText(0), QString("Beta *"));
    // The label need not be in the list; the method just builds the text that an item with this
    // label would show.
    EXPECT_EQ(combo.itemTextFor(TranslatedString("Gamma")), QString("Gamma *"));
    // A subclass renaming one entry in place writes the same text a refresh gives.
    combo.setItemText(1, combo.itemTextFor(TranslatedString("Alpha")));
    combo.refreshWidget();
    EXPECT_EQ(combo.itemText(1), QString("Alpha *"));
    combo.sortAlphabetically();
    // Alpha has moved from index 1 to index 0, and its trailing text came along.
    EXPECT_EQ(combo.itemText(0), QString("Alpha *"));
    // The selection is still read as the entry, not as typed text.
    EXPECT_EQ(combo.getValue(), String("b"));
    // An empty text takes the addition off the items again.
    combo.setItemTrailingText(TranslatedString());
    EXPECT_EQ(combo.itemText(1), QString("Beta"));
}

TEST(QCustomValidatorMembersTest, KeptSettingsTravelWithACopyAndDoNotChangeWhatIsTaken)
{
    QCustomValidator lengths;
    lengths.mode = QCustomValidator::e_number;
    lengths.minimum = -500;
    lengths.maximum = 500;
    // The extra values have no part in the check: 12 lies between -500 and 500 and is taken, 501
    // is refused.
    lengths.extra_number = 8;
    lengths.extra_count = 8;
    lengths.extra_flags = {1, 0, 1, 0, 0, 0, 0};
    EXPECT_TRUE(lengths.accepts("12"));
    EXPECT_FALSE(lengths.accepts("501"));
    QCustomComboBox combo;
    combo.setCustomValidator(lengths);
    // Reads the validator that the combo box uses, to see that the extra values arrived together
    // with the limits.
    QCustomValidator const* const installed = combo.customValidator();
    EXPECT_EQ(installed->extra_number, 8.0);
    EXPECT_EQ(installed->extra_count, 8u);
    EXPECT_EQ(installed->extra_flags, (std::array<std::uint8_t, 7>{1, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(installed->maximum, 500.0);
}

TEST(QCustomComboBoxMembersTest, SetupEnumAndTypedTextThroughTheValidator)
{
    QCustomComboBox combo;
    QCustomComboBox::setupEnum<bool>(combo, TranslatedString("Flag"), false, true);
    ASSERT_EQ(combo.count(), 2);
    // Selects by id, and "T" is the id that stands for true.
    combo.setValue(String("T"));
    EXPECT_TRUE(combo.getValue<bool>());
    QCustomComboBox::setupEnum<bool>(combo, TranslatedString("Flag"), Buffer<bool>{true});
    // A new setup replaces the entries: adding to them would give three.
    EXPECT_EQ(combo.count(), 1);

    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const typed = new QCustomComboBox(&window);
    auto* const other = new QLineEdit(&window);
    layout->addWidget(typed);
    layout->addWidget(other);
    typed->setAllowCustom(true);
    typed->setup(TranslatedString("Count"), Buffer<String>{String("1")},
                 Buffer<TranslatedString>{TranslatedString("One")});
    QCustomValidator numbers;
    numbers.mode = QCustomValidator::e_number;
    numbers.maximum = 10;
    typed->setCustomValidator(numbers);
    window.show();
    QSignalSpy edited(typed, &QCustomComboBox::edited);
    QApplication::setActiveWindow(&window);
    typed->lineEdit()->setFocus();
    // Typed keys should arrive once the line edit has the focus, which may take a few turns of the
    // event loop; the wait ends after 2000 ms at the latest.
    PumpUntil([&] { return QApplication::focusWidget() == typed->lineEdit(); }, 2000);
    QTest::keyClicks(typed->lineEdit(), "42");
    QTest::keyClick(typed->lineEdit(), Qt::Key_Return);
    // 42 is above the maximum of 10, so Return reports no edit.
    EXPECT_EQ(edited.count(), 0);
    typed->lineEdit()->selectAll();
    QTest::keyClicks(typed->lineEdit(), "7");
    QTest::keyClick(typed->lineEdit(), Qt::Key_Return);
    // The 7 is within the limit, and the refused 42 added nothing to the count.
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(typed->getValue(), String("7"));
}

TEST(ButtonMembersTest, HoverDisabledTooltipFixedStateAndProgress)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    int clicks = 0;
    auto* const button = new Button(
        TranslatedString("Run"), String(), [&](Button*) { ++clicks; }, &window);
    layout->addWidget(button);
    std::vector<bool> hovers;
    // The function is told which button and whether the pointer is inside; the checks expect true
    // on entering and false on leaving.
    button->setHoverFunction(
        [&](Button* which, bool inside)
        {
            EXPECT_EQ(which, button);
            hovers.push_back(inside);
        });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The events are made by hand and sent directly, so the result does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(button, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false}));

    button->setToolTip(TranslatedString("Runs the build"));
    button->setDisabledToolTip(TranslatedString("Open a project first"));
    button->setEnabled(false);
    // The button keeps both texts and shows the one for its current state; enabling it brings the
    // first one back.
    EXPECT_EQ(button->toolTip(), QString("Open a project first"));
    button->setEnabled(true);
    EXPECT_EQ(button->toolTip(), QString("Runs the build"));

    // setChecked still runs no click function.
    button->setCheckable(true);
    button->setChecked(true);
    EXPECT_EQ(clicks, 0);

    button->setButtonState(Button::e_icon_only);
    // A button with a fixed state keeps its style when a controller hands it the styles for the
    // two orientations, so it stays icon only.
    button->requestFixedState(true);
    InterfaceOrientationController::Default().run(button, Button::e_text_beside_icon_flat,
                                                  Button::e_text_under_large_icon);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);

    button->setProgressPercent(2.0f);
    // Values above 1 are cut to 1, but NaN is kept and can be read back, unlike a number out of
    // range.
    EXPECT_FLOAT_EQ(button->progressPercent(), 1.0f);
    button->setProgressPercent(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(button->progressPercent()));
    button->setProgressPercent(0.5f);
    button->setAlignment(Qt::AlignLeft);
    // Grabbing paints the button, so the drawing of half progress and left alignment is run as
    // well.
    EXPECT_FALSE(button->grab().isNull());
    Button::s_default_sound = "click";
    // The default sound is static and would stay set for buttons made by later tests.
    Button::s_default_sound = String();
}

TEST(InterfaceOrientationControllerMembersTest, AnOwnedControllerFollowsItsOwnOrientation)
{
    QWidget window;
    auto* const layout = new QBoxLayout(QBoxLayout::LeftToRight, &window);
    auto* const button = new Button(TranslatedString("Tool"), String(), &window);
    layout->addWidget(button);
    InterfaceOrientationController owned(&window);
    EXPECT_TRUE(owned.isHorizontalMode());
    // The first value is for the horizontal orientation and the second for the vertical one. The
    // controller remembers both and applies the fitting one at each change.
    owned.run(layout, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);
    owned.run(button, Button::e_text_beside_icon_flat, Button::e_icon_only);
    owned.setHorizontal(false);
    EXPECT_EQ(layout->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // The application's controller keeps following the interface.
    EXPECT_TRUE(InterfaceOrientationController::Default().isHorizontalMode());
    owned.setHorizontal(true);
    EXPECT_EQ(layout->direction(), QBoxLayout::LeftToRight);

    auto* const point = new PointWidget(&window);
    auto* const tabs = new QCustomTabWidget(&window);
    owned.run(point, 1, 3);
    owned.run(tabs, true);
    owned.setHorizontal(false);
    // Vertical puts the tabs on the left side, and going back to horizontal puts them on top
    // again.
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::West);
    owned.setHorizontal(true);
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::North);
}

TEST(QCustomLineEditMembersTest, NumbersAnglesAndOptionsBindAndCodeSetsWaitForTheUser)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const field = new QCustomLineEdit(&window);
    auto* const other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    // Works like a user replacing the text: focus, delete the old text, type, and commit with
    // Return. Deleting first also covers an empty text, where no key would replace the selection.
    auto const enter = [&](char const* text)
    {
        field->setFocus();
        PumpUntil([&] { return QApplication::focusWidget() == field; }, 2000);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };

    Resource<unsigned int> count(4u);
    field->setup(TranslatedString("Count"), count);
    EXPECT_EQ(field->text(), QString("4"));
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhDigitsOnly);
    enter("-3");
    // An unsigned number cannot be -3, so the entry is refused and the bound resource keeps its 4.
    EXPECT_EQ(count.get(), 4u);
    enter("12");
    EXPECT_EQ(count.get(), 12u);

    Resource<Angle<double>> turn(Angle<double>::FromDegrees(90.0));
    field->setup(TranslatedString("Turn"), turn);
    // The field shows and reads the angle in degrees, whatever form the Angle type keeps it in.
    EXPECT_EQ(field->text(), QString("90"));
    enter("45");
    EXPECT_NEAR(turn.get().degrees(), 45.0, 1e-9);

    GenericOption token(String("token"), TranslatedString("Token"), String("abc"));
    token.is_password = true;
    field->setup(token);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    enter("new secret");
    // The password mode hides the text on the screen alone; the option receives it as typed.
    EXPECT_EQ(token.value.get(), String("new secret"));
    field->setEditable(false);
    EXPECT_TRUE(field->isReadOnly());
    field->setEditable(true);

    // While the user types, a code set waits unless forced or values are taken while focused.
    field->unbind();
    field->setFocus();
    PumpUntil([&] { return QApplication::focusWidget() == field; }, 2000);
    // The false means not forced. The field has the focus, so the text is held back to protect
    // what the user may be typing.
    field->_setText(String("from code"), false);
    EXPECT_EQ(field->text(), QString("new secret"));
    // Lifts that protection, so the same unforced kind of call now changes the text.
    field->take_values_while_focused = true;
    field->_setText(String("taken"), false);
    EXPECT_EQ(field->text(), QString("taken"));
    field->take_values_while_focused = false;
    field->forceValue(String("forced"));
    EXPECT_EQ(field->text(), QString("forced"));
    // Numbers follow the same rule: without the second argument the focused field keeps "forced",
    // and with true it shows 2.
    field->setUnitValue(2.0);
    EXPECT_EQ(field->text(), QString("forced"));
    field->setUnitValue(2.0, true);
    EXPECT_EQ(field->text(), QString("2"));

    // An empty field reads as its placeholder only where that stands for a value.
    field->forceValue(String());
    field->setPlaceholderValue(TranslatedString("auto"), true);
    // The placeholder is returned only if it was set as standing for a value and the caller asks
    // for it with true. Set as a mere hint, it reads as empty even then.
    EXPECT_EQ(field->getValue(true), String("auto"));
    EXPECT_TRUE(field->getValue(false).isEmpty());
    field->setPlaceholderValue(TranslatedString("hint"), false);
    EXPECT_TRUE(field->getValue(true).isEmpty());
    field->setToolTip(TranslatedString("Typed value"));
    EXPECT_EQ(field->toolTip(), QString("Typed value"));
}

namespace
{
class CountingSubGroup : public RibbonSubGroup
{
  public:
    int layouts = 0;
    void updateRibbonLayout() override
    {
        // Counted before the base class lays out, so each call adds one whatever the base class
        // does with it.
        ++layouts;
        RibbonSubGroup::updateRibbonLayout();
    }
};
} // namespace

TEST(RibbonSubGroupMembersTest, RequestedUpdatesLayOutOnceAtTheNextTurn)
{
    CountingSubGroup group;
    // Later counts are compared with this one, so layouts made before the requests do not matter.
    int const before = group.layouts;
    group.requestLayoutUpdate();
    group.requestLayoutUpdate();
    group.requestLayoutUpdate();
    // The requests have only been noted: the layout waits for the event loop, which lets three of
    // them share one run.
    EXPECT_EQ(group.layouts, before);
    EXPECT_TRUE(PumpUntil([&] { return group.layouts == before + 1; }));
    // Pumps a little longer, so a second layout left in the queue would show in the count.
    Testing::PumpFor(10);
    EXPECT_EQ(group.layouts, before + 1);
}

TEST(PointWidgetMembersTest, DefaultsMinimaEditabilityAndTheApplicationUnit)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const point = new PointWidget(&window);
    auto* const other = new QLineEdit(&window);
    layout->addWidget(point);
    layout->addWidget(other);
    point->setUnit(ConstPointer<Unit>());
    point->setDecimals(1);
    point->setDefaultPoint(Vector<3, double>(7.0, 8.0, 9.0));
    // NaN stands for no minimum, so y accepts negative numbers while x and z stop at zero.
    point->setMinPoint(Vector<3, double>(0.0, std::numeric_limits<double>::quiet_NaN(), 0.0));
    point->setPoint(Vector<3, double>(1.0, 2.0, 3.0));
    window.show();
    QApplication::setActiveWindow(&window);
    QSignalSpy finished(point, &PointWidget::editingFinished);
    auto const enter = [&](QCustomLineEdit* field, char const* text)
    {
        field->setFocus();
        PumpUntil([&] { return QApplication::focusWidget() == field; }, 2000);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    // Below the minimum: refused; y has none.
    enter(point->field(0), "-5");
    // The refused -5 sends no signal, so the first one counted belongs to the y field below.
    EXPECT_EQ(finished.count(), 0);
    enter(point->field(1), "-5");
    EXPECT_EQ(finished.count(), 1);
    EXPECT_DOUBLE_EQ(point->getPoint()[1], -5.0);
    // An emptied field reads as the default.
    point->field(2)->customValidator()->allow_empty = true;
    enter(point->field(2), "");
    // The third part of the default point is 9, which replaces the 3 set before.
    EXPECT_DOUBLE_EQ(point->getPoint()[2], 9.0);

    point->setEditable(false);
    EXPECT_TRUE(point->field(0)->isReadOnly());
    point->setEditable(true);

    UnitManager& units = UnitManager::DefaultManager();
    ConstPointer<Unit> const before = units.unit(UnitCategory::DISTANCE);
    point->setUnitToApplicationDistanceUnit();
    point->setUseLabelAbreviation(false);
    point->setPoint(Vector<3, double>(1.0, 1.0, 1.0));
    units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Feet());
    // One metre is about 3.28 feet, which one decimal shows as 3.3. The field changes its text
    // after the unit has been set, so the events are pumped until it does.
    EXPECT_TRUE(PumpUntil([&] { return point->field(0)->text().startsWith("3.3"); }))
        << point->field(0)->text().toStdString();
    // The unit manager serves the whole application, so the earlier unit is set again for the
    // tests that follow.
    units.setUnit(UnitCategory::DISTANCE, before);
    point->setUnit(ConstPointer<Unit>());
}

TEST(QCustomComboBoxMembersTest, CustomUnitFollowsTheCategoryAndReadsValuesInIt)
{
    UnitManager& units = UnitManager::DefaultManager();
    ConstPointer<Unit> const before = units.unit(UnitCategory::DISTANCE);
    units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Feet());
    QCustomComboBox combo;
    combo.setup(TranslatedString("Spacing"), Buffer<String>{String("10"), String("wide")},
                Buffer<TranslatedString>{TranslatedString("10"), TranslatedString("Wide")});
    combo.setCustomUnit(String(), UnitCategory::DISTANCE, 0);
    combo.setValue(String("10"));
    // With true the value is converted to metres: 10 feet times 0.3048 gives 3.048. With false the
    // number is returned as it stands in the chosen unit.
    EXPECT_NEAR(combo.getUnitValue(true), 3.048, 1e-9);
    EXPECT_NEAR(combo.getUnitValue(false), 10.0, 1e-9);
    combo.setValue(String("wide"));
    // An entry that is not a number has no measure, and NaN tells the caller so.
    EXPECT_TRUE(std::isnan(combo.getUnitValue(true)));
    combo.setValue(String("10"));
    units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
    // The entry is still "10", but in metres it now converts to 10.0. The combo box may pick up
    // the new unit a little later, so the test waits for it.
    EXPECT_TRUE(PumpUntil([&] { return std::abs(combo.getUnitValue(true) - 10.0) < 1e-9; }));
    units.setUnit(UnitCategory::DISTANCE, before);
}
