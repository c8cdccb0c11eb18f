/*
 * Serves a list of object ids as table rows and a list of column specs as table columns; cell
 * values are read through the model manager on request and not kept here. After setList fills the
 * rows, objectAdded, objectDeleted and modelUpdated keep them in step with what isObjectAllowed
 * accepts. The pressed flags in m_pressed go by row position and may be fewer than the rows, so
 * whatever removes a row must remove its byte too. Changes of rows and columns run between Qt's
 * begin and end calls, which views and proxies rely on to keep their indexes right.
 */
#include "KALTO/Tables/DesignTableModel.h"

#include "Base/Units/UnitManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"

#include <QApplication>
#include <algorithm>
#include <unordered_set>
#include <vector>

namespace KALTO
{
namespace
{
// Fallback for a column out of range. Being a function static, it can be returned by reference for
// as long as the program runs.
ModelTableColumnSpec const& UnsetTableColumn()
{
    static ModelTableColumnSpec const unset;
    return unset;
}

/// Emits one dataChanged per run of consecutive rows, over all columns.
template <class Report> void TableForEachRowRun(std::vector<int> rows, Report report)
{
    // Sorted and free of duplicates, the rows form a run exactly while each is one more than the
    // last. Rows {5, 2, 3, 3} become {2, 3, 5} and are reported as (2, 3) and (5, 5).
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::size_t i = 0;
    while (i < rows.size())
    {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        report(rows[i], rows[j]);
        i = j + 1;
    }
}
} // namespace

DesignTableModel::DesignTableModel(QObject* parent) : QAbstractTableModel(parent)
{
    setup();
}

DesignTableModel::~DesignTableModel() = default;

// Registers one listener per unit category, so that a change of unit refreshes just the columns
// that show it.
void DesignTableModel::setup()
{
    UnitManager& units = UnitManager::DefaultManager();
    m_coordinate_listener = new QTResourceListener([this]() { refreshUnitColumns(UnitCategory::COORDINATE); }, this);
    m_angle_listener = new QTResourceListener([this]() { refreshUnitColumns(UnitCategory::ANGLE); }, this);
    m_orientation_listener = new QTResourceListener([this]() { refreshUnitColumns(UnitCategory::ORIENTATION); }, this);
    units.unitResource(UnitCategory::COORDINATE).addListener(m_coordinate_listener, true);
    units.unitResource(UnitCategory::ANGLE).addListener(m_angle_listener, true);
    units.unitResource(UnitCategory::ORIENTATION).addListener(m_orientation_listener, true);
}

// Matches by the unit's address: a column is refreshed when its parameter's default unit is the
// very object the manager holds for the category. A parameter without a unit never matches, not
// even when the category has none either.
void DesignTableModel::refreshUnitColumns(UnitCategory category)
{
    ConstPointer<Unit> const unit = UnitManager::DefaultManager().unit(category);
    for (unsigned c = 0; c < m_columns.size(); ++c)
    {
        ModelTableColumnSpec const& spec = m_columns[c];
        if (spec.kind != ModelTableColumnSpec::PARAMETER)
            continue;
        ConstPointer<Unit> const shown = spec.parameter.defaultUnit();
        if (shown.get() != nullptr && shown.get() == unit.get())
            updateColumn(c);
    }
}

void DesignTableModel::updateColumn(unsigned column)
{
    if (column >= m_columns.size())
        return;
    // Without rows the last row would be -1 and its index invalid, so only the header is
    // announced.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, int(column)), index(int(m_rows.size()) - 1, int(column)));
    emit headerDataChanged(Qt::Horizontal, int(column), int(column));
}

void DesignTableModel::refreshAll()
{
    // Without columns there is neither a cell nor a header section to name.
    if (m_columns.isEmpty())
        return;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(m_columns.size()) - 1));
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

