// The project tree and its row panel: expansion stored in the models, selection in both directions, the
// panel's animation, placement and buttons, the suppliers' registry, the menus and the settings button.
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/QTModelManagerView.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/SceneTree/SceneTreeModelDelegate.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/ShowPropertiesSettings.h"
#include "KALTO/tests/SceneTreeTestSupport.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Properties/DesignPropertyRoles.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPropertyAnimation>
#include <QTest>
#include <QTimer>
#include <new>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::SceneTreeTest;

namespace
{
/// Records what the tree and its panel post and ask for instead of doing it.
class SceneTreeRecordingManager : public QTModelManager
{
  public:
    // Three parallel vectors describe a post: entry n of posted, targets and flags belongs to the
    // same command. ASSERT_NE returns from this function on failure, so a command of another type
    // is neither recorded nor forwarded.
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get());
        ASSERT_NE(managed, nullptr);
        // The text is kind, colon, params, such as "5:expanded|T". Passing the size keeps the
        // whole params even if they hold a zero byte.
        posted.push_back(std::to_string(managed->kind()) + ":" +
                         std::string(managed->params().c_str(), managed->params().size()));
        targets.push_back(command->target_ids);
        // One flag covers both ways of merging: false means the command is neither groupable nor
        // combinable.
        flags.push_back(command->groupable || command->combinable);
        // The hook runs after the recording and before the forwarding, so a test can read the
        // state of the tree at the moment of the post.
        if (on_post)
            on_post();
        if (forward)
            QTModelManager::postCommand(command);
    }
    void ShowProperties(ShowPropertiesSettings const& settings) override { shown.push_back(settings); }
    void exportModels(ExportRequest request) override { exports.push_back(request); }

    // While this is false a posted command changes no model, so a test that needs the stored state
    // must write it with StoreExpanded(). When true, the base manager gets the command too.
    bool forward = false;
    std::function<void()> on_post;
    std::vector<std::string> posted;
    std::vector<Buffer<UUID>> targets;
    std::vector<bool> flags;
    std::vector<ShowPropertiesSettings> shown;
    std::vector<ExportRequest> exports;
};

/// A supplier that hands the panel a fixed list of widgets on every call.
class FixedTreeWidgets final : public CustomTreeWidgets
{
  public:
    // The id is made from the name; the suppliers test gives two suppliers the same name so that
    // their ids collide.
    explicit FixedTreeWidgets(char const* name) : m_id(UUID::CreateUUID(name)) {}
    void setTreeWidgetsForSelection(UUID const& /*target*/, Buffer<QWidget*>& widgets, SceneTree* /*tree*/) override
    {
        // Counting the calls shows which of two suppliers with the same id the panel really asks.
        ++calls;
        for (QWidget* widget : list)
            widgets.add(widget);
    }
    [[nodiscard]] UUID id() const override { return m_id; }
    Buffer<QWidget*> list;
    int calls = 0;

  private:
    UUID m_id;
};

/// Registers a supplier for one test.
class RegisteredTreeWidgets
{
  public:
    // The registry receives the bare pointer, so the supplier has to outlive this object: declare
    // it first, and it is destroyed last. The id is kept here because removal goes by id.
    explicit RegisteredTreeWidgets(CustomTreeWidgets* supplier) : m_id(supplier->id())
    {
        SceneTreeModelDelegate::AddWidgetCallback(supplier);
    }
    ~RegisteredTreeWidgets() { SceneTreeModelDelegate::RemoveWidgetCallback(m_id); }
    RegisteredTreeWidgets(RegisteredTreeWidgets const&) = delete;
    RegisteredTreeWidgets& operator=(RegisteredTreeWidgets const&) = delete;

  private:
    UUID m_id;
};

// Property number of the stored expanded state, shared by the tests that write the flag and those
// that read it back.
unsigned SceneTreeExpandedNumber()
{
    return DesignPropertyRoles::Number(ModelProperty(4));
}

