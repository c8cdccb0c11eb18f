// The selection panel: following the manager's selection (intake, clear and its delayed signal), the
// controls it shows for meshes and point clouds, the lock, the size modes, what the buttons and the two key
// commands post or show, the extra-button factories and the folding of target updates.
#include "KALTO/SceneTree/SelectionWidget.h"

#include "Base/Settings/KeyController.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/Text/StringStream.h"
#include "Base/Threads/WLock.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Commands/GeoReferenceDialog.h"
#include "KALTO/Editors/FilteringWidget.h"
#include "KALTO/Editors/GridlinesDialog.h"
#include "KALTO/Editors/SmoothDialog.h"
#include "KALTO/Properties/DesignObjectVisibleButton.h"
#include "KALTO/Properties/DesignWidget.h"
#include "KALTO/SceneTree/GridButton.h"
#include "KALTO/SceneTree/SelectionButtonFactory.h"
#include "KALTO/Windows/ExportRequest.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/tests/CommandPanelTestSupport.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/SelectionTestSupport.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ButtonTitled;
using KALTO::Testing::ModelManagerTest;

namespace
{
std::string SelectionText(String const& text)
{
    // The length is passed along, so the copy does not end at a zero byte inside the text.
    return std::string(text.c_str(), text.size());
}

/// Keeps the posted commands and the export requests; commands still reach the queue.
class SelectionRecordingManager : public QTModelManager
{
  public:
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        // A managed command is kept as "kind:params", another one as "?". The tests compare the
        // start of the text: two characters where the kind has one digit, as for DELETE, and three
        // where it has two, as for FLIP_NORMALS. The targets go into posted_targets in the same
        // call, so an index means the same command in both lists.
        auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get());
        posted.push_back(managed == nullptr ? std::string("?")
                                            : std::to_string(managed->kind()) + ":" + SelectionText(managed->params()));
        posted_targets.push_back(command->target_ids);
        QTModelManager::postCommand(command);
    }
    void exportModels(ExportRequest request) override { exports.push_back(request.ids); }

    std::vector<std::string> posted;
    std::vector<Buffer<UUID>> posted_targets;
    std::vector<Buffer<UUID>> exports;
};

/// An extra-button factory that counts what the panels ask of it.
class CountingSelectionFactory : public SelectionButtonFactory
{
  public:
    // The id is made from the name, so two factories built with the same name share an id. The
    // factory test relies on this for its duplicates.
    explicit CountingSelectionFactory(char const* name) : m_id(UUID::CreateUUID(name)), m_name(name) {}
    UUID id() override { return m_id; }
    void createButtons(Buffer<Button*>& buttons) override
    {
        ++created;
        buttons.add(new Button(TranslatedString(m_name), "kalto", [](Button*) {}));
    }
    void updateButtons(DesignWidget::PropertiesStruct const& properties,
                       Buffer<DynamicPointer<QTDesignObject>> const& targets) override
    {
        // Stored together with the number of targets, so the same index in updates and
        // target_counts belongs to one call, and the last entries tell what the panel passed most
        // recently.
        updates.push_back(properties);
        target_counts.push_back(targets.size());
    }
    SelectionButtonFactory* clone() override
    {
        // The copy gets the name and the id but starts with counters of its own at 0, so the
        // numbers of a panel's copy do not mix with those of the registered factory. clones keeps
        // a bare pointer; the caller takes the object, and an entry must not be used once its
        // owner has deleted it.
        auto* copy = new CountingSelectionFactory(m_name.c_str());
        copy->m_id = m_id;
        clones.push_back(copy);
        return copy;
    }

    int created = 0;
    std::vector<DesignWidget::PropertiesStruct> updates;
    std::vector<std::size_t> target_counts;
    std::vector<CountingSelectionFactory*> clones;

  private:
    UUID m_id;
    String m_name;
};

