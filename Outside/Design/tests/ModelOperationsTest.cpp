/*
 * Exercises the operations that act across a tree of models: transforms and flags, materials taken
 * from layers, bounds, geometry searches, inherited visibility flags and deletion. Bounds and
 * inherited flags are both cached on the records, so the tests compare cached answers with fresh
 * ones. A direct write to a position column leaves cached bounds standing until they are
 * invalidated. Visibility flags are written to their cache by an explicit call on a starting
 * model, which covers the tree below it.
 */
#include "Base/Math/Matrix.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace KALTO;

namespace
{
// Three floating point components of 8 bytes, 24 bytes a row.
constexpr TypeInfo Double3{24, 8, 3, true, false, true};

// Adds a geometry that has positions but neither a geometry type nor indices, which is enough for
// bounds. Rows are written from the geometry's offset, since several geometries of a tree share
// the columns.
Geometry PointsAt(Model const& model, std::initializer_list<std::array<double, 3>> points)
{
    Geometry geometry = model.createChildGeometry();
    geometry.setVertexSize(static_cast<std::uint32_t>(points.size()));
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, Double3);
    std::uint32_t v = 0;
    for (auto const& p : points)
    {
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + v, c, p[c]);
        ++v;
    }
    return geometry;
}

TEST(ModelOperationsTest, TransformsAndParentMatrixFlags)
{
    Model const model = Model::Create();
    Matrix<double, 4, 4> const identity = Matrix<double, 4, 4>::Identity();
    EXPECT_EQ(model.getTransform(), identity);
    Matrix<double, 4, 4> moved = identity;
    moved(1, 3) = -4.25;
    model.setTransform(moved);
    EXPECT_EQ(model.getTransform(), moved);
    // Flags are named by bit number, not by mask. This one is bit 7, as the expected value shows,
    // so with bit 5 the result is 32 + 128 = 160.
    model.setParentMatrixFlag(ParentMatrixFlags::SCALE_WITH_DISTANCE, true);
    model.setParentMatrixFlag(5u, true);
    EXPECT_EQ(model.parentMatrixFlags(), (1u << 5) | (1u << 7));
    // Clearing one bit must leave the other standing: 160 becomes 32.
    model.setParentMatrixFlag(7u, false);
    EXPECT_EQ(model.parentMatrixFlags(), 1u << 5);
}

TEST(ModelOperationsTest, MaterialSlotsFollowTheLayer)
{
    Scene const scene(TranslatedString("Site"));
    Model const layer = scene.createSceneLayer(TranslatedString("Walls"));
    Material const layer_material = layer.createChildMaterial(false);
    layer.setMaterial(PrimitiveProperty::SOLID, layer_material);
    Model const model = scene.createChild();
    EXPECT_FALSE(model.hasMaterial());
    // With neither an own material nor a layer, the answer is an invalid handle.
    EXPECT_FALSE(model.getRootMaterial(PrimitiveProperty::SOLID).isValid());
    model.setLayer(layer);
    EXPECT_TRUE(model.hasLayer());
    // The model has no material of its own here, so the slot is filled from the layer.
    EXPECT_EQ(model.getRootMaterial(PrimitiveProperty::SOLID), layer_material);
    Material const own = model.createChildMaterial(false);
    model.setMaterial(PrimitiveProperty::SOLID, own);
    EXPECT_TRUE(model.hasMaterial(PrimitiveProperty::SOLID));
    // An own material goes before the layer's.
    EXPECT_EQ(model.getRootMaterial(PrimitiveProperty::SOLID), own);
    model.setMaterialMode(PrimitiveProperty::LEGACY, MaterialMode::CUSTOM);
    EXPECT_EQ(model.materialMode(PrimitiveProperty::LEGACY), MaterialMode::CUSTOM);
    model.removeMaterial(PrimitiveProperty::SOLID);
    // The layer still supplies a material, and the LEGACY slot still has its mode, so this counts
    // only materials set on the model itself.
    EXPECT_FALSE(model.hasMaterial());
    // A model that is no layer does not become one.
    model.setLayer(scene.createChild());
    EXPECT_FALSE(model.hasLayer());
    // Layers above the model, or on layers, are refused.
    Model const below = layer.createChild();
    below.setLayer(layer);
    EXPECT_FALSE(below.hasLayer());
    Model const other = scene.createSceneLayer(TranslatedString("Other"));
    other.setLayer(layer);
    EXPECT_FALSE(other.hasLayer());
    own.setUVMode(UVType::AMBIENT, 1u);
    EXPECT_EQ(own.uvMode(UVType::AMBIENT), Material::UVMode(1));
    EXPECT_EQ(own.getUVImage(UVType::AMBIENT), String());
}

