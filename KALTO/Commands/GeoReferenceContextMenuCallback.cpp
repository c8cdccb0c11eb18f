/*
 * Puts the station entries into a 3D view's context menu and carries out the one the user picks.
 * buildMenu asks the dialog for the side's next free number and remembers the actions it adds,
 * with the id to remove; actionTriggered then compares the chosen action with them, so the menu
 * has to be built first. Adding goes through the dialog, which keeps the pairs, while removing
 * deletes the model directly through the manager.
 */
#include "KALTO/Commands/GeoReferenceContextMenuCallback.h"

#include "Base/Text/TranslatedString.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Commands/GeoReferenceDialog.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Cameras/SelectionInfo.h"

#include <QAction>
#include <QMenu>
#include <cmath>

namespace KALTO
{
GeoReferenceContextMenuCallback::GeoReferenceContextMenuCallback(unsigned char side, GeoReferenceDialog* dialog)
    : m_side(side), m_dialog(dialog)
{
}

void GeoReferenceContextMenuCallback::buildMenu(QTModelManager* owner, QMenu* menu, Buffer<UUID> const& ids,
                                                SelectionInfo const& pick)
{
    // Cleared before the early return below, so that a menu built without a usable point leaves no
    // entry of the previous menu recognised.
    m_add = nullptr;
    m_remove = nullptr;
    m_remove_id = UUID();
    Vector<3, double> const hit = pick.nearestWorldLocation();
    if (menu == nullptr || m_dialog == nullptr || std::isnan(hit[0]) || std::isnan(hit[1]) || std::isnan(hit[2]))
        return;
    unsigned char const next = m_dialog->nextStationReferenceIndex(m_side);
    TranslatedString text = m_dialog->hasSiblingStationReferenceIndex(m_side, next)
                                ? TranslatedString("map_geo_ref_station_context_menu", "Map Reference [number]")
                                : TranslatedString("add_geo_ref_station_context_menu", "Add Reference [number]");
    // The index counts from zero and the label from one: index 0 reads "Add Reference 1".
    text.replace("[number]", String(std::to_string(unsigned(next) + 1).c_str()));
    m_add = menu->addAction(QString::fromUtf8(text.translation().c_str()));
    if (ids.size() == 1 && m_dialog->hasReferenceStation(ids[0]) && owner != nullptr)
    {
        TranslatedString remove("remove_geo_ref_station_context_menu", "Remove Reference [reference]");
        remove.replace("[reference]", owner->model(ids[0]).displayName());
        m_remove = menu->addAction(QString::fromUtf8(remove.translation().c_str()));
        m_remove_id = ids[0];
    }
}

void GeoReferenceContextMenuCallback::actionTriggered(QTModelManager* owner, QAction* action, Buffer<UUID> const&,
                                                      SelectionInfo const& pick, PopupInfo)
{
    // A null action is refused first: m_add is null when no entry was added, and the comparison
    // below would match it.
    if (action == nullptr || m_dialog == nullptr)
        return;
    if (action == m_add.data())
    {
        Vector<3, double> const hit = pick.nearestWorldLocation();
        m_dialog->createReferenceStationScene(m_side, Vertex<3, double>(hit[0], hit[1], hit[2]));
    }
    else if (action == m_remove.data() && owner != nullptr && m_dialog->hasReferenceStation(m_remove_id))
    {
        // The station's entry stays in its pair: the number is free for the next station of this side.
        WLock const guard = owner->writeLock();
        owner->deleteObject(m_remove_id);
    }
}
} // namespace KALTO
