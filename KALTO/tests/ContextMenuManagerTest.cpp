// The object context menu: which entries a list of objects and a pick offer, and what each entry does.
#include "KALTO/Library/ContextMenuManager.h"

#include "Base/Application/FileResource.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Library/ContextMenuCallback.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/Library/VisibleCommand.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/support/TestWindowManager.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAction>
#include <QMenu>
#include <cmath>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Records what the context menu hands to the window manager instead of opening anything.
class RecordingWindows : public TestWindowManager
{
  public:
    using TestWindowManager::TestWindowManager;

    // The overrides store their argument and call nothing in the base class, so a test can read
    // what was asked for while the model stays as it was.
    void showModelProperties(ShowPropertiesSettings const& settings) override { properties.push_back(settings); }
    // No object is removed here, which is why a model is still in the manager after a delete that
    // went through this call.
    void userDeleteObjects(Buffer<UUID> const& ids) override { deletes.push_back(ids); }
    void exportFile(ExportRequest request) override { exports.push_back(request); }

    // The lists grow by one entry per call and are not cleared within a test, so later steps
    // expect running totals such as 1, 2 and 3.
    std::vector<ShowPropertiesSettings> properties;
    std::vector<Buffer<UUID>> deletes;
    std::vector<ExportRequest> exports;
};

/// Adds its own entry and counts what it is told.
class CountingCallback : public ContextMenuCallback
{
  public:
    // The entry is added straight to the menu and the manager is given no kind for it, so
    // actionType answers 20 for it.
    void buildMenu(QTModelManager*, QMenu* menu, Buffer<UUID> const&, SelectionInfo const&) override
    {
        ++builds;
        own = menu->addAction("Own");
    }
    // Keeps the action as well as the count, so a test can tell that the chosen action itself was
    // passed on and not just that a call came.
    void actionTriggered(QTModelManager*, QAction* action, Buffer<UUID> const&, SelectionInfo const&,
                         PopupInfo) override
    {
        ++triggers;
        last = action;
    }
    int builds = 0;
    int triggers = 0;
    // The menu owns this action, so the pointer is good only as long as the menu of the latest
    // build lives.
    QAction* own = nullptr;
    QAction* last = nullptr;
};

using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

