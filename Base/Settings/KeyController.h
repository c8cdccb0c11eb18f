#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Settings/KeyControllerBase.h"
#include "Base/Settings/SoftwareServiceManager.h"
#include "Base/Text/UUID.h"

namespace KALTO
{
/// A registry of key controllers by id that offers each key event to them, the newest first, until one
/// handles it. The controllers are borrowed: each is removed before it is destroyed. Used on the
/// user-interface thread only; only the creation of the default registry is safe from any thread.
class KeyController : public KeyControllerBase, public SoftwareServiceManager
{
  public:
    KeyController();
    ~KeyController() override;

    /// The process-wide registry, made at its first use.
    static KeyController& DefaultKeyController();

    /// Registers the controller under the id; an id already registered keeps its controller.
    void addController(UUID id, KeyControllerBase* controller);
    /// Unregisters the id (the latest list entry of its controller goes); an unknown id does nothing.
    void removeController(UUID id);
    bool hasController(UUID id) const { return m_table.find(id) != m_table.end(); }
    /// The controller registered under the id; null when none is.
    [[nodiscard]] KeyControllerBase* controller(UUID id) const;
    /// The controllers in the order of registration.
    Buffer<KeyControllerBase*> controllers() const { return m_controllers; }

    /// Asks the controllers from the most recently registered to the first; true when one handled it.
    bool processKeyEvent(KeyEvent const& event, DesignObjectLookup* lookup, Camera* camera) override;

  private:
    Buffer<KeyControllerBase*> m_controllers;
    Dictionary<UUID, KeyControllerBase*> m_table;
};
} // namespace KALTO
