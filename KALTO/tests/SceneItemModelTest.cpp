/*
 * Checks that edits to a scene graph arrive correctly in the Qt item models built on it: the plain
 * tree view, the filter proxy with sorting and check boxes, and the layer model. The tests build
 * scenes, hand them to the manager, call settle() and then compare rows, flags, icons and recorded
 * signals with the scene. Signal spies are created after the starting state has settled, so their
 * counts cover just the edits that follow. In several tests Qt's own model tester runs alongside
 * and its complaints must stay empty. The last test applies random edits and compares the whole
 * tree with the scene after each round.
 */
#include "Base/Colors/ColorOptions.h"
#include "KALTO/SceneTree/LayerModel.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "KALTO/tests/SceneTreeTestSupport.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QBrush>
#include <QSignalSpy>
#include <random>
#include <set>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelTesterComplaints;
using KALTO::Testing::SceneTreeTest;

namespace
{
// In this mode the tester logs a broken model rule as a warning instead of ending the program. The
// tests therefore have to check the collected messages themselves, and ModelTesterComplaints is
// created before the tester so that it also covers the checks made on construction.
constexpr auto SceneItemWarn = QAbstractItemModelTester::FailureReportingMode::Warning;

// dataChanged carries top left, bottom right and the role list, so the roles are argument 2.
QList<int> SceneItemRoles(QSignalSpy const& spy, qsizetype at)
{
    return spy.at(at).at(2).value<QList<int>>();
}

// Looks at the top left index alone. A signal spanning several rows is identified by its first
// row.
UUID SceneItemID(QSignalSpy const& spy, qsizetype at, QTModelManagerView const& view)
{
    return view.getID(spy.at(at).at(0).value<QModelIndex>());
}

/// The ids named by the first index of each dataChanged that carries that role.
std::set<std::string> SceneItemChangedNames(QSignalSpy const& spy, QAbstractItemModel const& model, int role)
{
    std::set<std::string> names;
    for (qsizetype i = 0; i < spy.count(); ++i)
    {
        // Qt lets an empty role list mean that every role changed, but such a signal is not
        // counted here; the role has to be named. The text is read when this function runs, not
        // when the signal was sent, so a row renamed in between appears under its new name.
        if (SceneItemRoles(spy, i).contains(role))
            names.insert(model.data(spy.at(i).at(0).value<QModelIndex>()).toString().toStdString());
    }
    return names;
}
} // namespace

TEST_F(SceneTreeTest, ActiveProjectIsCachedButNoRowAndNamesTheHeader)
{
    Scene dam{TranslatedString("Dam")};
    // Making the scene a Project before it is added is what turns it into the active project. The
    // Survey scene, added without this step, stays an ordinary row.
    Project project(dam);
    Model wall = NamedChild(dam, "Wall");
    manager->addScene(dam, false);
    Scene survey{TranslatedString("Survey")};
    Model pit = NamedChild(survey, "Pit");
    manager->addScene(survey, false);
    settle();
    ASSERT_EQ(manager->activeProject(), dam.uuid());

    ModelTesterComplaints complaints;
    QTModelManagerView view(manager.get());
    QAbstractItemModelTester tester(&view, SceneItemWarn);
    view.setRootModels(manager->getRootObjectIDs(false));
    // Two scenes were added, yet one top row is left, because the active project is shown through
    // the header instead.
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_EQ(view.getID(view.index(0, 0)), survey.uuid());
    EXPECT_EQ(view.headerData(0, Qt::Horizontal).toString(), QString("Dam"));
    // The project's subtree is cached, but the project is no row, so nothing below it is one either.
    EXPECT_TRUE(view.hasCached(wall.uuid()));
    EXPECT_FALSE(view.getIndex(wall.uuid()).isValid());

    // Every index is in column 0, whatever column was asked for.
    QModelIndex const pit_index = view.index(0, 5, view.index(0, 3));
    EXPECT_EQ(pit_index.column(), 0);
    EXPECT_EQ(view.getID(pit_index), pit.uuid());
    EXPECT_EQ(view.columnCount(), 1);
    // 47 is 1 + 2 + 4 + 8 + 32: selectable, editable, draggable, droppable and enabled. The 16 for
    // user checkable is missing, as the plain view has no check boxes.
    EXPECT_EQ(int(view.flags(pit_index)), 47);
    // The invalid index stands for the area outside the rows, and its drop flag is what lets items
    // be dropped at the top level.
    EXPECT_EQ(view.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsDropEnabled));

    // A change below the project names no row of another parent.
    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
    manager->setSelected({wall.uuid()});
    settle();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(complaints.messages.isEmpty()) << complaints.messages.join('\n').toStdString();
}