// Fixture with one active project, a window manager that records requests, and helpers that build
// a menu and choose from it by text. Station and warning options are static and outlive a test, so
// their values are saved before the body and put back after it.
class ContextMenuManagerTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below already use the manager.
        ModelManagerTest::SetUp();
        // These values are read before a test body can change them; TearDown writes the same six
        // back.
        m_warn = WindowOptions::warn_on_delete.value.get();
        m_title = StationOptions::station_show_title.value.get();
        m_axes_text = StationOptions::station_show_axes_text.value.get();
        m_distance_text = StationOptions::station_show_distance_text.value.get();
        m_distance_lines = StationOptions::station_show_distance_lines.value.get();
        m_axes = StationOptions::station_show_axes.value.get();
        windows = std::make_unique<RecordingWindows>(manager.get());
        project = Scene(TranslatedString("Project"));
        Project const marked(project);
        // The scene goes into the manager before its id is made the active project, so the id
        // names a scene the manager has been given.
        manager->addScene(project, false);
        manager->setActiveProject(project.uuid());
        settle();
        // A borrowed pointer: the model manager hands out the same object on each call, and the
        // fixture must not delete it.
        menus = manager->contextMenuManager();
    }

    // Undoes the set-up in an order that matters: callbacks go first, then the window manager,
    // which was built on the manager's pointer, and the base fixture last.
    void TearDown() override
    {
        // A test may register a lambda that captures one of its own locals by reference. That
        // local is gone by now, so the callback must not stay registered.
        manager->requestDeploymentCallbacks().clear();
        windows.reset();
        WindowOptions::warn_on_delete.value.set(m_warn);
        StationOptions::station_show_title.value.set(m_title);
        StationOptions::station_show_axes_text.value.set(m_axes_text);
        StationOptions::station_show_distance_text.value.set(m_distance_text);
        StationOptions::station_show_distance_lines.value.set(m_distance_lines);
        StationOptions::station_show_axes.value.set(m_axes);
        ModelManagerTest::TearDown();
    }

    // Creates a child below the parent and registers it. Type and name are set before addModel, so
    // the manager receives a finished object; callers then use settle() before they rely on it.
    Model addModel(Model const& parent, char const* name, char const* type = "model")
    {
        Model model = parent.createChild();
        model.setType(String(type));
        model.setProperty(DesignProperty::NAME, String(name));
        manager->addModel(model);
        return model;
    }

    /// The entries the manager adds for the ids and pick, as (text, kind).
    Entries build(Buffer<UUID> const& ids, SelectionInfo const& pick = SelectionInfo())
    {
        // Assigning the new menu destroys the previous one together with its actions. A test that
        // still needs an old action must move the old menu out first.
        menu = std::make_unique<QMenu>();
        menus->buildMenu(menu.get(), ids, pick);
        Entries entries;
        // Entries are collected in menu order, so comparing two lists checks the order as well as
        // the texts and kinds.
        for (QAction* action : menu->actions())
            entries.emplace_back(action->text().toStdString(), menus->actionType(action));
        return entries;
    }

    /// Builds the menu and chooses the entry of that text.
    void choose(Buffer<UUID> const& ids, char const* text, SelectionInfo const& pick = SelectionInfo())
    {
        (void)build(ids, pick);
        // Stays null when no entry matches. If two entries had the same text, the later one would
        // be taken, as the loop runs to the end.
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
        {
            // The whole text must match, so "Fill Properties" does not find "Create Fill
            // Properties".
            if (action->text() == QString::fromUtf8(text))
                chosen = action;
        }
        // A failed ASSERT leaves this helper but not the calling test, whose later checks still
        // run. The entry's text is printed to show which choice was missing.
        ASSERT_NE(chosen, nullptr) << text;
        // The action comes from the menu built just above with the same ids and pick, because the
        // manager knows the kinds of its last menu only.
        menus->actionTriggered(chosen, ids, pick, PopupInfo());
    }

    /// Runs the commands posted so far.
    void runCommands() { manager->commandManager().runQueued({}); }

    std::unique_ptr<RecordingWindows> windows;
    Scene project;
    ContextMenuManager* menus = nullptr;
    // Owns the menu of the latest build, and with it the actions that tests look at afterwards.
    std::unique_ptr<QMenu> menu;

  private:
    // The initial values are placeholders; SetUp overwrites them before a test body runs.
    bool m_warn = true;
    bool m_title = true;
    bool m_axes_text = true;
    bool m_distance_text = true;
    bool m_distance_lines = true;
    bool m_axes = true;
};

// What one selected, visible, deletable model without materials offers, in menu order. The numbers
// are the kinds from actionType; 20 is also its answer for an action it has no entry for.
Entries const SelectedModelEntries{{"Properties", 0},
                                   {"Hide", 3},
                                   {"Delete", 13},
                                   {"Export", 7},
                                   {"Create Fill Properties", 4},
                                   {"Create Outline Properties", 5},
                                   {"Hide Everything Else", 2},
                                   {"Show Everything Else", 20}};
} // namespace

TEST_F(ContextMenuManagerTest, ManagerIsMadeWithTheModelManagerWithAnEmptyRegistry)
{
    // Checked when compiling, so a lost virtual destructor breaks the build and not a test run.
    static_assert(std::has_virtual_destructor_v<ContextMenuManager>, "deleted through any pointer");
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(menus->owner(), manager.get());
    EXPECT_EQ(manager->contextMenuManager(), menus);
    // An arbitrary id is enough here, since an empty registry must say no to whatever key it is
    // asked for.
    EXPECT_FALSE(menus->hasCallback(UUID::CreateUUID("anything")));
}

