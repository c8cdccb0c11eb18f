// The tree, text and option-group editors, the evenly spreading table, the tool box and the report list.
#include "Base/Settings/GenericOptionGroup.h"
#include "Outside/Widgets/Containers/QCustomToolBox.h"
#include "Outside/Widgets/Editors/GenericOptionsGroup.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Views/QCustomTableWidget.h"
#include "Outside/Widgets/Views/QCustomTreeWidget.h"
#include "Outside/Widgets/Views/WidgetIterator.h"
#include "WidgetsTestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

namespace
{
// Children are moved in, so nested calls describe a whole subtree in one expression. The test
// gives a node with children an empty id and puts real ids on the nodes it clicks.
QCustomTreeNode EditorsTestNode(char const* label, char const* id, std::vector<QCustomTreeNode> children = {})
{
    QCustomTreeNode node;
    node.label = TranslatedString(label);
    node.id = String(id);
    node.children = std::move(children);
    return node;
}

// Compares the full label at every depth, so "Archive" does not hit "Archive again" and children
// are found as well as top-level items. Without MatchRecursive a child such as "Move" would be
// missed. Null when no item has the label; with several, the first found.
QTreeWidgetItem* FindTreeItem(QCustomTreeWidget& tree, char const* label)
{
    QList<QTreeWidgetItem*> const found = tree.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The click goes to the viewport because an item view takes its mouse events there and
// visualItemRect is in viewport coordinates. The item has to be visible under expanded parents;
// otherwise the rectangle is empty and the click does not land on it.
void CtrlClick(QCustomTreeWidget& tree, QTreeWidgetItem* item)
{
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, tree.visualItemRect(item).center());
}

// Keyboard focus belongs to the active window, so the window is activated before the widget asks
// for focus. The focus change may arrive through events, hence the wait. The result of the wait is
// not passed on; a focus that did not arrive shows in the caller's later expectations.
void FocusOn(QWidget* widget)
{
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    PumpUntil([widget] { return QApplication::focusWidget() == widget; }, 2000);
}

// Six options, a different case each: switch, limited number, choice list, password, multi-line
// text and one not viewable. The tests rely on the order as well as the values: "verbose" must be
// the first form row and "notes" the fifth.
GenericOptionGroup EditorsTestGroup()
{
    GenericOptionGroup group(TranslatedString("Upload"), String("upload"));
    group.addOption(GenericOption(String("verbose"), TranslatedString("Verbose"), false));
    GenericOption retries(String("retries"), TranslatedString("Retries"), 3);
    // The limits 0 to 10 are what makes a typed 11 refused and a typed 7 accepted in the test
    // below.
    retries.min = 0;
    retries.max = 10;
    group.addOption(retries);
    GenericOption mode(String("mode"), TranslatedString("Mode"), String("fast"));
    // "careful" must directly follow "fast": the test reaches it with a single Down key from the
    // starting value.
    mode.available_options.add({TranslatedString("Fast"), String("fast")});
    mode.available_options.add({TranslatedString("Careful"), String("careful")});
    group.addOption(mode);
    GenericOption secret(String("secret"), TranslatedString("Password"), String("hunter2"));
    secret.is_password = true;
    group.addOption(secret);
    GenericOption notes(String("notes"), TranslatedString("Notes"), String("first"));
    notes.is_multi_line = true;
    group.addOption(notes);
    GenericOption hidden(String("hidden"), TranslatedString("Hidden"), String("x"));
    // Gives no field, so six options make five form rows.
    hidden.is_viewable = false;
    group.addOption(hidden);
    return group;
}

// Replaces the field's content by key presses and then moves the focus to the other widget, since
// leaving the field is what finishes an edit in the text fields. Both widgets must be in a shown
// window, or the focus cannot move.
void TypeAndLeave(QWidget* field, QWidget* other, char const* text)
{
    FocusOn(field);
    // A line edit is also selected directly; a text edit skips this and relies on Ctrl+A. Delete
    // then empties the field, so the typed text replaces the old value instead of being added to
    // it.
    if (auto* const line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    FocusOn(other);
}
} // namespace

TEST(QCustomTreeWidgetTest, CtrlClicksSelectInTreeOrderAndOnlyTheUserEmits)
{
    QCustomTreeWidget tree;
    // Watches the model during the fills and clicks below. In Warning mode an inconsistency is
    // printed as a warning and does not abort the run.
    QAbstractItemModelTester tester(tree.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy edited(&tree, &QCustomTreeWidget::selectionEditedSignal);
    Buffer<QCustomTreeNode> nodes;
    nodes.add(EditorsTestNode("Files", "", {EditorsTestNode("Copy", "copy"), EditorsTestNode("Move", "move")}));
    nodes.add(EditorsTestNode("Archive", "zip"));
    // Repeated ids keep every node.
    nodes.add(EditorsTestNode("Archive again", "zip"));
    tree.setup(nodes);
    tree.resize(300, 300);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    EXPECT_EQ(edited.count(), 0);
    // Files and the two nodes sharing the id "zip". Copy and Move lie below Files and are not
    // counted here; dropping a repeated id would give 2.
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_TRUE(tree.selectedIDs().isEmpty());

    // Picked against tree order: the later node first.
    CtrlClick(tree, FindTreeItem(tree, "Archive"));
    CtrlClick(tree, FindTreeItem(tree, "Move"));
    // One signal for each click; the fill above added none.
    EXPECT_EQ(edited.count(), 2);
    Buffer<String> const ids = tree.selectedIDs();
    ASSERT_EQ(ids.size(), 2u);
    // In click order the list would be "zip", "move". Files and its children stand before Archive
    // in the tree, so "move" comes first.
    EXPECT_EQ(ids[0], String("move"));
    EXPECT_EQ(ids[1], String("zip"));

    // Filling again clears the selection without a signal.
    tree.setup(nodes);
    EXPECT_EQ(edited.count(), 2);
    EXPECT_TRUE(tree.selectedIDs().isEmpty());
    // Selects the second node with the shared id. The answer must be a single "zip": selection
    // belongs to the node, so its twin is not selected along with it.
    CtrlClick(tree, FindTreeItem(tree, "Archive again"));
    ASSERT_EQ(tree.selectedIDs().size(), 1u);
    EXPECT_EQ(tree.selectedIDs()[0], String("zip"));
    tree.setup({});
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // Two clicks before the refill and one after it make 3; emptying the tree drops the selected
    // node but adds no signal.
    EXPECT_EQ(edited.count(), 3);
}

// Two signals are told apart: edited follows a change by the user at once, editingFinished waits
// until the field is left after such a change. Setting the value from code raises neither. The
// line edit exists to take the focus away.
TEST(QCustomTextEditTest, CodeSetsAreQuietAndReadOnlyWhileNotEditable)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const text = new QCustomTextEdit(&window);
    auto* const other = new QLineEdit(&window);
    layout->addWidget(text);
    layout->addWidget(other);
    window.show();
    QSignalSpy edited(text, &QCustomTextEdit::edited);
    QSignalSpy finished(text, &QCustomTextEdit::editingFinished);

    // The text holds tags on purpose. Read as rich text, they would be turned into formatting and
    // missing from getValue; they have to come back letter for letter.
    text->setValue(String("<b>line one</b>\nline two"));
    EXPECT_EQ(text->getValue(), String("<b>line one</b>\nline two"));
    EXPECT_EQ(edited.count(), 0);

    text->setEditable(false);
    FocusOn(text);
    // The keys are sent although the field is not editable; the value and the edited count must
    // both stay as they were.
    QTest::keyClicks(text, "xyz");
    EXPECT_EQ(text->getValue(), String("<b>line one</b>\nline two"));
    EXPECT_EQ(edited.count(), 0);

    text->setEditable(true);
    FocusOn(text);
    // Puts the cursor behind the last character, because the expected text has the "!" at its end
    // and a typed key goes in at the cursor. Moving the cursor is not an edit, so the count below
    // is 1.
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "!");
    EXPECT_EQ(text->getValue(), String("<b>line one</b>\nline two!"));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    FocusOn(other);
    EXPECT_EQ(finished.count(), 1);
    // Leaving again without a change finishes nothing.
    FocusOn(text);
    // The earlier change was already reported, so this round of gaining and losing focus must
    // leave the count at 1.
    FocusOn(other);
    EXPECT_EQ(finished.count(), 1);
}

