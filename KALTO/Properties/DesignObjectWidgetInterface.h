#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Math/Bounds.h"
#include "Base/Text/UUID.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "Outside/Design/Objects/Model.h"

#include <memory>

namespace KALTO
{
class DesignObjectInterface;
class QTModelManager;

/// The targets of a widget that edits design objects: the handles it works on, keyed by id.
///
/// A mix-in without a QObject base, so that any widget class can take it; the Qt side (the table and the
/// connections to the handles' signals) lives in its relay, a DesignObjectInterface made by the
/// constructor and deleted by the destructor. Adding a target always ends with onTargetUpdated for its id,
/// so a widget fills itself from a new target there; a deleted object's target is removed through the
/// virtual removeTarget, which a widget sees as an ordinary removal.
///
/// setTargetID and setTargetIDs ask the model manager of the current targets for the handles: with no
/// current target there is no manager to ask, and the call changes nothing.
///
/// User-interface thread only. Not copyable: each widget owns exactly one relay.
class DesignObjectWidgetInterface
{
  public:
    DesignObjectWidgetInterface();
    virtual ~DesignObjectWidgetInterface();
    DesignObjectWidgetInterface(DesignObjectWidgetInterface const&) = delete;
    DesignObjectWidgetInterface& operator=(DesignObjectWidgetInterface const&) = delete;

    // --- Overridable -------------------------------------------------------------------------------
    /// Takes the target out of the table (the relay's removeTarget). Overrides pass the call on when the
    /// target is to leave the table.
    virtual void removeTarget(DynamicPointer<QTDesignObject> const& target);
    /// Puts the target in the table (the relay's addTarget), then onTargetUpdated follows. Overrides pass
    /// the call on when the target is to join the table.
    virtual void addTarget(DynamicPointer<QTDesignObject> const& target);
    /// The combined global selection bounds of the targets; all NaN with none or without extent.
    [[nodiscard]] virtual Bounds<3, double, Vertex<3, double>> bounds() const;
    /// A target was added or changed (or a descendant of it); empty by default.
    virtual void onTargetUpdated(UUID id);

    // --- Target set --------------------------------------------------------------------------------
    /// Makes the target the only one; an empty pointer clears the targets. The only current target
    /// again changes nothing and tells nothing.
    void setTarget(DynamicPointer<QTDesignObject> const& target);
    /// Makes the list (empty pointers skipped) the target set with the fewest removals and additions:
    /// targets kept stay untold, new ones are added in list order.
    void setTargets(Buffer<DynamicPointer<QTDesignObject>> const& list);
    /// setTarget with the current targets' manager's handle of the id (an unknown or unset id clears).
    void setTargetID(UUID const& id);
    /// setTargets with the current targets' manager's handles of the ids.
    void setTargetIDs(Buffer<UUID> const& ids);
    /// Removes every target through removeTarget.
    void clearTargets();

    // --- Queries -----------------------------------------------------------------------------------
    /// The targets' ids, in table order.
    [[nodiscard]] Buffer<UUID> targetIDs() const;
    /// The targets that are models or layers, in table order.
    [[nodiscard]] Buffer<Model> models() const;
    /// The first target's model manager; null without targets.
    [[nodiscard]] QTModelManager* manager() const;

  protected:
    [[nodiscard]] Dictionary<UUID, DynamicPointer<QTDesignObject>> const& targets() const;

  private:
    std::unique_ptr<DesignObjectInterface> m_relay;
};
} // namespace KALTO