// Runs a table of scenarios in order on one set of objects. Selection, materials and callbacks
// carry over from one row to the next, so moving or removing a row can change what later rows see.
TEST_F(ContextMenuManagerTest, EntriesFollowTheObjectsAndThePick)
{
    Model const plain = addModel(project, "Plain");
    Model const first = addModel(project, "First");
    Model const second = addModel(project, "Second");
    // Each of the two models gets a fill material of its own, so at first their fill slots hold
    // different materials.
    Material const shared = first.createChildMaterial(PrimitiveProperty::SOLID, false);
    Material const other = second.createChildMaterial(PrimitiveProperty::SOLID, false);
    StationModel const station = StationModel::CreateDefault(*manager);
    ASSERT_TRUE(station.isValid());
    settle();
    // The callback does nothing because its mere presence decides whether "Deploy Here" appears.
    std::function<void(UUID const&)> const deploy = [](UUID const&) {};

    // A lone library object, stored through the manager's own library.
    static bool const registered = []
    {
        // Inside the initializer of a static, so the factory is added once per process even if the
        // test is repeated.
        ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
        return true;
    }();
    (void)registered;
    // Outside the static block on purpose of effect: enabling happens on every run of the test,
    // adding does not.
    ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
    // The library folder must exist before something is stored in it; create_directories accepts
    // one that is already there.
    std::filesystem::create_directories(FileResource::PathToUserLibrary().getPath().c_str());
    // A fresh id on each run cannot clash with an entry that an earlier run left in the user
    // library.
    UUID const library_id = UUID::CreateUUID();
    manager->libraryManager()->addToLibrary(plain.uuid(), library_id);
    // Stops here if storing failed, since the library row below would otherwise fail for a reason
    // that has nothing to do with the menu.
    ASSERT_TRUE(manager->libraryManager()->hasID(library_id));

    // The first eight entries equal those of a plain selected model; the station adds five after
    // them.
    Entries const station_entries{{"Properties", 0},
                                  {"Hide", 3},
                                  {"Delete", 13},
                                  {"Export", 7},
                                  {"Create Fill Properties", 4},
                                  {"Create Outline Properties", 5},
                                  {"Hide Everything Else", 2},
                                  {"Show Everything Else", 20},
                                  {"Show All Children", 20},
                                  {"Explode", 8},
                                  {"Text", 14},
                                  {"Distance Lines", 15},
                                  {"Axes", 16}};
    Entries station_deploy = station_entries;
    // Index 9 is "Explode" and index 10 is "Text", so inserting at begin() + 10 puts "Deploy Here"
    // between the two.
    station_deploy.insert(station_deploy.begin() + 10, {"Deploy Here", 17});
    // With two different fill materials there is no single one to show, so no fill entry is
    // expected. Neither model has an outline material, so creating one is still offered, and two
    // objects bring "Group".
    Entries two_different{{"Properties", 0},
                          {"Hide", 3},
                          {"Delete", 13},
                          {"Export", 7},
                          {"Create Outline Properties", 5},
                          {"Hide Everything Else", 2},
                          {"Show Everything Else", 20},
                          {"Group", 9}};

    struct Scenario
    {
        char const* name;
        // Brings the manager into the state the row needs. It runs right before the row's menu is
        // built, not when the table is made.
        std::function<void()> prepare;
        Buffer<UUID> ids;
        SelectionInfo pick;
        Entries expected;
    };
    // Only x is NaN while y and z are ordinary numbers, so the row shows that one bad coordinate
    // is enough to withhold "Add Station".
    Vector<3, double> const nan3(std::nan(""), 4.0, 5.0);
    // Rows lean on earlier ones: the deployment row keeps the station selected by the row before
    // it, and the last row keeps the selection cleared by the NaN row.
    std::vector<Scenario> const scenarios{
        {"one selected visible deletable model",
         [&] { manager->setSelected({plain.uuid()}); },
         {plain.uuid()},
         SelectionInfo(),
         SelectedModelEntries},
        {"a lone library id",
         [&] { manager->clearSelected(); },
         {library_id},
         SelectionInfo(),
         Entries{{"Import From Library", 10},
                 {"Remove From Library", 11},
                 {"Delete", 13},
                 {"Create Fill Properties", 4},
                 {"Create Outline Properties", 5},
                 {"Hide Everything Else", 2},
                 {"Show Everything Else", 20}}},
        {"two selected models with different fill materials",
         [&] {
             manager->setSelected({first.uuid(), second.uuid()});
         },
         {first.uuid(), second.uuid()},
         SelectionInfo(),
         two_different},
        {"two selected models with the same fill material",
         [&]
         {
             // From here on both models use the same material, so the entry changes from missing
             // to "Fill Properties", without "Create".
             second.setMaterial(PrimitiveProperty::SOLID, shared);
             manager->setSelected({first.uuid(), second.uuid()});
         },
         {first.uuid(), second.uuid()},
         SelectionInfo(),
         Entries{{"Properties", 0},
                 {"Hide", 3},
                 {"Delete", 13},
                 {"Export", 7},
                 {"Fill Properties", 4},
                 {"Create Outline Properties", 5},
                 {"Hide Everything Else", 2},
                 {"Show Everything Else", 20},
                 {"Group", 9}}},
        {"a selected station without a deployment callback",
         [&] { manager->setSelected({station.uuid()}); },
         {station.uuid()},
         SelectionInfo(),
         station_entries},
        {"a selected station with a deployment callback",
         [&] { manager->setRequestDeploymentCallback("test", deploy); },
         {station.uuid()},
         SelectionInfo(),
         station_deploy},
        {"a pick with a NaN coordinate",
         [&] { manager->clearSelected(); },
         {},
         SelectionInfo(UUID(), nan3),
         Entries{{"Create Fill Properties", 4}, {"Create Outline Properties", 5}}},
        {"a pick at a point",
         [] {},
         {},
         SelectionInfo(UUID(), Vector<3, double>(1.0, 2.0, 3.0)),
         Entries{{"Create Fill Properties", 4}, {"Create Outline Properties", 5}, {"Add Station", 12}}},
    };
    (void)other;
    for (Scenario const& scenario : scenarios)
    {
        // Must come before both builds, as the menu depends on the selection, materials and
        // callbacks set here.
        scenario.prepare();
        // Stations make their title and axis children the first time they are read.
        (void)build(scenario.ids, scenario.pick);
        // The second build is the one compared, and the scenario's name is printed because a loop
        // failure would not show which row it was.
        EXPECT_EQ(build(scenario.ids, scenario.pick), scenario.expected) << scenario.name;
    }
}