TEST_F(SceneTreeTest, AdditionsInsertOnlyTheNewTopRowsAndRenamesNameTheirRoles)
{
    Scene site{TranslatedString("Site")};
    Model a = NamedChild(site, "A");
    manager->addScene(site, false);
    settle();
    ModelTesterComplaints complaints;
    QTModelManagerView* view = manager->modelManagerView();
    // The manager hands out the same view on each of these calls, so spies and testers attached to
    // it keep watching the instance that later calls return.
    EXPECT_EQ(manager->modelManagerView(), view);
    QAbstractItemModelTester tester(view, SceneItemWarn);
    ASSERT_EQ(view->rowCount(), 1);
    QModelIndex const root = view->index(0, 0);
    ASSERT_EQ(view->rowCount(root), 1);

    QSignalSpy inserted(view, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(view, &QAbstractItemModel::modelReset);
    // B1 already hangs below B when both are announced, and both calls fall before one settle().
    // One insertion is expected, for B under the root: A holds row 0, so first and last are both
    // 1. B1 arrives as part of B without a signal of its own, which the later row count of 1 below
    // B confirms.
    Model b = NamedChild(site, "B");
    Model b1 = NamedChild(b, "B1");
    manager->addModel(b);
    manager->addModel(b1);
    settle();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(0).value<QModelIndex>(), root);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 1);
    EXPECT_EQ(view->rowCount(view->getIndex(b)), 1);
    EXPECT_EQ(resets.count(), 0);

    // What the program keeps for its own use, as the edit grips, is no row of the user's objects.
    Scene grips{TranslatedString("Grips")};
    manager->addScene(grips, true);
    settle();
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(inserted.count(), 1);

    // A rename answers with the edit role at once and with display and edit once the scene reports it.
    QSignalSpy changed(view, &QAbstractItemModel::dataChanged);
    QModelIndex const a_index = view->getIndex(a);
    // Only the edit role writes a name. The display role is refused, and the signal count of 1
    // after the next call shows that the refusal sent nothing.
    EXPECT_FALSE(view->setData(a_index, "Other", Qt::DisplayRole));
    ASSERT_TRUE(view->setData(a_index, "North|South", Qt::EditRole));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(SceneItemRoles(changed, 0), QList<int>{Qt::EditRole});
    settle();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(SceneItemRoles(changed, 1), (QList<int>{Qt::DisplayRole, Qt::EditRole}));
    // The second signal comes out of settle(), when the change has made its way back from the
    // scene, and it must name the renamed row itself.
    EXPECT_EQ(SceneItemID(changed, 1, *view), a.uuid());
    EXPECT_EQ(view->data(a_index).toString(), QString("North|South"));

    // Selecting repaints the row with the selection colour at alpha 70.
    manager->setSelected({a.uuid()});
    settle();
    QBrush const brush = view->data(a_index, Qt::BackgroundRole).value<QBrush>();
    // The expected colour is derived from the same option the program uses, so the test holds for
    // whatever colour is set. Alpha runs to 255, so 70 is roughly 27 percent opacity.
    QColor expected = QTTools::convert(ColorOptions::selection_color.get());
    expected.setAlpha(70);
    EXPECT_EQ(brush.color(), expected);
    EXPECT_TRUE(complaints.messages.isEmpty()) << complaints.messages.join('\n').toStdString();
}