/// Runs the action while a timer answers the first popup menu: its entries are read ("-" for a separator)
/// and the named one triggered (none: the menu is closed).
QStringList SceneTreeAnswerMenu(QString const& entry, std::function<void()> const& open, QRect* geometry = nullptr)
{
    QStringList texts;
    // The answer comes from a timer because open() is expected to block in the menu's own event
    // loop; code placed after open() would run when the menu is already gone.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         if (menu == nullptr || !menu->isVisible())
                             return;
                         // Stopped before the menu is answered, since the key click or the close
                         // may process events and a second timeout would append the entries again.
                         poll.stop();
                         if (geometry != nullptr)
                             *geometry = menu->geometry();
                         QAction* chosen = nullptr;
                         for (QAction* action : menu->actions())
                         {
                             texts.append(action->isSeparator() ? QString("-") : action->text());
                             // The check for an empty name matters: a separator usually has an
                             // empty text and would otherwise count as the chosen entry.
                             if (!entry.isEmpty() && action->text() == entry)
                                 chosen = action;
                         }
                         // The entry is made current first, so that Return triggers it as it would
                         // for a user; this also ends the menu and lets open() return.
                         if (chosen != nullptr)
                             menu->setActiveAction(chosen);
                         if (chosen != nullptr)
                             QTest::keyClick(menu, Qt::Key_Return);
                         else
                             menu->close();
                     });
    poll.start();
    open();
    // Needed when no menu came up: the timer is then still running, and the returned list is
    // empty.
    poll.stop();
    return texts;
}

class SceneTreeViewTest : public SceneTreeTest
{
  protected:
    void SetUp() override
    {
        SceneTreeTest::SetUp();
        // Takes the place of the manager in the base fixture, so it must come after the base
        // SetUp() and before the first model is made for the tree.
        manager = std::make_unique<SceneTreeRecordingManager>();
        recorder = static_cast<SceneTreeRecordingManager*>(manager.get());
        // The models form Site > (A > A1 > A1x), B, C. A has two levels below it, which lets tests
        // tell a closed parent from a closed child; B and C are leaves.
        site = Scene{TranslatedString("Site")};
        a = NamedChild(site, "A");
        a1 = NamedChild(a, "A1");
        a1x = NamedChild(a1, "A1x");
        b = NamedChild(site, "B");
        c = NamedChild(site, "C");
        manager->addScene(site, false);
        settle();
    }
    void TearDown() override
    {
        // The widget holds a pointer to the manager, so it goes before the base fixture tears
        // down. Left to the member's destructor, it would outlive that step.
        pane.reset();
        SceneTreeTest::TearDown();
    }

    // Writes the flag straight into the model and so leaves the recorder's list untouched. Tests
    // call it before makeTree(), or follow it with updateExpanded(), to have the tree show it.
    static void StoreExpanded(Model const& model, bool expanded)
    {
        model.setProperty(SceneTreeExpandedNumber(), expanded);
    }

    // A second call replaces the pane, which leaves references from the earlier call dangling;
    // row(), click() and delegate() then work on the new tree. Waiting for exposure gives the rows
    // real geometry before a test aims a click at them.
    SceneTree& makeTree(QSize const& size = QSize(400, 600))
    {
        pane = std::make_unique<SceneTreeWidget>(manager.get());
        pane->resize(size);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return *pane->tree();
    }
    // Goes from the model's id to the index in the source view and from there to the proxy's
    // index, the one the tree understands. It is looked up anew at each use because a QModelIndex
    // is not meant to be kept across model changes.
    QModelIndex row(Model const& model) const
    {
        ProxyModelViewFilter* const proxy = pane->tree()->proxy();
        return proxy->mapFromSource(proxy->view()->getIndex(model.uuid()));
    }
    void click(Model const& model, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        SceneTree* const tree = pane->tree();
        // visualRect() is in viewport coordinates, so the viewport gets the event. The row must be
        // laid out: under a collapsed parent its rectangle is empty, which is why the tests open
        // the site first.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualRect(row(model)).center());
    }
    SceneTreeModelDelegate& delegate() const { return *pane->tree()->delegate(); }
    void finishAnimation()
    {
        // The limit is 2000 ms, so a test that has stretched the animation, for example to 60000
        // ms, must shorten it before calling this. The repaint afterwards is immediate, so the
        // checks that follow see the final state painted.
        QTRY_COMPARE_WITH_TIMEOUT(delegate().animation()->state(), QAbstractAnimation::Stopped, 2000);
        pane->tree()->viewport()->repaint();
    }
    // Null stands both for a position past the end of the layout and for an item that is not a
    // widget. In these tests 0 is the properties button, 3 the export or menu button, and 4 the
    // first supplied widget.
    QWidget* panelWidget(int position) const
    {
        QLayoutItem* const item = delegate().panelFrame()->layout()->itemAt(position);
        return item != nullptr ? item->widget() : nullptr;
    }