TEST_F(ContextMenuManagerTest, UnselectedModelsOfferOnlyPropertiesAndDeleteAndUndeletableOnesNoDelete)
{
    Model const model = addModel(project, "Model");
    Model const locked = addModel(project, "Locked");
    // Marks one of the two models as undeletable; the other stays deletable, so the mixed list
    // below can be tried.
    locked.setProperty(DesignProperty::MAY_BE_DELETED, false);
    settle();
    Entries const entries = build({model.uuid()});
    // Guards the two index accesses below, which would run past the end of a shorter list.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::uint32_t>{"Properties", 0}));
    // For a selected model "Hide" is second and "Delete" third; without the selection "Delete"
    // moves up to index 1.
    EXPECT_EQ(entries[1], (std::pair<std::string, std::uint32_t>{"Delete", 13}));
    // One locked object in the list is enough to drop "Delete" for the whole list, although the
    // other model alone offers it.
    for (auto const& [text, kind] : build({model.uuid(), locked.uuid()}))
        EXPECT_NE(kind, 13u) << text;
}

TEST_F(ContextMenuManagerTest, ActionTypesBelongToTheLastMenuAndCallbacksAreReplacedByKey)
{
    Model const model = addModel(project, "Model");
    settle();
    manager->setSelected({model.uuid()});
    (void)build({model.uuid()});
    // Index 1 is "Hide" for a selected visible model, as in SelectedModelEntries; the next line
    // confirms it by its kind, 3.
    QAction* old_hide = menu->actions()[1];
    EXPECT_EQ(menus->actionType(old_hide), 3u);
    // Moving the menu out keeps its actions alive through the next build. Otherwise old_hide would
    // dangle, and a new action could even get the same address.
    auto old_menu = std::move(menu);
    (void)build({model.uuid()});
    EXPECT_EQ(menus->actionType(old_hide), 20u) << "an action of the previous menu is no entry";
    EXPECT_EQ(menus->actionType(nullptr), 20u);

    // Both callbacks live on the stack and are registered by pointer, so the key has to be removed
    // before this test ends.
    CountingCallback first;
    CountingCallback second;
    UUID const key = UUID::CreateUUID("test_callback");
    menus->addCallback(key, &first);
    // The same key again: the second callback takes the place of the first instead of joining it.
    menus->addCallback(key, &second);
    EXPECT_TRUE(menus->hasCallback(key));
    (void)build({model.uuid()});
    ASSERT_NE(second.own, nullptr);
    // A callback's own entry has no kind of the manager, so it gets 20 just like a foreign or null
    // action.
    EXPECT_EQ(menus->actionType(second.own), 20u);
    menus->actionTriggered(second.own, {model.uuid()}, SelectionInfo(), PopupInfo());
    menus->actionTriggered(nullptr, {model.uuid()}, SelectionInfo(), PopupInfo());
    // Neither counter can go below zero, so a sum of 0 proves that the replaced callback was
    // neither asked to build nor told of an action.
    EXPECT_EQ(first.builds + first.triggers, 0);
    // One build has run since the callback was registered; the earlier ones came before it.
    EXPECT_EQ(second.builds, 1);
    EXPECT_EQ(second.triggers, 1) << "a null action reaches nobody";
    EXPECT_EQ(second.last, second.own);
    menus->removeCallback(key);
    EXPECT_FALSE(menus->hasCallback(key));
}