// The icon mode depends on the whole chain of ancestors, not just on an object's own flag. The
// tree is P with two branches: X with X1, which is shown, and C with C1, where C itself is hidden.
TEST_F(SceneTreeTest, HidingAParentGreysItsShownSubtreeOnly)
{
    Scene site{TranslatedString("Site")};
    Model parent = NamedChild(site, "P");
    Model shown = NamedChild(parent, "X");
    Model shown_leaf = NamedChild(shown, "X1");
    Model hidden = NamedChild(parent, "C");
    Model hidden_leaf = NamedChild(hidden, "C1");
    hidden.setProperty(DesignObject::DesignProperty::HIDDEN, true);
    manager->addScene(site, false);
    settle();
    QTModelManagerView* view = manager->modelManagerView();
    // The index is looked up anew on each call, so the helper does not depend on an index taken
    // before an edit.
    auto mode = [&](Model const& model) { return view->iconMode(view->getIndex(model)); };
    EXPECT_EQ(mode(shown_leaf), QIcon::Normal);
    // C1 carries no hidden flag of its own and is greyed only because its parent C is hidden.
    EXPECT_EQ(mode(hidden_leaf), QIcon::Disabled);

    QSignalSpy changed(view, &QAbstractItemModel::dataChanged);
    parent.updateVisible(false);
    settle();
    for (Model const& model : {parent, shown, shown_leaf, hidden, hidden_leaf})
        EXPECT_EQ(mode(model), QIcon::Disabled) << model.displayName().c_str();
    // C1 is left out: it was grey before P was hidden and stays so, hence the update need not go
    // below the already hidden C. C itself is still announced. As only first indexes are
    // collected, the four names also show that no signal covers X and C as one range.
    EXPECT_EQ(SceneItemChangedNames(changed, *view, Qt::DecorationRole), (std::set<std::string>{"P", "X", "X1", "C"}));

    parent.updateVisible(true);
    settle();
    EXPECT_EQ(mode(parent), QIcon::Normal);
    EXPECT_EQ(mode(shown_leaf), QIcon::Normal);
    // Showing P again does not touch C's own flag, so that branch remains grey while P and X1
    // return to normal.
    EXPECT_EQ(mode(hidden), QIcon::Disabled);
    EXPECT_EQ(mode(hidden_leaf), QIcon::Disabled);
}

TEST_F(SceneTreeTest, ReorderingAndDeletingResetWhileClearingAnEmptyModelIsSilent)
{
    Scene site{TranslatedString("Site")};
    Model a = NamedChild(site, "A");
    Model b = NamedChild(site, "B");
    manager->addScene(site, false);
    settle();
    QTModelManagerView* view = manager->modelManagerView();
    QSignalSpy resets(view, &QAbstractItemModel::modelReset);
    // Swapping changes the order in the scene, and Touch() follows to have it reported. The view
    // answers a new order with one reset rather than with row moves.
    ASSERT_TRUE(site.swapChildren(0, 1));
    Touch(site);
    settle();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(view->getID(view->index(0, 0, view->index(0, 0))), b.uuid());
    // Rebuilding from the roots starts the id table afresh instead of growing it by the whole tree.
    EXPECT_EQ(view->index(0, 0).internalId(), 0u);

    // Taken before the deletion on purpose, to see how the view treats an index that outlived its
    // object.
    QModelIndex const kept = view->getIndex(b);
    manager->deleteObject(b.uuid());
    settle();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_FALSE(view->hasCached(b.uuid()));
    EXPECT_EQ(view->rowCount(view->index(0, 0)), 1);
    // An index kept across the reset names an object without record: no parent, normal icon.
    EXPECT_FALSE(view->parent(kept).isValid());
    EXPECT_EQ(view->iconMode(kept), QIcon::Normal);
    (void)a;

    QTModelManagerView empty(manager.get());
    QSignalSpy removing(&empty, &QAbstractItemModel::rowsAboutToBeRemoved);
    // This view was never given roots, so there are no rows to announce. Calling beginRemoveRows()
    // for zero rows would mean a last row of -1, below the first, which Qt does not allow.
    empty.clearAll();
    EXPECT_EQ(removing.count(), 0);
}