// The editor works on its own copy, read through group(), while the source stays as it was. The
// signal counts add up through the test: after the switch both are 1, after the accepted number
// both are 2, then finished goes to 3 with the choice and to 4 with the notes.
TEST(GenericOptionsGroupTest, OneNamedFieldPerOptionAndEditsReachTheCopy)
{
    GenericOptionGroup const source = EditorsTestGroup();
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const editor = new GenericOptionsGroup(source, &window);
    auto* const other = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy edited(editor, &GenericOptionsGroup::edited);
    QSignalSpy finished(editor, &GenericOptionsGroup::editingFinished);

    // Each field carries its option's id as object name. The type asked for is part of the check:
    // a field of another kind gives null just as a missing one does.
    auto* const verbose = editor->findChild<QCheckBox*>("verbose");
    auto* const retries = editor->findChild<QCustomLineEdit*>("retries");
    auto* const mode = editor->findChild<QCustomComboBox*>("mode");
    auto* const secret = editor->findChild<QCustomLineEdit*>("secret");
    auto* const notes = editor->findChild<QCustomTextEdit*>("notes");
    ASSERT_NE(verbose, nullptr);
    ASSERT_NE(retries, nullptr);
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(secret, nullptr);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(editor->findChild<QWidget*>("hidden"), nullptr);
    // In group order.
    auto* const form = qobject_cast<QFormLayout*>(editor->layout());
    ASSERT_NE(form, nullptr);
    // Guards the itemAt calls below, which are dereferenced directly. The sixth option has no row
    // because it is not viewable.
    ASSERT_EQ(form->rowCount(), 5);
    EXPECT_EQ(form->itemAt(0, QFormLayout::FieldRole)->widget(), verbose);
    EXPECT_EQ(form->itemAt(4, QFormLayout::FieldRole)->widget(), notes);
    EXPECT_EQ(retries->text(), QString("3"));
    EXPECT_EQ(mode->getValue(), String("fast"));
    EXPECT_EQ(edited.count(), 0);

    FocusOn(verbose);
    // Space toggles a focused check box. The option stores the new state as the text "T", and one
    // toggle is a whole edit, so both signals rise without the field being left.
    QTest::keyClick(verbose, Qt::Key_Space);
    EXPECT_EQ(editor->group().getOption("verbose").value.get(), String("T"));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(finished.count(), 1);

    // Outside the limits: refused, the copy keeps 3.
    TypeAndLeave(retries, other, "11");
    // 11 is above the maximum of 10. The refusal raises no signal either: the totals after the
    // next entry are 2, one from the switch and one from the accepted 7.
    EXPECT_EQ(editor->group().getOption("retries").value.get(), String("3"));
    TypeAndLeave(retries, other, "7");
    EXPECT_EQ(editor->group().getOption("retries").value.get(), String("7"));
    EXPECT_EQ(edited.count(), 2);
    EXPECT_EQ(finished.count(), 2);

    FocusOn(mode);
    // Down moves from "fast" to "careful". Choosing an entry finishes the edit at once, with the
    // focus still on the combo box.
    QTest::keyClick(mode, Qt::Key_Down);
    EXPECT_EQ(editor->group().getOption("mode").value.get(), String("careful"));
    EXPECT_EQ(finished.count(), 3);

    // Six key presses replace "first", yet finished grows by one, since it waits for the focus to
    // leave.
    TypeAndLeave(notes, other, "second");
    EXPECT_EQ(editor->group().getOption("notes").value.get(), String("second"));
    EXPECT_EQ(finished.count(), 4);
    // The source group is untouched.
    EXPECT_EQ(source.getOption("retries").value.get(), String("3"));

    // A new group replaces the fields and emits nothing.
    int const before = edited.count();
    GenericOptionGroup small(TranslatedString("Small"), String("small"));
    small.addOption(GenericOption(String("only"), TranslatedString("Only"), String("one")));
    editor->setOptionGroup(small);
    // No events run between the replacement and this search. Old fields merely marked with
    // deleteLater and still parented to the editor would be found here.
    EXPECT_EQ(editor->findChild<QWidget*>("retries"), nullptr);
    EXPECT_NE(editor->findChild<QCustomLineEdit*>("only"), nullptr);
    EXPECT_EQ(edited.count(), before);
}