// The chain is Top, Grandparent, Parent, Model, with Sibling also below Parent. Grandparent sits
// on a hidden layer and Parent on a shown one, so the test can tell what had to be switched on
// from what was on already.
TEST_F(ContextMenuManagerTest, MakeVisibleTurnsOnExactlyTheHiddenAncestorsAndTheirLayersAndUndoTurnsThemOff)
{
    Model const top = addModel(project, "Top");
    Model const grandparent = addModel(top, "Grandparent");
    Model const parent = addModel(grandparent, "Parent");
    Model const model = addModel(parent, "Model");
    Model const sibling = addModel(parent, "Sibling");
    Model const layer = project.createSceneLayer(TranslatedString("Layer"));
    manager->addLayer(layer);
    Model const shown_layer = project.createSceneLayer(TranslatedString("Shown"));
    manager->addLayer(shown_layer);
    grandparent.setLayer(layer);
    parent.setLayer(shown_layer);
    // These four are what one "Make Visible" must turn on and one undo must turn off again; Top
    // and the shown layer are left on.
    for (Model const& hidden : {grandparent, parent, model, layer})
        hidden.updateVisible(false);
    // Hidden as well but beside the path to the model, so it shows whether the command reaches too
    // far.
    sibling.updateVisible(false);
    settle();

    // Hiding a model whose own flag is on under a hidden parent changes nothing.
    Model const child = addModel(model, "Child");
    settle();
    // The child's own flag is on while its ancestors are hidden, so it is not visible although
    // nothing has hidden the child itself.
    manager->setSelected({child.uuid()});
    choose({child.uuid()}, "Hide");
    // The menu entry only posts its command; without this call the check below would look at a
    // state the command has not touched yet.
    runCommands();
    EXPECT_TRUE(VisibleCommand::IsOwnVisible(child));

    manager->setSelected({model.uuid()});
    // The hidden model offers "Make Visible"; choose would fail if that text were not in the menu.
    choose({model.uuid()}, "Make Visible");
    runCommands();
    for (Model const& on : {grandparent, parent, model, layer})
        EXPECT_TRUE(VisibleCommand::IsOwnVisible(on)) << on.displayName().c_str();
    // An own flag is not enough for this: the model counts as visible only once the hidden
    // ancestors are on too.
    EXPECT_TRUE(model.isVisible());
    EXPECT_FALSE(VisibleCommand::IsOwnVisible(sibling)) << "only the walk up from the target changes";
    EXPECT_TRUE(top.isVisible());

    (void)manager->commandManager().undo();
    // A single undo reverts all four flags, so they must have been changed as one step.
    for (Model const& off : {grandparent, parent, model, layer})
        EXPECT_FALSE(VisibleCommand::IsOwnVisible(off)) << off.displayName().c_str();
    EXPECT_TRUE(VisibleCommand::IsOwnVisible(shown_layer)) << "a layer that was on stays on";
    EXPECT_TRUE(VisibleCommand::IsOwnVisible(top));
}

