/*
 * Builds small model trees in a lookup and checks what the filters make of the ids they are given.
 * Each tree is a scene with children whose type, records or geometry differ, so the size and the
 * uuids of the result tell which models were taken. Trees have to be added to the lookup, because
 * the filters receive only ids and resolve them there.
 */
#include "FormatHub/Factories/FactoryModelFilters.h"

#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
// Compares by uuid, so a test can ask for a model without fixing its place in the result.
bool Holds(ModelBuffer const& models, Model const& model)
{
    for (Model const& candidate : models)
        if (candidate.uuid() == model.uuid())
            return true;
    return false;
}

// The segments are all alike: the tests depend on how many deployments have records, not on the
// values measured.
void AddReadings(Deployment const& deployment, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        deployment.addSegment(
            2.0, Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(16384.0), Angle<double>(0.0)), false, true);
}
} // namespace

TEST(FactoryModelFiltersTest, TypeFilterTakesTheModelOrItsDescendantsPerType)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("s")};
    lookup.addScene(scene, false);
    Model const a = scene.createChild();
    a.setType("A");
    Model const b1 = a.createChild();
    b1.setType("B");
    Model const b2 = b1.createChild();
    b2.setType("B");
    // One of the two ids belongs to no model and adds nothing. Type A is met by the given model
    // itself, type B by its descendants, and b2 is found although it lies below b1, another match:
    // 1 + 2 = 3 models.
    ModelBuffer const found = FactoryModelFilters::FilterTypeModels(Buffer<UUID>{a.uuid(), UUID::CreateUUID("none")},
                                                                    &lookup, Buffer<String>{String("A"), String("B")});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].uuid(), a.uuid());
    EXPECT_TRUE(Holds(found, b1));
    EXPECT_TRUE(Holds(found, b2));
    // Without types nothing is filtered, and the given model comes back as it is.
    EXPECT_EQ(FactoryModelFilters::FilterTypeModels(Buffer<UUID>{a.uuid()}, &lookup, Buffer<String>()).size(), 1u);
}

TEST(FactoryModelFiltersTest, DeploymentsNeedRecordsAndArePlannedOnlyWhenAsked)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("s")};
    lookup.addScene(scene, false);
    Model const station = scene.createChild();
    station.setType(StationModel::TypeName());
    Deployment const measured(station.createChild());
    measured.setType(Deployment::TypeName());
    AddReadings(measured, 3);
    Deployment const planned(station.createChild());
    planned.setType(Deployment::TypeName());
    planned.setPlanned(true);
    AddReadings(planned, 2);
    Deployment const empty(station.createChild());
    empty.setType(Deployment::TypeName());

    Buffer<UUID> const ids{scene.uuid()};
    // The scene holds three deployments. Without planned ones only the measured one counts; with
    // them there are two. The one without records is left out both times.
    EXPECT_EQ(FactoryModelFilters::FilterDeploymentModels(ids, &lookup, false, false).size(), 1u);
    EXPECT_EQ(FactoryModelFilters::FilterDeploymentModels(ids, &lookup, true, true).size(), 2u);
    // Both accepted deployments stand under the same station, which must still be listed once.
    Buffer<StationModel> const stations = FactoryModelFilters::FilterStationDeploymentModels(ids, &lookup, true, true);
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0].uuid(), station.uuid());
}

TEST(FactoryModelFiltersTest, GeometryFilterReducesToTheHighestWholeModels)
{
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("s")};
    lookup.addScene(scene, false);
    Model const group = scene.createChild();
    Model const first = group.createChild();
    first.createChildGeometry().setGeometryType(GeometryType::TRIANGLES);
    Model const second = group.createChild();
    second.createChildGeometry().setGeometryType(GeometryType::TRIANGLES);
    Model const points = scene.createChild();
    points.createChildGeometry().setGeometryType(GeometryType::POINTS);

    ModelBuffer const meshes =
        FactoryModelFilters::FilterGeometryModels(Buffer<UUID>{scene.uuid()}, &lookup, GeometryType::TRIANGLES);
    // Both children of the group hold triangles, so the group stands for them. The reduction stops
    // there, since the scene also holds a model with points and is not a whole match.
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].uuid(), group.uuid());
    ModelBuffer const none =
        FactoryModelFilters::FilterGeometryModels(Buffer<UUID>{scene.uuid()}, &lookup, GeometryType::GRIDS);
    EXPECT_TRUE(none.isEmpty());
}
