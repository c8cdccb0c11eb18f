/*
 * Binds one strip of buttons, menus and labels to a camera, which setCamera may swap at any time.
 * Changes of the camera's selection info and of the coordinate unit reach updateSelection through
 * one shared listener, while the child menus are retargeted by setCamera. The manager is needed to
 * find the camera's mouse controller and colour target, so setManager comes before setCamera.
 * Widgets lent through addWidgetLeft are tracked in a list that removal, icon scaling and the
 * destructor all work from.
 */
#include "KALTO/Cameras/CameraToolbar.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Cameras/CameraActionCombo.h"
#include "KALTO/Cameras/CameraLocationCombo.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/ColorChannelCombo.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Docks/Toolbar.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Editors/MouseEditorWidget.h"
#include "ui_CameraToolbarUI.h"

#include <QApplication>
#include <QLabel>
#include <cmath>

namespace KALTO
{
namespace
{
QString ToQ(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}
} // namespace

CameraToolbar::CameraToolbar(QWidget* parent) : QWidget(parent), ui(new Ui_CameraToolbarUI)
{
    // One listener serves both the camera's selection info and the coordinate unit. A unit change
    // can arrive while no camera is set, hence the test, and the info is read afresh because the
    // unit's change carries none.
    m_change_listener = new QTResourceListener(
        [this]()
        {
            if (m_camera)
                updateSelection(m_camera->selectionInfo());
        },
        this);
    ui->setupUi(this);

    ui->settings_button->setup(_t("View Settings"), "camera_settings",
                               [this](Button* button) { showSettings(button); });
    ui->settings_button->setButtonState(Button::e_icon_only);
    // The full-screen touch mode has no room for the view settings.
    m_mode_listener = new QTResourceListener(
        [this]() { ui->settings_button->setVisible(WidgetOptions::widget_mode.value.get() != e_mobile); }, this);
    WidgetOptions::widget_mode.value.addListener(m_mode_listener, false);

    ui->swap_camera_button->setup(_t("Swap View"), "resize", [this](Button*) { emit swapRequestSignal(); });
    ui->swap_camera_button->setButtonState(Button::e_icon_only);
    ui->swap_camera_button->hide();

    m_color_combo = new ColorChannelCombo(DynamicPointer<QTDesignObject>(), ui->color_by_box);
    m_color_combo->show_default_option = true;
    m_color_combo->updateItems();
    // activated is Qt's signal for a choice made by the user, so retargeting the combo in
    // setCamera does not come back as an edit of the material.
    connect(ui->color_by_box, qOverload<int>(&QComboBox::activated), this, &CameraToolbar::onColorComboChanged);

    m_action_combo = new CameraActionCombo(ui->controls_edit_button);
    connect(m_action_combo, &CameraActionCombo::requestMenuSignal, this, &CameraToolbar::showMouseEditor);

    ui->lock_camera_button->setup(_t("Lock View"), "broken_chain",
                                  [this](Button* button) { emit linkSelected(button->isChecked()); });
    ui->lock_camera_button->setButtonState(Button::e_icon_only);
    ui->lock_camera_button->setCheckable(true);
    ui->controls_edit_button->setButtonState(Button::e_icon_only);

    // m_manager is still null at this point; setManager passes the real one on to the combo.
    m_location_combo = new CameraLocationCombo(m_manager, DynamicPointer<Camera>(), ui->perspective_box, true);
    ui->perspective_box->setButtonState(Button::e_icon_only);

    UnitManager::DefaultManager().unitResource(UnitCategory::COORDINATE).addListener(m_change_listener, true);

    // An explicit minimum overrides the one the layout would ask for, so a narrow view can squeeze
    // the strip instead of being held open by it.
    setMinimumWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    ui->color_by_box->hide();
}

CameraToolbar::~CameraToolbar()
{
    QTTools::ClearLayout(ui->left_side_layout, false);
    // The giver still owns its widgets: they outlive the toolbar under a shown, parentless window, never
    // the window the toolbar goes down with nor a hidden menu that its own parts delete.
    QWidget* keeper = nullptr;
    // With no other visible top-level window keeper stays null, and the lent widgets become hidden
    // and parentless, still their giver's to delete.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window() && top->parentWidget() == nullptr && top->isVisible())
        {
            keeper = top;
            break;
        }
    for (QPointer<QWidget> const& widget : m_left_widgets)
    {
        if (!widget)
            continue;
        widget->hide();
        widget->setParent(keeper);
    }
    m_left_widgets.clear();
    ui->toolbar->clear();
    // The listener goes with the toolbar, so a camera that lives on must not keep it registered.
    if (m_camera)
        m_camera->selectionInfoResource().removeListener(m_change_listener);
    delete m_color_combo;
    m_color_combo = nullptr;
    // The mouse editor edits this toolbar's camera and goes with it.
    delete m_mouse_editor_dock.data();
    // This frees only the struct of pointers; the widgets themselves go later as children of the
    // toolbar. Everything above that reaches through ui has to run before it.
    delete ui;
}

void CameraToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// Set the manager before the camera: setCamera looks up the colour target and the mouse controller
// through it, and only when the camera changes.
void CameraToolbar::setManager(QTModelManager* manager)
{
    m_manager = manager;
    m_location_combo->setManager(manager);
}

void CameraToolbar::updateSettingsVisible()
{
    ui->settings_button->setVisible(!m_touch && m_camera && m_camera->isUserCamera());
}

// Without a camera this is a default Material, so callers test isValid before using it.
Material CameraToolbar::cameraMaterial() const
{
    return m_camera ? m_camera->getMaterial(PrimitiveProperty::SOLID) : Material();
}

void CameraToolbar::setCamera(DynamicPointer<Camera> const& camera)
{
    // Setting the same camera again would register the listener a second time.
    if (camera.get() == m_camera.get())
        return;
    // The old camera must let go of the listener before m_camera is replaced, or its changes would
    // go on refreshing this toolbar.
    if (m_camera)
        m_camera->selectionInfoResource().removeListener(m_change_listener);
    m_camera = camera;
    m_location_combo->setCamera(camera);
    if (m_camera)
    {
        m_camera->selectionInfoResource().addListener(m_change_listener, true);
        Material const material = cameraMaterial();
        // The target stays empty without a manager or a valid material, which also clears whatever
        // the previous camera had left in the combo.
        DynamicPointer<QTDesignObject> target;
        if (m_manager != nullptr && material.isValid())
            target = m_manager->getQTObject(material.uuid());
        m_color_combo->setTarget(target);
        DynamicPointer<MouseController> const controller =
            m_manager != nullptr ? m_manager->cameraManager().mouseController(m_camera->uuid())
                                 : DynamicPointer<MouseController>();
        m_action_combo->setMouseController(controller);
        // A mouse editor that is already open follows the toolbar to the new camera instead of
        // editing the old one.
        if (m_mouse_editor)
            m_mouse_editor->setMouseController(controller);
    }
    else
    {
        m_color_combo->setTarget(DynamicPointer<QTDesignObject>());
        m_action_combo->setMouseController(DynamicPointer<MouseController>());
    }
    updateSettingsVisible();
}

void CameraToolbar::setTouchTheme(bool touch)
{
    // Stored first, because updateSelection and updateSettingsVisible both read it.
    m_touch = touch;
    if (touch && m_camera)
        updateSelection(m_camera->selectionInfo());
    ui->lock_camera_button->setVisible(!touch);
    ui->mouse_selection_info->setVisible(!touch);
    ui->location_widget->setVisible(!touch);
    updateSettingsVisible();

    // The base is taken from location_widget, whose own font is not set here, so switching themes
    // repeatedly does not compound the factors. From a base of 12 the values get 6 and the axis
    // names 4 in touch, and 12 and 10 on the desktop.
    QFont const base = ui->location_widget->font();
    QFont const values = QTTools::MultiplyFontSize(base, touch ? 0.5 : 1.0);
    QFont const axes = QTTools::MultiplyFontSize(base, touch ? 1.0 / 3.0 : 5.0 / 6.0);
    for (QLabel* label : {ui->x_position, ui->y_position, ui->z_position, ui->mouse_selection_label})
        label->setFont(values);
    for (QLabel* label : {ui->x_label, ui->y_label, ui->z_label})
        label->setFont(axes);
    setIconSizeMultiplier(touch ? 1.5f : 1.0f);
}

void CameraToolbar::setSwapButton(bool visible, String const& icon)
{
    ui->swap_camera_button->setIconName(icon);
    ui->swap_camera_button->setVisible(visible);
}

void CameraToolbar::addWidget(QPointer<QWidget> const& widget)
{
    // Widgets added here are not entered in m_left_widgets, which is how removeWidget tells the
    // two kinds apart.
    if (widget)
        ui->toolbar->addWidget(widget.data());
}

void CameraToolbar::addWidgetLeft(QPointer<QWidget> const& widget)
{
    if (!widget || ui->left_side_layout->indexOf(widget.data()) >= 0)
        return;
    // Read before setParent, which itself hides the widget. A newly built widget also reports
    // isHidden, but without the explicit attribute, so only one its giver hid on purpose stays
    // hidden.
    bool const explicitly_hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // A maximum width or height of 0 means the widget is collapsed, so there is nothing to grow.
    bool const animate = !explicitly_hidden && widget->maximumWidth() > 0 && widget->maximumHeight() > 0;
    if (!m_left_widgets.contains(widget))
        m_left_widgets.append(widget);
    if (auto* button = qobject_cast<Button*>(widget.data()))
        button->setIconSizeMultiplier(m_touch ? 1.5f : 1.0f);
    widget->setParent(this);
    // The newest widget goes to the front: adding A and then B gives B, A.
    ui->left_side_layout->insertWidget(0, widget.data());
    if (animate)
    {
        // Hidden first, so the animation starts from nothing and does not flash the widget at full
        // size.
        widget->hide();
        ResizeVisibleAnimation::run(widget.data(), true, false, -1, 0);
    }
}

void CameraToolbar::removeWidget(QPointer<QWidget> const& widget)
{
    if (!widget)
        return;
    // A widget that is not on the left list can only have come through addWidget, so the inner
    // toolbar takes it out.
    if (!m_left_widgets.contains(widget))
    {
        ui->toolbar->removeWidget(widget.data());
        return;
    }
    ui->left_side_layout->removeWidget(widget.data());
    // Shrinking needs something on screen to shrink. A hidden or empty widget is detached at once.
    if (widget->isVisible() && widget->width() >= 1 && widget->height() >= 1)
        ResizeVisibleAnimation::runRemove(widget.data(), false, -1, 0);
    else
        widget->setParent(nullptr);
    // The theme's scaling is undone, so the giver gets the button back at its normal icon size.
    if (auto* button = qobject_cast<Button*>(widget.data()))
        button->setIconSizeMultiplier(1.0f);
    m_left_widgets.removeAll(widget);
}

void CameraToolbar::setIconSizeMultiplier(float multiplier)
{
    for (Button* button : {ui->settings_button, ui->perspective_box, ui->lock_camera_button, ui->controls_edit_button,
                           ui->swap_camera_button})
        button->setIconSizeMultiplier(multiplier);
    // An entry whose widget has been deleted yields null, and qobject_cast of null is null, so
    // dead entries and widgets other than Button are skipped alike.
    for (QPointer<QWidget> const& widget : m_left_widgets)
        if (auto* button = qobject_cast<Button*>(widget.data()))
            button->setIconSizeMultiplier(multiplier);
}

// Runs for each change of selection info or unit and when the touch theme is set. The text comes
// from the mouse controller, the coordinates from the info.
void CameraToolbar::updateSelection(SelectionInfo const& info)
{
    ui->location_widget->setVisible(!m_touch);
    if (m_manager == nullptr || !m_camera)
        return;
    DynamicPointer<MouseController> const controller = m_manager->cameraManager().mouseController(m_camera->uuid());
    String const text = controller ? controller->selectionText() : String();
    QLabel* label = ui->mouse_selection_label;
    if (text.isEmpty())
    {
        // Only a toolbar on screen animates its label; otherwise the label switches at once.
        if (isVisible())
            ResizeVisibleAnimation::run(label, false, false, -1, 0);
        else
            label->hide();
    }
    else
    {
        label->setText(ToQ(text));
        if (isVisible())
            ResizeVisibleAnimation::run(label, true, false, 100, 0);
        else
            label->show();
        label->setText(ToQ(text));
    }
    // The coordinates are hidden in the touch theme, so filling them in would be wasted.
    if (m_touch)
        return;

    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unitResource(UnitCategory::COORDINATE).get();
    QLabel* const axes[] = {ui->x_label, ui->y_label, ui->z_label};
    QLabel* const values[] = {ui->x_position, ui->y_position, ui->z_position};
    Vector<3, double> const location = info.nearestWorldLocation();
    // One NaN makes the whole location unknown: (1, 2, NaN) shows a dash on all three axes, not
    // two numbers and a dash.
    bool const known = !std::isnan(location[0]) && !std::isnan(location[1]) && !std::isnan(location[2]);
    Vector<3, double> shown = location;
    // The point is converted as a whole, since convertToUnit takes a vertex rather than one axis,
    // and NaN is kept out of it.
    if (unit && known)
        shown = unit->convertToUnit(Vertex<3, double>(location));
    for (std::uint8_t axis = 0; axis < 3; ++axis)
    {
        if (unit)
            axes[axis]->setText(ToQ(unit->translatedAxisName(axis).translation()) + QStringLiteral(": "));
        if (!known)
            values[axis]->setText(QStringLiteral("-"));
        else if (unit)
            values[axis]->setText(ToQ(unit->toString(shown[axis], true, 3, 3, 3, true, axis)));
        else
            values[axis]->setText(QString::number(shown[axis], 'f', 3));
    }
    // The coordinates are dimmed while nothing is named under the mouse.
    QPalette palette = this->palette();
    if (text.isEmpty())
    {
        QColor color = palette.color(ui->x_label->foregroundRole());
        color.setAlphaF(0.5f);
        palette.setColor(ui->x_label->foregroundRole(), color);
    }
    for (QLabel* value : values)
        value->setPalette(palette);
}

void CameraToolbar::onColorComboChanged()
{
    String const value = ui->color_by_box->getValue();
    Material const material = cameraMaterial();
    if (!m_camera || !material.isValid() || m_manager == nullptr)
        return;
    // The "default" entry's own value counts as well as its label, which differs by language.
    bool const is_default = value.isSameNoCase(_t("Default").translation()) || value == String("default");
    {
        // The manager's write lock covers just the property change and is released before the
        // modified time is updated.
        WLock lock(m_manager->lockPtr());
        material.setProperty(DesignProperty::BUILD, !is_default);
    }
    material.updateDesignModifiedTime(Time::SystemTime());
}

void CameraToolbar::showSettings(Button* button)
{
    if (!m_camera || m_manager == nullptr || button == nullptr)
        return;
    // The popup is placed in screen coordinates: a 24 by 24 button whose corner is at (200, 40) on
    // the screen gives the rectangle (200, 40, 24, 24).
    QRect const rect(button->mapToGlobal(QPoint(0, 0)), button->size());
    ShowPropertiesSettings settings(m_camera->uuid(), PopupInfo(rect));
    settings.setupForStyle(DesignDialogStyle::close);
    m_manager->ShowProperties(settings);
}

QCustomDockWidget* CameraToolbar::mouseEditorDock() const
{
    return m_mouse_editor_dock.data();
}

void CameraToolbar::showMouseEditor()
{
    // The mouse editor docks into the window manager's container, which a bare model manager lacks.
    if (m_manager == nullptr || !m_camera || m_manager->windowManager() == nullptr)
        return;
    // Built on first use and then reused. The pointer turns null if the container deletes the
    // dock, so a later request builds a new editor.
    if (!m_mouse_editor_dock)
    {
        m_mouse_editor = new MouseEditorWidget(nullptr);
        m_mouse_editor->setMouseController(m_manager->cameraManager().mouseController(m_camera->uuid()));
        m_mouse_editor_dock =
            new QCustomDockWidget(m_mouse_editor, e_tabs_top_left, m_manager->windowManager()->container());
        m_mouse_editor_dock->setClosable(true);
    }
    m_mouse_editor_dock->showDock(true);
}
} // namespace KALTO
