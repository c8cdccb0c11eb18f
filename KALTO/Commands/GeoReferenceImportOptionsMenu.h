#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"

#include <QWidget>

namespace KALTO
{
class QTModelManager;

/// The "Placement Options" pop-up after an import: keep the file's coordinates (only when offered), place
/// the object with the mouse, or geo-reference it in the dialog. Each button does its work and then emits
/// doneSignal. User-interface thread only.
class GeoReferenceImportOptionsMenu : public QWidget
{
    Q_OBJECT

  public:
    GeoReferenceImportOptionsMenu(QTModelManager* manager, Buffer<UUID> ids, bool offer_file_coordinates,
                                  QWidget* parent = nullptr);
    ~GeoReferenceImportOptionsMenu() override;

  signals:
    void doneSignal();

  private:
    QTModelManager* m_model_manager;
    Buffer<UUID> m_ids;
    bool m_offer_file_coordinates;
};
} // namespace KALTO
