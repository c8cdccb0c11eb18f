#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/String.h"
#include "KALTO/ModelManager/QTDesignObject.h"
#include "KALTO/Tables/ModelTableColumnSpec.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QRect>
#include <QSortFilterProxyModel>
#include <cstdint>
#include <functional>
#include <vector>

namespace KALTO
{
class DesignTableModel;
class QTModelManager;

/// Sits between a design table model and its view: hides rows whose searched column does not contain the
/// search text (case ignored), sorts by column definitions or a callback, and tells which column the
/// search uses.
///
/// The searched column is the pinned one (taken when typing starts, so that sorting while searching does
/// not move the search), else the last sort column, else the object's name. Rows whose object is gone sort
/// after every other row. User-interface thread only.
class DesignSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
  public:
    DesignSortFilterProxyModel(DesignTableModel* model, QObject* parent);

    // --- Search --------------------------------------------------------------------------------------
    void setSearchString(String const& text);
    [[nodiscard]] TranslatedString searchByTitle() const;
    /// Stored and announced; a chosen column only stops typing from pinning one.
    void setSearchParameter(ModelTableColumnSpec const& spec);

    // --- Sorting -------------------------------------------------------------------------------------
    /// The view's header click: sorts by a copy of the column's definition; -1 leaves rows unsorted.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void sort(Qt::SortOrder order);
    void sortBy(DesignProperty property, Qt::SortOrder order);
    /// A button column changes nothing.
    void sortBy(ModelTableColumnSpec spec, Qt::SortOrder order);
    void sortBy(Buffer<ModelTableColumnSpec> const& specs, Qt::SortOrder order);
    /// When set it alone decides the order.
    void setSortCallback(std::function<bool(Model const&, Model const&)> const& callback);

    void setSelectedCallback(std::function<void(Model, PopupInfo)> const& callback);
    [[nodiscard]] std::function<void(Model, PopupInfo)> const& selectedCallback() const { return m_selected_callback; }

    // --- Through the source model (proxy indexes) ----------------------------------------------------
    [[nodiscard]] DesignTableModel* model() { return m_model; }
    [[nodiscard]] QTModelManager* modelManager() const;
    [[nodiscard]] Model getModel(QModelIndex const& index);
    [[nodiscard]] UUID getUUID(QModelIndex const& index);
    [[nodiscard]] ModelTableColumnSpec columnSpec(QModelIndex const& index);
    [[nodiscard]] bool isMaterialIndex(QModelIndex const& index) const;
    [[nodiscard]] bool isSpecialCallbackIndex(QModelIndex const& index) const;
    [[nodiscard]] bool isEditable() const;
    void setIsEditable(bool editable);
    void setColumnEditable(unsigned column, bool editable);
    void onSelected(QModelIndex const& index, QRect const& rect);

  signals:
    void searchByParameterChangedSignal();

  protected:
    [[nodiscard]] ModelTableColumnSpec currentSearchParameter() const;
    [[nodiscard]] bool modelIsShown(DynamicPointer<QTDesignObject> const& object) const;
    [[nodiscard]] bool filterAcceptsRow(int source_row, QModelIndex const& source_parent) const override;
    [[nodiscard]] bool lessThan(QModelIndex const& left, QModelIndex const& right) const override;

  private:
    /// Sorts by column 0 in the order and announces the search column when none is pinned.
    void sortAndAnnounce(Qt::SortOrder order);
    /// Sorts anew by the sort columns, each row read once: the keys live for this one sort only, so a
    /// later re-sort after a change reads the objects again.
    void sortByColumns(Qt::SortOrder order);

    String m_search;
    std::function<void(Model, PopupInfo)> m_selected_callback;
    std::function<bool(Model const&, Model const&)> m_sort_callback;
    ModelTableColumnSpec m_chosen_search;
    ModelTableColumnSpec m_pinned_search;
    DesignTableModel* m_model;
    Buffer<ModelTableColumnSpec> m_sort_columns;
    // What sortByColumns read of each source row, empty outside it: whether the row's object is there, and
    // per sort column (row by row) the key and its cell; with a sort callback, the row's model instead.
    std::vector<std::uint8_t> m_sort_rows;
    std::vector<ModelTableColumnSpec::SortKey> m_sort_keys;
    std::vector<ModelTableColumnSpec::SortCell> m_sort_cells;
    std::vector<Model> m_sort_models;
};
} // namespace KALTO
