/*
 * Serves the objects of a QTModelManager to Qt views as a one-column tree, answering row, icon,
 * text and visibility queries from its own copy of the scene. Each cached object has a position:
 * m_cache maps its id to it, while m_ids and m_records, which grow together, hold id and record
 * there; a QModelIndex carries the position as internal id. Root lists and scene signals fill the
 * copy through storeRecord and fillRecord, which take in whole subtrees. The slots then patch
 * records and emit the matching Qt signals, or reset the model. Row and parent hints in the
 * records are shortcuts, checked before use.
 */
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
    // The colour's text form becomes part of the theme name, so two tints cannot share one theme:
    // icons of the same name in red and in blue stay apart in the icon manager.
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
    // Without a style the row height falls back to 32 pixels; the width of 0 leaves the column's
    // width out of the hint.
    return QSize(0, style != nullptr ? style->pixelMetric(QStyle::PM_LargeIconSize) : 32);
}
} // namespace

QTModelManagerView::QTModelManagerView(QTModelManager* manager, QObject* parent)
    : QAbstractItemModel(parent), m_id(UUID::CreateUUID()), m_manager(manager)
{
    m_cache.max_load_factor(0.5f);
    m_cache.min_load_factor(0.0f);
    // An automatic connection runs the slot at once when the signal comes from this object's
    // thread and queues it otherwise. A queued slot can therefore run after the scene has moved
    // on, so the slots must cope with ids whose object is gone.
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
    // With false, the active project among the roots gets a record but no row of its own.
    resetRows(roots, false);
}

// Rebuilds the whole copy from a list of roots. Whatever was derived from the old positions
// (indexes, hints, icons) is thrown away between beginResetModel and endResetModel, so views must
// ask for everything again.
void QTModelManagerView::resetRows(Buffer<UUID> const& roots, bool keep_active)
{
    Buffer<UUID> const given = roots; // roots may be our own list
    beginResetModel();
    {
        // The guard ends with the inner block, so the scene is read under the lock, while views
        // reacting to endResetModel run after it is released.
        RLock const guard = m_manager->readLock();
        m_cache.clear();
        m_roots.clear();
        // Nothing handed out survives this reset, so the id table starts afresh instead of growing forever.
        m_ids.clear();
        m_records.clear();
        // Positions count from 0 again, so a position remembered from before may now name another
        // object. The generation number changes with each reset to tell the two apart.
        ++m_positions_generation;
        // Emptying the icon stores as well makes later rows ask the icon manager again instead of
        // showing pictures from before the reset.
        m_icons.clear();
        m_last_icon.reset();
        m_icons_fetched.clear();
        m_has_last_fetched = false;
        UUID const active = m_manager->activeProject();
        for (UUID const& id : given)
        {
            // A root the scene does not hold would be a counted row that no index can name.
            Model const found = m_manager->model(id, false);
            if (!found.isValid())
                continue;
            // The active project is left out of the rows unless keep_active is set, yet it is
            // still cached below. Its children can then find a parent record, and isReachable
            // tells that this parent is no row.
            if (id != active || keep_active)
                m_roots.add(id);
            // A root that was already cached as part of an earlier root's subtree keeps that
            // record.
            if (m_cache.find(id) == m_cache.end())
            {
                // The real parent id is kept even if the parent is not cached. parentRecord then
                // finds nothing, and the object is placed by its row in m_roots.
                Model const parent = found.getParent();
                storeRecord(found, id, parent.isValid() ? parent.uuid() : UUID(), true);
            }
        }
    }
    endResetModel();
}

void QTModelManagerView::refreshAll()
{
    // The list already holds accepted rows, so the active project must be kept if it is among
    // them; passing false here would make its row vanish on a refresh.
    resetRows(Buffer<UUID>(m_roots), true);
    emitHeaderChanged();
}

// The filter is consulted by later calls of modelAdded; rows that exist already are not judged
// again. Without a filter, new objects without a parent become roots, and no object with a parent
// is promoted to one.
void QTModelManagerView::setIsRootFilter(std::function<bool(Model const&)> const& filter)
{
    m_is_root_filter = filter;
}

// --- Records ---------------------------------------------------------------------------------------------

