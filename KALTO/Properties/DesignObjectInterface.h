#pragma once

#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Text/UUID.h"
#include "KALTO/ModelManager/QTDesignObject.h"

#include <QObject>

namespace KALTO
{
class DesignObjectWidgetInterface;

/// The Qt side of a DesignObjectWidgetInterface: its target table and the connections to the targets'
/// signals, relayed to the widget's virtual operations.
///
/// Invariant: an id is in the table at most once, and exactly the handles in the table have their
/// updatedSignal, descendentUpdatedSignal and deletedSignal connected to this relay. Each entry holds one
/// reference to its handle. User-interface thread only; the connections deliver directly.
class DesignObjectInterface : public QObject
{
    Q_OBJECT

  public:
    /// An empty table for the widget that owns this relay.
    explicit DesignObjectInterface(DesignObjectWidgetInterface* owner);
    ~DesignObjectInterface() override;
    DesignObjectInterface(DesignObjectInterface const&) = delete;
    DesignObjectInterface& operator=(DesignObjectInterface const&) = delete;

    /// Erases a held target and drops its connections; nothing for an id not held.
    virtual void removeTarget(DynamicPointer<QTDesignObject> const& target);
    /// Holds and connects a target not yet held; then, new or not, tells the owner onTargetUpdated.
    virtual void addTarget(DynamicPointer<QTDesignObject> const& target);
    /// The merged global selection bounds of the targets under the first target's scene read lock; all NaN
    /// when nothing contributed a finite component.
    [[nodiscard]] virtual Bounds<3, double, Vertex<3, double>> bounds() const;

    [[nodiscard]] Dictionary<UUID, DynamicPointer<QTDesignObject>> const& targets() const { return m_targets; }
    [[nodiscard]] DesignObjectWidgetInterface* owner() const { return m_owner; }

  public slots:
    /// Tells the owner that the target changed.
    void onTargetUpdatedSlot(UUID id);
    /// Removes a held target through the owner's removeTarget.
    void onTargetDeletedSlot(UUID id);

  private:
    Dictionary<UUID, DynamicPointer<QTDesignObject>> m_targets;
    DesignObjectWidgetInterface* m_owner;
};
} // namespace KALTO
