/*
 * Asks a lookup for groups of models: by type, by id, by descent, by exclusion, by layer and by
 * camera. One small scene with a nested pair and two typed siblings serves every query, and
 * answers are compared as ordered id lists.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Reduces models to their ids, keeping the order, so that the comparisons also check order.
Buffer<UUID> IdsOf(ModelBuffer const& models)
{
    Buffer<UUID> ids;
    for (Model const& model : models)
        ids.add(model.uuid());
    return ids;
}
} // namespace

TEST(LookupQueries, TypesDescendentsInverseLayersAndCameraModels)
{
    DesignObjectLookup lookup;
    Scene scene(TranslatedString("s"));
    lookup.addScene(scene, false);
    lookup.setActiveProject(scene.uuid());
    Model const a = scene.createChild();
    Model const a1 = a.createChild();
    Model const b = scene.createChild();
    Model const c = scene.createChild();
    b.setType("survey");
    c.setType("survey");
    lookup.refreshScene(scene.uuid(), false);

    EXPECT_EQ(IdsOf(lookup.getModelsByType("survey")), (Buffer<UUID>{b.uuid(), c.uuid()}));
    // The answer follows the order of the request, c before a, and the unknown id is dropped.
    EXPECT_EQ(IdsOf(lookup.getModelsByID({c.uuid(), UUID::CreateUUID(), a.uuid()})),
              (Buffer<UUID>{c.uuid(), a.uuid()}));
    // a1 is both asked for and found below a, yet appears once.
    EXPECT_EQ(IdsOf(lookup.getDescendentsOf({a.uuid(), a1.uuid()}, true)), (Buffer<UUID>{a.uuid(), a1.uuid()}));
    // The inverse of a1 leaves out a1, the models holding it and the models it holds.
    EXPECT_EQ(lookup.getInverseOf({a1.uuid()}), (Buffer<UUID>{b.uuid(), c.uuid()}));

    Model const layer = lookup.createLayer(Model(), TranslatedString("Walls"));
    ASSERT_TRUE(layer.isValid());
    EXPECT_EQ(IdsOf(lookup.getLayersByType("layer")), (Buffer<UUID>{layer.uuid()}));
    b.setLayer(layer);
    c.setLayer(layer);
    EXPECT_EQ(IdsOf(lookup.getModelsOnLayer(layer.uuid())), (Buffer<UUID>{b.uuid(), c.uuid()}));

    UUID const camera = UUID::CreateUUID();
    Model const own = lookup.createCameraModel(camera);
    Buffer<UUID> const roots = lookup.getRootObjectIDs(camera, false);
    EXPECT_TRUE(roots.contains(scene.uuid()));
    EXPECT_TRUE(roots.contains(own.uuid()));
    // A camera's model is a root for that camera only; another camera's id does not list it.
    EXPECT_FALSE(lookup.getRootObjectIDs(UUID::CreateUUID(), false).contains(own.uuid()));
}
