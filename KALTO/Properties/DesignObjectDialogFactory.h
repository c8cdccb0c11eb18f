#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"
#include "KALTO/ModelManager/QTDesignObject.h"

#include <functional>

namespace KALTO
{
class DesignObjectDialog;

/// Adds panes to a properties dialog: called with the dialog being built and its target.
using DesignObjectDialogSetupCallback = std::function<void(DesignObjectDialog*, DynamicPointer<QTDesignObject> const&)>;
// A function object owns no pointer into itself (small functors live in place only when trivially copyable).
KALTO_RELOCATABLE(DesignObjectDialogSetupCallback);

/// The registry through which modules and libraries add pages to the properties dialog: setup callbacks
/// for one type key, or for every dialog. The dialog runs them once while it is built, after its own panes.
///
/// Type keys match byte for byte, case included ("camera" is not "Camera"). Callbacks run in registration
/// order, those of the type key first, then the general ones; a callback registered during a run for the
/// type being set up (or a general one) runs in that same run. Registrations are never removed.
///
/// User-interface thread only; no lock is taken. An empty callback is refused when registered.
class DesignObjectDialogFactory
{
  public:
    using SetupCallback = DesignObjectDialogSetupCallback;

    /// The process-wide registry, made on first use.
    [[nodiscard]] static DesignObjectDialogFactory& DefaultInstance();

    DesignObjectDialogFactory(DesignObjectDialogFactory const&) = default;
    DesignObjectDialogFactory(DesignObjectDialogFactory&&) = default;
    DesignObjectDialogFactory& operator=(DesignObjectDialogFactory const&) = default;
    DesignObjectDialogFactory& operator=(DesignObjectDialogFactory&&) = default;
    ~DesignObjectDialogFactory() = default;

    // --- Registration --------------------------------------------------------------------------------
    /// Appends a copy of the callback to the type key's list. Throws an Exception naming the key, and stores
    /// nothing, for an empty callback.
    void addSetupCallback(String const& type, SetupCallback const& callback);
    /// Appends a copy of the callback to the general list. Throws an Exception, storing nothing, when empty.
    void addSetupCallback(SetupCallback const& callback);

    // --- Running -------------------------------------------------------------------------------------
    /// Calls the type key's callbacks, then the general ones, with the dialog and target. An exception of a
    /// callback ends the run there.
    void setupDialog(String const& type, DynamicPointer<QTDesignObject> const& target, DesignObjectDialog* dialog);

  protected:
    /// An empty registry.
    DesignObjectDialogFactory();

  private:
    Dictionary<String, Buffer<SetupCallback>> m_type_callbacks;
    Buffer<SetupCallback> m_general_callbacks;
};
} // namespace KALTO