// The tests share the set-up of one scene, "Site", and make the panel when they need it. select
// hands the ids to the manager and not to the panel, so it covers the path from setSelected to the
// panel's targets. Commands posted by the buttons wait in the queue until a test calls runQueued.
class SelectionWidgetTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        if (UnitManager::DefaultManager().unit(UnitCategory::DISTANCE).get() == nullptr)
            UnitManager::DefaultManager().setToDefaultMetric(false);
        manager = std::make_unique<SelectionRecordingManager>();
        recorder = static_cast<SelectionRecordingManager*>(manager.get());
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        settle();
    }

    void TearDown() override
    {
        // The panel was built on the raw manager pointer, so it is destroyed before the base class
        // tears down.
        panel.reset();
        ModelManagerTest::TearDown();
    }

    // The last but one argument gives the models line and solid materials of their own; the
    // wireframe tests read and write the solid one.
    Model addBox(char const* name = "Box") { return Testing::AddSelectionBox(*manager, scene, true, name); }
    Model addScan(char const* name = "Scan") { return Testing::AddSelectionScan(*manager, scene, true, name); }

    /// A shown panel of the manager.
    SelectionWidget& makePanel()
    {
        // An earlier panel is destroyed here, so the returned reference is good until the next
        // makePanel or TearDown.
        panel = std::make_unique<SelectionWidget>(manager.get(), nullptr);
        panel->resize(900, 200);
        panel->show();
        QCoreApplication::processEvents();
        return *panel;
    }

    void select(std::vector<Model> const& models)
    {
        Buffer<UUID> ids;
        for (Model const& model : models)
            ids.add(model.uuid());
        // Replaces the selection as a whole; an empty list deselects. The events run afterwards so
        // that the panel has followed before the caller checks it.
        manager->setSelected(ids);
        QCoreApplication::processEvents();
    }

    // Finds a button by the title it has at the moment. Explode turns into Group, so the tests
    // fetch that one by its place in the ribbon instead.
    Button* button(char const* title) const { return ButtonTitled(panel.get(), title); }

    static void SaveSelectionShot(QWidget& widget, char const* name)
    {
        QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
        // The name is joined to the directory as it is, so KALTO_SCREENSHOT_DIR has to end with a
        // separator.
        EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
    }

    SelectionRecordingManager* recorder = nullptr;
    Scene scene;
    std::unique_ptr<SelectionWidget> panel;
};

TEST_F(SelectionWidgetTest, StartsEmptyDisabledAndTitledSelection)
{
    SelectionWidget& widget = makePanel();
    EXPECT_EQ(widget.windowTitle(), QString("Selection"));
    EXPECT_EQ(widget.selectionType(), String("none"));
    EXPECT_FALSE(widget.ribbonGroup()->isEnabled());
    EXPECT_EQ(widget.lastControlsUpdate(), Time(0));
    // qobject_cast finds an interface only if the class declares it to Qt's meta-object system.
    // Code that holds just a QObject pointer reaches the panel's interface this way, and
    // inheritance alone would not be enough.
    EXPECT_EQ(qobject_cast<DesignObjectWidgetInterface*>(&widget), static_cast<DesignObjectWidgetInterface*>(&widget));
    // In ribbon order; Register only exists with a registration engine.
    std::vector<std::string> titles;
    // The visibility button is left out here and checked on its own to be the first. Counting it
    // as 0, Export is 1, Delete 2 and Explode 3, hence the buttons()[3] in other tests.
    for (Button* b : widget.ribbonGroup()->buttons())
        if (b != widget.visibleButton())
            titles.push_back(SelectionText(b->title().translation()));
    EXPECT_EQ(titles, (std::vector<std::string>{"Export", "Delete", "Explode", "Invert", "Wireframe", "Geo-Reference",
                                                "Two-Sided", "Gridlines", "Smooth", "Filter", "Fill Holes"}));
    EXPECT_EQ(widget.ribbonGroup()->buttons().front(), widget.visibleButton());
    EXPECT_EQ(button("Gridlines"), widget.gridButton()->button());
    EXPECT_TRUE(button("Wireframe")->isCheckable());
    EXPECT_TRUE(button("Fill Holes")->isCheckable());
    EXPECT_FALSE(button("Smooth")->isCheckable());
}