std::uint32_t QTModelManagerView::storeRecord(Model const& model, UUID const& id, UUID const& parent,
                                              bool parent_visible)
{
    // One look-up that finds a stored record or makes the entry of the new one.
    auto const [entry, added] = m_cache.try_emplace(id, m_ids.size());
    // A new entry gets the current length of m_ids: with three ids stored, the next object takes
    // position 3.
    std::uint32_t const position = entry->second;
    // For an object already cached, the parent and visibility passed in are ignored and its record
    // stays as it is. This also ends the recursion should the same object be met twice.
    if (!added)
        return position;
    // The id and the record must be appended together, before the children are stored. Otherwise
    // the two tables would no longer agree on positions.
    m_ids.add(id);
    ModelCache& stored = m_records.emplace_back();
    stored.index = position;
    stored.stored = true;
    // The deque keeps the record in place while the subtree's records are appended behind it.
    fillRecord(stored, model, id, parent, parent_visible);
    return position;
}

// Copies everything the views need from the scene object into the record and caches its children
// through storeRecord, which calls back here for each new one. Positions thus run depth first:
// root X with children A and B, and A1 below A, gives X 0, A 1, A1 2, B 3.
void QTModelManagerView::fillRecord(ModelCache& record, Model const& model, UUID const& id, UUID const& parent,
                                    bool parent_visible)
{
    static String const project_type("project");
    static String const project_icon("tree_structure");
    static String const default_icon("model");
    record.parent = parent;
    // Visibility is kept in two parts: visible is the object's own flag, tree_visible tells
    // whether everything above it is shown. A row looks enabled when both are true.
    record.visible = !model.getProperty<bool>(DesignProperty::HIDDEN);
    record.tree_visible = parent_visible;
    record.name = ViewQString(model.displayName());
    // The project gets a fixed icon and keeps the record's initial colour, as no custom colour is
    // read for it.
    if (id == m_project || model.isOfType(project_type))
    {
        record.icon = project_icon;
    }
    else
    {
        record.icon = model.getModelIcon();
        record.color = model.customModelColor(2);
    }
    // Fetched ahead so that the blocking lookup of data() finds the icon cached; once per name and tint, as
    // a scene holds many objects of few kinds.
    String const& icon_name = record.icon.isEmpty() ? default_icon : record.icon;
    if (!m_has_last_fetched || !(m_last_fetched_color == record.color) || m_last_fetched_icon != icon_name)
    {
        IconKey fetched{icon_name, record.color, QIcon::Normal};
        if (m_icons_fetched.find(fetched) == m_icons_fetched.end())
        {
            // The callback below ignores the picture; the request is made for its effect on the
            // icon manager's cache. It covers the normal mode, so the disabled icon of a hidden
            // row is not fetched ahead.
            IconThemeSettings settings = QTIconManager::EffectiveIconTheme();
            if (!(record.color == view_no_color))
                ViewTint(settings, record.color);
            QTIconManager::GetIconResource(fetched.name, settings, QIcon::Normal, [](QIcon const&) {});
            // The key is moved away here, so this has to come after the request that still reads
            // its name.
            m_icons_fetched.insert_or_assign(std::move(fetched), true);
        }
        m_last_fetched_icon = icon_name;
        m_last_fetched_color = record.color;
        m_has_last_fetched = true;
    }
    record.tooltip = ViewQString(model.getProperty<TranslatedString>(DesignProperty::DESCRIPTION).translation());
    record.selected = model.getProperty<bool>(ModelProperty::SELECTED);

    // This is what the children receive as their tree_visible: a visible child of a hidden object
    // is still shown as disabled.
    bool const shown = record.tree_visible && record.visible;
    // Child by child rather than as one list: no list of handles is made, copied and let go per object.
    std::uint32_t const count = model.childCount();
    record.children.setCapacity(count);
    for (std::uint32_t row = 0; row < count; ++row)
    {
        Model const child = model.getChild(row);
        // Invalid children get no row, so rows count the valid ones: with A, an invalid child and
        // C, C is row 1.
        if (!child.isValid())
            continue;
        UUID const child_id = child.uuid();
        std::uint32_t const position = storeRecord(child, child_id, id, shown);
        record.children.add(position);
        // modelUpdatedSlot fills a temporary record that has no position, so the children must not
        // take hints from it. Children that were not cached yet are stored all the same.
        if (record.stored)
        {
            ModelCache const& child_record = m_records[position];
            child_record.row_hint = record.children.size() - 1;
            child_record.parent_hint = record.index;
        }
    }
}