TEST(GenericOptionsGroupTest, APasswordIsMaskedNotCopiedAndNeverLogged)
{
    // Declared outside the inner block so that it outlives the window. The pipe in use before is
    // kept, because the setting is shared by the whole process and has to be put back.
    Testing::LinePipe log;
    InfoPipe* const old_log = WidgetOptions::ui_log.get();
    WidgetOptions::ui_log.set(&log);
    {
        // The inner block destroys the window and its editor while the log is still attached, so
        // lines written during destruction are searched too.
        QWidget window;
        auto* const layout = new QVBoxLayout(&window);
        auto* const editor = new GenericOptionsGroup(EditorsTestGroup(), &window);
        auto* const other = new QLineEdit(&window);
        layout->addWidget(editor);
        layout->addWidget(other);
        window.show();
        auto* const secret = editor->findChild<QCustomLineEdit*>("secret");
        ASSERT_NE(secret, nullptr);
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
        // displayText is what the field shows, with the mask applied, while the option behind it
        // still holds the plain text.
        EXPECT_NE(secret->displayText(), QString("hunter2"));

        // A known text is put on the clipboard first, so a copy made by Ctrl+C would be noticed
        // whatever it wrote there.
        QApplication::clipboard()->setText("clipboard before");
        FocusOn(secret);
        secret->selectAll();
        QTest::keyClick(secret, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QString("clipboard before"));

        TypeAndLeave(secret, other, "s3cret-new");
        EXPECT_EQ(editor->group().getOption("secret").value.get(), String("s3cret-new"));
        // Lets pending events run while the log is still attached, so lines written late are
        // caught.
        Testing::PumpFor(20);
    }
    // Must happen before log goes out of scope, or the setting would point at a destroyed pipe.
    WidgetOptions::ui_log.set(old_log);
    // Looks for the starting password as well as the typed one, since setting up the field and
    // editing it could both write a line.
    for (Testing::LinePipe::Line const& line : log.lines())
    {
        EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("s3cret-new"), std::string::npos) << line.text;
    }
}