TEST_F(SelectionWidgetTest, IntakeFollowsTheSelectionAndClearSignalsAfterADelay)
{
    Model const box = addBox();
    SelectionWidget& widget = makePanel();
    QSignalSpy selected(&widget, &SelectionWidget::onSelectedSignal);
    QSignalSpy cleared(&widget, &SelectionWidget::onClearSignal);

    // An empty list changes nothing and emits nothing.
    widget.onSelectedSlot(Buffer<UUID>(), true);
    EXPECT_EQ(selected.count(), 0);

    select({box});
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(widget.targetIDs(), Buffer<UUID>{box.uuid()});
    EXPECT_EQ(widget.windowTitle(), QString("Box"));
    EXPECT_TRUE(widget.ribbonGroup()->isEnabled());
    EXPECT_EQ(widget.designWidget()->targets, Buffer<UUID>{box.uuid()});

    // Already a target: nothing changes, nothing is told.
    widget.onSelectedSlot(Buffer<UUID>{box.uuid()}, true);
    EXPECT_EQ(selected.count(), 1);

    // Deselecting clears at once; the signal comes 300 ms later.
    select({});
    EXPECT_TRUE(widget.targetIDs().isEmpty());
    EXPECT_EQ(widget.windowTitle(), QString("Selection"));
    EXPECT_FALSE(widget.ribbonGroup()->isEnabled());
    EXPECT_FALSE(button("Wireframe")->isVisibleTo(&widget));
    EXPECT_EQ(cleared.count(), 0);
    // 150 ms is half the delay, so the signal must still be missing. wait(1000) then returns as
    // soon as it comes, and the count shows that it came once.
    QTest::qWait(150);
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_TRUE(cleared.wait(1000));
    EXPECT_EQ(cleared.count(), 1);

    // A new selection within the delay stops the signal.
    select({box});
    select({});
    // Reselecting 100 ms into the 300 ms delay has to stop the signal. If the delay ran on, it
    // would end about 200 ms into the 450 ms wait, and the count would be 2 instead of 1.
    QTest::qWait(100);
    select({box});
    QTest::qWait(450);
    EXPECT_EQ(cleared.count(), 1);
    // One for the first selection and two for the later ones; the empty list and the repeated
    // target added none.
    EXPECT_EQ(selected.count(), 3);
}

TEST_F(SelectionWidgetTest, ControlsSuitTheTargets)
{
    Model const box = addBox();
    Model const scan = addScan();
    SelectionWidget& widget = makePanel();
    struct Case
    {
        char const* name;
        std::vector<Model> targets;
        char const* title;
        bool mesh_buttons;
        bool explode_visible;
        bool explode_enabled;
        char const* explode_title;
        char const* explode_icon;
    };
    // The cases run in this order on one panel without deselecting in between, so a control left
    // over from the former targets shows up as a failure.
    std::vector<Case> const cases = {
        {"one mesh that cannot explode", {box}, "Box", true, true, false, "Explode", "expand_2"},
        {"one point cloud", {scan}, "Scan", false, true, false, "Explode", "expand_2"},
        {"both", {box, scan}, "Selection", true, true, true, "Group", "group_objects"},
    };
    for (Case const& c : cases)
    {
        select(c.targets);
        EXPECT_EQ(widget.windowTitle().toStdString(), c.title) << c.name;
        for (char const* title : {"Invert", "Wireframe", "Gridlines", "Smooth", "Fill Holes"})
        {
            // isVisibleTo tells whether the button would show when the panel does, so the result
            // does not depend on the state of the panel's own window.
            EXPECT_EQ(button(title)->isVisibleTo(&widget), c.mesh_buttons) << c.name << " " << title;
            if (c.mesh_buttons)
            {
                EXPECT_TRUE(button(title)->isEnabled()) << c.name << " " << title;
            }
        }
        Button* const explode = widget.ribbonGroup()->buttons()[3];
        EXPECT_EQ(explode->isVisibleTo(&widget), c.explode_visible) << c.name;
        EXPECT_EQ(explode->isEnabled(), c.explode_enabled) << c.name;
        EXPECT_EQ(SelectionText(explode->title().translation()), c.explode_title) << c.name;
        EXPECT_EQ(SelectionText(explode->iconName()), c.explode_icon) << c.name;
        EXPECT_TRUE(widget.visibleButton()->isVisibleTo(&widget)) << c.name;
        EXPECT_EQ(widget.visibleButton()->show_mesh_toggle, c.mesh_buttons) << c.name;
        // Compares pointers, not texts. c refers into cases, so this is false for the first entry
        // and true for the other two, which have the point cloud among their targets.
        EXPECT_EQ(widget.visibleButton()->show_points_toggle, c.name != cases[0].name) << c.name;
        EXPECT_TRUE(widget.lastControlsUpdate().isValid());
        EXPECT_GT(widget.lastControlsUpdate(), Time(0));
    }
    // Filter follows shown points only.
    select({box});
    EXPECT_FALSE(button("Filter")->isEnabled());
    select({scan});
    EXPECT_TRUE(button("Filter")->isEnabled());
}

