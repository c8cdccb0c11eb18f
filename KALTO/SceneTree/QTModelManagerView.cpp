#include "KALTO/SceneTree/QTModelManagerView.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QBrush>
#include <QSize>
#include <QStyle>

namespace KALTO
{
namespace
{
RGBColor const view_no_color = SceneTreeNoColour();

QString ViewQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

/// The tint of a coloured tree icon; each colour is a theme of its own in the icon manager.
void ViewTint(IconThemeSettings& settings, RGBColor const& color)
{
    String text;
    StringStream<RGBColor>::toString(color, text);
    settings.theme_name = String("Tree:") + text;
    settings.follow_colors = true;
    settings.colors = Buffer<RGBColor>{color, RGBColor::Average(color, RGBColor(0, 0, 0), 0.8f),
                                       RGBColor::Average(color, RGBColor(255, 255, 255), 0.8f)};
}

QSize ViewRowSizeHint()
{
    QStyle const* style = QApplication::style();
    return QSize(0, style != nullptr ? style->pixelMetric(QStyle::PM_LargeIconSize) : 32);
}
} // namespace

QTModelManagerView::QTModelManagerView(QTModelManager* manager, QObject* parent)
    : QAbstractItemModel(parent), m_id(UUID::CreateUUID()), m_manager(manager)
{
    m_cache.max_load_factor(0.5f);
    m_cache.min_load_factor(0.0f);
    connect(manager, &QTModelManager::onAddScene, this, &QTModelManagerView::modelAdded, Qt::AutoConnection);
    connect(manager, &QTModelManager::onAddModel, this, &QTModelManagerView::modelAdded, Qt::AutoConnection);
    connect(manager, &QTModelManager::onDeleteObjects, this, &QTModelManagerView::modelDeleted, Qt::AutoConnection);
    connect(manager, &QTModelManager::onClearAllSignal, this, &QTModelManagerView::clearAll, Qt::AutoConnection);
    connect(manager, &QTModelManager::onObjectUpdatedSignal, this, &QTModelManagerView::modelUpdatedSlot,
            Qt::AutoConnection);
    connect(manager, &QTModelManager::onSelectedSignal, this, &QTModelManagerView::objectSelected, Qt::AutoConnection);
    connect(manager, &QTModelManager::onActiveProjectChanged, this, &QTModelManagerView::projectChanged,
            Qt::AutoConnection);
    connect(manager, &QTModelManager::onModelTopLevelChange, this, &QTModelManagerView::topLevelChanged,
            Qt::AutoConnection);
    UUID const active = manager->activeProject();
    if (active != m_project)
        replaceStoredProject(active);
}

QTModelManagerView::~QTModelManagerView() = default;

// --- Roots -----------------------------------------------------------------------------------------------

void QTModelManagerView::setRootModels(Buffer<UUID> const& roots)
{
    Buffer<UUID> const given = roots; // roots may be our own list
    beginResetModel();
    {
        RLock const guard = m_manager->readLock();
        m_cache.clear();
        m_record_memo = nullptr;
        m_roots.clear();
        // Nothing handed out survives this reset, so the id table starts afresh instead of growing forever.
        m_ids.clear();
        m_icons.clear();
        m_icons_fetched.clear();
        UUID const active = m_manager->activeProject();
        for (UUID const& id : given)
        {
            // A root the scene does not hold would be a counted row that no index can name.
            Model const found = m_manager->model(id, false);
            if (!found.isValid())
                continue;
            if (id != active)
                m_roots.add(id);
            if (m_cache.find(id) == m_cache.end())
            {
                ModelCache built = createCache(found, true, true);
                m_cache.insert_or_assign(id, std::move(built));
                m_record_memo = nullptr;
            }
        }
    }
    endResetModel();
}

void QTModelManagerView::refreshAll()
{
    setRootModels(Buffer<UUID>(m_roots));
    emitHeaderChanged();
}

void QTModelManagerView::setIsRootFilter(std::function<bool(Model const&)> const& filter)
{
    m_is_root_filter = filter;
}

// --- Records ---------------------------------------------------------------------------------------------

QTModelManagerView::ModelCache QTModelManagerView::createCache(Model const& model, bool register_id,
                                                               bool parent_visible)
{
    ModelCache built;
    UUID const id = model.uuid();
    if (register_id && m_cache.find(id) == m_cache.end())
    {
        built.index = m_ids.size();
        m_ids.add(id);
    }
    Model const parent = model.getParent();
    if (parent.isValid())
        built.parent = parent.uuid();
    built.visible = !model.getProperty<bool>(DesignProperty::HIDDEN);
    built.tree_visible = parent_visible;
    built.name = ViewQString(model.displayName());
    if (id == m_project || model.isOfType("project"))
    {
        built.icon = "tree_structure";
    }
    else
    {
        built.icon = model.getModelIcon();
        built.color = model.customModelColor(2);
    }
    // Fetched ahead so that the blocking lookup of data() finds the icon cached; once per name and tint, as
    // a scene holds many objects of few kinds.
    IconKey fetched{built.icon.isEmpty() ? String("model") : built.icon, built.color, QIcon::Normal};
    if (m_icons_fetched.find(fetched) == m_icons_fetched.end())
    {
        IconThemeSettings settings = QTIconManager::EffectiveIconTheme();
        if (!(built.color == view_no_color))
            ViewTint(settings, built.color);
        QTIconManager::GetIconResource(fetched.name, settings, QIcon::Normal, [](QIcon const&) {});
        m_icons_fetched.insert_or_assign(std::move(fetched), true);
    }
    built.tooltip = ViewQString(model.getProperty<TranslatedString>(DesignProperty::DESCRIPTION).translation());
    built.selected = model.getProperty<bool>(ModelProperty::SELECTED);

    bool const shown = built.tree_visible && built.visible;
    for (Model const& child : model.getChildren())
    {
        UUID const child_id = child.uuid();
        built.children.add(child_id);
        if (m_cache.find(child_id) != m_cache.end())
            continue;
        ModelCache child_record = createCache(child, true, shown);
        m_cache.insert_or_assign(child_id, std::move(child_record));
        m_record_memo = nullptr;
    }
    return built;
}

QTModelManagerView::ModelCache const* QTModelManagerView::record(UUID const& id) const
{
    // A view asks for several roles of one row in a row: the last record found answers them all.
    if (m_record_memo != nullptr && m_record_memo_id == id)
        return m_record_memo;
    auto const found = m_cache.find(id);
    if (found == m_cache.end())
        return nullptr;
    m_record_memo_id = id;
    m_record_memo = &found->second;
    return m_record_memo;
}

bool QTModelManagerView::hasCached(UUID const& id) const
{
    return m_cache.find(id) != m_cache.end();
}

bool QTModelManagerView::isReachable(UUID const& id) const
{
    UUID current = id;
    // The chain is at most as long as the cache is large; the bound guards against a cycle of stale records.
    for (std::size_t steps = 0; steps <= m_cache.size(); ++steps)
    {
        ModelCache const* current_record = record(current);
        if (current_record == nullptr)
            return false;
        ModelCache const* parent_record = record(current_record->parent);
        if (parent_record == nullptr)
            return m_roots.contains(current);
        current = current_record->parent;
    }
    return false;
}

QModelIndex QTModelManagerView::getIndex(UUID const& id) const
{
    ModelCache const* found = record(id);
    if (found == nullptr || id == UUID())
        return {};
    std::uint32_t row = Buffer<UUID>::npos;
    ModelCache const* parent_record = record(found->parent);
    if (parent_record == nullptr)
    {
        row = m_roots.indexOf(id);
    }
    else
    {
        // A parent that is cached but no row itself (the active project) has no rows below it either.
        if (!isReachable(found->parent))
            return {};
        row = parent_record->children.indexOf(id);
    }
    if (row == Buffer<UUID>::npos || found->index >= m_ids.size())
        return {};
    return createIndex(static_cast<int>(row), 0, static_cast<quintptr>(found->index));
}

QModelIndex QTModelManagerView::getIndex(Model const& model) const
{
    return getIndex(model.uuid());
}

UUID QTModelManagerView::getID(QModelIndex const& index) const
{
    if (!index.isValid() || index.internalId() >= m_ids.size())
        return {};
    return m_ids[static_cast<std::uint32_t>(index.internalId())];
}

Model QTModelManagerView::model(QModelIndex const& index) const
{
    if (!index.isValid())
        return {};
    return m_manager->model(getID(index), false);
}

Model QTModelManagerView::model(std::uint32_t row, QModelIndex const& parent) const
{
    if (parent.isValid())
    {
        Model const parent_model = m_manager->model(getID(parent), false);
        if (!parent_model.isValid() || row >= parent_model.childCount())
            return {};
        return parent_model.getChild(row);
    }
    if (row >= m_roots.size())
        return {};
    return m_manager->model(m_roots[row], false);
}

QIcon::Mode QTModelManagerView::iconMode(QModelIndex const& index) const
{
    ModelCache const* found = record(getID(index));
    if (found == nullptr)
        return QIcon::Normal;
    return found->tree_visible && found->visible ? QIcon::Normal : QIcon::Disabled;
}

// --- Item model ------------------------------------------------------------------------------------------

QModelIndex QTModelManagerView::index(int row, int /*column*/, QModelIndex const& parent) const
{
    if (row < 0)
        return {};
    UUID child;
    if (parent.isValid())
    {
        ModelCache const* parent_record = record(getID(parent));
        if (parent_record == nullptr || static_cast<std::uint32_t>(row) >= parent_record->children.size())
            return {};
        child = parent_record->children[static_cast<std::uint32_t>(row)];
    }
    else
    {
        if (static_cast<std::uint32_t>(row) >= m_roots.size())
            return {};
        child = m_roots[static_cast<std::uint32_t>(row)];
    }
    ModelCache const* child_record = record(child);
    if (child_record == nullptr || child_record->index >= m_ids.size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(child_record->index));
}

QModelIndex QTModelManagerView::parent(QModelIndex const& index) const
{
    if (!index.isValid())
        return {};
    ModelCache const* found = record(getID(index));
    if (found == nullptr)
        return {};
    return getIndex(found->parent);
}

int QTModelManagerView::rowCount(QModelIndex const& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_roots.size());
    ModelCache const* found = record(getID(parent));
    return found == nullptr ? 0 : static_cast<int>(found->children.size());
}

