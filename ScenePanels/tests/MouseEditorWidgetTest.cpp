// The mouse-mapping editor driven by clicks, offscreen.
#include "ScenePanels/Editors/MouseEditorWidget.h"

#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/InvisibleButton.h"

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

namespace
{
// Renders the widget into a picture file for a person to look at. The name is appended directly,
// so the folder macro has to end with a separator. The result of save() is ignored: a picture that
// cannot be written does not fail a test.
void Grab(QWidget& widget, char const* name)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name);
}
} // namespace

TEST(MouseEditorWidget, FormTextsAndNames)
{
    MouseEditorWidget editor;
    EXPECT_EQ(editor.windowTitle(), "Controls Settings");
    EXPECT_EQ(editor.form().groupBox_2->title(), "Click Mode");
    EXPECT_EQ(editor.form().groupBox_3->title(), "Drag Mode");
    // findChild matches both type and object name, so a renamed button gives null here.
    EXPECT_NE(editor.findChild<QAbstractButton*>("drag_orbit_button"), nullptr);
    // No controller has been set, so this is the form's own starting state: the left mouse button
    // is the one being edited.
    EXPECT_TRUE(editor.form().left_button->isChecked());
    EXPECT_EQ(editor.minimumSize(), QSize(230, 450));
}

TEST(MouseEditorWidget, ClicksWriteTheControllerAndAnnounceIt)
{
    DynamicPointer<MouseController> controller(new MouseController());
    // Set before the editor sees the controller. A drag value of 2 checks the orbit button,
    // although that button itself writes 3, as the first click below shows.
    controller->getDefaultAction(MouseEvent::LEFT).setDragAction(2);
    MouseEditorWidget editor;
    editor.show();
    // The spy listens before the controller is handed over. The count of 1 after the first click
    // therefore also shows that loading a controller announces nothing.
    QSignalSpy edited(&editor, &MouseEditorWidget::edited);
    editor.setMouseController(controller);
    auto const& form = editor.form();
    EXPECT_TRUE(form.drag_orbit_button->isChecked());
    EXPECT_TRUE(form.click_select_button->isChecked());
    Grab(editor, "mouse_editor_left.png");

    // The select button is already checked, yet clicking it still writes and announces.
    QTest::mouseClick(form.click_select_button, Qt::LeftButton);
    EXPECT_EQ(controller->getDefaultAction(MouseEvent::LEFT).clickAction(), 1);
    // A click in one group writes the other group as well. The drag action was 2, was shown as
    // orbit, and is stored as orbit's own value 3.
    EXPECT_EQ(controller->getDefaultAction(MouseEvent::LEFT).dragAction(), 3);
    EXPECT_EQ(edited.count(), 1);

    QTest::mouseClick(form.drag_pan_button, Qt::LeftButton);
    EXPECT_EQ(controller->getDefaultAction(MouseEvent::LEFT).dragAction(), 4);
    EXPECT_EQ(edited.count(), 2);

    // The right button shows its own actions (context menu and pan by default) and picture.
    QTest::mouseClick(form.right_button, Qt::LeftButton);
    EXPECT_TRUE(form.right_button->isChecked());
    EXPECT_TRUE(form.click_context_menu->isChecked());
    EXPECT_TRUE(form.drag_pan_button->isChecked());
    EXPECT_EQ(editor.backgroundImageName(), "Images/mouse_top_right_click.png");
    // Changing the mouse button switches what is shown without editing the controller, so the
    // count stays at 2.
    EXPECT_EQ(edited.count(), 2);
    QTest::mouseClick(form.click_zoom_in_button, Qt::LeftButton);
    EXPECT_EQ(controller->getDefaultAction(MouseEvent::RIGHT).clickAction(), 6);
    // The zoom-in value 6 went to the right button's action. The left button keeps the 1 written
    // earlier, so the edits do not mix.
    EXPECT_EQ(controller->getDefaultAction(MouseEvent::LEFT).clickAction(), 1);
    Grab(editor, "mouse_editor_right.png");
}

TEST(MouseEditorWidget, ControllerValuesWithoutAButtonCheckNothing)
{
    DynamicPointer<MouseController> controller(new MouseController());
    // The value 0 belongs to no button in either group. The form has to show that as nothing
    // checked, not keep an earlier choice.
    controller->getDefaultAction(MouseEvent::LEFT).setClickAction(0);
    controller->getDefaultAction(MouseEvent::LEFT).setDragAction(0);
    MouseEditorWidget editor;
    editor.setMouseController(controller);
    for (QAbstractButton* button : editor.form().groupBox_2->findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    for (QAbstractButton* button : editor.form().groupBox_3->findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    controller->getDefaultAction(MouseEvent::LEFT).setDragAction(7);
    // The controller was changed directly, so the form is told to read it again. This also shows
    // that a group with nothing checked can take up a choice: 7 checks zoom.
    editor.updateFromController();
    EXPECT_TRUE(editor.form().drag_zoom_button->isChecked());
}

TEST(MouseEditorWidget, WithoutAControllerNothingIsWritten)
{
    MouseEditorWidget editor;
    editor.show();
    QSignalSpy edited(&editor, &MouseEditorWidget::edited);
    // The buttons still react without a controller, but there is nothing to write to, so no edit
    // may be announced.
    QTest::mouseClick(editor.form().click_zoom_out_button, Qt::LeftButton);
    QTest::mouseClick(editor.form().drag_look_button, Qt::LeftButton);
    EXPECT_EQ(edited.count(), 0);
}

// Each mouse button's picture comes from the program's resources with that button lit, even after an earlier
// picture was asked for.
TEST(MouseEditorWidget, EachMouseButtonShowsItsPicture)
{
    struct Case
    {
        // A pointer to member names the button before an editor exists; it is applied to each new
        // editor's form inside the loop.
        InvisibleButton* MouseEditorWidget::Form::*button;
        char const* picture;
        QPoint lit; // inside the lit button, in the form's 230 x 450 pixels
    };
    for (Case const& c : {Case{&MouseEditorWidget::Form::left_button, "Images/mouse_top_left_click.png", {75, 90}},
                          Case{&MouseEditorWidget::Form::middle_button, "Images/mouse_top_center_click.png", {115, 73}},
                          Case{&MouseEditorWidget::Form::right_button, "Images/mouse_top_right_click.png", {155, 90}}})
    {
        SCOPED_TRACE(c.picture);
        DynamicPointer<MouseController> controller(new MouseController());
        MouseEditorWidget editor;
        (editor.form().*c.button)->setChecked(true);
        // The mouse button was chosen before the controller arrives, so loading the controller has
        // to keep that choice and not fall back to the left button.
        editor.setMouseController(controller);
        EXPECT_EQ(editor.backgroundImageName(), c.picture);
        // Reads the palette anew on each call, because the picture may arrive after the controller
        // is set. A texture fetched once would stay the old one.
        auto background = [&] { return editor.palette().brush(QPalette::Window).texture(); };
        // The wait keeps events running until the picture is there. Without a picture there is no
        // pixel to read, so the test stops.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !background().isNull(); }));
        // The point is used as a pixel position without scaling, so the picture must have the
        // form's own size.
        QColor const shown = background().toImage().pixelColor(c.lit);
        // The lit button is recognised by its blue: with red at 100, blue has to be at least 161.
        // A grey pixel has equal parts and fails.
        EXPECT_GT(shown.blue(), shown.red() + 60) << shown.name().toStdString();
        Grab(editor,
             (std::string("mouse_editor_") + (editor.form().*c.button)->objectName().toStdString() + ".png").c_str());
    }
}
