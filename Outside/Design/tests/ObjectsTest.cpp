/*
 * Checks the handles through which scenes, models, geometries, materials and projects are reached,
 * and the tree those objects form. Handles are small values that share one object, so a change
 * made through one is seen through the others, and a handle of the wrong kind is empty instead of
 * an error. The tests follow child order, live and deleted children, modification times moving up
 * the tree, default cells, metadata and lifetime. Most trees are built with the two helpers, which
 * write and read the name through property 5.
 */
#include "Base/Files/File.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Project.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace KALTO;

namespace
{
// Collects the names in the order given, so one comparison checks both which models are present
// and how they are ordered.
Buffer<String> Names(Buffer<Model> const& models)
{
    Buffer<String> names;
    for (Model const& model : models)
        names.add(model.getProperty<String>(5));
    return names;
}

// Returns the handle it was given so that a new child can be named and stored in one expression.
// The name lands in the shared object, which is why a const handle is enough.
Model Named(Model const& model, char const* name)
{
    model.setProperty(5, String(name));
    return model;
}
} // namespace

TEST(DesignObjects, EmptyAndWrongKindHandles)
{
    DesignObject empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(static_cast<bool>(empty));
    EXPECT_EQ(empty.uuid(), UUID());
    EXPECT_FALSE(empty.hasMetaData("a"));
    // Converting an empty handle is allowed, and calls on the result answer as for a model with no
    // children.
    EXPECT_EQ(Model(empty).childCount(), 0u);

    Model model = Model::Create();
    Geometry geometry = model.createChildGeometry();
    Material material = model.createChildMaterial(false);
    EXPECT_TRUE(geometry.isValid());
    EXPECT_TRUE(material.isValid());
    // Converting to a handle of another kind gives an empty handle when the object does not fit;
    // nothing is thrown, so callers have to test isValid().
    EXPECT_FALSE(Model(geometry).isValid());
    EXPECT_FALSE(Material(geometry).isValid());
    EXPECT_FALSE(Geometry(material).isValid());
    EXPECT_FALSE(Geometry(model).isValid());
    EXPECT_FALSE(Camera(model).isValid());
    EXPECT_TRUE(model.isDesignType(0x01));
    EXPECT_FALSE(model.isDesignType(0x40));
    EXPECT_EQ(geometry.getParent(), model);
    EXPECT_EQ(model.getGeometry(), geometry);
    // Geometry and materials are not child models.
    EXPECT_EQ(model.childCount(), 0u);

    Camera camera;
    // A camera carries the bits 0x80 and 0x01, and the second is the one a plain model has. That
    // is why a camera converts to Model while a model does not convert to Camera.
    EXPECT_TRUE(camera.isDesignType(0x80));
    EXPECT_TRUE(camera.isDesignType(0x01));
    EXPECT_TRUE(Model(camera).isValid());
    // The scene is a temporary that ends with this statement, yet the layer handle goes on
    // answering afterwards.
    Model layer = Scene(TranslatedString("s")).createSceneLayer(TranslatedString("Layer 1"));
    EXPECT_TRUE(layer.isLayer());
    EXPECT_TRUE(layer.isDesignType(0x40));
}