// Removes this one record and leaves those of the children alone; recursiveCacheRemove takes the
// whole subtree. If the id is cached again later, it gets a new position at the end.
void QTModelManagerView::dropRecord(UUID const& id)
{
    auto const found = m_cache.find(id);
    if (found == m_cache.end())
        return;
    std::uint32_t const position = found->second;
    m_cache.erase(found);
    // The position stays taken: indexes made before may still name it until the next reset.
    m_records[position] = ModelCache();
}

// Null means the id is not cached. The pointer survives records being appended, but not a reset,
// and dropRecord empties the record it points to.
QTModelManagerView::ModelCache const* QTModelManagerView::record(UUID const& id) const
{
    auto const found = m_cache.find(id);
    return found == m_cache.end() ? nullptr : &m_records[found->second];
}

QTModelManagerView::ModelCache* QTModelManagerView::record(UUID const& id)
{
    auto const found = m_cache.find(id);
    return found == m_cache.end() ? nullptr : &m_records[found->second];
}

QTModelManagerView::ModelCache const* QTModelManagerView::recordAt(std::uint64_t position) const
{
    if (position >= m_records.size())
        return nullptr;
    // Example: an object dropped at position 4 and cached again at 9 has an empty record at 4. An
    // index still holding 4 is led by m_ids[4] to the record at 9.
    ModelCache const& at = m_records[static_cast<std::size_t>(position)];
    if (at.stored)
        return &at;
    // An object dropped and cached again since has its record elsewhere.
    return record(m_ids[static_cast<std::uint32_t>(position)]);
}

// Null means that the object has no parent or that the parent is not cached. Callers treat both
// alike and then look for the object among the roots.
QTModelManagerView::ModelCache const* QTModelManagerView::parentRecord(ModelCache const& child) const
{
    if (child.parent == UUID())
        return nullptr;
    std::uint32_t const hint = child.parent_hint;
    // The hint may be outdated, so it counts only if the position is in range, its record is in
    // use and its id is the wanted parent. Otherwise the look-up by id decides and renews the
    // hint.
    if (hint < m_records.size() && m_records[hint].stored && m_ids[hint] == child.parent)
        return &m_records[hint];
    ModelCache const* found = record(child.parent);
    if (found != nullptr)
        child.parent_hint = found->index;
    return found;
}

QTModelManagerView::ModelCache const* QTModelManagerView::childRecord(ModelCache const& parent, std::uint32_t row) const
{
    if (row >= parent.children.size())
        return nullptr;
    return recordAt(parent.children[row]);
}

// Gives the ids as a list of its own, so callers can drop or change records while they walk
// through it.
Buffer<UUID> QTModelManagerView::childIDs(ModelCache const& parent) const
{
    Buffer<UUID> ids;
    for (std::uint32_t const position : parent.children)
        ids.add(m_ids[position]);
    return ids;
}

// Gives npos for an object that is not a root. The remembered row is tried first, and the linear
// search runs when removed or added roots have made it wrong.
std::uint32_t QTModelManagerView::rootRow(ModelCache const& found) const
{
    UUID const& id = m_ids[found.index];
    std::uint32_t const hint = found.row_hint;
    if (hint < m_roots.size() && m_roots[hint] == id)
        return hint;
    std::uint32_t const row = m_roots.indexOf(id);
    if (row != Buffer<UUID>::npos)
        found.row_hint = row;
    return row;
}

std::uint32_t QTModelManagerView::recordPosition(UUID const& id) const
{
    auto const found = m_cache.find(id);
    return found == m_cache.end() ? Buffer<UUID>::npos : found->second;
}

// Finds the position behind a row without making an index. Unlike recordAt, it does not follow an
// id to a newer record: a position whose record is empty gives npos.
std::uint32_t QTModelManagerView::rowPosition(std::uint32_t row, QModelIndex const& parent) const
{
    if (!parent.isValid())
        return row < m_roots.size() ? recordPosition(m_roots[row]) : Buffer<UUID>::npos;
    ModelCache const* parent_record = recordAt(parent.internalId());
    if (parent_record == nullptr || row >= parent_record->children.size())
        return Buffer<UUID>::npos;
    std::uint32_t const position = parent_record->children[row];
    return m_records[position].stored ? position : Buffer<UUID>::npos;
}

bool QTModelManagerView::hasCached(UUID const& id) const
{
    return m_cache.find(id) != m_cache.end();
}

