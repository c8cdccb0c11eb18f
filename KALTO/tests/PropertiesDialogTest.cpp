// The properties dialog with its pane table, the editor base, the general properties page, the material
// widget, the bound combo and toggle and the size editor, on a small scene whose manager records commands.
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Colors/StringStreamColor.h"
#include "Base/Text/StringStream.h"
#include "Base/Time/Time.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Editors/DesignObjectComboWidget.h"
#include "KALTO/Editors/DesignObjectToggleWidget.h"
#include "KALTO/Editors/Editor.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/Editors/SizeOperationsWidget.h"
#include "KALTO/Library/LibraryManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Properties/DesignObjectDialogFactory.h"
#include "KALTO/Properties/DesignObjectEditor.h"
#include "KALTO/Properties/DesignObjectOrientation.h"
#include "KALTO/Properties/DesignObjectPaneTable.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/TargetTestSupport.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Properties/ModelProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/QCustomDockWidget.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Inputs/QCustomTextEdit.h"
#include "Outside/Widgets/Inputs/QCustomValidator.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
// Copies by explicit length, so a zero byte inside the text does not cut it short. The result is a
// std::string, which the checks can compare with literals and print on failure.
std::string Text(String const& text)
{
    return std::string(text.c_str(), text.size());
}

/// Keeps kind, parameters, targets and whether the time was stamped of every posted command; forwards them
/// to the manager while `forward` holds. Notes whether deletions ran under the write lock.
class PaneRecordingManager : public QTModelManager
{
  public:
    // Holds copies of the command's fields, so a test can look at them after the command itself
    // has run or been released.
    struct Posted
    {
        // Stays 0, with empty params, for a command that is not a ManagedDesignCommand. Such a
        // command still gets an entry and counts towards the size checks.
        std::uint32_t kind = 0;
        std::string params;
        Buffer<UUID> targets;
        bool stamped = false;
    };

    // The entry is stored before the base class sees the command, so it shows the state at
    // posting. With `forward` off the manager never gets the command and the object keeps its old
    // values, which several tests rely on to tell a refresh from an untouched widget.
    void postCommand(DynamicPointer<DesignCommand> const& command) override
    {
        Posted posted;
        if (auto const* managed = dynamic_cast<ManagedDesignCommand const*>(command.get()))
        {
            posted.kind = managed->kind();
            posted.params = Text(managed->params());
        }
        posted.targets = command->target_ids;
        posted.stamped = command->time_stamp.isValid();
        commands.push_back(posted);
        if (forward)
            QTModelManager::postCommand(command);
    }
    // The probe has to come before the base call, because the question is which lock the caller
    // holds on entry. It adds one entry per deletion, so the vector's size also tells how many
    // deletions there were.
    void deleteObject(UUID const& id) override
    {
        bool readable = false;
        // The read lock is tried from a second thread, because the thread that holds the write
        // lock cannot tell from its own attempt whether others are shut out. join() makes sure
        // `readable` is written before it is read. A refused lock is recorded as true.
        std::thread([&]() { readable = tryReadLock(0).isLocked(); }).join();
        deleted_under_write_lock.push_back(!readable);
        QTModelManager::deleteObject(id);
    }

    // In posting order. Tests clear it just before the action they watch, so that commands from
    // building the scene or a widget do not count.
    std::vector<Posted> commands;
    std::vector<bool> deleted_under_write_lock;
    bool forward = true;
};

/// An editor that counts its refreshes and may say it is busy.
class CountingEditor : public Editor
{
  public:
    // The editor gets no parent here; whoever creates it places or owns it. The window title is
    // what PageTitles() later reads to identify the pane.
    CountingEditor(DynamicPointer<QTDesignObject> const& target, char const* title) : Editor(target, nullptr)
    {
        setWindowTitle(title);
    }
    // Replaces the refresh with a counter, so a test can tell exactly how often the base class
    // asked for one.
    void updateValues() override { ++updates; }
    [[nodiscard]] bool isBusy() const override { return busy; }
    // The state is set before the signal goes out, so a listener that calls isBusy() reads the new
    // value. Writing `busy` directly changes the state without telling anyone, which the busy test
    // uses on purpose.
    void setBusy(bool value)
    {
        busy = value;
        emit isBusyStatusChanged();
    }
    int updates = 0;
    bool busy = false;
};

// Stands for a pane that is a plain widget and not an Editor: it appears among the dialog's pages
// but not among its editors. It is returned without a parent.
QWidget* TitledPage(char const* title)
{
    auto* page = new QWidget();
    page->setWindowTitle(title);
    return page;
}

