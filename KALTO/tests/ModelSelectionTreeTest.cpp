/*
 * Tests a tree widget whose rows can be checked: its right-click menu, its state when shown, and
 * its slots with a filter that somebody else owns. The fixture builds two scenes, registers them
 * with the manager and settles before a test creates a tree on that manager. From there control
 * goes through the real menu or the public slots. The results are read back from the tree's
 * filter, which holds the check states and maps models to row indexes, and from a signal spy. A
 * tree has to be shown before the menu or geometry checks, since those need a window that is up.
 */
#include "KALTO/SceneTree/ModelSelectionTree.h"

#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/tests/SceneTreeTestSupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace KALTO;
using KALTO::Testing::SceneTreeTest;

namespace
{
/// The number of the models' stored tree-expanded flag.
unsigned SelectionTreeExpandedCell()
{
    // The cell number is looked up by the role's name, so the tests follow the role table if its
    // numbers change.
    for (DesignPropertyRole const& role : DesignPropertyRoles::All())
    {
        if (QByteArray(role.name) == "expanded")
            return role.cell;
    }
    return 0;
}

/// Right-clicks the tree's rows, reads the menu that opens and picks the entry (none: closes the menu).
QStringList SelectionTreeMenu(ModelSelectionTree& tree, QString const& entry)
{
    QStringList texts;
    // Set by the timer callback and checked at the end, so a menu that did not open fails the test
    // and does not look like an empty entry list.
    bool seen = false;
    // Looks for the menu until it is up (it opens inside the event handling below).
    QTimer poll;
    poll.setInterval(5);
    // The callback captures this function's locals by reference, so the timer has to be stopped
    // before they go out of scope.
    QObject::connect(&poll, &QTimer::timeout, &tree,
                     [&]
                     {
                         auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         if (menu == nullptr || !menu->isVisible())
                             return;
                         // Stopped before the entry runs: an action that spins its own event loop
                         // could otherwise let the timer fire again and append the texts twice.
                         poll.stop();
                         seen = true;
                         QAction* chosen = nullptr;
                         for (QAction* action : menu->actions())
                         {
                             texts.append(action->isSeparator() ? QString("-") : action->text());
                             if (action->text() == entry)
                                 chosen = action;
                         }
                         if (chosen != nullptr)
                             chosen->trigger();
                         // Triggering an action from code does not close its popup, so the menu is
                         // closed by hand to let the event handling below return.
                         menu->close();
                     });
    poll.start();
    // The event goes to the viewport, because a scroll area receives the mouse and context menu
    // events of its contents there.
    QPoint const at = tree.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree.viewport(), &event);
    // Still needed when no menu came up, as the callback has not stopped the timer then.
    poll.stop();
    EXPECT_TRUE(seen) << "no menu opened";
    return texts;
}

// Two scenes for the tests. "Site" holds five models with one geometry each, one per geometry
// type, and two deployments with a decoration child each. "Other" holds Group, which has the
// children Leaf and Sibling, so that a branch can be checked in part.
class ModelSelectionTreeTest : public SceneTreeTest
{
  protected:
    void SetUp() override
    {
        // The base fixture goes first; the manager used below is not created in this class.
        SceneTreeTest::SetUp();
        site = Scene{TranslatedString("Site")};
        triangles = Meshed(site, "Triangles", GeometryType::TRIANGLES);
        convex = Meshed(site, "Convex", GeometryType::CONVEX_POLYGONS);
        concave = Meshed(site, "Concave", GeometryType::CONCAVE_POLYGONS);
        points = Meshed(site, "Points", GeometryType::POINTS);
        lines = Meshed(site, "Lines", GeometryType::LINEWORK);
        actual = Deployed(site, "Actual", false, actual_decoration);
        planned = Deployed(site, "Planned", true, planned_decoration);
        other = Scene{TranslatedString("Other")};
        // Group is not kept as a member; the tests reach it as the parent of leaf.
        Model const group = NamedChild(other, "Group");
        leaf = NamedChild(group, "Leaf");
        NamedChild(group, "Sibling");
        manager->addScene(site, false);
        manager->addScene(other, false);
        settle();
    }