TEST_F(ContextMenuManagerTest, DeleteAsksFirstOnlyWhenTheWarningIsOn)
{
    Model const model = addModel(project, "Model");
    settle();
    // With the warning on, the request goes to the window manager, which here records it and
    // deletes nothing.
    WindowOptions::warn_on_delete.value.set(true);
    choose({model.uuid()}, "Delete");
    runCommands();
    ASSERT_EQ(windows->deletes.size(), 1u);
    EXPECT_EQ(windows->deletes[0], (Buffer<UUID>{model.uuid()}));
    // Still present after the queue has run, so no delete command was posted beside the request.
    EXPECT_TRUE(manager->hasModelID(model.uuid()));

    WindowOptions::warn_on_delete.value.set(false);
    choose({model.uuid()}, "Delete");
    runCommands();
    // The count stays at 1 from the first half: this time the window manager was not asked.
    EXPECT_EQ(windows->deletes.size(), 1u);
    EXPECT_FALSE(manager->hasModelID(model.uuid())) << "posted straight as a delete command";
}

TEST_F(ContextMenuManagerTest, MaterialEntriesCreateIntoTheSlotAndAskForItsProperties)
{
    Model const model = addModel(project, "Model");
    // The outline slot is filled beforehand, so the test can see that creating a fill material
    // leaves the other slot alone.
    Material const outline = model.createChildMaterial(PrimitiveProperty::LINES, false);
    settle();
    manager->setSelected({model.uuid()});
    choose({model.uuid()}, "Create Fill Properties");
    // Read without running the command queue first: the material is in its slot as soon as the
    // entry has been chosen.
    Material const fill = model.getMaterial(PrimitiveProperty::SOLID);
    ASSERT_TRUE(fill.isValid());
    EXPECT_TRUE(manager->hasMaterialID(fill.uuid()));
    EXPECT_EQ(model.getMaterial(PrimitiveProperty::LINES).uuid(), outline.uuid()) << "the outline material stays";
    ASSERT_EQ(windows->properties.size(), 1u);
    EXPECT_EQ(windows->properties[0].id, fill.uuid());

    // The slot is now filled, so the entry has lost its "Create"; finding it by this text checks
    // the change too.
    choose({model.uuid()}, "Fill Properties");
    ASSERT_EQ(windows->properties.size(), 2u);
    EXPECT_EQ(windows->properties[1].id, fill.uuid()) << "an existing material is only shown";

    choose({model.uuid()}, "Properties");
    ASSERT_EQ(windows->properties.size(), 3u);
    EXPECT_EQ(windows->properties[2].id, model.uuid());
    Model const second = addModel(project, "Second");
    settle();
    // The entry is there for two objects, but choosing it must ask for no properties, so the count
    // stays at 3.
    choose({model.uuid(), second.uuid()}, "Properties");
    EXPECT_EQ(windows->properties.size(), 3u) << "two objects open nothing";

    choose({model.uuid()}, "Export");
    ASSERT_EQ(windows->exports.size(), 1u);
    // The request carries the ids the menu was opened for.
    EXPECT_EQ(windows->exports[0].ids, (Buffer<UUID>{model.uuid()}));
}