/// A table whose every slot makes a pane titled after the slot.
DesignObjectPaneTable RecordingPaneTable()
{
    DesignObjectPaneTable table;
    auto editor = [](char const* title)
    {
        // Captures the title pointer, not the text. That works because the titles are string
        // literals, which outlive the table and its copies; a pointer into a temporary string
        // would dangle by the time a dialog builds the pane.
        return [title](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
        { return new CountingEditor(target, title); };
    };
    auto page = [](char const* title)
    { return [title](DesignObjectDialog&, DynamicPointer<QTDesignObject> const&) { return TitledPage(title); }; };
    table.camera_editor = editor("camera");
    table.solid_material_editor = editor("solid");
    table.linework_material_editor = editor("linework");
    table.gridlines_page = page("gridlines");
    table.geometry_editor = editor("geometry");
    table.project_editor = editor("project");
    table.text_editor = editor("text");
    // This slot returns nothing and places its panes through the dialog: the editor goes in at
    // index 0, the page at the end. At that point nothing else has been added, so the order
    // becomes "station", "deployments".
    table.station_panes = [](DesignObjectDialog& dialog, DynamicPointer<QTDesignObject> const& target)
    {
        dialog.addEditor(new CountingEditor(target, "station"), 0);
        dialog.addTabDialog(TitledPage("deployments"));
    };
    table.point_measurement_editor = editor("point_measurement");
    table.drill_pattern_editor = editor("drill_pattern");
    table.ground_surface_editor = editor("ground_surface");
    table.scan_editor = editor("scan");
    table.orientation_operations_editor = editor("orientation_operations");
    table.deployment_table_page = page("deployment_table");
    table.image_model_editor = editor("image_model");
    table.layer_editor = editor("layer");
    return table;
}

/// The setup callbacks of the test: active only while a test wants them (registrations stay for good).
struct SetupCallbackRecord
{
    bool active = false;
    // The two counters belong to keys that differ only in the case of the first letter, which
    // shows whether the factory's key lookup minds case. They count whether or not `active` is
    // set.
    int upper_station = 0;
    int lower_station = 0;
};
// One record for the whole process. The registered callbacks capture nothing and reach it through
// this function, so a test can change what they do after they were registered.
SetupCallbackRecord& CallbackRecord()
{
    static SetupCallbackRecord record;
    return record;
}

void RegisterTestSetupCallbacks()
{
    // The initialiser of a local static runs once, however many tests call this. Without it a
    // second call would register the callbacks again, and a dialog would show two "setup" pages
    // and count a station twice.
    static bool const registered = []
    {
        auto& factory = DesignObjectDialogFactory::DefaultInstance();
        factory.addSetupCallback(
            [](DesignObjectDialog* dialog, DynamicPointer<QTDesignObject> const&)
            {
                // While the record is inactive this callback adds no page, so the other tests can
                // expect page lists without "setup".
                if (CallbackRecord().active)
                    dialog->addTabDialog(TitledPage("setup"));
            });
        factory.addSetupCallback("Station", [](DesignObjectDialog*, DynamicPointer<QTDesignObject> const&)
                                 { ++CallbackRecord().upper_station; });
        factory.addSetupCallback("station", [](DesignObjectDialog*, DynamicPointer<QTDesignObject> const&)
                                 { ++CallbackRecord().lower_station; });
        return true;
    }();
    (void)registered;
}

// Gives the pages in the dialog's order. The orientation page does not come from the recording
// table and so has no test title; it is recognised by its class and reported under a fixed name.
std::vector<std::string> PageTitles(DesignObjectDialog const& dialog)
{
    std::vector<std::string> titles;
    for (QWidget* page : dialog.pages())
        titles.push_back(qobject_cast<DesignObjectOrientation*>(page) != nullptr ? std::string("orientation")
                                                                                 : page->windowTitle().toStdString());
    return titles;
}

// Widens the widget to at least 480 by 200, or to its size hint where that is larger. The folder
// is made first, since saving into a missing one fails. The name is appended straight to
// KALTO_SCREENSHOT_DIR, so that macro has to end with a separator.
void SaveDialogShot(QWidget& widget, char const* name)
{
    widget.resize(widget.sizeHint().expandedTo(QSize(480, 200)));
    QDir().mkpath(QString(KALTO_SCREENSHOT_DIR));
    EXPECT_TRUE(widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
}

/// A handle on an id that the scene does not hold as any kind of object.
struct NoKindHandle : QTDesignObject
{
    using QTDesignObject::Create;
};

// Each test starts with a fresh recording manager that holds one scene, "Site". Objects are built
// through `scene`, handed to the manager and then reached through handle().
class PropertiesDialogTest : public ModelManagerTest
{
  protected:
    // The base fixture is set up first and its manager then replaced. The scene is added after the
    // swap, so it belongs to the recording manager; added earlier, it would go to the one that is
    // thrown away.
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        manager = std::make_unique<PaneRecordingManager>();
        // The cast is valid because `manager` was made as a PaneRecordingManager one line above.
        // Whoever replaces `manager` in a test has to renew `recorder` as well.
        recorder = static_cast<PaneRecordingManager*>(manager.get());
        scene = Scene{TranslatedString("Site")};
        manager->addScene(scene, false);
        settle();
    }

    // The setup callbacks cannot be unregistered, so they are switched off here. This also covers
    // a test that leaves early on a failed ASSERT.
    void TearDown() override
    {
        CallbackRecord().active = false;
        ModelManagerTest::TearDown();
    }

    // A null type leaves TYPE_NAME unset. The type is set before the model is added, so the
    // manager never sees the model without it. The returned Model refers to the same object the
    // manager holds: tests change properties through it and the widgets show them.
    Model addModel(char const* type)
    {
        Model model = scene.createChild();
        if (type != nullptr)
            model.setProperty(ModelProperty::TYPE_NAME, type);
        manager->addModel(model);
        settle();
        return model;
    }

    DynamicPointer<QTDesignObject> handle(UUID const& id) { return manager->getQTObject(id); }

    /// The user's library folder, made empty, with the project file format on for writing its objects.
    static std::string emptyLibraryFolder()
    {
        // Adding the factory happens once per process, while enabling it below is repeated on
        // every call, so a test does not depend on what an earlier one left enabled.
        static bool const registered = []
        {
            ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
            return true;
        }();
        (void)registered;
        ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
        std::string const folder = FileResource::PathToUserLibrary().getPath().c_str();
        // Deletes everything below the user library path, so files left by another test cannot
        // upset the count of object files. The folder is made again at once, because iterating
        // over a missing directory throws.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

    // Does not own: it points at the object held by `manager` and is valid as long as that one is.
    PaneRecordingManager* recorder = nullptr;
    Scene scene;
};
} // namespace

// --- Editor base -------------------------------------------------------------------------------------------

TEST_F(PropertiesDialogTest, EditorFollowsItsTargetWithOneConnection)
{
    // The model needs no type here, because the editor is built directly and no pane has to be
    // chosen for it.
    Model model = addModel(nullptr);
    DynamicPointer<QTDesignObject> const target = handle(model.uuid());
    CountingEditor editor(target, "pane");
    EXPECT_EQ(editor.updates, 0) << "construction does not refresh";
    // `updates` counts refreshes for whatever reason, this spy only those that the target's own
    // signal caused. Comparing the two separates a refresh by setTarget() from one by the object.
    QSignalSpy updated(&editor, &Editor::objectUpdatedSignal);
    QSignalSpy busy(&editor, &Editor::isBusyStatusChanged);

    emit target->updatedSignal(model.uuid());
    EXPECT_EQ(editor.updates, 1);
    EXPECT_EQ(updated.size(), 1);

    // Setting the same object refreshes once, from 1 to 2. The next signal must add exactly one
    // more: 3 refreshes and 2 forwarded signals. Had setTarget() connected again without dropping
    // the old connection, it would be 4 and 3.
    editor.setTarget(target); // the same object again
    EXPECT_EQ(editor.updates, 2);
    emit target->updatedSignal(model.uuid());
    EXPECT_EQ(editor.updates, 3) << "still one connection";
    EXPECT_EQ(updated.size(), 2);

    // Clearing the target raises the count to 4. The handle is still alive and emits again below,
    // so a connection left behind would show as a fifth refresh.
    editor.setTarget(DynamicPointer<QTDesignObject>());
    EXPECT_EQ(editor.updates, 4) << "an empty target refreshes too";
    emit target->updatedSignal(model.uuid());
    EXPECT_EQ(editor.updates, 4) << "and follows nothing";
    EXPECT_EQ(busy.size(), 0);
    EXPECT_FALSE(editor.isBusy());
    ASSERT_EQ(editor.printableWidgets().size(), 1u);
    EXPECT_EQ(editor.printableWidgets()[0], &editor);
}

// Starts a mouse move from an editor for two kinds of target and reads the edit controller
// afterwards. In both cases the target becomes the active model; the difference lies in whether a
// pivot is handed over.
TEST_F(PropertiesDialogTest, MovingAMaterialWithTheMouseLeavesThePivotUnset)
{
    Model model = scene.createChild();
    Material material = model.createChildMaterial(PrimitiveProperty::SOLID, false);
    manager->addModel(model);
    manager->addMaterial(material);
    settle();
    DynamicPointer<ModelEditController> const controller = manager->editManager();
    ASSERT_TRUE(controller);

    CountingEditor editor(handle(material.uuid()), "material");
    editor.moveTargetWithMouse();
    EXPECT_EQ(controller->mode(), ModelEditController::TRANSLATE);
    EXPECT_EQ(controller->activeModel(), material.uuid());
    // NaN marks a pivot that was not given. It has to be tested with isnan, since NaN compares
    // unequal even to itself.
    EXPECT_TRUE(std::isnan(controller->referencePoint().pivot[0]));

    // The model gets two points so that it has an extent to take a centre from. The move of the
    // material is not ended first, so the check of activeModel() also shows that a new move takes
    // over from a running one.
    Model solid = Testing::AddModelWithPoints(*manager, scene, {{0.0, 0.0, 0.0}, {2.0, 2.0, 2.0}});
    settle();
    CountingEditor moved(handle(solid.uuid()), "model");
    moved.moveTargetWithMouse();
    EXPECT_EQ(controller->activeModel(), solid.uuid());
    EXPECT_FALSE(std::isnan(controller->referencePoint().pivot[0])) << "a model gives its centre of rotation";
}

// --- Properties dialog: the pane table ---------------------------------------------------------------------

TEST_F(PropertiesDialogTest, PaneTablePlacesThePanesOfEachKindInTableOrder)
{
    RegisterTestSetupCallbacks();
    // The counters run even while the record is inactive, so they are reset here. The reset also
    // clears `active`, which is why it is set afterwards.
    CallbackRecord() = SetupCallbackRecord();
    CallbackRecord().active = true;

    DynamicPointer<Camera> camera = manager->createCamera(ViewportFormat());
    manager->addCamera(camera);
    Model painted = scene.createChild();
    Material material = painted.createChildMaterial(PrimitiveProperty::SOLID, false);
    Geometry geometry = painted.createChildGeometry();
    manager->addModel(painted);
    manager->addMaterial(material);
    manager->addGeometry(geometry);
    settle();
    Model station = addModel("Station");
    Model project = addModel("project");
    Model calibration = addModel("calibration");
    Model image = addModel("image_model");
    Model pump = addModel("pump");
    Model layer = manager->createLayer(scene, TranslatedString("Walls"));
    settle();

    // Expected page titles in tab order, once with every slot of the table filled and once with
    // four slots empty.
    struct Case
    {
        char const* name;
        UUID id;
        std::vector<std::string> full;
        std::vector<std::string> sparse; // without camera, linework, deployment table and layer panes
    };
    // In these lists the panes of the kind come first, then the page from the setup callback, then
    // "Properties". There are two exceptions: a project gets no "Properties" page, and the layer
    // editor stands after it. The pump has no slot of its own and shows just the common pages.
    std::vector<Case> const cases = {
        {"camera", camera->uuid(), {"camera", "setup", "Properties"}, {"setup", "Properties"}},
        {"material",
         material.uuid(),
         {"solid", "linework", "gridlines", "setup", "Properties"},
         {"solid", "gridlines", "setup", "Properties"}},
        {"Station",
         station.uuid(),
         {"station", "deployments", "setup", "Properties"},
         {"station", "deployments", "setup", "Properties"}},
        {"project", project.uuid(), {"project", "setup"}, {"project", "setup"}},
        {"calibration",
         calibration.uuid(),
         {"orientation_operations", "deployment_table", "setup", "Properties"},
         {"orientation_operations", "setup", "Properties"}},
        {"image_model",
         image.uuid(),
         {"image_model", "orientation", "setup", "Properties"},
         {"image_model", "orientation", "setup", "Properties"}},
        {"pump", pump.uuid(), {"setup", "Properties"}, {"setup", "Properties"}},
        {"layer", layer.uuid(), {"setup", "Properties", "layer"}, {"setup", "Properties"}},
        {"geometry", geometry.uuid(), {"geometry", "setup", "Properties"}, {"geometry", "setup", "Properties"}},
    };

    // An empty slot has to be skipped without leaving a page or a tab. The material shows this in
    // the middle of a list: without the linework editor, "gridlines" moves up directly behind
    // "solid".
    DesignObjectPaneTable sparse_table = RecordingPaneTable();
    sparse_table.camera_editor = nullptr;
    sparse_table.linework_material_editor = nullptr;
    sparse_table.deployment_table_page = nullptr;
    sparse_table.layer_editor = nullptr;
    for (bool sparse : {false, true})
    {
        // Lives inside the loop body, so the override with the full table ends before the one with
        // the sparse table begins.
        DesignObjectPaneTable::ScopedOverride const panes(sparse ? sparse_table : RecordingPaneTable());
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (sparse ? " (sparse)" : ""));
            DynamicPointer<QTDesignObject> const target = handle(c.id);
            ASSERT_TRUE(target);
            DesignObjectDialog dialog(target, ShowPropertiesSettings(c.id, PopupInfo()));
            EXPECT_EQ(PageTitles(dialog), sparse ? c.sparse : c.full);
            // A slot that yields nothing could still leave a blank tab behind. The list of pages
            // would not reveal that, so the tabs are counted separately.
            EXPECT_EQ(dialog.tabs()->count(), static_cast<int>(dialog.pages().size())) << "no empty tab";
            for (int tab = 0; tab < dialog.tabs()->count(); ++tab)
                EXPECT_FALSE(dialog.tabs()->tabText(tab).isEmpty()) << "tab " << tab << " has no label";
            // Index 1 is the deployment table in the full list; in the sparse list the "setup"
            // page stands there, hence the condition. With the Ignored policy the page's size hint
            // has no say in the width, so a wide table does not force the dialog wide.
            if (std::string(c.name) == "calibration" && !sparse)
            {
                EXPECT_EQ(dialog.pages()[1]->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
            }
        }
    }
    // One station dialog in each of the two passes makes 2. The callback under "station" never
    // ran, although the type name "Station" differs from it only in case.
    EXPECT_EQ(CallbackRecord().upper_station, 2) << "the callbacks take the key exactly as read";
    EXPECT_EQ(CallbackRecord().lower_station, 0);

    // An id the scene holds as no kind of object gets no pane and is titled by its display name.
    DesignObjectPaneTable::ScopedOverride const panes(RecordingPaneTable());
    // The id is fresh, so the scene knows nothing about it. The setup callbacks are still active
    // at this point, so the empty page list shows that no "setup" page is added either.
    DynamicPointer<QTDesignObject> const nothing = NoKindHandle::Create(UUID::CreateUUID(), manager.get());
    DesignObjectDialog empty(nothing, ShowPropertiesSettings(nothing->id(), PopupInfo()));
    EXPECT_TRUE(empty.pages().isEmpty());
    EXPECT_EQ(empty.tabs()->count(), 0);
    EXPECT_EQ(Text(empty.icon()), "edit_properties");
    EXPECT_EQ(empty.windowTitle().toStdString(), Text(nothing->displayName().translation()));
}

