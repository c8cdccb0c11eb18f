/*
 * Exercises the mix-in through which a widget holds design objects as targets: which changes a new
 * target set causes, how updates and deletions arrive, and what is worked out from the targets,
 * such as bounds, models and the manager. The fixture puts six child models under one scene, and
 * most tests drive a recording widget that notes a callback and then passes additions and removals
 * on to the base. Tests clear the record after preparing their state, so an expectation covers
 * just the step before it. Models are added to the manager and settled before their handles are
 * looked up.
 */
#include "KALTO/Properties/DesignObjectWidgetInterface.h"

#include "Base/Text/Translator.h"
#include "KALTO/Properties/DesignObjectInterface.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/TargetTestSupport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::ModelManagerTest;

namespace
{
/// Records what the mix-in tells the widget, as "remove:X", "add:X", "updated:X" with X a label of the id.
class RecordingWidget : public DesignObjectWidgetInterface
{
  public:
    // Records first and then forwards: the base call is what takes the target out of targets(), so
    // leaving it out would keep the target held.
    void removeTarget(DynamicPointer<QTDesignObject> const& target) override
    {
        calls.push_back("remove:" + label(target->id()));
        DesignObjectWidgetInterface::removeTarget(target);
    }
    void addTarget(DynamicPointer<QTDesignObject> const& target) override
    {
        calls.push_back("add:" + label(target->id()));
        DesignObjectWidgetInterface::addTarget(target);
    }
    // Not forwarded to the base, so an update ends here as a record.
    void onTargetUpdated(UUID id) override { calls.push_back("updated:" + label(id)); }

    // Linear search by id. An id missing from names gives "?", so an unexpected object shows up as
    // a mismatch in the compared list.
    std::string label(UUID const& id) const
    {
        for (auto const& [name, known] : names)
            if (known == id)
                return name;
        return "?";
    }
    using DesignObjectWidgetInterface::targets;

    // Filled by the fixture; a further widget in a test has to copy it, or its calls are all
    // labelled "?".
    std::vector<std::pair<std::string, UUID>> names;
    std::vector<std::string> calls;
};

/// Opens the handle's protected construction and assignment to the test.
class TestHandle : public QTDesignObject
{
  public:
    TestHandle(UUID const& id, QTModelManager* owner) : QTDesignObject(id, owner) {}
    using QTDesignObject::operator=;
};

/// Sorted, so that table order does not matter.
std::vector<std::string> Sorted(std::vector<std::string> list)
{
    // The list came in by value, so sorting leaves the caller's record in its original order.
    std::sort(list.begin(), list.end());
    return list;
}

class WidgetTargetsTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        scene = addSettledScene("Site");
        // The order must match enum Index below, because tests use its values as subscripts: X is
        // 3, and models[3] is the model labelled "X".
        for (char const* name : {"A", "B", "C", "X", "Y", "Z"})
        {
            Model model = scene.createChild();
            manager->addModel(model);
            models.push_back(model);
            widget.names.emplace_back(name, model.uuid());
        }
        // One settle after the loop covers all six additions, so they are dealt with before a test
        // asks for handles.
        settle();
    }

    // Looks the handle up by id on each call. The index is an Index value and is not
    // range-checked.
    DynamicPointer<QTDesignObject> handle(int index) { return manager->getQTObject(models[index].uuid()); }

    /// A model under the scene whose geometry holds the points, announced.
    Model addModelWithPoints(std::vector<Vector<3, double>> const& points)
    {
        Model model = Testing::AddModelWithPoints(*manager, scene, points);
        settle();
        return model;
    }

    Scene scene;
    std::vector<Model> models;
    RecordingWidget widget;
};

enum Index
{
    A,
    B,
    C,
    X,
    Y,
    Z
};
} // namespace

