/*
 * Checks copying a model, holding one object in two lookups, and reading properties before they
 * are written. The copy test builds a source with name, metadata, geometry, material, layer and
 * child, then compares copies made with different flags against it. The sharing test puts one
 * object into a library and a project and destroys the library halfway, so its steps depend on
 * their order.
 */
#include "Base/Errors/Exception.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

namespace
{
constexpr TypeInfo Double3{24, 8, 3, true, false, true};

// Adds a geometry of two vertices, (1, 1, 1) and (2, 3, 4). Rows are counted from vertexOffset(),
// so nothing here assumes that the vertices start at row 0 of the column.
Geometry Points(Model const& model)
{
    Geometry geometry = model.createChildGeometry();
    geometry.setVertexSize(2);
    TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, Double3);
    for (std::uint32_t c = 0; c < 3; ++c)
    {
        positions.set(geometry.vertexOffset(), c, 1.0);
        positions.set(geometry.vertexOffset() + 1, c, 2.0 + c);
    }
    geometry.setPrimitiveIndices(PrimitiveProperty::LINES, PrimitiveMode::POINTS, {1u});
    return geometry;
}
} // namespace

TEST(ModelCopy, CopiesCellsContentAndChildrenWithFreshIds)
{
    Scene scene(Model::Create("scene"));
    Model source = scene.createChild();
    source.setProperty(DesignProperty::NAME, "Wall");
    source.setMetaData("survey", String("north"));
    Points(source);
    Material const paint = source.createChildMaterial(false);
    paint.setUVImage(UVType::DIFFUSE, "brick");
    source.setMaterial(PrimitiveProperty::SOLID, paint);
    Model const layer = scene.createSceneLayer(TranslatedString("Walls"));
    EXPECT_TRUE(layer.isLayer());
    source.setLayer(layer);
    Model const inner = source.createChild();
    inner.setProperty(DesignProperty::NAME, "Brick");
    Points(inner);

    Model const copy = scene.createChild();
    // The flags stand for children, content and cells, in that order, as the partial copies below
    // show: false, false, true brings the name but no geometry, and false, true, false brings the
    // geometry but no name.
    copy.copyFrom(source, true, true, true);
    EXPECT_NE(copy.uuid(), source.uuid());
    EXPECT_EQ(copy.getProperty<String>(DesignProperty::NAME), String("Wall"));
    EXPECT_TRUE(copy.hasMetaData("survey"));
    ASSERT_TRUE(copy.getGeometry().isValid());
    EXPECT_NE(copy.getGeometry().uuid(), source.getGeometry().uuid());
    EXPECT_EQ(copy.getGeometry().vertexCount(), 2u);
    EXPECT_EQ(copy.getGeometry().getBounds(), source.getGeometry().getBounds());
    EXPECT_TRUE(copy.getGeometry().hasIndexColumn());
    Material const copied_paint = copy.getMaterial(PrimitiveProperty::SOLID);
    ASSERT_TRUE(copied_paint.isValid());
    // The material is duplicated along with the model, while the layer, which was created in the
    // scene and not under the source, stays the same object for both.
    EXPECT_NE(copied_paint.uuid(), paint.uuid());
    EXPECT_EQ(copied_paint.getUVImage(UVType::DIFFUSE), String("brick"));
    EXPECT_EQ(copy.getLayer().uuid(), layer.uuid());
    // The source also has a geometry and a material, but only the inner model counts as a child.
    ASSERT_EQ(copy.childCount(), 1u);
    EXPECT_NE(copy.getChild(0).uuid(), inner.uuid());
    EXPECT_EQ(copy.getChild(0).getProperty<String>(DesignProperty::NAME), String("Brick"));

    // Changing the copy leaves the source alone.
    copy.getGeometry().column(VertexProperty::POSITION).set(copy.getGeometry().vertexOffset(), 0u, 50.0);
    // Starts at 0.0 so that the 1.0 expected below can only come from the source's column.
    double kept = 0.0;
    ASSERT_TRUE(
        source.getGeometry().column(VertexProperty::POSITION).get(source.getGeometry().vertexOffset(), 0u, kept));
    EXPECT_EQ(kept, 1.0);

    // Without children, content or cells only what was asked for is copied.
    Model const bare = scene.createChild();
    bare.copyFrom(source, false, false, true);
    EXPECT_EQ(bare.childCount(), 0u);
    EXPECT_FALSE(bare.getGeometry().isValid());
    EXPECT_EQ(bare.getProperty<String>(DesignProperty::NAME), String("Wall"));
    Model const shape = scene.createChild();
    shape.copyFrom(source, false, true, false);
    EXPECT_TRUE(shape.getGeometry().isValid());
    EXPECT_TRUE(shape.getProperty<String>(DesignProperty::NAME).isEmpty());
}

