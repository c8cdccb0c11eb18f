/*
 * Drives message boxes and dialog windows with simulated clicks and keys, then checks the answers
 * given or the geometry reached. A message box opens later than the call that asks for it, so
 * those tests pump events until OpenBox finds one, act on it, pump until it is gone and then look
 * at the recorded answers. ShownBoxes must be alive throughout, since it switches real boxes on.
 * The dialog tests build a window on the stack, show it through QTTools, let layout settle where
 * needed, measure, and hide it before it is destroyed.
 */
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

namespace
{
// Gives the first visible message box, or null when there is none, so the same call serves to wait
// for a box to open and to close. The tests keep one box open at a time, which makes the first one
// the right one.
QMessageBox* OpenBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

/// Boxes are drawn on the offscreen platform while it lives.
struct ShownBoxes
{
    // Tied to the object's lifetime so that a failed ASSERT, which returns early, still switches
    // the setting off.
    ShownBoxes() { QTErrorDialog::SetForceGuiForTesting(true); }
    ~ShownBoxes() { QTErrorDialog::SetForceGuiForTesting(false); }
};
} // namespace

TEST(MessageBoxTest, AClickAnswersOnceWithThatButtonAndPlacement)
{
    ShownBoxes shown;
    QWidget anchor;
    anchor.resize(200, 100);
    anchor.show();
    // Keeps every answer rather than the last one, so a callback that runs twice shows up in the
    // size.
    std::vector<std::pair<QMessageBox::StandardButton, PopupInfo>> answers;
    QTTools::ShowMessageBox(
        TranslatedString("Replace"), TranslatedString("<b>Replace</b> the file?"), QMessageBox::Yes | QMessageBox::No,
        [&](QMessageBox::StandardButton button, PopupInfo placed) { answers.emplace_back(button, placed); },
        PopupInfo(&anchor));
    // The call returns before the box is up; it appears once events are handled.
    EXPECT_EQ(OpenBox(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    QMessageBox* const box = OpenBox();
    // As plain text the tags in the message are shown as characters and not applied as formatting.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QString("<b>Replace</b> the file?"));
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
    // Time for a second answer to arrive, so that the count of one means something.
    Testing::PumpFor(20);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, QMessageBox::Yes);
    // The callback gets back the anchor the caller passed in, together with a valid rectangle, so
    // a following window can be placed in the same spot.
    EXPECT_EQ(answers[0].second.anchor(), &anchor);
    EXPECT_TRUE(answers[0].second.rect().isValid());
}

TEST(MessageBoxTest, ABoxIsWideEnoughForItsTitleBesideTheFramesIconAndButtons)
{
    ShownBoxes shown;
    QString const title = QStringLiteral("Save Changes to Current Project?");
    QTTools::ShowMessageBox(TranslatedString("Save Changes to Current Project?"), TranslatedString("Save?"),
                            QMessageBox::Save | QMessageBox::Cancel, [](QMessageBox::StandardButton, PopupInfo) {});
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    QMessageBox* const box = OpenBox();
    // The title is measured in bold, which usually takes more room than the box's normal font.
    QFont bold = box->font();
    bold.setBold(true);
    QFontMetrics const metrics(bold);
    // An icon and three buttons, each at least as wide as the title's text is high.
    EXPECT_GE(box->width(), metrics.horizontalAdvance(title) + 4 * metrics.height());
    // The extra width must not push the box, frame included, off the screen.
    EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()));
    box->close();
    ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
}

