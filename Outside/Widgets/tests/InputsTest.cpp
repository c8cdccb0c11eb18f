/*
 * Drives the line edit, the combo box and the slider with real key presses and checks both the
 * value they hold and the signals they send. Two paths are kept apart throughout: an accepted user
 * edit writes to the bound value and is signalled once, while a value set from code changes the
 * display without an edit signal. A line edit that has the focus holds back values from code
 * unless they are forced, so many steps move the focus first. The application options and the
 * default unit manager outlive a test, so the tests that change them put a known value back at the
 * end.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Settings/ApplicationOption.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomSlider.h"
#include "WidgetsTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

namespace
{
/// A window with the field and a second widget to move the focus to.
struct FieldWindow
{
    // Declared first because the two widgets below take it as their parent while the members are
    // initialised. As the parent it also deletes them, so the raw pointers need no cleanup.
    QWidget window;
    QCustomLineEdit* field = new QCustomLineEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    FieldWindow()
    {
        auto* const layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        // Keyboard focus goes to widgets of the active window, so without this the focus moves
        // below could have no effect.
        QApplication::setActiveWindow(&window);
    }
    // Waits up to two seconds because the focus may arrive only after events have been handled.
    // Moving the focus away from the field is also how the tests end an edit without pressing
    // Return.
    void focus(QWidget* widget)
    {
        widget->setFocus();
        PumpUntil([widget] { return QApplication::focusWidget() == widget; }, 2000);
    }
    /// Types the text into the emptied field and presses Return.
    void enter(char const* text)
    {
        focus(field);
        // Selecting and deleting empties the field before typing. With an empty text no characters
        // follow, so Return then submits the empty field itself.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

ApplicationOption<TimeSpan>& AutoSaveSpan()
{
    // A local static gives each call the same option, so the value a test saves, overwrites and
    // reads back belongs to one object.
    static ApplicationOption<TimeSpan> option(TranslatedString("Widget Tests"), TranslatedString("Test Span"),
                                              TimeSpan(300.0));
    return option;
}

ApplicationOption<double>& TestScale()
{
    static ApplicationOption<double> option(TranslatedString("Widget Tests"), TranslatedString("Test Scale"), 1.0);
    return option;
}
} // namespace

TEST(QCustomLineEditTest, BoundTextFollowsAndWritesOnlyAcceptedEdits)
{
    Resource<String> folder(String("/data/projects"));
    int notified = 0;
    // Counts the writes to the bound value independently of the field's own signals. The test owns
    // the listener and must remove it before deleting it.
    auto* const counter = new BasicResourceListener([&] { ++notified; });
    folder.addListener(counter, true);
    FieldWindow form;
    QSignalSpy edited(form.field, &QCustomLineEdit::editedSignal);
    QSignalSpy finished(form.field, &QCustomLineEdit::editingFinishedSignal);
    form.field->setup(TranslatedString("Project Root"), folder);
    EXPECT_EQ(form.field->placeholderText(), QString("Project Root"));
    EXPECT_EQ(form.field->text(), QString("/data/projects"));
    // Permits a leading slash followed by lower-case letters and slashes. A digit therefore
    // refuses the whole text, and the empty text does not match either.
    form.field->customValidator()->setRegex("/[a-z/]*");

    form.enter("/srv/work");
    EXPECT_EQ(folder.get(), String("/srv/work"));
    // Nine characters were typed but only one write happened: the value is written when Return is
    // pressed, not for each key.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(finished.count(), 1);

    // A refused entry is marked while typing, never written and replaced when editing ends.
    form.focus(form.field);
    QTest::keyClicks(form.field, "9");
    EXPECT_TRUE(form.field->isRefused());
    // Losing the focus ends the edit. The refused text is dropped, the last accepted value is
    // shown again and the mark is cleared.
    form.focus(form.other);
    EXPECT_FALSE(form.field->isRefused());
    EXPECT_EQ(form.field->text(), QString("/srv/work"));
    EXPECT_EQ(folder.get(), String("/srv/work"));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(edited.count(), 1);

    // The empty text only where allowed.
    form.enter("");
    // The pattern needs at least a slash, so the first empty entry is refused. The same entry is
    // written once allow_empty is set, which makes it the second accepted edit.
    EXPECT_EQ(folder.get(), String("/srv/work"));
    form.field->customValidator()->allow_empty = true;
    form.enter("");
    EXPECT_TRUE(folder.get().isEmpty());

    // Values set from code emit nothing and wait while the user types, unless forced.
    form.focus(form.field);
    // The bound value changes at once, but the focused field keeps the user's empty text. The call
    // with true as its second argument overrides this.
    folder.set(String("/from/code"));
    EXPECT_TRUE(form.field->text().isEmpty());
    form.field->setValue(String("/forced"), true);
    EXPECT_EQ(form.field->text(), QString("/forced"));
    form.focus(form.other);
    folder.set(String("/later"));
    EXPECT_EQ(form.field->text(), QString("/later"));
    // Still the two accepted edits, "/srv/work" and the empty text. None of the three values from
    // code added one.
    EXPECT_EQ(edited.count(), 2);

    // A change on a worker reaches the field.
    std::thread worker([&] { folder.set(String("/worker")); });
    // The worker has finished its write here, but the field may show it only after this thread has
    // handled events, hence the pumping.
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return form.field->text() == "/worker"; }));
    // Removed before it is deleted, so the resource never holds a pointer to a deleted listener.
    folder.removeListener(counter);
    delete counter;
}

TEST(QCustomLineEditTest, ALongPathShownFromCodeShowsItsStartAndTheUsersOwnCursorStays)
{
    Resource<String> folder(String("/home/surveyor/Documents/KALTO/Projects/Harbour Extension 2026/Survey Day 14/"));
    FieldWindow form;
    // The focus is put elsewhere first, because a focused field would hold back the values set
    // from code.
    form.focus(form.other);
    // Narrow enough that the path cannot fit, so the cursor position decides which part is
    // visible. Position 0 keeps the start of the path in view.
    form.field->setFixedWidth(160);
    form.field->setup(TranslatedString("Project Root"), folder);
    EXPECT_EQ(form.field->cursorPosition(), 0);
    folder.set(String("/srv/shared/KALTO/Projects/Bridge Inspection North Approach/Backups/"));
    EXPECT_EQ(form.field->cursorPosition(), 0);
    // A value forced in while the user types keeps the cursor at its end, where typing goes on.
    form.focus(form.field);
    form.field->setValue(String("/srv/shared/KALTO/Projects/typed"), true);
    EXPECT_EQ(form.field->cursorPosition(), form.field->text().size());
}

TEST(QCustomLineEditTest, TimeSpanInMinutesAndSecondsRoundTripsThroughTheUserSettings)
{
    ApplicationOption<TimeSpan>& option = AutoSaveSpan();
    // Starts from a known value whatever the shared option held before.
    option.value.set(TimeSpan(300.0));
    FieldWindow form;
    form.field->setConstantUnit(UnitDefinitions::MinutesSeconds(), 255);
    form.field->customValidator()->mode = QCustomValidator::e_unit_value;
    form.field->setup(option.name(), option.value);
    EXPECT_FALSE(form.field->text().isEmpty());

    form.enter("1m30s");
    // One minute and thirty seconds are 90 seconds, stored as 90,000,000,000, so the duration
    // counts nanoseconds.
    EXPECT_EQ(option.value.get().duration, 90'000'000'000LL);
    ApplicationResource::SaveUserOptions(true);
    // Overwrites the value after saving, so that 90 seconds can only come back from the stored
    // settings and not from memory.
    option.value.set(TimeSpan(1.0));
    ApplicationResource::ReadUserOptions();
    EXPECT_EQ(option.value.get().duration, 90'000'000'000LL);
    // Kept as the text each refused entry must fall back to.
    QString const shown = form.field->text();

    // Negative, endless and too long spans are refused, not wrapped.
    for (char const* refused : {"-5s", "99999999999m", "abc"})
    {
        // The second entry is about 6e12 seconds or 6e21 nanoseconds, far beyond the 9.2e18 a
        // signed 64-bit count can hold. It has to be rejected before conversion could turn it into
        // some other valid span.
        form.enter(refused);
        EXPECT_EQ(option.value.get().duration, 90'000'000'000LL) << refused;
        EXPECT_EQ(form.field->text(), shown) << refused;
    }
    // The invalid span shows empty.
    TimeSpan invalid;
    invalid.duration = TimeSpan::InvalidDuration;
    // The last refused entry left the focus in the field, where the invalid span set from code
    // would not be shown.
    form.focus(form.other);
    option.value.set(invalid);
    EXPECT_TRUE(form.field->text().isEmpty());
    // Puts the option's starting value back, since the option lives on after this test.
    option.value.set(TimeSpan(300.0));
}

TEST(QCustomLineEditTest, UnitValuesStepsAndTypedSetup)
{
    FieldWindow form;
    form.field->setConstantUnit(UnitDefinitions::Meters(), 0);
    form.field->customValidator()->mode = QCustomValidator::e_unit_value;
    form.field->customValidator()->step = 1.0;
    // Without this the field could have the focus and ignore the value set on the next line.
    form.focus(form.other);
    form.field->setUnitValue(2.5);
    EXPECT_DOUBLE_EQ(form.field->getUnitValue(true), 2.5);
    form.focus(form.field);
    // The arrow keys move the value by the validator's step of 1: up from 2.5 to 3.5, then twice
    // down to 1.5. The fraction survives because the step is added to the value and not snapped to
    // whole numbers.
    QTest::keyClick(form.field, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(form.field->getUnitValue(true), 3.5);
    QTest::keyClick(form.field, Qt::Key_Down);
    QTest::keyClick(form.field, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(form.field->getUnitValue(true), 1.5);

    QCustomLineEdit count;
    // The typed setup takes its pattern from the stream class of the value type, so digits pass
    // and "x7" does not without a pattern being set by hand.
    count.setup<unsigned int>(TranslatedString("Count"));
    EXPECT_EQ(count.customValidator()->regex(), String(StringStream<unsigned int>::getValidRegex()));
    count.setValue<unsigned int>(42u);
    EXPECT_EQ(count.getValue<unsigned int>(), 42u);
    EXPECT_TRUE(count.customValidator()->accepts("17"));
    EXPECT_FALSE(count.customValidator()->accepts("x7"));
    // With true as the second argument the placeholder counts as a value of its own and not just
    // as a hint.
    count.setPlaceholderValue(TranslatedString("Any"), true);
    EXPECT_EQ(count.placeholderText(), QString("Any"));
    EXPECT_TRUE(count.placeholderIsValue());
}

TEST(QCustomLineEditTest, UnitTypeFollowsTheDefaultManager)
{
    UnitManager& units = UnitManager::DefaultManager();
    // The default manager is shared by the whole process, so the present unit is remembered here
    // and put back at the end.
    ConstPointer<Unit> const before = units.unit(UnitCategory::DISTANCE);
    units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
    QCustomLineEdit field;
    field.setUnitType(UnitCategory::DISTANCE, 0);
    field.customValidator()->mode = QCustomValidator::e_unit_value;
    field.setUnitValue(1.0);
    QString const in_meters = field.text();
    // Changing the unit must redraw the field without changing the quantity. With true the getter
    // still gives 1.0 in metres; with false it gives the number in the shown unit, 100.0
    // centimetres.
    units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Centimeters());
    EXPECT_NE(field.text(), in_meters);
    EXPECT_DOUBLE_EQ(field.getUnitValue(true), 1.0);
    EXPECT_DOUBLE_EQ(field.getUnitValue(false), 100.0);
    units.setUnit(UnitCategory::DISTANCE, before);
}

TEST(QCustomComboBoxTest, EntriesUnknownIdsAndTypedText)
{
    QCustomComboBox combo;
    QSignalSpy edited(&combo, &QCustomComboBox::edited);
    combo.setup(TranslatedString("Codec"), Buffer<String>{String("h264"), String("vp9")},
                Buffer<TranslatedString>{TranslatedString("H.264"), TranslatedString("VP9")});
    // Filling the entries selects none of them, so the title is seen as the placeholder until a
    // value is set.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.placeholderText(), QString("Codec"));
    combo.setValue(String("vp9"));
    EXPECT_EQ(combo.getValue(), String("vp9"));
    EXPECT_EQ(combo.currentText(), QString("VP9"));
    // An id without an entry clears the selection and reads back as empty. Once custom text is
    // allowed, the same id is kept and returned as it is.
    combo.setValue(String("av1"));
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_TRUE(combo.getValue().isEmpty());
    combo.setAllowCustom(true);
    combo.setValue(String("av1"));
    EXPECT_EQ(combo.getValue(), String("av1"));
    EXPECT_EQ(edited.count(), 0);

    combo.show();
    combo.setFocus();
    // Selects the present text so that typing replaces "av1" instead of adding to it. Return then
    // reports the whole entry as one edit.
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), "mpeg2");
    QTest::keyClick(combo.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo.getValue(), String("mpeg2"));
    EXPECT_EQ(edited.count(), 1);

    QCustomComboBox sorted;
    // Set before setup, because setup is what fills in the entries.
    sorted.sort_entries = true;
    sorted.setup(TranslatedString("Sorted"), Buffer<String>{String("b"), String("a")},
                 Buffer<TranslatedString>{TranslatedString("Beta"), TranslatedString("Alpha")});
    EXPECT_EQ(sorted.itemText(0), QString("Alpha"));
}

TEST(QCustomComboBoxTest, BoundScaleRoundTripsAndPickingAgainWritesNothing)
{
    ApplicationOption<double>& option = TestScale();
    option.value.set(0.5);
    int notified = 0;
    auto* const counter = new BasicResourceListener([&] { ++notified; });
    option.value.addListener(counter, true);
    QCustomComboBox combo;
    // The first setup binds the option and the second supplies title and entries. The binding
    // survives the second call: the option's 0.5 is shown as "50%" and later picks are written
    // back.
    combo.setup(option);
    combo.setup(TranslatedString("UI Scale"), Buffer<String>{String("0.5"), String("1.0"), String("2.0")},
                Buffer<TranslatedString>{TranslatedString("50%"), TranslatedString("100% (default)"),
                                         TranslatedString("200%")});
    EXPECT_EQ(combo.currentText(), QString("50%"));
    combo.show();
    QApplication::setActiveWindow(&combo);
    combo.setFocus();
    // Down moves from "50%" to the next entry and writes 1.0 once, without the popup being opened.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentText(), QString("100% (default)"));
    EXPECT_EQ(option.value.get(), 1.0);
    EXPECT_EQ(notified, 1);
    ApplicationResource::SaveUserOptions(true);
    // A different value after saving shows two things: the box follows the option, and reading the
    // settings really brings 1.0 back.
    option.value.set(2.0);
    EXPECT_EQ(combo.currentText(), QString("200%"));
    ApplicationResource::ReadUserOptions();
    EXPECT_EQ(option.value.get(), 1.0);
    EXPECT_EQ(combo.currentText(), QString("100% (default)"));
    // Sets from code and the read above were counted too, so the check below compares with this
    // number and not with zero.
    int const before = notified;

    // Picking the shown entry again writes nothing.
    combo.showPopup();
    ASSERT_TRUE(PumpUntil([&] { return combo.view()->isVisible(); }, 2000));
    QTest::keyClick(combo.view(), Qt::Key_Return);
    EXPECT_EQ(notified, before);
    EXPECT_EQ(option.value.get(), 1.0);

    // A value without an entry selects none, so no edit can write an id the option never held.
    option.value.set(0.75);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(option.value.get(), 0.75);
    // Leaves the shared option at its starting value. The listener is then removed before it is
    // deleted, as the option outlives this test.
    option.value.set(1.0);
    option.value.removeListener(counter);
    delete counter;
}

TEST(QCustomSliderTest, CodeSetsAreQuietUserMovesEmit)
{
    QCustomSlider slider(Qt::Horizontal);
    QSignalSpy edited(&slider, &QCustomSlider::edited);
    slider.setRange(0.1, 10.0);
    slider.setValue(5.0);
    // A value inside the range may be off by up to 0.01, while the upper end is expected almost
    // exactly.
    EXPECT_NEAR(slider.getValue(), 5.0, 0.01);
    EXPECT_EQ(edited.count(), 0);
    slider.show();
    slider.setFocus();
    // End jumps to the maximum in one move, so exactly one signal arrives and it carries the new
    // value, 10.0.
    QTest::keyClick(&slider, Qt::Key_End);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_NEAR(edited.at(0).at(0).toDouble(), 10.0, 1e-9);
    // A value above the range is held at its upper end: 50.0 becomes 10.0.
    slider.setValue(50.0);
    EXPECT_NEAR(slider.getValue(), 10.0, 1e-9);
}

TEST(QCustomComboBoxTest, ALanguageChangeKeepsTheSelection)
{
    QCustomComboBox combo;
    combo.setup(TranslatedString("Mux"), Buffer<String>{String("mp4"), String("mkv")},
                Buffer<TranslatedString>{TranslatedString("MPEG-4"), TranslatedString("Matroska")});
    combo.setValue(String("mkv"));
    combo.setToolTip(TranslatedString("Container"));
    QSignalSpy edited(&combo, &QCustomComboBox::edited);
    QEvent change(QEvent::LanguageChange);
    // Sent directly and not posted, so the box has handled the event by the time the checks run.
    QCoreApplication::sendEvent(&combo, &change);
    EXPECT_EQ(combo.getValue(), String("mkv"));
    EXPECT_EQ(combo.currentText(), QString("Matroska"));
    EXPECT_EQ(combo.toolTip(), QString("Container"));
    // Refreshing by hand must keep the chosen id as well and must not look like a user's edit.
    combo.refreshWidget();
    EXPECT_EQ(combo.getValue(), String("mkv"));
    EXPECT_EQ(edited.count(), 0);
}