TEST(ModelSharing, TwoLookupsHoldOneObjectAndBothHearItsChanges)
{
    // Held by pointer so that the library can be destroyed in the middle of the test while the
    // project lives on.
    auto library = std::make_unique<DesignObjectLookup>();
    DesignObjectLookup project;
    Scene shelf(Model::Create("scene"));
    Model const item = shelf.createChild();
    library->addScene(shelf, false);
    project.addModel(item);
    EXPECT_TRUE(project.hasModelID(item.uuid()));
    EXPECT_EQ(item.record()->holders().size(), 2u);
    // With both lookups holding the record, it names the library, which was added first; the
    // project takes that place once the library is gone.
    EXPECT_EQ(item.record()->lookup(), library.get());

    project.setActiveProject(project.setupDefaultScene());
    // Read after the default scene is active, so that setting it up cannot pass for the change
    // made on the next line.
    Time const before = project.change_time.get();
    item.updateModifiedTime(Time::SystemTime());
    project.update(Time::SystemTime(), {});
    EXPECT_GT(project.change_time.get().time(), before.time());

    // The library lets go; the project keeps the object.
    library.reset();
    EXPECT_EQ(item.record()->lookup(), &project);
    EXPECT_TRUE(project.model(item.uuid()).isValid());
    Model const child = item.createChild();
    EXPECT_TRUE(project.hasModelID(child.uuid()));

    // An id the project holds for another live object is refused and nothing is added.
    Scene clash(Model::Create("scene"));
    Model const twin = clash.createChild();
    // The twin takes the item's id before its scene joins the other lookup, which makes two live
    // records with one id.
    twin.setProperty(DesignObjectBase::id_cell, item.uuid());
    DesignObjectLookup other;
    other.addScene(clash, false);
    EXPECT_THROW(project.addModel(twin), Exception);
    EXPECT_FALSE(project.hasSceneID(clash.uuid(), true));
    EXPECT_EQ(project.model(item.uuid()).record(), item.record());
}

TEST(ModelSharing, NewPropertyNumbersHaveTheirDefaults)
{
    Model const model = Model::Create();
    EXPECT_FALSE(model.getProperty<bool>(DesignProperty::ACTIVE_CAMERA));
    EXPECT_TRUE(model.getProperty<String>(DesignProperty::SEARCH_TERMS).isEmpty());
    EXPECT_EQ(model.getProperty<UUID>(DesignProperty::LIBRARY_ID), UUID());
    model.setProperty(DesignProperty::SEARCH_TERMS, "brick wall");
    UUID const entry = UUID::CreateUUID();
    model.setProperty(DesignProperty::LIBRARY_ID, entry);
    EXPECT_EQ(model.getProperty<UUID>(DesignProperty::LIBRARY_ID), entry);
    Material const material = model.createChildMaterial(false);
    EXPECT_TRUE(material.getProperty<bool>(15u));
    EXPECT_FALSE(material.getProperty<bool>(26u));
}
