// The column field chooser and the export format chooser.
#include "KALTO/ImportExport/ExportChooserDialog.h"
#include "KALTO/ImportExport/FieldChooser.h"
#include "KALTO/tests/ModelFileOptionsTestSupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/tests/ExpectChild.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace ImportExportChoosersTesting
{
// The folder and the name are joined as they stand, so the folder constant has to end with a
// separator.
QString ChooserShot(char const* name)
{
    return QString::fromUtf8(KALTO_SCREENSHOT_DIR) + QString::fromLatin1(name);
}

TEST(FieldChooserTest, ComponentLabelsAndChecksFollowTheField)
{
    FieldChooser chooser;
    // The list of fields has to be set before updateFieldLists, which builds the choices from it.
    chooser.available_fields = {DesignParameter("position"), DesignParameter("color")};
    chooser.updateFieldLists();

    // A "position" field without a unit: X, Y, Z, W.
    chooser.setField(DesignParameter("position"), TypeInfo{});
    QStringList labels;
    for (QRadioButton* const button :
         {ExpectChild<QRadioButton>(chooser, "x_button"), ExpectChild<QRadioButton>(chooser, "y_button"),
          ExpectChild<QRadioButton>(chooser, "z_button"), ExpectChild<QRadioButton>(chooser, "w_button")})
        labels << button->text();
    EXPECT_EQ(labels, QStringList({"X", "Y", "Z", "W"}));
    EXPECT_EQ(ExpectChild<QCustomComboBox>(chooser, "field_type")->currentIndex(), 1);
    EXPECT_EQ(ExpectChild<QCustomComboBox>(chooser, "dimension_count")->currentIndex(), 1);

    // A "color" field: its component index checks R, G, B or A; above 3 none.
    struct ComponentCase
    {
        std::uint32_t component;
        QRadioButton* checked;
    };
    // Component 2 is the third button, 0 the first and 4 lies past the last index, 3. The 4 comes
    // last on purpose of order: a button is checked by then and has to be cleared. Qt ignores
    // setChecked(false) on the checked button of an exclusive group, so that call alone would not
    // pass.
    for (ComponentCase const& c :
         {ComponentCase{2, ExpectChild<QRadioButton>(chooser, "z_button")},
          ComponentCase{0, ExpectChild<QRadioButton>(chooser, "x_button")}, ComponentCase{4, nullptr}})
    {
        DesignParameter color("color");
        color.setComponent(c.component);
        chooser.setField(color, TypeInfo{});
        // The labels follow the field's name and not its component, so the third button reads B in
        // all three cases.
        EXPECT_EQ(ExpectChild<QRadioButton>(chooser, "z_button")->text(), QString("B"));
        // With nullptr as the expected button, the comparison is false for each of the four, which
        // demands that none is checked.
        for (QRadioButton* const button :
             {ExpectChild<QRadioButton>(chooser, "x_button"), ExpectChild<QRadioButton>(chooser, "y_button"),
              ExpectChild<QRadioButton>(chooser, "z_button"), ExpectChild<QRadioButton>(chooser, "w_button")})
            EXPECT_EQ(button->isChecked(), button == c.checked) << c.component;
    }
    // The chooser is never shown in this test, so isVisible would be false for any child; isHidden
    // tells whether the widget itself was hidden.
    EXPECT_TRUE(ExpectChild<QWidget>(chooser, "dim_widget")->isHidden());
}

TEST(FieldChooserTest, TypingSurvivesSetFieldClearEmitsOnlyClearedAndSeparatorsAreRefused)
{
    FieldChooser chooser;
    chooser.available_fields = {DesignParameter("name"), DesignParameter("distance")};
    chooser.updateFieldLists();
    chooser.resize(320, 160);
    // Focus and typed keys need a window that is really on screen, so the test waits until it is
    // exposed.
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));

    DesignParameter with_default("distance");
    with_default.setDefaultValue(String("0"));
    // With the focus here and "12" typed, setField arrives with the default "0". The text being
    // typed has to win.
    ExpectChild<QCustomLineEdit>(chooser, "default_value")->setFocus();
    QTest::keyClicks(ExpectChild<QCustomLineEdit>(chooser, "default_value"), "12");
    chooser.setField(with_default, TypeInfo{});
    EXPECT_EQ(ExpectChild<QCustomLineEdit>(chooser, "default_value")->text(), QString("12"));
    // Leaving the field ends the typing (an edit of its own).
    ExpectChild<QCustomLineEdit>(chooser, "default_value")->clearFocus();
    QCoreApplication::processEvents();

    // The spies are created after the typing has ended, so the edit that leaving the field may
    // cause is not counted.
    QSignalSpy cleared(&chooser, &FieldChooser::cleared);
    QSignalSpy edited(&chooser, &FieldChooser::edited);
    QTest::mouseClick(ExpectChild<Button>(chooser, "clear_button"), Qt::LeftButton);
    // Clearing has a signal of its own and must not be reported as an edit as well; the field is
    // then named "none".
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(chooser.field.parameterName(), String("none"));

    // A typed name with a template separator is refused; a plain one becomes the field.
    QLineEdit* const typed = ExpectChild<QCustomComboBox>(chooser, "field_name")->lineEdit();
    // A combo box that is not editable has no line edit, so this stops the test before the pointer
    // is used.
    ASSERT_NE(typed, nullptr);
    typed->setFocus();
    typed->selectAll();
    QTest::keyClicks(typed, "a|b");
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(chooser.field.parameterName(), String("none"));
    // Selecting everything makes the new keys replace whatever the refused entry left in the box.
    typed->selectAll();
    QTest::keyClicks(typed, "depth");
    QTest::keyClick(typed, Qt::Key_Return);
    // The count runs from the creation of the spy, so 1 means that neither the clearing nor "a|b"
    // was reported, only "depth".
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(chooser.field.parameterName(), String("depth"));
    chooser.grab().save(ChooserShot("field_chooser.png"));
}