TEST_F(SelectionWidgetTest, ALockedTargetDisablesOnlyTheGeometryEdits)
{
    Model const box = addBox();
    Model const scan = addScan();
    // Locked before the panel exists, so its first reading of the targets already meets the lock.
    box.setLocked(true);
    EXPECT_TRUE(box.isLocked());
    EXPECT_FALSE(scan.isLocked());
    makePanel();
    select({box, scan});
    // One locked target of the two is enough: the scan is not locked, yet Filter, which needs its
    // points, is disabled as well.
    for (char const* title : {"Smooth", "Fill Holes", "Filter"})
        EXPECT_FALSE(button(title)->isEnabled()) << title;
    for (char const* title : {"Invert", "Wireframe", "Gridlines"})
        EXPECT_TRUE(button(title)->isEnabled()) << title;
    box.setLocked(false);
    // Selecting the box alone first makes the next selection a real change. Targets that the panel
    // already has are not taken in again, so the buttons could otherwise keep their state from
    // before the unlocking.
    select({box});
    select({box, scan});
    for (char const* title : {"Smooth", "Fill Holes", "Filter"})
        EXPECT_TRUE(button(title)->isEnabled()) << title;
}

TEST_F(SelectionWidgetTest, CanShowRefusesObjectsWithPanelsOfTheirOwn)
{
    SelectionWidget& widget = makePanel();
    widget.setSelectionType(String());
    for (char const* type : {"project", "alignment", "calibration", "image_model", "video_model", "model", "layer2"})
    {
        Model model;
        {
            WLock const lock = manager->writeLock();
            model = scene.createChild();
            model.setType(type);
            manager->addModel(model);
        }
        bool const refused = std::string(type) != "model" && std::string(type) != "layer2";
        EXPECT_EQ(widget.canShow(model.uuid()), !refused) << type;
    }
    // An id that belongs to no model of the manager is refused too.
    EXPECT_FALSE(widget.canShow(UUID::CreateUUID()));

    // Tied to a type: the model or one of its ancestors must be of it.
    Model group;
    Model child;
    {
        WLock const lock = manager->writeLock();
        group = scene.createChild();
        group.setType("building");
        child = group.createChild();
        manager->addModel(group);
    }
    widget.setSelectionType("building");
    EXPECT_EQ(widget.windowTitle(), QString("Building"));
    EXPECT_TRUE(widget.canShow(child.uuid()));
    EXPECT_FALSE(widget.canShow(scene.getChild(0).uuid()));
    // Selecting the child takes its building.
    select({child});
    // From the selected child the panel goes up to the ancestor of the wanted type and takes that
    // one as its target. isShowing then holds for both ids, although only the group is a target.
    EXPECT_EQ(widget.targetIDs(), Buffer<UUID>{group.uuid()});
    EXPECT_TRUE(widget.isShowing(child.uuid()));
    EXPECT_TRUE(widget.isShowing(group.uuid()));
}

TEST_F(SelectionWidgetTest, APanelTiedToATypeTakesNothingWithoutAnAncestorOfIt)
{
    Model const box = addBox();
    SelectionWidget& widget = makePanel();
    widget.setSelectionType("no_such_type");
    QSignalSpy selected(&widget, &SelectionWidget::onSelectedSignal);
    select({box});
    // The way up from the box meets no object of the type and has to end with no target, not with
    // the last object reached. Without a target no signal is sent and the ribbon group stays
    // disabled.
    EXPECT_TRUE(widget.targetIDs().isEmpty()) << "neither the box nor the scene it stops at";
    EXPECT_FALSE(widget.isShowing(box.uuid()));
    EXPECT_FALSE(widget.isShowing(scene.uuid()));
    // The title is made from the type: underscores become blanks and the words get capitals, so
    // building gives "Building" and no_such_type gives "No Such Type".
    EXPECT_EQ(widget.windowTitle(), QString("No Such Type"));
    EXPECT_EQ(selected.count(), 0);
    EXPECT_FALSE(widget.ribbonGroup()->isEnabled());
}