int QTModelManagerView::columnCount(QModelIndex const& /*parent*/) const
{
    return 1;
}

QVariant QTModelManagerView::data(QModelIndex const& index, int role) const
{
    if (!index.isValid())
        return {};
    return data(getID(index), role);
}

QVariant QTModelManagerView::icon(ModelCache const& record) const
{
    QIcon::Mode const mode = record.tree_visible && record.visible ? QIcon::Normal : QIcon::Disabled;
    IconKey key{record.icon.isEmpty() ? String("model") : record.icon, record.color, mode};
    auto const found = m_icons.find(key);
    if (found != m_icons.end())
        return found->second;
    QIcon made;
    if (record.color == view_no_color)
    {
        made = QTIconManager::GetIconResourceBlocking(key.name, mode);
    }
    else
    {
        IconThemeSettings settings;
        ViewTint(settings, record.color);
        made = QTIconManager::GetIconResourceBlocking(key.name, settings, mode);
    }
    QVariant const value(made);
    // A name without a picture yet (no GUI application, say) is asked for again next time.
    if (!made.isNull())
        m_icons.insert_or_assign(std::move(key), value);
    return value;
}

QVariant QTModelManagerView::data(UUID const& id, int role) const
{
    ModelCache const* found = record(id);
    if (found == nullptr)
        return {};
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return found->name;
    case Qt::DecorationRole:
        return icon(*found);
    case Qt::ToolTipRole:
        return found->tooltip;
    case Qt::FontRole:
        return QApplication::font();
    case Qt::BackgroundRole:
    {
        if (!found->selected)
            return {};
        QColor color = QTTools::convert(ColorOptions::selection_color.get());
        color.setAlpha(70);
        return QBrush(color);
    }
    case Qt::SizeHintRole:
        return ViewRowSizeHint();
    default:
        return {};
    }
}