TEST_F(PropertiesDialogTest, PaneListsFollowIndicesAndTheDialogAsksItsEditors)
{
    DesignObjectPaneTable::ScopedOverride const panes(RecordingPaneTable());
    Model pump = addModel("pump");
    DynamicPointer<QTDesignObject> const target = handle(pump.uuid());
    DesignObjectDialog dialog(target, ShowPropertiesSettings(pump.uuid(), PopupInfo()));
    // An index past the end appends: the list goes from "Properties" to "Properties", "far".
    // Inserting at 0 then puts "first" in front and shifts the other two.
    dialog.addTabDialog(TitledPage("far"), 99);
    dialog.addEditor(new CountingEditor(target, "first"), 0);
    EXPECT_EQ(PageTitles(dialog), (std::vector<std::string>{"first", "Properties", "far"}));
    QWidget* const current = dialog.tabs()->currentWidget();
    // With three pages the valid indices are 0 to 2, so 3 is the first one out of range.
    dialog.showCurrentIndex(3);
    EXPECT_EQ(dialog.tabs()->currentWidget(), current) << "an index at the end changes nothing";
    dialog.showCurrentIndex(2);
    EXPECT_EQ(dialog.tabs()->currentWidget(), dialog.pages()[2]);
    EXPECT_TRUE(dialog.allowDocking());
    // The printable widgets come from the editors "first" and "Properties", each of which offers
    // itself. "far" is a plain widget and contributes none.
    EXPECT_EQ(dialog.printableWidgets().size(), 2u);

    // A second setType starts clean.
    dialog.setType("pump");
    // The two panes added by hand are gone as well: setType() rebuilds the list from the table and
    // does not add to what was there.
    EXPECT_EQ(PageTitles(dialog), (std::vector<std::string>{"Properties"}));
    EXPECT_EQ(dialog.editors().size(), 1u);

    // A key whose lower-case hash equals that of "text" is still not "text": it gets no text pane.
    String const colliding("tez2");
    // A precondition of the test: if the hash function changes and the two keys no longer collide,
    // the check below would pass without proving anything. A new colliding key would then be
    // needed.
    ASSERT_EQ(colliding.hashLower(), String("text").hashLower());
    dialog.setType(colliding);
    EXPECT_EQ(PageTitles(dialog), (std::vector<std::string>{"Properties"}));
    // Choosing a pane ignores case, unlike the keys of the setup callbacks, which have to match
    // exactly.
    dialog.setType("TEXT");
    EXPECT_EQ(PageTitles(dialog), (std::vector<std::string>{"text", "Properties"})) << "case is ignored";
}