// Records how a box is answered when no button is clicked, once with a Cancel button present and
// once without.
TEST(MessageBoxTest, EscapeAndClosingGiveTheSameAnswerAsHeadless)
{
    ShownBoxes shown;
    std::vector<QMessageBox::StandardButton> answers;
    auto record = [&](QMessageBox::StandardButton button, PopupInfo) { answers.push_back(button); };
    QTTools::ShowMessageBox(TranslatedString("Quit"), TranslatedString("Save first?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, record);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    // Among Yes, No and Cancel, Escape has to pick Cancel.
    QTest::keyClick(OpenBox(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
    QTTools::ShowMessageBox(TranslatedString("Note"), TranslatedString("Done"), QMessageBox::Ok, record);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    // With Ok as the single button, closing must not count as agreeing, so NoButton is expected.
    OpenBox()->close();
    ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
    Testing::PumpFor(20);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], QMessageBox::Cancel);
    EXPECT_EQ(answers[1], QMessageBox::NoButton);
}

TEST(MessageBoxTest, IconBoxShowsThePictureAndAnswersOnce)
{
    ShownBoxes shown;
    Testing::ScratchFolder folder;
    // One flat colour, so a single pixel is enough to recognise the picture.
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(QColor(220, 10, 10));
    std::string const path = folder / "warning.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    std::vector<QMessageBox::StandardButton> answers;
    auto record = [&](QMessageBox::StandardButton button, PopupInfo) { answers.push_back(button); };

    // This overload takes an icon between the title and the text; here it is the path of the image
    // file.
    QTTools::ShowMessageBox(TranslatedString("Overwrite"), String(path.c_str()), TranslatedString("Replace it?"),
                            QMessageBox::Yes | QMessageBox::No, record);
    EXPECT_EQ(OpenBox(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    QMessageBox* box = OpenBox();
    EXPECT_EQ(box->windowTitle(), QString("Overwrite"));
    EXPECT_EQ(box->text(), QString("Replace it?"));
    QImage const shown_picture = box->iconPixmap().toImage();
    ASSERT_FALSE(shown_picture.isNull());
    // The middle is worked out from the pixmap's real size, so the check holds even if the box
    // scales the 32 by 32 picture.
    EXPECT_EQ(shown_picture.pixelColor(shown_picture.width() / 2, shown_picture.height() / 2), QColor(220, 10, 10));
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));

    // An icon that cannot be found leaves the box without a picture; Escape answers as without one.
    QTTools::ShowMessageBox(TranslatedString("Overwrite"), String("no_such_icon"), TranslatedString("Replace it?"),
                            QMessageBox::Yes | QMessageBox::No, record);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    box = OpenBox();
    // A missing icon must leave the box usable and not keep it from opening.
    EXPECT_TRUE(box->iconPixmap().isNull());
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
    Testing::PumpFor(20);
    ASSERT_EQ(answers.size(), 2u);
    // The two equal answers come by different ways: the first from a click on No, the second from
    // Escape, which falls to No in a box without Cancel.
    EXPECT_EQ(answers[0], QMessageBox::No);
    EXPECT_EQ(answers[1], QMessageBox::No);
}

TEST(MessageBoxTest, LabelBoxAnswersTheChosenLabel)
{
    ShownBoxes shown;
    // Holds the translated text of each chosen label, since these boxes have no standard button
    // value to record.
    std::vector<String> answers;
    QTTools::ShowMessageBox(TranslatedString("Choose"), TranslatedString("Which one?"),
                            Buffer<TranslatedString>{TranslatedString("First"), TranslatedString("Second")},
                            [&](TranslatedString label, PopupInfo) { answers.push_back(label.translation()); });
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    // Found by its text, because a custom label has no StandardButton to ask the box for.
    QAbstractButton* second = nullptr;
    for (QAbstractButton* button : OpenBox()->buttons())
        if (button->text() == "Second")
            second = button;
    ASSERT_NE(second, nullptr);
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
    QTTools::ShowMessageBox(TranslatedString("Choose"), TranslatedString("Again?"),
                            Buffer<TranslatedString>{TranslatedString("Yes please")},
                            [&](TranslatedString label, PopupInfo) { answers.push_back(label.translation()); });
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    // Even with one label to choose from, Escape must not choose it: the answer is an empty label.
    QTest::keyClick(OpenBox(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
    Testing::PumpFor(20);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], String("Second"));
    EXPECT_TRUE(answers[1].isEmpty());
}

TEST(MessageBoxTest, ABoxWithoutACancelClosesByItsCloseButtonAndTakesReturn)
{
    ShownBoxes shown;
    std::vector<QMessageBox::StandardButton> answers;
    auto record = [&](QMessageBox::StandardButton button, PopupInfo) { answers.push_back(button); };
    // Two passes over the same box: the first closes it through its window, the second presses
    // Return. Their answers land in this order.
    for (bool by_return : {false, true})
    {
        SCOPED_TRACE(by_return ? "Return" : "close button");
        QTTools::ShowMessageBox(TranslatedString("File Saved"), TranslatedString("Saved."),
                                QMessageBox::Ok | QMessageBox::Open, record);
        ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
        QMessageBox* const box = OpenBox();
        // A real key press goes to the widget with the focus, so Return is sent there, and to the
        // box itself if nothing has the focus.
        if (by_return)
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box, Qt::Key_Return);
        else
        {
            // As the window manager's close button asks.
            QCloseEvent close;
            // Sent to the native window's QWindow instead of calling close() on the widget, so the
            // request takes the same way in as one from the window system.
            QApplication::sendEvent(box->windowHandle(), &close);
        }
        EXPECT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
    }
    Testing::PumpFor(20);
    ASSERT_EQ(answers.size(), 2u);
    // The close button gives no answer, although the box has two buttons to choose from.
    EXPECT_EQ(answers[0], QMessageBox::NoButton);
    // Return presses Ok and not Open, so Ok is the default of this pair.
    EXPECT_EQ(answers[1], QMessageBox::Ok);
}

TEST(ShowDialogTest, ItOpensAtTheSizeItsTablesAndPagesNeedWithinTheScreen)
{
    // The available geometry leaves out panels and docks, so fitting inside it also keeps clear of
    // them.
    QRect const screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A window of a table with wide columns above a page with a wide row, and one with a page taller than the
    // screen.
    QWidget dialog;
    auto* const layout = new QVBoxLayout(&dialog);
    // Four columns of 130 make 520 pixels, more than the table may get from its own size hint.
    auto* const table = new QTableWidget(3, 4);
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, 130);
    layout->addWidget(table);
    auto* const page = new QScrollArea();
    // The scroll area stretches its content but does not shrink it below its minimum size, so a
    // sideways bar shows once the viewport is narrower than the row's 600.
    page->setWidgetResizable(true);
    auto* const row = new QWidget();
    row->setMinimumSize(600, 120);
    page->setWidget(row);
    layout->addWidget(page);
    QTTools::ShowDialog(&dialog, PopupInfo());
    Testing::PumpFor(50);
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
    // The header's length is the sum of the column widths; when it fits in the viewport, no column
    // is cut off.
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
    EXPECT_GE(page->viewport()->width(), 600);
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    QTTools::HideDialog(&dialog);

    QWidget tall;
    auto* const tall_layout = new QVBoxLayout(&tall);
    auto* const tall_page = new QScrollArea();
    tall_page->setWidgetResizable(true);
    auto* const block = new QWidget();
    // Twice the screen's height, so the page cannot fit and has to scroll up and down.
    block->setMinimumSize(300, screen.height() * 2);
    tall_page->setWidget(block);
    tall_layout->addWidget(tall_page);
    QTTools::ShowDialog(&tall, PopupInfo());
    // Once its frame is known the window is fitted again.
    EXPECT_TRUE(PumpUntil([&] { return screen.contains(tall.frameGeometry()); }, 2000));
    // The vertical bar takes some of the width. The window must allow for it, or the 300 wide
    // block would need a sideways bar too.
    EXPECT_FALSE(tall_page->horizontalScrollBar()->isVisible());
    QTTools::HideDialog(&tall);
}