Qt::ItemFlags QTModelManagerView::flags(QModelIndex const& index) const
{
    // Qt allows the root at most drops: the top level takes dropped rows like every row does.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemIsEnabled;
}

QVariant QTModelManagerView::headerData(int /*section*/, Qt::Orientation /*orientation*/, int role) const
{
    if (m_manager->activeProject() == UUID())
        return {};
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::EditRole:
    {
        RLock const guard = m_manager->readLock();
        return ViewQString(m_manager->activeProjectModel().displayName());
    }
    case Qt::FontRole:
        return QApplication::font();
    case Qt::SizeHintRole:
        return ViewRowSizeHint();
    default:
        return {};
    }
}

bool QTModelManagerView::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    UUID const id = getID(index);
    {
        RLock const guard = m_manager->readLock();
        if (!m_manager->model(id, false).isValid())
            return false;
    }
    auto* command = new ManagedDesignCommand(DesignProperty::NAME, String(value.toString().toUtf8().constData()));
    command->target_ids.add(id);
    m_manager->runCommand(DynamicPointer<DesignCommand>(command));
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

// --- Changes of the scene --------------------------------------------------------------------------------

void QTModelManagerView::emitHeaderChanged()
{
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void QTModelManagerView::replaceStoredProject(UUID const& id)
{
    // The record of a project that is a row stays: dropping it would leave a counted row without an index.
    if (m_project != UUID() && !isReachable(m_project))
        m_cache.erase(m_project);
    m_record_memo = nullptr;
    m_project = id;
    emitHeaderChanged();
}

void QTModelManagerView::addModel(UUID const& id)
{
    modelAdded(Buffer<UUID>{id});
}

void QTModelManagerView::modelAdded(Buffer<UUID> ids)
{
    RLock const guard = m_manager->readLock();
    Buffer<UUID> new_roots;
    Buffer<UUID> parents;
    Dictionary<UUID, Buffer<UUID>> new_children;
    for (UUID const& id : ids)
    {
        Model const added = m_manager->model(id, false);
        if (!added.isValid() || hasCached(id) || new_roots.contains(id))
            continue;
        if (!added.getParent().isValid())
        {
            if (!m_is_root_filter || m_is_root_filter(added))
                new_roots.add(id);
            continue;
        }
        Model current = added;
        while (true)
        {
            Model const parent = current.getParent();
            if (!parent.isValid())
                break;
            UUID const parent_id = parent.uuid();
            if (new_roots.contains(parent_id))
                break;
            if (hasCached(parent_id))
            {
                auto found = new_children.find(parent_id);
                if (found == new_children.end())
                {
                    parents.add(parent_id);
                    new_children.insert_or_assign(parent_id, Buffer<UUID>{current.uuid()});
                }
                else if (!found->second.contains(current.uuid()))
                {
                    found.value().add(current.uuid());
                }
                break;
            }
            if (m_is_root_filter && m_is_root_filter(current))
            {
                if (!new_roots.contains(current.uuid()))
                    new_roots.add(current.uuid());
                break;
            }
            current = parent;
        }
    }

    if (!new_roots.isEmpty())
    {
        int const first = static_cast<int>(m_roots.size());
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(new_roots.size()) - 1);
        bool header_changed = false;
        UUID const active = m_manager->activeProject();
        for (UUID const& id : new_roots)
        {
            m_roots.add(id);
            if (!hasCached(id))
            {
                ModelCache built = createCache(m_manager->model(id, false), true, true);
                m_cache.insert_or_assign(id, std::move(built));
                m_record_memo = nullptr;
            }
            if (id == active && id != m_project)
            {
                if (m_project != UUID() && !m_roots.contains(m_project))
                    m_cache.erase(m_project);
                m_record_memo = nullptr;
                m_project = id;
                header_changed = true;
            }
        }
        endInsertRows();
        if (header_changed)
            emitHeaderChanged();
    }

    for (UUID const& parent_id : parents)
    {
        if (!hasCached(parent_id))
            continue;
        Buffer<UUID> const listed = new_children[parent_id];
        QModelIndex const parent_index = getIndex(parent_id);
        bool shown = false;
        std::uint32_t count = 0;
        {
            ModelCache const* parent_record = record(parent_id);
            shown = parent_record->tree_visible && parent_record->visible;
            count = parent_record->children.size();
        }
        // Rows below a parent that is no row are nobody's business but the cache's.
        bool const announce = parent_index.isValid();
        if (announce)
            beginInsertRows(parent_index, static_cast<int>(count), static_cast<int>(count + listed.size()) - 1);
        for (UUID const& child_id : listed)
        {
            Model const child = m_manager->model(child_id, false);
            if (child.isValid())
            {
                ModelCache built = createCache(child, true, shown);
                m_cache.insert_or_assign(child_id, std::move(built));
                m_record_memo = nullptr;
            }
        }
        auto parent_entry = m_cache.find(parent_id);
        parent_entry.value().children.addAll(listed);
        if (announce)
            endInsertRows();
    }
}

