/*
 * Filters and orders the rows of a table model by column specs instead of by Qt's display data. A
 * row is shown when the text of the current search column contains the search string. An explicit
 * sort first reads the keys of all rows under one read lock, and lessThan then compares these
 * prepared keys. Comparisons that Qt starts on its own later, such as after a data change, read
 * the objects directly. Public calls take proxy indexes and map them to the source before asking
 * the model.
 */
#include "KALTO/Tables/DesignSortFilterProxyModel.h"

#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignTableModel.h"

#include <algorithm>

namespace KALTO
{
DesignSortFilterProxyModel::DesignSortFilterProxyModel(DesignTableModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), m_model(model)
{
    setSourceModel(model);
}

// A pinned column comes first, then the last of the sort columns, then the name. Sorted by A and
// then B with nothing pinned, the search reads B.
ModelTableColumnSpec DesignSortFilterProxyModel::currentSearchParameter() const
{
    if (m_pinned_search.isValid())
        return m_pinned_search;
    if (!m_sort_columns.isEmpty())
        return m_sort_columns.last();
    return ModelTableColumnSpec(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
}

TranslatedString DesignSortFilterProxyModel::searchByTitle() const
{
    return currentSearchParameter().headerTitle();
}

void DesignSortFilterProxyModel::setSearchString(String const& text)
{
    if (text == m_search)
        return;
    m_search = text;
    if (!m_chosen_search.isValid())
    {
        if (!text.isEmpty())
        {
            // The column is pinned with the first non-empty text and kept while typing goes on, so
            // sorting by another column does not change what is being searched. Sorted by A,
            // typing pins A; a sort by B still searches A, and clearing the text moves the search
            // to B.
            if (!m_pinned_search.isValid())
                m_pinned_search = currentSearchParameter();
        }
        else
        {
            m_pinned_search = ModelTableColumnSpec();
            // Releasing the pin can change the search column, so listeners are told to read the
            // title again.
            emit searchByParameterChangedSignal();
        }
    }
    invalidateFilter();
}

void DesignSortFilterProxyModel::setSearchParameter(ModelTableColumnSpec const& spec)
{
    m_chosen_search = spec;
    emit searchByParameterChangedSignal();
}

bool DesignSortFilterProxyModel::filterAcceptsRow(int source_row, QModelIndex const& source_parent) const
{
    // Only top-level rows have an id here; a nested row gets the empty one.
    UUID const id =
        source_parent.isValid() || m_model == nullptr ? UUID() : m_model->getUUID(QModelIndex(), source_row);
    QTModelManager* const manager = modelManager();
    // Without a manager no object can be read, so rows show only while there is no search.
    if (manager == nullptr)
        return m_search.isEmpty();
    return modelIsShown(manager->getQTObject(id));
}

bool DesignSortFilterProxyModel::modelIsShown(DynamicPointer<QTDesignObject> const& object) const
{
    // A row whose object cannot be found stays hidden even without a search text.
    if (object.isNull())
        return false;
    if (m_search.isEmpty())
        return true;
    QTModelManager* const manager = object->manager();
    if (manager == nullptr)
        return false;
    // The lock covers both fetching the object and reading its text.
    auto const lock = manager->readLock();
    Model const model = manager->object(object->id());
    return currentSearchParameter().stringDisplayData(model).hasSubString(m_search, true);
}

// Compares source rows. Rows without an object come after those with one in ascending order, and
// two such rows count as equal, which keeps the ordering consistent for Qt's sort.
bool DesignSortFilterProxyModel::lessThan(QModelIndex const& left, QModelIndex const& right) const
{
    std::size_t const l = std::size_t(left.row());
    std::size_t const r = std::size_t(right.row());
    // The prepared arrays are indexed by source row and filled only while sortByColumns runs. A
    // row outside them is compared by the slower path below.
    if (!m_sort_rows.empty() && left.row() >= 0 && right.row() >= 0 && l < m_sort_rows.size() && r < m_sort_rows.size())
    {
        if (!m_sort_rows[l])
            return false;
        if (!m_sort_rows[r])
            return true;
        if (m_sort_callback)
            return m_sort_callback(m_sort_models[l], m_sort_models[r]);
        std::size_t const columns = m_sort_columns.size();
        // The cells lie row after row: with three columns, those of row 2 start at index 6.
        ModelTableColumnSpec::SortCell const* const a = m_sort_cells.data() + l * columns;
        ModelTableColumnSpec::SortCell const* const b = m_sort_cells.data() + r * columns;
        for (std::size_t c = 0; c < columns; ++c)
        {
            ModelTableColumnSpec::SortStep const step = m_sort_columns[std::uint32_t(c)].sortStep(a[c], b[c]);
            // A tie moves on to the next column; the first column that decides ends the
            // comparison. If all of them tie, neither row comes first.
            if (step != ModelTableColumnSpec::SortStep::next)
                return step == ModelTableColumnSpec::SortStep::first;
        }
        return false;
    }
    QTModelManager* const manager = modelManager();
    if (manager == nullptr)
        return false;
    auto const lock = manager->readLock();
    Model const a = manager->modelOrLayer(m_model->getUUID(left));
    Model const b = manager->modelOrLayer(m_model->getUUID(right));
    if (!a.isValid())
        return false;
    if (!b.isValid())
        return true;
    // A sort callback replaces the column comparison altogether, just as in the prepared path.
    if (m_sort_callback)
        return m_sort_callback(a, b);
    for (ModelTableColumnSpec const& spec : m_sort_columns)
    {
        if (!spec.isSortEqual(a, b))
            return spec.isSortLessThan(a, b);
    }
    return false;
}

void DesignSortFilterProxyModel::sortAndAnnounce(Qt::SortOrder order)
{
    // Column 0 merely stands for "sorted", as lessThan looks at rows and specs and never at the
    // index's column.
    QSortFilterProxyModel::sort(0, order);
    // While a column is pinned, a sort cannot change the search column, so nothing is announced.
    if (!m_pinned_search.isValid())
        emit searchByParameterChangedSignal();
}

void DesignSortFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    bool const inside = m_model != nullptr && column >= 0 && column < m_model->columnCount();
    ModelTableColumnSpec const spec = inside ? m_model->getColumnSpec(unsigned(column)) : ModelTableColumnSpec();
    // A button column is ignored as a whole, so the rows keep the order they have.
    if (inside && spec.kind == ModelTableColumnSpec::SPECIAL_CALLBACK)
        return;
    // A column number outside the model, such as -1, drops the sort columns and goes back to the
    // source order.
    m_sort_columns.clear();
    if (inside)
        sortBy(spec, order);
    else
        QSortFilterProxyModel::sort(-1, order);
}

void DesignSortFilterProxyModel::sort(Qt::SortOrder order)
{
    sortAndAnnounce(order);
}

void DesignSortFilterProxyModel::sortBy(DesignProperty property, Qt::SortOrder order)
{
    sortBy(ModelTableColumnSpec(DesignParameter(property, DesignParameter::AllComponents)), order);
}

void DesignSortFilterProxyModel::sortBy(ModelTableColumnSpec spec, Qt::SortOrder order)
{
    if (spec.kind == ModelTableColumnSpec::SPECIAL_CALLBACK)
        return;
    m_sort_columns = Buffer<ModelTableColumnSpec>{std::move(spec)};
    sortByColumns(order);
}

void DesignSortFilterProxyModel::sortBy(Buffer<ModelTableColumnSpec> const& specs, Qt::SortOrder order)
{
    if (specs.isEmpty() || specs.first().kind == ModelTableColumnSpec::SPECIAL_CALLBACK)
        return;
    m_sort_columns = specs;
    sortByColumns(order);
}

// Reads each row once before the sort, so that the many comparisons neither look up objects nor
// take the lock again. The lock is released before Qt sorts and signals are sent.
void DesignSortFilterProxyModel::sortByColumns(Qt::SortOrder order)
{
    QTModelManager* const manager = modelManager();
    if (manager != nullptr && m_model != nullptr)
    {
        auto const lock = manager->readLock();
        std::size_t const rows = std::size_t(std::max(0, m_model->rowCount()));
        std::size_t const columns = m_sort_columns.size();
        // Every row starts as missing and is marked 1 once its object is found; a row left at 0
        // sorts as one without an object.
        m_sort_rows.assign(rows, 0);
        if (m_sort_callback)
            m_sort_models.resize(rows);
        else
        {
            // Sized once: the cells point at their keys.
            m_sort_keys.resize(rows * columns);
            m_sort_cells.resize(rows * columns);
        }
        std::vector<ModelTableColumnSpec::SortKeyReader> readers;
        readers.reserve(columns);
        for (ModelTableColumnSpec const& spec : m_sort_columns)
            readers.emplace_back(spec);
        for (std::size_t r = 0; r < rows; ++r)
        {
            DesignObjectBase::Pointer const& record =
                manager->borrowModelOrLayer(m_model->getUUID(QModelIndex(), int(r)));
            if (!record)
                continue;
            m_sort_rows[r] = 1;
            Model const model(record);
            if (m_sort_callback)
            {
                m_sort_models[r] = model;
                continue;
            }
            for (std::size_t c = 0; c < columns; ++c)
            {
                ModelTableColumnSpec const& spec = m_sort_columns[std::uint32_t(c)];
                ModelTableColumnSpec::SortKey& key = m_sort_keys[r * columns + c];
                // The key is stored in its final place first, because the cell made from it on the
                // next line points at that storage.
                key = readers[c].read(model);
                m_sort_cells[r * columns + c] = spec.sortCell(key);
            }
        }
    }
    // Qt redoes no sort by the column already in place: back to the source order first.
    QSortFilterProxyModel::sort(-1, order);
    sortAndAnnounce(order);
    // The arrays match only the rows of this sort. Left in place, they would give lessThan
    // outdated keys once rows or values change.
    m_sort_rows.clear();
    m_sort_models.clear();
    m_sort_cells.clear();
    m_sort_keys.clear();
}

// Takes effect at once, in descending order. An empty callback brings back the comparison by sort
// columns.
void DesignSortFilterProxyModel::setSortCallback(std::function<bool(Model const&, Model const&)> const& callback)
{
    m_sort_callback = callback;
    sortByColumns(Qt::DescendingOrder);
}

void DesignSortFilterProxyModel::setSelectedCallback(std::function<void(Model, PopupInfo)> const& callback)
{
    m_selected_callback = callback;
}

QTModelManager* DesignSortFilterProxyModel::modelManager() const
{
    return m_model == nullptr ? nullptr : m_model->modelManager();
}

Model DesignSortFilterProxyModel::getModel(QModelIndex const& index)
{
    return m_model == nullptr ? Model() : m_model->getModel(mapToSource(index));
}

UUID DesignSortFilterProxyModel::getUUID(QModelIndex const& index)
{
    return m_model == nullptr ? UUID() : m_model->getUUID(mapToSource(index));
}

ModelTableColumnSpec DesignSortFilterProxyModel::columnSpec(QModelIndex const& index)
{
    QModelIndex const source = mapToSource(index);
    // An invalid index has column -1, which must not reach the unsigned conversion below.
    if (m_model == nullptr || !source.isValid())
        return {};
    return m_model->getColumnSpec(unsigned(source.column()));
}

bool DesignSortFilterProxyModel::isMaterialIndex(QModelIndex const& index) const
{
    return m_model != nullptr && m_model->isMaterialIndex(mapToSource(index));
}

bool DesignSortFilterProxyModel::isSpecialCallbackIndex(QModelIndex const& index) const
{
    return m_model != nullptr && m_model->isSpecialCallbackIndex(mapToSource(index));
}

bool DesignSortFilterProxyModel::isEditable() const
{
    return m_model != nullptr && m_model->isEditable();
}

void DesignSortFilterProxyModel::setIsEditable(bool editable)
{
    if (m_model != nullptr)
        m_model->setIsEditable(editable);
}

void DesignSortFilterProxyModel::setColumnEditable(unsigned column, bool editable)
{
    if (m_model != nullptr)
        m_model->setColumnEditable(column, editable);
}

void DesignSortFilterProxyModel::onSelected(QModelIndex const& index, QRect const& rect)
{
    // The row must be mapped because sorting and filtering shift it: the first row on screen can
    // be any row of the model. The rectangle is passed on unchanged.
    if (m_model != nullptr)
        m_model->onSelected(mapToSource(index), rect);
}
} // namespace KALTO
