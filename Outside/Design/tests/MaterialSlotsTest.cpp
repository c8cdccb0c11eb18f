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
    EXPECT_FALSE(child.getRootMaterialModel(PrimitiveProperty::SOLID).isValid());
    child.setLayer(layer);
    layer.setMaterial(PrimitiveProperty::SOLID, layer.createChildMaterial(false));
    EXPECT_EQ(child.getRootMaterialModel(PrimitiveProperty::SOLID), layer);
    child.setMaterial(PrimitiveProperty::SOLID, child.createChildMaterial(false));
    EXPECT_EQ(child.getRootMaterialModel(PrimitiveProperty::SOLID), child);

    Material const shared = child.createSceneMaterial();
    EXPECT_EQ(shared.getParent(), Model(scene));

    parent.overrideMaterialDescendents(PrimitiveProperty::SOLID, MaterialMode::CUSTOM);
    EXPECT_EQ(child.getMaterialMode(PrimitiveProperty::SOLID), MaterialMode::CUSTOM);
    EXPECT_EQ(parent.getMaterialMode(PrimitiveProperty::SOLID), MaterialMode::BY_PARENT);
    parent.clearMaterialDescendents(PrimitiveProperty::SOLID);
    EXPECT_FALSE(child.hasMaterial(PrimitiveProperty::SOLID));
    EXPECT_EQ(child.getRootMaterialModel(PrimitiveProperty::SOLID), layer);
}