// --- Properties dialog: buttons ----------------------------------------------------------------------------

TEST_F(PropertiesDialogTest, CancelDeletesUnderTheWriteLockBeforeTheSignalsAndCreateSavesFirst)
{
    // Both halves use the create_cancel style, in which the object exists before the dialog opens.
    // Cancel therefore has to delete it again, and create only has to keep it.
    DesignObjectPaneTable::ScopedOverride const panes(RecordingPaneTable());
    Model made = addModel("pump");
    ShowPropertiesSettings const settings(made.uuid(), DesignDialogStyle::create_cancel, PopupInfo());
    // Declared outside the block because the connected lambdas hold a reference to it; it has to
    // outlive the dialog.
    std::vector<std::string> order;
    {
        DesignObjectDialog dialog(handle(made.uuid()), settings);
        auto* cancel = dialog.findChild<Button*>("cancel_button");
        ASSERT_NE(cancel, nullptr);
        QObject::connect(&dialog, &DesignObjectDialog::requestDeleteSignal,
                         [&]() {
                             // Asks the manager while the signal is being delivered. That is the
                             // one moment that tells whether the deletion came before the signal
                             // or was left to a listener.
                             order.push_back(manager->hasModelID(made.uuid(), false) ? "delete-request:alive"
                                                                                     : "delete-request:gone");
                         });
        QObject::connect(&dialog, &DesignObjectDialog::dialogFinishedSignal, [&]() { order.push_back("finished"); });
        dialog.show();
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"delete-request:gone", "finished"}));
    // Comparing the whole vector checks two things: there was exactly one deletion, and another
    // thread could not read while it began.
    EXPECT_EQ(recorder->deleted_under_write_lock, std::vector<bool>{true});

    Model kept = addModel("pump");
    DesignObjectDialog dialog(handle(kept.uuid()),
                              ShowPropertiesSettings(kept.uuid(), DesignDialogStyle::create_cancel, PopupInfo()));
    auto* create = dialog.findChild<Button*>("confirm_button");
    ASSERT_NE(create, nullptr);
    // The request time serves as the trace of a save. The slot below compares it while
    // requestConfirmSignal is delivered, so a save requested only after the signal would leave
    // `saved_first` false.
    Time const before = manager->autoSaveRequestTime();
    bool saved_first = false;
    QObject::connect(&dialog, &DesignObjectDialog::requestConfirmSignal,
                     [&]() { saved_first = !(manager->autoSaveRequestTime() == before); });
    QSignalSpy finished(&dialog, &DesignObjectDialog::dialogFinishedSignal);
    dialog.show();
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_TRUE(saved_first);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(manager->hasModelID(kept.uuid(), false));
}