    static Model Meshed(Model const& parent, char const* name, GeometryType type)
    {
        Model model = NamedChild(parent, name);
        model.createChildGeometry().setGeometryType(type);
        return model;
    }

    // The decoration child is handed back through the last parameter, because the check states are
    // read from it and not from the deployment itself. "Actual" gets a child named
    // "ActualDecoration".
    static Model Deployed(Model const& parent, char const* name, bool is_planned, Model& decoration)
    {
        Model model = NamedChild(parent, name);
        model.setType(Deployment::TypeName());
        Deployment(model).setPlanned(is_planned);
        decoration = NamedChild(model, (std::string(name) + "Decoration").c_str());
        decoration.setType(Deployment::DecorationTypeName());
        return model;
    }

    // Collects the fully checked models; a partly checked one is left out. The ids come in the
    // order of the list below and not in the order of checking, so expected buffers must be
    // written in that order: points stands before planned_decoration although the test checks it
    // later.
    Buffer<UUID> checked(ModelSelectionTree const& tree) const
    {
        Buffer<UUID> ids;
        for (Model const& model :
             {Model(triangles), convex, concave, points, lines, actual_decoration, planned_decoration, leaf})
        {
            if (tree.filter()->checkState(model) == Qt::Checked)
                ids.add(model.uuid());
        }
        return ids;
    }

    Scene site;
    Scene other;
    Model triangles, convex, concave, points, lines, actual, planned, actual_decoration, planned_decoration, leaf;
};
} // namespace

// Runs the menu entries one after another on the same tree, so each expectation builds on the
// check states left by the entries before it.
TEST_F(ModelSelectionTreeTest, RightClickMenuListsItsEntriesAndChecksByKind)
{
    ModelSelectionTree tree(manager.get());
    tree.resize(320, 400);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QSignalSpy changed(&tree, &ModelSelectionTree::checkStateChanged);

    QStringList const entries = SelectionTreeMenu(tree, QString());
    EXPECT_EQ(entries,
              (QStringList{"Deselect All", "Select Only Visible", "Select All Deployments", "Select All Planned Holes",
                           "Select All Points", "Select All Linework", "Select All Meshes", "-", "Expand All",
                           "Expand Level 1", "Expand Level 2", "Expand Level 3", "Collapse All"}));
    // Opening the menu to read its entries must not report a change.
    EXPECT_EQ(changed.count(), 0);

    SelectionTreeMenu(tree, "Select All Meshes");
    // Three models become checked, yet the signal comes once for the whole entry.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(checked(tree), (Buffer<UUID>{triangles.uuid(), convex.uuid(), concave.uuid()}));

    SelectionTreeMenu(tree, "Deselect All");
    SelectionTreeMenu(tree, "Select All Deployments");
    EXPECT_EQ(checked(tree), Buffer<UUID>{actual_decoration.uuid()});
    SelectionTreeMenu(tree, "Deselect All");
    SelectionTreeMenu(tree, "Select All Planned Holes");
    EXPECT_EQ(checked(tree), Buffer<UUID>{planned_decoration.uuid()});
    // The checking entries add to what is checked.
    SelectionTreeMenu(tree, "Select All Points");
    EXPECT_EQ(checked(tree), (Buffer<UUID>{points.uuid(), planned_decoration.uuid()}));
    // One signal for each checking entry picked so far: meshes, deselect, deployments, deselect,
    // planned holes, points.
    EXPECT_EQ(changed.count(), 6);

    SelectionTreeMenu(tree, "Expand Level 1");
    ProxyModelViewFilter* filter = tree.filter();
    // Level 1 opens the two scenes and leaves their children closed, for instance the deployment
    // and Group. The signal count stays at 6, so expanding is not reported as checking.
    EXPECT_TRUE(tree.isExpanded(filter->getIndex(site)));
    EXPECT_TRUE(tree.isExpanded(filter->getIndex(other)));
    EXPECT_FALSE(tree.isExpanded(filter->getIndex(actual)));
    EXPECT_FALSE(tree.isExpanded(filter->getIndex(leaf.getParent())));
    EXPECT_EQ(changed.count(), 6);
}

