/*
 * Lets the user choose what each mouse button does on a click and on a drag. Three transparent
 * areas over a picture of the mouse select the button being edited, and two sets of mode buttons
 * show and change its actions. Choosing an area runs updateFromController, which reads the
 * controller into the mode buttons; choosing a mode runs updateFromDialog, which writes both
 * actions back and emits edited. The pictures are delivered through a callback and become the
 * widget's background brush.
 */
#include "ScenePanels/Editors/MouseEditorWidget.h"

#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/InvisibleButton.h"
#include "Outside/Widgets/Icons/QTIconManager.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
// Translation context for the group titles and tool tips; changing it would detach them from their
// existing translations.
char const* const Context = "MouseSetupEditor";

// Pictures of the mouse with one button pressed, and that button's value, by mouse button.
struct MouseButtonInfo
{
    char const* picture;
    MouseEvent::MouseClickType type;
};
constexpr MouseButtonInfo Left{"Images/mouse_top_left_click.png", MouseEvent::LEFT};
constexpr MouseButtonInfo Middle{"Images/mouse_top_center_click.png", MouseEvent::MIDDLE};
constexpr MouseButtonInfo Right{"Images/mouse_top_right_click.png", MouseEvent::RIGHT};

// Makes one clickable area of the mouse picture. The stretch is its share of the width relative to
// its neighbours.
InvisibleButton* MouseArea(QWidget* parent, char const* name, int stretch)
{
    auto* button = new InvisibleButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    // Qt applies auto-exclusion among buttons with the same parent. The three areas share one
    // group box, so choosing one releases the others.
    button->setAutoExclusive(true);
    button->setAutoRaise(false);
    button->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(stretch);
    button->setSizePolicy(policy);
    // Fully transparent in every role and group: only the mouse picture behind shows.
    QPalette palette = button->palette();
    // Only the alpha of 0 matters here; the colour values are never seen.
    QColor const clear(2, 2, 2, 0);
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            palette.setColor(static_cast<QPalette::ColorGroup>(group), static_cast<QPalette::ColorRole>(role), clear);
    button->setPalette(palette);
    return button;
}

// Makes one button of a mode set. The parent decides which set it joins: click modes and drag
// modes sit in different group boxes, so each set keeps its own checked button. The tool tip and
// the icon may be null and are then left unset.
Button* ModeButton(QWidget* parent, char const* name, char const* tooltip, char const* icon)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setAutoRaise(false);
    if (tooltip != nullptr)
        button->setToolTip(QCoreApplication::translate(Context, tooltip));
    if (icon != nullptr)
        button->setIconName(icon);
    return button;
}

QToolButton* Arrow(QWidget* parent, char const* name, Qt::ArrowType arrow)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    // Disabled because the arrow is only a picture beside the middle area and reacts to no click.
    button->setEnabled(false);
    button->setAutoRaise(true);
    button->setIconSize(QSize(0, 32));
    button->setArrowType(arrow);
    return button;
}

// Checks the one button (none for null) of an exclusive set; an exclusive set cannot be emptied otherwise.
void CheckOnly(std::initializer_list<QAbstractButton*> buttons, QAbstractButton* chosen)
{
    // Auto-exclusion is lifted around each change, because Qt does not let the checked button of
    // an exclusive set be unchecked directly. With a null choice every button ends up unchecked.
    // setChecked emits toggled but not clicked, so this does not run updateFromDialog and write
    // back to the controller.
    for (QAbstractButton* button : buttons)
    {
        button->setAutoExclusive(false);
        button->setChecked(button == chosen);
        button->setAutoExclusive(true);
    }
}
} // namespace

MouseEditorWidget::MouseEditorWidget(QWidget* parent) : QWidget(parent), m_form(std::make_unique<Form>())
{
    // Must come first, since it creates the widgets behind the form's pointers.
    buildForm();
    setWindowTitle(QCoreApplication::translate("MouseEditorWidget", "Controls Settings"));
    // The icon may arrive after this widget is destroyed; the QPointer is then null and the
    // callback does nothing.
    QPointer<MouseEditorWidget> self(this);
    QTIconManager::GetIconResource("mouse",
                                   [self](QIcon const& icon)
                                   {
                                       if (self)
                                           self->setWindowIcon(icon);
                                   });
    // Needed for the picture to appear: Qt then fills the widget with the palette's Window brush,
    // which showBackground sets.
    setAutoFillBackground(true);
    // Matches left_button, the area that buildForm leaves checked.
    setBackgroundImage(Left.picture);
}