    // Not an owner: it is the same object as manager, seen by its real type.
    SceneTreeRecordingManager* recorder = nullptr;
    Scene site;
    Model a, a1, a1x, b, c;
    std::unique_ptr<SceneTreeWidget> pane;
};
} // namespace

// --- Expansion -------------------------------------------------------------------------------------------

TEST_F(SceneTreeViewTest, ExpansionIsRestoredWithoutPostingAndAClickPostsOneCommand)
{
    // The stored flags are written before the tree exists, so the tree has to pick them up while
    // it is being built. A has no flag and stays closed, which also keeps A1 from showing open.
    StoreExpanded(site, true);
    StoreExpanded(a1, true); // under a collapsed parent
    SceneTree& tree = makeTree();
    EXPECT_TRUE(tree.isExpanded(row(site)));
    EXPECT_FALSE(tree.isExpanded(row(a)));
    EXPECT_FALSE(tree.isExpanded(row(a1)));
    // Restoring on new roots and on a reset posts nothing either.
    tree.setRootModels(Buffer<UUID>{site.uuid()});
    tree.proxy()->refreshAll();
    EXPECT_TRUE(recorder->posted.empty());

    // The arrow of A: one command writing its expanded state.
    QRect const rect = tree.visualRect(row(a));
    // The rectangle of a row begins after its indentation, so half an indentation to the left of
    // it lies on the arrow.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() - tree.indentation() / 2, rect.center().y()));
    ASSERT_EQ(recorder->posted.size(), 1u);
    EXPECT_EQ(recorder->posted[0], "5:expanded|T");
    EXPECT_EQ(recorder->targets[0], Buffer<UUID>{a.uuid()});
    // Not mergeable, so that one toggle stays one command.
    EXPECT_FALSE(recorder->flags[0]);

    // Once A's stored state is open, the child stored as expanded shows expanded at the next restore.
    StoreExpanded(a, true);
    // Starts at the invisible root and reads the stored flags again. The click above was recorded
    // but not forwarded, so A's flag had to be stored by hand. The count staying at 1 shows that
    // this pass posts nothing.
    tree.updateExpanded(QModelIndex());
    EXPECT_TRUE(tree.isExpanded(row(a1)));
    EXPECT_EQ(recorder->posted.size(), 1u);

    // A collapse made by code posts like a click on the arrow does, this time with F.
    tree.collapse(row(a1));
    ASSERT_EQ(recorder->posted.size(), 2u);
    EXPECT_EQ(recorder->posted[1], "5:expanded|F");
}

TEST_F(SceneTreeViewTest, StoredFlagsOfEitherSpellingRestoreTheExpansion)
{
    // Older files hold "true"/"false"; the tree writes "T"/"F". Both read back.
    struct Case
    {
        char const* site;
        char const* a;
    };
    // Inside the loop c is the case and hides the fixture's model C. With "F"/"T" the site is
    // closed, so A is expected closed although its own flag says open.
    for (Case const& c : {Case{"T", "F"}, Case{"true", "false"}, Case{"F", "T"}, Case{"false", "true"}})
    {
        SCOPED_TRACE(std::string(c.site) + "/" + c.a);
        // Stored as text, unlike in StoreExpanded(), so that the spelling itself reaches the
        // reading code.
        site.setProperty(SceneTreeExpandedNumber(), String(c.site));
        a.setProperty(SceneTreeExpandedNumber(), String(c.a));
        SceneTree& tree = makeTree();
        bool const site_open = c.site[0] == 'T' || c.site[0] == 't';
        EXPECT_EQ(tree.isExpanded(row(site)), site_open);
        // A child shows open only below an open parent.
        EXPECT_EQ(tree.isExpanded(row(a)), site_open && (c.a[0] == 'T' || c.a[0] == 't'));
    }
    EXPECT_TRUE(recorder->posted.empty());
}