TEST_F(PropertiesDialogTest, BusyEditorsBottomBarZoomExportAndTitle)
{
    DesignObjectPaneTable table = RecordingPaneTable();
    CountingEditor* busy_editor = nullptr;
    // Replaces the text slot so that the test gets hold of the editor the dialog creates. Each
    // text dialog built under this table overwrites the pointer, so it refers to the first
    // dialog's editor only until `bare` is made further down.
    table.text_editor = [&busy_editor](DesignObjectDialog&, DynamicPointer<QTDesignObject> const& target) -> Editor*
    { return busy_editor = new CountingEditor(target, "text"); };
    DesignObjectPaneTable::ScopedOverride const panes(table);
    Model text = addModel("text");
    DesignObjectDialog dialog(handle(text.uuid()),
                              ShowPropertiesSettings(text.uuid(), DesignDialogStyle::create_cancel, PopupInfo()));
    ASSERT_NE(busy_editor, nullptr);
    auto* confirm = dialog.findChild<Button*>("confirm_button");
    auto* cancel = dialog.findChild<Button*>("cancel_button");
    ASSERT_TRUE(confirm != nullptr && cancel != nullptr);
    // This path goes through the signal: the dialog hears isBusyStatusChanged, asks its editors
    // and disables both buttons.
    busy_editor->setBusy(true);
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    // Changes the state without the signal, so the buttons stay disabled until checkIfBusy() asks
    // the editors again.
    busy_editor->busy = false;
    EXPECT_FALSE(confirm->isEnabled()) << "until the dialog checks again";
    dialog.checkIfBusy();
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());

    // Renaming the target retitles the dialog.
    {
        // Name and modification time change under one write lock, so a reader sees both or
        // neither. The block ends the lock before settle() runs.
        WLock const lock = manager->writeLock();
        text.setProperty(DesignProperty::NAME, "Sign");
        text.updateDesignModifiedTime(Time::SystemTime());
    }
    settle();
    // The title follows through the target's update and may need several turns of the event loop,
    // hence the wait of up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return dialog.windowTitle() == "Sign"; }, 2000));
    SaveDialogShot(dialog, "properties_dialog.png");

    // Style 6 has no button texts: no bottom bar.
    DesignObjectDialog bare(handle(text.uuid()),
                            ShowPropertiesSettings(text.uuid(), DesignDialogStyle::no_buttons, PopupInfo()));
    // Without show() the check below would prove nothing, because isVisible() is false for every
    // child of a window that is not shown. The bar itself exists in this style and is merely
    // hidden.
    bare.show();
    ASSERT_NE(bare.findChild<QWidget*>("bottom_bar"), nullptr);
    EXPECT_FALSE(bare.findChild<QWidget*>("bottom_bar")->isVisible());

    // In the mobile widget mode there is no zoom or export button; leaving it appends both.
    WidgetMode const kept_mode = WidgetOptions::widget_mode.value.get();
    WidgetOptions::widget_mode.value.set(static_cast<WidgetMode>(2));
    {
        DesignObjectDialog mobile(handle(text.uuid()),
                                  ShowPropertiesSettings(text.uuid(), DesignDialogStyle::create_cancel, PopupInfo()));
        EXPECT_EQ(mobile.findChild<Button*>("zoom_button"), nullptr);
        EXPECT_EQ(mobile.findChild<Button*>("export_button"), nullptr);
        // The mode changes while the dialog is open. processEvents() lets the change reach it
        // before the buttons are looked up again.
        WidgetOptions::widget_mode.value.set(static_cast<WidgetMode>(0));
        QCoreApplication::processEvents();
        auto* zoom = mobile.findChild<Button*>("zoom_button");
        auto* exporter = mobile.findChild<Button*>("export_button");
        ASSERT_TRUE(zoom != nullptr && exporter != nullptr);
        auto* bar = mobile.findChild<QWidget*>("bottom_bar")->layout();
        // With five entries in the layout, for example, the zoom button has to sit at index 3 and
        // the export button at 4, so the buttons that were already there keep their places.
        int const count = bar->count();
        EXPECT_EQ(bar->indexOf(zoom), count - 2) << "appended after the confirm button";
        EXPECT_EQ(bar->indexOf(exporter), count - 1);
    }
    WidgetOptions::widget_mode.value.set(kept_mode);
}

// --- The general properties page ---------------------------------------------------------------------------

TEST_F(PropertiesDialogTest, PropertiesPageWritesTextsShowsTimesAndKeepsFocusedText)
{
    Model model = addModel("pump");
    DesignObjectEditor page(handle(model.uuid()), nullptr);
    EXPECT_EQ(page.windowTitle().toStdString(), "Properties");
    page.show();
    // A widget can have the keyboard focus only in the active window, and the page treats a
    // focused box differently from the others. The wait below allows for the focus arriving
    // through events.
    QApplication::setActiveWindow(&page);
    page.findChild<QTextEdit*>("description_textbox")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return page.findChild<QTextEdit*>("description_textbox")->hasFocus(); }, 2000));
    // Drops what was recorded while the page was set up, so that only the typing counts.
    recorder->commands.clear();
    QTest::keyClicks(page.findChild<QTextEdit*>("description_textbox"), "abc");
    // Each key changes the text and posts the whole of it: "a", "ab", "abc". The last command
    // therefore carries the complete description behind the property name and a bar.
    ASSERT_EQ(recorder->commands.size(), 3u) << "one command per differing change";
    EXPECT_EQ(recorder->commands.back().kind, 7u);
    EXPECT_EQ(recorder->commands.back().params, "description|abc");
    EXPECT_TRUE(recorder->commands.back().stamped);
    // Forwarding is on in this test, so the commands really run. The model is read only after they
    // have had time to do so.
    settle();
    settle();
    EXPECT_EQ(Text(model.getProperty<String>(DesignProperty::DESCRIPTION)), "abc");

    // A refresh while the box has the focus keeps what is typed.
    {
        // Changes the stored text without going through the page, so that the box and the object
        // disagree: "abc" on screen, "elsewhere" in the model.
        WLock const lock = manager->writeLock();
        model.setProperty(DesignProperty::DESCRIPTION, "elsewhere");
    }
    recorder->commands.clear();
    page.updateValues();
    EXPECT_EQ(page.findChild<QTextEdit*>("description_textbox")->toPlainText().toStdString(), "abc");
    // Moving the focus away releases the description box, and the next refresh may overwrite it.
    // The same call that kept "abc" before now shows "elsewhere".
    page.findChild<QTextEdit*>("keywords")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return page.findChild<QTextEdit*>("keywords")->hasFocus(); }, 2000));
    page.updateValues();
    EXPECT_EQ(page.findChild<QTextEdit*>("description_textbox")->toPlainText().toStdString(), "elsewhere");
    EXPECT_TRUE(recorder->commands.empty()) << "a refresh that sets the stored text posts nothing";

    // Property 7 false: read only; unset times read "NaN".
    {
        WLock const lock = manager->writeLock();
        model.setProperty<bool>(7u, false);
        model.setProperty<Time>(8u, Time());
        model.setProperty<Time>(9u, Time());
    }
    page.updateValues();
    EXPECT_TRUE(page.findChild<QTextEdit*>("description_textbox")->isReadOnly());
    EXPECT_EQ(page.findChild<QLabel*>("created_time")->text().toStdString(), "NaN");
    EXPECT_EQ(page.findChild<QLabel*>("modified_time")->text().toStdString(), "NaN");

    // "..." posts nothing when the creation software already matches.
    {
        WLock const lock = manager->writeLock();
        // Makes the stored value equal to what the button would write, so there is no change to
        // post.
        model.setProperty<TranslatedString>(14u, ApplicationResource::ApplicationNameAndVersion());
    }
    recorder->commands.clear();
    QTest::mouseClick(page.findChild<QToolButton*>("update_software_button"), Qt::LeftButton);
    EXPECT_TRUE(recorder->commands.empty());
    {
        WLock const lock = manager->writeLock();
        model.setProperty(DesignProperty::AUTHOR, "Ada");
        model.setProperty<String>(14u, String("Other 1.0"));
    }
    // The list was found empty just before and is not cleared again, so the count of 1 belongs to
    // this click alone.
    QTest::mouseClick(page.findChild<QToolButton*>("update_software_button"), Qt::LeftButton);
    EXPECT_EQ(recorder->commands.size(), 1u);
    SaveDialogShot(page, "design_object_editor.png");
}

