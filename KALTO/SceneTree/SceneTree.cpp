/*
 * Shows the scene as a tree whose rows can be opened, dragged onto each other and right-clicked,
 * and sets that tree above a group of buttons in a pane which is offered to windows through a
 * creation hook. The rows come from a proxy over the Qt model of the scene, so an index of the
 * tree has to be mapped to the source before it yields an object's id. Selection and expanded
 * state belong to the scene: user actions are sent to the model manager as commands or selection
 * calls, and the tree follows the manager's signals. Scene models are read under the manager's
 * read lock, which is released before commands are posted or rows are opened and closed.
 */
#include "KALTO/SceneTree/SceneTree.h"

#include "Base/Containers/DynamicPointer.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Projects/SaveOptions.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "KALTO/SceneTree/SceneTreeModelDelegate.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Layout/TouchScrollManager.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace KALTO
{
namespace
{
TranslatedString SceneTreeLabel(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString SceneTreeText(char const* english)
{
    TranslatedString const label = SceneTreeLabel(english);
    String const& text = label.translation();
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

/// The model property that holds a node's expanded state.
constexpr ModelProperty c_scene_tree_expanded = ModelProperty(4);

// Joins the property and the flag with a bar, the property first. Both parts are written by the
// stream classes, so the text follows their format and not one spelled out here.
String SceneTreeExpandedText(bool expanded)
{
    String params;
    StringStream<ModelProperty>::toString(c_scene_tree_expanded, params);
    params.append("|");
    // Written as every other flag of the file is ("T"/"F"); reading also takes the older "true"/"false".
    StringStream<bool>::toString(expanded, params);
    return params;
}

/// The parameter text of the command that stores a node's state, made once for each state: an expandAll posts
/// one command per node.
String const& SceneTreeExpandedParams(bool expanded)
{
    // Both texts are built on the first call and live until the program ends, which is why a
    // reference to them can be returned.
    static String const texts[2] = {SceneTreeExpandedText(false), SceneTreeExpandedText(true)};
    return texts[expanded ? 1 : 0];
}

// Only the side effect of the initializer matters: it runs during static initialization and puts
// the factory into the window content table. The constant itself is never read, hence
// maybe_unused. The pane is created without a parent, so whoever calls the hook has to place or
// own it.
[[maybe_unused]] bool const c_scene_tree_hook_filled = []
{
    WindowContent::Fill(WindowContent::Get().scene_tree.createSceneTree,
                        std::function<QWidget*(QTWindowManager&)>(
                            [](QTWindowManager& window_manager) -> QWidget*
                            { return new SceneTreeWidget(window_manager.modelManager(), nullptr); }));
    return true;
}();
} // namespace

SceneTree::SceneTree(QTModelManagerView* view, QWidget* parent) : QTreeView(parent)
{
    // The proxy has to exist before setup() runs, since the delegate, the tree's model and
    // manager() all depend on it.
    m_proxy = new ProxyModelViewFilter(view, this);
    setup();
}

SceneTree::SceneTree(QTModelManager* manager, QWidget* parent) : QTreeView(parent)
{
    m_proxy = new ProxyModelViewFilter(manager, this);
    setup();
}

void SceneTree::setup()
{
    TouchScrollManager::Run(this);
    m_delegate = new SceneTreeModelDelegate(m_proxy, this);
    setFrameShape(QFrame::NoFrame);
    setAlternatingRowColors(true);
    expandToDepth(3);
    setItemDelegate(m_delegate);
    setAnimated(true);
    setRootIsDecorated(true);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    // Qt's own selection stays off because the selected objects are kept by the model manager;
    // updateSelection() passes a single selected one on to the delegate.
    setSelectionMode(QAbstractItemView::NoSelection);
    // With this policy a right click emits customContextMenuRequested, which is connected to
    // contextMenu() below.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setModel(m_proxy);
    setBackgroundRole(QPalette::Base);
    header()->setBackgroundRole(QPalette::Base);
    header()->setSectionsClickable(true);

    m_settings_button = new Button(this);
    m_settings_button->setFlat(true);
    m_settings_button->setup(SceneTreeLabel("Project Settings"), "settings",
                             [this](Button* button)
                             {
                                 // The flag is read at the time of the click, so a later
                                 // setCustomHeader() takes effect without connecting the button
                                 // again.
                                 if (!m_show_settings)
                                     return;
                                 QTModelManager* const scene = manager();
                                 UUID const project = scene->activeProject();
                                 if (project == UUID())
                                     return;
                                 ShowPropertiesSettings settings(project, PopupInfo(button));
                                 settings.setupForStyle(DesignDialogStyle(0));
                                 scene->ShowProperties(settings);
                             });
    m_settings_button->setButtonState(Button::ButtonState(3));

    QTModelManager* const scene = manager();
    connect(scene, &QTModelManager::onUpdateFocus, this, &SceneTree::updateFocus);
    connect(scene, &QTModelManager::onSelectedSignal, this, &SceneTree::updateSelection);
    connect(this, &QWidget::customContextMenuRequested, this, &SceneTree::contextMenu);
    connect(this, &QTreeView::expanded, this, &SceneTree::onExpandedSlot);
    connect(this, &QTreeView::collapsed, this, &SceneTree::onCollapsedSlot);
    // Takes no arguments, so each insertion or reset walks the whole tree from the top rather than
    // just the new rows. It is connected after setModel(), and Qt calls slots in the order of
    // connection, so the tree view has already taken in the change when the stored states are
    // applied.
    auto restore = [this] { updateExpanded(QModelIndex()); };
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, restore);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, restore);

    // The rows already present when the model was set came before the connections above, so their
    // stored states are applied once here.
    updateExpanded(QModelIndex());
    setWindowTitle(SceneTreeText("Project"));
}

void SceneTree::initialize() {}

void SceneTree::setCustomHeader(TranslatedString const& title, String const& icon, bool show_settings)
{
    m_proxy->setCustomHeader(title, icon);
    m_show_settings = show_settings;
    m_settings_button->setVisible(show_settings);
}

void SceneTree::setRootModels(Buffer<UUID> const& roots)
{
    m_proxy->setRootModels(roots);
}

void SceneTree::setVisibleFilter(std::function<bool(Model const&)> const& filter)
{
    m_proxy->setVisibleFilter(filter);
}

void SceneTree::setIsRootFilter(std::function<bool(Model const&)> const& filter)
{
    m_proxy->setIsRootFilter(filter);
}

void SceneTree::setCustomSizeHint(QSize const& size)
{
    m_custom_size_hint = size;
}

QTModelManager* SceneTree::manager() const
{
    return m_proxy->manager();
}

QSize SceneTree::sizeHint() const
{
    // Both sides must be zero or more for the custom size to count: 0 by 200 is used, while -1 by
    // 200, or a default QSize of -1 by -1, falls back to the scroll area's hint.
    if (m_custom_size_hint.width() >= 0 && m_custom_size_hint.height() >= 0)
        return m_custom_size_hint;
    return QAbstractScrollArea::sizeHint();
}

bool SceneTree::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_proxy->refreshAll();
    return QAbstractItemView::event(event);
}