// Shows one dialog again and again with different placements, so each call must place it afresh
// and not keep the last position.
TEST(ShowDialogTest, PlacedAtTheRectangleBelowTheAnchorOrCentredAndKeptOnScreen)
{
    QRect const screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(screen.left() + 100, screen.top() + 100, 400, 300);
    auto* const anchor = new QWidget(&window);
    // Relative to the window, so the anchor's place on the screen has to be worked out through
    // mapToGlobal.
    anchor->setGeometry(10, 20, 80, 30);
    window.show();
    int placed = 0;
    QWidget dialog;
    // Smaller than the 150 by 90 rectangle below, so that rectangle can be taken exactly as given.
    dialog.setMinimumSize(120, 80);
    PopupInfo at_rect(QRect(screen.left() + 50, screen.top() + 60, 150, 90));
    // The placement can carry a callback, which runs once when the dialog is shown.
    at_rect.callback = [&] { ++placed; };
    QTTools::ShowDialog(&dialog, at_rect);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(placed, 1);
    EXPECT_EQ(dialog.geometry(), at_rect.rect());
    QTTools::HideDialog(&dialog);
    EXPECT_FALSE(dialog.isVisible());

    // The first placement is empty, so the second one decides.
    QTTools::ShowDialog(&dialog, PopupInfo(), PopupInfo(anchor));
    // The dialog's top left corner goes to the anchor's bottom left. The anchor sits at (10, 20)
    // and is 30 high, so that is (10, 50) inside the window.
    EXPECT_EQ(dialog.geometry().topLeft(), anchor->mapToGlobal(QPoint(0, anchor->height())));
    QTTools::HideDialog(&dialog);

    // Far off the screen it is brought back.
    QTTools::ShowDialog(&dialog, PopupInfo(QRect(screen.right() + 500, screen.bottom() + 500, 150, 90)));
    // Asked for 500 pixels beyond the bottom right corner, it must still end up wholly on the
    // screen.
    EXPECT_TRUE(screen.contains(dialog.geometry()));
    QTTools::HideDialog(&dialog);

    PopupInfo full(anchor);
    full.setFlag(PopupInfo::e_full_screen);
    QTTools::ShowDialog(&dialog, full);
    // With the full screen flag and an anchor, the dialog covers the anchor's window and not the
    // whole screen.
    EXPECT_EQ(dialog.geometry(), window.geometry());
    QTTools::HideDialog(&dialog);
}

