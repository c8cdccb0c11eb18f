#pragma once

#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/UUID.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>

namespace KALTO
{
class QTModelManager;

/// The colour (255, 255, 254, alpha 0) that stands for none.
[[nodiscard]] inline RGBColor InvalidLayerColour()
{
    RGBColor colour(255, 255, 254);
    colour.a = 0;
    return colour;
}

/// What a layer row shows, with the colour and visibility its icon was drawn for.
struct LayerDisplayRecord
{
    QIcon icon;
    QString name;
    QString tooltip;
    /// The invalid colour until an icon is drawn.
    RGBColor colour = InvalidLayerColour();
    bool visible = false;
    bool selected = false;
};

/// The flat list behind the current-layer chooser: row 0 stands for no layer, then one row per layer in
/// order of arrival, each with its name, a visibility icon in the layer's colour, its description (else its
/// name) as tooltip and the selection background while selected. Refreshes report only the roles that
/// changed and draw an icon only when its colour or visibility changed. Rows stay until everything is
/// cleared. User-interface thread only; no Qt parent.
class LayerModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    explicit LayerModel(QTModelManager* manager);
    ~LayerModel() override;

    [[nodiscard]] QModelIndex index(int row, int column, QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] QModelIndex parent(QModelIndex const& index) const override;
    [[nodiscard]] int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] bool hasChildren(QModelIndex const& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;
    /// Renames the row's layer through a design command; only the edit role is taken.
    bool setData(QModelIndex const& index, QVariant const& value, int role = Qt::EditRole) override;

    /// Refreshes the cached record of the layer; the changed roles in the order display, background,
    /// decoration, tooltip.
    QList<int> updateLayerRecord(UUID const& id);
    [[nodiscard]] Buffer<UUID> const& layers() const { return m_layers; }

  public slots:
    /// Appends the layers not listed yet.
    void layerAddedSlot(Buffer<UUID> layer);
    /// A scene added with its layers (an opened project) announces them only through itself: lists the
    /// lookup's layers not listed yet.
    void sceneAddedSlot(Buffer<UUID> scenes);
    void layerUpdated(UUID layer);
    void onClearAllSlot();

  private:
    /// The lookup's layers that are not listed, by display name, then by id bytes.
    [[nodiscard]] Buffer<UUID> unlistedLayers() const;

    QTModelManager* m_manager = nullptr;
    Buffer<UUID> m_layers;
    Dictionary<UUID, LayerDisplayRecord> m_records;
};
} // namespace KALTO
