#pragma once

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "KALTO/ModelManager/DesignMetaTypes.h"
#include "Outside/Design/Commands/DesignCommand.h"
#include "Outside/Design/Objects/DesignObject.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Selection/DesignSelection.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QObject>
#include <new>

namespace KALTO
{
class QTModelManager;

/// The Qt-side handle of one design object: its id and its model manager, the object's signals for
/// widgets and its everyday actions. Only the model manager makes handles and shares them through its
/// cache (DynamicPointer); the handle outlives its object only as an id.
///
/// A handle whose last reference goes on a thread other than its own is deleted later on its own thread.
class QTDesignObject : public QObject
{
    Q_OBJECT

  public:
    [[nodiscard]] UUID id() const { return m_id; }
    /// The same as id().
    [[nodiscard]] UUID uuid() const { return m_id; }
    [[nodiscard]] QTModelManager* manager() const { return m_manager; }
    /// The object, or an empty one when the lookup lacks it.
    [[nodiscard]] DesignObject get() const;
    [[nodiscard]] Model getModel() const;
    [[nodiscard]] Material getMaterial() const;
    /// The model's or material's display name, else the object's name.
    [[nodiscard]] TranslatedString displayName() const;

    /// Emits selectedSignal when the id is this handle's and selected is set.
    void updateSelected(UUID id, bool selected);
    /// Emits deletedSignal when the id is this handle's.
    void deleteModel(UUID id);
    void updateObject();
    void updateDescendent();

    void showProperties(PopupInfo const& popup);
    void exportToFile();
    [[nodiscard]] DesignSelection getAsSelection() const;
    /// Targets the command at this object, stamps it now and posts it to the manager.
    void postCommand(DynamicPointer<DesignCommand> const& command);
    void runCommand(DynamicPointer<DesignCommand> const& command);

    /// Deletes on the handle's own thread: at once there, otherwise through deleteLater.
    static void operator delete(QTDesignObject* object, std::destroying_delete_t);

  signals:
    void deletedSignal(UUID id);
    void updatedSignal(UUID id);
    void descendentUpdatedSignal(UUID id);
    void selectedSignal(UUID id);

  public slots:
    void deleteObject();
    /// Stamps the object so that the next tick reports it as modified.
    void update();
    /// With true the object takes the focus; false changes nothing.
    void setFocus(bool focus);
    /// With true the object becomes the whole selection; false changes nothing.
    void setSelected(bool is_selected);
    void zoomToModel() const;

  protected:
    friend class QTModelManager;
    /// A new shared handle; only the model manager makes them.
    static DynamicPointer<QTDesignObject> Create(UUID const& id, QTModelManager* manager);
    QTDesignObject(UUID const& id, QTModelManager* manager);
    QTDesignObject(QTDesignObject const& other);
    /// Copies the id only; the handle keeps its own manager.
    QTDesignObject& operator=(QTDesignObject const& other);

  private:
    UUID m_id;
    QTModelManager* m_manager;
};
} // namespace KALTO