TEST_F(SelectionWidgetTest, SizeModesSetOrientationAndTitle)
{
    SelectionWidget& widget = makePanel();
    auto* const layout = qobject_cast<QBoxLayout*>(widget.layout());
    ASSERT_NE(layout, nullptr);
    struct Case
    {
        SelectionWidget::SizeMode mode;
        bool horizontal;
        QBoxLayout::Direction direction;
        char const* title;
    };
    // A mode settles two things: the direction of the layout and whether the ribbon group has a
    // title. In this table e_horizontal alone gives one.
    for (Case const& c : std::vector<Case>{{SelectionWidget::e_horizontal, true, QBoxLayout::LeftToRight, "Tools"},
                                           {SelectionWidget::e_vertical, false, QBoxLayout::TopToBottom, ""},
                                           {SelectionWidget::e_horizontal_untitled, true, QBoxLayout::LeftToRight, ""},
                                           {SelectionWidget::e_vertical_untitled, false, QBoxLayout::TopToBottom, ""}})
    {
        widget.setSizeMode(c.mode);
        EXPECT_EQ(widget.sizeMode(), c.mode);
        EXPECT_EQ(widget.designWidget()->isHorizontalLayout(), c.horizontal) << c.mode;
        EXPECT_EQ(layout->direction(), c.direction) << c.mode;
        EXPECT_EQ(SelectionText(widget.ribbonGroup()->title().translation()), c.title) << c.mode;
        EXPECT_EQ(widget.ribbonGroup()->layout_mode, RibbonLayoutMode(2)) << c.mode;
    }
    // The current mode again changes nothing, not even the ribbon's layout value.
    widget.ribbonGroup()->layout_mode = e_vertical_ribbon;
    // The loop ended in e_vertical_untitled, so this call sets the mode that is already there.
    // layout_mode was changed by hand just before, and its keeping that value shows that the call
    // does not set up the ribbon again.
    widget.setSizeMode(SelectionWidget::e_vertical_untitled);
    EXPECT_EQ(widget.ribbonGroup()->layout_mode, e_vertical_ribbon);
    // Automatic: wider than tall is horizontal.
    widget.resize(900, 200);
    // The size is set before the mode, because e_auto decides from it: 900 by 200 is wider than
    // tall, so the result is that of e_horizontal, title included.
    widget.setSizeMode(SelectionWidget::e_auto);
    EXPECT_TRUE(widget.designWidget()->isHorizontalLayout());
    EXPECT_EQ(SelectionText(widget.ribbonGroup()->title().translation()), "Tools");
}

TEST_F(SelectionWidgetTest, KeysPressExportAndDeleteOnlyWithTargets)
{
    Model const box = addBox();
    Model const scan = addScan();
    SelectionWidget& widget = makePanel();
    KeyController& keys = KeyController::DefaultKeyController();
    // The panel is registered under the id made from this name. The key events sent to the
    // controller below rely on that entry.
    ASSERT_EQ(keys.controller(UUID::CreateUUID("Selection Widget")), static_cast<KeyControllerBase*>(&widget));
    ASSERT_EQ(widget.currentKeyMaps().size(), 2u);
    EXPECT_EQ(widget.currentKeyMaps()[0].id, String("SAVE_SELECTION"));
    EXPECT_EQ(SelectionText(widget.currentKeyMaps()[0].label.translation()), "Save Selection");
    EXPECT_EQ(widget.currentKeyMaps()[1].id, String("DELETE_SELECTION"));
    EXPECT_EQ(SelectionText(widget.currentKeyMaps()[1].label.translation()), "Delete Selection");

    auto press = [&](std::uint32_t key, std::uint8_t modifiers)
    {
        // Both events are sent before the results are joined, so a key refused on the way down is
        // still released. The result is true when both were handled.
        bool const down = keys.processKeyEvent(KeyEvent(key, modifiers, KeyEvent::PRESSED), manager.get(), nullptr);
        bool const up = keys.processKeyEvent(KeyEvent(key, modifiers, KeyEvent::RELEASED), manager.get(), nullptr);
        return down && up;
    };
    // No targets: the ribbon group is disabled and the keys are not handled.
    EXPECT_FALSE(press(83, KeyEvent::SHIFT | KeyEvent::CTRL));
    // press gives false as soon as one of its two events is refused, so it takes the empty lists
    // below to show that nothing was done.
    EXPECT_FALSE(press(46, 0));
    EXPECT_TRUE(recorder->exports.empty());
    EXPECT_TRUE(recorder->posted.empty());

    select({box, scan});
    EXPECT_TRUE(press(83, KeyEvent::SHIFT | KeyEvent::CTRL));
    ASSERT_EQ(recorder->exports.size(), 1u);
    EXPECT_EQ(recorder->exports[0].size(), 2u);
    // Other commands are not the panel's; case does not matter.
    EXPECT_FALSE(widget.processKeyEvent("OTHER", KeyEvent(46, 0, KeyEvent::PRESSED), manager.get(), nullptr));
    EXPECT_FALSE(widget.processKeyEvent("delete_selection", KeyEvent(46, 0, KeyEvent::ANY), manager.get(), nullptr));

    EXPECT_TRUE(press(46, 0));
    // One entry: the two refused calls above posted nothing, and the release of the key adds no
    // second delete.
    ASSERT_EQ(recorder->posted.size(), 1u);
    EXPECT_EQ(recorder->posted[0].substr(0, 2), std::to_string(ManagedDesignCommand::DELETE) + ":");
    EXPECT_EQ(recorder->posted_targets[0].size(), 2u);
    // The key press only queued the delete; the models go when the queue is run.
    manager->commandManager().runQueued({});
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager->model(box.uuid()).isValid());
    EXPECT_FALSE(manager->model(scan.uuid()).isValid());
}