void QTModelManagerView::recursiveCacheRemove(UUID const& id)
{
    ModelCache const* found = record(id);
    if (found == nullptr)
        return;
    Buffer<UUID> const children = found->children;
    for (UUID const& child : children)
        recursiveCacheRemove(child);
    m_cache.erase(id);
    m_record_memo = nullptr;
}

void QTModelManagerView::modelDeleted(Buffer<UUID> ids)
{
    beginResetModel();
    bool header_changed = false;
    for (UUID const& id : ids)
    {
        ModelCache const* found = record(id);
        if (found == nullptr)
            continue;
        if (id == m_project)
        {
            m_cache.erase(id);
            m_record_memo = nullptr;
            // A deleted project that was a row goes with its row.
            m_roots.removeElement(id);
            m_project = UUID();
            header_changed = true;
            continue;
        }
        std::uint32_t const root_position = m_roots.indexOf(id);
        if (root_position != Buffer<UUID>::npos)
        {
            m_roots.removeAt(root_position);
            recursiveCacheRemove(id);
            continue;
        }
        UUID const parent_id = found->parent;
        auto parent_entry = m_cache.find(parent_id);
        if (parent_entry == m_cache.end())
        {
            recursiveCacheRemove(id);
            continue;
        }
        if (parent_entry.value().children.removeElement(id))
            recursiveCacheRemove(id);
    }
    endResetModel();
    if (header_changed)
        emitHeaderChanged();
}