TEST(ShowDialogTest, PlacedAtASmallerRectangleItOpensAtTheSizeItsContentNeeds)
{
    // A window shown where a menu stood (the menu's rectangle) opens there, as large as its page needs: the
    // page does not scroll.
    QRect const screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget dialog;
    auto* const layout = new QVBoxLayout(&dialog);
    auto* const page = new QScrollArea();
    page->setWidgetResizable(true);
    auto* const rows = new QWidget();
    rows->setMinimumSize(420, 260);
    page->setWidget(rows);
    layout->addWidget(page);
    // At 211 by 168 this is smaller than the 420 by 260 the rows need, so the rectangle can set
    // the position but not the size.
    QRect const menu(screen.left() + 40, screen.top() + 30, 211, 168);
    QTTools::ShowDialog(&dialog, PopupInfo(menu));
    Testing::PumpFor(50);
    // The corner stays where the menu stood; the extra size goes to the right and downwards.
    EXPECT_EQ(dialog.geometry().topLeft(), menu.topLeft());
    EXPECT_GE(page->viewport()->width(), 420);
    EXPECT_GE(page->viewport()->height(), 260);
    // Neither bar may show: one bar takes room from the viewport and could bring on the other.
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(page->verticalScrollBar()->isVisible());
    QTTools::HideDialog(&dialog);
}