TEST_F(SelectionWidgetTest, TheWireframeCheckFollowsEachClick)
{
    // The box has a line material of its own besides the solid one its faces are drawn with.
    Model const box = addBox();
    SelectionWidget& widget = makePanel();
    select({box});
    Button* const wireframe = button("Wireframe");
    ASSERT_TRUE(wireframe->isVisibleTo(&widget));
    ASSERT_FALSE(wireframe->isChecked());
    for (bool const on : {true, false, true})
    {
        SCOPED_TRACE(on);
        // Read before the click. A click flips a checkable button by itself, so the test waits
        // until the panel has read the targets again and then looks whether the check agrees with
        // the material.
        std::uint64_t const updates = widget.controlsUpdateCount();
        QTest::mouseClick(wireframe, Qt::LeftButton);
        manager->commandManager().runQueued({});
        ASSERT_TRUE(Testing::PumpUntil(
            [&]
            {
                manager->requestQTUpdate();
                return widget.controlsUpdateCount() > updates;
            },
            3000));
        EXPECT_EQ(wireframe->isChecked(), on) << "after the panel read the targets again";
        EXPECT_EQ(widget.designWidget()->collectedProperties().wireframe, on);
    }
}

TEST_F(SelectionWidgetTest, TheWireframeCheckGoesBackWithItsMaterial)
{
    // The renderer puts a toggle back when the faces cannot be drawn so: it writes the material and stamps it,
    // outside any command. The check follows.
    Model const box = addBox();
    SelectionWidget& widget = makePanel();
    select({box});
    Button* const wireframe = button("Wireframe");
    // Takes the count from before the change. The panel may already have read the targets when the
    // wait starts, and a count taken here would then wait for an update that does not come.
    auto const panelRead = [&](std::uint64_t updates)
    {
        return Testing::PumpUntil(
            [&]
            {
                manager->requestQTUpdate();
                return widget.controlsUpdateCount() > updates;
            },
            3000);
    };
    std::uint64_t updates = widget.controlsUpdateCount();
    QTest::mouseClick(wireframe, Qt::LeftButton);
    manager->commandManager().runQueued({});
    ASSERT_TRUE(panelRead(updates));
    ASSERT_TRUE(wireframe->isChecked());

    updates = widget.controlsUpdateCount();
    {
        WLock const lock = manager->writeLock();
        Material const solid = box.getRootMaterial(PrimitiveProperty::SOLID);
        solid.setProperty(Material::PropertyCell(Material::WIREFRAME), false);
        // Stamped after the write and inside the same lock, so a reader who takes the lock and
        // finds the new time finds the new value too.
        solid.updateModifiedTime(Time::SystemTime());
    }
    ASSERT_TRUE(panelRead(updates));
    EXPECT_FALSE(wireframe->isChecked());
}