// --- Filter proxy ----------------------------------------------------------------------------------------

TEST_F(SceneTreeTest, CheckingClimbsWhileStatesChangeAndTheSelectionIsTheSmallestCover)
{
    Scene first{TranslatedString("First")};
    Model p = NamedChild(first, "P");
    Model a = NamedChild(p, "a");
    Model b = NamedChild(p, "b");
    Model q = NamedChild(first, "Q");
    Scene second{TranslatedString("Second")};
    Model r = NamedChild(second, "R");
    Model leaf = NamedChild(r, "leaf");
    NamedChild(r, "other");
    Model listed_only_in_scene = NamedChild(second, "Internal");
    listed_only_in_scene.setProperty(DesignObject::ModelProperty::INTERNAL, true);
    Model below_unlisted = NamedChild(listed_only_in_scene, "Kept");
    Model lonely = NamedChild(second, "Lonely");
    Model lonely_inner = NamedChild(lonely, "Inner");
    lonely_inner.setProperty(DesignObject::ModelProperty::INTERNAL, true);
    manager->addScene(first, false);
    manager->addScene(second, false);
    settle();

    ModelTesterComplaints complaints;
    ProxyModelViewFilter proxy(manager.get());
    QAbstractItemModelTester tester(&proxy, SceneItemWarn);
    // Comes before the check calls because setData() refuses the check role while selections are
    // off, as the end of this test shows.
    proxy.setAllowSelections(true);
    EXPECT_FALSE(proxy.getIndex(listed_only_in_scene).isValid());

    QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);
    QModelIndex const a_index = proxy.getIndex(a);
    // 2 is the integer value of Qt::Checked. Both this form and the enumeration used further down
    // must be accepted.
    ASSERT_TRUE(proxy.setData(a_index, 2, Qt::CheckStateRole));
    EXPECT_EQ(proxy.checkState(p), Qt::PartiallyChecked);
    EXPECT_EQ(proxy.checkState(first), Qt::PartiallyChecked);
    EXPECT_EQ(proxy.data(proxy.getIndex(p), Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    EXPECT_EQ(changed.count(), 3); // a, P, First

    // The last unchecked sibling makes the parent checked; the root stays partly checked, so the climb stops.
    changed.clear();
    // With a and b both checked, P rises from partly to fully checked. First still has the
    // unchecked Q below it, so its state does not change and it sends no signal.
    proxy.setData(proxy.getIndex(b), 2, Qt::CheckStateRole);
    EXPECT_EQ(proxy.checkState(p), Qt::Checked);
    EXPECT_EQ(proxy.checkState(first), Qt::PartiallyChecked);
    EXPECT_EQ(changed.count(), 2); // b, P
    // Item views hand the state over as the enumeration.
    proxy.setData(proxy.getIndex(q), QVariant::fromValue(Qt::Checked), Qt::CheckStateRole);
    EXPECT_EQ(proxy.checkState(first), Qt::Checked);

    proxy.setData(proxy.getIndex(leaf), 2, Qt::CheckStateRole);
    // First is checked throughout, so its id alone stands for everything in it. Second is only
    // partly checked, and so is R because "other" is unchecked, so the search goes down to the
    // leaf.
    EXPECT_EQ(proxy.getSelectedModelRoots(), (Buffer<UUID>{first.uuid(), leaf.uuid()}));
    // The roots are listed whatever their check state, here including the partly checked Second.
    EXPECT_EQ(proxy.getModelRoots(), (Buffer<UUID>{first.uuid(), second.uuid()}));

    // A parent none of whose children are listed takes the state set below it.
    proxy.setCheckStateAll(Qt::Unchecked);
    EXPECT_TRUE(proxy.getSelectedModelRoots().isEmpty());
    proxy.setCheckStateRecursive(lonely_inner, Qt::Checked);
    // The inner object has no row, so its own state stays unchecked and the check lands on Lonely
    // instead. Second becomes partly checked because R is still unchecked.
    EXPECT_EQ(proxy.checkState(lonely_inner), Qt::Unchecked);
    EXPECT_EQ(proxy.checkState(lonely), Qt::Checked);
    EXPECT_EQ(proxy.checkState(second), Qt::PartiallyChecked);

    // Objects without a row keep their states without a signal for an invalid index.
    changed.clear();
    proxy.setCheckStateRecursive(below_unlisted, Qt::Checked);
    // Unlike the inner object of Lonely, this one keeps the check itself, and its unlisted parent
    // takes it over. Second was already partly checked through Lonely, so no listed row has a new
    // state to announce.
    EXPECT_EQ(proxy.checkState(below_unlisted), Qt::Checked);
    EXPECT_EQ(proxy.checkState(listed_only_in_scene), Qt::Checked);
    EXPECT_EQ(changed.count(), 0);

    // Without check boxes the check role changes nothing.
    proxy.setAllowSelections(false);
    EXPECT_FALSE(proxy.setData(proxy.getIndex(q), 2, Qt::CheckStateRole));
    EXPECT_EQ(proxy.checkState(q), Qt::Unchecked);
    EXPECT_TRUE(complaints.messages.isEmpty()) << complaints.messages.join('\n').toStdString();
}

TEST_F(SceneTreeTest, ProxyFlagsFollowTheSwitchesAndNamesSortNaturally)
{
    Scene site{TranslatedString("Site")};
    NamedChild(site, "item10");
    NamedChild(site, "Item2");
    NamedChild(site, "item1");
    manager->addScene(site, false);
    settle();
    ProxyModelViewFilter proxy(manager.get());
    // These are the defaults a caller gets without setting any switch: no check boxes, but
    // editing, grey hidden rows and a visible selection.
    EXPECT_FALSE(proxy.allowSelections());
    EXPECT_TRUE(proxy.allowEdits());
    EXPECT_TRUE(proxy.greyHidden());
    EXPECT_TRUE(proxy.showSelected());

    QModelIndex const root = proxy.index(0, 0);
    QModelIndex const row = proxy.index(0, 0, root);
    struct Case
    {
        bool selections;
        bool edits;
        int flags;
        Qt::ItemFlags root_flags;
    };
    // Enabled, 32, is present in all four cases. Edits add 15 for select, edit, drag and drop, and
    // selections add 16 for user checkable, so both together give 32 + 15 + 16 = 63. The flags
    // outside the rows follow the edit switch alone.
    for (Case const& c : {Case{false, false, 32, {}}, Case{false, true, 47, Qt::ItemIsDropEnabled},
                          Case{true, false, 48, {}}, Case{true, true, 63, Qt::ItemIsDropEnabled}})
    {
        proxy.setAllowSelections(c.selections);
        proxy.setAllowEdits(c.edits);
        EXPECT_EQ(int(proxy.flags(row)), c.flags) << c.selections << c.edits;
        EXPECT_EQ(proxy.flags(QModelIndex()), c.root_flags) << c.selections << c.edits;
    }

    // Digits compare as numbers and case is ignored. Plain character order would give Item2,
    // item1, item10 instead.
    proxy.sort(0);
    QStringList names;
    for (int i = 0; i < proxy.rowCount(root); ++i)
        names.append(proxy.index(i, 0, root).data().toString());
    EXPECT_EQ(names, (QStringList{"item1", "Item2", "item10"}));

    // A custom header with an empty title but an icon shows the icon and an empty text.
    proxy.setCustomHeader(TranslatedString(""), "dock_menu");
    EXPECT_EQ(proxy.headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_FALSE(proxy.headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(SceneTreeTest, SortedRowsFollowRenamesAndNewRoots)
{
    Scene site{TranslatedString("Site")};
    NamedChild(site, "b");
    NamedChild(site, "c");
    Model const renamed = NamedChild(site, "d");
    manager->addScene(site, false);
    settle();
    ProxyModelViewFilter proxy(manager.get());
    proxy.sort(0);
    // Reads the rows through the proxy on each call, so it shows the current order and not a
    // remembered one.
    auto names = [&proxy]
    {
        QStringList shown;
        QModelIndex const root = proxy.index(0, 0);
        for (int i = 0; i < proxy.rowCount(root); ++i)
            shown.append(proxy.index(i, 0, root).data().toString());
        return shown;
    };
    ASSERT_EQ(names(), (QStringList{"b", "c", "d"}));

    // A renamed row moves to its new place at once, though the sort has compared its old name before.
    renamed.setProperty(DesignObject::DesignProperty::NAME, TranslatedString("a"));
    Touch(renamed);
    settle();
    EXPECT_EQ(names(), (QStringList{"a", "b", "c"}));
    // The same row now has to travel from the front to the end, which covers a move in the other
    // direction.
    renamed.setProperty(DesignObject::DesignProperty::NAME, TranslatedString("e"));
    Touch(renamed);
    settle();
    EXPECT_EQ(names(), (QStringList{"b", "c", "e"}));

    // New roots number the rows afresh: what is sorted afterwards are the names of the new rows.
    Scene other{TranslatedString("Other")};
    NamedChild(other, "z");
    NamedChild(other, "y");
    manager->addScene(other, false);
    settle();
    // Site is passed first, but after sorting Other is expected on top, so the order of the roots
    // given here does not decide the rows. The children of each root are sorted as well: z and y
    // come out as y, z.
    proxy.setRootModels({site.uuid(), other.uuid()});
    proxy.sort(0);
    // Returns the name of the top row followed by those of its children, so one comparison covers
    // both levels.
    auto children = [&proxy](int top)
    {
        QStringList shown;
        QModelIndex const root = proxy.index(top, 0);
        shown.append(root.data().toString());
        for (int i = 0; i < proxy.rowCount(root); ++i)
            shown.append(proxy.index(i, 0, root).data().toString());
        return shown;
    };
    EXPECT_EQ(children(0), (QStringList{"Other", "y", "z"}));
    EXPECT_EQ(children(1), (QStringList{"Site", "b", "c", "e"}));
}

TEST_F(SceneTreeTest, VisibleOnlySelectionUnchecksTheHiddenChild)
{
    Scene site{TranslatedString("Site")};
    Model object = NamedChild(site, "Object");
    Model visible_child = NamedChild(object, "Seen");
    Model hidden_child = NamedChild(object, "Unseen");
    NamedChild(hidden_child, "Below");
    hidden_child.setProperty(DesignObject::DesignProperty::HIDDEN, true);
    manager->addScene(site, false);
    settle();
    ProxyModelViewFilter proxy(manager.get());
    proxy.setAllowSelections(true);
    // The second argument limits the selection to visible objects. Object is passed in, but its
    // child Unseen is hidden and stays unchecked, which leaves Object partly checked. The
    // selection read back is therefore the child Seen and not Object.
    proxy.setSelectedModelRoots({object.uuid()}, true);
    EXPECT_EQ(proxy.checkState(visible_child), Qt::Checked);
    EXPECT_EQ(proxy.checkState(hidden_child), Qt::Unchecked);
    EXPECT_EQ(proxy.checkState(object), Qt::PartiallyChecked);
    EXPECT_EQ(proxy.getSelectedModelRoots(), Buffer<UUID>{visible_child.uuid()});
}

// --- Random scene edits under Qt's item-model tester ------------------------------------------------------

namespace
{
/// Walks the rows of the view and checks them against the scene: live objects, one row each, the rows under
/// a row exactly its object's live children, icon modes as the visibility flags say.
void SceneItemCheckRows(QTModelManagerView const& view, DesignObjectLookup const& lookup, QModelIndex const& parent,
                        bool parent_shown, std::set<std::string>& seen, std::string const& step)
{
    for (int row = 0; row < view.rowCount(parent); ++row)
    {
        QModelIndex const at = view.index(row, 0, parent);
        ASSERT_TRUE(at.isValid()) << step;
        UUID const id = view.getID(at);
        // The lookup yields an invalid model for an object that is gone, which exposes a row the
        // view forgot to drop.
        Model const model = lookup.model(id, false);
        ASSERT_TRUE(model.isValid()) << step << " row of a dead object";
        // The raw 16 bytes serve as the key. The length is given explicitly because an id may
        // contain zero bytes, at which a plain C string would end.
        std::string const key(reinterpret_cast<char const*>(id.bytes), 16);
        // The set is shared by the whole walk, so an object listed under two parents is found too,
        // and a cycle would end here instead of recursing without limit.
        ASSERT_TRUE(seen.insert(key).second) << step << " object with two rows";
        // Both lists are filled in their own order, child order and row order, so a missed
        // reordering shows up as well as a missing or surplus row.
        Buffer<UUID> live;
        for (Model const& child : model.getChildren())
            live.add(child.uuid());
        Buffer<UUID> rows;
        for (int i = 0; i < view.rowCount(at); ++i)
            rows.add(view.getID(view.index(i, 0, at)));
        ASSERT_TRUE(rows == live) << step << " rows differ from the children of " << model.displayName().c_str();
        // The flag is handed down, so one hidden ancestor makes every row below it expect the
        // disabled icon, whatever the row's own flag says.
        bool const shown = parent_shown && !model.getProperty<bool>(DesignObject::DesignProperty::HIDDEN);
        ASSERT_EQ(view.iconMode(at), shown ? QIcon::Normal : QIcon::Disabled) << step;
        // A failed ASSERT leaves only the current level of the recursion, and the callers carry on
        // with their next row. The test has to ask for fatal failures afterwards.
        SceneItemCheckRows(view, lookup, at, shown, seen, step);
    }
}
} // namespace

TEST_F(SceneTreeTest, RandomSceneEditsKeepTheModelsConsistent)
{
    ModelTesterComplaints complaints;
    // A fixed seed repeats the same edits on each run. The standard does not prescribe how
    // uniform_int_distribution maps its numbers, so another standard library may produce a
    // different sequence.
    std::mt19937 random(6606);
    // Draws an index from 0 to count - 1. The count must be at least 1, as 0 - 1 would wrap round
    // to the largest size.
    auto pick = [&random](std::size_t count)
    { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };

    QTModelManagerView* view = manager->modelManagerView();
    ProxyModelViewFilter proxy(manager.get());
    LayerModel layers(manager.get());
    // All three models watch the same manager at once, so each edit is checked in the view, the
    // proxy and the layers together.
    QAbstractItemModelTester view_tester(view, SceneItemWarn);
    QAbstractItemModelTester proxy_tester(&proxy, SceneItemWarn);
    QAbstractItemModelTester layer_tester(&layers, SceneItemWarn);
    proxy.sort(0);

    std::vector<Scene> scenes;
    auto add_scene = [&](bool as_project)
    {
        // The number comes from the scenes added since the last clear, so names start again at
        // Scene0. This is the one use the list is put to.
        Scene scene{TranslatedString(("Scene" + std::to_string(scenes.size())).c_str())};
        if (as_project)
        {
            Project const project(scene);
            (void)project;
        }
        NamedChild(scene, "first");
        manager->addScene(scene, false);
        scenes.push_back(scene);
    };
    add_scene(false);
    add_scene(true);
    settle();

    // Asks the manager afresh instead of keeping a list, because any edit may have removed
    // objects. The roots are included, which is why the deletion below tests for a parent.
    auto live_models = [&]
    {
        std::vector<Model> models;
        for (UUID const& id : manager->getRootObjectIDs(false))
        {
            for (Model const& model : manager->model(id).getDescendents(true, false))
                models.push_back(model);
        }
        return models;
    };

    int counter = 0;
    for (int tick = 0; tick < 60; ++tick)
    {
        std::vector<Model> models = live_models();
        std::string step = "tick " + std::to_string(tick);
        // Additions come up most often, so that the tree grows towards its limit between clears.
        std::size_t operation = pick(12);
        // 9, 10 and 11 are folded into 0, so an addition has 4 chances in 12 and each other
        // operation 1 in 12.
        if (operation >= 9)
            operation = 0;
        switch (operation)
        {
        case 0: // a parent with children in one batch
            // A batch adds four objects, so from at most 54 it leads to 58, below the limit of 60
            // checked at the end of the tick. It takes further scenes to pass that limit.
            if (models.size() < 55)
            {
                Model const at = models[pick(models.size())];
                Model parent = NamedChild(at, ("Group" + std::to_string(++counter)).c_str());
                manager->addModel(parent);
                for (int i = 0; i < 3; ++i)
                    manager->addModel(NamedChild(parent, ("Item" + std::to_string(++counter)).c_str()));
                step += " add";
            }
            break;
        case 1: // a deletion below the top
        {
            Model const doomed = models[pick(models.size())];
            // A root has no parent and is left alone. Such a tick changes nothing, although its
            // step text still says delete.
            if (doomed.getParent().isValid())
                manager->deleteObject(doomed.uuid());
            step += " delete";
            break;
        }
        case 2: // reordered children
        {
            Model const parent = models[pick(models.size())];
            // Swaps the first and last child, which needs at least two. Touch() is called only if
            // the swap took place.
            if (parent.childCount() > 1 && parent.swapChildren(0, parent.childCount() - 1))
                Touch(parent);
            step += " reorder";
            break;
        }
        case 3: // a rename
        {
            Model const renamed = models[pick(models.size())];
            renamed.setProperty(DesignObject::DesignProperty::NAME,
                                TranslatedString(("Name" + std::to_string(++counter)).c_str()));
            Touch(renamed);
            step += " rename";
            break;
        }
        case 4: // hiding or showing a parent
        {
            Model const parent = models[pick(models.size())];
            // Passing the hidden flag as the new visibility toggles it: a hidden object gets true
            // and is shown, a shown one gets false and is hidden.
            parent.updateVisible(parent.getProperty<bool>(DesignObject::DesignProperty::HIDDEN));
            step += " hide";
            break;
        }
        case 5:
            manager->setSelected({models[pick(models.size())].uuid()});
            step += " select";
            break;
        case 6: // active project changes
        {
            Buffer<UUID> const roots = manager->getRootObjectIDs(false);
            // One time in three the null id is passed, otherwise a random root becomes the
            // project. That moves roots between being a row and being the header.
            manager->setActiveProject(pick(3) == 0 ? UUID() : roots[static_cast<std::uint32_t>(pick(roots.size()))]);
            step += " project";
            break;
        }
        case 7:
            if (pick(4) == 0)
            {
                // Pending events of the clear are delivered before the new scene is added. The
                // models drawn at the start of the tick are stale from here on and are not used
                // again.
                manager->clearAll();
                QCoreApplication::processEvents();
                scenes.clear();
                add_scene(false);
                step += " clear";
            }
            break;
        default:
            // A new project replaces the old one with everything in it.
            add_scene(pick(4) == 0);
            step += " scene";
            break;
        }
        settle();
        std::set<std::string> seen;
        SceneItemCheckRows(*view, *manager, QModelIndex(), true, seen, step);
        // The assertions in the walk end only the helper, so without this check the loop would go
        // on and pile up failures from later ticks.
        if (HasFatalFailure())
            return;
        // Checked in each tick so that a complaint is reported with the edit that caused it.
        ASSERT_TRUE(complaints.messages.isEmpty()) << step << ": " << complaints.messages.join('\n').toStdString();
        // Keeps the tree small, since the walk visits every row in each tick. It is counted anew
        // because the list from the start of the tick predates the edit.
        if (live_models().size() > 60)
        {
            manager->clearAll();
            QCoreApplication::processEvents();
            scenes.clear();
            add_scene(false);
            settle();
        }
    }
}
