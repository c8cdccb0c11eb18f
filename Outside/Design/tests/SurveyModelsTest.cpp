/*
 * Checks the survey and drawing models as typed views on plain models. Most cases create a Model,
 * give it a type or children of a type, and wrap it in a class such as Deployment, Text or Scan to
 * see what that class finds. Results are compared by uuid, since the wrapper and the model are
 * different objects for the same record. The tests also cover answers for things that are absent,
 * which come back as invalid models or NaN offsets.
 */
#include "Base/Fonts/Font.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Models/ArcShape.h"
#include "Outside/Design/Models/BoundingBoxModel.h"
#include "Outside/Design/Models/GripsModel.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Survey/Deployment.h"
#include "Outside/Design/Survey/LocationOperations.h"
#include "Outside/Design/Survey/OrientationOperations.h"
#include "Outside/Design/Survey/Scan.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
TEST(SurveyModelsTest, TypeNames)
{
    // The exact strings matter: other tests here pass TypeName() to setType() and Model::Create(),
    // so a changed string changes the type that is set on the model.
    EXPECT_EQ(Deployment::TypeName(), String("deployment"));
    EXPECT_EQ(StationModel::TypeName(), String("station"));
    EXPECT_EQ(Scan::TypeName(), String("scan"));
    EXPECT_EQ(Text::TypeName(), String("text"));
    EXPECT_EQ(ArcShape::TypeName(), String("arc_shape"));
    EXPECT_EQ(GripsModel::TypeName(), String("grips_model"));
    EXPECT_EQ(BoundingBoxModel::TypeName(), String("bounding_box"));
}

TEST(SurveyModelsTest, DeploymentsFindTheirStationAndCountReadings)
{
    Scene const scene(TranslatedString("Site"));
    Model const station = scene.createChild();
    station.setType(StationModel::TypeName());
    // An untyped model between the station and the deployment, so the station has to be found by
    // going up past the direct parent.
    Model const group = station.createChild();
    Deployment const deployment(group.createChild());
    deployment.setType(Deployment::TypeName());
    EXPECT_EQ(deployment.getStation().uuid(), station.uuid());
    // There is no station above this one, so the search ends at the top with an invalid model.
    EXPECT_FALSE(Deployment(scene.createChild()).getStation().isValid());
    EXPECT_EQ(deployment.recordCount(), 0u);
    deployment.addSegment(1.0, Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(16384.0), Angle<double>(0.0)),
                          false, true);
    deployment.addSegment(Vector<3, double>(0.0, 0.0, -2.0), false, true);
    deployment.addSegment(Vector<3, double>(0.0, 0.0, 0.0), false, true); // no direction: nothing added
    // The two segments with a direction count; the one of length zero adds no record.
    EXPECT_EQ(deployment.recordCount(), 2u);
    EXPECT_FALSE(deployment.isPlanned());
    deployment.setPlanned(true);
    EXPECT_TRUE(deployment.isPlanned());
    Material material = deployment.createChildMaterial(false);
    Deployment::SetupMaterialToLayerDefaults(material);
    EXPECT_EQ(material.shadingModel(), 1u);
    EXPECT_TRUE(material.getModifiedTime() > Time(0ull));
}

TEST(SurveyModelsTest, PrismsAndAzimuthType)
{
    Model const station = Model::Create(StationModel::TypeName());
    LocationOperations const location(station);
    // NaN means that no prism is active yet, which keeps this case apart from a real offset of 0.
    EXPECT_TRUE(std::isnan(location.activePrismOffset()[0]));
    // With false the place is stored but not made active, so the active offset is still NaN until
    // index 1 is chosen.
    location.setPrismLocation(1, Vector<3, double>(0.31875, -0.0985, 0.0), false);
    EXPECT_TRUE(std::isnan(location.activePrismOffset()[1]));
    location.setActivePrismIndex(1);
    EXPECT_DOUBLE_EQ(location.activePrismOffset()[0], 0.31875);
    location.setPrismLocation(99, Vector<3, double>(1.0, 1.0, 1.0), true); // beyond the prisms: ignored
    location.setActivePrismIndex(-3);
    // Negative indices all end as -1, so -3 is not kept as given.
    EXPECT_EQ(location.activePrismIndex(), -1);

    OrientationOperations const orientation(2, station);
    EXPECT_EQ(orientation.azimuthType(), 0u);
    // Called with no heading source set up, it still moves the type from 0 to 2.
    orientation.autoUpdateAzimuthType();
    EXPECT_EQ(orientation.azimuthType(), 2u);
}

TEST(SurveyModelsTest, FontsMeshesAndTextObjects)
{
    Font font;
    font.family = String("Default Sans");
    StationModel const station(Model::Create(StationModel::TypeName()));
    station.setFont(font);
    EXPECT_EQ(station.fontName(), String("Default Sans"));
    // Setting the font must store it on the station itself and create no child for it.
    EXPECT_EQ(station.childCount(), 0u);

    Text const text(Model::Create(Text::TypeName()));
    // Asking for the text object does not create one; it stays invalid until a child with the type
    // "text_object" exists.
    EXPECT_FALSE(text.textObject().isValid());
    Model const object = text.createChild();
    object.setType("text_object");
    EXPECT_EQ(text.textObject().uuid(), object.uuid());
    text.setFont(font, false);
    EXPECT_EQ(text.fontName(), String("Default Sans"));

    Scan const scan(Model::Create(Scan::TypeName()));
    // Follows the same rule as the text object: the mesh is found by the child's type,
    // "scan_mesh", and is invalid before that.
    EXPECT_FALSE(scan.scanMesh().isValid());
    Model const mesh = scan.createChild();
    mesh.setType("scan_mesh");
    EXPECT_EQ(scan.scanMesh().uuid(), mesh.uuid());
}
} // namespace