TEST(DesignObjects, ChildOrderCalls)
{
    Model root = Model::Create();
    Model a = Named(root.createChild(), "a");
    Model c = Named(root.createChild(), "c");
    // Inserting at 1 puts b between a and c. Index 99 lies past the end and appends d, and index 0
    // puts z in front, giving z, a, b, c, d.
    Model b = Named(root.createChild(1), "b");
    Model d = Named(root.createChild(99), "d");
    Model z = Named(root.createChild(0), "z");
    EXPECT_EQ(Names(root.getChildren()), (Buffer<String>{"z", "a", "b", "c", "d"}));
    EXPECT_EQ(root.childCount(), 5u);
    EXPECT_EQ(root.getChild(2), b);
    // With five children, index 5 is one past the last and gives an empty handle.
    EXPECT_FALSE(root.getChild(5).isValid());
    EXPECT_EQ(root.getChildIndex(d), 4u);
    // 0xFFFFFFFF is the answer for a model that is not a direct child, including the parent
    // itself.
    EXPECT_EQ(root.getChildIndex(root), 0xFFFFFFFFu);
    EXPECT_EQ(root.getChildIndex(Model::Create()), 0xFFFFFFFFu);

    EXPECT_TRUE(root.swapChildren(0, 4));
    EXPECT_EQ(Names(root.getChildren()), (Buffer<String>{"d", "a", "b", "c", "z"}));
    // Both indices must be below the child count of 5; otherwise the call returns false and the
    // order stays as it was.
    EXPECT_FALSE(root.swapChildren(1, 5));
    EXPECT_FALSE(root.swapChildren(7, 0));
    EXPECT_EQ(Names(root.getChildren()), (Buffer<String>{"d", "a", "b", "c", "z"}));
    EXPECT_EQ(z.getParent(), root);
    EXPECT_FALSE(root.getParent().isValid());
    EXPECT_TRUE(a.isOfType("model"));
    a.setType("build_action_definition");
    c.setType("build_action_definition");
    // Matches come back in child order, and type names are compared with regard to case, as the
    // check below shows.
    EXPECT_EQ(Names(root.getChildrenByType("build_action_definition")), (Buffer<String>{"a", "c"}));
    EXPECT_FALSE(a.isOfType("Build_action_definition"));
}

// Reads by index answer from an index of the live children: after every kind of change they must agree
// with the list of children.
TEST(DesignObjects, IndexReadsFollowEveryChangeOfTheChildren)
{
    Model root = Model::Create();
    // Reads the children one index at a time and also checks that the index just past the end is
    // empty, so a stale index that is too long is noticed too.
    auto by_index = [&]
    {
        Buffer<String> names;
        for (std::uint32_t i = 0; i < root.childCount(); ++i)
            names.add(root.getChild(i).getProperty<String>(5));
        EXPECT_FALSE(root.getChild(root.childCount()).isValid());
        return names;
    };
    Model a = Named(root.createChild(), "a");
    Model b = Named(root.createChild(), "b");
    EXPECT_EQ(by_index(), (Buffer<String>{"a", "b"}));
    Named(root.createChild(0), "z");
    EXPECT_EQ(by_index(), (Buffer<String>{"z", "a", "b"}));
    EXPECT_TRUE(root.swapChildren(0, 2));
    EXPECT_EQ(by_index(), (Buffer<String>{"b", "a", "z"}));
    // Marking a child as deleted hides it from counts and index reads but keeps its place: once
    // unmarked, it is back between b and z.
    a.record()->markSubtree(true, false);
    EXPECT_EQ(by_index(), (Buffer<String>{"b", "z"}));
    a.record()->markSubtree(false, false);
    EXPECT_EQ(by_index(), (Buffer<String>{"b", "a", "z"}));
    // Unlike marking, this takes the child out of the list. The local handle still holds b, so the
    // raw pointer is valid during the call.
    EXPECT_TRUE(root.record()->removeChild(b.record().get()));
    EXPECT_EQ(by_index(), (Buffer<String>{"a", "z"}));
    EXPECT_EQ(Names(root.getChildren()), by_index());
}

