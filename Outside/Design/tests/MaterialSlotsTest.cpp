/*
 * Checks which material a model draws with for a primitive property, and which model supplies it.
 * A model's own slot, its layer and its parents can each answer, and its MaterialMode decides
 * whether the parents are asked. getRootMaterial gives the material and getRootMaterialModel its
 * holder. Steps within a test build on the state left by earlier ones.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"

#include <gtest/gtest.h>

using namespace KALTO;

TEST(ModelMaterialSlots, RootMaterialModelsSceneMaterialsAndDescendents)
{
    Scene scene(TranslatedString("s"));
    Model const parent = scene.createChild();
    Model const child = parent.createChild();
    Model const layer = scene.createSceneLayer(TranslatedString("L"));
    // Nothing in the chain has a material yet, so the result is an invalid model.
    EXPECT_FALSE(child.getRootMaterialModel(PrimitiveProperty::SOLID).isValid());
    child.setLayer(layer);
    layer.setMaterial(PrimitiveProperty::SOLID, layer.createChildMaterial(false));
    EXPECT_EQ(child.getRootMaterialModel(PrimitiveProperty::SOLID), layer);
    // The child's own material now goes before the one of its layer.
    child.setMaterial(PrimitiveProperty::SOLID, child.createChildMaterial(false));
    EXPECT_EQ(child.getRootMaterialModel(PrimitiveProperty::SOLID), child);

    Material const shared = child.createSceneMaterial();
    // Although asked of the child, a scene material is parented to the scene.
    EXPECT_EQ(shared.getParent(), Model(scene));

    // Reaches the models below the parent but leaves the parent's own mode as it was.
    parent.overrideMaterialDescendents(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
    EXPECT_EQ(child.getMaterialMode(PrimitiveProperty::SOLID), MaterialMode::CUSTOM);
    EXPECT_EQ(parent.getMaterialMode(PrimitiveProperty::SOLID), MaterialMode::BY_PARENT);
    // Removes the child's own material, so the search falls back to the layer, which still has
    // one.
    parent.clearMaterialDescendents(PrimitiveProperty::SOLID);
    EXPECT_FALSE(child.hasMaterial(PrimitiveProperty::SOLID));
    EXPECT_EQ(child.getRootMaterialModel(PrimitiveProperty::SOLID), layer);
}

TEST(ModelMaterialSlots, AModelLeftToItsParentTakesTheMaterialItsParentDrawsWith)
{
    Scene scene(TranslatedString("s"));
    Model const group = scene.createChild();
    Model const point = group.createChild();
    // This overload also fills the SOLID slot: no setMaterial call follows, yet the scene supplies
    // the material.
    Material const solid = scene.createChildMaterial(PrimitiveProperty::SOLID, false);
    // Left to the parent, through every level up to the scene.
    EXPECT_EQ(point.getRootMaterial(PrimitiveProperty::SOLID), solid);
    EXPECT_EQ(point.getRootMaterialModel(PrimitiveProperty::SOLID), Model(scene));
    // Slots are resolved separately, so a SOLID material does not serve LINES.
    EXPECT_FALSE(point.getRootMaterial(PrimitiveProperty::LINES).isValid());
    // A nearer model's own material wins.
    Material const own = group.createChildMaterial(PrimitiveProperty::SOLID, false);
    EXPECT_EQ(point.getRootMaterial(PrimitiveProperty::SOLID), own);
    // A model with a custom material of its own takes none from above, nor from a layer without one.
    point.setMaterialMode(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
    EXPECT_FALSE(point.getRootMaterial(PrimitiveProperty::SOLID).isValid());
    EXPECT_FALSE(point.getRootMaterialModel(PrimitiveProperty::SOLID).isValid());
    Model const layer = scene.createSceneLayer(TranslatedString("L"));
    point.setLayer(layer);
    // The layer has no material, so going back to BY_PARENT finds the group's again.
    point.setMaterialMode(PrimitiveProperty::SOLID, MaterialMode::BY_PARENT);
    EXPECT_EQ(point.getRootMaterial(PrimitiveProperty::SOLID), own);
}