TEST_F(SceneTreeViewTest, ThePostedStateReachesTheModelAndATreeMadeLaterOpensIt)
{
    // The base manager must carry out the commands here, since the second tree has nothing but the
    // models to learn the state from.
    recorder->forward = true;
    {
        SceneTree& tree = makeTree();
        tree.expand(row(site));
        tree.expand(row(a));
    }
    // The flags are read after the posted commands have had their turn. A1 was never expanded and
    // must still read false: opening a parent writes nothing to its child.
    settle();
    EXPECT_TRUE(site.getProperty<bool>(SceneTreeExpandedNumber()));
    EXPECT_TRUE(a.getProperty<bool>(SceneTreeExpandedNumber()));
    EXPECT_FALSE(a1.getProperty<bool>(SceneTreeExpandedNumber()));

    SceneTree& again = makeTree();
    EXPECT_TRUE(again.isExpanded(row(site)));
    EXPECT_TRUE(again.isExpanded(row(a)));
    EXPECT_FALSE(again.isExpanded(row(a1)));
}

TEST_F(SceneTreeViewTest, ExpandingALargeTreeStoresEveryRowAndATreeMadeLaterOpensThemAll)
{
    // 100 groups of 100 objects with one child each: about 20,000 rows, each of which posts its own
    // command when the whole tree expands, so the queue must not be walked per post.
    recorder->forward = true;
    // The numbers: parents holds 1 + 100 + 100 * 100 = 10,101 models and leaves 10,000, so at
    // least 20,101 commands are expected below.
    Scene large{TranslatedString("Large")};
    std::vector<Model> parents{large};
    std::vector<Model> leaves;
    for (int g = 0; g < 100; ++g)
    {
        Model const group = NamedChild(large, "G");
        parents.push_back(group);
        for (int i = 0; i < 100; ++i)
        {
            Model const object = NamedChild(group, "O");
            parents.push_back(object);
            leaves.push_back(NamedChild(object, "L"));
        }
    }
    manager->addScene(large, false);
    settle();
    {
        SceneTree& tree = makeTree();
        tree.expandAll();
    }
    EXPECT_GE(recorder->posted.size(), parents.size() + leaves.size());
    settle();
    for (std::vector<Model> const* rows : {&parents, &leaves})
    {
        // ASSERT ends the test at the first wrong row instead of reporting up to 20,101 failures.
        for (Model const& model : *rows)
            ASSERT_TRUE(model.getProperty<bool>(SceneTreeExpandedNumber()));
    }

    // Only the parents are checked for being open, since a leaf has no children to show; its
    // stored flag was checked above.
    SceneTree& again = makeTree();
    for (Model const& parent : parents)
        ASSERT_TRUE(again.isExpanded(row(parent)));
}

TEST_F(SceneTreeViewTest, CollapsingMovesTheSelectionFromHiddenDescendantsOnly)
{
    StoreExpanded(site, true);
    StoreExpanded(a, true);
    SceneTree& tree = makeTree();
    manager->setSelected(Buffer<UUID>{a1.uuid()});
    settle();
    // A1 disappears with the collapse, so the selection moves up to the row that was closed.
    tree.collapse(row(a));
    EXPECT_EQ(manager->selected(), Buffer<UUID>{a.uuid()});

    manager->setSelected(Buffer<UUID>{site.uuid()});
    settle();
    // The selected row is the one being closed and stays visible, so the selection has no reason
    // to move.
    tree.collapse(row(site));
    EXPECT_EQ(manager->selected(), Buffer<UUID>{site.uuid()});
}

// --- Selection and panel ---------------------------------------------------------------------------------