TEST_F(ModelSelectionTreeTest, ShowingExpandsThePartlyCheckedRootAndTheOptionsButtonStaysInTheCorner)
{
    ModelSelectionTree tree(manager.get());
    // The selection is made before the tree is shown, so the expansion seen below has to come from
    // showing it with leaf already checked.
    tree.setSelectedModelRoots({leaf.uuid()}, false);
    EXPECT_EQ(tree.getSelectedModelRoots(), Buffer<UUID>{leaf.uuid()});
    tree.resize(300, 360);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    ProxyModelViewFilter* filter = tree.filter();
    EXPECT_TRUE(tree.isExpanded(filter->getIndex(other)));
    EXPECT_TRUE(tree.isExpanded(filter->getIndex(leaf.getParent())));
    // Nothing is checked under Site, so it stays closed.
    EXPECT_FALSE(tree.isExpanded(filter->getIndex(site)));
    // Leaf and its unchecked Sibling are both there: checking filters no rows away.
    EXPECT_EQ(filter->rowCount(filter->getIndex(leaf.getParent())), 2);
    // A row has a valid rectangle once its parents are open and laid out, which may take a few
    // rounds of the event loop.
    QTRY_VERIFY(tree.visualRect(filter->getIndex(leaf)).isValid());

    auto* button = tree.findChild<Button*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->buttonState(), Button::e_icon_only);
    // The button has to follow the header when the width changes, so its place is compared after a
    // second size.
    tree.resize(420, 300);
    QTRY_COMPARE(tree.width(), 420);
    QHeaderView const* header = tree.header();
    EXPECT_GT(header->height(), 0);
    // The button is a square with the header's height, flush with the header's right edge.
    EXPECT_EQ(button->width(), header->height());
    EXPECT_EQ(button->height(), header->height());
    EXPECT_EQ(button->geometry().right(), header->geometry().right());
    EXPECT_EQ(button->y(), header->y());

    // The picture shows the rows as they stand after the expanding animation.
    tree.setAnimated(false);
    tree.expandSelected();
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    tree.grab().save(QString(KALTO_SCREENSHOT_DIR) + "model_selection_tree.png");
}

TEST_F(ModelSelectionTreeTest, ClicksOnRowsAndFiltersOwnedElsewhere)
{
    // Declared outside the inner block so that it outlives the tree. The QPointer turns null if
    // the tree deletes the filter, which is checked after the block.
    QPointer<ProxyModelViewFilter> kept = new ProxyModelViewFilter(manager.get());
    {
        ModelSelectionTree tree;
        EXPECT_EQ(tree.manager(), nullptr);
        // Called with neither manager nor filter set; it has to return without touching either.
        tree.selectAllVisible();
        // The manager now comes from the filter, as the tree was built without one.
        tree.setFilter(kept, false);
        EXPECT_EQ(tree.manager(), manager.get());
        QSignalSpy changed(&tree, &ModelSelectionTree::checkStateChanged);
        // The click on a real row gives one signal and the one on an invalid index gives none,
        // hence a count of 1.
        tree.clickedSlot(kept->index(0, 0));
        tree.clickedSlot(QModelIndex());
        EXPECT_EQ(changed.count(), 1);

        // Expanding through the slot stores the flag on the model.
        QModelIndex const site_index = kept->getIndex(site);
        ASSERT_TRUE(site_index.isValid());
        tree.onExpandedSlot(site_index);
        EXPECT_TRUE(site.getProperty<bool>(SelectionTreeExpandedCell()));
        tree.onCollapsedSlot(site_index);
        EXPECT_FALSE(site.getProperty<bool>(SelectionTreeExpandedCell()));
    }
    ASSERT_FALSE(kept.isNull());
    // The test passed false to setFilter and so still has to delete the filter itself.
    delete kept.data();
}