void QTModelManagerView::updateModel3DVisible(UUID const& id, bool tree_visible)
{
    auto found = m_cache.find(id);
    if (found == m_cache.end() || found->second.tree_visible == tree_visible)
        return;
    found.value().tree_visible = tree_visible;
    bool const own_visible = found->second.visible;
    Buffer<UUID> const children = found->second.children;
    QModelIndex const at = getIndex(id);
    if (at.isValid())
        emit dataChanged(at, at, {Qt::DecorationRole});
    // A hidden object's subtree already counts as hidden and keeps its flags.
    if (!own_visible)
        return;
    for (UUID const& child : children)
        updateModel3DVisible(child, tree_visible);
}

void QTModelManagerView::modelUpdatedSlot(Buffer<UUID> const& updated_ids)
{
    Buffer<UUID> const ids = updated_ids;
    for (UUID const& id : ids)
    {
        if (!hasCached(id))
            continue;
        Model const updated = m_manager->model(id, false);
        if (!updated.isValid())
            continue;
        ModelCache const fresh = createCache(updated, false, true);
        QList<int> roles;
        auto stored = m_cache.find(id);
        if (stored == m_cache.end())
            continue;
        ModelCache& kept = stored.value();
        if (fresh.visible != kept.visible || fresh.icon != kept.icon || !(fresh.color == kept.color))
        {
            kept.icon = fresh.icon;
            kept.color = fresh.color;
            if (fresh.visible != kept.visible)
            {
                kept.visible = fresh.visible;
                bool const shown = kept.tree_visible && kept.visible;
                Buffer<UUID> const children = kept.children;
                for (UUID const& child : children)
                    updateModel3DVisible(child, shown);
                stored = m_cache.find(id);
            }
            roles.append(Qt::DecorationRole);
        }
        ModelCache& current = stored.value();
        if (!(fresh.children == current.children))
        {
            setRootModels(Buffer<UUID>(m_roots));
            return;
        }
        if (fresh.name != current.name)
        {
            current.name = fresh.name;
            roles.append(Qt::DisplayRole);
            roles.append(Qt::EditRole);
        }
        if (fresh.tooltip != current.tooltip)
        {
            current.tooltip = fresh.tooltip;
            roles.append(Qt::ToolTipRole);
        }
        if (fresh.selected != current.selected)
        {
            current.selected = fresh.selected;
            roles.append(Qt::BackgroundRole);
        }
        if (id == m_project)
            continue;
        if (id == m_manager->activeProject())
        {
            replaceStoredProject(id);
            continue;
        }
        if (roles.isEmpty())
            continue;
        QModelIndex const at = getIndex(id);
        if (at.isValid())
            emit dataChanged(at, at, roles);
    }
}

void QTModelManagerView::objectSelected(Buffer<UUID> ids, bool selected)
{
    for (UUID const& id : ids)
    {
        auto found = m_cache.find(id);
        if (found == m_cache.end() || found->second.selected == selected)
            continue;
        found.value().selected = selected;
        QModelIndex const at = getIndex(id);
        if (at.isValid())
            emit dataChanged(at, at, {});
    }
}

void QTModelManagerView::topLevelChanged(Buffer<UUID> ids)
{
    modelDeleted(Buffer<UUID>(ids));
    modelAdded(Buffer<UUID>(ids));
}

void QTModelManagerView::clearAll()
{
    if (m_roots.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(m_roots.size()) - 1);
    m_cache.clear();
    m_record_memo = nullptr;
    m_roots.clear();
    endRemoveRows();
}

void QTModelManagerView::projectChanged(UUID id)
{
    if (id == m_project)
        return;
    replaceStoredProject(id);
}

void QTModelManagerView::modelUpdated(UUID id)
{
    if (id == m_manager->activeProject())
    {
        projectChanged(id);
        return;
    }
    {
        RLock const guard = m_manager->readLock();
        if (!m_manager->model(id, false).isValid())
            return;
    }
    QModelIndex const at = getIndex(id);
    if (at.isValid())
        emit dataChanged(at, at, {});
}
} // namespace KALTO