TEST_F(SceneTreeViewTest, AClickSelectsTheObjectAndOpensThePanelUnderItsRow)
{
    StoreExpanded(site, true);
    SceneTree& tree = makeTree();
    click(a);
    EXPECT_EQ(manager->selected(), Buffer<UUID>{a.uuid()});
    // Checked before settle(): the panel follows the click at once and does not wait for the
    // manager's selection signal.
    EXPECT_EQ(delegate().selected(), a.uuid());
    EXPECT_EQ(delegate().animation()->duration(), 100);
    EXPECT_EQ(delegate().animation()->state(), QAbstractAnimation::Running);
    finishAnimation();

    QFrame* const frame = delegate().panelFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->height(), frame->sizeHint().height());
    QRect const rect = tree.visualRect(row(a));
    int const icon = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The frame takes its hint plus the width of one small icon, but no more than the row has.
    int const width = std::min(frame->sizeHint().width() + icon, rect.width());
    EXPECT_EQ(frame->width(), width);
    // QRect::bottom() is top + height - 1. For a row at 100 with height 60 it is 159, so a panel
    // 30 high starts at 129 and ends at 158, one pixel above the row's last line.
    EXPECT_EQ(frame->y(), rect.bottom() - frame->height());
    // Normally indented by four icons, otherwise pushed left to fit. With icons of 16, a row from
    // 20 and a panel 200 wide, a row of 300 gives min(84, 120) = 84 and a row of 220 gives min(84,
    // 40) = 40.
    EXPECT_EQ(frame->x(), std::min(rect.left() + 4 * icon, rect.right() + 1 - width));
    // The row grew by the panel.
    EXPECT_GE(rect.height(), frame->height());

    // The selection signal finds the panel on that object already.
    settle();
    EXPECT_EQ(delegate().selected(), a.uuid());

    // Too narrow: the panel ends at the row's right edge.
    pane->resize(200, 600);
    QApplication::processEvents();
    tree.viewport()->repaint();
    QRect const narrow = tree.visualRect(row(a));
    EXPECT_EQ(frame->x() + frame->width(), narrow.right() + 1);
}