// Takes one object through the library and back, and compares four places after each step:
// property 36 of the model, the library's index, the files on disk and the buttons of the page.
TEST_F(PropertiesDialogTest, LibraryActionsAddAndRemoveTheEntryButKeepTheObject)
{
    std::string const folder = emptyLibraryFolder();

    Model model = addModel("pump");
    model.setProperty(DesignProperty::NAME, "Pump");
    DesignObjectEditor page(handle(model.uuid()), nullptr);
    page.show();
    EXPECT_FALSE(page.findChild<QWidget*>("add_to_library_button")->isHidden());
    // isHidden() reads the widget's own state. isVisible() would also depend on whether its
    // parents are shown.
    EXPECT_TRUE(page.findChild<QWidget*>("library_widget")->isHidden());

    QTest::mouseClick(page.findChild<QWidget*>("add_to_library_button"), Qt::LeftButton);
    // Property 36 holds the id of the library entry. After adding, it is the object's own id;
    // after removal, it is the empty UUID again.
    EXPECT_EQ(model.getProperty<UUID>(36u), model.uuid());
    DynamicPointer<LibraryManager> const library = manager->libraryManager();
    ASSERT_TRUE(library->hasID(model.uuid()));
    // The object file is named after the library id.
    auto const object_files = [&]()
    {
        // Counts files ending in .kto only, so other files the library may keep in the folder do
        // not matter.
        int count = 0;
        for (auto const& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().extension() == ".kto" ? 1 : 0;
        return count;
    };
    EXPECT_EQ(object_files(), 1);
    settle();
    // The two groups of buttons swap on a refresh, which reads whether the object now has a
    // library entry.
    page.updateValues();
    EXPECT_TRUE(page.findChild<QWidget*>("add_to_library_button")->isHidden());
    EXPECT_FALSE(page.findChild<QWidget*>("library_widget")->isHidden());

    QTest::mouseClick(page.findChild<QWidget*>("remove_from_library_button"), Qt::LeftButton);
    EXPECT_EQ(model.getProperty<UUID>(36u), UUID());
    EXPECT_FALSE(library->hasID(model.uuid()));
    EXPECT_EQ(object_files(), 0);
    // The library entry shares its id with the edited object, so a removal that deleted by id in
    // the project as well would take the user's object along.
    EXPECT_TRUE(manager->hasModelID(model.uuid(), false)) << "the edited object stays in the project";
    std::filesystem::remove_all(folder);
}

TEST_F(PropertiesDialogTest, UpdatingTheLibraryObjectTakesTheCategoryTypedWithoutReturn)
{
    std::string const folder = emptyLibraryFolder();

    Model model = addModel("surface");
    model.setProperty(DesignProperty::NAME, "Surface");
    DesignObjectEditor page(handle(model.uuid()), nullptr);
    page.show();
    QApplication::setActiveWindow(&page);
    QTest::mouseClick(page.findChild<QWidget*>("add_to_library_button"), Qt::LeftButton);
    settle();
    // The refresh brings up the library buttons, among them the update button that is clicked
    // later.
    page.updateValues();
    DynamicPointer<LibraryManager> const library = manager->libraryManager();
    ASSERT_TRUE(library->hasID(model.uuid()));

    // The user types the category and goes straight to the button: the button takes no focus, so nothing
    // else ends the typing.
    auto* const category = page.findChild<QLineEdit*>("category_line_edit");
    ASSERT_NE(category, nullptr);
    category->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return category->hasFocus(); }, 2000));
    // No return key follows, so the line edit has not reported the end of editing when the button
    // is pressed. The button's action has to fetch the text itself.
    QTest::keyClicks(category, "Terrain");
    QWidget* const update = page.findChild<QWidget*>("update_library_button");
    ASSERT_TRUE(update->isVisible());
    QTest::mouseClick(update, Qt::LeftButton);
    settle();
    settle();
    // The category has to arrive in three places: the model, the library's list of categories and
    // its lookup by category. The list must hold just this one entry, so no empty category may
    // remain from the time the object was added without one.
    EXPECT_EQ(Text(model.getProperty<String>(DesignProperty::CATEGORY)), "Terrain");
    EXPECT_EQ(library->getCategories(), Buffer<TranslatedString>({TranslatedString("Terrain")}));
    EXPECT_EQ(library->getIDsByCategory(TranslatedString("Terrain")), Buffer<UUID>({model.uuid()}));
    std::filesystem::remove_all(folder);
}

// --- Material widget ---------------------------------------------------------------------------------------

