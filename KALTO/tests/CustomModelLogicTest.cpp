// The hook through which modules give a model type of their own a tree order, menu entries, row widgets,
// dialog tabs and a read fix-up.
#include "KALTO/Library/CustomModelLogic.h"

#include "Base/Errors/Exception.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Library/ContextMenuManager.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Cameras/SelectionInfo.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Records every hook call; may throw from the menu hook.
class RecordingLogic final : public CustomModelLogic
{
  public:
    // The type name is passed to the base class, which derives the ids from it and uses it to
    // decide which models reach the hooks below.
    explicit RecordingLogic(char const* type) : CustomModelLogic(String(type)) {}
    ~RecordingLogic() = default;

    void buildMenuForModel(Model const& model, QTModelManager*, QMenu* menu, Buffer<UUID> const&,
                           SelectionInfo const&) override
    {
        // The id is recorded before the possible throw, so a test can count the calls that failed
        // as well as those that succeeded. The other hooks keep the same order.
        built.push_back(model.uuid());
        if (throw_from_menu)
            throw Exception(TranslatedString("hook_failed", "Hook failed"),
                            TranslatedString("hook_failed", "Hook failed"));
        // Each call overwrites the pointer. After a menu built for two models it holds the action
        // added for the second one.
        own = menu->addAction("Own");
    }
    void actionTriggeredForModel(Model const& model, QTModelManager*, QAction* action, Buffer<UUID> const&,
                                 SelectionInfo const&, PopupInfo) override
    {
        // The action is compared with the last one added, not with one for each model, so a single
        // trigger is recorded for every model that the hook is called with.
        if (action == own)
            triggered.push_back(model.uuid());
    }
    void setupDialog(DesignObjectDialog*, DynamicPointer<QTDesignObject> const&) override
    {
        // Counted before the throw: a count of 1 after a failing set-up proves that the hook was
        // reached.
        ++dialogs;
        if (throw_from_rows)
            throw Exception(TranslatedString("hook_failed", "Hook failed"),
                            TranslatedString("hook_failed", "Hook failed"));
    }
    void setupReadModel(Model& model) override
    {
        read.push_back(model.uuid());
        if (throw_from_read)
            throw Exception(TranslatedString("hook_failed", "Hook failed"),
                            TranslatedString("hook_failed", "Hook failed"));
    }
    // Hands out the address of a member widget, so the logic must outlive any list or tree that
    // holds it. When told to throw, it does so before adding, and the caller's list stays as it
    // was.
    void setTreeWidgetsForSelection(Model const& model, Buffer<QWidget*>& widgets, SceneTree*) override
    {
        rows.push_back(model.uuid());
        if (throw_from_rows)
            throw Exception(TranslatedString("hook_failed", "Hook failed"),
                            TranslatedString("hook_failed", "Hook failed"));
        widgets.add(&row_widget);
    }

    // Forwards to the base class so that a test can install a comparison from outside; the two
    // accessors below do the same for the callbacks.
    void useSorter(std::function<bool(Model const&, Model const&)> const& compare) { setSorter(compare); }
    CustomTreeWidgets* treeCallback() { return treeWidgetCallback(); }
    ContextMenuCallback* menuCallback() { return contextMenuCallback(); }

    std::vector<UUID> built, triggered, read, rows;
    int dialogs = 0;
    bool throw_from_menu = false;
    bool throw_from_rows = false;
    bool throw_from_read = false;
    QAction* own = nullptr;
    QWidget row_widget;
};

/// Registered logics stay registered for the program's life, so each case makes its own type and keeps
/// its logic to the end.
RecordingLogic* NewLogic(char const* type)
{
    return new RecordingLogic(type);
}

// Counts the matches instead of stopping at the first, so that a sorter registered twice under one
// id shows up as 2.
int CountSorters(UUID const& id)
{
    int count = 0;
    for (DesignObjectSorter* sorter : DesignObjectSorterManager::Sorters())
        count += sorter->id() == id ? 1 : 0;
    return count;
}

