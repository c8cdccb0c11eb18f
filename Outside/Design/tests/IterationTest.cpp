/*
 * Runs model iterators and record-level tree walks over small trees built in memory and compares
 * what they visit, and in which order, with written lists. The callbacks note names, or ids for
 * materials, and steer the walk through their return value. A shared fixture supplies a named tree
 * registered in a lookup, so that deletions by id reach its records. One further case walks a very
 * deep chain that belongs to no lookup.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Iteration/BasicModelIterator.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// A model is a handle on a shared record, so a const handle can still write, and the returned
// handle names the same record.
Model Named(Model const& model, char const* name)
{
    model.setProperty(5, String(name));
    return model;
}

/// r(a(a1 a2) b(b1) c) with geometry on a1, b and c; b1 deleted in a lookup.
struct Tree
{
    // The root is registered while it is still empty; children made below it afterwards join the
    // lookup by themselves, which lets the tests delete b1 by its id.
    Tree()
    {
        lookup.addScene(root, false);
        a = Named(root.createChild(), "a");
        a1 = Named(a.createChild(), "a1");
        Named(a.createChild(), "a2");
        b = Named(root.createChild(), "b");
        b1 = Named(b.createChild(), "b1");
        c = Named(root.createChild(), "c");
        a1.createChildGeometry();
        b.createChildGeometry();
        c.createChildGeometry();
        root.setProperty(5, String("r"));
    }
    DesignObjectLookup lookup;
    Scene root{TranslatedString("r")};
    Model a, a1, b, b1, c;
};
} // namespace

// Returning skip_children still lists a itself, but a1 and a2 are not reached, nor is the geometry
// on a1. b1 is missing because it is deleted.
TEST(DesignIteration, PreOrderSkippingDeletedAndPrunedModels)
{
    Tree tree;
    tree.lookup.deleteObject(tree.b1.uuid());
    Buffer<String> seen;
    Buffer<String> with_geometry;
    BasicModelIterator walk(
        [&](Model const& model, Geometry const& geometry)
        {
            EXPECT_EQ(geometry.getParent(), model);
            with_geometry.add(model.getProperty<String>(5));
            return ModelIterator::parse_children;
        });
    walk.setModelCallback(
        [&](Model const& model)
        {
            seen.add(model.getProperty<String>(5));
            return model == tree.a ? ModelIterator::skip_children : ModelIterator::parse_children;
        });
    walk.parseAll(Model(tree.root));
    EXPECT_EQ(seen, (Buffer<String>{"r", "a", "b", "c"}));
    EXPECT_EQ(with_geometry, (Buffer<String>{"b", "c"}));

    // The filter leaves a model out with its subtree.
    seen.clear();
    with_geometry.clear();
    // Taking the model callback away ends the pruning at a, so a1 is reached again and its
    // geometry counts.
    walk.setModelCallback({});
    walk.setModelFilter([&](Model const& model) { return !(model == tree.b); });
    // Three tops are walked in the order given. The filter refuses b, so b's own geometry is left
    // out too, not just its children.
    walk.parseAll(Buffer<Model>{tree.a, tree.b, tree.c});
    EXPECT_EQ(with_geometry, (Buffer<String>{"a1", "c"}));
}

TEST(DesignIteration, WalkWithoutSharesVisitsWhatTheWalkVisits)
{
    Tree tree;
    tree.lookup.deleteObject(tree.b1.uuid());
    // Geometries have no name: they show as "-". The subtree below a is skipped.
    auto name = [](DesignObjectBase::Pointer const& record)
    {
        // readCell returns false for a record without a cell 5, which is how geometries come to
        // show as "-".
        String text;
        return record->readCell(5, text) ? text : String("-");
    };
    struct Case
    {
        bool with_self;
        bool with_deleted;
        Buffer<String> expected;
    };
    // Child models come before the geometry of the same parent: with deleted records included, b
    // is followed by b1 and only then by b's "-".
    Case const cases[] = {
        {true, false, {"r", "a", "b", "-", "c", "-"}},
        {false, false, {"a", "b", "-", "c", "-"}},
        {true, true, {"r", "a", "b", "b1", "-", "c", "-"}},
    };
    for (Case const& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.with_self << test.with_deleted);
        Buffer<String> walked;
        Buffer<String> visited;
        tree.root.record()->walk(test.with_self, test.with_deleted,
                                 [&](DesignObjectBase::Pointer const& record)
                                 {
                                     walked.add(name(record));
                                     // Returning false lists the record but keeps the walk out of
                                     // what lies below it. Records are compared by address.
                                     return record.get() != tree.a.record().get();
                                 });
        // The static visit gets the same arguments and the same visitor as walk() above, so the
        // two lists must match entry by entry.
        DesignObjectBase::VisitTree(tree.root.record(), test.with_self, test.with_deleted,
                                    [&](DesignObjectBase::Pointer const& record)
                                    {
                                        visited.add(name(record));
                                        return record.get() != tree.a.record().get();
                                    });
        EXPECT_EQ(visited, test.expected);
        EXPECT_EQ(visited, walked);
    }
    // A deleted top is left out with its subtree unless deleted records are asked for.
    tree.lookup.deleteObject(tree.b.uuid());
    Buffer<String> visited;
    DesignObjectBase::VisitTree(tree.b.record(), true, false,
                                [&](DesignObjectBase::Pointer const& record)
                                {
                                    visited.add(name(record));
                                    return true;
                                });
    EXPECT_TRUE(visited.isEmpty());
}

// One chain of 100000 nested models; a walk spending a call frame on each level would need that
// many frames. The count of 100001 is the root plus its descendants, and the single geometry at
// the leaf proves that the bottom was reached.
TEST(DesignIteration, DeepTreeDoesNotExhaustTheStack)
{
    Model root = Model::Create();
    Model leaf = root;
    for (int i = 0; i < 100000; ++i)
        leaf = leaf.createChild();
    leaf.createChildGeometry();
    int visited = 0;
    int geometries = 0;
    BasicModelIterator walk(
        [&](Model const&, Geometry const&)
        {
            ++geometries;
            return ModelIterator::parse_children;
        });
    walk.setModelCallback(
        [&](Model const&)
        {
            ++visited;
            return ModelIterator::parse_children;
        });
    walk.parseAll(root);
    EXPECT_EQ(visited, 100001);
    EXPECT_EQ(geometries, 1);
}

TEST(DesignIteration, OptionsAndMaterialCallbacks)
{
    // Gathers names across a walk. parseAll calls clearCollected at its start unless
    // keep_values_option is set, so a subclass that collects has to empty its results there.
    struct Collector : ModelIterator
    {
        Buffer<String> names;
        ParseResult parseModel(Model const& model) override
        {
            names.add(model.getProperty<String>(5));
            return parse_children;
        }
        void clearCollected() override { names.clear(); }
    };
    Tree tree;
    Collector collect;
    // Without descending, only the models handed over are visited: a is listed, a1 and a2 are not.
    collect.setOption(ModelIterator::descend_option, false);
    collect.parseAll(Buffer<Model>{tree.a, tree.c});
    EXPECT_EQ(collect.names, (Buffer<String>{"a", "c"}));
    // Without keeping, the next walk starts afresh; with it, it adds on.
    collect.parseAll(Model(tree.b));
    EXPECT_EQ(collect.names, (Buffer<String>{"b"}));
    collect.setOption(ModelIterator::keep_values_option, true);
    collect.setOption(ModelIterator::descend_option, true);
    collect.parseAll(Model(tree.a));
    EXPECT_EQ(collect.names, (Buffer<String>{"b", "a", "a1", "a2"}));

    Material const first = tree.a.createChildMaterial(false);
    Material const second = tree.a.createChildMaterial(false);
    Material const other = tree.c.createChildMaterial(false);
    Buffer<UUID> seen;
    BasicModelIterator materials = BasicModelIterator::ForMaterials(
        [&](Model const& model, Material const& material)
        {
            EXPECT_TRUE(model == tree.a || model == tree.c);
            seen.add(material.uuid());
            return ModelIterator::parse_children;
        });
    // Materials follow the order of their models in the walk, and within one model the order of
    // creation: both of a's, then c's.
    materials.parseAll(Model(tree.root));
    EXPECT_EQ(seen, (Buffer<UUID>{first.uuid(), second.uuid(), other.uuid()}));
}