MouseEditorWidget::~MouseEditorWidget() = default;

// Creates the three group boxes from top to bottom and connects the buttons last, so nothing done
// during the setup reaches the update methods.
void MouseEditorWidget::buildForm()
{
    Form& f = *m_form;
    setObjectName("MouseSetupEditor");
    resize(230, 450);
    setMinimumSize(230, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    f.groupBox = new QGroupBox(this);
    f.groupBox->setObjectName("groupBox");
    auto* mouse_grid = new QGridLayout(f.groupBox);
    mouse_grid->setContentsMargins(0, 0, 0, 0);
    mouse_grid->setSpacing(0);
    // The side areas ask for twice the width of the middle one, to lie over the mouse buttons in
    // the picture.
    f.left_button = MouseArea(f.groupBox, "left_button", 2);
    f.middle_button = MouseArea(f.groupBox, "middle_button", 1);
    f.right_button = MouseArea(f.groupBox, "right_button", 2);
    f.toolButton_11 = Arrow(f.groupBox, "toolButton_11", Qt::UpArrow);
    f.toolButton_10 = Arrow(f.groupBox, "toolButton_10", Qt::DownArrow);
    auto* column = new QVBoxLayout();
    // The column's height is shared 1 : 3 : 1, so the middle area gets about three fifths of it
    // between the two arrows.
    column->addWidget(f.toolButton_11, 1);
    column->addWidget(f.middle_button, 3);
    column->addWidget(f.toolButton_10, 1);
    mouse_grid->addWidget(f.left_button, 0, 0);
    mouse_grid->addLayout(column, 0, 1);
    mouse_grid->addWidget(f.right_button, 0, 2);
    // Columns 1 and 2 repeat the stretch of their areas. Column 0 has none set, so the grid uses
    // the 2 from left_button's size policy, and the widths share 2 : 1 : 2.
    mouse_grid->setColumnStretch(1, 1);
    mouse_grid->setColumnStretch(2, 2);
    // One area has to be checked from the start: both update methods return without doing anything
    // when none is.
    f.left_button->setChecked(true);
    layout->addWidget(f.groupBox);

    f.groupBox_2 = new QGroupBox(QCoreApplication::translate(Context, "Click Mode"), this);
    f.groupBox_2->setObjectName("groupBox_2");
    f.groupBox_2->setAlignment(Qt::AlignHCenter);
    auto* click_grid = new QGridLayout(f.groupBox_2);
    click_grid->setContentsMargins(18, 0, 18, 0);
    click_grid->setSpacing(0);
    f.click_select_button = ModeButton(f.groupBox_2, "click_select_button", "Selection", "group_objects");
    f.toolButton_2 = ModeButton(f.groupBox_2, "toolButton_2", nullptr, nullptr);
    f.toolButton_3 = ModeButton(f.groupBox_2, "toolButton_3", nullptr, nullptr);
    f.click_zoom_in_button = ModeButton(f.groupBox_2, "click_zoom_in_button", "Zoom In", "zoom_in");
    f.click_context_menu = ModeButton(f.groupBox_2, "click_context_menu", "Menu", "open_popup");
    f.click_zoom_out_button = ModeButton(f.groupBox_2, "click_zoom_out_button", "Zoom Out", "zoom_out");
    click_grid->addWidget(f.click_select_button, 0, 0);
    click_grid->addWidget(f.toolButton_2, 0, 1);
    click_grid->addWidget(f.toolButton_3, 0, 2);
    click_grid->addWidget(f.click_zoom_in_button, 1, 0);
    click_grid->addWidget(f.click_context_menu, 1, 1);
    click_grid->addWidget(f.click_zoom_out_button, 1, 2);
    layout->addWidget(f.groupBox_2);

    f.groupBox_3 = new QGroupBox(QCoreApplication::translate(Context, "Drag Mode"), this);
    f.groupBox_3->setObjectName("groupBox_3");
    f.groupBox_3->setAlignment(Qt::AlignHCenter);
    auto* drag_outer = new QGridLayout(f.groupBox_3);
    drag_outer->setContentsMargins(18, 0, 18, 18);
    auto* drag_grid = new QGridLayout();
    drag_grid->setHorizontalSpacing(0);
    int const default_margin = drag_grid->contentsMargins().right();
    drag_grid->setContentsMargins(0, 0, default_margin, drag_grid->contentsMargins().bottom());
    f.drag_select_button = ModeButton(f.groupBox_3, "drag_select_button", "Selection", "group_objects");
    f.drag_move_button = ModeButton(f.groupBox_3, "drag_move_button", "Move Selection", "move");
    f.drag_rotate_button = ModeButton(f.groupBox_3, "drag_rotate_button", "Rotate Selection", "rotateXY");
    f.drag_scale_button = ModeButton(f.groupBox_3, "drag_scale_button", "Scale Selection", "resize");
    f.drag_pan_button = ModeButton(f.groupBox_3, "drag_pan_button", "Pan", "split");
    f.drag_orbit_button = ModeButton(f.groupBox_3, "drag_orbit_button", "Orbit", "orbit");
    f.drag_look_button = ModeButton(f.groupBox_3, "drag_look_button", "Look Around", "visible");
    f.drag_zoom_button = ModeButton(f.groupBox_3, "drag_zoom_button", "Zoom", "zoom");
    // No drag action exists for moving, turning or scaling the selection: a click there would write
    // "none" and take the mouse's drag action away, so these stay in the form but are not shown.
    for (Button* unused : {f.drag_move_button, f.drag_rotate_button, f.drag_scale_button})
        unused->setVisible(false);
    drag_grid->addWidget(f.drag_select_button, 0, 0);
    drag_grid->addWidget(f.drag_move_button, 0, 1);
    drag_grid->addWidget(f.drag_rotate_button, 0, 2);
    drag_grid->addWidget(f.drag_scale_button, 0, 3);
    drag_grid->addWidget(f.drag_pan_button, 1, 0);
    drag_grid->addWidget(f.drag_orbit_button, 1, 1);
    drag_grid->addWidget(f.drag_look_button, 1, 2);
    drag_grid->addWidget(f.drag_zoom_button, 1, 3);
    drag_outer->addLayout(drag_grid, 0, 0);
    layout->addWidget(f.groupBox_3);

    // The clicked signal reports user clicks and not setChecked calls, so only a real choice of an
    // area reloads the modes.
    for (InvisibleButton* area : {f.left_button, f.middle_button, f.right_button})
        connect(area, &QAbstractButton::clicked, this, &MouseEditorWidget::updateFromController);
    // Click and drag modes share one slot, because updateFromDialog reads both sets and writes
    // both actions whichever of them changed.
    for (Button* mode : {f.click_select_button, f.click_zoom_in_button, f.click_context_menu, f.click_zoom_out_button,
                         f.drag_select_button, f.drag_move_button, f.drag_rotate_button, f.drag_scale_button,
                         f.drag_pan_button, f.drag_orbit_button, f.drag_look_button, f.drag_zoom_button})
        connect(mode, &QAbstractButton::clicked, this, &MouseEditorWidget::updateFromDialog);
}

void MouseEditorWidget::setMouseController(DynamicPointer<MouseController> const& controller)
{
    // Only the assignment is skipped for the same controller. The display is refreshed in either
    // case, so passing the same one again shows changes made to it elsewhere. With a null
    // controller the buttons keep their last state.
    if (controller.get() != m_controller.get())
        m_controller = controller;
    updateFromController();
}

// Shows the actions of the chosen mouse button. It changes only the display and never the
// controller, so it does not emit edited.
void MouseEditorWidget::updateFromController()
{
    if (!m_controller)
        return;
    Form& f = *m_form;
    MouseButtonInfo info{};
    if (f.left_button->isChecked())
        info = Left;
    else if (f.middle_button->isChecked())
        info = Middle;
    else if (f.right_button->isChecked())
        info = Right;
    else
        return;
    setBackgroundImage(info.picture);
    MouseController::MouseActions const& actions = m_controller->getDefaultAction(info.type);

    QAbstractButton* click = nullptr;
    // These numbers are the same codes that updateFromDialog writes, so both places must change
    // together. A code without a case leaves click null, and CheckOnly then shows no click mode at
    // all.
    switch (actions.clickAction())
    {
    case 1:
        click = f.click_select_button;
        break;
    case 6:
        click = f.click_zoom_in_button;
        break;
    case 7:
        click = f.click_zoom_out_button;
        break;
    case 8:
        click = f.click_context_menu;
        break;
    default:
        break;
    }
    // The list has to name every button of the group box. One left out would stay checked beside
    // the chosen one.
    CheckOnly({f.click_select_button, f.toolButton_2, f.toolButton_3, f.click_zoom_in_button, f.click_context_menu,
               f.click_zoom_out_button},
              click);

    QAbstractButton* drag = nullptr;
    switch (actions.dragAction())
    {
    case 1:
        drag = f.drag_select_button;
        break;
    // Two codes share the orbit button. updateFromDialog writes 3 for it, so a stored 2 becomes 3
    // with the next edit.
    case 2:
    case 3:
        drag = f.drag_orbit_button;
        break;
    case 4:
        drag = f.drag_pan_button;
        break;
    case 5:
        drag = f.drag_look_button;
        break;
    // Both codes show as zoom, and updateFromDialog writes 6 for it.
    case 6:
    case 7:
        drag = f.drag_zoom_button;
        break;
    default:
        break;
    }
    CheckOnly({f.drag_select_button, f.drag_move_button, f.drag_rotate_button, f.drag_scale_button, f.drag_pan_button,
               f.drag_orbit_button, f.drag_look_button, f.drag_zoom_button},
              drag);
}

// Writes the checked modes into the controller for the chosen mouse button. With the right area,
// Zoom Out and Pan checked, the right button gets click action 7 and drag action 4.
void MouseEditorWidget::updateFromDialog()
{
    if (!m_controller)
        return;
    Form& f = *m_form;
    // Has no value yet, but each path below either sets it or returns before it is used.
    MouseEvent::MouseClickType type;
    if (f.left_button->isChecked())
        type = Left.type;
    else if (f.middle_button->isChecked())
        type = Middle.type;
    else if (f.right_button->isChecked())
        type = Right.type;
    else
        return;
    // A reference into the controller, so the setters below change its stored actions directly.
    MouseController::MouseActions& actions = m_controller->getDefaultAction(type);

    // Stays 0 when none of the four buttons is checked, which is written as no click action. The
    // order of the tests does not matter, because the set is exclusive and at most one is checked.
    std::uint8_t click = 0;
    if (f.click_context_menu->isChecked())
        click = 8;
    else if (f.click_select_button->isChecked())
        click = 1;
    else if (f.click_zoom_in_button->isChecked())
        click = 6;
    else if (f.click_zoom_out_button->isChecked())
        click = 7;
    actions.setClickAction(click);

    // Built like the click code: 0 stands when none of the tested drag buttons is checked.
    std::uint8_t drag = 0;
    if (f.drag_look_button->isChecked())
        drag = 5;
    else if (f.drag_orbit_button->isChecked())
        drag = 3;
    else if (f.drag_pan_button->isChecked())
        drag = 4;
    else if (f.drag_select_button->isChecked())
        drag = 1;
    else if (f.drag_zoom_button->isChecked())
        drag = 6;
    actions.setDragAction(drag);
    // Sent after both actions are stored, so a receiver that reads the controller sees the
    // finished pair.
    emit edited();
}

// Requests the named picture and shows it once it arrives. Until then the previous background
// stays.
void MouseEditorWidget::setBackgroundImage(String const& name)
{
    // Stored before the request, because the callback compares against it. If the right area is
    // clicked while the left picture is still loading, the name is already the right one and the
    // late left picture is dropped.
    m_background_name = name;
    QPointer<MouseEditorWidget> self(this);
    QTIconManager::GetPixmapResource(name, QSize(),
                                     [self, name](QPixmap const& pixmap)
                                     {
                                         // The answer may come late: for a widget that is gone or for a
                                         // picture no longer wanted it is dropped.
                                         if (!self || self->m_background_name != name || pixmap.isNull())
                                             return;
                                         // Keeps the picture at its original size, so that each
                                         // resize scales from the full quality and not from an
                                         // already scaled copy.
                                         self->m_background = pixmap;
                                         self->showBackground();
                                     });
}

void MouseEditorWidget::showBackground()
{
    // No picture has arrived yet, for instance when the first resize comes before the answer.
    if (m_background.isNull())
        return;
    QPalette palette = this->palette();
    // A brush repeats its pixmap as tiles, so the picture is stretched to exactly the widget's
    // size. The aspect ratio is ignored so that it covers the whole area.
    palette.setBrush(QPalette::Window, m_background.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    setPalette(palette);
}

void MouseEditorWidget::resizeEvent(QResizeEvent* event)
{
    // The widget already has its new size when this event arrives, so the brush can be rebuilt at
    // once. Without this step the old brush would be tiled or cut off.
    showBackground();
    QWidget::resizeEvent(event);
}
} // namespace KALTO