TEST_F(PropertiesDialogTest, MaterialWidgetPostsTheColourCommandsOfTheRootMode)
{
    // The commands are recorded but not carried out, so picking a colour in one case does not
    // change the material that the next case starts from.
    recorder->forward = false;
    RGBColor const picked(10, 20, 30);
    // Covers the three behaviours a model or layer shows: 4 and 9 send a single command, 0 sends
    // five, and 1 and 10 stand for the rest with two.
    for (unsigned mode : {1u, 4u, 9u, 0u, 10u})
    {
        // A layer holds the root material; a model on it has none of its own.
        Model layer = manager->createLayer(scene, TranslatedString("Walls"));
        Material material = layer.createChildMaterial(PrimitiveProperty::SOLID, false);
        material.setUVMode(UVType::DIFFUSE, mode);
        manager->addMaterial(material);
        Model model = scene.createChild();
        model.setLayer(layer);
        manager->addModel(model);
        settle();
        // kind>target:stamp, the target "t" for the widget's own, "l" for the layer; "s" stamped, "u" not
        std::vector<std::string> const five = {"8>t:s", "8>t:s", "8>t:s", "22>t:s", "5>t:s"};
        // These are also the last two entries of `five`; mode 0 puts three commands of kind 8 in
        // front of them.
        std::vector<std::string> const two = {"22>t:s", "5>t:s"};
        // A material receives its own command whatever the mode. In modes 4 and 9 the single
        // command goes to the holder of the root material: opened on the model it targets the
        // layer, opened on the layer it targets the widget's own object.
        std::vector<std::pair<UUID, std::vector<std::string>>> const cases = {
            {material.uuid(), {"22>t:s"}},
            {model.uuid(), mode == 4 || mode == 9 ? std::vector<std::string>{"5>l:u"}
                           : mode == 0            ? five
                                                  : two},
            {layer.uuid(), mode == 4 || mode == 9 ? std::vector<std::string>{"5>t:u"}
                           : mode == 0            ? five
                                                  : two},
        };
        for (auto const& [id, expected] : cases)
        {
            SCOPED_TRACE("mode " + std::to_string(mode) +
                         (id == material.uuid() ? " material"
                          : id == model.uuid()  ? " model"
                                                : " layer"));
            MaterialWidget widget(handle(id), nullptr);
            EXPECT_TRUE(widget.isEnabled());
            recorder->commands.clear();
            // Sets the colour and then emits colorEdited, as a pick by the user would. The
            // recording is cleared after the widget was built, so nothing from binding the target
            // is counted.
            widget.colorButton()->color.set(picked);
            emit widget.colorButton()->colorEdited();
            std::vector<std::string> got;
            for (auto const& posted : recorder->commands)
            {
                // Stays "?" when a command has no target, several, or an unexpected one, so that
                // shows up in the comparison. The widget's own id is tested first, so on the
                // layer's widget the layer reads as "t" and not "l".
                std::string target = "?";
                if (posted.targets.size() == 1 && posted.targets[0] == id)
                    target = "t";
                else if (posted.targets.size() == 1 && posted.targets[0] == layer.uuid())
                    target = "l";
                // For mode 4 opened on the model this gives "5>l:u": kind 5, sent to the layer,
                // without a time stamp.
                got.push_back(std::to_string(posted.kind) + ">" + target + ":" + (posted.stamped ? "s" : "u"));
            }
            EXPECT_EQ(got, expected);
            if (mode == 0 && id == model.uuid())
            {
                // The expected text is built with the same StringStream conversions, so the check
                // fixes the layout, property, bar, colour, without depending on how either one is
                // spelled.
                String expected_params;
                StringStream<ModelProperty>::toString(static_cast<ModelProperty>(12), expected_params);
                expected_params += "|";
                String color_text;
                StringStream<RGBColor>::toString(picked, color_text);
                expected_params += color_text;
                EXPECT_EQ(recorder->commands.back().params, Text(expected_params)) << "model property 12";
            }
        }
    }

    // Without a target: disabled, the invalid colour, and picking sends nothing.
    MaterialWidget unbound(nullptr);
    // A widget without a target must not look editable, and the invalid colour keeps it from
    // showing one that belongs to no object.
    EXPECT_FALSE(unbound.isEnabled());
    EXPECT_EQ(unbound.colorButton()->color.get(), MaterialWidget::InvalidColor());
    recorder->commands.clear();
    unbound.colorButton()->color.set(picked);
    emit unbound.colorButton()->colorEdited();
    EXPECT_TRUE(recorder->commands.empty());
    SaveDialogShot(unbound, "material_widget.png");
}

// --- Bound combo and toggle --------------------------------------------------------------------------------

TEST_F(PropertiesDialogTest, BoundComboAndToggleFollowTheirObjectAndPostOnlyChanges)
{
    // With forwarding off the model's category remains "Pumps" whatever the combo posts. A combo
    // that shows "Valves" later on therefore has not been refreshed from the object.
    recorder->forward = false;
    Model model = addModel("pump");
    model.setProperty(DesignProperty::CATEGORY, "Pumps");
    DynamicPointer<QTDesignObject> const target = handle(model.uuid());

    DesignObjectComboWidget combo;
    // Values and labels are matched by position, so both lists need the same length and order.
    combo.setup(TranslatedString(), Buffer<String>{"Pumps", "Valves", "x", "y", "z"},
                Buffer<TranslatedString>{TranslatedString("Pumps"), TranslatedString("Valves"), TranslatedString("x"),
                                         TranslatedString("y"), TranslatedString("z")});
    // Sets the value and emits `edited` by hand, because the combo posts on an edit by the user.
    auto edit = [&](char const* text)
    {
        combo.setValue(String(text));
        emit combo.edited();
    };
    edit("x");
    EXPECT_TRUE(recorder->commands.empty()) << "no target";
    combo.setTarget(target);
    edit("y");
    EXPECT_TRUE(recorder->commands.empty()) << "property 39 sends nothing";
    // Choosing the property on a bound combo reads the object at once: the shown value changes
    // from "y" to "Pumps".
    combo.setDesignProperty(DesignProperty::CATEGORY);
    EXPECT_EQ(Text(combo.getValue()), "Pumps");
    edit("Pumps");
    EXPECT_TRUE(recorder->commands.empty()) << "the value the object has";
    // Differs from the stored "Pumps", so one stamped command of kind 7 goes out, the same kind
    // the properties page uses for its texts.
    edit("Valves");
    ASSERT_EQ(recorder->commands.size(), 1u);
    EXPECT_EQ(recorder->commands[0].kind, 7u);
    EXPECT_TRUE(recorder->commands[0].stamped);
    // A refresh would bring back "Pumps", since the posted change was never carried out. That
    // "Valves" stays shows that binding the same object again is skipped.
    combo.setTarget(target);
    EXPECT_EQ(Text(combo.getValue()), "Valves") << "binding the bound object again does not refresh";
    // The model has no author, so the refresh for this property finds an empty text and leaves the
    // shown value alone.
    combo.setDesignProperty(DesignProperty::AUTHOR);
    EXPECT_EQ(Text(combo.getValue()), "Valves") << "an empty text never clears the shown value";

    // For metadata the value is not compared with the stored one, so two equal edits give two
    // commands, of kind 21 instead of 7.
    combo.setupForMetadata("pump_kind");
    recorder->commands.clear();
    edit("Valves");
    edit("Valves");
    EXPECT_EQ(recorder->commands.size(), 2u) << "metadata edits always post";
    EXPECT_EQ(recorder->commands[0].kind, 21u);

    // Choosing the file property installs a validator pattern. Switching to the name afterwards
    // does not take it away, so the order in which properties are chosen affects what the combo
    // accepts.
    combo.setDesignProperty(DesignProperty::FILE);
    String const file_regex = combo.customValidator()->regex();
    EXPECT_FALSE(file_regex.isEmpty());
    combo.setDesignProperty(DesignProperty::NAME);
    EXPECT_EQ(combo.customValidator()->regex(), file_regex) << "the validator stays";

    // Only the signal is emitted; the model stays in the manager. That is enough for the combo to
    // drop its target and disable itself, and it lets the toggles below use the same handle.
    emit target->deletedSignal(model.uuid());
    EXPECT_FALSE(combo.isEnabled());
    EXPECT_FALSE(combo.target());
    recorder->commands.clear();
    edit("z");
    EXPECT_TRUE(recorder->commands.empty());

    DesignObjectToggleWidget toggle;
    toggle.setTarget(target);
    toggle.setupForMetadata("sealed");
    EXPECT_FALSE(toggle.isChecked()) << "no entry reads as unchecked";
    recorder->commands.clear();
    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_EQ(recorder->commands.size(), 1u);
    EXPECT_EQ(recorder->commands[0].kind, 21u);
    // A metadata command carries the bare value, without a property name and bar in front.
    EXPECT_EQ(recorder->commands[0].params, "T");

    DesignObjectToggleWidget visible;
    visible.setTarget(DesignProperty::BUILD, target);
    // The starting state is read and not assumed, so the test does not depend on the default of
    // this property.
    bool const shown = visible.isChecked();
    recorder->commands.clear();
    QTest::mouseClick(&visible, Qt::LeftButton);
    EXPECT_EQ(recorder->commands.size(), 1u) << "a changed state posts";
    // A bar in the parameters tells a property command from the metadata one above, whose text was
    // just "T".
    EXPECT_TRUE(recorder->commands.back().params.rfind("|") != std::string::npos);
    // The toggle shows its new state although the command was only recorded, so it does not wait
    // for the object to change.
    EXPECT_NE(visible.isChecked(), shown);
}