// Climbs to the topmost cached ancestor and asks whether that one is a root row. An active project
// that is cached but not listed in m_roots makes everything below it unreachable.
bool QTModelManagerView::isReachable(ModelCache const& start) const
{
    ModelCache const* current = &start;
    // The chain is at most as long as the cache is large; the bound guards against a cycle of stale records.
    for (std::size_t steps = 0; steps <= m_cache.size(); ++steps)
    {
        ModelCache const* parent_record = parentRecord(*current);
        if (parent_record == nullptr)
            return rootRow(*current) != Buffer<UUID>::npos;
        current = parent_record;
    }
    return false;
}

bool QTModelManagerView::isReachable(UUID const& id) const
{
    ModelCache const* found = record(id);
    return found != nullptr && isReachable(*found);
}

QModelIndex QTModelManagerView::getIndex(UUID const& id) const
{
    if (id == UUID())
        return {};
    ModelCache const* found = record(id);
    if (found == nullptr)
        return {};
    return indexOf(*found);
}

// Works out the row from the record: among the roots if no parent is cached, else among the
// parent's children. An invalid index means the object is cached but has no row.
QModelIndex QTModelManagerView::indexOf(ModelCache const& found) const
{
    if (found.index >= m_ids.size())
        return {};
    UUID const& id = m_ids[found.index];
    std::uint32_t row = Buffer<UUID>::npos;
    ModelCache const* parent_record = parentRecord(found);
    if (parent_record == nullptr)
    {
        row = rootRow(found);
    }
    else
    {
        // A parent that is cached but no row itself (the active project) has no rows below it either.
        if (!isReachable(*parent_record))
            return {};
        Buffer<std::uint32_t> const& siblings = parent_record->children;
        std::uint32_t const hint = found.row_hint;
        // The hint is right if the sibling at that row has the same id. Otherwise the siblings are
        // searched and the row found is remembered, so the next call is quick again.
        if (hint < siblings.size() && m_ids[siblings[hint]] == id)
        {
            row = hint;
        }
        else
        {
            for (std::uint32_t i = 0; i < siblings.size(); ++i)
            {
                if (m_ids[siblings[i]] == id)
                {
                    row = i;
                    found.row_hint = i;
                    break;
                }
            }
        }
    }
    if (row == Buffer<UUID>::npos)
        return {};
    // The internal id is a position and not a pointer, so an index kept after a drop still leads
    // to the id through m_ids.
    return createIndex(static_cast<int>(row), 0, static_cast<quintptr>(found.index));
}

QModelIndex QTModelManagerView::getIndex(Model const& model) const
{
    return getIndex(model.uuid());
}

// Reads the id table alone, so it still names an object whose record has been dropped.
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
    // For a child the row goes to the scene's own child list, not to the cached one.
    if (parent.isValid())
    {
        Model const parent_model = m_manager->model(getID(parent), false);
        // getChild answers a row past the child count with an empty model itself.
        return parent_model.isValid() ? parent_model.getChild(row) : Model();
    }
    if (row >= m_roots.size())
        return {};
    return m_manager->model(m_roots[row], false);
}

QIcon::Mode QTModelManagerView::iconMode(QModelIndex const& index) const
{
    ModelCache const* found = index.isValid() ? recordAt(index.internalId()) : nullptr;
    if (found == nullptr)
        return QIcon::Normal;
    return found->tree_visible && found->visible ? QIcon::Normal : QIcon::Disabled;
}

// --- Item model ------------------------------------------------------------------------------------------

QModelIndex QTModelManagerView::index(int row, int /*column*/, QModelIndex const& parent) const
{
    // Checked before the casts below, which would turn -1 into 4294967295.
    if (row < 0)
        return {};
    ModelCache const* child_record = nullptr;
    if (parent.isValid())
    {
        ModelCache const* parent_record = recordAt(parent.internalId());
        if (parent_record == nullptr)
            return {};
        child_record = childRecord(*parent_record, static_cast<std::uint32_t>(row));
    }
    else
    {
        if (static_cast<std::uint32_t>(row) >= m_roots.size())
            return {};
        child_record = record(m_roots[static_cast<std::uint32_t>(row)]);
    }
    if (child_record == nullptr || child_record->index >= m_ids.size())
        return {};
    // Views usually ask for an index and then for its parent or neighbours; noting the row here
    // spares indexOf the search.
    child_record->row_hint = static_cast<std::uint32_t>(row);
    return createIndex(row, 0, static_cast<quintptr>(child_record->index));
}

