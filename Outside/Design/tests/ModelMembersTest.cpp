/*
 * Checks single members of a model against small trees built in each test: effective visibility,
 * tree listing, colours and icons, moving children, volume and area, and a few column cells.
 * Several answers are not stored on the model asked but found through its ancestors, its layer or
 * its material. The tests therefore change one of those at a time and put it back before the next,
 * so that a result has one cause. A cube helper supplies the mesh for the measures.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/Table.h"
#include "Outside/Design/Geometry/GeometryData.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace KALTO;

namespace
{
// Three floating point components of 8 bytes in a row of 24.
constexpr TypeInfo MembersDouble3{24, 8, 3, true, false, true};
// What customModelColor answers when the mode asked for finds no colour.
constexpr RGBColor MembersNoColor = RGBColor::CreateRGBA32BitColor(0xFFFFFE00u);

/// A unit cube of twelve triangles under the model.
Geometry AddUnitCube(Model const& model)
{
    Geometry const geometry = model.createChildGeometry();
    geometry.setGeometryType(GeometryType::TRIANGLES);
    geometry.setVertexSize(8);
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, MembersDouble3);
    // The bits of the vertex number are its coordinates, x lowest: vertex 3 is (1, 1, 0) and
    // vertex 7 is (1, 1, 1).
    for (std::uint32_t v = 0; v < 8; ++v)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.set(geometry.vertexOffset() + v, c, double((v >> c) & 1u));
    // All wound outwards. Keep that when editing the list, as a volume added up from signed parts
    // relies on one consistent winding.
    std::uint32_t const faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    Buffer<std::uint32_t> indices;
    for (auto const& face : faces)
        for (std::uint32_t corner : face)
            indices.add(corner);
    geometry.setIndices(indices);
    return geometry;
}

// Passed where a measure takes a matrix but the test has none to give. The cube then measures its
// plain volume of 1 and area of 6.
Matrix<double, 4, 4> AllNaN()
{
    Matrix<double, 4, 4> m;
    for (unsigned i = 0; i < 16; ++i)
        m[i] = std::numeric_limits<double>::quiet_NaN();
    return m;
}
} // namespace

// A model shows only if neither its own flag, an ancestor nor its layer hides it. Hiding an
// ancestor must not write to the flags of the models below, or showing it again would not bring
// them back.
TEST(ModelMembers, VisibilityIsEffectiveWhileTheOwnFlagStaysTheHiddenCell)
{
    Model const scene = Model::Create("scene");
    Model const parent = scene.createChild();
    Model const child = parent.createChild();
    Model const layer = scene.createSceneLayer(TranslatedString("Layer"));
    EXPECT_TRUE(child.isVisible());

    parent.updateVisible(false);
    EXPECT_FALSE(child.isVisible()) << "a hidden ancestor hides it";
    EXPECT_FALSE(child.getProperty<bool>(DesignObjectBase::hidden_cell)) << "its own flag is untouched";
    parent.updateVisible(true);
    EXPECT_TRUE(child.isVisible());

    child.setLayer(layer);
    layer.updateVisible(false);
    EXPECT_FALSE(child.isVisible()) << "a hidden layer hides it";
    // The layer was set on the child alone, so its parent stays visible.
    EXPECT_TRUE(parent.isVisible());
    // The layer is shown again first, so that the child's own flag is the one thing hiding it in
    // the next check.
    layer.updateVisible(true);
    child.updateVisible(false);
    EXPECT_FALSE(child.isVisible());
    // A default constructed model has no record behind it and counts as not visible.
    EXPECT_FALSE(Model().isVisible());
}

TEST(ModelMembers, TreeListingColoursIconsAndKindsBelow)
{
    Model const scene = Model::Create("scene");
    Model const model = scene.createChild();
    EXPECT_TRUE(model.isTreeVisible());
    model.setProperty(ModelProperty::LISTED_IN_TREES, false);
    EXPECT_FALSE(model.isTreeVisible());
    // Listed again before INTERNAL is set, so the next answer can come from INTERNAL alone.
    model.setProperty(ModelProperty::LISTED_IN_TREES, true);
    model.setProperty(ModelProperty::INTERNAL, true);
    EXPECT_FALSE(model.isTreeVisible());

    // Colours by mode: own mark, solid colour, entity (own, else the material's model), layer.
    Model const layer = scene.createSceneLayer(TranslatedString("Layer"));
    model.setLayer(layer);
    EXPECT_EQ(model.customModelColor(0), MembersNoColor);
    EXPECT_EQ(model.customModelColor(3), MembersNoColor);
    // The model has no colour of its own. Mode 2 goes to its solid material, which it gets through
    // the layer, and takes the colour of the model owning that material, here the layer itself.
    layer.setProperty(ModelProperty::STATUS_COLOR, RGBColor(4, 5, 6));
    Material const material = layer.createChildMaterial(false);
    layer.setMaterial(PrimitiveProperty::SOLID, material);
    EXPECT_EQ(model.customModelColor(2), RGBColor(4, 5, 6)) << "from the model its material comes from";
    EXPECT_EQ(model.customModelColor(3), RGBColor(4, 5, 6));
    EXPECT_EQ(layer.customModelColor(3), RGBColor(4, 5, 6));
    // An own colour now comes before the one found through the material.
    model.setProperty(ModelProperty::STATUS_COLOR, RGBColor(1, 2, 3));
    EXPECT_EQ(model.customModelColor(2), RGBColor(1, 2, 3));
    // The material is there, but mode 1 has no colour until its diffuse part is switched to a
    // solid colour below.
    EXPECT_EQ(model.customModelColor(1), MembersNoColor);
    material.setUVMode(UVType::DIFFUSE, Material::UVMode::SOLID_COLOR);
    material.setUVColor(UVType::DIFFUSE, RGBColor(7, 8, 9));
    EXPECT_EQ(model.customModelColor(1), RGBColor(7, 8, 9));

    EXPECT_EQ(model.getModelIcon(), String("model"));
    EXPECT_EQ(layer.getModelIcon(), String("layer"));
    // An icon set by hand replaces the name that follows from the kind of model.
    model.setProperty(DesignProperty::ICON, String("drill"));
    EXPECT_EQ(model.getModelIcon(), String("drill"));

    // Starting from true shows that the call also writes the answers that are false.
    bool points = true, lines = true, surfaces = true;
    model.hasDescendents(points, lines, surfaces);
    EXPECT_FALSE(points || lines || surfaces);
    // The lines sit on a child and the cube on the model itself, so the search has to cover both
    // places.
    model.createChild().createChildGeometry().setGeometryType(GeometryType::LINEWORK);
    AddUnitCube(model);
    model.hasDescendents(points, lines, surfaces);
    EXPECT_FALSE(points);
    EXPECT_TRUE(lines);
    EXPECT_TRUE(surfaces);

    // The model now has a parent as well as a child, so its children have somewhere to go.
    EXPECT_TRUE(model.canExplode());
    EXPECT_FALSE(scene.canExplode()) << "nothing above to hand its children to";
    EXPECT_FALSE(layer.canExplode());
    EXPECT_FALSE(model.getChild(0).canExplode()) << "no children";
}

TEST(ModelMembers, AddChildMovesWithinTheTreeOnly)
{
    // The scene is registered in a lookup so that the move can be seen to keep the model findable
    // by its id.
    DesignObjectLookup lookup;
    Model const scene = Model::Create("scene");
    lookup.addScene(Scene(scene), false);
    Model const first = scene.createChild();
    Model const second = scene.createChild();
    Model const inner = first.createChild();

    // Adding a model that already has a parent moves it: the old parent loses the child in the
    // same call.
    EXPECT_TRUE(second.addChild(inner));
    EXPECT_EQ(inner.getParent(), second);
    EXPECT_EQ(first.childCount(), 0u);
    EXPECT_EQ(second.childCount(), 1u);
    EXPECT_TRUE(lookup.hasModelID(inner.uuid(), false));

    EXPECT_FALSE(inner.addChild(second)) << "an ancestor would make a loop";
    EXPECT_FALSE(second.addChild(second));
    Model const elsewhere = Model::Create("scene").createChild();
    EXPECT_FALSE(second.addChild(elsewhere)) << "another tree is copied, not moved";
    // The three refused calls must leave the counts of both parents as they were.
    EXPECT_EQ(second.childCount(), 1u);
    EXPECT_EQ(scene.childCount(), 2u);
}

TEST(ModelMembers, VolumeAndAreaOfTrianglesBelow)
{
    Model const scene = Model::Create("scene");
    Model const model = scene.createChild();
    Geometry const cube = AddUnitCube(model.createChild());
    Matrix<double, 4, 4> moved = Matrix<double, 4, 4>::Identity();
    // A shift along x, which must not alter volume or area.
    moved(0, 3) = 100.0;
    model.setTransform(moved);

    Vector<2, double> const whole = model.calculateVolumeAndSurfaceArea(AllNaN(), nullptr);
    EXPECT_NEAR(whole[0], 1.0, 1e-12);
    EXPECT_NEAR(whole[1], 6.0, 1e-12);
    Matrix<double, 4, 4> doubled = Matrix<double, 4, 4>::Identity();
    for (unsigned i = 0; i < 3; ++i)
        doubled(i, i) = 2.0;
    Vector<2, double> const scaled = model.calculateVolumeAndSurfaceArea(doubled, nullptr);
    // Lengths double, so the volume grows by 8 and the area by 4: from 1 to 8 and from 6 to 24.
    EXPECT_NEAR(scaled[0], 8.0, 1e-12);
    EXPECT_NEAR(scaled[1], 24.0, 1e-12);

    // A NaN corner drops its triangles; an index past the vertices drops the geometry, without a read
    // past the column.
    cube.column(VertexProperty::POSITION).set(cube.vertexOffset() + 7, 0, std::numeric_limits<double>::quiet_NaN());
    Vector<2, double> const holed = model.calculateVolumeAndSurfaceArea(AllNaN(), nullptr);
    // Vertex 7 is a corner of three triangles of area 0.5 each, which leaves 6 - 1.5 = 4.5.
    EXPECT_NEAR(holed[1], 4.5, 1e-12);
    // The cube has 8 vertices, so 99 lies far outside its rows.
    Buffer<std::uint32_t> bad;
    for (std::uint32_t i : {0u, 1u, 99u})
        bad.add(i);
    cube.setIndices(bad);
    Vector<2, double> const none = model.calculateVolumeAndSurfaceArea(AllNaN(), nullptr);
    EXPECT_EQ(none[0], 0.0);
    EXPECT_EQ(none[1], 0.0);
}

TEST(ModelMembers, ColumnStringsAndCreationTimes)
{
    // The creation time is checked by bracketing it between two readings of the clock, as its
    // exact value cannot be known.
    Time const before = Time::SystemTime();
    Model const model = Model::Create();
    Time made;
    ASSERT_TRUE(model.record()->readCell(DesignObjectBase::creation_cell, made));
    EXPECT_GE(made, before);
    EXPECT_LE(made, Time::SystemTime());

    model.setColumnString(model.propertyColumn(ModelProperty::TYPE_NAME), "telephone_number");
    EXPECT_TRUE(model.isOfType("telephone_number"));
    // No such column exists. The call does nothing, and the type name set before is still there.
    model.setColumnString(100000u, "ignored");
    EXPECT_TRUE(model.isOfType("telephone_number"));
}