/// Writes a project of one model of the type and one of another type; the typed model's id, or the empty
/// id when the write failed.
UUID WriteTypedProject(std::string const& path, char const* type)
{
    // The project is built in a lookup of its own. A later read into another lookup therefore has
    // to get its models from the file.
    DesignObjectLookup source;
    Scene scene(TranslatedString("Saved"));
    Model const typed = scene.createChild();
    typed.setType(String(type));
    scene.createChild().setType(String("another_type"));
    source.addScene(scene, false);
    FactoryParameters request(File(path.c_str()), KTOFactory::KTOFormat(), "default");
    request.lookup = &source;
    // The default options are asked for with the request itself, so its file, format and lookup
    // are set before this call.
    request.options = KTOFactory::DefaultFactory().defaultWriteOptions(request);
    // Only the scene is named; the models below it are expected to be written along with it, since
    // the read tests look for the typed child.
    request.ids = {scene.uuid()};
    // A failed write gives the empty id, which callers must rule out before they read the file or
    // compare ids.
    return KTOFactory::DefaultFactory().writeFile(request) ? typed.uuid() : UUID();
}

// Adds one settled project scene to the base fixture, so that each test can create typed models
// under it and have the manager know them.
class CustomModelLogicTest : public ModelManagerTest
{
  protected:
    /// A model of the type under the project, announced to the manager.
    Model add(char const* type)
    {
        Model const model = project.createChild();
        // The type is set before the manager hears of the model, so the model already has its
        // final type when it is announced.
        model.setType(String(type));
        manager->addModel(model);
        return model;
    }
    void SetUp() override
    {
        // The base fixture comes first because the manager is used right after it.
        ModelManagerTest::SetUp();
        project = Scene(TranslatedString("Project"));
        manager->addScene(project, false);
        settle();
    }
    Scene project;
};
} // namespace

TEST_F(CustomModelLogicTest, MenuHooksSeeOnlyLiveModelsOfTheType)
{
    RecordingLogic* const logic = NewLogic("custom_menu_type");
    logic->registerAll(manager.get());
    EXPECT_TRUE(manager->contextMenuManager()->hasCallback(logic->id()));

    Model const first = add("custom_menu_type");
    Model const other = add("another_type");
    Model const second = add("custom_menu_type");
    settle();
    // Four ids of which two qualify: the second has another type and the third belongs to no
    // model. The hook must see the first and the last, in the order of the selection.
    Buffer<UUID> const selection{first.uuid(), other.uuid(), UUID::CreateUUID(), second.uuid()};

    QMenu menu;
    manager->contextMenuManager()->buildMenu(&menu, selection, SelectionInfo());
    EXPECT_EQ(logic->built, (std::vector<UUID>{first.uuid(), second.uuid()}));
    // The action passed is the one added for the second model, yet both live models of the type
    // are told about it.
    manager->contextMenuManager()->actionTriggered(logic->own, selection, SelectionInfo(), PopupInfo());
    EXPECT_EQ(logic->triggered, (std::vector<UUID>{first.uuid(), second.uuid()}));

    // A hook's exception is shown, not passed into the view's event handler; the next model still gets its call.
    logic->built.clear();
    // Both calls now throw right after recording their id. Two records therefore mean that the
    // first exception did not end the loop over the selection.
    logic->throw_from_menu = true;
    QMenu failing;
    EXPECT_NO_THROW(manager->contextMenuManager()->buildMenu(&failing, selection, SelectionInfo()));
    EXPECT_EQ(logic->built.size(), 2u);
}

TEST_F(CustomModelLogicTest, IdentifiersFollowTheTypeName)
{
    RecordingLogic* const logic = NewLogic("build_action_definition");
    EXPECT_EQ(logic->typeName(), String("build_action_definition"));
    // The id follows from a fixed prefix joined to the type name, so equal type names give equal
    // ids. The tree callback below uses a prefix of its own, which keeps the two ids apart for one
    // type.
    EXPECT_EQ(logic->id(), UUID::CreateUUID("custom_model_logicbuild_action_definition"));
    CustomTreeWidgets* const tree = logic->treeCallback();
    EXPECT_EQ(tree->id(), UUID::CreateUUID("CustomModelLogicbuild_action_definition"));
    EXPECT_NE(tree->id(), logic->id());
    // Asking again must return the same object, not a new callback for each call.
    EXPECT_EQ(logic->treeCallback(), tree);
    EXPECT_EQ(logic->menuCallback(), logic->menuCallback());
}

