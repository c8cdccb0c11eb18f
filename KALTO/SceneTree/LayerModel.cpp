/*
 * Serves the manager's layers to Qt views as a flat list, with an ordered list of ids giving the
 * rows and a map from id to cached display values giving the contents. Manager signals drive the
 * changes: new layers are appended, refreshed ones have their cached record compared with the
 * scene, and a clear drops all layer rows. data() reads the cache alone and takes no scene lock,
 * so a change in the scene becomes visible after updateLayerRecord() has run for that layer. Edits
 * go the other way, as commands to the manager.
 */
#include "KALTO/SceneTree/LayerModel.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QBrush>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace KALTO
{
namespace
{
RGBColor const layer_no_colour = InvalidLayerColour();

QString LayerQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}
} // namespace

LayerModel::LayerModel(QTModelManager* manager) : m_manager(manager)
{
    // The signals are connected before the first fill below. A layer that came through both ways
    // would still get one row, because layerAddedSlot() skips ids it already has.
    connect(manager, &QTModelManager::addLayerSignal, this, &LayerModel::layerAddedSlot);
    connect(manager, &QTModelManager::onRefreshObject, this, &LayerModel::layerUpdated);
    connect(manager, &QTModelManager::onClearAllSignal, this, &LayerModel::onClearAllSlot);
    connect(manager, &QTModelManager::onAddScene, this, &LayerModel::sceneAddedSlot);
    // The layers known already, in a stable order.
    layerAddedSlot(unlistedLayers());
}

Buffer<UUID> LayerModel::unlistedLayers() const
{
    struct Seed
    {
        String name;
        UUID id;
    };
    // Names and ids are copied under the read lock, and the sorting then works on the copies after
    // the lock is released.
    std::vector<Seed> seeds;
    {
        RLock const guard = m_manager->readLock();
        for (Model const& layer : m_manager->getLayersByType(String()))
            if (m_layers.indexOf(layer.uuid()) == Buffer<UUID>::npos)
                seeds.push_back({layer.displayName(), layer.uuid()});
    }
    std::sort(seeds.begin(), seeds.end(),
              [](Seed const& a, Seed const& b)
              {
                  // The names are compared byte by byte, not by the rules of a language: "Zone"
                  // comes before "alpha", because capital letters have the smaller codes.
                  std::string_view const a_name(a.name.c_str(), a.name.size());
                  std::string_view const b_name(b.name.c_str(), b.name.size());
                  if (a_name != b_name)
                      return a_name < b_name;
                  // Layers of equal name are ordered by id, so their order does not hang on the
                  // order in which the manager returns them.
                  return std::memcmp(a.id.bytes, b.id.bytes, sizeof(a.id.bytes)) < 0;
              });
    Buffer<UUID> ids;
    for (Seed const& seed : seeds)
        ids.add(seed.id);
    return ids;
}

LayerModel::~LayerModel() = default;

QModelIndex LayerModel::index(int row, int column, QModelIndex const& parent) const
{
    if (parent.isValid())
        return {};
    // Row and column are enough to identify an entry in a flat list, so the index carries no
    // internal pointer.
    return createIndex(row, column);
}

QModelIndex LayerModel::parent(QModelIndex const& /*index*/) const
{
    return {};
}

int LayerModel::rowCount(QModelIndex const& parent) const
{
    // The extra row is the one for no layer: three layers give four rows. A valid parent is itself
    // a row of the flat list and has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_layers.size()) + 1;
}

int LayerModel::columnCount(QModelIndex const& /*parent*/) const
{
    return 1;
}

bool LayerModel::hasChildren(QModelIndex const& parent) const
{
    // The empty row is always there, so the root always has rows.
    return !parent.isValid();
}

QVariant LayerModel::data(QModelIndex const& index, int role) const
{
    // Row 0 gives an empty value for every role. Layer rows are shifted by one against the id
    // list, so row 3 reads m_layers[2], and with three layers row 4 is already out of range.
    if (!index.isValid() || index.row() < 1 || static_cast<std::uint32_t>(index.row()) > m_layers.size())
        return {};
    auto const found = m_records.find(m_layers[static_cast<std::uint32_t>(index.row()) - 1]);
    if (found == m_records.end())
        return {};
    LayerDisplayRecord const& record = found->second;
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return record.name;
    case Qt::DecorationRole:
        return record.icon;
    case Qt::ToolTipRole:
        if (!record.tooltip.isEmpty())
            return record.tooltip;
        if (!record.name.isEmpty())
            return record.name;
        return {};
    case Qt::BackgroundRole:
    {
        if (!record.selected)
            return {};
        QColor colour = QTTools::convert(ColorOptions::selection_color.get());
        // An alpha of 70 out of 255 leaves the selection colour about 27 per cent opaque.
        colour.setAlpha(70);
        return QBrush(colour);
    }
    default:
        return {};
    }
}

bool LayerModel::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() < 1 ||
        static_cast<std::uint32_t>(index.row()) > m_layers.size())
        return false;
    // The cached name is not touched here. It changes when updateLayerRecord() next reads the
    // layer from the manager.
    auto* command = new ManagedDesignCommand(DesignProperty::NAME, String(value.toString().toUtf8().constData()));
    command->target_ids.add(m_layers[static_cast<std::uint32_t>(index.row()) - 1]);
    m_manager->runCommand(DynamicPointer<DesignCommand>(command));
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

