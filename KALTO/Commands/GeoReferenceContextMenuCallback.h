#pragma once

#include "KALTO/Library/ContextMenuCallback.h"

#include <QPointer>
#include <cstdint>

namespace KALTO
{
class GeoReferenceDialog;

/// The station entries of one side's view context menu in the geo-referencing dialog: "Add Reference n"
/// (or "Map Reference n" when the other side already has station n) at the picked point, and "Remove
/// Reference" for a single selected station. Only the entries of the menu built last are recognised; the
/// station to remove is the one selected when that menu was built, and only while it is still a station
/// of the dialog. User-interface thread only; the dialog outlives the callback.
class GeoReferenceContextMenuCallback : public ContextMenuCallback
{
  public:
    GeoReferenceContextMenuCallback(unsigned char side, GeoReferenceDialog* dialog);

    void buildMenu(QTModelManager* owner, QMenu* menu, Buffer<UUID> const& ids, SelectionInfo const& pick) override;
    void actionTriggered(QTModelManager* owner, QAction* action, Buffer<UUID> const& ids, SelectionInfo const& pick,
                         PopupInfo popup) override;

    [[nodiscard]] QAction* addAction() const { return m_add.data(); }
    [[nodiscard]] QAction* removeAction() const { return m_remove.data(); }

  private:
    QPointer<QAction> m_add;
    QPointer<QAction> m_remove;
    UUID m_remove_id;
    unsigned char m_side;
    GeoReferenceDialog* m_dialog;
};
} // namespace KALTO
