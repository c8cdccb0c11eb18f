/*
 * Decides which rows of the scene's item model a tree shows, in what order and with which check
 * boxes. Qt calls filterAcceptsRow and lessThan, which resolve source rows to models under the
 * read lock and answer from memos indexed by the source's positions; a new position generation
 * empties those memos. The source's dataChanged, the manager's update signal and the setters drop
 * the answers they make stale. Check states sit apart in a map by id, where a missing entry counts
 * as unchecked. Changing them works downwards through the shown subtree first, then upwards, with
 * each ancestor recomputed from its shown children.
 */
#include "KALTO/SceneTree/ProxyModelViewFilter.h"

#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Lookup/DesignObjectSorter.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QSize>
#include <QStyle>
#include <algorithm>
#include <unordered_map>

namespace KALTO
{
namespace
{
QString ProxyQString(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

// Geometry callback for walks that act on models alone: it keeps the walk going, so the model
// callback decides what is skipped.
ModelIterator::ParseResult ProxyNoGeometryWork(Model const&, Geometry const&)
{
    return ModelIterator::parse_children;
}

/// The nearest object from the model towards the root (the model first) that trees list.
Model ProxyNearestListed(Model const& model)
{
    // The test is the model's own flag; the proxy's visible filter plays no part. An invalid
    // model, or a chain with nothing listed, gives an empty model, so callers have to check
    // isValid().
    for (Model current = model; current.isValid(); current = current.getParent())
    {
        if (current.isTreeVisible())
            return current;
    }
    return {};
}
} // namespace

ProxyModelViewFilter::ProxyModelViewFilter(QTModelManager* manager, QObject* parent) : QSortFilterProxyModel(parent)
{
    setup(manager->modelManagerView());
}

ProxyModelViewFilter::ProxyModelViewFilter(QTModelManagerView* view, QObject* parent) : QSortFilterProxyModel(parent)
{
    setup(view);
}

ProxyModelViewFilter::~ProxyModelViewFilter() = default;

// Shared by both constructors. The view and its manager are kept as plain pointers and used
// without a null test, so both must exist and outlive the proxy's calls into them.
void ProxyModelViewFilter::setup(QTModelManagerView* view)
{
    m_view = view;
    m_manager = view->manager();
    m_check_states.max_load_factor(0.5f);
    m_tree_visible.max_load_factor(0.5f);
    // Editing starts switched off in one widget mode and on in the others; setAllowEdits can
    // change it later.
    m_allow_edits = WidgetOptions::widget_mode.value.get() != WidgetMode(2);
    setDynamicSortFilter(true);
    // Connected before the base connects itself, so that a changed row's sort name is gone when it re-sorts.
    connect(view, &QAbstractItemModel::dataChanged, this, &ProxyModelViewFilter::sourceDataChanged);
    setSourceModel(view);
    // With an automatic connection, an update signalled from another thread is queued to this
    // object's thread, so the memos are not changed from outside it.
    connect(m_manager, &QTModelManager::onObjectUpdatedSignal, this, &ProxyModelViewFilter::modelUpdatedSlot,
            Qt::AutoConnection);
}

// --- Switches --------------------------------------------------------------------------------------------

void ProxyModelViewFilter::switchLayout(bool& member, bool value)
{
    // A switch changes what flags(), data() or iconMode() answer but moves no row. Wrapping the
    // write in a layout change makes attached views read everything again, and they see the new
    // value because it is stored before layoutChanged goes out.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    member = value;
    emit layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

void ProxyModelViewFilter::setAllowSelections(bool allow)
{
    switchLayout(m_allow_selections, allow);
}

void ProxyModelViewFilter::setAllowEdits(bool allow)
{
    switchLayout(m_allow_edits, allow);
}

void ProxyModelViewFilter::setGreyHidden(bool grey)
{
    switchLayout(m_grey_hidden, grey);
}

void ProxyModelViewFilter::setShowSelected(bool show)
{
    switchLayout(m_show_selected, show);
}

// An empty title together with an empty icon brings the source's own header back, since headerData
// tests for exactly that pair.
void ProxyModelViewFilter::setCustomHeader(TranslatedString const& title, String const& icon)
{
    m_header_title = title;
    m_header_icon = icon;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

// --- Filters and roots -----------------------------------------------------------------------------------

void ProxyModelViewFilter::setVisibleFilter(std::function<bool(Model const&)> const& filter)
{
    // The memos hold verdicts of the former filter and invalidateFilter makes the base ask
    // filterAcceptsRow again, so they have to be emptied first. An empty function is allowed and
    // means no condition beyond being listed in trees.
    clearMemos();
    m_visible_filter = filter;
    invalidateFilter();
}

void ProxyModelViewFilter::setIsRootFilter(std::function<bool(Model const&)> const& filter)
{
    // Emptied before the view is told, so that rows it reports anew are not judged by old answers.
    // The check states stay, unlike in setRootModels.
    clearMemos();
    m_view->setIsRootFilter(filter);
}

void ProxyModelViewFilter::setRootModels(Buffer<UUID> const& roots)
{
    m_view->setRootModels(roots);
    // States are kept by id and would otherwise carry over to objects that are also reachable from
    // the new roots.
    m_check_states.clear();
    clearMemos();
}

// Hides the base class's function of the same name, which is not virtual: a call through a
// QSortFilterProxyModel pointer would leave the memos filled and filter with old answers.
void ProxyModelViewFilter::invalidate()
{
    clearMemos();
    invalidateFilter();
}

void ProxyModelViewFilter::refreshAll()
{
    m_view->refreshAll();
    // Cleared after the view has refreshed, so that answers remembered during the refresh go as
    // well.
    clearMemos();
    invalidateFilter();
}

void ProxyModelViewFilter::modelUpdatedSlot(Buffer<UUID> const& updated_ids)
{
    bool removed = false;
    for (UUID const& id : updated_ids)
    {
        // The erase stands left of the || so that it runs for every id; the other way round, ids
        // after the first hit would keep their old answer.
        removed = m_tree_visible.erase(id) > 0 || removed;
        std::uint32_t const position = m_view->recordPosition(id);
        // Names stored under an older generation belong to other positions, so resetting one here
        // would hit the wrong object. sortName drops that whole list at its next use.
        if (position < m_sort_names.size() && m_sort_names_generation == m_view->positionsGeneration())
            m_sort_names[position].reset();
        std::int8_t* const remembered = rowMemo(position);
        if (remembered != nullptr && *remembered >= 0)
        {
            *remembered = -1;
            removed = true;
        }
    }
    // Rows are filtered again only if an answer already given was dropped and a custom filter
    // exists whose verdict may differ for the updated object.
    if (removed && m_visible_filter)
        invalidateFilter();
}

// The generation numbers can stay as they are: empty lists are right for any generation and grow
// again on demand.
void ProxyModelViewFilter::clearMemos()
{
    m_tree_visible.clear();
    m_tree_visible_rows.clear();
    m_sort_names.clear();
}

void ProxyModelViewFilter::sourceDataChanged(QModelIndex const& top_left, QModelIndex const& bottom_right,
                                             QList<int> const& roles)
{
    if (m_sort_names.empty() || !top_left.isValid() || !bottom_right.isValid())
        return;
    // By Qt's convention an empty role list means that any role may have changed, so it counts as
    // a possible name change.
    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
        return;
    QModelIndex const parent_index = top_left.parent();
    // A reported block lies under one parent, so the parent index is taken once. The internal id
    // of a source index is its position in the id table; a position past the end of the list has
    // no remembered name to drop.
    for (int row = top_left.row(); row <= bottom_right.row(); ++row)
    {
        QModelIndex const at = m_view->index(row, 0, parent_index);
        if (at.isValid() && at.internalId() < m_sort_names.size())
            m_sort_names[static_cast<std::size_t>(at.internalId())].reset();
    }
}

// The pointer holds until the list grows or is cleared, or the entry is reset, so use it at once
// and do not store it.
String const* ProxyModelViewFilter::sortName(QModelIndex const& source, Model const& model) const
{
    if (m_sort_names_generation != m_view->positionsGeneration())
    {
        m_sort_names.clear();
        m_sort_names_generation = m_view->positionsGeneration();
    }
    if (!source.isValid() || source.internalId() >= m_view->positionCount())
        return nullptr;
    // Sized for every position at once, so that a name handed out stays where it is while the other is read.
    if (m_sort_names.size() < m_view->positionCount())
        m_sort_names.resize(m_view->positionCount());
    // A reset entry keeps its slot, so one renamed object costs one displayName() call at the next
    // comparison and leaves the other names alone.
    std::optional<String>& remembered = m_sort_names[static_cast<std::size_t>(source.internalId())];
    if (!remembered.has_value())
        remembered = model.displayName();
    return &*remembered;
}

// Each slot holds -1 for unknown, 0 for not shown and 1 for shown. The pointer leads into the
// vector and is good only until that grows or is cleared.
std::int8_t* ProxyModelViewFilter::rowMemo(std::uint32_t position) const
{
    if (m_tree_visible_generation != m_view->positionsGeneration())
    {
        // The source's positions name other objects now.
        m_tree_visible_rows.clear();
        m_tree_visible_generation = m_view->positionsGeneration();
    }
    if (position == Buffer<UUID>::npos || position >= m_view->positionCount())
        return nullptr;
    // Grows to the full position count in one step and keeps earlier answers. With 100 positions
    // and 40 slots, position 57 enlarges the list to 100 with -1 in the new slots; a later call
    // for position 80 needs no growth.
    if (position >= m_tree_visible_rows.size())
        m_tree_visible_rows.resize(m_view->positionCount(), std::int8_t(-1));
    return &m_tree_visible_rows[position];
}

bool ProxyModelViewFilter::isTreeVisible(Model const& model) const
{
    if (!model.isValid())
        return false;
    UUID const id = model.uuid();
    return isTreeVisible(model, id, m_view->recordPosition(id));
}

bool ProxyModelViewFilter::isTreeVisible(Model const& model, UUID const& id, std::uint32_t position) const
{
    // The model's own flag is tested first, so the custom filter is asked only about listed
    // objects, and only while the slot still says -1.
    if (std::int8_t* const remembered = rowMemo(position))
    {
        if (*remembered < 0)
            *remembered = model.isTreeVisible() && (!m_visible_filter || m_visible_filter(model)) ? 1 : 0;
        return *remembered == 1;
    }
    // Objects without a record in the source have no slot and are remembered by id;
    // modelUpdatedSlot erases that entry when the object is updated.
    auto const found = m_tree_visible.find(id);
    if (found != m_tree_visible.end())
        return found->second;
    bool const visible = model.isTreeVisible() && (!m_visible_filter || m_visible_filter(model));
    m_tree_visible.insert_or_assign(id, visible);
    return visible;
}

// --- Objects and indexes ---------------------------------------------------------------------------------

QTModelManager* ProxyModelViewFilter::manager() const
{
    return m_view->manager();
}

UUID ProxyModelViewFilter::getID(QModelIndex const& index) const
{
    if (!index.isValid())
        return {};
    return m_view->getID(mapToSource(index));
}

Model ProxyModelViewFilter::model(QModelIndex const& index) const
{
    return m_view->model(mapToSource(index));
}

QModelIndex ProxyModelViewFilter::getIndex(Model const& model) const
{
    return getIndex(model.uuid());
}

QModelIndex ProxyModelViewFilter::getIndex(UUID const& id) const
{
    QModelIndex const mapped = mapFromSource(m_view->getIndex(id));
    // Qt maps a row below a filtered-out parent to an index that no row of the proxy holds: such an object
    // has no row here.
    for (QModelIndex at = mapped; at.isValid(); at = at.parent())
    {
        // Every level up to the top is checked: the row must lie within the parent's row count,
        // and asking the proxy for that place must give the same index back. One failing ancestor
        // rejects the whole index.
        QModelIndex const parent_index = at.parent();
        if (at.row() >= rowCount(parent_index) || index(at.row(), 0, parent_index) != at)
            return {};
    }
    return mapped;
}

// Asks the source, not the proxy: the filter is not consulted, so true here does not promise a
// valid getIndex().
bool ProxyModelViewFilter::hasIndex(UUID const& id) const
{
    return m_view->hasCached(id);
}

QIcon::Mode ProxyModelViewFilter::iconMode(QModelIndex const& index) const
{
    if (!m_grey_hidden)
        return QIcon::Normal;
    return m_view->iconMode(mapToSource(index));
}

// --- Check states ----------------------------------------------------------------------------------------

Qt::CheckState ProxyModelViewFilter::checkState(Model const& model) const
{
    auto const found = m_check_states.find(model.uuid());
    return found == m_check_states.end() ? Qt::Unchecked : found->second;
}

// Neither children nor ancestors follow, so the caller has to keep them consistent:
// setCheckStateBelow trusts an object's state to hold for its subtree, and getSelectedModelRoots
// does not look below an unchecked object.
void ProxyModelViewFilter::setCheckState(Model const& model, Qt::CheckState state)
{
    m_check_states.insert_or_assign(model.uuid(), state);
}

void ProxyModelViewFilter::clearCheckStates()
{
    m_check_states.clear();
}

void ProxyModelViewFilter::emitCheckChanged(Model const& model)
{
    // An object without a row (filtered out, or above the roots) keeps its state without a signal.
    QModelIndex const at = getIndex(model);
    if (at.isValid())
        emit dataChanged(at, at, {Qt::CheckStateRole});
}

void ProxyModelViewFilter::storeCheckState(Model const& model, Qt::CheckState state)
{
    m_check_states.insert_or_assign(model.uuid(), state);
    emitCheckChanged(model);
}

// Children checked, checked and unchecked give partially checked; all checked give checked.
// Without a shown child there is nothing to derive from and the fallback is taken. The result is
// filled in even when false is returned.
bool ProxyModelViewFilter::autosetCheckState(Model const& model, Qt::CheckState fallback, Qt::CheckState& result)
{
    bool any = false;
    bool checked = false;
    bool unchecked = false;
    bool partial = false;
    for (Model const& child : model.getChildren())
    {
        if (!isTreeVisible(child))
            continue;
        any = true;
        Qt::CheckState const state = checkState(child);
        if (state == Qt::PartiallyChecked)
            partial = true;
        else if (state == Qt::Checked)
            checked = true;
        else
            unchecked = true;
        // Further children cannot change the outcome once one is partial or both kinds have been
        // seen.
        if (partial || (checked && unchecked))
            break;
    }
    if (!any)
        result = fallback;
    else if (partial || (checked && unchecked))
        result = Qt::PartiallyChecked;
    else
        result = checked ? Qt::Checked : Qt::Unchecked;

    // A missing entry equals unchecked, so computing unchecked for an object never stored is no
    // change and sends no signal.
    auto const found = m_check_states.find(model.uuid());
    if (found == m_check_states.end() ? result == Qt::Unchecked : found->second == result)
        return false;
    storeCheckState(model, result);
    return true;
}

void ProxyModelViewFilter::setCheckStateRecursive(Model const& model, Qt::CheckState state)
{
    if (!model.isValid())
        return;
    // Several callers already hold this lock when they get here, so it must allow the same thread
    // to take it again.
    RLock const guard = m_manager->readLock();
    if (!setCheckStateBelow(model, state))
        return;
    Qt::CheckState fallback = state;
    // Climbs only as long as states change: an ancestor that kept its state gives the ones above
    // it nothing new to read. Each computed state becomes the fallback for the next ancestor, for
    // the case that it has no shown children.
    for (Model ancestor = model.getParent(); ancestor.isValid(); ancestor = ancestor.getParent())
    {
        Qt::CheckState computed = fallback;
        if (!autosetCheckState(ancestor, fallback, computed))
            break;
        fallback = computed;
    }
}

bool ProxyModelViewFilter::setCheckStateBelow(Model const& model, Qt::CheckState state)
{
    // An object that already has the state ends the call without a look at its subtree, which is
    // taken to agree with it.
    auto const found = m_check_states.find(model.uuid());
    if (found == m_check_states.end() ? state == Qt::Unchecked : found->second == state)
        return false;
    // Partial describes a mix of children and cannot be handed down, so it is stored on the object
    // alone.
    if (state == Qt::PartiallyChecked)
    {
        storeCheckState(model, state);
        return true;
    }
    BasicModelIterator walk(&ProxyNoGeometryWork);
    walk.setModelCallback(
        [&](Model const& visited)
        {
            // A row that is not shown hides everything below it, so its whole subtree keeps its
            // states.
            if (!isTreeVisible(visited))
                return ModelIterator::skip_children;
            storeCheckState(visited, state);
            return ModelIterator::parse_children;
        });
    walk.parseAll(model);
    return true;
}

void ProxyModelViewFilter::updateCheckedAncestors(std::vector<std::pair<Model, Qt::CheckState>> const& changed)
{
    struct Pending
    {
        Model model;
        std::size_t depth = 0;
        Qt::CheckState fallback = Qt::Unchecked;
    };
    std::unordered_map<UUID, std::size_t> at;
    std::vector<Pending> pending;
    for (auto const& [model, state] : changed)
    {
        // Counts the ancestors first, so that each can be given its distance from the top: with
        // three ancestors the parent gets 3, the next 2 and the topmost 1.
        std::size_t depth = 0;
        for (Model above = model.getParent(); above.isValid(); above = above.getParent())
            ++depth;
        Qt::CheckState fallback = state;
        for (Model above = model.getParent(); above.isValid(); above = above.getParent())
        {
            // Its own ancestors were listed with it.
            if (!at.emplace(above.uuid(), pending.size()).second)
                break;
            // The map stores this entry's place in the list, so entries must not be moved or
            // removed afterwards.
            pending.push_back(Pending{above, depth--, fallback});
        }
    }
    // Sorts indices instead of the entries, because the map refers to entries by place. Deepest
    // first means that an ancestor is computed after all listed ancestors below it are final.
    std::vector<std::size_t> order(pending.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&pending](std::size_t a, std::size_t b) { return pending[a].depth > pending[b].depth; });
    for (std::size_t const i : order)
    {
        Qt::CheckState computed = pending[i].fallback;
        // The return value is left aside: an unchanged ancestor must not end the pass, since those
        // above it may have other changed children.
        autosetCheckState(pending[i].model, pending[i].fallback, computed);
        Model const parent = pending[i].model.getParent();
        if (!parent.isValid())
            continue;
        // Hands the computed state up as the parent's fallback, replacing the one taken from the
        // first object that listed it.
        auto const found = at.find(parent.uuid());
        if (found != at.end())
            pending[found->second].fallback = computed;
    }
}

// Keeps the order of the view's root list and leaves out ids that no longer lead to a valid
// object.
Buffer<Model> ProxyModelViewFilter::existingRoots() const
{
    Buffer<Model> roots;
    Buffer<UUID> const ids = m_view->rootModels();
    for (UUID const& id : ids)
    {
        Model const root = m_manager->modelOrLayer(id, false);
        if (root.isValid())
            roots.add(root);
    }
    return roots;
}

void ProxyModelViewFilter::setCheckStateAll(Qt::CheckState state)
{
    RLock const guard = m_manager->readLock();
    for (Model const& root : existingRoots())
        setCheckStateRecursive(root, state);
}

void ProxyModelViewFilter::setCheckStateAll(GeometryType type, Qt::CheckState state)
{
    RLock const guard = m_manager->readLock();
    // Acts when a geometry of the wanted type is met and checks the model it was reported with,
    // subtree included. The walk goes on below, where objects that already have the state return
    // early.
    BasicModelIterator walk(
        [&](Model const& model, Geometry const& geometry)
        {
            if (geometry.getGeometryType() == type)
                setCheckStateRecursive(model, state);
            return ModelIterator::parse_children;
        });
    walk.setModelFilter([this](Model const& model) { return isTreeVisible(model); });
    for (Model const& root : existingRoots())
    {
        if (isTreeVisible(root))
            walk.parseAll(root);
    }
}

void ProxyModelViewFilter::setCheckStateAll(String const& type, GeometryType geometry_type, Qt::CheckState state)
{
    RLock const guard = m_manager->readLock();
    BasicModelIterator walk(
        [&](Model const& model, Geometry const& geometry)
        {
            if (geometry.getGeometryType() != geometry_type)
                return ModelIterator::parse_children;
            Model const target = ProxyNearestListed(model);
            bool typed = false;
            // The type may sit on the object itself or on any ancestor: a body inside a group of
            // the wanted type counts as well.
            for (Model current = model; current.isValid() && !typed; current = current.getParent())
                typed = current.isOfType(type);
            if (target.isValid() && typed)
                setCheckStateRecursive(target, state);
            return ModelIterator::parse_children;
        });
    walk.setModelFilter([this](Model const& model) { return isTreeVisible(model); });
    for (Model const& root : existingRoots())
    {
        if (isTreeVisible(root))
            walk.parseAll(root);
    }
}

// Tests each object's own type only, whereas the overload with a geometry type also accepts the
// type of an ancestor.
void ProxyModelViewFilter::setCheckStateAll(String const& type, Qt::CheckState state)
{
    setCheckStateAll([type](Model const& model) { return model.isOfType(type); }, state);
}

// The predicate runs under the read lock and also sees objects that trees do not list, since only
// the roots are tested for being shown. An accepted object that is not listed stands for its
// nearest listed ancestor.
void ProxyModelViewFilter::setCheckStateAll(std::function<bool(Model const&)> const& accept, Qt::CheckState state)
{
    RLock const guard = m_manager->readLock();
    BasicModelIterator walk(&ProxyNoGeometryWork);
    walk.setModelCallback(
        [&](Model const& model)
        {
            if (!accept(model))
                return ModelIterator::parse_children;
            Model const target = ProxyNearestListed(model);
            if (target.isValid())
                setCheckStateRecursive(target, state);
            // The state has been set on the whole shown subtree, so nothing below an accepted
            // object is offered to the predicate.
            return ModelIterator::skip_children;
        });
    for (Model const& root : existingRoots())
    {
        if (isTreeVisible(root))
            walk.parseAll(root);
    }
}

void ProxyModelViewFilter::selectAllVisible()
{
    RLock const guard = m_manager->readLock();
    for (Model const& root : existingRoots())
    {
        // The whole root is checked before hidden parts are unchecked; the other way round, this
        // call would check them again.
        setCheckStateRecursive(root, Qt::Checked);
        BasicModelIterator walk(&ProxyNoGeometryWork);
        walk.setModelCallback(
            [&](Model const& model)
            {
                if (!isTreeVisible(model))
                    return ModelIterator::skip_children;
                if (!model.getProperty<bool>(DesignProperty::HIDDEN))
                    return ModelIterator::parse_children;
                // Also recomputes the ancestors: a root with one visible and one hidden child ends
                // up partially checked.
                setCheckStateRecursive(model, Qt::Unchecked);
                emitCheckChanged(model);
                return ModelIterator::skip_children;
            });
        walk.parseAll(root);
    }
}

void ProxyModelViewFilter::setSelectedModelRoots(Buffer<UUID> const& ids, bool visible_only)
{
    RLock const guard = m_manager->readLock();
    m_check_states.clear();
    // The objects first, then each ancestor once: an ancestor worked out per object would read all its
    // children again for every one of them.
    std::vector<std::pair<Model, Qt::CheckState>> changed;
    // Objects that already had the state add no entry, so no ancestor work is done on their
    // behalf.
    auto set = [&](Model const& object, Qt::CheckState state)
    {
        if (setCheckStateBelow(object, state))
            changed.emplace_back(object, state);
    };
    for (UUID const& id : ids)
    {
        Model const object = m_manager->modelOrLayer(id, false);
        if (!object.isValid())
            continue;
        if (!visible_only)
        {
            set(object, Qt::Checked);
            continue;
        }
        // The states were just cleared, so this takes effect only if an earlier id in the list had
        // checked the object through an ancestor.
        if (!object.isVisible())
        {
            set(object, Qt::Unchecked);
            continue;
        }
        set(object, Qt::Checked);
        BasicModelIterator walk(&ProxyNoGeometryWork);
        walk.setModelCallback(
            [&](Model const& model)
            {
                if (!model.getProperty<bool>(ModelProperty::LISTED_IN_TREES))
                    return ModelIterator::skip_children;
                if (!model.getProperty<bool>(DesignProperty::HIDDEN))
                    return ModelIterator::parse_children;
                set(model, Qt::Unchecked);
                emitCheckChanged(model);
                return ModelIterator::skip_children;
            });
        // Starts at the children because the object's own visibility has been tested above. For an
        // object with children A and hidden B, the object, A and B are checked first, then B is
        // unchecked and recorded.
        for (Model const& child : object.getChildren())
            walk.parseAll(child);
    }
    // Runs after all objects have their final state. In the case of A and hidden B, B's entry
    // makes the object itself an ancestor to recompute, and it becomes partially checked.
    updateCheckedAncestors(changed);
}

Buffer<UUID> ProxyModelViewFilter::getSelectedModelRoots() const
{
    RLock const guard = m_manager->readLock();
    Buffer<UUID> result;
    for (Model const& root : existingRoots())
    {
        if (!isTreeVisible(root))
            continue;
        Qt::CheckState const state = checkState(root);
        if (state == Qt::Checked)
        {
            result.add(root.uuid());
            continue;
        }
        // An unchecked root is passed over without a walk, which relies on the ancestors having
        // followed their children.
        if (state != Qt::PartiallyChecked)
            continue;
        BasicModelIterator walk(&ProxyNoGeometryWork);
        walk.setModelCallback(
            [&](Model const& model)
            {
                if (!isTreeVisible(model))
                    return ModelIterator::skip_children;
                Qt::CheckState const visited = checkState(model);
                // Only partial objects are entered. For a partial root with A checked and B
                // partial, where B holds C checked and D unchecked, the result is A and C.
                if (visited == Qt::PartiallyChecked)
                    return ModelIterator::parse_children;
                if (visited == Qt::Checked)
                    result.add(model.uuid());
                return ModelIterator::skip_children;
            });
        walk.parseAll(root);
    }
    return result;
}

Buffer<UUID> ProxyModelViewFilter::getModelRoots() const
{
    RLock const guard = m_manager->readLock();
    Buffer<UUID> result;
    for (Model const& root : existingRoots())
    {
        if (isTreeVisible(root))
            result.add(root.uuid());
    }
    return result;
}

// --- Item model ------------------------------------------------------------------------------------------

Qt::ItemFlags ProxyModelViewFilter::flags(QModelIndex const& index) const
{
    // Rows can be selected, renamed and dragged only with edits allowed; the check box depends on
    // selections alone, so a chooser can offer boxes on rows that are otherwise fixed.
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (m_allow_selections)
        flags |= Qt::ItemIsUserCheckable;
    if (m_allow_edits)
        flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Qt allows the root at most drops.
    if (!index.isValid())
        return m_allow_edits ? Qt::ItemFlags(Qt::ItemIsDropEnabled) : Qt::ItemFlags();
    return flags;
}

QVariant ProxyModelViewFilter::data(QModelIndex const& index, int role) const
{
    if (role == Qt::BackgroundRole && !m_show_selected)
        return {};
    // Answered here without asking the source, which does not know the states. With selections off
    // the role goes to the base like any other.
    if (role == Qt::CheckStateRole && m_allow_selections)
    {
        if (!index.isValid())
            return {};
        auto const found = m_check_states.find(getID(index));
        return static_cast<int>(found == m_check_states.end() ? Qt::Unchecked : found->second);
    }
    return QSortFilterProxyModel::data(index, role);
}

bool ProxyModelViewFilter::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if (role == Qt::CheckStateRole)
    {
        if (!m_allow_selections)
            return false;
        RLock const guard = m_manager->readLock();
        Model const object = m_manager->modelOrLayer(getID(index), false);
        if (!object.isValid())
            return false;
        // 2 is the value of Qt::Checked; any other value, partial included, unchecks. True is
        // returned even if the object had the state already.
        setCheckStateRecursive(object, value.toInt() == 2 ? Qt::Checked : Qt::Unchecked);
        return true;
    }
    if (!m_allow_edits)
        return false;
    return QSortFilterProxyModel::setData(index, value, role);
}

QVariant ProxyModelViewFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    String const& title = m_header_title.translation();
    // Once either part is set, the custom header takes over: with an icon alone the display text
    // is the empty title, not the source's text.
    if (title.isEmpty() && m_header_icon.isEmpty())
        return QSortFilterProxyModel::headerData(section, orientation, role);
    switch (role)
    {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return ProxyQString(title);
    case Qt::DecorationRole:
        if (!m_header_icon.isEmpty())
            return QTIconManager::GetIconResourceBlocking(m_header_icon, QIcon::Normal);
        return QSortFilterProxyModel::headerData(section, orientation, role);
    case Qt::SizeHintRole:
    {
        QStyle const* style = QApplication::style();
        // Width 0 leaves the width to the view; the height makes room for a large icon, with 32
        // pixels when the application has no style.
        return QSize(0, style != nullptr ? style->pixelMetric(QStyle::PM_LargeIconSize) : 32);
    }
    default:
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
}

bool ProxyModelViewFilter::filterAcceptsRow(int source_row, QModelIndex const& source_parent) const
{
    if (source_row < 0)
        return false;
    RLock const guard = m_manager->readLock();
    auto const row = static_cast<std::uint32_t>(source_row);
    Model const object = m_view->model(row, source_parent);
    if (!object.isValid())
        return false;
    UUID const id = object.uuid();
    // The source's record of the row is normally the scene's object of the row; its position names the memo.
    std::uint32_t position = m_view->rowPosition(row, source_parent);
    // If the record names another object or there is none, the position is looked up by id. That
    // may still give npos, and isTreeVisible then uses the memo by id.
    if (position == Buffer<UUID>::npos || m_view->idAt(position) != id)
        position = m_view->recordPosition(id);
    return isTreeVisible(object, id, position);
}

bool ProxyModelViewFilter::lessThan(QModelIndex const& left, QModelIndex const& right) const
{
    RLock const guard = m_manager->readLock();
    Model const left_model = m_view->model(left);
    Model const right_model = m_view->model(right);
    // False in both directions makes the pair count as equal, so a row whose object is gone is not
    // ordered by name.
    if (!left_model.isValid() || !right_model.isValid())
        return false;
    // The first registered sorter that can handle the pair decides, so the order of registration
    // matters and the names are not read.
    for (DesignObjectSorter* sorter : DesignObjectSorterManager::Sorters())
    {
        if (sorter->canSort(left_model, right_model))
            return !sorter->compare(left_model, right_model);
    }
    // Both positions are within the memo once the first name is read, so neither name moves.
    String const* left_name = sortName(left, left_model);
    String const* right_name = sortName(right, right_model);
    if (left_name != nullptr && right_name != nullptr)
        return String::AlphaNumericCompare(*left_name, *right_name);
    // Reached when an index names no position in the source's table; the names are then read
    // afresh and not remembered.
    return String::AlphaNumericCompare(left_model.displayName(), right_model.displayName());
}
} // namespace KALTO