int DesignTableModel::rowCount(QModelIndex const& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children; Qt expects 0 for them.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DesignTableModel::columnCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Setting the same manager again is ignored, which keeps the signals from being connected twice.
// The rows stay as they are; a caller that changes manager replaces them with setList.
void DesignTableModel::setModelManager(QTModelManager* manager)
{
    if (manager == m_manager)
        return;
    for (QMetaObject::Connection& connection : m_connections)
    {
        QObject::disconnect(connection);
        connection = {};
    }
    m_manager = manager;
    if (manager == nullptr)
        return;
    // Layers, scenes and models share one slot, since a row is just an id whatever the kind of
    // object.
    m_connections[0] = connect(manager, &QTModelManager::addLayerSignal, this, &DesignTableModel::objectAddedSlot);
    m_connections[1] = connect(manager, &QTModelManager::onAddScene, this, &DesignTableModel::objectAddedSlot);
    m_connections[2] = connect(manager, &QTModelManager::onAddModel, this, &DesignTableModel::objectAddedSlot);
    m_connections[3] =
        connect(manager, &QTModelManager::onObjectUpdatedSignal, this, &DesignTableModel::modelUpdatedSlot);
    m_connections[4] = connect(manager, &QTModelManager::onDeleteObjects, this, &DesignTableModel::objectDeletedSlot);
}

// Takes the ids as given, without asking isObjectAllowed. A row that is not allowed stays until
// objectDeleted runs or modelUpdated names it.
void DesignTableModel::setList(Buffer<UUID> const& ids)
{
    // A reset, not a layout change: the row count changes and proxies must not keep rows past the end.
    beginResetModel();
    m_rows = ids;
    // The flags go by position, so old ones would turn up on unrelated rows of the new list.
    m_pressed.clear();
    endResetModel();
}

// Only stored: present rows are not tested now. The filter also decides removals, because
// objectDeleted and modelUpdated ask isObjectAllowed about rows already listed.
void DesignTableModel::setAddedFilter(std::function<bool(Model const&)> const& filter)
{
    m_added_filter = filter;
}

bool DesignTableModel::isObjectAllowed(UUID const& id) const
{
    if (m_manager == nullptr)
        return false;
    return isObjectAllowed(m_manager->modelOrLayer(id));
}

// Validity is tested first, so the property and the filter are asked of valid models only. An
// unset filter accepts what is left.
bool DesignTableModel::isObjectAllowed(Model const& model) const
{
    if (!model.isValid() || !model.getProperty<bool>(DesignProperty::LISTED_IN_CHOOSERS))
        return false;
    return !m_added_filter || m_added_filter(model);
}

// Refusing ids that already have a row keeps objectAdded from listing an object twice.
bool DesignTableModel::canAddObject(Model const& model) const
{
    if (model.isValid() && m_rows.contains(model.uuid()))
        return false;
    return isObjectAllowed(model);
}

int DesignTableModel::rowOf(UUID const& id) const
{
    std::uint32_t const row = m_rows.indexOf(id);
    return row == Buffer<UUID>::npos ? -1 : int(row);
}

// Collects the ids under the read lock but inserts the rows after releasing it, so views that
// react to the insertion do not run under the lock taken here.
void DesignTableModel::objectAdded(Buffer<UUID> const& ids)
{
    if (m_manager == nullptr)
        return;
    Buffer<UUID> collected;
    {
        auto const lock = m_manager->readLock();
        ModelBuffer const models = m_manager->getModelsByID(ids);
        // A second buffer, because the loop below appends descendants while it walks models.
        ModelBuffer candidates = models;
        for (Model const& model : models)
            candidates.addAll(model.getDescendents(false, false));
        for (Model const& candidate : candidates)
        {
            if (!candidate.isValid())
                continue;
            UUID const id = candidate.uuid();
            // An object can be named itself and also be a descendant of another named one. With a
            // layer and its child both in ids, the child comes up twice and is collected once.
            if (!collected.contains(id) && canAddObject(candidate))
                collected.add(id);
        }
    }
    if (collected.isEmpty())
        return;
    int const first = int(m_rows.size());
    // Qt takes the first and last new row, both inclusive: three ids added to ten rows give 10 and
    // 12.
    beginInsertRows(QModelIndex(), first, first + int(collected.size()) - 1);
    m_rows.addAll(collected);
    endInsertRows();
}

// Tests all rows afresh instead of trusting the ids, so a row whose object went along with another
// one is dropped as well. Without a manager nothing is allowed and the table empties.
void DesignTableModel::objectDeleted(Buffer<UUID> const& /*ids*/)
{
    // From the last row down, so that a removal does not shift rows still to be tested.
    for (int r = int(m_rows.size()) - 1; r >= 0; --r)
    {
        if (isObjectAllowed(m_rows[std::uint32_t(r)]))
            continue;
        beginRemoveRows(QModelIndex(), r, r);
        m_rows.removeAt(std::uint32_t(r));
        // Rows past the end of m_pressed never had a flag set and have no byte to remove.
        if (std::uint32_t(r) < m_pressed.size())
            m_pressed.removeAt(std::uint32_t(r));
        endRemoveRows();
    }
}

// Sorts the ids into three groups: listed but no longer allowed, listed and still allowed, and
// allowed but new. With rows {A, B, C}, ids {B, D, D, C} and B no longer allowed, B goes, D is
// appended once, and C is refreshed at its new row 1.
void DesignTableModel::modelUpdated(Buffer<UUID> const& ids)
{
    // Removals are made after every id was looked at, from the highest row down, and the refreshed rows
    // are found again afterwards, so that no signal names a row that moved or went. The rows' ids are put in
    // a set for this call: a tick may name every row, and a search of the rows per id would be quadratic.
    std::unordered_set<UUID> const listed_ids(m_rows.begin(), m_rows.end());
    std::unordered_set<UUID> gone;
    std::unordered_set<UUID> refreshed;
    std::unordered_set<UUID> inserted_ids;
    Buffer<UUID> inserted;
    for (UUID const& id : ids)
    {
        bool const allowed = isObjectAllowed(id);
        bool const listed = listed_ids.count(id) != 0;
        if (listed && !allowed)
            gone.insert(id);
        else if (listed && allowed)
            refreshed.insert(id);
        else if (allowed && inserted_ids.insert(id).second)
            inserted.add(id);
    }
    if (!gone.empty())
    {
        std::vector<int> removed;
        for (std::uint32_t r = 0; r < m_rows.size(); ++r)
        {
            if (gone.count(m_rows[r]) != 0)
                removed.push_back(int(r));
        }
        // Highest first keeps the remaining numbers true: for rows 1 and 4, removing 1 first would
        // turn row 4 into row 3.
        for (auto r = removed.rbegin(); r != removed.rend(); ++r)
        {
            beginRemoveRows(QModelIndex(), *r, *r);
            m_rows.removeAt(std::uint32_t(*r));
            if (std::uint32_t(*r) < m_pressed.size())
                m_pressed.removeAt(std::uint32_t(*r));
            endRemoveRows();
        }
    }
    if (!inserted.isEmpty())
    {
        // Counted after the removals, so the new rows start right behind those that are left.
        int const first = int(m_rows.size());
        beginInsertRows(QModelIndex(), first, first + int(inserted.size()) - 1);
        m_rows.addAll(inserted);
        endInsertRows();
    }
    if (m_columns.isEmpty() || refreshed.empty())
        return;
    std::vector<int> rows;
    for (std::uint32_t r = 0; r < m_rows.size(); ++r)
    {
        if (refreshed.count(m_rows[r]) != 0)
            rows.push_back(int(r));
    }
    int const last_column = int(m_columns.size()) - 1;
    TableForEachRowRun(std::move(rows), [this, last_column](int first, int last)
                       { emit dataChanged(index(first, 0), index(last, last_column)); });
}

QVariant DesignTableModel::data(QModelIndex const& index, int role) const
{
    // Answered before the index is checked, as the font is the same for every cell.
    if (role == Qt::FontRole)
        return QApplication::font();
    if (!index.isValid() || index.model() != this || index.column() >= int(m_columns.size()) ||
        index.row() >= int(m_rows.size()))
        return {};
    ModelTableColumnSpec const& spec = m_columns[std::uint32_t(index.column())];
    // For callback columns the roles from PressedRole to PressedRole + 6 are answered from this
    // model and do not reach the spec or need a manager.
    if (spec.kind == ModelTableColumnSpec::SPECIAL_CALLBACK && role >= PressedRole && role <= PressedRole + 6)
        return userData(index, role);
    if (m_manager == nullptr)
        return spec.data(DesignObject(), role);
    // Held until the value is built, so finding the object and reading it fall under one lock.
    auto const lock = m_manager->readLock();
    return spec.data(m_manager->modelOrLayer(m_rows[std::uint32_t(index.row())]), role);
}

QVariant DesignTableModel::userData(QModelIndex const& index, int role) const
{
    if (!isSpecialCallbackIndex(index) || role != PressedRole)
        return {};
    // One flag byte per row: columns from 8 on have no pressed state.
    std::uint32_t const row = std::uint32_t(index.row());
    // setData adds bytes only when a flag is written, so a row without one counts as not pressed.
    if (index.column() >= 8 || row >= m_pressed.size())
        return false;
    // Bit n stands for column n: a byte of 10 (binary 1010) means columns 1 and 3 are pressed.
    return (m_pressed[row] & (1u << index.column())) != 0;
}

bool DesignTableModel::setData(QModelIndex const& index, QVariant const& value, int role)
{
    if (!index.isValid() || index.model() != this || index.row() >= int(m_rows.size()) ||
        index.column() >= int(m_columns.size()))
        return false;
    // The pressed state belongs to the table and not to the object, so it is handled before the
    // manager and its write lock come into play.
    if (role == PressedRole)
    {
        if (index.column() >= 8)
            return false;
        std::uint32_t const row = std::uint32_t(index.row());
        // Fills the gap with cleared bytes: with two bytes present, a press in row 4 adds those
        // for rows 2, 3 and 4.
        while (m_pressed.size() <= row)
            m_pressed.add(0);
        std::uint8_t const bit = std::uint8_t(1u << index.column());
        // Changes one column's bit and leaves the others. For column 3 the bit is 8: setting it
        // turns 2 into 10, clearing it turns 10 back into 2.
        m_pressed[row] = value.toBool() ? std::uint8_t(m_pressed[row] | bit) : std::uint8_t(m_pressed[row] & ~bit);
        emit dataChanged(index, index);
        return true;
    }
    if (m_manager == nullptr)
        return false;
    // Covers both the lookup and the write, so the object found is the one changed.
    auto const lock = m_manager->writeLock();
    Model const object = m_manager->modelOrLayer(m_rows[std::uint32_t(index.row())]);
    return m_columns[std::uint32_t(index.column())].setData(object, value, role);
}

QVariant DesignTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::FontRole)
        return QApplication::font();
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
        return {};
    // Kept in a local so that the bytes behind c_str() live until QString has converted them.
    String const title = m_columns[std::uint32_t(section)].headerTitle().translation();
    return QString::fromUtf8(title.c_str(), int(title.size()));
}