QModelIndex QTModelManagerView::parent(QModelIndex const& index) const
{
    if (!index.isValid())
        return {};
    ModelCache const* found = recordAt(index.internalId());
    if (found == nullptr)
        return {};
    ModelCache const* parent_record = parentRecord(*found);
    if (parent_record == nullptr)
        return {};
    // If the parent is cached but is no row, indexOf gives an invalid index, which Qt reads as top
    // level.
    return indexOf(*parent_record);
}

int QTModelManagerView::rowCount(QModelIndex const& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_roots.size());
    ModelCache const* found = recordAt(parent.internalId());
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
    ModelCache const* found = recordAt(index.internalId());
    if (found == nullptr)
        return {};
    return data(*found, role);
}

// Looks for the icon in three steps: the one used last, the m_icons store, then the icon manager,
// which blocks until it answers. Mode and colour belong to the key because the same name gives
// different pictures for hidden and tinted rows.
QVariant QTModelManagerView::icon(ModelCache const& record) const
{
    QIcon::Mode const mode = record.tree_visible && record.visible ? QIcon::Normal : QIcon::Disabled;
    // Rows in a row mostly share the icon, tint and mode of the one before.
    if (m_last_icon.has_value() && m_last_icon->mode == mode && m_last_icon->color == record.color &&
        (record.icon.isEmpty() ? m_last_icon_default : m_last_icon->name == record.icon))
        return m_last_icon_value;
    IconKey key{record.icon.isEmpty() ? String("model") : record.icon, record.color, mode};
    auto const found = m_icons.find(key);
    if (found != m_icons.end())
    {
        m_last_icon_value = found->second;
        // Remembers that the name came from an empty one, so the next record without an icon name
        // matches without building a key.
        m_last_icon_default = record.icon.isEmpty();
        // The key is moved from last, once the search is done with it.
        m_last_icon = std::move(key);
        return m_last_icon_value;
    }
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
    return data(*found, role);
}

