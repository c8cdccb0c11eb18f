// The button gallery's grid and the application-font editor.
#include "Base/Fonts/FontEngine.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Editors/FontEditor.h"
#include "Outside/Widgets/Views/ButtonGallery.h"
#include "WidgetsTestSupport.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

TEST(ButtonGalleryTest, FillsTheWidthSortsNaturallyAndForgetsDeletedButtons)
{
    ButtonGallery gallery;
    gallery.resize(400, 300);
    gallery.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gallery));
    std::vector<Button*> made;
    for (char const* title : {"Item 10", "item 2", "Alpha", "Item 1"})
    {
        auto* const button = new Button(TranslatedString(title), String());
        // The fixed width makes the columns predictable: 400 has room for four buttons of 90,
        // which take 360, and 220 for two, which take 180.
        button->setFixedSize(90, 40);
        made.push_back(button);
        gallery.addButton(button);
    }
    EXPECT_EQ(gallery.columnCount(), 4);
    gallery.sortButtons();
    std::vector<Button*> sorted = gallery.buttons();
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0]->text(), QString("Alpha"));
    // Letter case is ignored and numbers compare by value, so "item 2" stands between "Item 1" and
    // "Item 10". A plain character comparison would put "Item 10" before "item 2".
    EXPECT_EQ(sorted[1]->text(), QString("Item 1"));
    EXPECT_EQ(sorted[2]->text(), QString("item 2"));
    EXPECT_EQ(sorted[3]->text(), QString("Item 10"));

    // Narrower: fewer columns; a hidden button takes no cell.
    gallery.resize(220, 300);
    EXPECT_TRUE(PumpUntil([&] { return gallery.columnCount() == 2; }));
    made[2]->hide();
    // Hiding is followed by an explicit layout pass, after which three of the four buttons have a
    // cell.
    gallery.updateGalleryLayout();
    auto* const grid = qobject_cast<QGridLayout*>(gallery.widget()->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->count(), 3);

    gallery.setIconSizeMultiplier(2.0f);
    // Deleting a button directly must take it off the gallery's list. The hidden one still counts,
    // so three remain.
    delete made[0];
    EXPECT_EQ(gallery.buttons().size(), 3u);
    Button* const taken = made[1];
    gallery.removeButton(taken);
    // A removed button has no parent any more, so the caller owns it and has to delete it.
    EXPECT_EQ(taken->parent(), nullptr);
    delete taken;
    gallery.clear();
    EXPECT_TRUE(gallery.buttons().empty());
}

TEST(FontEditorTest, EditsTheApplicationFontAndFollowsItsChanges)
{
    Font base;
    base.family = "Liberation Sans";
    base.point_size = 10.0;
    // The font is stored under its id before the editor is pointed at it, so the field starts at
    // 10.
    FontEngine::SetApplicationFont("Widget Test Font", base);
    FontEditor editor;
    editor.setFontID("Widget Test Font");
    editor.show();
    auto* const size = editor.findChild<QDoubleSpinBox*>("size");
    auto* const bold = editor.findChild<QCheckBox*>("bold");
    ASSERT_NE(size, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_DOUBLE_EQ(size->value(), 10.0);
    QSignalSpy edited(&editor, &FontEditor::edited);

    bold->setFocus();
    QTest::keyClick(bold, Qt::Key_Space);
    EXPECT_EQ(edited.count(), 1);
    // The edit goes straight to the shared application font as well as the editor's own answer;
    // there is no separate step to apply it.
    EXPECT_TRUE(FontEngine::ApplicationFont("Widget Test Font").bold);
    EXPECT_TRUE(editor.getFont().bold);

    // A change made elsewhere shows without an edit.
    Font bigger = FontEngine::ApplicationFont("Widget Test Font");
    bigger.point_size = 14.0;
    FontEngine::SetApplicationFont("Widget Test Font", bigger);
    // The editor learns of the outside change through events, so the value is waited for. The
    // edited count stays at 1 from the bold switch.
    EXPECT_TRUE(PumpUntil([&] { return size->value() == 14.0; }));
    EXPECT_EQ(edited.count(), 1);
}