TEST_F(CustomModelLogicTest, SorterJudgesOnlyPairsOfTheType)
{
    RecordingLogic* const logic = NewLogic("custom_sorted_type");
    std::vector<std::pair<UUID, UUID>> compared;
    // This first comparison is there to be replaced. It answers false and the next one true, so
    // the true result of compare further down shows that the second is in force, while the count
    // of 1 shows that no second sorter was added.
    logic->useSorter([](Model const&, Model const&) { return false; });
    logic->useSorter(
        [&compared](Model const& a, Model const& b)
        {
            compared.emplace_back(a.uuid(), b.uuid());
            return true;
        });
    EXPECT_EQ(CountSorters(logic->id()), 1);

    Model const a = add("custom_sorted_type");
    Model const b = add("custom_sorted_type");
    Model const plain = add("model");
    // A child of a typed model that is not itself a model: the parent's type must not make it
    // sortable.
    Material const material = a.createChildMaterial(false);
    DesignObjectSorter* sorter = nullptr;
    for (DesignObjectSorter* candidate : DesignObjectSorterManager::Sorters())
        if (candidate->id() == logic->id())
            sorter = candidate;
    ASSERT_NE(sorter, nullptr);
    EXPECT_TRUE(sorter->canSort(a, b));
    EXPECT_FALSE(sorter->canSort(a, plain));
    EXPECT_FALSE(sorter->canSort(plain, b));
    EXPECT_FALSE(sorter->canSort(a, material));
    // The arguments are passed as b, a to check that the order reaches the comparison unchanged.
    // One recorded pair also shows that the canSort calls above did not run the comparison.
    EXPECT_TRUE(sorter->compare(b, a));
    ASSERT_EQ(compared.size(), 1u);
    EXPECT_EQ(compared[0].first, b.uuid());
    EXPECT_EQ(compared[0].second, a.uuid());
}

TEST_F(CustomModelLogicTest, ReadHookRunsOncePerLogicAndDialogHookByType)
{
    // Two logics of one type, and so with the same id, must both get their read and dialog calls:
    // neither may displace the other.
    RecordingLogic* const first = NewLogic("custom_read_type");
    RecordingLogic* const second = NewLogic("custom_read_type");
    first->registerAll(manager.get());
    second->registerAll(manager.get());
    // Registered again (as with a second model manager): its hooks still run once.
    QTModelManager other_manager;
    // The second manager needs its own menu callback, but the read and dialog hooks are shared, so
    // registering again must not double them.
    second->registerAll(&other_manager);
    EXPECT_TRUE(other_manager.contextMenuManager()->hasCallback(second->id()));

    std::filesystem::path const folder = std::filesystem::temp_directory_path() / "kalto_custom_logic_read";
    std::filesystem::create_directories(folder);
    std::string const path = (folder / "project.kto").string();
    UUID const typed_id = WriteTypedProject(path, "custom_read_type");
    ASSERT_NE(typed_id, UUID());
    DesignObjectLookup target;
    FactoryParameters read(File(path.c_str()), KTOFactory::KTOFormat(), "default");
    read.lookup = &target;
    ASSERT_TRUE(KTOFactory::DefaultFactory().readFile(read));
    // Exactly one id per logic covers two rules at once: the model of the other type is passed
    // over, and the second registration adds no second call.
    EXPECT_EQ(first->read, std::vector<UUID>{typed_id});
    EXPECT_EQ(second->read, std::vector<UUID>{typed_id});
    std::filesystem::remove_all(folder);

    // The recording hook uses neither the dialog nor the object, so null stands in for both. The
    // call for the other type that follows must leave both counts at 1.
    DesignObjectDialogFactory::DefaultInstance().setupDialog("custom_read_type", DynamicPointer<QTDesignObject>(),
                                                             nullptr);
    DesignObjectDialogFactory::DefaultInstance().setupDialog("another_type", DynamicPointer<QTDesignObject>(), nullptr);
    EXPECT_EQ(first->dialogs, 1);
    EXPECT_EQ(second->dialogs, 1);
}