void LayerModel::layerAddedSlot(Buffer<UUID> added)
{
    // Each id is checked against the listed layers and against this batch, so an id that appears
    // twice in one call still gets a single row.
    Buffer<UUID> layer;
    for (UUID const& id : added)
        if (m_layers.indexOf(id) == Buffer<UUID>::npos && layer.indexOf(id) == Buffer<UUID>::npos)
            layer.add(id);
    // An empty range would break Qt's rule that the first inserted row is not after the last.
    if (layer.isEmpty())
        return;
    // The new rows go after the existing ones: with two layers listed and three arriving, first is
    // 3 and the last row is 5.
    int const first = static_cast<int>(m_layers.size()) + 1;
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(layer.size()) - 1);
    // Ids and records are both filled in before endInsertRows(), so a view that reads the new rows
    // in response finds their contents ready.
    m_layers.addAll(layer);
    for (UUID const& id : layer)
        updateLayerRecord(id);
    endInsertRows();
}

void LayerModel::sceneAddedSlot(Buffer<UUID>)
{
    layerAddedSlot(unlistedLayers());
}

void LayerModel::layerUpdated(UUID layer)
{
    // A layer without a record was not listed here, so its refresh is of no concern to the views.
    if (m_records.find(layer) == m_records.end())
        return;
    std::uint32_t const position = m_layers.indexOf(layer);
    int const row = position == Buffer<UUID>::npos ? 0 : static_cast<int>(position) + 1;
    QList<int> const roles = updateLayerRecord(layer);
    QModelIndex const at = index(row, 0);
    emit dataChanged(at, at, roles);
}

void LayerModel::onClearAllSlot()
{
    if (m_layers.isEmpty())
        return;
    // Removes rows 1 up to the number of layers. Row 0 stays, so the list never becomes empty.
    beginRemoveRows(QModelIndex(), 1, static_cast<int>(m_layers.size()));
    m_layers.clear();
    m_records.clear();
    endRemoveRows();
}

QList<int> LayerModel::updateLayerRecord(UUID const& id)
{
    // Starts from a copy of the cached record, so that each comparison below is made against what
    // the row showed last. A new layer starts from the defaults.
    LayerDisplayRecord record;
    auto const cached = m_records.find(id);
    if (cached != m_records.end())
        record = cached->second;
    QList<int> roles;

    // Held until the method returns, so all values of the record come from one state of the scene.
    RLock const guard = m_manager->readLock();
    // For an id the manager does not know, no role is reported and an existing record is left as
    // it was.
    if (!m_manager->hasLayerID(id, false))
        return roles;
    Model const layer = m_manager->layer(id, false);

    bool rebuild = false;
    bool const visible = layer.isVisible();
    // The null icon forces the first drawing. Without that test a hidden layer would match the
    // default visible = false and count as unchanged here.
    if (record.icon.isNull() || visible != record.visible)
    {
        rebuild = true;
        record.visible = visible;
    }
    RGBColor colour = layer.customModelColor(0);
    // A layer without a colour of its own gets one that contrasts with the default camera
    // background. The replacement is what is cached and compared, so a new background leads to a
    // new icon at the layer's next refresh.
    if (colour == layer_no_colour)
        colour = m_manager->cameraManager().defaultCameraBackgroundColor().contrastingColor();

    bool icon_changed = false;
    if (!(colour == record.colour) || rebuild)
    {
        record.colour = colour;
        IconThemeSettings settings;
        String colour_text;
        StringStream<RGBColor>::toString(colour, colour_text);
        // The colour's text is part of the theme name, which ties the name to the colours set
        // below.
        settings.theme_name = String("Layer:") + colour_text;
        settings.follow_colors = true;
        settings.dark_variant = false;
        settings.colors = Buffer<RGBColor>{colour, RGBColor::Average(colour, RGBColor(0, 0, 0), 0.8f),
                                           RGBColor::Average(colour, RGBColor(255, 255, 255), 0.8f)};
        record.icon = QTIconManager::GetIconResourceBlocking(record.visible ? String("visible") : String("invisible"),
                                                             settings, QIcon::Normal);
        icon_changed = true;
    }

    bool tooltip_changed = false;
    QString const tooltip =
        LayerQString(layer.getProperty<TranslatedString>(DesignProperty::DESCRIPTION).translation());
    if (tooltip != record.tooltip)
    {
        record.tooltip = tooltip;
        tooltip_changed = true;
    }

    QString const name = LayerQString(layer.displayName());
    if (name != record.name)
    {
        record.name = name;
        roles.append(Qt::DisplayRole);
        // Without a description the tooltip shows the name.
        if (record.tooltip.isEmpty())
            tooltip_changed = true;
    }

    bool const selected = layer.getProperty<bool>(ModelProperty::SELECTED);
    if (selected != record.selected)
    {
        record.selected = selected;
        roles.append(Qt::BackgroundRole);
    }

    m_records.insert_or_assign(id, record);
    if (icon_changed)
        roles.append(Qt::DecorationRole);
    if (tooltip_changed)
        roles.append(Qt::ToolTipRole);
    return roles;
}
} // namespace KALTO