TEST_F(SelectionWidgetTest, ButtonsPostTheirCommandsAndShowTheirDialogs)
{
    Model const box = addBox();
    SelectionWidget& widget = makePanel();
    select({box});

    QTest::mouseClick(button("Wireframe"), Qt::LeftButton);
    String wire;
    // The command carries the property as text, so the expected name is produced with
    // StringStream. The whole string is then the kind, a colon, that name and "|T" for switching
    // it on.
    StringStream<Material::MaterialProperties>::toString(Material::WIREFRAME, wire);
    ASSERT_EQ(recorder->posted.size(), 1u);
    EXPECT_EQ(recorder->posted[0],
              std::to_string(ManagedDesignCommand::SET_MATERIAL_PROPERTY) + ":" + SelectionText(wire) + "|T");
    EXPECT_EQ(recorder->posted_targets[0], Buffer<UUID>{box.uuid()});
    manager->commandManager().runQueued({});
    {
        // The command sets the material a model draws its surfaces with.
        RLock const lock = manager->readLock();
        EXPECT_TRUE(box.getRootMaterial(PrimitiveProperty::SOLID)
                        .getProperty<bool>(Material::PropertyCell(Material::WIREFRAME)));
    }

    QTest::mouseClick(button("Invert"), Qt::LeftButton);
    QTest::mouseClick(button("Fill Holes"), Qt::LeftButton);
    // The two are checked as posts only; this test does not run the queue again.
    ASSERT_EQ(recorder->posted.size(), 3u);
    EXPECT_EQ(recorder->posted[1].substr(0, 3), std::to_string(ManagedDesignCommand::FLIP_NORMALS) + ":");
    EXPECT_EQ(recorder->posted[2].substr(0, 3), std::to_string(ManagedDesignCommand::MAKE_CLOSED_SOLID) + ":");
    // Explode of a model that cannot explode posts nothing.
    QTest::mouseClick(widget.ribbonGroup()->buttons()[3], Qt::LeftButton);
    // The button is disabled for the box alone, and a disabled widget does not act on a click, so
    // the count stays at 3.
    EXPECT_EQ(recorder->posted.size(), 3u);

    // Gridlines shows, then hides its dialog.
    QTest::mouseClick(button("Gridlines"), Qt::LeftButton);
    GridlinesDialog* const grid = widget.gridButton()->dialog();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->targetIDs(), Buffer<UUID>{box.uuid()});
    // The dialog is kept between the clicks: the second one hides the same object that the first
    // one showed.
    QTest::mouseClick(button("Gridlines"), Qt::LeftButton);
    EXPECT_FALSE(grid->isVisible());

    QTest::mouseClick(button("Smooth"), Qt::LeftButton);
    ASSERT_NE(widget.smoothDialog(), nullptr);
    EXPECT_TRUE(widget.smoothDialog()->isVisible());
    EXPECT_EQ(widget.smoothDialog()->targetIDs(), Buffer<UUID>{box.uuid()});

    QTest::mouseClick(button("Geo-Reference"), Qt::LeftButton);
    // The dialog is looked up after two rounds of events, so it may open through a posted event
    // instead of during the click.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    GeoReferenceDialog* const geo = GeoReferenceDialog::SharedDialog();
    ASSERT_NE(geo, nullptr);
    EXPECT_TRUE(geo->isVisible());
    EXPECT_EQ(geo->datasetA(), Buffer<UUID>{box.uuid()});
    // The dialog is shared and not a part of the panel, so it is hidden here and does not stay
    // open for the tests that follow.
    geo->hide();

    // Deselecting hides the controls.
    select({});
    EXPECT_FALSE(button("Smooth")->isVisibleTo(&widget));
}

TEST_F(SelectionWidgetTest, FactoriesAddTheirButtonsOnceAndFollowEveryUpdate)
{
    // Registered once for the whole program: the registry lives until exit.
    static auto* const first = new CountingSelectionFactory("Selection Test Factory");
    static auto* const second = new CountingSelectionFactory("Selection Test Factory");
    // A static initializer runs once, so repeating the test in one process does not register the
    // factories again.
    static bool const registered = []
    {
        SelectionButtonFactory::RegisterDefault(first);
        SelectionButtonFactory::RegisterDefault(second);
        return true;
    }();
    ASSERT_TRUE(registered);
    // Panels made earlier in the process may have cloned the factory too, so the growth is
    // compared and not the total.
    std::size_t const clones_before = first->clones.size();
    Buffer<SelectionButtonFactory*> defaults = SelectionButtonFactory::DefaultFactories();
    EXPECT_EQ(first->clones.size(), clones_before + 1);
    // The second registration under the same id did not take hold: its factory was not asked for a
    // copy.
    EXPECT_TRUE(second->clones.empty());
    // The list holds fresh copies that belong to the caller. Once they are deleted the pointer
    // kept in first->clones is dead, hence the clear below.
    for (SelectionButtonFactory* made : defaults)
        delete made;
    first->clones.clear();

    Model const box = addBox();
    Model const scan = addScan();
    SelectionWidget& widget = makePanel();
    ASSERT_EQ(first->clones.size(), 1u);
    CountingSelectionFactory* const installed = first->clones[0];
    // The panel has its copy of the factory from the start but asks it for buttons only when there
    // are targets.
    EXPECT_EQ(installed->created, 0);
    EXPECT_EQ(ButtonTitled(&widget, "Selection Test Factory"), nullptr);

    select({box});
    EXPECT_EQ(installed->created, 1);
    Button* const extra = ButtonTitled(&widget, "Selection Test Factory");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(widget.ribbonGroup()->buttons().back(), extra);
    ASSERT_FALSE(installed->updates.empty());
    EXPECT_EQ(installed->updates.back(), widget.designWidget()->collectedProperties());
    EXPECT_EQ(installed->target_counts.back(), 1u);

    std::size_t const updates = installed->updates.size();
    select({box, scan});
    // A further selection keeps the button and updates it: created stays at 1 while updates grows.
    EXPECT_EQ(installed->created, 1);
    EXPECT_GT(installed->updates.size(), updates);
    EXPECT_EQ(installed->target_counts.back(), 2u);
    EXPECT_TRUE(installed->updates.back().has_points());

    // A second factory of the same id is not installed (and the panel releases it).
    widget.addFactory(new CountingSelectionFactory("Selection Test Factory"));
    select({box});
    EXPECT_EQ(installed->created, 1);
    // The copy kept here belongs to the panel, which TearDown destroys, while first lives until
    // exit, so the pointer is dropped now.
    first->clones.clear();
}