TEST_F(SceneTreeViewTest, ASecondClickDuringTheAnimationKeepsItAndTheEarlierRowShrinks)
{
    StoreExpanded(site, true);
    SceneTree& tree = makeTree();
    click(a);
    finishAnimation();
    // C has not been opened yet, so its height is that of a plain row and serves as the measure
    // for A and B later.
    int const base = tree.visualRect(row(c)).height();

    // Long enough that the second click surely comes while it runs.
    delegate().animation()->setDuration(60000);
    click(b);
    EXPECT_EQ(delegate().selected(), b.uuid());
    EXPECT_EQ(delegate().previous(), a.uuid());
    int const elapsed = delegate().animation()->currentTime();
    // The manager reports the old object's deselection first, so B's row is the one that shrinks.
    click(c);
    // A restart would put the time back to zero; a time no smaller than before shows that the same
    // run goes on with new rows.
    EXPECT_GE(delegate().animation()->currentTime(), elapsed);
    EXPECT_EQ(delegate().animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(delegate().previous(), b.uuid());
    EXPECT_EQ(delegate().selected(), c.uuid());
    // Back to a length that fits within the limit of finishAnimation().
    delegate().animation()->setDuration(100);
    finishAnimation();
    QApplication::processEvents();
    tree.viewport()->repaint();
    // A was left two clicks ago, in the middle of its shrinking, and must not remain partly open.
    EXPECT_EQ(tree.visualRect(row(a)).height(), base);
    EXPECT_EQ(tree.visualRect(row(b)).height(), base);
    // After the end of the run, previous() names the selected object itself.
    EXPECT_EQ(delegate().previous(), c.uuid());
}

TEST_F(SceneTreeViewTest, ShiftClickAppendsAndTheSceneSelectionDrivesThePanel)
{
    StoreExpanded(site, true);
    StoreExpanded(a, true);
    StoreExpanded(a1, true);
    SceneTree& tree = makeTree(QSize(300, 400));
    click(b);
    EXPECT_EQ(delegate().selected(), b.uuid());
    // With two objects selected the panel has no single target, which the delegate reports as a
    // null id.
    click(c, Qt::ShiftModifier);
    EXPECT_EQ(manager->selected().size(), 2u);
    EXPECT_EQ(delegate().selected(), UUID());
    click(a, Qt::ControlModifier);
    EXPECT_EQ(manager->selected().size(), 3u);

    // One object selected elsewhere: its row opens and is scrolled into view.
    pane->resize(300, 90);
    QApplication::processEvents();
    tree.scrollToTop();
    // A precondition of the scrolling check below: if C were already in view at a height of 90,
    // that check would prove nothing.
    ASSERT_FALSE(tree.viewport()->rect().intersects(tree.visualRect(row(c))));
    manager->setSelected(Buffer<UUID>{c.uuid()});
    settle();
    EXPECT_EQ(delegate().selected(), c.uuid());
    delegate().animation()->setDuration(100);
    finishAnimation();
    EXPECT_TRUE(tree.viewport()->rect().intersects(tree.visualRect(row(c))));

    // Two close it.
    manager->setSelected(Buffer<UUID>{a.uuid(), b.uuid()});
    settle();
    EXPECT_EQ(delegate().selected(), UUID());

    // An object the tree does not show opens nothing.
    UUID const hidden = b.uuid();
    // The id is captured by value because the tree keeps the filter after this statement. The
    // manager still accepts B as selected; the panel alone stays closed.
    tree.setVisibleFilter([hidden](Model const& model) { return model.uuid() != hidden; });
    manager->setSelected(Buffer<UUID>{b.uuid()});
    settle();
    EXPECT_EQ(delegate().selected(), UUID());
}

TEST_F(SceneTreeViewTest, RowsOfDeletedObjectsShrinkWithTheNextAnimation)
{
    StoreExpanded(site, true);
    SceneTree& tree = makeTree();
    // The index is taken before the deletion and settle() is not called after it, so the row of
    // the deleted model is still there to be measured.
    QModelIndex const index = row(b);
    QStyleOptionViewItem option;
    option.initFrom(tree.viewport());
    int const full = delegate().sizeHint(option, index).height();
    ASSERT_GT(full, 0);
    b.deleteModel(false, false);
    ASSERT_TRUE(b.isDeleted());
    delegate().setSelectedSize(0.25);
    // The row loses the share that the animation has covered, cut to whole pixels: with a full
    // height of 21, a progress of 0.25 leaves 15.75, so 15, and a progress of 1.0 leaves 0.
    EXPECT_EQ(delegate().sizeHint(option, index).height(), static_cast<int>(0.75 * full));
    delegate().setSelectedSize(1.0);
    EXPECT_EQ(delegate().sizeHint(option, index).height(), 0);
}

TEST_F(SceneTreeViewTest, ALayersRowKeepsItsHeightWhenAnObjectIsSelected)
{
    Model layer;
    {
        // The lock covers making and naming the layer and ends with this block, before settle()
        // runs.
        auto const lock = manager->writeLock();
        layer = manager->createLayer(site, TranslatedString("Survey"));
        layer.setProperty(DesignProperty::NAME, String("Survey"));
    }
    settle();
    StoreExpanded(site, true);
    SceneTree& tree = makeTree();
    QModelIndex const index = row(layer);
    ASSERT_TRUE(index.isValid()) << "the layer has a row";
    QStyleOptionViewItem option;
    option.initFrom(tree.viewport());
    int const full = delegate().sizeHint(option, index).height();
    ASSERT_GT(full, 0);
    // A click on an object runs the panel's animation to its end; the layer's row stays as it was.
    click(b);
    finishAnimation();
    // At this value the row of a deleted object has no height left, so the unchanged height below
    // shows that a layer's row is not treated as one.
    EXPECT_EQ(delegate().selectedSize(), 1.0);
    EXPECT_EQ(delegate().sizeHint(option, index).height(), full);
    EXPECT_FALSE(tree.visualRect(row(layer)).isEmpty());
}

// --- Panel buttons and suppliers -------------------------------------------------------------------------

TEST_F(SceneTreeViewTest, PanelButtonsActOnTheTarget)
{
    StoreExpanded(site, true);
    makeTree();
    click(a);
    finishAnimation();
    auto* properties = qobject_cast<Button*>(panelWidget(0));
    auto* exporter = qobject_cast<Button*>(panelWidget(3));
    ASSERT_NE(properties, nullptr);
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(exporter->title().englishTranslation(), String("Export"));
    // No supplier is registered, so the layout ends after the four positions 0 to 3.
    EXPECT_EQ(panelWidget(4), nullptr);

    properties->click();
    ASSERT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->shown[0].id, a.uuid());
    // The expected dialog settings are prepared by the same calls and compared field by field, so
    // the test need not name icons.
    ShowPropertiesSettings plain(a.uuid(), PopupInfo());
    plain.setupForStyle(DesignDialogStyle(0));
    EXPECT_EQ(recorder->shown[0].confirm_icon, plain.confirm_icon);
    EXPECT_EQ(recorder->shown[0].cancel_icon, plain.cancel_icon);
    EXPECT_EQ(recorder->shown[0].is_new_object, plain.is_new_object);

    exporter->click();
    ASSERT_EQ(recorder->exports.size(), 1u);
    EXPECT_EQ(recorder->exports[0].ids, Buffer<UUID>{a.uuid()});

    // Closed: the buttons do nothing.
    manager->setSelected(Buffer<UUID>());
    settle();
    // The buttons outlive the closing of the panel, so their clicks still arrive; the counts stay
    // at 1 because there is no target.
    properties->click();
    exporter->click();
    EXPECT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->exports.size(), 1u);
}

