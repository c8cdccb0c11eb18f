#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Settings/SoftwareServiceManager.h"
#include "Base/Text/UUID.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QPointer>
#include <array>
#include <cstdint>

class QAction;
class QMenu;

namespace KALTO
{
class ContextMenuCallback;
class QTModelManager;
class SelectionInfo;

/// The one object context menu of every view: fills a menu for a list of objects and a pick, and runs the
/// entry the user chose. Modules add entries through registered callbacks, which are told of every menu
/// and every chosen action after the built-in entries.
///
/// Calling protocol (user-interface thread, one menu at a time): make a QMenu, buildMenu, show it,
/// optionally actionType of the chosen action, then actionTriggered with the same ids and pick (also with
/// a null action when nothing was chosen). Only the actions of the last built menu are recognised; the
/// callbacks are not owned and must be removed before they go.
class ContextMenuManager : public SoftwareServiceManager
{
  public:
    /// The entries' kinds, as actionType returns them.
    enum ActionKind : std::uint32_t
    {
        e_properties = 0,
        e_make_visible = 1,
        e_hide_everything_else = 2,
        e_hide = 3,
        e_fill_properties = 4,
        e_outline_properties = 5,
        e_export = 7,
        e_explode = 8,
        e_group = 9,
        e_import_from_library = 10,
        e_remove_from_library = 11,
        e_add_station = 12,
        e_delete = 13,
        e_station_text = 14,
        e_station_distance_lines = 15,
        e_station_axes = 16,
        e_deploy_station = 17,
        e_deploy_deployment = 18,
        e_other = 20
    };

    explicit ContextMenuManager(QTModelManager* owner);
    virtual ~ContextMenuManager();
    ContextMenuManager(ContextMenuManager const&) = delete;
    ContextMenuManager& operator=(ContextMenuManager const&) = delete;

    /// Adds the entries that apply to the objects and the pick (the menu may stay empty), then lets every
    /// callback add its own. Forgets the previous menu's actions first.
    virtual void buildMenu(QMenu* menu, Buffer<UUID> const& ids, SelectionInfo const& pick);
    /// Runs the built-in entry the action is, then tells every callback; a null action does nothing.
    virtual void actionTriggered(QAction* action, Buffer<UUID> const& ids, SelectionInfo const& pick, PopupInfo popup);
    /// Files the callback under the key, replacing an earlier one of that key.
    virtual void addCallback(UUID const& key, ContextMenuCallback* callback);
    virtual void removeCallback(UUID const& key);
    [[nodiscard]] virtual bool hasCallback(UUID const& key) const;
    /// The kind of the last built menu's entry that the action is; e_other for any other action.
    [[nodiscard]] virtual std::uint32_t actionType(QAction* action) const;

    [[nodiscard]] QTModelManager* owner() const { return m_owner; }

  private:
    /// Runs the built-in entry of that kind.
    void runAction(std::uint32_t kind, QAction* action, Buffer<UUID> const& ids, SelectionInfo const& pick,
                   PopupInfo const& popup);
    void runMaterialAction(unsigned primitive, Buffer<UUID> const& ids, PopupInfo const& popup);
    void runAddStation(SelectionInfo const& pick, PopupInfo const& popup);
    void postVisible(Buffer<UUID> const& targets, bool visible);

    Dictionary<UUID, ContextMenuCallback*> m_callbacks;
    QTModelManager* m_owner;
    // The entries of the last built menu by kind; the views own and destroy the menus.
    std::array<QPointer<QAction>, 21> m_actions{};
    QPointer<QAction> m_show_everything_else;
    QPointer<QAction> m_show_all_children;
};
} // namespace KALTO