TEST_F(SelectionWidgetTest, TargetUpdatesFoldIntoOneControlsUpdate)
{
    Model const box = addBox();
    SelectionWidget& widget = makePanel();
    select({box});
    std::uint64_t const before = widget.controlsUpdateCount();
    // A change of the target after the last update: many notifications, one update.
    QTest::qWait(5);
    {
        // The 5 ms before this put the new time after that of the last update; with an equal time
        // the change might not count as newer.
        WLock const lock = manager->writeLock();
        box.updateModifiedTime(Time::SystemTime());
    }
    for (int i = 0; i < 1000; ++i)
        widget.onTargetUpdatedSlot(box.uuid());
    // No events have run since the loop, so this shows that the slot does not update the controls
    // itself. The 1000 calls together leave one update for later, and the count goes up by 1 once
    // it has run.
    EXPECT_EQ(widget.controlsUpdateCount(), before);
    QTest::qWait(250);
    EXPECT_EQ(widget.controlsUpdateCount(), before + 1);
    // Nothing changed since: no update.
    for (int i = 0; i < 10; ++i)
        widget.onTargetUpdatedSlot(box.uuid());
    QTest::qWait(200);
    EXPECT_EQ(widget.controlsUpdateCount(), before + 1);
}

TEST_F(SelectionWidgetTest, WindowContentSlotsReachOnlyPanels)
{
    Model const box = addBox();
    SelectionWidget& widget = makePanel();
    auto const& hooks = WindowContent::Get().selection;
    ASSERT_TRUE(hooks.createSelectionWidget && hooks.setSizeMode && hooks.isShowing && hooks.canShow &&
                hooks.onSelectedSlot);
    // The hook takes the mode as a number, with 2 for e_vertical, so changing the values of
    // SizeMode would change what callers of the hook get.
    hooks.setSizeMode(&widget, 2);
    EXPECT_EQ(widget.sizeMode(), SelectionWidget::e_vertical);
    hooks.onSelectedSlot(&widget, Buffer<UUID>{box.uuid()}, true);
    EXPECT_TRUE(hooks.isShowing(&widget, box.uuid()));
    EXPECT_TRUE(hooks.canShow(&widget, box.uuid()));

    // A plain QWidget is no panel. The two setters have to leave it alone and the two queries have
    // to answer false, instead of treating the pointer as a SelectionWidget.
    QWidget other;
    hooks.setSizeMode(&other, 1);
    hooks.onSelectedSlot(&other, Buffer<UUID>{box.uuid()}, true);
    EXPECT_FALSE(hooks.isShowing(&other, box.uuid()));
    EXPECT_FALSE(hooks.canShow(&other, box.uuid()));
}

TEST_F(SelectionWidgetTest, Screenshots)
{
    Model const box = addBox();
    Model const scan = addScan();
    SelectionWidget& widget = makePanel();
    widget.setSizeMode(SelectionWidget::e_horizontal);
    select({box, scan});
    // expandedTo takes the larger value for width and height separately: a hint of 1000 by 180
    // gives 1000 by 220. The picture has at least the given size, and a panel that asks for more
    // gets it.
    widget.resize(widget.sizeHint().expandedTo(QSize(900, 220)));
    QCoreApplication::processEvents();
    // The check is that the file was written; the picture itself is not compared with anything.
    SaveSelectionShot(widget, "selection_panel.png");
    widget.setSizeMode(SelectionWidget::e_vertical);
    widget.resize(widget.sizeHint().expandedTo(QSize(360, 700)));
    QCoreApplication::processEvents();
    SaveSelectionShot(widget, "selection_panel_vertical.png");
}
} // namespace
