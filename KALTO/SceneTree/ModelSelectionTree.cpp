/*
 * Shows a filter model over the scene as a tree with check boxes and offers bulk checking through
 * a menu. All constructors end in initialize(), which sets up the view, the signals and the
 * options button; the filter can be exchanged later. Check states are held by the filter, so the
 * menu entries and the selection methods pass their work on to it, and checkStateChanged tells
 * listeners to read the result again. Where this class reads or writes scene models itself, it
 * does so under the manager's read or write lock.
 */
#include "KALTO/SceneTree/ModelSelectionTree.h"

#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Layout/TouchScrollManager.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QResizeEvent>
#include <cstring>

namespace KALTO
{
namespace
{
TranslatedString TreeLabel(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

QString TreeMenuText(char const* english)
{
    TranslatedString const label = TreeLabel(english);
    String const& text = label.translation();
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

/// The combined number of the stored tree-expanded flag of models.
unsigned TreeExpandedCell()
{
    // The number is looked up by the role's name; the fixed offset at the end serves only when no
    // role of that name is listed.
    for (DesignPropertyRole const& role : DesignPropertyRoles::All())
    {
        if (std::strcmp(role.name, "expanded") == 0)
            return role.cell;
    }
    return DesignPropertyRoles::ModelPropertyBase + 4;
}
} // namespace

ModelSelectionTree::ModelSelectionTree(QWidget* parent) : QTreeView(parent)
{
    initialize();
}

ModelSelectionTree::ModelSelectionTree(QTModelManager* manager, QWidget* parent) : QTreeView(parent)
{
    m_filter = new ProxyModelViewFilter(manager, this);
    m_owns_filter = true;
    initialize();
}

ModelSelectionTree::ModelSelectionTree(ProxyModelViewFilter* filter, bool owns_filter, QWidget* parent)
    : QTreeView(parent), m_filter(filter), m_owns_filter(owns_filter)
{
    initialize();
}

ModelSelectionTree::~ModelSelectionTree()
{
    if (m_owns_filter && m_filter != nullptr)
    {
        // The order matters: m_filter is cleared first, so code of this class that runs during the
        // detaching sees no filter, and the view lets go of the model before it is deleted. A
        // filter the tree does not own is left alone.
        ProxyModelViewFilter* const filter = m_filter;
        m_filter = nullptr;
        setModel(nullptr);
        delete filter;
    }
}

void ModelSelectionTree::initialize()
{
    TouchScrollManager::Run(this);
    setAlternatingRowColors(true);
    expandToDepth(3);
    setAnimated(true);
    setRootIsDecorated(true);
    connect(this, &QTreeView::clicked, this, &ModelSelectionTree::clickedSlot);
    setSelectionMode(QAbstractItemView::NoSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    if (m_filter != nullptr)
    {
        // The filter gets its settings before the view sees it, so the first rows shown already
        // follow them.
        setupFilter(m_filter);
        setModel(m_filter);
    }
    setBackgroundRole(QPalette::Base);
    header()->setBackgroundRole(QPalette::Base);
    header()->setSectionsClickable(true);
    connect(this, &QWidget::customContextMenuRequested, this, &ModelSelectionTree::contextMenu);
    setWindowTitle(TreeMenuText("Project"));
    setSortingEnabled(true);
    // Natural order from the top (the header's own default would be descending).
    sortByColumn(0, Qt::AscendingOrder);

    m_options_button = new Button(this);
    // The button opens the same menu as a right click, at the tree's right edge and level with the
    // button's lower edge.
    m_options_button->setup(TreeLabel("Options"), "dock_menu",
                            [this](Button* button) { contextMenu(QPoint(width(), button->height() - 1)); });
    m_options_button->setButtonState(Button::e_icon_only);
    // The button lies over the header and belongs to no layout, so it is placed by hand here and
    // again after each resize.
    placeOptionsButton();
    m_options_button->show();
}

void ModelSelectionTree::placeOptionsButton()
{
    // The button is made near the end of initialize(), so an earlier call has nothing to place.
    if (m_options_button == nullptr)
        return;
    QHeaderView const* view_header = header();
    int const side = view_header->height();
    // A square as high as the header, flush with its right end: a header at x 0 that is 300 wide
    // and 24 high puts a button of 24 by 24 at x 276.
    m_options_button->setGeometry(view_header->x() + view_header->width() - side, view_header->y(), side, side);
}

void ModelSelectionTree::setupFilter(ProxyModelViewFilter* filter)
{
    filter->setAllowSelections(true);
    filter->setAllowEdits(false);
    filter->setShowSelected(false);
    filter->setGreyHidden(false);
}

// Swaps filter and ownership together. The view is moved to the new filter before the old one is
// deleted, so it never holds a deleted model. Passing the current filter again deletes nothing and
// only updates the ownership.
void ModelSelectionTree::replaceFilter(ProxyModelViewFilter* filter, bool owns_filter)
{
    ProxyModelViewFilter* const previous = m_filter;
    bool const owned_previous = m_owns_filter;
    m_filter = filter;
    m_owns_filter = owns_filter;
    setModel(filter);
    if (owned_previous && previous != nullptr && previous != filter)
        delete previous;
}

void ModelSelectionTree::setModelManager(QTModelManager* manager)
{
    auto* filter = new ProxyModelViewFilter(manager);
    setupFilter(filter);
    replaceFilter(filter, true);
}

void ModelSelectionTree::setFilter(ProxyModelViewFilter* filter, bool owns_filter)
{
    replaceFilter(filter, owns_filter);
}

QTModelManager* ModelSelectionTree::manager() const
{
    return m_filter != nullptr ? m_filter->manager() : nullptr;
}

// A filter must be set before this call, and the same holds for getModelRoots() and
// setSelectedModelRoots().
Buffer<UUID> ModelSelectionTree::getSelectedModelRoots() const
{
    return m_filter->getSelectedModelRoots();
}

Buffer<UUID> ModelSelectionTree::getModelRoots() const
{
    return m_filter->getModelRoots();
}

void ModelSelectionTree::setSelectedModelRoots(Buffer<UUID> const& ids, bool visible_only)
{
    m_filter->setSelectedModelRoots(ids, visible_only);
}

void ModelSelectionTree::selectAllVisible()
{
    if (m_filter != nullptr)
        m_filter->selectAllVisible();
}

void ModelSelectionTree::setHeader(TranslatedString const& title, String const& icon)
{
    if (m_filter != nullptr)
        m_filter->setCustomHeader(title, icon);
}

void ModelSelectionTree::expandSelected()
{
    // Everything is closed first, so branches opened earlier, also by hand, do not stay open.
    collapseAll();
    if (m_filter == nullptr)
    {
        expandToDepth(2);
        return;
    }
    // The search starts at the first top-level row and goes down through all levels, with -1
    // asking for every hit. A wildcard match compares values as text, so the rows found are those
    // whose check state reads "1", the value of Qt::PartiallyChecked.
    QModelIndexList const partial =
        m_filter->match(m_filter->index(0, 0, QModelIndex()), Qt::CheckStateRole, QVariant(int(Qt::PartiallyChecked)),
                        -1, Qt::MatchRecursive | Qt::MatchWildcard);
    for (QModelIndex const& found : partial)
        expand(found);
    // No partly checked row means that there is no mixed branch to point out, for instance when
    // nothing or everything is checked.
    if (partial.isEmpty())
        expandToDepth(2);
}

// --- Slots -----------------------------------------------------------------------------------------------

void ModelSelectionTree::selectionChanged(QItemSelection const& /*selected*/, QItemSelection const& /*deselected*/)
{
    // Rows are checked, not selected: the view's own selection is not used.
}

void ModelSelectionTree::updateFocus(UUID /*id*/, bool /*focussed*/) {}

void ModelSelectionTree::updateModel(UUID /*id*/) {}

void ModelSelectionTree::updateSelection(UUID /*id*/, bool /*selected*/) {}

void ModelSelectionTree::contextMenu(QPoint const& position)
{
    // The menu is built anew on each call, so its texts follow the current language. It lives on
    // the stack, which works because exec() returns only after the menu has closed.
    QMenu menu(this);
    auto check_entry = [this, &menu](char const* english, std::function<void()> const& effect)
    {
        QAction* action = menu.addAction(TreeMenuText(english));
        // The effect is captured by value: the function object passed in is a temporary that is
        // gone before the user can pick an entry.
        connect(action, &QAction::triggered, this,
                [this, effect]
                {
                    // The effect runs before the signal, so listeners already find the new check
                    // states.
                    effect();
                    emit checkStateChanged();
                });
    };
    auto deployment_entry = [this](bool planned)
    {
        if (m_filter == nullptr)
            return;
        m_filter->setCheckStateAll(
            [planned](Model const& model)
            {
                // The model tested is the decoration, while the deployment is built from its
                // parent. A decoration is therefore checked when its parent is a valid deployment
                // whose planned flag equals the one asked for.
                if (!model.isOfType(Deployment::DecorationTypeName()))
                    return false;
                Deployment const deployment(model.getParent());
                return deployment.isValid() && deployment.isPlanned() == planned;
            },
            Qt::Checked);
    };
    check_entry("Deselect All",
                [this]
                {
                    if (m_filter != nullptr)
                        m_filter->setCheckStateAll(Qt::Unchecked);
                });
    check_entry("Select Only Visible", [this] { selectAllVisible(); });
    check_entry("Select All Deployments", [deployment_entry] { deployment_entry(false); });
    check_entry("Select All Planned Holes", [deployment_entry] { deployment_entry(true); });
    check_entry("Select All Points",
                [this]
                {
                    if (m_filter != nullptr)
                        m_filter->setCheckStateAll(GeometryType::POINTS, Qt::Checked);
                });
    check_entry("Select All Linework",
                [this]
                {
                    if (m_filter != nullptr)
                        m_filter->setCheckStateAll(GeometryType::LINEWORK, Qt::Checked);
                });
    check_entry("Select All Meshes",
                [this]
                {
                    if (m_filter == nullptr)
                        return;
                    // Meshes are spread over three geometry types, so three passes are needed. The
                    // signal still goes out once, after the last of them.
                    m_filter->setCheckStateAll(GeometryType::CONCAVE_POLYGONS, Qt::Checked);
                    m_filter->setCheckStateAll(GeometryType::CONVEX_POLYGONS, Qt::Checked);
                    m_filter->setCheckStateAll(GeometryType::TRIANGLES, Qt::Checked);
                });
    menu.addSeparator();
    connect(menu.addAction(TreeMenuText("Expand All")), &QAction::triggered, this, [this] { expandAll(); });
    // Depths count from 0, so level 1 is depth 0: the top-level rows are opened and their children
    // become visible.
    connect(menu.addAction(TreeMenuText("Expand Level 1")), &QAction::triggered, this, [this] { expandToDepth(0); });
    connect(menu.addAction(TreeMenuText("Expand Level 2")), &QAction::triggered, this, [this] { expandToDepth(1); });
    connect(menu.addAction(TreeMenuText("Expand Level 3")), &QAction::triggered, this, [this] { expandToDepth(2); });
    connect(menu.addAction(TreeMenuText("Collapse All")), &QAction::triggered, this, [this] { collapseAll(); });
    menu.exec(mapToGlobal(position));
}

void ModelSelectionTree::onExpandedSlot(QModelIndex const& index)
{
    if (m_filter == nullptr)
        return;
    QTModelManager* const scene = manager();
    // Render threads read the scene meanwhile: the flag is written under the scene's write lock.
    WLock const guard = scene->writeLock();
    Model const model = m_filter->model(index);
    if (!model.isValid())
        return;
    model.setProperty(TreeExpandedCell(), true);
    model.updateModifiedTime(Time::SystemTime());
}

void ModelSelectionTree::onCollapsedSlot(QModelIndex const& index)
{
    if (m_filter == nullptr)
        return;
    // Stores the collapsed state and, when the closed branch hides a selected descendent while the
    // model itself is not selected, selects the model in the scene.
    QTModelManager* const scene = manager();
    // Stays the default id when no selection is needed, which is the test made after the block.
    UUID select;
    {
        WLock const guard = scene->writeLock();
        Model const model = m_filter->model(index);
        if (!model.isValid())
            return;
        // A flag that is already off is not written again, so the modified time moves only on a
        // real change.
        if (model.getProperty<bool>(TreeExpandedCell()))
        {
            model.setProperty(TreeExpandedCell(), false);
            model.updateModifiedTime(Time::SystemTime());
        }
        if (!model.isSelected() && model.hasSelectedDescendent())
            select = model.uuid();
    }
    // This runs after the block has released the write lock, so setSelected() is not called with
    // that lock held by this method.
    if (select != UUID())
        scene->setSelected(Buffer<UUID>{select});
}

void ModelSelectionTree::clickedSlot(QModelIndex const& index)
{
    if (m_filter == nullptr)
        return;
    // The row is checked under the read lock, but the signal is sent after its release, so
    // listeners may lock the scene themselves. Any click on a row with a valid model sends it,
    // even if no check state changed.
    bool valid = false;
    {
        RLock const guard = manager()->readLock();
        valid = m_filter->model(index).isValid();
    }
    if (valid)
        emit checkStateChanged();
}

// --- Events ----------------------------------------------------------------------------------------------

bool ModelSelectionTree::event(QEvent* event)
{
    QEvent::Type const type = event->type();
    // Each of these events folds the tree back to the partly checked rows, so branches the user
    // opened by hand are closed again when the tree is next shown.
    if (type == QEvent::Show || type == QEvent::PolishRequest || type == QEvent::StyleChange)
        expandSelected();
    return QTreeView::event(event);
}

void ModelSelectionTree::resizeEvent(QResizeEvent* event)
{
    // The base class goes first because it lays out the header, whose new position and width
    // decide where the button goes.
    QTreeView::resizeEvent(event);
    placeOptionsButton();
}
} // namespace KALTO