TEST_F(WidgetTargetsTest, SetTargetAndSetTargetsMakeTheFewestChanges)
{
    // setTarget(X) over {X, Y}: Y goes, nothing is told; then Z replaces X.
    widget.setTargets({handle(X), handle(Y)});
    // Drops the calls made while preparing {X, Y}.
    widget.calls.clear();
    widget.setTarget(handle(X));
    EXPECT_EQ(widget.calls, (std::vector<std::string>{"remove:Y"}));
    EXPECT_EQ(widget.targetIDs(), Buffer<UUID>{models[X].uuid()});
    widget.calls.clear();
    widget.setTarget(handle(X));
    EXPECT_TRUE(widget.calls.empty());
    widget.setTarget(handle(Z));
    // Compared unsorted on purpose: the old target leaves before the new one comes, and the update
    // follows the addition.
    EXPECT_EQ(widget.calls, (std::vector<std::string>{"remove:X", "add:Z", "updated:Z"}));

    // setTargets([A, B]) over {B, C}: C goes, A comes and only A is told; empty entries are skipped.
    widget.setTargets({handle(B), handle(C)});
    widget.calls.clear();
    widget.setTargets({handle(A), DynamicPointer<QTDesignObject>(), handle(B)});
    EXPECT_EQ(widget.calls, (std::vector<std::string>{"remove:C", "add:A", "updated:A"}));
    // The order of targetIDs() is not part of the expectation, hence the sort.
    EXPECT_EQ(Sorted({widget.label(widget.targetIDs()[0]), widget.label(widget.targetIDs()[1])}),
              (std::vector<std::string>{"A", "B"}));

    // An empty pointer clears through the widget's removeTarget.
    widget.calls.clear();
    widget.setTarget(DynamicPointer<QTDesignObject>());
    EXPECT_EQ(Sorted(widget.calls), (std::vector<std::string>{"remove:A", "remove:B"}));
    EXPECT_TRUE(widget.targetIDs().isEmpty());
    // The manager is reached through the targets, so an empty set has none.
    EXPECT_EQ(widget.manager(), nullptr);
}

TEST_F(WidgetTargetsTest, AHeldTargetAddedAgainIsToldButNotConnectedTwice)
{
    widget.setTarget(handle(A));
    widget.calls.clear();
    widget.addTarget(handle(A));
    // "add:A" is written by the override itself; "updated:A" comes out of the base call, even
    // though A was already held.
    EXPECT_EQ(widget.calls, (std::vector<std::string>{"add:A", "updated:A"}));
    EXPECT_EQ(widget.targets().size(), 1u);

    // One connection: one update reaches the widget once.
    widget.calls.clear();
    handle(A)->updateObject();
    handle(A)->updateDescendent();
    // One entry for updateObject and one for updateDescendent. A second connection would make
    // four.
    EXPECT_EQ(widget.calls, (std::vector<std::string>{"updated:A", "updated:A"}));

    // A removed target is disconnected.
    widget.removeTarget(handle(A));
    // Drops "remove:A", so the list stays empty unless an update still arrives.
    widget.calls.clear();
    handle(A)->updateObject();
    EXPECT_TRUE(widget.calls.empty());
}

TEST_F(WidgetTargetsTest, SetTargetIDsAskTheManagerOfTheCurrentTargets)
{
    // No current target: no manager to ask, nothing changes.
    widget.setTargetID(models[A].uuid());
    widget.setTargetIDs({models[A].uuid(), models[B].uuid()});
    EXPECT_TRUE(widget.calls.empty());

    // With C held there is a manager to ask, so the same kind of call that did nothing above now
    // takes effect.
    widget.setTarget(handle(C));
    EXPECT_EQ(widget.manager(), manager.get());
    // The fresh id is unknown to the manager and is skipped: three ids give two targets.
    widget.setTargetIDs({models[A].uuid(), UUID::CreateUUID(), models[C].uuid()});
    EXPECT_EQ(widget.targets().size(), 2u);
    widget.setTargetID(models[B].uuid());
    EXPECT_EQ(widget.targetIDs(), Buffer<UUID>{models[B].uuid()});
    // An id the manager does not hold clears.
    widget.setTargetID(UUID::CreateUUID());
    EXPECT_TRUE(widget.targetIDs().isEmpty());
}

