#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "KALTO/Tables/DesignSortFilterProxyModel.h"
#include "KALTO/Tables/DesignTableModel.h"
#include "KALTO/Tables/ModelTableColumnSpec.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QItemDelegate>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace KALTO
{
class Button;
class DesignObjectSearchWidget;
class MaterialWidget;
class QTModelManager;

/// The view of a design property table: asks for no more room than its columns and rows need, and selects
/// and shows a single row as soon as it is inserted.
class DesignPropertyTableView : public QTableView
{
    Q_OBJECT
  public:
    DesignPropertyTableView(DesignSortFilterProxyModel* proxy, QWidget* parent);
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] DesignSortFilterProxyModel* proxy() const { return m_proxy; }

  protected:
    void dataChanged(QModelIndex const& top_left, QModelIndex const& bottom_right,
                     QList<int> const& roles = QList<int>()) override;
    void rowsInserted(QModelIndex const& parent, int first, int last) override;

  private:
    DesignSortFilterProxyModel* m_proxy;
};

/// Draws button cells as push buttons (sunken while held) and material cells with a material widget, and
/// turns the release on a read-only cell into the object's properties (or the table's selected callback).
class ModelTableDelegate : public QItemDelegate
{
    Q_OBJECT
  public:
    ModelTableDelegate(DesignSortFilterProxyModel* proxy, QAbstractItemView* view);
    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, QStyleOptionViewItem const& option,
                     QModelIndex const& index) override;

    /// The widget placed over the material cell in use (null before the first use).
    [[nodiscard]] MaterialWidget* interactionWidget() const { return m_interaction; }

  private:
    [[nodiscard]] DynamicPointer<QTDesignObject> rowObject(QModelIndex const& index) const;

    QPointer<DesignSortFilterProxyModel> m_proxy;
    QAbstractItemView* m_view;
    mutable MaterialWidget* m_drawing = nullptr;
    MaterialWidget* m_interaction = nullptr;
};

/// The ready-made list of design objects: a search bar with an Edit switch, the table of the objects and a
/// row of buttons. In view mode a press selects the row's object in the scene and the release opens its
/// properties beside the cell (or calls the selected callback); a right click shows the object context menu.
/// User-interface thread only.
class DesignPropertyTable : public QWidget
{
    Q_OBJECT
  public:
    explicit DesignPropertyTable(QWidget* parent = nullptr);
    DesignPropertyTable(QTModelManager* manager, QWidget* parent);
    ~DesignPropertyTable() override;

    virtual void setModelManager(QTModelManager* manager);

    /// Builds the widget once; later calls do nothing.
    void setup();
    /// Builds the view, model and proxy anew (columns and rows are lost); the old ones are deleted.
    void setupTable();

    unsigned addColumn(DesignProperty property, bool editable);
    unsigned addColumn(DesignParameter const& parameter, bool editable);
    unsigned addColumn(TranslatedString const& title, DesignParameter const& parameter, bool editable);
    unsigned addParentPathColumn(TranslatedString const& title);
    unsigned addMaterialDataColumn(TranslatedString const& title);
    unsigned addColumn(TranslatedString const& text, String const& icon, std::function<void(UUID)> const& callback);
    unsigned addColumn(ModelTableColumnSpec const& spec);

    void setColumnVisible(unsigned column, bool visible);
    void setEditable(bool editable);
    [[nodiscard]] bool isEditable() const;
    void setColumnEditable(unsigned column, bool editable);
    void showSearch(bool show);

    void setList(Buffer<UUID> const& ids);
    void filterAndSetList(Buffer<UUID> ids);
    void addListItem(UUID const& id);
    [[nodiscard]] Buffer<UUID> selectedIDs() const;

    void setAddedFilter(std::function<bool(Model const&)> const& filter);
    void setTypeAddedFilter(String const& type);
    void setSortCallback(std::function<bool(Model const&, Model const&)> const& callback);
    void setSelectedCallback(std::function<void(Model, PopupInfo)> const& callback);
    [[nodiscard]] std::function<void(Model, PopupInfo)> const& selectedCallback() const;

    Button* addNewButton(std::function<void(Button*)> callback, TranslatedString const& title, String const& icon);
    void addOpenButton(std::function<void(Button*)> callback, TranslatedString const& title, String const& icon);
    void addWidget(QWidget* widget);

    /// The table view (for owners that embed the table and hide columns).
    [[nodiscard]] DesignPropertyTableView* view() const { return m_view; }
    [[nodiscard]] DesignTableModel* tableModel() const { return m_model; }
    [[nodiscard]] DesignSortFilterProxyModel* proxy() const { return m_proxy; }
    [[nodiscard]] DesignObjectSearchWidget* searchWidget() const { return m_search; }
    [[nodiscard]] Button* editButton() const { return m_edit_button; }
    [[nodiscard]] QWidget* searchBar() const { return m_search_bar; }

  public slots:
    void selected(QModelIndex const& index);
    void contextMenu(QPoint const& point);

  protected:
    bool event(QEvent* event) override;

    QWidget* m_search_bar = nullptr;
    DesignObjectSearchWidget* m_search = nullptr;
    Button* m_edit_button = nullptr;
    QHBoxLayout* m_button_layout = nullptr;
    QVBoxLayout* m_layout = nullptr;
    DesignPropertyTableView* m_view = nullptr;
    QTModelManager* m_model_manager = nullptr;
    DesignTableModel* m_model = nullptr;
    DesignSortFilterProxyModel* m_proxy = nullptr;

  private:
    void updateSearchPlaceholder();

    bool m_is_setup = false;
};
} // namespace KALTO