// Index reads on one thread while another adds and deletes children (for the thread checker), and once the
// writer is done the reads agree with the list again.
TEST(DesignObjects, IndexReadsWhileAnotherThreadChangesTheChildren)
{
    Model root = Model::Create();
    // The handle is captured by value, but the copy refers to the same object, so both threads
    // work on one tree.
    std::thread writer(
        [root]
        {
            for (int i = 0; i < 200; ++i)
            {
                Model child = root.createChild();
                // Marks i = 0, 3, ..., 198 as deleted, which is 67 of the 200 children and leaves
                // the 133 expected at the end.
                if (i % 3 == 0)
                    child.record()->markSubtree(true, false);
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        // The count may be out of date at once, so getChild() has to cope with indices that are no
        // longer in range.
        std::uint32_t const count = root.childCount();
        // The writer may delete a child between two reads: only reading is exercised here.
        std::uint32_t valid = 0;
        for (std::uint32_t i = 0; i < count; ++i)
            valid += root.getChild(i).isValid() ? 1u : 0u;
        EXPECT_LE(valid, 200u);
    }
    // The exact counts can only be compared once the writer has finished.
    writer.join();
    EXPECT_EQ(root.childCount(), root.getChildren().size());
    EXPECT_EQ(root.childCount(), 133u);
}

TEST(DesignObjects, DescendentsPreOrderAndDepth)
{
    Model root = Named(Model::Create(), "r");
    Model a = Named(root.createChild(), "a");
    // The returned handle is dropped here; the parent keeps the child alive.
    Named(a.createChild(), "a1");
    Model a2 = Named(a.createChild(), "a2");
    Named(a2.createChild(), "a21");
    Named(root.createChild(), "b");
    // Each model comes before its children, and siblings keep their order. The first flag decides
    // whether the starting model is part of the result.
    EXPECT_EQ(Names(root.getDescendents(true, false)), (Buffer<String>{"r", "a", "a1", "a2", "a21", "b"}));
    EXPECT_EQ(Names(root.getDescendents(false, false)), (Buffer<String>{"a", "a1", "a2", "a21", "b"}));
    // The second argument limits the depth: 1 reaches only the children, 2 adds a1 and a2, and
    // without it a21 is found as well. The root is not counted, hence 5.
    EXPECT_EQ(Names(root.getDescendentsByType("model", 1)), (Buffer<String>{"a", "b"}));
    EXPECT_EQ(Names(root.getDescendentsByType("model", 2)), (Buffer<String>{"a", "a1", "a2", "b"}));
    EXPECT_EQ(root.getDescendentsByType("model").size(), 5u);
    EXPECT_EQ(a2.getChild(0).displayNamePath(), (Buffer<String>{"r", "a", "a2", "a21"}));
}

// Builds a chain of 100000 models below the root. A walk, a stamp or a destructor that called
// itself once per level could run out of stack here.
TEST(DesignObjects, DeepTreeWalksAndGoesAwayWithoutRecursion)
{
    Model root = Model::Create();
    Model leaf = root;
    // Only root and the newest leaf are held by handles; each model in between lives through its
    // parent.
    for (int i = 0; i < 100000; ++i)
        leaf = leaf.createChild();
    EXPECT_EQ(root.getDescendents(true, false).size(), 100001u);
    leaf.updateModifiedTime(Time(77));
    EXPECT_EQ(root.getDescModifiedTime(false), Time(77));
    EXPECT_EQ(leaf.displayNamePath().size(), 100001u);
    // Dropping the root destroys the chain from the top. The leaf's link to its parent does not
    // keep that parent alive, so getParent() is empty afterwards.
    root = Model();
    // The leaf keeps itself; its ancestors went with the root's last share.
    EXPECT_FALSE(leaf.getParent().isValid());
}

TEST(DesignObjects, CellsAndDefaults)
{
    Model model = Model::Create();
    // Properties 16 and 56 are two numbers for one cell. Both start as true, writing false to 16
    // changes 56, and their columns compare equal.
    EXPECT_TRUE(model.getProperty<bool>(56));
    EXPECT_TRUE(model.getProperty<bool>(16));
    EXPECT_FALSE(model.getProperty<bool>(37));
    EXPECT_TRUE(model.isVisible());
    RGBColor status = model.getProperty<RGBColor>(52);
    EXPECT_EQ(status.r, 255);
    EXPECT_EQ(status.b, 254);
    EXPECT_EQ(status.a, 0);
    model.setProperty(16, false);
    EXPECT_FALSE(model.getProperty<bool>(56));
    model.setProperty(23, "git_clone");
    EXPECT_EQ(model.getProperty<String>(23), "git_clone");
    EXPECT_EQ(model.propertyColumn(16), model.propertyColumn(56));
    EXPECT_EQ(model.propertyRow(), 0u);

    model.updateVisible(false);
    // Property 37 is the opposite of visibility: it is false by default, and updateVisible(false)
    // sets it to true.
    EXPECT_TRUE(model.getProperty<bool>(37));
    EXPECT_FALSE(model.isVisible());
    EXPECT_GT(model.getModifiedTime(), Time(0));
    // Without a name of its own, a model is displayed as "Model".
    EXPECT_EQ(model.displayName(), "Model");
    Named(model, "Pump");
    EXPECT_EQ(model.displayName(), "Pump");

    // The enumerations address the same cells as the combined numbers.
    model.setProperty(DesignObject::DesignProperty::ICON, "gear");
    EXPECT_EQ(model.getProperty<String>(17), "gear");
    model.setProperty(Model::ModelProperty::STATUS_COLOR, RGBColor(0, 200, 0));
    EXPECT_EQ(model.getProperty<RGBColor>(52), RGBColor(0, 200, 0));
    EXPECT_EQ(model.propertyColumn(Model::ModelProperty::LISTED_IN_TREES), model.propertyColumn(16));
    EXPECT_TRUE(model.getProperty<bool>(Model::ModelProperty::IN_FOCUS));
    EXPECT_EQ(model.getProperty<String>(Model::ModelProperty::TYPE_NAME), "model");
    // A translated name reads back as its translation.
    Scene scene(TranslatedString("default_scene", "Scene"));
    EXPECT_EQ(scene.displayName(), "Scene");
    // An empty translated name counts as no name, so the scene falls back to the same default as a
    // plain model.
    EXPECT_EQ(Scene(TranslatedString()).displayName(), "Model");
}

TEST(DesignObjects, StampRaisesAncestorsOnly)
{
    Model root = Model::Create();
    Model mid = root.createChild();
    Model leaf = mid.createChild();
    Model other = root.createChild();
    // The stamp sets the leaf's own time and the descendant time of mid and root. The sibling and
    // the root's own time stay at 0.
    leaf.updateModifiedTime(Time(100));
    EXPECT_EQ(leaf.getModifiedTime(), Time(100));
    EXPECT_EQ(mid.getDescModifiedTime(false), Time(100));
    EXPECT_EQ(root.getDescModifiedTime(false), Time(100));
    EXPECT_EQ(other.getDescModifiedTime(true), Time(0));
    EXPECT_EQ(root.getModifiedTime(), Time(0));
    // An older stamp never lowers an ancestor's descendant time.
    leaf.updateModifiedTime(Time(50));
    EXPECT_EQ(root.getDescModifiedTime(false), Time(100));
    root.updateModifiedTime(Time(300));
    // With true, the model's own time is taken into account too: the root's 300 wins over the 100
    // from below.
    EXPECT_EQ(root.getDescModifiedTime(true), Time(300));
    // The ascendant time looks the other way: the leaf sees the root's 300 although its own last
    // stamp was 50.
    EXPECT_EQ(leaf.getAscModifiedTime(false), Time(300));
    EXPECT_EQ(leaf.getAscModifiedTime(true), Time(300));
    // The value written to property 10 of mid is what its ascendant time then answers, ahead of
    // the 300 on the root.
    mid.setProperty(10, Time(900));
    EXPECT_EQ(mid.getAscModifiedTime(false), Time(900));
}

TEST(DesignObjects, MetaData)
{
    Model model = Model::Create();
    EXPECT_FALSE(model.hasMetaData("keywords"));
    EXPECT_TRUE(model.metaData("keywords").isEmpty());
    model.setMetaData("keywords", "pump, valve");
    EXPECT_TRUE(model.hasMetaData("keywords"));
    EXPECT_EQ(model.metaData("keywords").value(), "pump, valve");
    model.setMetaData("keywords", String("other"));
    EXPECT_EQ(model.metaData("keywords").value(), "other");
    // Setting an empty string removes the key, so it is also missing from the full metadata read
    // further down.
    model.setMetaData("keywords", "");
    EXPECT_FALSE(model.hasMetaData("keywords"));

    model.setMetaData("count", 7u);
    EXPECT_EQ(model.metaData("count").toDouble(), 7.0);
    // JSON has no literal for NaN, so this checks that the value still comes back as NaN and not
    // as 0 or an error.
    model.setMetaData("nan", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(model.metaData("nan").toDouble()));
    JSONNode node;
    node["inner"] = 2.5;
    model.setMetaData("nested", node);
    EXPECT_EQ(model.metaData("nested")["inner"].toDouble(), 2.5);
    JSONNode all = model.metaData();
    EXPECT_TRUE(all.hasNode("count"));
    EXPECT_TRUE(all.hasNode("nested"));
    EXPECT_FALSE(all.hasNode("keywords"));
}

TEST(DesignObjects, ScenesProjectsAndMaterials)
{
    // The scene takes its name from the last part of the path without the extension, "site plan",
    // while property 21 keeps the full path.
    Scene scene(File("/tmp/data/site plan.dxf"));
    EXPECT_EQ(scene.getProperty<String>(5), "site plan");
    File file;
    EXPECT_TRUE(scene.getProperty(21, file));
    EXPECT_EQ(file.getPath(), "/tmp/data/site plan.dxf");
    Model child = scene.createChild();
    EXPECT_FALSE(Scene(child).isValid());
    EXPECT_EQ(Scene(Model(scene)), scene);
    EXPECT_EQ(child.getScene(), scene);
    Model layer = scene.createSceneLayer(TranslatedString("Layer"));
    EXPECT_EQ(scene.getSceneModels(true, false).size(), 2u);
    EXPECT_EQ(scene.getSceneModels(false, false).size(), 1u);
    EXPECT_EQ(scene.getSceneLayers(false).size(), 1u);
    Material material = child.createChildMaterial(false);
    material.setProperty(5, String("Steel"));
    material.setMetaData("k", "v");
    EXPECT_EQ(scene.getSceneMaterials().size(), 1u);
    Material copy = layer.createChildMaterial(false);
    EXPECT_EQ(copy.displayName(), "Material");
    // Copies the name and metadata into an existing material, which keeps its own uuid.
    copy.copyFrom(material);
    EXPECT_EQ(copy.displayName(), "Steel");
    EXPECT_EQ(copy.metaData("k").value(), "v");
    EXPECT_NE(copy.uuid(), material.uuid());
    // Passing true replaces the material the child already had. The old one is no longer listed
    // with false but still appears with true, which gives counts of 1 and 2.
    Material replaced = child.createChildMaterial(true);
    EXPECT_EQ(child.getMaterialDescendents(false).size(), 1u);
    EXPECT_EQ(child.getMaterialDescendents(true).size(), 2u);
    EXPECT_EQ(child.getMaterialDescendents(false)[0], replaced);

    Geometry geometry = child.createChildGeometry();
    EXPECT_EQ(geometry.getGeometryType(), GeometryType::POINTS);
    geometry.setGeometryType(GeometryType::TRIANGLES);
    EXPECT_EQ(geometry.getGeometryType(), GeometryType::TRIANGLES);
    // The type is stored as given: a value made by a cast reads back as 9 and is not clamped to a
    // known one.
    geometry.setGeometryType(static_cast<GeometryType>(9));
    EXPECT_EQ(static_cast<int>(geometry.getGeometryType()), 9);
    EXPECT_EQ(scene.getSceneGeometries().size(), 1u);
    EXPECT_TRUE(scene.getSceneEffects().isEmpty());

    Model plain = Model::Create();
    // Wrapping a plain model changes the model itself: its type becomes "project", also when read
    // through the first handle.
    Project project(plain);
    EXPECT_TRUE(plain.isOfType("project"));
    EXPECT_FALSE(project.isTemp());
    project.setIsTemp(true);
    EXPECT_TRUE(project.isTemp());
    EXPECT_EQ(project.projectionID(), UUID());
    // NaN means that no declination has been set, which keeps it apart from a real declination of
    // 0.
    EXPECT_TRUE(std::isnan(project.magneticDeclination()));
    project.setMagneticDeclination(3.5);
    EXPECT_EQ(project.magneticDeclination(), 3.5);
    UUID const projection = UUID::CreateUUID();
    project.setProjectionID(projection);
    EXPECT_EQ(project.projectionID(), projection);
}

TEST(DesignObjects, DefaultPathStaysInsideTheProjectFolder)
{
    struct Case
    {
        char const* name;
        char const* folder;
    };
    // Separators and control characters each become an underscore, so "../../etc" turns into the
    // single folder name ".._.._etc". The names "." and ".." would point at a folder themselves
    // and become "_", and an empty name becomes "Project".
    Case const cases[] = {{"Bridge", "Bridge"},       {"", "Project"}, {".", "_"},     {"..", "_"},
                          {"../../etc", ".._.._etc"}, {"a\\b", "a_b"}, {"x\ny", "x_y"}};
    for (Case const& c : cases)
    {
        Project project(Model::Create());
        project.setProjectName(c.name);
        project.setToDefaultPath();
        String const expected = Project::DefaultFolder().getPath() + c.folder + "/";
        EXPECT_EQ(project.currentProjectFile().getPath(), expected) << c.name;
    }
    EXPECT_TRUE(Project::DefaultFolder().getPath().endsWith("KALTO/Projects/"));
    EXPECT_TRUE(Project::DefaultTempFolder().getPath().endsWith("Projects/"));
}

TEST(DesignObjects, ReduceToRoots)
{
    Model root = Named(Model::Create(), "r");
    Model a = Named(root.createChild(), "a");
    Model a1 = Named(a.createChild(), "a1");
    Model a2 = Named(a.createChild(), "a2");
    Model b = Named(root.createChild(), "b");
    Model b1 = Named(b.createChild(), "b1");
    Model b2 = Named(b.createChild(), "b2");
    // A parent all of whose children are collected takes their place.
    auto all_children = [](Model const& parent, Dictionary<UUID, Model> const& collected)
    {
        // One child that was not collected is enough to keep the parent out. A parent without
        // children would pass, as the loop then finds nothing to object to.
        for (Model const& child : parent.getChildren())
        {
            if (collected.find(child.uuid()) == collected.end())
                return false;
        }
        return true;
    };
    // Both children of a are collected, so a replaces them. b2 is missing, so b1 stays, and r is
    // not reached because b was never collected.
    EXPECT_EQ(Names(Model::ReduceToRoots({b1, a1, a2}, all_children)), (Buffer<String>{"b1", "a"}));
    // The replacement repeats upwards: a1 and a2 give a, b1 and b2 give b, and these two together
    // give r.
    EXPECT_EQ(Names(Model::ReduceToRoots({a1, b1, a2, b2}, all_children)), (Buffer<String>{"r"}));
    // Models with a collected ancestor drop out.
    auto never = [](Model const&, Dictionary<UUID, Model> const&) { return false; };
    // Both entries of a1 drop out because a is collected, so a duplicate in the input does no
    // damage.
    EXPECT_EQ(Names(Model::ReduceToRoots({a1, a, b1, a1}, never)), (Buffer<String>{"a", "b1"}));
}

TEST(DesignObjects, HandlesOutliveTheirLookup)
{
    // Declared outside the block so that these handles are still there when the lookup and the
    // local scene handle are gone.
    Model model;
    Model child;
    {
        DesignObjectLookup lookup;
        Scene scene(TranslatedString("Scratch"));
        lookup.addScene(scene, false);
        model = scene.createChild();
        child = model.createChild();
        Named(child, "kept");
        child.setMetaData("k", "v");
        EXPECT_TRUE(lookup.hasModelID(child.uuid()));
    }
    EXPECT_EQ(model.childCount(), 1u);
    EXPECT_EQ(model.getChild(0).getProperty<String>(5), "kept");
    EXPECT_EQ(child.metaData("k").value(), "v");
    // Stamping still climbs from child to model without a lookup.
    child.updateModifiedTime(Time(5));
    EXPECT_EQ(model.getDescModifiedTime(false), Time(5));
    // The scene can still be reached from the model, although the local handle to it ended with
    // the block.
    EXPECT_TRUE(model.getScene().isValid());
}
