/*
 * Checks how the model manager keeps selection, focus, commands and the active project, and which
 * signals announce each change. Selection is compared both as stored state, a sorted list without
 * repeats, and as signals that carry just the ids that changed plus a flag for selected or
 * deselected. Signal spies are created or cleared after the set-up steps, so their counts cover
 * the step under test. The project tests also depend on timing: clearing takes effect at once, but
 * leaves a job that runs when Qt events are processed.
 */
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Commands/DesignCommand.h"
#include "Outside/Design/Objects/Project.h"

#include <QSignalSpy>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// Models of a scene whose ids differ only in the first byte.
struct Ordered
{
    Model low;  // byte 0x01
    Model mid;  // byte 0x7F
    Model high; // byte 0x80
};

// The first bytes are chosen to expose a signed comparison. Unsigned, they order as 1, 127, 128;
// read as signed bytes, 0x80 becomes -128 and the high model would sort first.
Ordered MakeOrdered(QTModelManager& manager, Scene const& scene)
{
    auto make = [&](unsigned char first)
    {
        Model model = scene.createChild();
        UUID id = UUID::CreateUUID("selection order");
        id.bytes[0] = first;
        // The id is replaced before the model is added, so the manager first meets the model under
        // its final id.
        model.setProperty(DesignProperty::ID, id);
        manager.addModel(model);
        return model;
    };
    // Braced initialisers run from left to right, so the models are created and added in the order
    // low, mid, high.
    return Ordered{make(0x01), make(0x7F), make(0x80)};
}

// Does nothing when executed, since the test looks at the announcements around a command and not
// at its effect.
class NamedCommand : public DesignCommand
{
  public:
    void execute(DesignObjectLookup*) override {}
    TranslatedString name() const override { return TranslatedString("Named"); }
};

// The first signal argument holds the changed ids. A QVariant of another type would give an empty
// list here, so a mismatch shows up as a failed comparison.
Buffer<UUID> IDs(QList<QVariant> const& arguments)
{
    return arguments[0].value<Buffer<UUID>>();
}
} // namespace

TEST_F(ModelManagerTest, SelectionIsSortedByUnsignedBytesAndAnnouncedAsDifferences)
{
    Scene scene = addSettledScene("Site");
    Ordered const models = MakeOrdered(*manager, scene);
    QSignalSpy selected(manager.get(), &QTModelManager::onSelectedSignal);

    // Given as high, low, mid and stored as low, mid, high, with one signal for the whole batch.
    manager->setSelected({models.high.uuid(), models.low.uuid(), models.mid.uuid()});
    EXPECT_EQ(manager->selected(), (Buffer<UUID>{models.low.uuid(), models.mid.uuid(), models.high.uuid()}));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_TRUE(selected[0][1].toBool());
    EXPECT_TRUE(models.high.getProperty<bool>(ModelProperty::SELECTED));

    // The same ids in another order change nothing.
    selected.clear();
    manager->setSelected({models.mid.uuid(), models.high.uuid(), models.low.uuid()});
    EXPECT_EQ(selected.count(), 0);

    // From {mid, high} to {low, mid}: deselection of high first, then selection of low.
    manager->setSelected({models.mid.uuid(), models.high.uuid()});
    // Shrinking the selection to mid and high deselects low, which sends a signal of its own;
    // clearing the spy keeps it out of the next count.
    selected.clear();
    manager->setSelected({models.low.uuid(), models.mid.uuid()});
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(IDs(selected[0]), Buffer<UUID>{models.high.uuid()});
    EXPECT_FALSE(selected[0][1].toBool());
    EXPECT_EQ(IDs(selected[1]), Buffer<UUID>{models.low.uuid()});
    EXPECT_TRUE(selected[1][1].toBool());
    EXPECT_FALSE(models.high.getProperty<bool>(ModelProperty::SELECTED));

    // Removing what is not selected emits nothing; appending adds only the new ids.
    selected.clear();
    manager->removeSelected({models.high.uuid()});
    EXPECT_EQ(selected.count(), 0);
    // The selection is low and mid here, so of the two ids passed only high is new and only high
    // is announced.
    manager->appendSelected({models.high.uuid(), models.low.uuid()});
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(IDs(selected[0]), Buffer<UUID>{models.high.uuid()});
    manager->clearSelected();
    EXPECT_TRUE(manager->selected().isEmpty());
}

