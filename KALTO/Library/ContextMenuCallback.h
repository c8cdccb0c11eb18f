#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Settings/SoftwareService.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

class QAction;
class QMenu;

namespace KALTO
{
class QTModelManager;
class SelectionInfo;

/// Entries of its own that a module or subsystem adds to the object context menu. Registered with the
/// model manager's ContextMenuManager under a key; the registrant keeps it alive while it is registered.
/// User-interface thread only.
class ContextMenuCallback : public SoftwareService
{
  public:
    virtual ~ContextMenuCallback() = default;

    /// May add entries to the menu for the objects and the pick.
    virtual void buildMenu(QTModelManager* owner, QMenu* menu, Buffer<UUID> const& ids, SelectionInfo const& pick) = 0;
    /// Runs the chosen action when it is one of this callback's own entries; ignores it otherwise.
    virtual void actionTriggered(QTModelManager* owner, QAction* action, Buffer<UUID> const& ids,
                                 SelectionInfo const& pick, PopupInfo popup) = 0;
};
} // namespace KALTO