TEST_F(CustomModelLogicTest, RowWidgetsComeOnlyForModelsOfTheTypeAndHookErrorsStayInside)
{
    RecordingLogic* const logic = NewLogic("custom_row_type");
    logic->registerAll(manager.get());
    Model const typed = add("custom_row_type");
    Model const other = add("another_type");
    settle();
    SceneTree tree(manager.get());
    CustomTreeWidgets* const rows = logic->treeCallback();

    Buffer<QWidget*> widgets;
    rows->setTreeWidgetsForSelection(typed.uuid(), widgets, &tree);
    ASSERT_EQ(widgets.size(), 1u);
    EXPECT_EQ(widgets[0], &logic->row_widget);
    EXPECT_EQ(logic->rows, std::vector<UUID>{typed.uuid()});

    // Another type, a gone id and no tree leave the list as it is and call nothing.
    QWidget kept;
    Buffer<QWidget*> others{&kept};
    // Three separate reasons to do nothing: a wrong type, an id without a model and a missing
    // tree. The single entry in rows is still the one from the call above.
    rows->setTreeWidgetsForSelection(other.uuid(), others, &tree);
    rows->setTreeWidgetsForSelection(UUID::CreateUUID(), others, &tree);
    rows->setTreeWidgetsForSelection(typed.uuid(), others, nullptr);
    EXPECT_EQ(others.size(), 1u);
    EXPECT_EQ(logic->rows.size(), 1u);

    // A failing row or dialog hook is shown to the user; the tree and the dialog set-up go on.
    logic->throw_from_rows = true;
    // A fresh list: the hook throws before it adds its widget, so the list has to be empty
    // afterwards.
    Buffer<QWidget*> failing;
    EXPECT_NO_THROW(rows->setTreeWidgetsForSelection(typed.uuid(), failing, &tree));
    EXPECT_TRUE(failing.isEmpty());
    EXPECT_NO_THROW(DesignObjectDialogFactory::DefaultInstance().setupDialog(
        "custom_row_type", DynamicPointer<QTDesignObject>(), nullptr));
    EXPECT_EQ(logic->dialogs, 1);
}

TEST_F(CustomModelLogicTest, ReadHookErrorReachesTheProjectRead)
{
    // The read runs without widgets, so the hook's error is the read's own and is not shown here.
    RecordingLogic* const logic = NewLogic("custom_failing_read_type");
    // Set before the logic is registered, and the type name is used in this test alone, so the
    // failing hook, which stays registered, does not disturb the reads of other tests.
    logic->throw_from_read = true;
    logic->registerAll(manager.get());
    std::filesystem::path const folder = std::filesystem::temp_directory_path() / "kalto_custom_logic_failing_read";
    std::filesystem::create_directories(folder);
    std::string const path = (folder / "project.kto").string();
    ASSERT_NE(WriteTypedProject(path, "custom_failing_read_type"), UUID());
    DesignObjectLookup target;
    FactoryParameters read(File(path.c_str()), KTOFactory::KTOFormat(), "default");
    read.lookup = &target;
    // The read may report the failure by returning false or by letting the exception through;
    // either one counts.
    bool reported = false;
    try
    {
        reported = !KTOFactory::DefaultFactory().readFile(read);
    }
    catch (Exception const&)
    {
        reported = true;
    }
    EXPECT_TRUE(reported);
    // The hook records the id before it throws, so one entry ties the failure to the hook and not
    // to an earlier fault such as an unreadable file.
    EXPECT_EQ(logic->read.size(), 1u);
    std::filesystem::remove_all(folder);
}