TEST(ShowDialogTest, ItsListsAndTablesStandWholeInsideItAtTheWidthTheirColumnsNeed)
{
    // A list made before its window (its last column stretched to the width it was first given) asks only for
    // the width of its items; a table on a page widens the page, which then does not scroll sideways.
    for (bool const on_a_page : {false, true})
    {
        SCOPED_TRACE(on_a_page ? "a table on a page" : "a list made alone");
        QWidget dialog;
        auto* const layout = new QVBoxLayout(&dialog);
        // Stays null in the pass with the list; the checks below use it just in the table's
        // branch.
        QScrollArea* page = nullptr;
        // The common base class lets the checks after the window opens work on either kind of
        // view.
        QAbstractItemView* view = nullptr;
        if (on_a_page)
        {
            page = new QScrollArea();
            page->setWidgetResizable(true);
            auto* const rows = new QWidget();
            auto* const rows_layout = new QVBoxLayout(rows);
            rows_layout->addWidget(new QLabel(QStringLiteral("References")));
            // Four columns of 80 need 320 pixels, and the page has to pass that need on to the
            // window.
            auto* const table = new QTableWidget(3, 4);
            for (int column = 0; column < 4; ++column)
                table->setColumnWidth(column, 80);
            rows_layout->addWidget(table);
            page->setWidget(rows);
            layout->addWidget(page);
            view = table;
        }
        else
        {
            auto* const tree = new QTreeWidget();
            tree->setHeaderHidden(true);
            for (char const* kind : {"Run", "Set Variable", "Index Loop"})
                tree->addTopLevelItem(new QTreeWidgetItem(QStringList(QString::fromLatin1(kind))));
            layout->addWidget(tree);
            view = tree;
        }
        QTTools::ShowDialog(&dialog, PopupInfo());
        Testing::PumpFor(50);
        // A QTreeWidget is not a QTableView, so the cast gives null for the list and the other
        // branch runs.
        if (auto* const table = qobject_cast<QTableView*>(view))
        {
            EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
            EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
        }
        else
        {
            // The view's corner is mapped into the dialog's coordinates first, since view and
            // dialog measure from different origins.
            EXPECT_TRUE(dialog.rect().contains(QRect(view->mapTo(&dialog, QPoint(0, 0)), view->size())));
            // Three short texts need little room. A larger minimum would mean that the stretched
            // column's width was taken for the items' need.
            EXPECT_LT(view->minimumWidth(), 200);
        }
        QTTools::HideDialog(&dialog);
    }
}

TEST(ShowDialogTest, ATabNotChosenWhenItOpensHasRoomAcrossOnceChosen)
{
    // A window opened on a small tab, beside a tab whose page holds a wide row in a scroll area.
    QWidget dialog;
    auto* const layout = new QVBoxLayout(&dialog);
    auto* const tabs = new QTabWidget();
    // The first tab added to a QTabWidget becomes the current one, so the window opens on this
    // small label.
    tabs->addTab(new QLabel(QStringLiteral("Angles")), QStringLiteral("Editor"));
    auto* const page = new QScrollArea();
    page->setWidgetResizable(true);
    auto* const row = new QWidget();
    // This row belongs to the hidden tab, so its 700 pixels must be counted without the page being
    // shown.
    row->setMinimumSize(700, 60);
    page->setWidget(row);
    tabs->addTab(page, QStringLiteral("Properties"));
    layout->addWidget(tabs);
    QTTools::ShowDialog(&dialog, PopupInfo());
    Testing::PumpFor(50);
    // Clicks the middle of the second tab, as a user would, instead of setting the index.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    Testing::PumpFor(50);
    // Stops here if the click missed, since the widths below mean nothing for a page that is not
    // shown.
    ASSERT_EQ(tabs->currentIndex(), 1);
    EXPECT_GE(page->viewport()->width(), 700);
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());

    // A page whose row widens after the window opened (its texts filled in as it shows): chosen, the window
    // grows to it.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    Testing::PumpFor(50);
    // Changed while the other tab is in front, so the window has to take up the new need when this
    // tab is chosen again.
    row->setMinimumWidth(760);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    Testing::PumpFor(50);
    EXPECT_GE(page->viewport()->width(), 760);
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog.frameGeometry()));
    QTTools::HideDialog(&dialog);
}