// --- Size editor -------------------------------------------------------------------------------------------

TEST_F(PropertiesDialogTest, SizeEditorScalesProportionallyInTheParentFrame)
{
    using Size3 = Vector<3, double>;
    Model parent = addModel(nullptr);
    // The model is a child of another one, so its size is shown through a parent transform that
    // the test can replace.
    Model model = parent.createChild();
    model.setSize(Vector<3, double>(2.0, 4.0, 1.0));
    manager->addModel(model);
    settle();
    SizeOperationsWidget editor(handle(model.uuid()), nullptr);
    EXPECT_EQ(editor.windowTitle().toStdString(), "Size");
    EXPECT_TRUE(editor.lockToggle()->isChecked());
    // Sets all three numbers and then emits editingFinished, as the end of typing would. The
    // editor has to find out itself which of them changed.
    auto enter = [&](Vector<3, double> const& point)
    {
        editor.pointWidget()->setPoint(point);
        emit editor.pointWidget()->editingFinished();
    };
    // Reads the model afresh on every call; the checks concern what was stored, not what the
    // editor shows.
    auto size = [&]() { return model.size(); };

    // From (2, 4, 1) only the width changes, to 4. With the lock on, the factor 4 / 2 = 2 applies
    // to all three: (4, 8, 2).
    enter(Vector<3, double>(4.0, 4.0, 1.0));
    EXPECT_EQ(size(), Size3(4.0, 8.0, 2.0));
    enter(Vector<3, double>(4.0, 8.0, 2.0));
    EXPECT_EQ(size(), Size3(4.0, 8.0, 2.0)) << "the shown values store unchanged";
    SaveDialogShot(editor, "size_editor.png");

    // With a width of 0 there is no factor to form, since 3 / 0 is undefined. The entered numbers
    // are then stored as they are, even though the lock is on.
    model.setSize(Vector<3, double>(0.0, 4.0, 1.0));
    enter(Vector<3, double>(3.0, 4.0, 1.0));
    EXPECT_EQ(size(), Size3(3.0, 4.0, 1.0)) << "no width to scale by";

    // A mirrored parent shows and stores positive sizes.
    Matrix<double, 4, 4> mirror = Matrix<double, 4, 4>::Identity();
    // The parent flips the x axis, so a width of 2 would come out as -2 in its frame. The editor
    // has to show 2, and the factor for the next entry is again 4 / 2 = 2, with no sign carried
    // into the stored size.
    mirror(0, 0) = -1.0;
    parent.setTransform(mirror);
    model.setSize(Vector<3, double>(2.0, 4.0, 1.0));
    editor.updateValues();
    EXPECT_EQ(editor.pointWidget()->getPoint(), Size3(2.0, 4.0, 1.0));
    enter(Vector<3, double>(4.0, 4.0, 1.0));
    EXPECT_EQ(size(), Size3(4.0, 8.0, 2.0));

    // A singular parent writes nothing.
    Matrix<double, 4, 4> flat = Matrix<double, 4, 4>::Identity();
    // A zero on the diagonal makes the matrix singular. It has no inverse to bring an entered size
    // back into the model's own frame, so the entry is dropped and the size stays (4, 8, 2).
    flat(0, 0) = 0.0;
    parent.setTransform(flat);
    enter(Vector<3, double>(6.0, 4.0, 1.0));
    EXPECT_EQ(size(), Size3(4.0, 8.0, 2.0));
}

// --- The properties dock of the window manager -------------------------------------------------------------

class PropertiesDockTest : public Testing::WindowManagerTest
{
};

// Opens the properties through the window manager with docking switched on, then confirms and
// waits for the dock to go. The panes are overridden before the call, because the dialog is built
// inside it.
TEST_F(PropertiesDockTest, DockedDialogIsTitledEditWithVerticalEditorsAndGoesOnConfirm)
{
    // The option is global, so its old value is kept here and set again on the last line.
    bool const kept = WindowOptions::dock_design_editors.value.get();
    WindowOptions::dock_design_editors.value.set(true);
    DesignObjectPaneTable::ScopedOverride const panes(RecordingPaneTable());
    Scene project = addProject("Dam");
    Model gate = project.createChild();
    gate.setProperty(ModelProperty::TYPE_NAME, "text");
    manager->addModel(gate);
    settle();
    // The qualified name calls WindowManager's own version without virtual dispatch, so an
    // override in a derived test class would not step in.
    windows->WindowManager::showModelProperties(ShowPropertiesSettings(gate.uuid(), PopupInfo()));
    // A QPointer turns null when its object is destroyed, so the check below cannot touch a
    // dangling dialog.
    QPointer<DesignObjectDialog> dialog;
    // The call hands back no dialog, so it is searched among all widgets of the application. The
    // last match wins, which assumes that no other properties dialog is open.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<DesignObjectDialog*>(widget))
            dialog = found;
    ASSERT_FALSE(dialog.isNull());
    // A docked dialog has a fixed title and no icon, whereas a free one takes the name of its
    // object.
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Edit");
    EXPECT_TRUE(dialog->windowIcon().isNull());
    for (Editor* editor : dialog->editors())
        EXPECT_FALSE(editor->orientationController()->isHorizontalMode());
    // Other widgets may lie between the dialog and its dock, so the parents are climbed until a
    // dock widget turns up. If there is none, the pointer ends up null and the ASSERT reports it.
    QPointer<QWidget> dock = dialog->parentWidget();
    while (!dock.isNull() && qobject_cast<QCustomDockWidget*>(dock.data()) == nullptr)
        dock = dock->parentWidget();
    ASSERT_FALSE(dock.isNull());
    auto* confirm = dialog->findChild<Button*>("confirm_button");
    ASSERT_NE(confirm, nullptr);
    // Calls the handler directly; the button was looked up just to make sure that the docked
    // dialog has one.
    dialog->onConfirmPressed();
    // The pointer becomes null when the dock is destroyed, not when it is merely hidden. The
    // deletion may be left to the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return dock.isNull(); }, 2000));
    WindowOptions::dock_design_editors.value.set(kept);
}