Qt::ItemFlags DesignTableModel::flags(QModelIndex const& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= int(m_columns.size()))
        return flags;
    ModelTableColumnSpec const& spec = m_columns[std::uint32_t(index.column())];
    if (!spec.editable)
        return flags;
    // A yes/no parameter gets a check box in place of an editor. The kind is tested first, so the
    // parameter is looked at for PARAMETER columns only.
    if (spec.kind != ModelTableColumnSpec::PARAMETER || !spec.parameter.defaultType().isBool)
        flags |= Qt::ItemIsEditable;
    else
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Works out the flag of every column anew from may_edit, which undoes earlier setColumnEditable
// calls. m_editable is remembered for columns appended later.
void DesignTableModel::setIsEditable(bool editable)
{
    m_editable = editable;
    for (ModelTableColumnSpec& spec : m_columns)
        spec.editable = editable && spec.may_edit;
}

// Sets the flag directly, whatever may_edit says; it holds until the next setIsEditable. A column
// out of range is ignored.
void DesignTableModel::setColumnEditable(unsigned column, bool editable)
{
    if (column < m_columns.size())
        m_columns[column].editable = editable;
}

// The addColumn overloads and the named variants end here. The result is the new column's index,
// which is the column count before the insertion.
unsigned DesignTableModel::appendColumn(ModelTableColumnSpec spec)
{
    unsigned const n = m_columns.size();
    beginInsertColumns(QModelIndex(), int(n), int(n));
    m_columns.add(std::move(spec));
    endInsertColumns();
    // Overwrites whatever the spec carried in editable, so callers state their wish through
    // may_edit.
    m_columns[n].editable = m_editable && m_columns[n].may_edit;
    return n;
}