TEST_F(SceneTreeViewTest, InTheMobileModeTheFourthButtonOpensTheObjectMenuBelowIt)
{
    // Set before the tree is made and held to the end of the test, so the panel is built and used
    // in the same mode.
    KALTO::Testing::WidgetModeScope mobile(e_mobile);
    StoreExpanded(site, true);
    makeTree();
    click(a);
    finishAnimation();
    auto* menu_button = qobject_cast<Button*>(panelWidget(3));
    ASSERT_NE(menu_button, nullptr);
    EXPECT_EQ(menu_button->title().englishTranslation(), String("Menu"));
    QRect geometry;
    QStringList const entries = SceneTreeAnswerMenu(
        QString(), [&] { menu_button->click(); }, &geometry);
    EXPECT_FALSE(entries.isEmpty());
    // The menu's geometry is in screen coordinates, hence the mapping of the button's lower edge.
    // Two pixels of difference are allowed.
    QPoint const below = menu_button->mapToGlobal(QPoint(0, menu_button->height()));
    EXPECT_LE(std::abs(geometry.top() - below.y()), 2);
}

TEST_F(SceneTreeViewTest, SuppliersAddWidgetsAndTheLayoutIsRebuiltOnlyOnChange)
{
    // Declared before its registration below, so that it is still alive when the registration is
    // removed.
    FixedTreeWidgets supplier("SceneTreeViewTest.Fixed");
    auto* label = new QLabel("extra");
    supplier.list.add(label);
    RegisteredTreeWidgets registered(&supplier);
    FixedTreeWidgets twin("SceneTreeViewTest.Fixed");
    SceneTreeModelDelegate::AddWidgetCallback(&twin); // the first registration of a key stays
    SceneTreeModelDelegate::RemoveWidgetCallback(UUID::CreateUUID("SceneTreeViewTest.Unknown"));

    StoreExpanded(site, true);
    makeTree();
    click(a);
    finishAnimation();
    EXPECT_EQ(panelWidget(4), label);
    EXPECT_GT(supplier.calls, 0);
    EXPECT_EQ(twin.calls, 0);

    unsigned const rebuilds = delegate().layoutRebuilds();
    click(b);
    finishAnimation();
    // The supplier returns the same widget for B as for A, so the existing layout is kept.
    EXPECT_EQ(delegate().layoutRebuilds(), rebuilds);

    // A widget that is gone while another takes its address still counts as a change.
    label->~QLabel();
    // The supplier's list still holds this address, so comparing pointers would find no change.
    // The destructor ended the old label but did not free its memory, which the new one of the
    // same type reuses.
    auto* reborn = new (static_cast<void*>(label)) QLabel("reborn");
    // Setting the progress directly makes the panel ask its suppliers again without a click or an
    // animation.
    delegate().setSelectedSize(1.0);
    EXPECT_EQ(delegate().layoutRebuilds(), rebuilds + 1);
    EXPECT_EQ(panelWidget(4), reborn);
    EXPECT_TRUE(reborn->isVisibleTo(delegate().panelFrame()));
}

// --- Menus -----------------------------------------------------------------------------------------------

TEST_F(SceneTreeViewTest, TheProjectMenuOnEmptySpaceExpandsByLevel)
{
    SceneTree& tree = makeTree();
    QPoint const empty(10, tree.viewport()->height() - 5);
    // Makes sure the point near the lower edge lies under the last row; on a row the menu would be
    // another one.
    ASSERT_FALSE(tree.indexAt(empty).isValid());
    QStringList const entries =
        SceneTreeAnswerMenu("Expand Level 2", [&] { emit tree.customContextMenuRequested(empty); });
    EXPECT_EQ(entries, (QStringList{"Save Project", "Export Project", "-", "Expand All", "Expand Level 1",
                                    "Expand Level 2", "Expand Level 3", "Collapse All"}));
    // Level 2 opens the site and its children, so A is open while A1, one level deeper, stays
    // closed.
    EXPECT_TRUE(tree.isExpanded(row(site)));
    EXPECT_TRUE(tree.isExpanded(row(a)));
    EXPECT_FALSE(tree.isExpanded(row(a1)));

    SceneTreeAnswerMenu("Export Project", [&] { emit tree.customContextMenuRequested(empty); });
    ASSERT_EQ(recorder->exports.size(), 1u);
    // An export of the project carries no ids, whereas the panel's button sends the id of its
    // target.
    EXPECT_TRUE(recorder->exports[0].ids.isEmpty());
}