TEST_F(WidgetTargetsTest, ADeletedObjectLeavesEveryWidgetAndOthersStillUpdate)
{
    // Both widgets hold A and each has one target of its own, so the deletion must show in both
    // and leave B and C in place.
    RecordingWidget second;
    second.names = widget.names;
    widget.setTargets({handle(A), handle(B)});
    second.setTargets({handle(A), handle(C)});
    widget.calls.clear();
    second.calls.clear();

    manager->deleteObject(models[A].uuid());
    // The removals are expected to have reached both widgets once this returns.
    manager->requestQTUpdate();
    EXPECT_EQ(widget.calls, (std::vector<std::string>{"remove:A"}));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"remove:A"}));
    EXPECT_EQ(widget.targetIDs(), Buffer<UUID>{models[B].uuid()});
    EXPECT_EQ(second.targetIDs(), Buffer<UUID>{models[C].uuid()});

    widget.calls.clear();
    handle(B)->updateObject();
    EXPECT_EQ(widget.calls, (std::vector<std::string>{"updated:B"}));
}

TEST_F(WidgetTargetsTest, BoundsMergeTheTargetsAndAreNaNWithoutExtent)
{
    // True only if all six coordinates are NaN; a single finite one makes it false.
    auto all_nan = [](Bounds<3, double, Vertex<3, double>> const& box)
    {
        for (unsigned i = 0; i < 3; ++i)
            if (!std::isnan(box.minimum()[i]) || !std::isnan(box.maximum()[i]))
                return false;
        return true;
    };
    EXPECT_TRUE(all_nan(widget.bounds()));
    // Models without geometry report NaN bounds only.
    widget.setTargets({handle(A), handle(B)});
    EXPECT_TRUE(all_nan(widget.bounds()));

    Model low = addModelWithPoints({{-1.0, 0.0, 2.0}, {1.0, 3.0, 4.0}});
    Model high = addModelWithPoints({{5.0, -2.0, 3.0}});
    // A has no geometry, and its NaN bounds must not spread into the merged box. The x range runs
    // from -1 (low) to 5 (high), y from -2 (high) to 3 (low), and z from 2 to 4, both from low.
    widget.setTargets({handle(A), manager->getQTObject(low.uuid()), manager->getQTObject(high.uuid())});
    Bounds<3, double, Vertex<3, double>> const box = widget.bounds();
    EXPECT_EQ(box.minimum(), (Vertex<3, double>(Vector<3, double>(-1.0, -2.0, 2.0))));
    EXPECT_EQ(box.maximum(), (Vertex<3, double>(Vector<3, double>(5.0, 3.0, 4.0))));
}

TEST_F(WidgetTargetsTest, ModelsSkipMaterials)
{
    Material material = models[A].createChildMaterial(false);
    manager->addMaterial(material);
    settle();
    DynamicPointer<QTDesignObject> material_handle = manager->getQTObject(material.uuid());
    // The material does have a handle, so its absence from models() below comes from filtering and
    // not from an empty target.
    ASSERT_TRUE(material_handle);
    widget.setTargets({material_handle, handle(B)});
    Buffer<Model> const found = widget.models();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].uuid(), models[B].uuid());
}

TEST_F(WidgetTargetsTest, HandleExtrasKeepTheirManager)
{
    DynamicPointer<QTDesignObject> a = handle(A);
    EXPECT_EQ(a->uuid(), a->id());
    // Assignment takes the other handle's id and keeps its own manager.
    TestHandle mine(models[A].uuid(), manager.get());
    // The null manager makes a wrongly copied manager visible after the assignment.
    TestHandle theirs(models[B].uuid(), nullptr);
    mine = theirs;
    EXPECT_EQ(mine.id(), models[B].uuid());
    EXPECT_EQ(mine.manager(), manager.get());

    // updateSelected tells only its own id, and only on selection.
    Testing::SignalRecorder recorder;
    recorder.listen(a.get());
    // First its own id without selection, then a foreign id with selection: each call fails one of
    // the two conditions, so neither emits.
    a->updateSelected(models[A].uuid(), false);
    a->updateSelected(models[B].uuid(), true);
    EXPECT_TRUE(recorder.events.isEmpty());
    a->updateSelected(models[A].uuid(), true);
    EXPECT_EQ(recorder.events, QStringList{"selectedSignal"});
}
