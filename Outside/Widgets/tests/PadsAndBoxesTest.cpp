// The sun dial's pad, the bounds editor and the embedded colour dialog.
#include "Outside/Widgets/Dialogs/QCustomColorDialog.h"
#include "Outside/Widgets/Inputs/BoundsWidget.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/SunDial.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

// Checks three input widgets by feeding them real mouse and key events and comparing the result
// with what code sets directly. The sun dial maps a drag to a position in the unit disc, the
// bounds editor maps six fields to a box, and the colour dialog tells user picks from code sets by
// a separate signal. The signal counts carry over within a test, so the order of the steps
// matters.
TEST(SunDialTest, DraggingTheKnobSetsThePositionInsideTheUnitDisc)
{
    SunDial dial;
    dial.resize(112, 112);
    dial.setBackgroundColor(Qt::yellow, Qt::blue);
    dial.setKnobColor(Qt::white, Qt::black);
    dial.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dial));
    int told = 0;
    QObject context;
    auto* const listener = new QTResourceListener([&] { ++told; }, &context);
    dial.position.addListener(listener, true);

    // The centre is (0, 0); up and right are positive.
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, dial.pointOf(Vector<2, float>(0.0f, 0.0f)).toPoint());
    // The pointer lands on whole pixels. In a dial 112 wide the radius is at most 56, so one pixel
    // is worth at least 0.018, and the tolerance has to allow for that.
    EXPECT_NEAR(dial.position.get()[0], 0.0f, 0.03f);
    EXPECT_NEAR(dial.position.get()[1], 0.0f, 0.03f);
    // The button is still down from the press above, which makes this move a drag.
    QTest::mouseMove(&dial, dial.pointOf(Vector<2, float>(0.5f, 0.5f)).toPoint());
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, dial.pointOf(Vector<2, float>(0.5f, 0.5f)).toPoint());
    EXPECT_NEAR(dial.position.get()[0], 0.5f, 0.03f);
    EXPECT_NEAR(dial.position.get()[1], 0.5f, 0.03f);
    // Just a lower bound is asked for, as the listener may run later and several changes may reach
    // it as one.
    EXPECT_TRUE(PumpUntil([&] { return told >= 1; }));

    // Past the rim the knob stays on it.
    QTest::mouseClick(&dial, Qt::LeftButton, Qt::NoModifier, QPoint(111, 56));
    // The click at (111, 56) is the right edge at mid height, so the result should be close to (1,
    // 0) with length 1.
    Vector<2, float> const rim = dial.position.get();
    EXPECT_NEAR(std::hypot(rim[0], rim[1]), 1.0f, 1e-4f);
    EXPECT_GT(rim[0], 0.99f);
    // The listener is taken off while both the dial and its context still exist; the context is
    // destroyed first at the end of the test.
    dial.position.removeListener(listener);
}

TEST(BoundsWidgetTest, CodeSetsAreQuietEditsFinishAndTwoDimensionsHideZ)
{
    BoundsWidget bounds;
    bounds.setDecimalCount(1);
    bounds.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bounds));
    QSignalSpy finished(&bounds, &BoundsWidget::editingFinished);
    // Six different numbers, so that a swapped field or corner would show.
    Bounds<3, double> const box(Vertex<3, double>(0.0, 1.0, 2.0), Vertex<3, double>(10.0, 11.0, 12.0));
    bounds.setBounds(box);
    EXPECT_EQ(finished.count(), 0);
    // Fields 0 to 2 hold the minimum and 3 to 5 the maximum, so field 4 is the maximum y, 11,
    // written with the one decimal set above.
    EXPECT_EQ(bounds.field(4)->text(), QString("11.0"));
    EXPECT_EQ(bounds.getBounds(), box);

    QCustomLineEdit* const max_x = bounds.field(3);
    QApplication::setActiveWindow(&bounds);
    max_x->setFocus();
    PumpUntil([&] { return QApplication::focusWidget() == max_x; }, 2000);
    max_x->selectAll();
    QTest::keyClicks(max_x, "25.5");
    QTest::keyClick(max_x, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_DOUBLE_EQ(bounds.getBounds().maximum()[0], 25.5);
    // Editing one field must leave the other values as they were.
    EXPECT_DOUBLE_EQ(bounds.getBounds().minimum()[2], 2.0);

    bounds.setDimensionCount(2);
    EXPECT_FALSE(bounds.field(2)->isVisible());
    EXPECT_FALSE(bounds.field(5)->isVisible());
    EXPECT_TRUE(bounds.field(1)->isVisible());
    EXPECT_EQ(bounds.field(6), nullptr);
}

TEST(QCustomColorDialogTest, EmbeddedWithoutButtonsAndOnlyUserPicksAreEdits)
{
    QCustomColorDialog colors;
    // The option is given as a number: 2 is the value of QColorDialog::NoButtons.
    colors.setOption(2, true);
    EXPECT_TRUE(colors.dialog()->testOption(QColorDialog::NoButtons));
    EXPECT_TRUE(colors.dialog()->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_EQ(colors.dialog()->parentWidget(), &colors);
    colors.setSmallDisplay(true);
    colors.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&colors));
    QSignalSpy changed(&colors, &QCustomColorDialog::currentColorChanged);
    QSignalSpy edited(&colors, &QCustomColorDialog::currentColorEdited);
    colors.setCurrentColor(QColor(10, 20, 30));
    EXPECT_EQ(colors.currentColor(), QColor(10, 20, 30));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 0);

    // The user types a colour into the dialog's HTML field.
    QLineEdit* html = nullptr;
    // The dialog offers no accessor for its HTML field, so it is found by its text, which is
    // "#0a141e" for the colour set above. This needs Qt's own dialog, as a native one has no such
    // child widgets.
    for (QLineEdit* const line : colors.dialog()->findChildren<QLineEdit*>())
        if (line->text().startsWith('#'))
            html = line;
    ASSERT_NE(html, nullptr);
    QApplication::setActiveWindow(&colors);
    html->setFocus();
    html->selectAll();
    QTest::keyClicks(html, "#ff0000");
    QTest::keyClick(html, Qt::Key_Return);
    EXPECT_TRUE(PumpUntil([&] { return edited.count() >= 1; }));
    EXPECT_EQ(colors.currentColor(), QColor(255, 0, 0));
}