TEST_F(ContextMenuManagerTest, AddStationFromATopDownPickPlacesItOnThePickLineAndAsksInTheCreationStyle)
{
    StationOptions::station_label.value.set(TranslatedString(String("Station")));
    // Straight down: the pick line's x and y, the nearest hit's z.
    SelectionInfo const pick(UUID(), Vector<3, double>(10.02, 19.97, 3.5), Vector<3, double>(10.0, 20.0, 100.0),
                             Vector<3, double>(10.0, 20.0, 90.0));
    // The line runs from (10, 20, 100) to (10, 20, 90), so x and y do not change along it. The hit
    // is (10.02, 19.97, 3.5), and the station is expected at (10, 20, 3.5).
    choose({}, "Add Station", pick);
    ASSERT_EQ(windows->properties.size(), 1u);
    // A reference into the recorded list. The next choose appends to that list and may move its
    // elements, so this must not be used after it.
    ShowPropertiesSettings const& asked = windows->properties[0];
    // The station is found through the id in the properties request, which shows that the request
    // names an object the manager holds.
    StationModel const station(manager->model(asked.id));
    ASSERT_TRUE(station.isValid());
    EXPECT_TRUE(station.isOfType(StationModel::TypeName()));
    EXPECT_TRUE(asked.delete_on_cancel) << "the creation style";
    Vector<3, double> const location = station.location();
    EXPECT_DOUBLE_EQ(location[0], 10.0);
    EXPECT_DOUBLE_EQ(location[1], 20.0);
    EXPECT_DOUBLE_EQ(location[2], 3.5);

    // A slanted pick takes the hit itself.
    SelectionInfo const slanted(UUID(), Vector<3, double>(1.5, 2.5, 3.5), Vector<3, double>(0.0, 0.0, 10.0),
                                Vector<3, double>(1.0, 1.0, 9.0));
    // This line moves by 1 in x and y while z drops from 10 to 9, so it is not vertical. The
    // station takes x 1.5 and y 2.5 from the hit, not a point of the line.
    choose({}, "Add Station", slanted);
    ASSERT_EQ(windows->properties.size(), 2u);
    Vector<3, double> const second = StationModel(manager->model(windows->properties[1].id)).location();
    EXPECT_DOUBLE_EQ(second[0], 1.5);
    EXPECT_DOUBLE_EQ(second[1], 2.5);
}

TEST_F(ContextMenuManagerTest, StationSwitchesAndDeployHere)
{
    StationModel const station = StationModel::CreateDefault(*manager);
    settle();
    manager->setSelected({station.uuid()});
    // Captured by reference in the callback below; TearDown clears the callbacks after this local
    // is gone.
    Buffer<UUID> deployed;
    manager->setRequestDeploymentCallback("test", [&deployed](UUID const& id) { deployed.add(id); });

    // All five switches start on, whatever earlier values they had, so a switch that turns off can
    // be put down to the entry just chosen.
    StationOptions::station_show_title.value.set(true);
    StationOptions::station_show_axes_text.value.set(true);
    StationOptions::station_show_distance_text.value.set(true);
    StationOptions::station_show_distance_lines.value.set(true);
    StationOptions::station_show_axes.value.set(true);
    // One entry drives three options: title, axes text and distance text. The two checks after
    // them show that lines and axes are untouched.
    choose({station.uuid()}, "Text");
    EXPECT_FALSE(StationOptions::station_show_title.value.get());
    EXPECT_FALSE(StationOptions::station_show_axes_text.value.get());
    EXPECT_FALSE(StationOptions::station_show_distance_text.value.get());
    EXPECT_TRUE(StationOptions::station_show_distance_lines.value.get());
    EXPECT_TRUE(StationOptions::station_show_axes.value.get());
    choose({station.uuid()}, "Distance Lines");
    EXPECT_FALSE(StationOptions::station_show_distance_lines.value.get());
    EXPECT_TRUE(StationOptions::station_show_axes.value.get());
    choose({station.uuid()}, "Axes");
    EXPECT_FALSE(StationOptions::station_show_axes.value.get());
    // The title was turned off by "Text" and must still be off, so choosing "Axes" has not flipped
    // it back.
    EXPECT_FALSE(StationOptions::station_show_title.value.get());

    choose({station.uuid()}, "Deploy Here");
    // Exactly one id arrives, and without running the command queue: the callback is called
    // directly when the entry is chosen.
    EXPECT_EQ(deployed, (Buffer<UUID>{station.uuid()}));
}

TEST_F(ContextMenuManagerTest, StationMenuPicture)
{
    StationModel const station = StationModel::CreateDefault(*manager);
    settle();
    manager->setSelected({station.uuid()});
    (void)build({station.uuid()}, SelectionInfo(UUID(), Vector<3, double>(1.0, 2.0, 3.0)));
    // The menu is never popped up, so it is given its size here before the picture is taken.
    menu->adjustSize();
    // The test asks only that saving succeeds; how the menu looks is left to whoever opens the
    // picture.
    EXPECT_TRUE(SaveScreenshot(*menu, "context_menu_station.png"));
}