unsigned DesignTableModel::addColumn(DesignProperty property, bool editable)
{
    return addColumn(DesignParameter(property, DesignParameter::AllComponents), editable);
}

unsigned DesignTableModel::addColumn(DesignParameter const& parameter, bool editable)
{
    ModelTableColumnSpec spec(parameter);
    spec.may_edit = editable;
    return appendColumn(std::move(spec));
}

unsigned DesignTableModel::addParentPathColumn(TranslatedString const& title)
{
    ModelTableColumnSpec spec(
        DesignParameter(DesignParameter::SpecialParameter::PARENT_NAME, TranslatedString("Parent")));
    spec.title = title;
    spec.may_edit = true;
    return appendColumn(std::move(spec));
}

unsigned DesignTableModel::addParentDataColumn(DesignParameter const& parameter, bool editable,
                                               TranslatedString const& title)
{
    // A path of one step, from the row's object to its parent, whose parameter the column shows.
    ModelTableColumnSpec::RelativePathObject parent;
    parent.relation = 0;
    ModelTableColumnSpec spec(parameter, Buffer<ModelTableColumnSpec::RelativePathObject>{parent});
    spec.title = title;
    spec.may_edit = editable;
    return appendColumn(std::move(spec));
}

unsigned DesignTableModel::addGrandparentNameColumn(TranslatedString const& title)
{
    ModelTableColumnSpec::RelativePathObject parent;
    parent.relation = 0;
    // The parent step taken twice leads to the grandparent, whose name is shown.
    ModelTableColumnSpec spec(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents),
                              Buffer<ModelTableColumnSpec::RelativePathObject>{parent, parent});
    spec.title = title;
    spec.may_edit = true;
    return appendColumn(std::move(spec));
}

