/*
 * Fills a combo box with the models and layers that pass a set of filters and follows the project
 * as it changes. Set-up calls and the manager's signals run into the same steps: isModelAllowed
 * decides, _addModel appends an entry, and removeWhere or _removeID takes entries out. m_ids,
 * m_labels and m_item_map describe the same rows, so a change to one must be matched in the others
 * before the widget is refreshed. Code that shifts rows reads the current value first and hands it
 * to refreshKeeping. Naming options act while labels are built, so set them before filling the
 * list.
 */
#include "KALTO/Library/ModelChooserCombo.h"

#include "Base/Text/StringStream.h"
#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"

#include <utility>

namespace KALTO
{
namespace
{
String ChooserIDText(UUID const& id)
{
    String text;
    StringStream<UUID>::toString(id, text);
    return text;
}
} // namespace

ModelChooserCombo::ModelChooserCombo(QWidget* parent) : QCustomComboBox(parent)
{
    connect(this, &QCustomComboBox::edited, this, &ModelChooserCombo::onEdited);
}

ModelChooserCombo::~ModelChooserCombo() = default;

UUID const& ModelChooserCombo::NewModelID()
{
    static UUID const id = UUID::CreateUUID("New Model");
    return id;
}

// --- Set-up --------------------------------------------------------------------------------------------

void ModelChooserCombo::setManager(QTModelManager* manager)
{
    if (manager == m_manager)
        return;
    for (QMetaObject::Connection& connection : m_connections)
    {
        // On the first call the handles are still default-made, and disconnecting such a handle
        // does nothing.
        disconnect(connection);
        connection = QMetaObject::Connection();
    }
    m_manager = manager;
    if (m_manager != nullptr)
    {
        m_connections[0] = connect(m_manager, &QTModelManager::onAddModel, this, &ModelChooserCombo::onObjectAddedSlot);
        m_connections[1] = connect(m_manager, &QTModelManager::onAddScene, this, &ModelChooserCombo::onObjectAddedSlot);
        m_connections[2] =
            connect(m_manager, &QTModelManager::addLayerSignal, this, &ModelChooserCombo::onObjectAddedSlot);
        m_connections[3] =
            connect(m_manager, &QTModelManager::onObjectUpdatedSignal, this, &ModelChooserCombo::onObjectUpdatedSlot);
        // The lambda takes nothing from the signal, because the slot asks the manager about every
        // listed model instead. Passing this as the context ends the connection when the combo is
        // destroyed.
        m_connections[4] =
            connect(m_manager, &QTModelManager::onDeleteObjects, this, [this]() { onObjectsDeletedSlot(); });
        // A type set before there was a manager could not fill the list then, so it is applied
        // now.
        if (!m_model_type.isEmpty())
            applyModelType();
    }
}

void ModelChooserCombo::setModelType(String const& type)
{
    if (type == m_model_type)
        return;
    m_model_type = type;
    if (m_manager != nullptr)
        applyModelType();
}

// Needs a manager; both callers check for one. The filter stays in force after the fill, so models
// added or changed later are held to the same type.
void ModelChooserCombo::applyModelType()
{
    // The filter captures this copy, so it does not depend on the member, which setModelFilter
    // clears.
    String const type = m_model_type;
    m_model_filter = [type](Model const& model) { return model.isOfType(type); };
    Buffer<Model> models;
    for (Model const& model : m_manager->getModelsByType(type))
        models.add(model);
    for (Model const& layer : m_manager->getLayersByType(type))
        models.add(layer);
    setModels(models);
}

void ModelChooserCombo::setModelFilter(std::function<bool(Model const&)> const& filter)
{
    // With the type cleared, a later setManager leaves the custom filter in place, and
    // setModelType with the former type is not mistaken for no change.
    m_model_type = String();
    m_model_filter = filter;
}

void ModelChooserCombo::setModelParentID(UUID const& parent)
{
    // Stored even without a manager, because isModelAllowed also applies it to later additions and
    // updates.
    m_parent_filter = parent;
    if (m_manager == nullptr)
        return;
    Buffer<Model> models;
    for (Model const& child : m_manager->model(parent).getChildren())
        models.add(child);
    setModels(models);
}

void ModelChooserCombo::setIDs(Buffer<UUID> const& ids)
{
    if (m_manager == nullptr)
        return;
    Buffer<Model> models;
    for (Model const& model : m_manager->getModelsByID(ids))
        models.add(model);
    setModels(models);
}

// Callers read the value before they touch the lists, since afterwards its row may hold another
// model. With A, B, C listed and C current, removing A moves C from index 2 to 1, and setting the
// value by id finds it there. If the current entry itself went, the value is cleared.
void ModelChooserCombo::refreshKeeping(String const& kept)
{
    refreshWidget();
    if (kept.isEmpty())
        return;
    UUID id;
    StringStream<UUID>::fromString(kept, id);
    if (isListed(id))
        setValue(kept);
    else
        clearValue();
}

void ModelChooserCombo::setModels(Buffer<Model> const& models)
{
    String const kept = getValue();
    TranslatedString label;
    // The new entry's label is kept only in m_labels, so it is saved before the lists are emptied.
    if (m_allow_new)
    {
        auto const found = m_item_map.find(NewModelID());
        if (found != m_item_map.end() && found->second < m_labels.size())
            label = m_labels[found->second];
    }
    m_item_map.clear();
    m_children.clear();
    m_ids.clear();
    m_labels.clear();
    if (m_allow_new)
    {
        // _addModel takes its index from m_ids.size(), so with this entry at 0 the first model
        // gets index 1.
        m_ids.add(ChooserIDText(NewModelID()));
        m_labels.add(label);
        m_item_map.add(NewModelID(), 0u);
    }
    for (Model const& model : models)
    {
        if (canAddModel(model))
            _addModel(model);
    }
    refreshKeeping(kept);
}

void ModelChooserCombo::setExclusionList(Buffer<UUID> const& ids)
{
    m_exclusions.clear();
    for (UUID const& id : ids)
        m_exclusions.insert(id);
}

// Labels already built stay until they are computed again. Entries listed while neither this nor
// the path flag is set are not filed in m_children, so a later change of their parent does not
// reach them. m_parent_type is shared with setIncludePath, and the last call wins.
void ModelChooserCombo::setIncludeParentName(bool include, String const& parent_type)
{
    m_include_parent_name = include;
    m_parent_type = parent_type;
}

void ModelChooserCombo::setIncludePath(bool include, String const& parent_type)
{
    m_include_path = include;
    m_parent_type = parent_type;
}

void ModelChooserCombo::setDisplayNameCallback(std::function<TranslatedString(Model const&)>& callback)
{
    m_display_name = callback;
}

void ModelChooserCombo::setAllowNew(bool allow, TranslatedString const& label)
{
    if (allow == m_allow_new)
        return;
    String const kept = getValue();
    m_allow_new = allow;
    auto const found = m_item_map.find(NewModelID());
    if (found == m_item_map.end())
    {
        // Index 0 is freed by moving each entry down one, so models at 0 and 1 go to 1 and 2, in
        // step with the two inserts below. The new entry joins the map after the loop, or it would
        // be shifted too.
        for (auto it = m_item_map.begin(); it != m_item_map.end(); ++it)
            it.value() += 1;
        m_item_map.add(NewModelID(), 0u);
        m_ids.insert(0, ChooserIDText(NewModelID()));
        m_labels.insert(0, label);
    }
    else
        m_labels[found->second] = label;
    refreshKeeping(kept);
}

void ModelChooserCombo::refreshFromManager() {}

// --- Selection -------------------------------------------------------------------------------------------

UUID ModelChooserCombo::currentValue() const
{
    UUID value;
    String const text = getValue();
    if (!text.isEmpty())
        StringStream<UUID>::fromString(text, value);
    return value;
}

void ModelChooserCombo::setCurrentSelection(UUID id)
{
    if (currentValue() == id)
        return;
    if (isListed(id))
    {
        setValue(ChooserIDText(id));
        return;
    }
    if (id == UUID())
    {
        clearValue();
        return;
    }
    bool added = false;
    if (m_manager != nullptr)
    {
        // The lock covers only the reading of the models and is released before the widget is
        // refreshed.
        RLock const lock = m_manager->readLock();
        Model const object = m_manager->modelOrLayer(id);
        if (object.isValid())
            added = addWithDescendents(object);
    }
    if (added)
        refreshWidget();
    // Something added need not be the id asked for: the filter may admit a group's children but
    // not the group, and then the value is cleared.
    if (isListed(id))
        setValue(ChooserIDText(id));
    else
        clearValue();
}

void ModelChooserCombo::setToNew()
{
    setValue(ChooserIDText(NewModelID()));
}

UUID ModelChooserCombo::selectedID() const
{
    UUID const value = currentValue();
    return value == NewModelID() ? UUID() : value;
}

bool ModelChooserCombo::isNewSelected() const
{
    return currentValue() == NewModelID();
}

void ModelChooserCombo::onEdited()
{
    UUID const value = currentValue();
    // An emptied combo reports the unset id through modelSelectedSignal, so receivers must be
    // ready for it.
    if (value != NewModelID())
        emit modelSelectedSignal(value);
    else
        emit newModelSelectedSignal();
}

// --- List edits ------------------------------------------------------------------------------------------

bool ModelChooserCombo::isModelAllowed(Model const& model) const
{
    // Only the direct parent counts: grandchildren are refused, and so is a model without a
    // parent.
    if (m_parent_filter != UUID())
    {
        Model const parent = model.getParent();
        if (!parent.isValid() || parent.uuid() != m_parent_filter)
            return false;
    }
    if (!model.getProperty<bool>(ListedInChoosersProperty))
        return false;
    if (m_model_filter && !m_model_filter(model))
        return false;
    return m_exclusions.find(model.uuid()) == m_exclusions.end();
}

bool ModelChooserCombo::canAddModel(Model const& model) const
{
    // Validity comes first, so that an invalid model is not asked for its id or properties.
    if (!model.isValid() || isListed(model.uuid()))
        return false;
    return isModelAllowed(model);
}

TranslatedString ModelChooserCombo::displayName(Model const& model) const
{
    // A callback decides the whole label; neither the parent prefix nor the path fallback is
    // applied to its result.
    if (m_display_name)
        return m_display_name(model);
    TranslatedString name(model.displayName());
    if (m_include_parent_name)
    {
        Model const parent = model.getParent();
        // A "Chair" under "Kitchen" becomes "Kitchen/Chair". An empty m_parent_type accepts a
        // parent of any type; otherwise a parent of another type adds no prefix.
        if (parent.isValid() && (m_parent_type.isEmpty() || parent.isOfType(m_parent_type)))
        {
            String text = TranslatedString(parent.displayName()).translation();
            text += "/";
            text += name.translation();
            name = TranslatedString(text);
        }
    }
    if (name.isEmpty())
    {
        String path;
        for (String const& part : model.displayNamePath())
        {
            if (!path.isEmpty())
                path += "/";
            path += part;
        }
        name = TranslatedString(path);
    }
    return name;
}

// Checks nothing and does not refresh, so that callers can add many entries and refresh once. They
// must first make sure the model is allowed and not listed, or two rows would share one id.
void ModelChooserCombo::_addModel(Model const& model)
{
    UUID const id = model.uuid();
    std::uint32_t const index = m_ids.size();
    m_ids.add(ChooserIDText(id));
    m_labels.add(displayName(model));
    m_item_map.add(id, index);
    // Files the entry under every ancestor, or only under its parent, so that onObjectUpdatedSlot
    // can get from a changed object to the entries below it.
    if (m_include_path)
    {
        for (Model ancestor = model.getParent(); ancestor.isValid(); ancestor = ancestor.getParent())
            m_children[ancestor.uuid()].add(id);
    }
    else if (m_include_parent_name)
    {
        Model const parent = model.getParent();
        if (parent.isValid())
            m_children[parent.uuid()].add(id);
    }
}

void ModelChooserCombo::addModel(Model const& model)
{
    if (!canAddModel(model))
        return;
    _addModel(model);
    refreshWidget();
}

void ModelChooserCombo::addID(UUID const& id)
{
    if (m_manager == nullptr)
        return;
    Model const object = m_manager->modelOrLayer(id);
    if (canAddModel(object))
    {
        _addModel(object);
        refreshWidget();
    }
}

// Descendants are tried even when the object itself is refused, so a group of the wrong type still
// brings in its matching models. Refreshing is left to the caller.
bool ModelChooserCombo::addWithDescendents(Model const& object)
{
    bool added = false;
    for (Model const& descendant : object.getDescendents(false, false))
    {
        if (canAddModel(descendant))
        {
            _addModel(descendant);
            added = true;
        }
    }
    if (canAddModel(object))
    {
        _addModel(object);
        added = true;
    }
    return added;
}

void ModelChooserCombo::_removeID(UUID const& id)
{
    auto const found = m_item_map.find(id);
    if (found == m_item_map.end())
        return;
    std::uint32_t const index = found->second;
    m_item_map.erase(found);
    if (index < m_ids.size())
    {
        m_ids.removeAt(index);
        m_labels.removeAt(index);
    }
    // Closes the gap in the map: after index 1 of four entries goes, 2 becomes 1 and 3 becomes 2.
    for (auto it = m_item_map.begin(); it != m_item_map.end(); ++it)
    {
        if (it->second > index)
            it.value() -= 1;
    }
    for (auto it = m_children.begin(); it != m_children.end();)
    {
        it.value().removeElement(id);
        if (it->second.isEmpty())
            it = m_children.erase(it);
        else
            ++it;
    }
}

bool ModelChooserCombo::removeWhere(std::function<bool(UUID const&)> const& gone)
{
    // Entry index to id, so that the lists are compacted in one pass and every index is written once.
    Buffer<UUID> by_index;
    by_index.setSize(m_ids.size());
    for (auto const& [id, index] : m_item_map)
    {
        if (index < by_index.size())
            by_index[index] = id;
    }
    Buffer<UUID> removed;
    std::uint32_t write = 0;
    for (std::uint32_t read = 0; read < m_ids.size(); ++read)
    {
        UUID const id = by_index[read];
        // The new entry stands for no model, so a lookup in the manager would report it gone; it
        // is kept from the predicate.
        if (id != NewModelID() && isListed(id) && gone(id))
        {
            removed.add(id);
            m_item_map.erase(id);
            continue;
        }
        // With A, B, C, D and B gone, write stays at 1 while read goes on, so C moves to 1 and D
        // to 2, and the lists are cut to 3. As write never passes read, only slots already dealt
        // with are overwritten.
        if (write != read)
        {
            m_ids[write] = std::move(m_ids[read]);
            m_labels[write] = std::move(m_labels[read]);
            if (isListed(id))
                m_item_map[id] = write;
        }
        ++write;
    }
    if (removed.isEmpty())
        return false;
    m_ids.setSize(write);
    m_labels.setSize(write);
    if (!m_children.empty())
    {
        std::unordered_set<UUID> const gone_set(removed.begin(), removed.end());
        for (auto it = m_children.begin(); it != m_children.end();)
        {
            it.value().removeAllUnordered([&gone_set](UUID const& child) { return gone_set.count(child) != 0; });
            if (it->second.isEmpty())
                it = m_children.erase(it);
            else
                ++it;
        }
    }
    return true;
}

void ModelChooserCombo::removeID(UUID const& id)
{
    if (!isListed(id))
        return;
    String const kept = getValue();
    _removeID(id);
    refreshKeeping(kept);
}

// --- Scene changes ---------------------------------------------------------------------------------------

void ModelChooserCombo::onObjectAddedSlot(Buffer<UUID> const& ids)
{
    if (m_manager == nullptr)
        return;
    bool added = false;
    {
        RLock const lock = m_manager->readLock();
        for (UUID const& id : ids)
        {
            Model const object = m_manager->modelOrLayer(id);
            if (object.isValid() && addWithDescendents(object))
                added = true;
        }
    }
    // Additions go to the end and leave the indexes of existing entries alone, so refreshKeeping
    // is not needed.
    if (added)
        refreshWidget();
}

// The ids are taken by value because the list grows here: when a parent changes, its listed
// children need new labels too.
void ModelChooserCombo::onObjectUpdatedSlot(Buffer<UUID> ids)
{
    if (m_manager == nullptr)
        return;
    if (m_include_parent_name)
    {
        // The count is fixed before the loop, so children appended here are not expanded in turn.
        std::uint32_t const count = ids.size();
        for (std::uint32_t i = 0; i < count; ++i)
        {
            auto const found = m_children.find(ids[i]);
            if (found != m_children.end())
                ids.addAll(found->second);
        }
    }
    String const kept = getValue();
    bool changed = false;
    Buffer<UUID> disallowed;
    for (UUID const& id : ids)
    {
        Model const object = m_manager->modelOrLayer(id);
        if (!object.isValid())
            continue;
        bool const listed = isListed(id);
        if (isModelAllowed(object))
        {
            if (!listed)
            {
                _addModel(object);
                changed = true;
                continue;
            }
            std::uint32_t const index = m_item_map[id];
            TranslatedString const name = displayName(object);
            if (index < m_labels.size() && name != m_labels[index])
            {
                m_labels[index] = name;
                setItemText(int(index), itemTextFor(name));
                changed = true;
            }
        }
        else if (listed)
            disallowed.add(id);
    }
    // Removal waits until the loop is done, so the indexes used there stay valid and the lists are
    // compacted once.
    if (!disallowed.isEmpty())
    {
        std::unordered_set<UUID> const gone(disallowed.begin(), disallowed.end());
        if (removeWhere([&gone](UUID const& id) { return gone.count(id) != 0; }))
            changed = true;
    }
    if (changed)
        refreshKeeping(kept);
}

void ModelChooserCombo::onObjectsDeletedSlot()
{
    if (m_manager == nullptr)
        return;
    // Every gone entry leaves in one pass and the widget is refreshed once: removing them one by one
    // would shift the lists and refresh once per entry, which grows with the square of the list.
    // Layers are listed too, and the lookup keeps them apart from the models.
    QTModelManager* const manager = m_manager;
    String const kept = getValue();
    if (removeWhere([manager](UUID const& id)
                    { return !manager->hasModelID(id, false) && !manager->hasLayerID(id, false); }))
        refreshKeeping(kept);
}

void ModelChooserCombo::onSorted(Buffer<std::uint32_t> const& order)
{
    // Inverts the order: order[p] names the entry that goes to place p, while the map needs the
    // place for each entry. For the order 2, 0, 1 the positions are 1, 2, 0, so the entry at 2
    // moves to 0.
    Buffer<std::uint32_t> position;
    position.setSize(order.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        position[i] = 0xFFFFFFFFu;
    for (std::uint32_t p = 0; p < order.size(); ++p)
    {
        if (order[p] < order.size())
            position[order[p]] = p;
    }
    for (auto it = m_item_map.begin(); it != m_item_map.end(); ++it)
    {
        std::uint32_t const i = it->second;
        if (i < order.size() && order[i] != i)
            it.value() = position[i];
    }
    // The base gets the same order last; the lists must end up arranged by it for the map to stay
    // true.
    QCustomComboBox::onSorted(order);
}
} // namespace KALTO
