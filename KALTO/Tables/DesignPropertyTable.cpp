/*
 * Shows design objects as rows that can be searched, sorted and edited. Ids go into the table
 * model, pass through the sorting and filtering proxy and reach the view, whose delegate paints
 * button and material cells itself. A press arrives at the table through the view's pressed
 * signal, while the matching release is handled by the delegate. Indexes from the view belong to
 * the proxy and must be mapped before the model can use them. Model, proxy, view and delegate are
 * built together and replaced together, so settings held by them last only until the next rebuild.
 */
#include "KALTO/Tables/DesignPropertyTable.h"

#include "Base/Text/Translator.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Tables/DesignObjectSearchWidget.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/TouchScrollManager.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace KALTO
{
// --- DesignPropertyTableView --------------------------------------------------------------------------

DesignPropertyTableView::DesignPropertyTableView(DesignSortFilterProxyModel* proxy, QWidget* parent)
    : QTableView(parent), m_proxy(proxy)
{
}

// Adds up the column widths, and the header and row heights, with one extra pixel for each column
// and row, and uses the sums only as upper bounds. Two columns of 40 give 82: a base hint 100 wide
// shrinks to 82, while one 70 wide stays at 70.
QSize DesignPropertyTableView::minimumSizeHint() const
{
    QSize hint = QTableView::minimumSizeHint();
    int width = 0;
    for (int column = 0; column < horizontalHeader()->count(); ++column)
        width += columnWidth(column) + 1;
    int const rows = model() != nullptr ? model()->rowCount() : 0;
    // The header counts only when there are rows, so a table without rows gets a bound of 0 and
    // may collapse completely.
    int height = rows > 0 ? horizontalHeader()->height() : 0;
    for (int row = 0; row < rows; ++row)
        height += rowHeight(row) + 1;
    hint.setWidth(std::min(hint.width(), width));
    hint.setHeight(std::min(hint.height(), height));
    return hint;
}

void DesignPropertyTableView::dataChanged(QModelIndex const& top_left, QModelIndex const& bottom_right,
                                          QList<int> const& roles)
{
    QTableView::dataChanged(top_left, bottom_right, roles);
}

// The base class must take in the rows first, because the selection and the scrolling below need
// them laid out. The geometry update follows because minimumSizeHint depends on the number of
// rows. An insertion of several rows leaves selection and scroll position alone.
void DesignPropertyTableView::rowsInserted(QModelIndex const& parent, int first, int last)
{
    QTableView::rowsInserted(parent, first, last);
    updateGeometry();
    if (first == last)
    {
        selectRow(first);
        scrollTo(model()->index(first, 0, parent), QAbstractItemView::EnsureVisible);
    }
}

// --- ModelTableDelegate -------------------------------------------------------------------------------

ModelTableDelegate::ModelTableDelegate(DesignSortFilterProxyModel* proxy, QAbstractItemView* view)
    : QItemDelegate(view), m_proxy(proxy), m_view(view)
{
}

// Goes from the proxy index to the id and from there to the manager's object. It does not check
// m_proxy itself, so callers must have ruled out a null proxy.
DynamicPointer<QTDesignObject> ModelTableDelegate::rowObject(QModelIndex const& index) const
{
    QTModelManager* const manager = m_proxy->modelManager();
    if (manager == nullptr)
        return {};
    return manager->getQTObject(m_proxy->getUUID(index));
}

void ModelTableDelegate::paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const
{
    // The QPointer turns null when the proxy is deleted, so a delegate that outlives it falls back
    // to plain cells.
    if (m_proxy.isNull())
    {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    if (m_proxy->isSpecialCallbackIndex(index))
    {
        QStyleOptionButton button;
        // The button is laid out at the origin because the painter is moved to the cell before
        // drawing. The move is undone afterwards, since the view uses the same painter for other
        // cells.
        button.rect = QRect(QPoint(0, 0), option.rect.size());
        button.text = index.data(Qt::DisplayRole).toString();
        QVariant const decoration = index.data(Qt::DecorationRole);
        QIcon icon = decoration.value<QIcon>();
        // A decoration that yields no icon is tried as a pixmap, so a model may supply either.
        if (icon.isNull())
            icon = QIcon(decoration.value<QPixmap>());
        button.icon = icon;
        QStyle* const style = QApplication::style();
        int const icon_size = style->pixelMetric(QStyle::PM_SmallIconSize);
        button.iconSize = QSize(icon_size, icon_size);
        button.state = option.state;
        button.direction = option.direction;
        button.fontMetrics = option.fontMetrics;
        button.palette = option.palette;
        button.styleObject = option.styleObject;
        // The pressed state lives in the model: editorEvent writes it under PressedRole and it is
        // read back here.
        if (index.data(DesignTableModel::PressedRole).toBool())
            button.state |= QStyle::State_Sunken;
        painter->translate(option.rect.topLeft());
        style->drawControl(QStyle::CE_PushButton, &button, painter, nullptr);
        painter->translate(-option.rect.topLeft());
        return;
    }
    if (m_proxy->isMaterialIndex(index))
    {
        // One hidden widget serves as a stamp for all material cells: it is pointed at the row's
        // object, sized to the cell and rendered into the painter. It is separate from
        // m_interaction, so painting other rows never changes the target of the widget the user is
        // working with.
        if (m_drawing == nullptr)
        {
            m_drawing = new MaterialWidget(m_view->viewport());
            m_drawing->hide();
        }
        m_drawing->setTarget(rowObject(index));
        m_drawing->resize(option.rect.size());
        m_drawing->render(painter, option.rect.topLeft(), QRegion(),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
        return;
    }
    QItemDelegate::paint(painter, option, index);
}

// Sorts the event by kind of cell. Button cells only update their pressed state here, as their
// action starts from the view's pressed signal. Material cells get a live widget placed over them.
// On other cells a left release on a read-only cell opens the properties, and the rest goes to the
// base class.
bool ModelTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, QStyleOptionViewItem const& option,
                                     QModelIndex const& index)
{
    if (m_proxy.isNull())
        return QItemDelegate::editorEvent(event, model, option, index);
    QEvent::Type const type = event->type();
    bool const move_or_leave = type == QEvent::MouseMove || type == QEvent::Leave;
    if (m_proxy->isSpecialCallbackIndex(index))
    {
        if (type == QEvent::MouseButtonPress)
        {
            model->setData(index, true, DesignTableModel::PressedRole);
            // Returning false leaves the press to the view's own further handling.
            return false;
        }
        if (type == QEvent::MouseButtonRelease)
        {
            model->setData(index, false, DesignTableModel::PressedRole);
            return false;
        }
        // Moving or leaving ends the sunken look even when no release ever arrives at this cell.
        if (move_or_leave)
        {
            model->setData(index, false, DesignTableModel::PressedRole);
            return true;
        }
        return QItemDelegate::editorEvent(event, model, option, index);
    }
    if (m_proxy->isMaterialIndex(index))
    {
        if (m_interaction == nullptr)
            m_interaction = new MaterialWidget(m_view->viewport());
        m_interaction->setTarget(rowObject(index));
        // With the widget already lying over this cell the event counts as handled, and no second
        // click is made up for it.
        if (m_interaction->isVisible() && m_interaction->geometry() == option.rect)
            return true;
        m_interaction->setGeometry(option.rect);
        m_interaction->show();
        // The event was delivered to the view before the widget lay over the cell, so the widget
        // has not seen it. It is replayed as a full press and release, which lets the first click
        // on a material cell already act on the control under the pointer.
        if (event->isPointerEvent())
        {
            auto* const mouse = static_cast<QMouseEvent*>(event);
            QPointF const global = mouse->globalPosition();
            QWidget* receiver = QApplication::widgetAt(global.toPoint());
            // The widget found on screen counts only if it is the material widget or one of its
            // children. Anything else, or nothing, makes the material widget itself the receiver.
            if (receiver == nullptr || (receiver != m_interaction && !m_interaction->isAncestorOf(receiver)))
                receiver = m_interaction;
            // Mouse positions are relative to the viewport and the widget starts at the cell's
            // corner. For a cell at (100, 40) a click at (112, 45) becomes (12, 5). A child needs
            // its own coordinates and gets them from the global position.
            QPointF const local = mouse->position() - QPointF(option.rect.topLeft());
            QPointF const target = receiver == m_interaction ? local : QPointF(receiver->mapFromGlobal(global));
            QMouseEvent press(QEvent::MouseButtonPress, target, global, mouse->button(), mouse->buttons(),
                              mouse->modifiers(), QPointingDevice::primaryPointingDevice());
            QApplication::sendEvent(receiver, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, target, global, mouse->button(), mouse->buttons(),
                                mouse->modifiers(), QPointingDevice::primaryPointingDevice());
            QApplication::sendEvent(receiver, &release);
        }
        else
            QApplication::sendEvent(m_interaction, event);
        return true;
    }
    if (type == QEvent::MouseButtonRelease)
    {
        // The cast relies on the type test above: a button release is delivered as a QMouseEvent.
        auto* const mouse = static_cast<QMouseEvent*>(event);
        // The right button belongs to the context menu, so its release is taken here and opens no
        // properties.
        if (mouse->button() == Qt::RightButton)
            return true;
        // Editable cells skip this part, so a click meant for editing does not also open the
        // properties.
        if (!(m_proxy->flags(index) & Qt::ItemIsEditable))
        {
            QRect rect = option.rect;
            // Cell rectangles are in viewport coordinates.
            QWidget const* const origin = m_view != nullptr ? m_view->viewport() : option.widget;
            // The rectangle keeps its size but starts at the cell's right edge, so the popup lands
            // beside the cell. With the viewport at (300, 200) on screen, a cell at (10, 20) that
            // is 50 wide gives (359, 220).
            if (origin != nullptr)
                rect.moveTopLeft(origin->mapToGlobal(option.rect.topRight()));
            Model const row = m_proxy->getModel(index);
            if (row.isValid())
            {
                // A selected callback replaces the properties dialog; the manager is asked only
                // when none is set.
                if (m_proxy->selectedCallback())
                    m_proxy->selectedCallback()(row, PopupInfo(rect));
                else if (QTModelManager* const manager = m_proxy->modelManager())
                {
                    ShowPropertiesSettings settings(row.uuid(), PopupInfo(rect));
                    settings.setupForStyle(DesignDialogStyle::close);
                    manager->ShowProperties(settings);
                }
            }
        }
        return QItemDelegate::editorEvent(event, model, option, index);
    }
    if (move_or_leave)
    {
        model->setData(index, false, DesignTableModel::PressedRole);
        return true;
    }
    return QItemDelegate::editorEvent(event, model, option, index);
}

// --- DesignPropertyTable ------------------------------------------------------------------------------

DesignPropertyTable::DesignPropertyTable(QWidget* parent) : QWidget(parent)
{
    setup();
}

DesignPropertyTable::DesignPropertyTable(QTModelManager* manager, QWidget* parent)
    : QWidget(parent), m_model_manager(manager)
{
    setup();
}

DesignPropertyTable::~DesignPropertyTable() = default;

void DesignPropertyTable::setModelManager(QTModelManager* manager)
{
    // Remembered here as well as in the model, because setupTable hands it to every model it
    // builds.
    m_model_manager = manager;
    if (m_model != nullptr)
        m_model->setModelManager(manager);
}

// The search box has to exist before setupTable runs, and the proxy before the placeholder is
// filled in, since updateSearchPlaceholder does nothing while either is null.
void DesignPropertyTable::setup()
{
    if (m_is_setup)
        return;
    m_is_setup = true;
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DesignPropertyTable::contextMenu);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_search_bar = new QWidget(this);
    m_search_bar->setContentsMargins(0, 0, 0, 0);
    auto* const bar_layout = new QHBoxLayout(m_search_bar);
    bar_layout->setContentsMargins(0, 0, 0, 0);
    m_search = new DesignObjectSearchWidget(m_search_bar);
    m_search->setManager(m_model_manager);
    m_search->setDesignProperty(DesignProperty::NAME);
    bar_layout->addWidget(m_search);
    m_edit_button = new Button(m_search_bar);
    m_edit_button->setup(_t("Edit"), "edit_pencil", [this](Button* button) { setEditable(button->isChecked()); });
    m_edit_button->setCheckable(true);
    m_edit_button->setButtonState(Button::e_icon_only);
    bar_layout->addWidget(m_edit_button);

    // On this first call there is no old view, so setupTable does not touch the layout. The view
    // is added further down, between the search bar and the button row.
    setupTable();

    // The proxy may be rebuilt by setupTable: read it when the text changes.
    connect(m_search, &DesignObjectSearchWidget::editedSignal, this,
            [this]()
            {
                if (m_proxy != nullptr)
                    m_proxy->setSearchString(m_search->getValue(false));
            });
    updateSearchPlaceholder();
    if (m_search->customValidator() != nullptr)
        m_search->customValidator()->free_text = true;

    m_layout->addWidget(m_search_bar);
    m_layout->addWidget(m_view);
    auto* const button_row = new QWidget(this);
    m_button_layout = new QHBoxLayout(button_row);
    m_layout->addWidget(button_row);
}

// Names the property that is being searched in the box's placeholder. It runs again whenever the
// proxy reports a change of that property, for instance after a sort by another column.
void DesignPropertyTable::updateSearchPlaceholder()
{
    if (m_search == nullptr || m_proxy == nullptr)
        return;
    TranslatedString text("design_table_search_placeholder", "Search: [search_by_title]");
    text.replace("[search_by_title]", m_proxy->searchByTitle());
    m_search->setPlaceholderValue(text, true);
}

void DesignPropertyTable::setupTable()
{
    // These values apply to the first build. A rebuild overwrites them with the old view's
    // settings, so header visibility, scroll bar policies and the place in the layout survive it.
    bool header_hidden = false;
    Qt::ScrollBarPolicy horizontal_policy = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy vertical_policy = Qt::ScrollBarAsNeeded;
    int view_position = -1;
    if (m_view != nullptr)
    {
        header_hidden = m_view->horizontalHeader()->isHidden();
        horizontal_policy = m_view->horizontalScrollBarPolicy();
        vertical_policy = m_view->verticalScrollBarPolicy();
        // The position must be read before the view is removed from the layout, as indexOf gives
        // -1 afterwards.
        view_position = m_layout != nullptr ? m_layout->indexOf(m_view) : -1;
        if (m_layout != nullptr)
            m_layout->removeWidget(m_view);
        // The old view, its delegate, the model and the proxy go together: left alive they would keep
        // following the manager's signals.
        delete m_view;
        // The order runs against the direction of the data: the view goes before the proxy it
        // shows, and the proxy before its source model.
        delete m_proxy;
        delete m_model;
        m_view = nullptr;
        m_proxy = nullptr;
        m_model = nullptr;
    }
    m_model = new DesignTableModel(this);
    m_proxy = new DesignSortFilterProxyModel(m_model, this);
    m_view = new DesignPropertyTableView(m_proxy, this);
    TouchScrollManager::Run(m_view);
    m_view->setModel(m_proxy);
    m_view->setItemDelegate(new ModelTableDelegate(m_proxy, m_view));
    // The manager is set once proxy, view and delegate are attached, so whatever the model signals
    // in response reaches them.
    m_model->setModelManager(m_model_manager);

    m_view->setHorizontalScrollBarPolicy(horizontal_policy);
    m_view->setVerticalScrollBarPolicy(vertical_policy);
    m_view->horizontalHeader()->setHidden(header_hidden);
    // Puts the new model and view into view mode and unchecks the Edit button, so a rebuild during
    // editing does not leave the button out of step. It needs both m_model and m_view to exist
    // already.
    setEditable(false);
    m_view->setAlternatingRowColors(true);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->horizontalHeader()->setCascadingSectionResizes(true);
    m_view->verticalHeader()->hide();
    m_view->setShowGrid(false);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Qt sorts at once by the header's current indicator when this is switched on; later header
    // clicks arrive at the proxy's sort with a column and an order.
    m_view->setSortingEnabled(true);

    connect(m_view, &QWidget::customContextMenuRequested, this, &DesignPropertyTable::contextMenu);
    connect(m_view, &QAbstractItemView::pressed, this, &DesignPropertyTable::selected);
    connect(m_proxy, &DesignSortFilterProxyModel::searchByParameterChangedSignal, this,
            &DesignPropertyTable::updateSearchPlaceholder);
    // True only for a rebuild of a view that was in the layout. The placeholder is refreshed
    // because the new proxy starts without the old one's sort columns.
    if (view_position >= 0)
    {
        m_layout->insertWidget(view_position, m_view);
        updateSearchPlaceholder();
    }
}

unsigned DesignPropertyTable::addColumn(DesignProperty property, bool editable)
{
    return m_model->addColumn(property, editable);
}

unsigned DesignPropertyTable::addColumn(DesignParameter const& parameter, bool editable)
{
    return m_model->addColumn(parameter, editable);
}

// Builds the column spec by hand because the title comes from the caller and not from the
// parameter.
unsigned DesignPropertyTable::addColumn(TranslatedString const& title, DesignParameter const& parameter, bool editable)
{
    ModelTableColumnSpec spec(parameter);
    spec.title = title;
    spec.may_edit = editable;
    return m_model->addColumn(spec);
}

unsigned DesignPropertyTable::addParentPathColumn(TranslatedString const& title)
{
    return m_model->addParentPathColumn(title);
}

unsigned DesignPropertyTable::addMaterialDataColumn(TranslatedString const& title)
{
    return m_model->addMaterialDataColumn(title);
}

unsigned DesignPropertyTable::addColumn(TranslatedString const& text, String const& icon,
                                        std::function<void(UUID)> const& callback)
{
    return m_model->addColumn(text, icon, callback);
}

unsigned DesignPropertyTable::addColumn(ModelTableColumnSpec const& spec)
{
    return m_model->addColumn(spec);
}

// The hidden state belongs to the view, so it has to be set again after setupTable.
void DesignPropertyTable::setColumnVisible(unsigned column, bool visible)
{
    m_view->setColumnHidden(int(column), !visible);
}

// Switches button, model and view together. Editing starts on any trigger and selects single
// cells; view mode selects whole rows and leaves only the double click as a trigger.
void DesignPropertyTable::setEditable(bool editable)
{
    // This also runs from the button's own callback, where it merely confirms the state. For calls
    // from code it keeps the button in line with the table.
    if (m_edit_button != nullptr)
        m_edit_button->setChecked(editable);
    m_model->setIsEditable(editable);
    if (editable)
    {
        m_view->setEditTriggers(QAbstractItemView::AllEditTriggers);
        m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    }
    else
    {
        m_view->setEditTriggers(QAbstractItemView::DoubleClicked);
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
}

bool DesignPropertyTable::isEditable() const
{
    return m_model->isEditable();
}

void DesignPropertyTable::setColumnEditable(unsigned column, bool editable)
{
    m_model->setColumnEditable(column, editable);
}

void DesignPropertyTable::showSearch(bool show)
{
    m_search_bar->setVisible(show);
    // The filter is cleared on hiding as well as on showing, so no rows stay filtered out by a
    // text the user can no longer see.
    m_proxy->setSearchString(String());
}

// The search box gets the same ids as the model, so its own queries answer for the list on show.
void DesignPropertyTable::setList(Buffer<UUID> const& ids)
{
    m_search->setSearchIDs(ids);
    m_model->setList(ids);
}

void DesignPropertyTable::filterAndSetList(Buffer<UUID> ids)
{
    // Running backwards keeps the indexes still to be visited valid after a removal. For {a, b, c}
    // with b refused, i = 2 keeps c, i = 1 removes b and i = 0 keeps a. The test before the
    // decrement also ends the loop at once for an empty list.
    for (std::size_t i = ids.size(); i-- > 0;)
    {
        if (!m_model->isObjectAllowed(ids[i]))
            ids.removeAt(i);
    }
    setList(ids);
}

void DesignPropertyTable::addListItem(UUID const& id)
{
    m_model->objectAdded(Buffer<UUID>{id});
}

// The selection holds one index per cell, so a selected row of four columns appears four times;
// the contains test reduces it to one id. Indexes without an object are dropped.
Buffer<UUID> DesignPropertyTable::selectedIDs() const
{
    Buffer<UUID> ids;
    for (QModelIndex const& index : m_view->selectionModel()->selectedIndexes())
    {
        UUID const id = m_model->getUUID(m_proxy->mapToSource(index));
        if (id != UUID() && !ids.contains(id))
            ids.add(id);
    }
    return ids;
}

void DesignPropertyTable::setAddedFilter(std::function<bool(Model const&)> const& filter)
{
    m_model->setAddedFilter(filter);
}

void DesignPropertyTable::setTypeAddedFilter(String const& type)
{
    // The type is captured by value because the filter is called long after this function has
    // returned.
    m_model->setAddedFilter([type](Model const& model) { return model.isOfType(type); });
}

void DesignPropertyTable::setSortCallback(std::function<bool(Model const&, Model const&)> const& callback)
{
    m_proxy->setSortCallback(callback);
}

// The proxy holds this callback, and the sort callback too, so both have to be set again after
// setupTable.
void DesignPropertyTable::setSelectedCallback(std::function<void(Model, PopupInfo)> const& callback)
{
    m_proxy->setSelectedCallback(callback);
}

std::function<void(Model, PopupInfo)> const& DesignPropertyTable::selectedCallback() const
{
    return m_proxy->selectedCallback();
}

// The button becomes part of the table's widget tree, so Qt deletes it with the table. The
// returned pointer is for further setup and must not be deleted along with it.
Button* DesignPropertyTable::addNewButton(std::function<void(Button*)> callback, TranslatedString const& title,
                                          String const& icon)
{
    auto* const button = new Button(title, icon, std::move(callback), this);
    InterfaceOrientationController::Default().run(button, Button::e_text_beside_icon_full_width,
                                                  Button::e_text_under_large_icon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button_layout->addWidget(button);
    return button;
}

void DesignPropertyTable::addOpenButton(std::function<void(Button*)> callback, TranslatedString const& title,
                                        String const& icon)
{
    addNewButton(std::move(callback), title, icon);
}

void DesignPropertyTable::addWidget(QWidget* widget)
{
    m_button_layout->addWidget(widget);
}

// Reacts to the press. In view mode an ordinary cell selects its object through the manager, and
// the delegate follows up on release. Button cells, and every cell in edit mode, go to the model
// by way of the proxy.
void DesignPropertyTable::selected(QModelIndex const& index)
{
    QRect rect = m_view->visualRect(index);
    // visualRect is in viewport coordinates; the model receives the rectangle in screen
    // coordinates.
    rect.moveTopLeft(m_view->viewport()->mapToGlobal(rect.topLeft()));
    if (!isEditable() && !m_proxy->isSpecialCallbackIndex(index))
    {
        Model const row = m_proxy->getModel(index);
        // Layers are valid rows but are not passed to the manager as a selection.
        if (row.isValid() && !row.isLayer() && m_model_manager != nullptr)
            m_model_manager->setSelected(Buffer<UUID>{row.uuid()});
        return;
    }
    m_proxy->onSelected(index, rect);
}

void DesignPropertyTable::contextMenu(QPoint const& point)
{
    QModelIndex const index = m_view->indexAt(point);
    UUID const id = m_model->getUUID(m_proxy->mapToSource(index));
    // A point outside the rows gives an invalid index and with it an empty id, so no menu opens
    // there.
    if (id == UUID() || m_model_manager == nullptr || m_model_manager->contextMenuManager() == nullptr)
        return;
    ContextMenuManager* const menus = m_model_manager->contextMenuManager();
    Buffer<UUID> const ids{id};
    QMenu menu;
    menus->buildMenu(&menu, ids, SelectionInfo());
    // Both the table and its view are connected to this slot, and each reports the point in its
    // own coordinates; for the view these are the viewport's. The sender decides which widget
    // converts it to the screen.
    QWidget* const origin = sender() == m_view ? m_view->viewport() : static_cast<QWidget*>(this);
    // exec blocks until the menu closes and returns null when nothing was chosen. The menu is a
    // local object, so the chosen action stays valid up to the end of this function.
    QAction* const chosen = menu.exec(origin->mapToGlobal(point));
    menus->actionTriggered(chosen, ids, SelectionInfo(), PopupInfo(QRect()));
}

bool DesignPropertyTable::event(QEvent* event)
{
    // Texts shown in cells may change with the language, and filter and order can depend on them,
    // so the proxy evaluates its rows again before the model refreshes. The event still goes on to
    // the base class.
    if (event->type() == QEvent::LanguageChange && m_proxy != nullptr)
    {
        m_proxy->invalidate();
        m_model->refreshAll();
    }
    return QWidget::event(event);
}
} // namespace KALTO
