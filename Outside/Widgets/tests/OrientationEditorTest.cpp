// The orientation editor and its dials: typed and dialled edits, quiet code sets, masks and sizes.
#include "Outside/Widgets/Editors/OrientationEditor.h"

#include "Base/Units/UnitDefinitions.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <numbers>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

namespace
{
// Drives an orientation editor and its dials the way a user would and checks that values, texts,
// signals and matrices agree. Edits arrive by key presses, either typed into a field by this
// helper or stepped on a dial, and count on the edited signal; values set from code must leave
// that count alone. The helper replaces the old text and ends with Return, which commits the
// entry. Later tests check which parts are shown, where the titles sit, and a dial tied to a
// separate field.
void TypeIntoOrientationField(QCustomLineEdit* field, char const* text)
{
    // Key focus goes to widgets of the active window, so the window is activated before the field
    // asks for focus.
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    PumpUntil([field] { return QApplication::focusWidget() == field; }, 2000);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The argument is a vertex, so the translation counts too: with the offset (5, 6, 7) and a heading
// of 90, (1, 0, 0) comes out as (5, 7, 7).
Vertex<3, double> Turned(Matrix<double, 4, 4> const& matrix, double x, double y, double z)
{
    return matrix * Vertex<3, double>(x, y, z);
}
} // namespace

TEST(OrientationEditorTest, TypingAHeadingOf90EmitsOnceAndTurnsXOntoY)
{
    OrientationEditor editor;
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QSignalSpy edited(&editor, &OrientationEditor::edited);

    Matrix<double, 4, 4> const moved = Matrix<double, 4, 4>::Translation(Vector<3, double>(5.0, 6.0, 7.0));
    editor.setMatrix(moved);
    // Running the event loop first gives a late signal time to arrive, so the count of 0 covers
    // queued emissions as well.
    Testing::PumpFor(10);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(editor.rotationField(0)->text(), QString("0"));

    TypeIntoOrientationField(editor.rotationField(0), "90");
    EXPECT_EQ(edited.count(), 1);
    EXPECT_DOUBLE_EQ(editor.rotation.get()[0], 90.0);
    Matrix<double, 4, 4> const turned = editor.getMatrix();
    Vertex<3, double> const x = Turned(turned, 1.0, 0.0, 0.0);
    // The translation is kept: +x lands on +y from the offset.
    EXPECT_NEAR(x.x(), 5.0, 1e-4);
    EXPECT_NEAR(x.y(), 7.0, 1e-4);
    EXPECT_NEAR(x.z(), 7.0, 1e-4);
    // The typed field drives its dial too, with the dial counting in whole degrees.
    EXPECT_EQ(editor.getUIDial(0)->value(), 90);

    // Entering the same value again is no edit.
    TypeIntoOrientationField(editor.rotationField(0), "90");
    EXPECT_EQ(edited.count(), 1);

    // A code set of a turned, scaled matrix reads back the same angles and emits nothing.
    Vector<3, Angle<double>> const angles(Angle<double>::FromDegrees(30.0), Angle<double>::FromDegrees(-20.0),
                                          Angle<double>::FromDegrees(45.0));
    // The angles go in by axis as x 30, y -20, z 45, but the editor lists heading, pitch, roll, so
    // they read back as 45, 30, -20.
    Matrix<double, 4, 4> const source =
        Matrix<double, 4, 4>::RotationMatrix(angles).scale(Vector<3, double>(2.0, 2.0, 2.0));
    editor.setMatrix(source);
    Testing::PumpFor(10);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_NEAR(editor.rotation.get()[0], 45.0, 1e-3);
    EXPECT_NEAR(editor.rotation.get()[1], 30.0, 1e-3);
    EXPECT_NEAR(editor.rotation.get()[2], -20.0, 1e-3);
    Matrix<double, 4, 4> const back = editor.getMatrix();
    // Comparing the full 4x4 matrix also proves that the scale of 2 survives the split into angles
    // and sizes, which the three angles alone would not show.
    for (unsigned int i = 0; i < 16; i++)
        EXPECT_NEAR(back[i], source[i], 1e-3) << i;

    // NaN shows empty (once the user has left the field).
    editor.rotationField(1)->setFocus();
    PumpUntil([&] { return QApplication::focusWidget() == editor.rotationField(1); }, 2000);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    editor.rotation.set(Vector<3, double>(nan, 0.0, 0.0));
    // The text may follow the property a little later, hence the polling instead of a direct
    // check.
    EXPECT_TRUE(PumpUntil([&] { return editor.rotationField(0)->text().isEmpty(); }));
    EXPECT_EQ(edited.count(), 1);
}

TEST(OrientationEditorTest, DialTurnsEditAndMasksAndSizeModesShowTheirParts)
{
    OrientationEditor editor;
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QSignalSpy edited(&editor, &OrientationEditor::edited);
    QCustomDial* const dial = editor.getUIDial(0);
    ASSERT_NE(dial, nullptr);
    // The dials are numbered 0 to 2, and an index past them gives null.
    EXPECT_EQ(editor.getUIDial(3), nullptr);

    dial->setFocus();
    // One key step is one degree. It has to reach the field and the rotation property and count as
    // a single edit.
    QTest::keyClick(dial, Qt::Key_Up);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(editor.rotationField(0)->text(), QString("1"));
    EXPECT_DOUBLE_EQ(editor.rotation.get()[0], 1.0);

    editor.dial_mask.set(BitFlag(0));
    // The mask has one bit per field: 6 is binary 110, so bit 0 hides the first field while bits 1
    // and 2 keep the other two.
    editor.rotation_mask.set(BitFlag(6));
    editor.setRotationTitle(TranslatedString(""), TranslatedString("Tilt"), TranslatedString("Row Azimuth"));
    EXPECT_TRUE(PumpUntil([&] { return !dial->isVisible(); }));
    EXPECT_FALSE(editor.rotationField(0)->isVisible());
    EXPECT_TRUE(editor.rotationField(1)->isVisible());
    EXPECT_EQ(editor.rotationField(2)->placeholderText(), QString("Row Azimuth"));

    QWidget* const size_x = editor.findChild<QWidget*>("size_0");
    ASSERT_NE(size_x, nullptr);
    // Mode 0 hides the size fields and mode 2 shows them. The pointer stays valid across both
    // because the field is hidden, not deleted.
    editor.setSizeMode(0);
    EXPECT_FALSE(size_x->isVisible());
    editor.setSizeMode(2);
    EXPECT_TRUE(size_x->isVisible());
    EXPECT_NE(editor.offsetLayout(), nullptr);
}

TEST(OrientationEditorTest, EveryShownFieldHasItsTitleAboveIt)
{
    // Filled fields show no placeholder: each row of values says what it holds.
    OrientationEditor editor;
    editor.setMatrix(Matrix<double, 4, 4>::Translation(Vector<3, double>(0.0, -10.0, 10.0)));
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    struct Case
    {
        char const* field;
        char const* title;
    };
    // Both modes show the three size fields, so the same nine titles are expected in each.
    for (int mode : {1, 2})
    {
        editor.setSizeMode(mode);
        // The layout has to settle before positions are read, otherwise the rectangles could be
        // those of the previous mode.
        Testing::PumpFor(20);
        for (Case const& each :
             {Case{"rotation_0", "Heading"}, Case{"rotation_1", "Pitch"}, Case{"rotation_2", "Roll"},
              Case{"size_0", "Size X"}, Case{"size_1", "Size Y"}, Case{"size_2", "Size Z"},
              Case{"offset_0", "Offset X"}, Case{"offset_1", "Offset Y"}, Case{"offset_2", "Offset Z"}})
        {
            auto* const field = editor.findChild<QCustomLineEdit*>(each.field);
            ASSERT_NE(field, nullptr) << each.field;
            ASSERT_TRUE(field->isVisible()) << each.field;
            EXPECT_FALSE(field->text().isEmpty()) << each.field;
            // Field and label may have different parents, so both rectangles are mapped into the
            // editor's coordinates before they are compared.
            QRect const at(field->mapTo(&editor, QPoint(0, 0)), field->size());
            bool titled = false;
            for (QLabel* label : editor.findChildren<QLabel*>())
            {
                QRect const label_at(label->mapTo(&editor, QPoint(0, 0)), label->size());
                // A title counts if it ends at or above the field's top and starts between 2
                // pixels left of the field and its right edge. For a field at x 100 that is 60
                // wide, a label may start at 98 to 158.
                titled =
                    titled || (label->isVisible() && label->text() == each.title && label_at.bottom() <= at.top() &&
                               label_at.left() >= at.left() - 2 && label_at.left() < at.right());
            }
            EXPECT_TRUE(titled) << each.field << " in size mode " << mode;
        }
    }
}

TEST(QCustomDialTest, ATiedFieldInRadiansAndTheDialFollowEachOther)
{
    QWidget window;
    auto* const layout = new QVBoxLayout(&window);
    auto* const field = new QCustomLineEdit(&window);
    auto* const dial = new QCustomDial(&window);
    layout->addWidget(field);
    layout->addWidget(dial);
    field->setConstantUnit(UnitDefinitions::Radians(), 0);
    // A full circle is 65536 units here, so a quarter of it, 16384, must show as 90 degrees on the
    // dial.
    field->setUnitValue(65536.0 / 4.0);
    // The field gets its value before the tie, so the dial must take over what is already there.
    dial->tieToLineEdit(field, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(dial->value(), 90);
    QSignalSpy edited(dial, &QCustomDial::edited);
    dial->setFocus();
    QTest::keyClick(dial, Qt::Key_Up);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_NEAR(edited.last().at(0).toDouble(), 91.0, 1e-9);
    // 91 degrees is about 16566.04 units and one unit is about 0.0055 degrees, so the tolerance of
    // 0.01 leaves room for a field that holds whole units.
    EXPECT_NEAR(field->getUnitValue(true) * 360.0 / 65536.0, 91.0, 0.01);
    // Degrees set from code wrap into the circle, -90 becoming 270, and emit no edit.
    dial->setDegrees(-90.0);
    EXPECT_EQ(dial->value(), 270);
    EXPECT_EQ(edited.count(), 1);
}
