/*
 * Passes requests about one design object on to the model manager and turns the manager's notices
 * into Qt signals. The handle keeps only an id, so the object, model or material is looked up
 * afresh on each call and may have gone in the meantime. Notices that carry an id are compared
 * with the handle's own before a signal goes out. The last part of a handle's life is bound to its
 * thread, which the class's own operator delete sees to.
 */
#include "KALTO/ModelManager/QTDesignObject.h"

#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Cameras/AutoZoomFocus.h"

#include <QThread>

namespace KALTO
{
QTDesignObject::QTDesignObject(UUID const& id, QTModelManager* manager) : QObject(nullptr), m_id(id), m_manager(manager)
{
}

// A QObject cannot be copied, so the base starts anew: the copy has no parent and none of the
// other handle's connections.
QTDesignObject::QTDesignObject(QTDesignObject const& other)
    : QObject(nullptr), m_id(other.m_id), m_manager(other.m_manager)
{
}

QTDesignObject& QTDesignObject::operator=(QTDesignObject const& other)
{
    m_id = other.m_id;
    return *this;
}

// GCC does not pair a destroying operator delete with the allocation it frees and warns where the shared
// pointer's failure path is inlined; the pair is sound.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
DynamicPointer<QTDesignObject> QTDesignObject::Create(UUID const& id, QTModelManager* manager)
{
    return DynamicPointer<QTDesignObject>(new QTDesignObject(id, manager));
}
#pragma GCC diagnostic pop

// A destroying delete gets the object while it is still alive, which is what lets it ask for the
// thread. In return it must run the destructor and free the memory itself.
void QTDesignObject::operator delete(QTDesignObject* object, std::destroying_delete_t)
{
    // Without a thread there is no event loop to carry out deleteLater, so such a handle is
    // destroyed at once. The deferred delete comes back through this operator on the owning thread
    // and then takes the lower path.
    if (object->thread() != QThread::currentThread() && object->thread() != nullptr)
    {
        // The handle's connections and events belong to its own thread.
        object->deleteLater();
        return;
    }
    object->~QTDesignObject();
    ::operator delete(static_cast<void*>(object));
}

DesignObject QTDesignObject::get() const
{
    return m_manager->object(m_id);
}

Model QTDesignObject::getModel() const
{
    return m_manager->model(m_id);
}

Material QTDesignObject::getMaterial() const
{
    return m_manager->material(m_id);
}

TranslatedString QTDesignObject::displayName() const
{
    Model const model = m_manager->modelOrLayer(m_id, false);
    if (model.isValid())
        return TranslatedString(model.displayName());
    Material const material = m_manager->material(m_id);
    if (material.isValid())
        return TranslatedString(material.displayName());
    return get().getProperty<TranslatedString>(DesignProperty::NAME);
}

// Losing the selection sends nothing; only becoming selected does.
void QTDesignObject::updateSelected(UUID id, bool selected)
{
    if (id == m_id && selected)
        emit selectedSignal(id);
}

void QTDesignObject::deleteModel(UUID id)
{
    if (id == m_id)
        emit deletedSignal(id);
}

void QTDesignObject::updateObject()
{
    emit updatedSignal(m_id);
}

void QTDesignObject::updateDescendent()
{
    emit descendentUpdatedSignal(m_id);
}

void QTDesignObject::showProperties(PopupInfo const& popup)
{
    ShowPropertiesSettings settings(m_id, popup);
    settings.setupForStyle(DesignDialogStyle(0));
    m_manager->ShowProperties(settings);
}

void QTDesignObject::exportToFile()
{
    m_manager->exportModels(ExportRequest(Buffer<UUID>{m_id}, PopupInfo()));
}

DesignSelection QTDesignObject::getAsSelection() const
{
    if (m_manager->hasSelectionInfo(m_id))
        return m_manager->getSelectionInfo(m_id);
    return DesignSelection();
}

void QTDesignObject::postCommand(DynamicPointer<DesignCommand> const& command)
{
    // The caller's command is changed in place and the id is appended, so one command handed to
    // two handles in turn ends up with both ids as targets.
    command->target_ids.add(m_id);
    command->time_stamp = Time::SystemTime();
    m_manager->postCommand(command);
}

void QTDesignObject::runCommand(DynamicPointer<DesignCommand> const& command)
{
    command->target_ids.add(m_id);
    command->time_stamp = Time::SystemTime();
    m_manager->runCommand(command);
}

void QTDesignObject::deleteObject()
{
    m_manager->deleteObject(m_id);
}

void QTDesignObject::update()
{
    get().updateDesignModifiedTime(Time::SystemTime());
}

void QTDesignObject::setFocus(bool focus)
{
    if (focus)
        m_manager->setFocus(m_id);
}

void QTDesignObject::setSelected(bool is_selected)
{
    if (is_selected)
        m_manager->setSelected(Buffer<UUID>{m_id});
}

void QTDesignObject::zoomToModel() const
{
    AutoZoomFocus focus;
    focus.ids.add(m_id);
    m_manager->setViewportFocus(focus);
}
} // namespace KALTO