unsigned DesignTableModel::addMaterialDataColumn(TranslatedString const& title)
{
    ModelTableColumnSpec spec(ModelTableColumnSpec::MATERIAL);
    spec.title = title;
    spec.may_edit = true;
    return appendColumn(std::move(spec));
}

unsigned DesignTableModel::addColumn(TranslatedString const& text, String const& icon,
                                     std::function<void(UUID)> const& callback)
{
    ModelTableColumnSpec spec(text, icon, callback);
    // Keeps setIsEditable from making the column editable; onSelected would then select the object
    // and return before reaching the callback.
    spec.may_edit = false;
    return appendColumn(std::move(spec));
}

unsigned DesignTableModel::addColumn(ModelTableColumnSpec const& spec)
{
    return appendColumn(spec);
}

ModelTableColumnSpec const& DesignTableModel::getColumnSpec(unsigned column) const
{
    return column < m_columns.size() ? m_columns[column] : UnsetTableColumn();
}

// An index of another model, such as a proxy's, yields an empty id, so proxy indexes must be
// mapped to the source first.
UUID DesignTableModel::getUUID(QModelIndex const& index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0 ||
        index.row() >= int(m_rows.size()))
        return UUID();
    return m_rows[std::uint32_t(index.row())];
}

UUID DesignTableModel::getUUID(QModelIndex const& parent, int row) const
{
    if (parent.isValid() || row < 0 || row >= int(m_rows.size()))
        return UUID();
    return m_rows[std::uint32_t(row)];
}

