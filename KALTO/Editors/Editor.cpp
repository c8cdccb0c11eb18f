/*
 * Keeps a property pane subscribed to the design object it edits and supplies default answers for
 * the virtual operations. A change of target runs disconnectTarget(), the pointer swap and
 * connectTarget() in that order, after which setTarget() reloads the pane. Later changes arrive in
 * onDesignObjectUpdateSlot(), which reloads and then signals outward. A second object can feed the
 * same slot; it is looked up through the current target's manager and let go together with that
 * target.
 */
#include "KALTO/Editors/Editor.h"

#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Snaps/SnapPoint.h"
#include "Outside/Design/Snaps/SnapsManager.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

namespace KALTO
{
Editor::Editor(QWidget* parent) : QWidget(parent), m_orientation_controller(new InterfaceOrientationController(this)) {}

Editor::Editor(DynamicPointer<QTDesignObject> const& target, QWidget* parent)
    : QWidget(parent), m_orientation_controller(new InterfaceOrientationController(this)), m_target(target)
{
    connectTarget();
}

Editor::~Editor()
{
    disconnectTarget();
}

void Editor::connectTarget()
{
    // An empty target leaves m_update_connection in its default state, which tests false in
    // disconnectTarget().
    if (m_target)
        m_update_connection =
            connect(m_target.get(), &QTDesignObject::updatedSignal, this, &Editor::onDesignObjectUpdateSlot);
}

void Editor::disconnectTarget()
{
    if (m_update_connection)
        disconnect(m_update_connection);
    // A fresh handle tests false, so a repeated call finds nothing left to cut.
    m_update_connection = QMetaObject::Connection();
    followShownObject(UUID());
}

void Editor::followShownObject(UUID const& id)
{
    // Asking again for the object already followed keeps its connection, so a pane can call this
    // on every reload.
    if (m_shown && m_shown->id() == id)
        return;
    if (m_shown_connection)
        disconnect(m_shown_connection);
    m_shown_connection = QMetaObject::Connection();
    m_shown = DynamicPointer<QTDesignObject>();
    // The target already feeds the same slot; following it here too would run updateValues() twice
    // for one change.
    if (!m_target || m_target->manager() == nullptr || id == UUID() || id == m_target->id())
        return;
    m_shown = m_target->manager()->getQTObject(id);
    if (m_shown)
        m_shown_connection =
            connect(m_shown.get(), &QTDesignObject::updatedSignal, this, &Editor::onDesignObjectUpdateSlot);
}

bool Editor::fullscreenTouch() const
{
    return WidgetOptions::widget_mode.value.get() == static_cast<WidgetMode>(2);
}

bool Editor::allowDocking() const
{
    return true;
}

TranslatedString Editor::customDialogTitle()
{
    return TranslatedString();
}

String Editor::customDialogIcon()
{
    return String();
}

InterfaceOrientationController* Editor::orientationController() const
{
    return m_orientation_controller;
}

Buffer<QWidget*> Editor::printableWidgets()
{
    Buffer<QWidget*> widgets;
    widgets.add(this);
    return widgets;
}

Buffer<QWidget*> Editor::printableWidgetOptions()
{
    return Buffer<QWidget*>();
}

Buffer<QWidget*> Editor::bottomOptions()
{
    return Buffer<QWidget*>();
}

void Editor::moveTargetWithMouse()
{
    if (!m_target)
        return;
    QTModelManager* const lookup = m_target->manager();
    DynamicPointer<ModelEditController> const controller = lookup->editManager();
    UUID const id = m_target->id();
    SnapPoint point; // every field unset
    // A target that is not a model or layer passes its reference point on unset.
    if (lookup->modelOrLayer(id, false).isValid())
    {
        DesignObject const object = lookup->object(id);
        Model const model = object.isValid() ? Model(object) : Model();
        point.pivot = model.globalCenterOfRotation();
    }
    WLock const lock = lookup->writeLock();
    if (!controller)
        return;
    controller->setMode(ModelEditController::TRANSLATE);
    controller->setActiveModel(id);
    controller->setReferencePoint(point);
    DynamicPointer<SnapsManager> snaps(new SnapsManager());
    snaps->setAllEnabled(true);
    controller->setCustomSnapManager(snaps);
}

void Editor::setTarget(DynamicPointer<QTDesignObject> const& target)
{
    // This has to come before connectTarget(), which overwrites the stored handle: the old
    // object's connection would then stay alive and keep reloading the pane.
    disconnectTarget();
    m_target = target;
    connectTarget();
    updateValues();
}

void Editor::setHorizontal(bool horizontal)
{
    m_orientation_controller->setHorizontal(horizontal);
}

void Editor::requestScrollEnabled(bool) {}

void Editor::setup(DesignObjectDialog*, ShowPropertiesSettings const&) {}

bool Editor::isBusy() const
{
    return false;
}

void Editor::onDesignObjectUpdateSlot()
{
    // Reloading comes first, so a listener that reads the pane on the signal finds the new values.
    updateValues();
    emit objectUpdatedSignal();
}
} // namespace KALTO