QVariant QTModelManagerView::data(ModelCache const& found, int role) const
{
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return found.name;
    case Qt::DecorationRole:
        return icon(found);
    case Qt::ToolTipRole:
        return found.tooltip;
    case Qt::FontRole:
        return QApplication::font();
    case Qt::BackgroundRole:
    {
        // An empty answer leaves the background to the view; selected objects get a see-through
        // tint, with alpha 70 of 255.
        if (!found.selected)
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
    // Without an active project there is no header to show. Section and orientation play no part,
    // as the model has one column.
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

// Renames through a command instead of writing the cached name; the record takes the new name when
// modelUpdatedSlot reads the object again.
bool QTModelManagerView::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    UUID const id = getID(index);
    {
        // The guard covers just this check and is gone before the command runs, so the command
        // does not start under a read lock held here.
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

// Switches m_project and drops the old project's record if it was cached without being a row. The
// new project need not be cached.
void QTModelManagerView::replaceStoredProject(UUID const& id)
{
    // The record of a project that is a row stays: dropping it would leave a counted row without an index.
    if (m_project != UUID() && !isReachable(m_project))
        dropRecord(m_project);
    m_project = id;
    emitHeaderChanged();
}

void QTModelManagerView::addModel(UUID const& id)
{
    modelAdded(Buffer<UUID>{id});
}

// Works in two passes, since Qt must be told the row range before rows are added. The first sorts
// the ids into new roots and new children per cached parent; the second announces and stores them.
// Objects with neither a cached ancestor nor an accepted root above them get no row.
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
            // What the program keeps for its own use (the edit grips, capture views) is no object of the user's.
            if (added.isApplicationOwned())
                continue;
            if (!m_is_root_filter || m_is_root_filter(added))
                new_roots.add(id);
            continue;
        }
        // Climbs until the branch meets the known tree. With P cached and both A (below P) and A1
        // (below A) added, each climb ends at A below P; A is listed once, and storing it brings
        // in A1.
        Model current = added;
        while (true)
        {
            Model const parent = current.getParent();
            if (!parent.isValid())
                break;
            UUID const parent_id = parent.uuid();
            // Storing that root will cache its whole subtree, this object included.
            if (new_roots.contains(parent_id))
                break;
            if (hasCached(parent_id))
            {
                auto found = new_children.find(parent_id);
                if (found == new_children.end())
                {
                    // Keeps the parents in the order they were met, each one once, for the second
                    // pass.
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
        // The range includes both ends: with three roots and two new ones, rows 3 to 4 are
        // announced. Qt needs this call before m_roots grows.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(new_roots.size()) - 1);
        bool header_changed = false;
        UUID const active = m_manager->activeProject();
        for (UUID const& id : new_roots)
        {
            m_roots.add(id);
            if (!hasCached(id))
            {
                Model const root = m_manager->model(id, false);
                Model const parent = root.getParent();
                storeRecord(root, id, parent.isValid() ? parent.uuid() : UUID(), true);
            }
            if (id == active && id != m_project)
            {
                // The former project's record goes unless it is a root row, which must keep its
                // record.
                if (m_project != UUID() && !m_roots.contains(m_project))
                    dropRecord(m_project);
                m_project = id;
                header_changed = true;
            }
        }
        endInsertRows();
        // Sent after endInsertRows, so no listener sees the header change in the middle of an
        // insertion.
        if (header_changed)
            emitHeaderChanged();
    }

    for (UUID const& parent_id : parents)
    {
        // A parent found in the first pass may be gone by now, for example as the former project
        // dropped above.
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
        // New children go behind the present ones: with four children and two listed, rows 4 to 5
        // are announced. Each listed id must then add exactly one position, whatever the scene
        // says about it.
        if (announce)
            beginInsertRows(parent_index, static_cast<int>(count), static_cast<int>(count + listed.size()) - 1);
        Buffer<std::uint32_t> positions;
        for (UUID const& child_id : listed)
        {
            Model const child = m_manager->model(child_id, false);
            auto const cached = m_cache.find(child_id);
            if (cached != m_cache.end())
            {
                positions.add(cached->second);
            }
            else if (child.isValid())
            {
                positions.add(storeRecord(child, child_id, parent_id, shown));
            }
            else
            {
                // A counted row without a record: its position names the id and nothing else.
                positions.add(m_ids.size());
                m_ids.add(child_id);
                m_records.emplace_back();
            }
        }
        ModelCache* parent_record = record(parent_id);
        for (std::uint32_t const position : positions)
        {
            // The size before the addition is the row the child is about to get: 4 for the first
            // new child of a parent with four.
            m_records[position].row_hint = parent_record->children.size();
            m_records[position].parent_hint = parent_record->index;
            parent_record->children.add(position);
        }
        if (announce)
            endInsertRows();
    }
}

void QTModelManagerView::recursiveCacheRemove(UUID const& id)
{
    ModelCache const* found = record(id);
    if (found == nullptr)
        return;
    // The ids are copied first because dropRecord empties the child list. Root rows and the
    // parent's list are not touched here, so the caller has to take the object out of them.
    Buffer<UUID> const children = childIDs(*found);
    for (UUID const& child : children)
        recursiveCacheRemove(child);
    dropRecord(id);
}

// Deleted objects can lie anywhere in the tree, so the change is announced as one reset instead of
// row by row. Views lose their indexes even if none of the ids was cached.
void QTModelManagerView::modelDeleted(Buffer<UUID> ids)
{
    beginResetModel();
    bool header_changed = false;
    for (UUID const& id : ids)
    {
        ModelCache const* found = record(id);
        // Also reached when an ancestor earlier in the list has already taken this object's record
        // with it.
        if (found == nullptr)
            continue;
        if (id == m_project)
        {
            dropRecord(id);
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
        ModelCache* parent_record = record(found->parent);
        if (parent_record == nullptr)
        {
            recursiveCacheRemove(id);
            continue;
        }
        Buffer<std::uint32_t>& siblings = parent_record->children;
        for (std::uint32_t i = 0; i < siblings.size(); ++i)
        {
            if (m_ids[siblings[i]] == id)
            {
                // The position leaves the parent's list before the subtree is dropped, so rowCount
                // no longer counts a row without a record.
                siblings.removeAt(i);
                recursiveCacheRemove(id);
                break;
            }
        }
    }
    endResetModel();
    if (header_changed)
        emitHeaderChanged();
}

// Passes a change of visibility down the subtree. It stops where the flag already has the wanted
// value, since everything below follows from it.
void QTModelManagerView::updateModel3DVisible(UUID const& id, bool tree_visible)
{
    ModelCache* found = record(id);
    if (found == nullptr || found->tree_visible == tree_visible)
        return;
    // Set before the signal, because a view may ask for the icon while dataChanged is being sent.
    found->tree_visible = tree_visible;
    bool const own_visible = found->visible;
    Buffer<UUID> const children = childIDs(*found);
    QModelIndex const at = indexOf(*found);
    if (at.isValid())
        emit dataChanged(at, at, {Qt::DecorationRole});
    // A hidden object's subtree already counts as hidden and keeps its flags.
    if (!own_visible)
        return;
    for (UUID const& child : children)
        updateModel3DVisible(child, tree_visible);
}

// Reads each object afresh, compares it with the stored record and reports just the roles that
// changed. A different child list is not patched but answered with a reset.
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
        ModelCache fresh;
        {
            Model const parent = updated.getParent();
            // The visibility passed here is a placeholder: tree_visible of the fresh record is not
            // copied, and the stored record keeps its own.
            fillRecord(fresh, updated, id, parent.isValid() ? parent.uuid() : UUID(), true);
        }
        QList<int> roles;
        ModelCache* kept = record(id);
        if (kept == nullptr)
            continue;
        if (fresh.visible != kept->visible || fresh.icon != kept->icon || !(fresh.color == kept->color))
        {
            kept->icon = fresh.icon;
            kept->color = fresh.color;
            if (fresh.visible != kept->visible)
            {
                kept->visible = fresh.visible;
                bool const shown = kept->tree_visible && kept->visible;
                // Hiding a group makes its children count as hidden too, though their own visible
                // flag stays, so showing the group again restores each child's former state.
                Buffer<UUID> const children = childIDs(*kept);
                for (UUID const& child : children)
                    updateModel3DVisible(child, shown);
                kept = record(id);
            }
            roles.append(Qt::DecorationRole);
        }
        // Compared by id, as a position can change when an object is dropped and cached again. The
        // reset rereads the whole scene, so the remaining ids need no work of their own.
        if (!(childIDs(fresh) == childIDs(*kept)))
        {
            resetRows(Buffer<UUID>(m_roots), true);
            return;
        }
        if (fresh.name != kept->name)
        {
            kept->name = fresh.name;
            roles.append(Qt::DisplayRole);
            roles.append(Qt::EditRole);
        }
        if (fresh.tooltip != kept->tooltip)
        {
            kept->tooltip = fresh.tooltip;
            roles.append(Qt::ToolTipRole);
        }
        if (fresh.selected != kept->selected)
        {
            kept->selected = fresh.selected;
            roles.append(Qt::BackgroundRole);
        }
        if (id == m_project)
            continue;
        // The updated object has become the active project without m_project knowing yet, so it is
        // taken over here.
        if (id == m_manager->activeProject())
        {
            replaceStoredProject(id);
            continue;
        }
        if (roles.isEmpty())
            continue;
        QModelIndex const at = indexOf(*kept);
        if (at.isValid())
            emit dataChanged(at, at, roles);
    }
}

void QTModelManagerView::objectSelected(Buffer<UUID> ids, bool selected)
{
    for (UUID const& id : ids)
    {
        ModelCache* found = record(id);
        if (found == nullptr || found->selected == selected)
            continue;
        found->selected = selected;
        QModelIndex const at = indexOf(*found);
        // An empty role list tells Qt that any role may have changed.
        if (at.isValid())
            emit dataChanged(at, at, {});
    }
}

void QTModelManagerView::topLevelChanged(Buffer<UUID> ids)
{
    // The order matters: modelAdded skips ids that are cached, so the objects must be dropped
    // before they can be placed again under their new parent or as roots.
    modelDeleted(Buffer<UUID>(ids));
    modelAdded(Buffer<UUID>(ids));
}

void QTModelManagerView::clearAll()
{
    // Without rows the range below would be 0 to -1, which Qt does not accept.
    if (m_roots.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(m_roots.size()) - 1);
    m_cache.clear();
    // The id table keeps its positions for the indexes handed out; their records are empty now.
    for (ModelCache& emptied : m_records)
        emptied = ModelCache();
    m_roots.clear();
    endRemoveRows();
}

void QTModelManagerView::projectChanged(UUID id)
{
    // Keeps the header from being announced again when the same project is reported twice.
    if (id == m_project)
        return;
    replaceStoredProject(id);
}

// Asks views to repaint an object's row without rereading the object; updating the record is the
// work of modelUpdatedSlot.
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