TEST(ShowDialogTest, ItGrowsWhenItsPageGrowsAfterItOpenedAndStaysAsMadeSmallerOtherwise)
{
    QRect const screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget dialog;
    auto* const layout = new QVBoxLayout(&dialog);
    auto* const page = new QScrollArea();
    page->setWidgetResizable(true);
    auto* const row = new QWidget();
    row->setMinimumSize(300, 100);
    page->setWidget(row);
    layout->addWidget(page);
    QTTools::ShowDialog(&dialog, PopupInfo());
    // A longer wait than elsewhere, so that the fitting which follows opening is over before the
    // row changes.
    Testing::PumpFor(300);

    // A part shown later widens the page.
    row->setMinimumWidth(std::min(520, screen.width() - 80));
    Testing::PumpFor(50);
    // Compared with the row's own minimum and not with 520, because on a narrow screen the width
    // was limited to the screen's width less 80.
    EXPECT_GE(page->viewport()->width(), row->minimumWidth());
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()));

    // Made smaller by hand, it stays so while its page needs no more than before.
    dialog.resize(200, dialog.height());
    Testing::PumpFor(50);
    // Handling events after the resize must not bring the old width back: the row needs no more
    // than it did before.
    EXPECT_EQ(dialog.width(), 200);
    // The bar confirms that 200 really is too narrow for the row, so the window stayed small
    // although its content does not fit.
    EXPECT_TRUE(page->horizontalScrollBar()->isVisible());
    QTTools::HideDialog(&dialog);
}

TEST(QTToolsTest, ColoursFontsAndLayouts)
{
    // Four different values, so a swapped channel would show up, and an alpha other than 255, so a
    // lost one would too.
    RGBColor color(12, 34, 56);
    color.a = 78;
    QColor const converted = QTTools::convert(color);
    EXPECT_EQ(converted, QColor(12, 34, 56, 78));
    RGBColor const back = QTTools::convert(converted);
    EXPECT_EQ(back.r, 12);
    EXPECT_EQ(back.a, 78);
    QFont font;
    font.setPointSizeF(10.0);
    // The factor applies to the point size: 10 * 0.7 = 7.
    EXPECT_DOUBLE_EQ(QTTools::MultiplyFontSize(font, 0.7).pointSizeF(), 7.0);
    QFont const fitted = QTTools::ScaleFontSizeToFit(font, "A rather long text", QSize(40, 30), false, true);
    EXPECT_LT(fitted.pointSizeF(), 10.0);
    // The fitted text may run two pixels over the 40 that were asked for.
    EXPECT_LE(QFontMetrics(fitted).horizontalAdvance("A rather long text"), 42);
    // A text that already fits keeps its size: the function shrinks, but does not enlarge to fill
    // the 400 by 300 box.
    EXPECT_DOUBLE_EQ(QTTools::ScaleFontSizeToFit(font, "A", QSize(400, 300), false, true).pointSizeF(), 10.0);
    EXPECT_EQ(QTTools::DefaultAnimationScale(), 1.0);

    QWidget holder;
    auto* const layout = new QVBoxLayout(&holder);
    // A QPointer turns null when its widget is deleted, so the test can ask about a widget that
    // may no longer exist.
    QPointer<QWidget> kept = new QWidget(&holder);
    QPointer<QWidget> deleted = new QWidget(&holder);
    layout->addWidget(kept);
    auto* const inner = new QHBoxLayout();
    inner->addWidget(deleted);
    layout->addLayout(inner);
    // With false the layouts are emptied but the widgets live on as children of holder, including
    // the one in the nested layout.
    QTTools::ClearLayout(layout, false);
    EXPECT_EQ(layout->count(), 0);
    EXPECT_FALSE(kept.isNull());
    EXPECT_FALSE(deleted.isNull());
    layout->addWidget(kept);
    // With true the widgets in the layout are deleted too. Just "kept" was put back, so the check
    // concerns that one.
    QTTools::ClearLayout(layout, true);
    // Null straight after the call, with no events handled in between, so the deletion is
    // immediate and not deferred.
    EXPECT_TRUE(kept.isNull());
}