TEST(QCustomTableWidgetTest, ColumnsShareTheWidthAndHostileSizesDoNothing)
{
    QCustomTableWidget table;
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // The table has no columns yet, so there is nothing to divide the width by and no header 0 to
    // colour. Both calls have to return without effect.
    table.resizeColumnsEvenly(QSize(300, 100));
    table.setColumnHeaderColor(0, RGBColor(255, 0, 0));

    table.setColumnCount(3);
    table.setRowCount(2);
    // 302 over 3 columns is 100 each with 2 left over. The last column takes the rest, giving 100,
    // 100 and 102, so the columns fill the width exactly.
    table.resizeColumnsEvenly(QSize(302, 100));
    EXPECT_EQ(table.columnWidth(0), 100);
    EXPECT_EQ(table.columnWidth(1), 100);
    EXPECT_EQ(table.columnWidth(2), 102);
    // Narrower than the column count: the widths stay.
    table.resizeColumnsEvenly(QSize(2, 100));
    // 2 over 3 columns is 0 in whole numbers, which would make the columns vanish; the earlier 100
    // stays instead.
    EXPECT_EQ(table.columnWidth(0), 100);

    table.setColumnHeaderColor(1, RGBColor(10, 20, 30));
    // Valid columns are 0 to 2, so 7 and -1 lie beyond either end and are ignored.
    table.setColumnHeaderColor(7, RGBColor(10, 20, 30));
    table.setColumnHeaderColor(-1, RGBColor(10, 20, 30));
    // The test sets no header item itself, and a table widget answers null where none was set, so
    // setColumnHeaderColor has to create the item it colours.
    ASSERT_NE(table.horizontalHeaderItem(1), nullptr);
    EXPECT_EQ(table.horizontalHeaderItem(1)->background().color(), QColor(10, 20, 30));
}