TEST(ModelOperationsTest, BoundsAreCachedUntilInvalidated)
{
    Scene const scene(TranslatedString("Site"));
    Model const left = scene.createChild();
    Model const right = scene.createChild();
    PointsAt(left, {{0, 0, 0}, {1, 2, 3}});
    // Placed two levels below the scene, so the union and the later invalidation have to pass
    // through more than one model.
    Geometry const far = PointsAt(right.createChild(), {{-5, 1, 1}, {2, 2, 10}});
    // A model without geometry has invalid bounds, not a box at the origin.
    EXPECT_FALSE(Model::Create().getBounds().isValid());
    Bounds<3, double> const bounds = scene.getBounds();
    ASSERT_TRUE(bounds.isValid());
    EXPECT_DOUBLE_EQ(bounds.minimum()[0], -5);
    EXPECT_DOUBLE_EQ(bounds.maximum()[2], 10);
    // Writing the cell directly does not tell the cached bounds about the change, so the next call
    // still gives the old maximum.
    far.column(VertexProperty::POSITION).set(far.vertexOffset() + 1, 2u, 20.0);
    EXPECT_DOUBLE_EQ(scene.getBounds().maximum()[2], 10); // cached
    // Called on the geometry, this must reach the caches of the models above it, up to the scene.
    // Otherwise the scene would go on answering 10.
    far.invalidateBounds();
    EXPECT_DOUBLE_EQ(scene.getBounds().maximum()[2], 20);
    EXPECT_DOUBLE_EQ(left.getBounds().maximum()[1], 2);

    // A model of geometries only (its one model child deleted): the union of its geometries, then cached.
    Model const leaf = scene.createChild();
    PointsAt(leaf, {{4, 4, 4}});
    PointsAt(leaf, {{6, -1, 5}});
    Model const gone = leaf.createChild();
    PointsAt(gone, {{100, 100, 100}});
    // The point at 100 belongs to the deleted child and would show in the maxima below if that
    // child were still counted.
    gone.deleteModel(false, false);
    Bounds<3, double> const both = leaf.getBounds();
    ASSERT_TRUE(both.isValid());
    EXPECT_DOUBLE_EQ(both.minimum()[1], -1);
    EXPECT_DOUBLE_EQ(both.maximum()[0], 6);
    EXPECT_DOUBLE_EQ(both.maximum()[2], 5);
    // Asking for the bounds has filled the cache on the record.
    EXPECT_TRUE(leaf.record()->cachedBounds().isValid());
    // A deleted model has none.
    EXPECT_FALSE(gone.getBounds().isValid());
}

TEST(ModelOperationsTest, GeometryBoundsOfEveryPositionType)
{
    // Double and float rows are read in place, other types cell by cell: the bounds agree, and a vertex
    // that is not finite is passed over.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // One position layout to test. Integers cannot hold NaN, so that case goes without the
    // vertices that are not finite.
    struct Case
    {
        char const* what;
        TypeInfo type;
        bool with_nan;
    } const cases[] = {{"double", Double3, true},
                       {"float", TypeInfo{12, 4, 3, true, false, true}, true},
                       {"double with a fourth component", TypeInfo{32, 8, 4, true, false, true}, true},
                       {"int", TypeInfo{12, 4, 3, true, false, false}, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Geometry geometry = Model::Create().createChildGeometry();
        std::vector<std::array<double, 3>> points = {{1.5, -2, 3}, {-4, 8, 0.25}};
        if (c.with_nan)
        {
            // The other two components are finite and large on purpose. If just the NaN were
            // skipped instead of the whole vertex, the maxima of y and z would become 100.
            points.insert(points.begin() + 1, {nan, 100, 100});
            // An infinite component must rule the vertex out as well, or the minimum of y would be
            // minus infinity.
            points.push_back({0, -std::numeric_limits<double>::infinity(), 0});
        }
        geometry.setVertexSize(static_cast<std::uint32_t>(points.size()));
        TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, c.type);
        // Three components are written even where the row has four, so bounds must step by the
        // row's width and read the first three.
        for (std::uint32_t v = 0; v < points.size(); ++v)
            for (std::uint32_t k = 0; k < 3; ++k)
                positions.set(geometry.vertexOffset() + v, k, points[v][k]);
        Bounds<3, double> const bounds = geometry.getBounds();
        ASSERT_TRUE(bounds.isValid());
        // True where fractions survive. As integers, 1.5 is stored as 1 and 0.25 as 0, which
        // changes two of the expected limits.
        bool const whole = c.type.isFloat;
        EXPECT_DOUBLE_EQ(bounds.minimum()[0], -4);
        EXPECT_DOUBLE_EQ(bounds.maximum()[0], whole ? 1.5 : 1);
        EXPECT_DOUBLE_EQ(bounds.minimum()[1], -2);
        EXPECT_DOUBLE_EQ(bounds.maximum()[1], 8);
        EXPECT_DOUBLE_EQ(bounds.minimum()[2], whole ? 0.25 : 0);
        EXPECT_DOUBLE_EQ(bounds.maximum()[2], 3);
    }
}