// Single and batch changes mixed keep one sorted selection without repeats, each announced once.
TEST_F(ModelManagerTest, SingleAndBatchChangesKeepOneSortedSelection)
{
    Scene scene = addSettledScene("Site");
    Ordered const models = MakeOrdered(*manager, scene);
    UUID const low = models.low.uuid();
    UUID const mid = models.mid.uuid();
    UUID const high = models.high.uuid();
    QSignalSpy selected(manager.get(), &QTModelManager::onSelectedSignal);

    manager->setSelected({high, low});
    manager->addSelected(mid, true);
    EXPECT_EQ(manager->selected(), (Buffer<UUID>{low, mid, high}));
    // Adding an id that is already selected neither stores it twice nor sends a signal.
    manager->addSelected(mid, true);
    manager->popSelected(low, true);
    EXPECT_EQ(manager->selected(), (Buffer<UUID>{mid, high}));
    EXPECT_FALSE(models.low.getProperty<bool>(ModelProperty::SELECTED));
    manager->appendSelected({high, low});
    EXPECT_EQ(manager->selected(), (Buffer<UUID>{low, mid, high}));
    manager->removeSelected({mid});
    EXPECT_EQ(manager->selected(), (Buffer<UUID>{low, high}));
    manager->addSelected(mid, true);
    EXPECT_EQ(manager->selected(), (Buffer<UUID>{low, mid, high}));
    EXPECT_TRUE(models.mid.getProperty<bool>(ModelProperty::SELECTED));

    // Seven calls change or try to change the selection, and the repeated add of mid is silent,
    // which leaves six signals. Index 0 is the initial set, 1 the add of mid, 2 the pop of low, 3
    // the append that brought back low alone, 4 the removal of mid, and 5 its return.
    ASSERT_EQ(selected.count(), 6);
    EXPECT_EQ(IDs(selected[1]), Buffer<UUID>{mid});
    EXPECT_EQ(IDs(selected[2]), Buffer<UUID>{low});
    EXPECT_FALSE(selected[2][1].toBool());
    EXPECT_EQ(IDs(selected[3]), Buffer<UUID>{low});
    EXPECT_TRUE(selected[3][1].toBool());
    EXPECT_EQ(IDs(selected[4]), Buffer<UUID>{mid});
    EXPECT_FALSE(selected[4][1].toBool());
}

TEST_F(ModelManagerTest, SingleSelectionTellsTheHandleAndStampsTheObject)
{
    Scene scene = addSettledScene("Site");
    Model model = scene.createChild();
    manager->addModel(model);
    // Settling before the spies exist keeps the announcements of the new model out of their
    // counts.
    settle();
    auto handle = manager->getQTObject(model.uuid());
    QSignalSpy handle_selected(handle.get(), &QTDesignObject::selectedSignal);
    QSignalSpy refreshed(manager.get(), &QTModelManager::onRefreshObject);
    // Taking selection or focus from an object that has neither must leave the manager's selection
    // empty.
    handle->setSelected(false);
    handle->setFocus(false);
    EXPECT_TRUE(manager->selected().isEmpty());
    handle->setSelected(true);
    EXPECT_EQ(manager->selected(), Buffer<UUID>{model.uuid()});
    EXPECT_EQ(handle_selected.count(), 1);
    // The refresh is looked for after an explicit update. At least one is required rather than
    // exactly one, so further refreshes do not fail the test.
    manager->requestQTUpdate();
    EXPECT_GE(refreshed.count(), 1);
    // Unknown ids are ignored.
    manager->addSelected(UUID::CreateUUID(), true);
    EXPECT_EQ(manager->selected().size(), 1u);
}

TEST_F(ModelManagerTest, SelectingLeavesASavedProjectUnmodified)
{
    Scene scene{TranslatedString("Dam")};
    Project project(scene);
    manager->addScene(scene, false);
    Model model = scene.createChild();
    manager->addModel(model);
    settle();
    // Marking the project as saved gives a clean starting point; without it the added model would
    // already count as a modification.
    manager->projectFileManager()->markSavedAt(Time::SystemTime());
    ASSERT_FALSE(manager->hasBeenModified());
    Time const stamped = model.getModifiedTime();

    manager->setSelected(Buffer<UUID>{model.uuid()});
    settle();
    EXPECT_EQ(manager->selected(), Buffer<UUID>{model.uuid()});
    // The object's own time may move on while the project stays unmodified, so that time alone
    // cannot decide whether there is something to save.
    EXPECT_GE(model.getModifiedTime(), stamped) << "the views still see the object change";
    EXPECT_FALSE(manager->hasBeenModified()) << "a selection is no edit";
    // Deselecting goes through the same check, since it also changes the object's properties.
    manager->setSelected(Buffer<UUID>());
    settle();
    EXPECT_FALSE(manager->hasBeenModified());
}

TEST_F(ModelManagerTest, FocusMovesBetweenObjectsAndScenes)
{
    Scene scene = addSettledScene("Site");
    Model parent = scene.createChild();
    Model child = parent.createChild();
    // Adding the parent is enough for its child to be found later, when the child is given focus
    // by id.
    manager->addModel(parent);
    settle();
    QSignalSpy focus(manager.get(), &QTModelManager::onUpdateFocus);

    manager->setFocus(parent.uuid());
    ASSERT_EQ(focus.count(), 1);
    EXPECT_EQ(focus[0][0].value<UUID>(), parent.uuid());
    EXPECT_TRUE(focus[0][1].toBool());
    EXPECT_FALSE(scene.getProperty<bool>(ModelProperty::IN_FOCUS));
    EXPECT_TRUE(parent.getProperty<bool>(ModelProperty::IN_FOCUS));

    // A null id hands focus back to the scene. The count rises from one to two: the parent's loss
    // is announced, while the scene's gain is seen only in its property.
    manager->setFocus(UUID());
    ASSERT_EQ(focus.count(), 2);
    EXPECT_EQ(focus[1][0].value<UUID>(), parent.uuid());
    EXPECT_FALSE(focus[1][1].toBool());
    EXPECT_TRUE(scene.getProperty<bool>(ModelProperty::IN_FOCUS));

    // popFocus clears the selection and climbs to the parent.
    manager->setFocus(child.uuid());
    manager->setSelected({child.uuid()});
    focus.clear();
    manager->popFocus();
    EXPECT_TRUE(manager->selected().isEmpty());
    // Moving between two models sends two signals, and the second names the parent, which now has
    // the focus.
    ASSERT_EQ(focus.count(), 2);
    EXPECT_EQ(focus[1][0].value<UUID>(), parent.uuid());
    manager->setSelectedToFocus();
    EXPECT_EQ(manager->selected(), Buffer<UUID>{parent.uuid()});
}