TEST(QCustomToolBoxTest, UserAndCodePageChangesAreTold)
{
    QCustomToolBox box;
    auto* const first = new QLabel("one");
    auto* const second = new QLabel("two");
    box.addItem(first, "First");
    box.addItem(second, "Second");
    box.resize(300, 300);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Attached after the pages are in, so a page change caused by filling the box is not counted.
    QSignalSpy changed(&box, &QCustomToolBox::currentTabChangedSignal);
    box.setCurrentIndex(1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toInt(), 1);

    // The page's header button, clicked by the user.
    QList<QAbstractButton*> const headers = box.findChildren<QAbstractButton*>();
    QAbstractButton* header = nullptr;
    // The box makes its header buttons itself, so they are found among its children by their text.
    // This has to come before pages are retitled, and the search ends at null when no button says
    // "First".
    for (QAbstractButton* button : headers)
        if (button->text() == "First")
            header = button;
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header, Qt::LeftButton);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).toInt(), 0);

    box.setPageTitle(1, TranslatedString("Renamed"));
    // The box has pages 0 and 1, so index 5 is ignored.
    box.setPageTitle(5, TranslatedString("Nowhere"));
    EXPECT_EQ(box.itemText(1), QString("Renamed"));
}

TEST(WidgetIteratorTest, ListsItsWidgetsAndAnswersNullPastTheEnd)
{
    QLabel one("one");
    // A null entry is kept and counted: two entries give a count of 2, although the second answers
    // null.
    WidgetIterator iterator(Buffer<QWidget*>{&one, nullptr}, QSize(800, 600));
    EXPECT_EQ(iterator.reportCount(), 2u);
    EXPECT_EQ(iterator.getReport(0), &one);
    EXPECT_EQ(iterator.getReport(1), nullptr);
    // Null stands for an empty entry as well as an index past the end; reportCount tells the two
    // apart.
    EXPECT_EQ(iterator.getReport(99), nullptr);
    // Setting index 3 in a list of 2 grows it to 4 entries and leaves a null at index 2.
    iterator.setCustomReport(3, &one);
    EXPECT_EQ(iterator.reportCount(), 4u);
    EXPECT_EQ(iterator.getReport(2), nullptr);

    // The copy is taken before the move and must keep its own list of 4. The source is not read
    // again once it has been moved from.
    WidgetIterator copy(iterator);
    WidgetIterator moved(std::move(iterator));
    EXPECT_EQ(copy.reportCount(), 4u);
    EXPECT_EQ(moved.getReport(3), &one);
    EXPECT_EQ(moved.preferredSize(), QSize(800, 600));

    // A subclass makes its reports on demand.
    struct Counting : WidgetIterator
    {
        QLabel label{"made"};
        std::uint32_t reportCount() const override { return 5; }
        QWidget* getReport(std::uint32_t index) const override
        {
            // The function is const but hands out a changeable widget, so the const of the member
            // has to be cast away. The label belongs to the object and lives as long as it does.
            return index < 5 ? const_cast<QLabel*>(&label) : nullptr;
        }
    };
    Counting counting;
    // Called through the base type, as a user of the list would. Index 4 is the last valid one for
    // a count of 5, and index 5 is the first to give null.
    WidgetIterator const& base = counting;
    EXPECT_EQ(base.reportCount(), 5u);
    EXPECT_NE(base.getReport(4), nullptr);
    EXPECT_EQ(base.getReport(5), nullptr);
}

TEST(QCustomValidatorTest, LimitsFreeTextAndTheCustomCheck)
{
    QCustomValidator validator;
    validator.mode = QCustomValidator::e_number;
    // Both limits are inclusive: 2.5 and -1 pass, 2.6 and -1.5 do not.
    validator.minimum = -1.0;
    validator.maximum = 2.5;
    EXPECT_TRUE(validator.accepts("2.5"));
    EXPECT_TRUE(validator.accepts("-1"));
    EXPECT_FALSE(validator.accepts("2.6"));
    EXPECT_FALSE(validator.accepts("-1.5"));
    // NaN stands for no limit on that side, so 1e9 passes although 2.6 was refused before.
    validator.maximum = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(validator.accepts("1e9"));

    QCustomValidator names;
    // The check answers 0 for an acceptable text; another number, here 9, refuses it.
    names.custom_check = [](QString const& text) { return text == "taken" ? 9 : 0; };
    EXPECT_FALSE(names.accepts("taken"));
    EXPECT_TRUE(names.accepts("free"));
    // Free text outranks the regex: capitals, spaces, digits and the empty text all fail [a-z]+
    // and are still accepted.
    names.free_text = true;
    names.setRegex("[a-z]+");
    EXPECT_TRUE(names.accepts("ANY text 123"));
    EXPECT_TRUE(names.accepts(""));
}