void SceneTree::resizeEvent(QResizeEvent* event)
{
    // The base class goes first because it lays out the header, whose geometry
    // placeSettingsButton() then reads.
    QAbstractItemView::resizeEvent(event);
    placeSettingsButton();
}

void SceneTree::placeSettingsButton()
{
    // The button is a square as high as the header, flush with its right end. A header at x 0 that
    // is 300 wide and 24 high gives a 24 by 24 button at x 276.
    QHeaderView const* const view_header = header();
    int const side = view_header->height();
    m_settings_button->setFixedSize(side, side);
    m_settings_button->move(view_header->x() + view_header->width() - side, view_header->y());
}

void SceneTree::selectionChanged(QItemSelection const& /*selected*/, QItemSelection const& /*deselected*/)
{
    // The scene's selection is the model manager's; Qt's selection model is not used.
}

// --- Dragging rows -----------------------------------------------------------------------------------------

UUID SceneTree::objectAt(QModelIndex const& index) const
{
    // The tree's indexes belong to the proxy, while getID() expects one of the source model. An
    // index that maps to no source row gives the unset id.
    QModelIndex const source = m_proxy->mapToSource(index);
    return source.isValid() ? m_proxy->view()->getID(source) : UUID();
}

// Dragging a selected row takes the whole selection along; dragging any other row takes that row
// alone and leaves the selection as it is. With A and B selected, dragging B moves both, and
// dragging C moves only C. A row without an object gives an empty list.
Buffer<UUID> SceneTree::draggedObjects(QModelIndex const& row) const
{
    UUID const id = objectAt(row);
    if (id == UUID())
        return Buffer<UUID>();
    Buffer<UUID> const selected = manager()->selected();
    return selected.contains(id) ? selected : Buffer<UUID>{id};
}