// An empty id means that the index names no row, and the manager is not asked. Unlike data(), this
// getter and those below take no lock themselves.
Model DesignTableModel::getModel(QModelIndex const& index) const
{
    UUID const id = getUUID(index);
    return m_manager == nullptr || id == UUID() ? Model() : m_manager->modelOrLayer(id);
}

DesignObject DesignTableModel::getObject(QModelIndex const& index) const
{
    UUID const id = getUUID(index);
    return m_manager == nullptr || id == UUID() ? DesignObject() : m_manager->object(id);
}

DesignObject DesignTableModel::getObject(QModelIndex const& parent, int row) const
{
    UUID const id = getUUID(parent, row);
    return m_manager == nullptr || id == UUID() ? DesignObject() : m_manager->object(id);
}

DynamicPointer<QTDesignObject> DesignTableModel::getDesignObject(QModelIndex const& index) const
{
    UUID const id = getUUID(index);
    return m_manager == nullptr || id == UUID() ? DynamicPointer<QTDesignObject>() : m_manager->getQTObject(id);
}

DynamicPointer<QTDesignObject> DesignTableModel::getDesignObject(QModelIndex const& parent, int row) const
{
    UUID const id = getUUID(parent, row);
    return m_manager == nullptr || id == UUID() ? DynamicPointer<QTDesignObject>() : m_manager->getQTObject(id);
}

bool DesignTableModel::isMaterialIndex(QModelIndex const& index) const
{
    return index.isValid() && index.column() < int(m_columns.size()) &&
           m_columns[std::uint32_t(index.column())].kind == ModelTableColumnSpec::MATERIAL;
}

bool DesignTableModel::isSpecialCallbackIndex(QModelIndex const& index) const
{
    return index.isValid() && index.column() < int(m_columns.size()) &&
           m_columns[std::uint32_t(index.column())].kind == ModelTableColumnSpec::SPECIAL_CALLBACK;
}

// What a click does depends on the column: an editable one selects the object, a parameter opens
// the properties of its target, and a callback column runs its callback with the row's id.
void DesignTableModel::onSelected(QModelIndex const& index, QRect const& rect)
{
    UUID const id = getUUID(index);
    if (m_manager == nullptr || id == UUID() || index.column() >= int(m_columns.size()))
        return;
    ModelTableColumnSpec const& spec = m_columns[std::uint32_t(index.column())];
    if (spec.editable)
    {
        if (m_manager->hasModelID(id, false))
            m_manager->setSelected(Buffer<UUID>{id});
        return;
    }
    if (spec.kind == ModelTableColumnSpec::PARAMETER)
    {
        // Declared outside the block so that it outlives the write lock, which is released before
        // the properties are shown.
        DesignObject target;
        {
            auto const lock = m_manager->writeLock();
            target = spec.getTarget(m_manager->object(id), true);
        }
        // The column may lead to no object for this row, and then nothing opens.
        if (!target.isValid())
            return;
        ShowPropertiesSettings settings(target.uuid(), PopupInfo(rect));
        settings.setupForStyle(DesignDialogStyle::close);
        m_manager->ShowProperties(settings);
        return;
    }
    // Calling an empty std::function throws, hence the test of the callback itself.
    if (spec.kind == ModelTableColumnSpec::SPECIAL_CALLBACK && spec.callback)
        spec.callback(id);
}
} // namespace KALTO