TEST(ExportChooserTest, AcceptNeedsAFormatAndEachShowRebuildsTheList)
{
    RegisteredOptionsFactory registered;
    OptionsTestFactory& factory = RegisteredOptionsFactory::factory();
    {
        // No writable format: Accept stays off, Cancel only finishes.
        factory.format.write_supported = false;
        ExportChooserDialog chooser;
        chooser.show();
        auto* const accept = chooser.findChild<Button*>("accept_button");
        ASSERT_NE(accept, nullptr);
        EXPECT_FALSE(accept->isEnabled());
        QSignalSpy finished(&chooser, &ExportChooserDialog::onFinishedSignal);
        QSignalSpy chosen(&chooser, &ExportChooserDialog::formatChosenSignal);
        QTest::mouseClick(chooser.findChild<Button*>("cancel_button"), Qt::LeftButton);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(chosen.count(), 0);
    }
    factory.format.write_supported = true;
    ExportChooserDialog chooser;
    chooser.show();
    auto* const group = chooser.findChild<RibbonSubGroup*>();
    ASSERT_NE(group, nullptr);
    Button* format_button = nullptr;
    // Finds the button by its English title, which does not depend on the language in use.
    for (Button* const button : group->buttons())
        if (button->title().englishTranslation() == factory.format.name.englishTranslation())
            format_button = button;
    ASSERT_NE(format_button, nullptr);
    auto* const accept = chooser.findChild<Button*>("accept_button");
    // Both signals write into one list, which shows their order; two separate spies would give
    // only counts. The format must be announced before the dialog finishes.
    QStringList order;
    QObject::connect(&chooser, &ExportChooserDialog::formatChosenSignal, &chooser,
                     [&order, &factory](FileFormat const& format)
                     { order << (format.id == factory.format.id ? "chosen" : "other"); });
    QObject::connect(&chooser, &ExportChooserDialog::onFinishedSignal, &chooser, [&order]() { order << "finished"; });
    QTest::mouseClick(format_button, Qt::LeftButton);
    // A plain checkable button would be switched off by this second click, and Accept would lose
    // its format.
    QTest::mouseClick(format_button, Qt::LeftButton);
    EXPECT_TRUE(format_button->isChecked()) << "a second click keeps the choice";
    EXPECT_TRUE(accept->isEnabled());
    chooser.grab().save(ChooserShot("export_chooser.png"));
    QTest::mouseClick(accept, Qt::LeftButton);
    EXPECT_EQ(order, QStringList({"chosen", "finished"}));

    chooser.hide();
    chooser.show();
    // Asks the group for its buttons again and does not use format_button, as showing the dialog
    // rebuilds the list.
    for (Button* const button : group->buttons())
        EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(accept->isEnabled());
}
} // namespace ImportExportChoosersTesting