TEST_F(SceneTreeViewTest, TheObjectMenuDeleteClosesThePanelFirst)
{
    StoreExpanded(site, true);
    SceneTree& tree = makeTree();
    click(a);
    finishAnimation();
    // Starts as A's id rather than null, so the check at the end fails if the hook never runs.
    UUID selected_at_delete = a.uuid();
    recorder->on_post = [&] { selected_at_delete = delegate().selected(); };
    // Close to the row's upper left corner, because the open panel covers its lower part.
    QPoint const on_row = tree.visualRect(row(a)).topLeft() + QPoint(20, 3);
    QStringList const entries = SceneTreeAnswerMenu("Delete", [&] { emit tree.customContextMenuRequested(on_row); });
    EXPECT_TRUE(entries.contains("Delete"));
    ASSERT_EQ(recorder->posted.size(), 1u);
    EXPECT_EQ(recorder->posted[0].substr(0, 2), "2:");
    EXPECT_EQ(selected_at_delete, UUID());
}

// --- Settings button and size hint -----------------------------------------------------------------------

TEST_F(SceneTreeViewTest, TheSettingsButtonSitsAtTheHeaderEndAndOpensTheProjectOnly)
{
    SceneTree& tree = makeTree();
    Button* const settings = tree.settingsButton();
    QHeaderView const* const header = tree.header();
    // The button is a square with the header's height as its side, set flush with the header's
    // right end.
    int const side = header->height();
    EXPECT_EQ(settings->size(), QSize(side, side));
    EXPECT_EQ(settings->x(), header->x() + header->width() - side);
    EXPECT_EQ(settings->y(), header->y());

    settings->click(); // no active project
    EXPECT_TRUE(recorder->shown.empty());

    Project const project(site);
    manager->setActiveProject(site.uuid());
    settle();
    settings->click();
    ASSERT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->shown[0].id, site.uuid());

    tree.setCustomHeader(TranslatedString("Models"), "model", false);
    EXPECT_FALSE(settings->isVisible());
    // click() works on a hidden button too, so the unchanged count shows that the custom header
    // also turns its action off.
    settings->click();
    EXPECT_EQ(recorder->shown.size(), 1u);

    tree.setCustomSizeHint(QSize(-1, 100));
    // A negative width makes the whole custom hint invalid, even with a height of 100. The
    // qualified name calls the base version directly; a virtual call would compare the tree's hint
    // with itself.
    EXPECT_EQ(tree.sizeHint(), static_cast<QAbstractScrollArea&>(tree).QAbstractScrollArea::sizeHint());
    tree.setCustomSizeHint(QSize(120, 100));
    EXPECT_EQ(tree.sizeHint(), QSize(120, 100));
}

// --- Pictures --------------------------------------------------------------------------------------------

TEST_F(SceneTreeViewTest, PicturesOfThePanelAndTheProjectMenu)
{
    StoreExpanded(site, true);
    SceneTree& tree = makeTree(QSize(360, 300));
    click(a);
    finishAnimation();
    // Saving a picture does not create missing directories.
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    EXPECT_TRUE(pane->grab().save(QString(KALTO_SCREENSHOT_DIR) + "scene_tree_panel.png"));

    QPoint const empty(10, tree.viewport()->height() - 5);
    QTimer poll;
    poll.setInterval(5);
    // Stays false if no menu appears, so the test fails instead of passing without a picture.
    bool saved = false;
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         if (menu == nullptr || !menu->isVisible())
                             return;
                         poll.stop();
                         // The picture must be taken while the menu is open, a moment that
                         // SceneTreeAnswerMenu() does not offer, hence the separate timer. Closing
                         // the menu then lets the emit below return.
                         saved = menu->grab().save(QString(KALTO_SCREENSHOT_DIR) + "scene_tree_project_menu.png");
                         menu->close();
                     });
    poll.start();
    emit tree.customContextMenuRequested(empty);
    EXPECT_TRUE(saved);
}