TEST(ModelOperationsTest, GeometryDescendentsAndInheritedFlags)
{
    Scene const scene(TranslatedString("Site"));
    Model const child = scene.createChild();
    Model const grandchild = child.createChild();
    Geometry const own = scene.createChildGeometry();
    Geometry const one = child.createChildGeometry();
    Geometry const two = grandchild.createChildGeometry();
    // The first argument says whether the model's own geometries count, the second how many levels
    // down to look. This depth is large enough to act as no limit.
    EXPECT_EQ(scene.getGeometryDescendents(true, 4294967294u).size(), 3u);
    // Without its own geometry and one level down, the scene finds just the child's.
    EXPECT_EQ(scene.getGeometryDescendents(false, 1).size(), 1u);
    EXPECT_EQ(scene.getGeometryDescendents(true, 0).size(), 1u);
    one.deleteGeometry();
    EXPECT_EQ(scene.getGeometryDescendents(true, 4294967294u).size(), 2u);

    EXPECT_EQ(grandchild.inheritedPersonalFlagsNoCache(), 0u);
    child.updateVisible(false);
    // 2 stands for hidden from above and 1 for hidden by the model's own flag, so the hidden child
    // and the model below it answer differently.
    EXPECT_EQ(grandchild.inheritedPersonalFlagsNoCache(), 2u);
    EXPECT_EQ(child.inheritedPersonalFlagsNoCache(), 1u);
    // Until now the flags were worked out on each call. This writes them to the cache cell, which
    // is read directly below.
    scene.updateInheritedFlagsCache(true, true);
    std::uint32_t cached = 0;
    EXPECT_TRUE(grandchild.record()->readCell(Model::inherited_flags_cache_cell, cached));
    EXPECT_EQ(cached, 2u);
}

TEST(ModelOperationsTest, InheritedFlagsCacheOfATreeMatchesEachModelsOwnAnswer)
{
    // Hidden models and hidden layers at several depths, the cache filled from a model below a hidden one.
    Scene const scene(TranslatedString("Site"));
    Model const layer = scene.createSceneLayer(TranslatedString("Hidden layer"));
    layer.updateVisible(false);
    Model const top = scene.createChild();
    Model const hidden = top.createChild();
    hidden.updateVisible(false);
    Model const below = hidden.createChild();
    Model const deep = below.createChild();
    Model const layered = top.createChild();
    // The layer hides this model, and the models under it have to inherit that although they have
    // no layer themselves.
    layered.setLayer(layer);
    Model const under_layered = layered.createChild();
    Model const plain = under_layered.createChild();
    Model const sibling = top.createChild();
    // Starting at the model below the hidden one shows that the update also takes account of what
    // lies above its starting point.
    for (Model const& from : {Model(scene), top, below})
    {
        from.updateInheritedFlagsCache(true, true);
        for (Model const& model : from.getDescendents(true, false))
        {
            // A value that differs from the flags expected here, so a read that left it unchanged
            // would be noticed.
            std::uint32_t cached = 99;
            EXPECT_TRUE(model.record()->readCell(Model::inherited_flags_cache_cell, cached));
            EXPECT_EQ(cached, model.inheritedPersonalFlagsNoCache());
        }
    }
    // Fixed values as well, since the comparison above would also pass if both ways of working out
    // the flags were wrong alike.
    EXPECT_EQ(deep.inheritedPersonalFlagsNoCache(), 2u);
    EXPECT_EQ(plain.inheritedPersonalFlagsNoCache(), 2u);
    EXPECT_EQ(sibling.inheritedPersonalFlagsNoCache(), 0u);
}

TEST(ModelOperationsTest, DeletingModels)
{
    DesignObjectLookup lookup;
    Scene const scene(TranslatedString("Site"));
    lookup.addScene(scene, false);
    Model const doomed = scene.createChild();
    Model const kept = scene.createChild();
    // The handle stays usable after deletion: it still gives its id and reports itself deleted,
    // while the lookup and the scene's count no longer include it.
    doomed.deleteModel(false, true);
    EXPECT_TRUE(doomed.isDeleted());
    EXPECT_FALSE(lookup.hasModelID(doomed.uuid(), false));
    EXPECT_EQ(scene.childCount(), 1u);
    EXPECT_FALSE(kept.isDeleted());
    // A model that belongs to no scene or lookup can be deleted too.
    Model const loose = Model::Create();
    loose.deleteModel(true, false);
    EXPECT_TRUE(loose.isDeleted());
}
} // namespace
