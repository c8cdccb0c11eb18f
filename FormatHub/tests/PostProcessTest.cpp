/*
 * Checks what the import options do to a model after it has been read. Each test builds a small
 * scene in a Fixture, sets a few options, runs postProcess on the parent model and then inspects
 * the same objects through handles it already holds or by walking the tree again. The options are
 * applied to the whole subtree, so geometry and materials below the model are affected as well.
 */
#include "Base/Logging/LogPtr.h"
#include "FormatHub/Options/FactoryOptions.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Objects/Scene.h"
#include "RecordingPipe.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// A scene registered in a lookup, with one model under it that the tests hand to postProcess. The
// lookup is declared first and so outlives the scene and model handles.
struct Fixture
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("s")};
    Model model;

    Fixture()
    {
        lookup.addScene(scene, false);
        model = scene.createChild();
    }
    Geometry add(GeometryType type) const
    {
        // Each geometry gets a child model of its own, so postProcess must descend from the parent
        // to find it.
        Geometry const geometry = model.createChild().createChildGeometry();
        geometry.setGeometryType(type);
        return geometry;
    }
    // Walks the tree afresh on each call, so geometry deleted by postProcess is no longer counted.
    unsigned count(GeometryType type) const
    {
        unsigned found = 0;
        for (Geometry const& geometry : model.getGeometryDescendents(true, 4294967294u))
            found += geometry.getGeometryType() == type;
        return found;
    }
};
} // namespace

TEST(PostProcessTest, IgnoredGeometryKindsAreDeletedAndTheRestKept)
{
    Fixture f;
    f.add(GeometryType::TRIANGLES);
    f.add(GeometryType::POINTS);
    f.add(GeometryType::TRIANGLES);
    FactoryOptions options;
    // The modes are indexed by the numeric value of the geometry type; types not set here keep
    // their default and survive.
    options.geometry_modes[static_cast<unsigned>(GeometryType::TRIANGLES)] = IncludeProperties::IGNORE;
    ProgressInfo progress;
    options.postProcess(f.model, progress, f.lookup.lockPtr());
    EXPECT_EQ(f.count(GeometryType::TRIANGLES), 0u);
    EXPECT_EQ(f.count(GeometryType::POINTS), 1u);
}

TEST(PostProcessTest, WindingThreeKeepsTheOrderAndOneWinds)
{
    Fixture f;
    Geometry const geometry = f.add(GeometryType::TRIANGLES);
    // Remembered instead of assumed, so the test does not depend on the winding new geometry
    // starts with.
    WindingMode const before = geometry.windingMode();
    FactoryOptions options;
    options.wind_triangles = WindingMode::KEEP_WINDING;
    ProgressInfo progress;
    options.postProcess(f.model, progress, f.lookup.lockPtr());
    EXPECT_EQ(geometry.windingMode(), before);
    options.wind_triangles = WindingMode::CLOCKWISE;
    options.postProcess(f.model, progress, f.lookup.lockPtr());
    EXPECT_EQ(geometry.windingMode(), WindingMode::CLOCKWISE);
}

TEST(PostProcessTest, TransformFlagsAndMessages)
{
    Fixture f;
    f.add(GeometryType::TRIANGLES);
    Matrix<double, 4, 4> own = Matrix<double, 4, 4>::Identity();
    own(0, 3) = 1.0;
    f.model.setTransform(own);
    FactoryOptions options;
    options.transform(1, 3) = 2.0;
    options.tree_is_visible = false;
    options.application_locked = true;
    options.join_identical_vertices = true;
    FormatHubTest::RecordingPipe pipe;
    ProgressInfo progress(&pipe);
    options.postProcess(f.model, progress, f.lookup.lockPtr());
    // The option's transform is combined with the model's own, not put in its place: the result
    // moves x by 1 and y by 2.
    EXPECT_EQ(f.model.getTransform(), options.transform * own);
    EXPECT_FALSE(f.model.getProperty<bool>(ModelProperty::LISTED_IN_TREES));
    EXPECT_TRUE(f.model.getProperty<bool>(47u));
    EXPECT_TRUE(pipe.hasMessage("Removing Duplicate Vertices"));
    // Normals were not requested, so that step must not announce itself.
    EXPECT_FALSE(pipe.hasMessage("Generating Normals"));
}

TEST(PostProcessTest, DefaultMaterialFollowsTheOptions)
{
    Fixture f;
    // Made a child of the model so that postProcess can reach it at the end of the test.
    Material material = f.model.createChildMaterial(false);
    FactoryOptions options;
    options.two_sided = true;
    options.setupDefaultMaterial(GeometryType::POINTS, material);
    EXPECT_EQ(material.shadingModel(), 1u);
    EXPECT_TRUE(material.getProperty<bool>(Material::PropertyCell(Material::TWO_SIDED)));
    EXPECT_FALSE(material.getProperty<bool>(Material::PropertyCell(Material::WIREFRAME)));
    // Specular black and ambient grey, opaque; shininess 1000.
    EXPECT_EQ(material.getUVColor(UVType(1)), RGBColor(0, 0, 0));
    EXPECT_EQ(material.getUVColor(UVType(2)), RGBColor(128, 128, 128));
    EXPECT_FLOAT_EQ(material.getProperty<float>(Material::PropertyCell(Material::SHININESS)), 1000.0f);

    // Wireframe options reach every material of a read model.
    options.wireframe = true;
    ProgressInfo progress;
    options.postProcess(f.model, progress, f.lookup.lockPtr());
    EXPECT_TRUE(material.getProperty<bool>(Material::PropertyCell(Material::WIREFRAME)));
}
