// The on-screen keypad: when it asks to pop up and hide, and what its keys write into the field.
#include "Outside/Widgets/Keypad/Keypad.h"

#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "WidgetsTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// A form with two fields, a button that takes the focus away from them, and the keypad. The form
// is the parent of the widgets and deletes those still present at the end.
struct KeypadForm
{
    QWidget form;
    QCustomLineEdit* field;
    QCustomLineEdit* other;
    QPushButton* plain;
    Keypad* keypad;

    KeypadForm()
    {
        auto* const layout = new QVBoxLayout(&form);
        field = new QCustomLineEdit(&form);
        other = new QCustomLineEdit(&form);
        plain = new QPushButton("Plain", &form);
        keypad = new Keypad(&form);
        // The casts give the braced list a single element type, without which the loop would not
        // compile.
        for (QWidget* part : {static_cast<QWidget*>(field), static_cast<QWidget*>(other), static_cast<QWidget*>(plain),
                              static_cast<QWidget*>(keypad)})
            layout->addWidget(part);
        field->setValue("7");
        form.show();
        form.activateWindow();
        // Focus changes are seen only in an active window, and the keypad is driven by them.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Both options are shared by the whole process, so they are put back here even when a test
    // stops early. The second test relies on this, as it sets only the widget mode.
    ~KeypadForm()
    {
        WidgetOptions::widget_mode.value.set(e_desktop);
        WidgetOptions::use_keypad_in_touch.value.set(true);
    }

    void press(QString const& key)
    {
        // Keys are found by object name, "key " followed by the label, so changing a label's name
        // breaks the lookup.
        auto* const button = keypad->findChild<QPushButton*>("key " + key);
        // Leaves only this helper when the key is missing, not the calling test.
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
};
} // namespace

TEST(KeypadTest, PopsUpOnlyInTouchModeWithTheOptionOnAndHidesWhenTheFocusLeaves)
{
    KeypadForm f;
    QSignalSpy popup(f.keypad, &Keypad::requestPopupSignal);
    QSignalSpy hide(f.keypad, &Keypad::requestHideSignal);
    f.field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(popup.count(), 0); // desktop

    // The focus has to leave the field first, since setting it on a widget that already has it
    // causes no focus change.
    f.plain->setFocus();
    WidgetOptions::widget_mode.value.set(e_tablet);
    WidgetOptions::use_keypad_in_touch.value.set(false);
    f.field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(popup.count(), 0);

    f.plain->setFocus();
    WidgetOptions::use_keypad_in_touch.value.set(true);
    f.field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(popup.count(), 1);
    EXPECT_EQ(f.keypad->currentWidget(), f.field);
    // The editor starts with a copy of the field's text.
    EXPECT_EQ(f.keypad->editor()->text(), "7");
    EXPECT_EQ(hide.count(), 0);

    // Into the keypad's editor: still editing; another field: it becomes current.
    f.keypad->editor()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(hide.count(), 0);
    f.other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(popup.count(), 2);
    EXPECT_EQ(f.keypad->currentWidget(), f.other);
    // The field that was current before is still remembered after the switch.
    EXPECT_EQ(f.keypad->lastWidget(), f.field);
    f.plain->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(hide.count(), 1);
}

TEST(KeypadTest, KeysEditAndEnterWritesOnceWhileEscapeWritesNothing)
{
    KeypadForm f;
    WidgetOptions::widget_mode.value.set(e_tablet);
    // Makes the next line a real focus change, now that the mode is tablet.
    f.plain->setFocus();
    f.field->setFocus();
    QCoreApplication::processEvents();
    QSignalSpy finished(f.field, &QCustomLineEdit::editingFinishedSignal);
    QSignalSpy hide(f.keypad, &Keypad::requestHideSignal);
    // C clears the copied "7", then the keys build "12.5". The second point is ignored, the sign
    // key makes it "-12.5", the 9 gives "-12.59", the erase key removes it again and the 3 ends at
    // "-12.53".
    for (char const* key : {"C", "1", "2", ".", "5", ".", "\u00b1", "9", "\u232b", "3"})
        f.press(QString::fromUtf8(key));
    EXPECT_EQ(f.keypad->editor()->text(), "-12.53");
    // Keys change only the keypad's own editor; the field is written when Enter is pressed.
    EXPECT_EQ(f.field->text(), "7");
    EXPECT_EQ(f.keypad->currentWidget(), f.field); // keys never take the focus
    EXPECT_TRUE(Testing::SaveScreenshot(f.form, "keypad.png"));
    f.press("Enter");
    EXPECT_EQ(f.field->text(), "-12.53");
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(hide.count(), 1);

    f.press("C");
    f.press("4");
    // Escape asks to hide as Enter does, but drops the "4" and ends no edit in the field.
    f.press("Esc");
    EXPECT_EQ(f.field->text(), "-12.53");
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(hide.count(), 2);

    // A deleted field gets nothing.
    delete f.field;
    // Deleting the field also took it out of the form, so the form will not delete it again. The
    // keypad now reports no current widget, and Enter only asks to hide.
    f.field = nullptr;
    EXPECT_EQ(f.keypad->currentWidget(), nullptr);
    f.press("Enter");
    EXPECT_EQ(hide.count(), 3);
}