TEST_F(ModelManagerTest, CommandsAnnounceTheirLife)
{
    QSignalSpy added(manager.get(), &QTModelManager::onAddCommand);
    QSignalSpy updated(manager.get(), &QTModelManager::onUpdateCommand);
    QSignalSpy executed(manager.get(), &QTModelManager::onCommandExecutedSignal);
    DynamicPointer<DesignCommand> command(new NamedCommand());
    // Posting announces the command immediately, before any update has run.
    manager->postCommand(command);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<UUID>(), command->id);
    manager->requestQTUpdate();
    ASSERT_GE(executed.count(), 1);
    EXPECT_EQ(executed[0][0].value<UUID>(), command->id);
    // Posting the same command again is reported as an update, because the manager recognises its
    // id.
    manager->postCommand(command);
    EXPECT_EQ(updated.count(), 1);
}

TEST_F(ModelManagerTest, ActiveProjectAndLayerAreAnnounced)
{
    QSignalSpy projects(manager.get(), &QTModelManager::onActiveProjectChanged);
    Scene scene{TranslatedString("Dam")};
    Project project(scene);
    // The project is attached to the scene beforehand, so adding the scene is enough to make it
    // active, with one announcement.
    manager->addScene(scene, false);
    EXPECT_EQ(manager->activeProject(), scene.uuid());
    ASSERT_EQ(projects.count(), 1);
    EXPECT_GT(manager->change_time.get().time(), 0u);
    EXPECT_TRUE(manager->hasBeenModified());
    // In project folders a project whose folder is not named after it counts as never saved by the user.
    ASSERT_TRUE(manager->useProjectFolders());
    EXPECT_TRUE(project.isTemp());
    EXPECT_FALSE(manager->hasUserSavedProject());

    QSignalSpy layers(manager.get(), &QTModelManager::activeLayerChangedSignal);
    Model layer = scene.createSceneLayer(TranslatedString("Layer"));
    manager->addLayer(layer);
    // The layer is added before it is made active, and the two calls together give a single
    // announcement.
    manager->setActiveLayer(layer.uuid());
    ASSERT_EQ(layers.count(), 1);
    EXPECT_EQ(layers[0][0].value<UUID>(), layer.uuid());
}

TEST_F(ModelManagerTest, DeletingTheActiveProjectClearsEverything)
{
    Scene scene{TranslatedString("Dam")};
    Project project(scene);
    manager->addScene(scene, false);
    Model model = scene.createChild();
    manager->addModel(model);
    settle();
    manager->setSelected({model.uuid()});
    QSignalSpy cleared(manager.get(), &QTModelManager::onClearAllSignal);
    QSignalSpy deleted(manager.get(), &QTModelManager::onDeleteObjects);
    // Deleting the active project's scene becomes a full clear: one clear signal, and no deletion
    // signal for the objects that go with it, even after events have run.
    manager->deleteObject(scene.uuid());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(manager->selected().isEmpty());
    // Checked before events are processed, which shows that the model goes at once while the
    // default scene comes back later.
    EXPECT_FALSE(manager->hasObjectID(model.uuid(), false));
    QCoreApplication::processEvents();
    EXPECT_EQ(deleted.count(), 0);
    // The deferred job put a default scene back and reset the change time.
    EXPECT_EQ(manager->getRootObjectIDs(true).size(), 1u);
    EXPECT_EQ(manager->change_time.get(), Time(0));
}

TEST_F(ModelManagerTest, ProjectAddedRightAfterClearingStaysActive)
{
    // Clearing leaves a deferred job that would put a default scene in place. The project is added
    // before that job runs, so the job must find it and leave it active.
    manager->clearAll();
    Scene scene{TranslatedString("Next")};
    Project project(scene);
    manager->addScene(scene, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->activeProject(), scene.uuid());
    EXPECT_TRUE(manager->hasSceneID(scene.uuid(), false));

    // A second project replaces the first.
    Scene other{TranslatedString("Other")};
    Project second(other);
    // The old scene is dropped without an explicit clear, since adding a second project is what
    // replaces the first.
    manager->addScene(other, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->activeProject(), other.uuid());
    EXPECT_TRUE(manager->hasSceneID(other.uuid(), false));
    EXPECT_FALSE(manager->hasSceneID(scene.uuid(), false));
}