void SceneTree::mousePressEvent(QMouseEvent* event)
{
    // Any new press, with whichever button, first abandons a drag still under way. Only the left
    // button then arms another.
    endDrag();
    if (event->button() == Qt::LeftButton)
    {
        m_pressed = indexAt(event->position().toPoint());
        m_press_position = event->position().toPoint();
    }
    QTreeView::mousePressEvent(event);
}

void SceneTree::mouseMoveEvent(QMouseEvent* event)
{
    QPoint const position = event->position().toPoint();
    // A drag starts once the pointer has travelled the platform's drag distance, counted as
    // horizontal plus vertical steps. With a distance of 10, a move of 6 across and 4 down starts
    // it, but 6 and 3 does not. Below that the press stays an ordinary click.
    if (!m_dragging && m_pressed.isValid() && (event->buttons() & Qt::LeftButton) &&
        (position - m_press_position).manhattanLength() >= QApplication::startDragDistance())
    {
        m_dragging = true;
        viewport()->setCursor(Qt::DragMoveCursor);
    }
    if (!m_dragging)
    {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    QModelIndex const target = indexAt(position);
    // Repaints only when the pointer reaches another row. Over empty space the target becomes
    // invalid, which removes the frame.
    if (QModelIndex(m_drop_target) != target)
    {
        m_drop_target = target;
        viewport()->update();
    }
    event->accept();
}

void SceneTree::mouseReleaseEvent(QMouseEvent* event)
{
    // Without a drag this is a plain click, so the base class gets the release it needs to finish
    // what the press began.
    if (!m_dragging)
    {
        m_pressed = QPersistentModelIndex();
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    // The release ends the drag only: the row under it is not selected.
    QModelIndex const target = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    // Copied before endDrag(), which clears m_pressed. The drag state is thus already reset when
    // the move is posted. Releasing a button other than the left one leaves the target invalid, so
    // the drag ends without a move.
    QModelIndex const pressed = m_pressed;
    endDrag();
    if (target.isValid() && pressed.isValid())
    {
        Buffer<UUID> const moving = draggedObjects(pressed);
        UUID const destination = objectAt(target);
        bool takes = false;
        {
            // Only a model takes models: a geometry, material or layer row drops nothing.
            RLock const guard = manager()->readLock();
            Model const model = manager()->model(destination, false);
            takes = model.isValid() && !model.isLayer();
        }
        // A drop onto one of the dragged objects does nothing, which covers letting go over the
        // starting row and over another row of a dragged selection.
        if (takes && !moving.isEmpty() && !moving.contains(destination))
        {
            // The destination is given to the command when it is made; target_ids holds the
            // objects that move into it.
            DynamicPointer<DesignCommand> const command = ManagedDesignCommand::MoveInto(destination);
            command->target_ids = moving;
            manager()->postCommand(command);
        }
    }
    event->accept();
}

void SceneTree::keyPressEvent(QKeyEvent* event)
{
    if (m_dragging && event->key() == Qt::Key_Escape)
    {
        endDrag();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void SceneTree::endDrag()
{
    // The old state is remembered so that the cursor and the viewport are touched only if a drag
    // was really running; mousePressEvent() calls this on each press.
    bool const was = m_dragging;
    m_dragging = false;
    m_pressed = QPersistentModelIndex();
    m_drop_target = QPersistentModelIndex();
    if (was)
    {
        viewport()->unsetCursor();
        viewport()->update();
    }
}

void SceneTree::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (!m_dragging || !m_drop_target.isValid())
        return;
    // The row that takes the drop is framed.
    QRect const row = visualRect(m_drop_target).adjusted(0, 0, -1, -1);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The frame spans the viewport from x 0, whatever the row's indentation. One is taken off the
    // width and height because drawRect() outlines one pixel more than the size it is given.
    painter.drawRect(QRect(0, row.top(), viewport()->width() - 1, row.height()));
}

// --- Slots -----------------------------------------------------------------------------------------------

void SceneTree::updateFocus(UUID /*id*/, bool /*focussed*/) {}

void SceneTree::updateModel(UUID /*id*/) {}

// Applies the stored expanded states to the row and, while rows are open, to those below it; an
// invalid index starts at the top-level rows. A closed row ends the descent, so its children are
// not visited.
void SceneTree::updateExpanded(QModelIndex const& index)
{
    if (index.isValid())
    {
        // expand() and collapse() emit the same signals as a user's click, and the guard keeps the
        // slots from storing the state that was just read. It is a plain flag, not a counter: a
        // child's call leaves it false, which works because each call for a valid row sets it
        // again before touching that row.
        m_expansion_guard = true;
        bool expanded = false;
        {
            // The lock covers only the reading of the property; expand() and collapse() run their
            // connected slots at once and are called after it is released.
            RLock const guard = manager()->readLock();
            Model const model = m_proxy->model(index);
            if (!model.isValid())
            {
                m_expansion_guard = false;
                return;
            }
            expanded = model.getProperty<bool>(c_scene_tree_expanded);
        }
        if (!expanded)
        {
            collapse(index);
            m_expansion_guard = false;
            return;
        }
        expand(index);
    }
    int const rows = m_proxy->rowCount(index);
    for (int row = 0; row < rows; ++row)
    {
        QModelIndex const child = m_proxy->index(row, 0, index);
        if (child.isValid())
            updateExpanded(child);
    }
    m_expansion_guard = false;
}

void SceneTree::updateSelection(Buffer<UUID> /*ids*/, bool /*selected*/)
{
    // The signal's arguments are ignored and the full selection is asked for, because what counts
    // is whether exactly one object is selected. With none or several the delegate is left without
    // a target.
    Buffer<UUID> const current = manager()->selected();
    if (current.size() == 1)
    {
        UUID const id = current[0];
        // The object is already the delegate's target, so the tree is not scrolled again under the
        // user.
        if (id == m_delegate->target())
            return;
        QModelIndex const index = m_proxy->mapFromSource(m_proxy->view()->getIndex(id));
        if (!index.isValid())
            return;
        m_delegate->indexSelected(index);
        // Qt opens closed parents to bring the row into view. The guard is not set here, so those
        // openings reach onExpandedSlot() and are stored like a user's own.
        scrollTo(index, QAbstractItemView::EnsureVisible);
        return;
    }
    m_delegate->indexSelected(QModelIndex());
    clearSelection();
}

// Stores the state in the scene by a command instead of writing to the model here. Only the id
// leaves the locked block, so the command is posted without the read lock held.
void SceneTree::storeExpanded(QModelIndex const& index, bool expanded)
{
    QTModelManager* const scene = manager();
    UUID id;
    {
        RLock const guard = scene->readLock();
        Model const model = m_proxy->model(index);
        if (!model.isValid())
            return;
        id = model.uuid();
    }
    auto* command = new ManagedDesignCommand(ManagedDesignCommand::SET_MODEL_PROPERTY);
    command->setParams(SceneTreeExpandedParams(expanded));
    command->target_ids.add(id);
    command->groupable = false;
    command->combinable = false;
    // Opening or closing a row is no edit: Undo keeps taking back the user's last command.
    command->undoable = false;
    scene->postCommand(DynamicPointer<DesignCommand>(command));
}

void SceneTree::onExpandedSlot(QModelIndex const& index)
{
    if (m_expansion_guard)
        return;
    storeExpanded(index, true);
}

void SceneTree::onCollapsedSlot(QModelIndex const& index)
{
    if (m_expansion_guard)
        return;
    storeExpanded(index, false);
    QTModelManager* const scene = manager();
    UUID select;
    {
        RLock const guard = scene->readLock();
        Model const model = m_proxy->model(index);
        if (!model.isValid())
            return;
        // Closing a row would hide a selected object beneath it, so the closed row is selected in
        // its place. If G is closed while its child C is selected, G becomes the selection; if G
        // is selected already, nothing changes.
        if (!model.isSelected() && model.hasSelectedDescendent())
            select = model.uuid();
    }
    // The unset id means that no change is needed. The selection is set only after the read lock
    // has been released.
    if (select != UUID())
        scene->setSelected(Buffer<UUID>{select});
}

// --- Menus -----------------------------------------------------------------------------------------------

void SceneTree::contextMenu(QPoint const& position)
{
    // A row gets the menu of its object; the empty area below the rows gets the project menu built
    // here.
    QModelIndex const index = indexAt(position);
    if (index.isValid())
    {
        QModelIndex const source = m_proxy->mapToSource(index);
        UUID const id = source.isValid() ? m_proxy->view()->getID(source) : UUID();
        creatContextMenu(id, position);
        return;
    }

    QPoint const global = mapToGlobal(position);
    QMenu menu;
    QAction* const save = menu.addAction(SceneTreeText("Save Project"));
    QAction* const export_project = menu.addAction(SceneTreeText("Export Project"));
    menu.addSeparator();
    QAction* const expand_all = menu.addAction(SceneTreeText("Expand All"));
    // The labels count from 1 while expandToDepth() counts from 0, so "Expand Level 2" passes 1,
    // which opens the top-level rows and their children.
    QAction* const level_1 = menu.addAction(SceneTreeText("Expand Level 1"));
    QAction* const level_2 = menu.addAction(SceneTreeText("Expand Level 2"));
    QAction* const level_3 = menu.addAction(SceneTreeText("Expand Level 3"));
    QAction* const collapse_all = menu.addAction(SceneTreeText("Collapse All"));
    // Blocks until the menu closes and gives null when it is dismissed without a choice.
    QAction* const chosen = menu.exec(global);
    if (chosen == nullptr)
        return;
    // A rectangle of one pixel at the clicked point, from which the save and export popups take
    // their placement.
    QRect const placement(global, QSize(1, 1));
    if (chosen == save)
    {
        SaveOptions options;
        options.popup = PopupInfo(placement);
        if (ProjectFileManager* const files = manager()->projectFileManager())
            files->saveProject(options);
    }
    else if (chosen == export_project)
    {
        ExportRequest request;
        request.popup = PopupInfo(placement);
        manager()->exportModels(request);
    }
    else if (chosen == expand_all)
        expandAll();
    else if (chosen == level_1)
        expandToDepth(0);
    else if (chosen == level_2)
        expandToDepth(1);
    else if (chosen == level_3)
        expandToDepth(2);
    else if (chosen == collapse_all)
        collapseAll();
}

void SceneTree::creatContextMenu(UUID const& id, QPoint const& position)
{
    Buffer<UUID> const ids{id};
    ContextMenuManager* const menus = manager()->contextMenuManager();
    if (menus == nullptr)
        return;
    // Lives to the end of the method, so the menu and the actions it owns still exist when the
    // chosen one is handed to actionTriggered().
    QMenu menu;
    menus->buildMenu(&menu, ids, SelectionInfo());
    if (menu.actions().isEmpty())
        return;
    QAction* const chosen = menu.exec(mapToGlobal(position));
    if (chosen != nullptr && menus->actionType(chosen) == ContextMenuManager::e_delete)
    {
        // The panel must not act on an object that is about to go.
        m_delegate->indexSelected(QModelIndex());
        clearSelection();
    }
    menus->actionTriggered(chosen, ids, SelectionInfo(), PopupInfo());
}

// --- Pane ------------------------------------------------------------------------------------------------

SceneTreeWidget::SceneTreeWidget(QTModelManager* manager, QWidget* parent)
    : QWidget(parent), m_tree(new SceneTree(manager, nullptr)), m_button_group(new RibbonSubGroup())
{
    setWindowTitle(SceneTreeText("Project"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    // The margin comes from the current style, leaving room around the buttons for its focus
    // frame.
    int const margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this);
    m_button_group->setContentsMargins(margin, margin, margin, margin);
    m_tree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The tree was created without a parent; adding it to the layout makes it a child of this
    // pane. The stretch of 100 against 1 for the buttons gives the tree nearly all the spare
    // height.
    layout->addWidget(m_tree, 100);
    m_button_group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_button_group->setFixedNumOfRows(3);
    m_button_group->layout_mode = RibbonLayoutMode(2);
    layout->addWidget(m_button_group, 1);
}

void SceneTreeWidget::addButton(Button* button)
{
    m_button_group->addButton(button, static_cast<std::uint32_t>(-1), false);
    // Tells the surrounding layout that the pane's size hint may have changed, so that it makes
    // room for the new button.
    updateGeometry();
}
} // namespace KALTO
