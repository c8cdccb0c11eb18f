/*
 * Runs design parameters against small scenes in both directions. An accumulator walks the objects
 * from a start object and collects a text per vertex or model; a setter walks in the same way and
 * writes texts back, turning world values into the object's own frame. ValuesFixture puts a cloud
 * at x = 10 with a station below it, so that world and local values differ. Other parts cover a
 * material ramp that takes its range from accumulated values, a projection unit that shows
 * latitude and longitude, and polar columns that become positions.
 */
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Parameters/DesignParameterAccumulator.h"
#include "Outside/Design/Parameters/DesignParameterSetter.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// The 24 bytes are three doubles of 8 bytes, for the components 0 to 2 that the fixture fills.
constexpr TypeInfo ValuesDouble3{24, 8, 3, true, false, true};
using Special = DesignParameter::SpecialParameter;

// Copies the texts out in row order, so that a whole column compares with one literal list.
std::vector<std::string> ValueTexts(DesignParameterAccumulator const& accumulator)
{
    std::vector<std::string> texts;
    for (String const& text : accumulator.values())
        texts.emplace_back(text.c_str());
    return texts;
}

// The move sits in the last column, which is why the tests read a world x back at (0, 3) and a
// world y at (1, 3).
Matrix<double, 4, 4> Moved(double x, double y, double z)
{
    Matrix<double, 4, 4> m = Matrix<double, 4, 4>::Identity();
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

/// A scene with a model at (10, 0, 0) holding three points (one with an "intensity" column), and a child
/// "station" at (1, 2, 3) below it.
struct ValuesFixture
{
    // Declared first, so it is built before the objects made from it and destroyed after them.
    Scene scene{TranslatedString("Values")};
    Model cloud;
    Geometry points;
    Model station;

    ValuesFixture()
    {
        cloud = scene.createChild();
        cloud.setProperty(DesignProperty::NAME, "Cloud");
        cloud.setTransform(Moved(10, 0, 0));
        points = cloud.createChildGeometry();
        points.setGeometryType(GeometryType::LINEWORK);
        points.setVertexSize(3);
        // Both references stay in use until the loop ends, so creating the second column must not
        // move the first.
        TableColumn& positions = points.createVertexProperty(VertexProperty::POSITION, ValuesDouble3);
        TableColumn& intensity = points.createVertexProperty(String("intensity"), ColumnTypes::Double);
        for (std::uint32_t v = 0; v < 3; ++v)
        {
            // Gives x = 0, 0.125 and 0.25, which binary floating point holds exactly; with the
            // cloud's move the world x is 10, 10.125 and 10.25.
            positions.set(v, 0u, 0.125 * v);
            positions.set(v, 1u, 1.0);
            positions.set(v, 2u, -2.0 * v);
            intensity.set(v, 0u, 5.0 + 10.0 * v);
        }
        // The line visits the vertices as 2, 0, 1, unlike their stored order, so a test can tell
        // rows taken by primitive from rows taken by vertex.
        Buffer<std::uint32_t> order;
        for (std::uint32_t const v : {2u, 0u, 1u})
            order.add(v);
        points.setIndices(order);
        station = cloud.createChild();
        station.setProperty(DesignProperty::NAME, "S1");
        station.setTransform(Moved(1, 2, 3));
    }
};
} // namespace

// A special parameter's type follows from what it stands for: one component of a position is a
// double, all of them together have three components, and a parent name is text. Setting a default
// value must not make two parameters unequal.
TEST(DesignParameterValues, SpecialParametersKnowTheirTypesAndDefaultsAreNotCompared)
{
    DesignParameter position(Special::POSITION, 0);
    EXPECT_EQ(position.kind(), DesignParameter::Kind::SPECIAL);
    EXPECT_EQ(position.defaultType(), ColumnTypes::Double);
    EXPECT_EQ(DesignParameter(Special::POSITION, DesignParameter::AllComponents).defaultType().componentCount, 3u);
    EXPECT_EQ(DesignParameter(Special::PARENT_NAME, DesignParameter::AllComponents).defaultType(), ColumnTypes::Text);
    EXPECT_EQ(DesignParameter(Special::PARENT_NAME, TranslatedString("Parent")).displayName(),
              TranslatedString("Parent"));
    EXPECT_EQ(DesignParameter(Special::DEPLOYMENT_BOTTOM, 1).parameterName(), String("deployment_bottom"));
    EXPECT_EQ(DesignParameter(Special::POSITION, 1).displayName().translation(), String("Position Y"));
    // Sets the units up first, so that the default unit asked for next does not depend on what ran
    // earlier.
    UnitManager::DefaultManager().setToDefaultMetric(false);
    EXPECT_TRUE(DesignParameter(Special::POSITION, 0).defaultUnit());
    // A parameter made without arguments counts as ignored; one with a name does not.
    EXPECT_TRUE(DesignParameter().isIgnored());
    EXPECT_FALSE(DesignParameter("intensity").isIgnored());

    DesignParameter with_default = position;
    with_default.setDefaultValue("none");
    EXPECT_EQ(with_default, position);
    with_default.setUnit(UnitDefinitions::Degrees());
    // Compares the pointers, so both calls of Degrees() have to hand out the same unit object.
    EXPECT_EQ(with_default.unit().get(), UnitDefinitions::Degrees().get());

    Scene scene{TranslatedString("Kinds")};
    Model layer = scene.createSceneLayer(TranslatedString("Layer"));
    using Type = DesignObject::DesignObjectType;
    EXPECT_TRUE(scene.isDesignType(Type::MODEL));
    // A layer answers to both types, while the plain scene is a model but no layer.
    EXPECT_TRUE(layer.isDesignType(Type::LAYER) && layer.isDesignType(Type::MODEL));
    EXPECT_FALSE(scene.isDesignType(Type::LAYER));
    EXPECT_TRUE(scene.createChildGeometry().isDesignType(Type::GEOMETRY));
    EXPECT_FALSE(scene.isDesignType(std::uint8_t(32)));
}

// parseAll walks from the given object and adds rows for what has the value. accumulate adds the
// row of a single object and takes a fallback for when the object has no value.
TEST(DesignParameterValues, AccumulatorReadsVerticesModelsAndSpecialValuesAsTexts)
{
    ValuesFixture f;
    DesignParameterAccumulator x(DesignParameter(VertexProperty::POSITION, 0), BitFlag(0x50));
    // An empty unit leaves the numbers unconverted; a position has a default unit that could
    // otherwise change the texts.
    x.setUnit(ConstPointer<Unit>());
    // Equal limits fix the number of decimals: 10 becomes "10.00", and 10.125, an exact tie, goes
    // up to "10.13".
    x.setMinDecimals(2);
    x.setMaxDecimals(2);
    x.parseAll(f.cloud);
    // World positions (the cloud's move included), in vertex order; the station has no geometry.
    EXPECT_EQ(ValueTexts(x), (std::vector<std::string>{"10.00", "10.13", "10.25"}));
    EXPECT_EQ(x.vertexIndex(2), 2u);
    EXPECT_EQ(x.model(0), f.cloud);

    DesignParameterAccumulator by_line(DesignParameter("intensity"), BitFlag(0x51));
    by_line.setCollectVerticesByPrimitive(PrimitiveProperty::LINES);
    by_line.setMaxDecimals(1);
    by_line.parseAll(f.cloud);
    // Rows follow the line's order; the station has no intensity, so the walk gives it no row.
    EXPECT_EQ(ValueTexts(by_line), (std::vector<std::string>{"25", "5", "15"}));
    // Row 0 holds vertex 2, the first index of the line. Row 3 is past the three rows, which gives
    // NoVertex instead of an error.
    EXPECT_EQ(by_line.vertexIndex(0), 2u);
    EXPECT_EQ(by_line.vertexIndex(3), DesignParameterAccumulator::NoVertex);
    // Asked for directly, the station does get a row, filled with the fallback 1.0, and the rows
    // before it stay as they are.
    by_line.accumulate(f.station, 1.0);
    EXPECT_EQ(ValueTexts(by_line).back(), "1");
    EXPECT_DOUBLE_EQ(by_line.numbers()[0], 25.0);

    // Component 2 is z, where the cloud adds 0 to the station's own 3.
    DesignParameterAccumulator place(DesignParameter(Special::POSITION, 2), BitFlag(0x10));
    place.setUnit(ConstPointer<Unit>());
    place.setRowLimit(1);
    place.setOption(ModelIterator::descend_option, false);
    place.parseAll(f.station);
    EXPECT_EQ(ValueTexts(place), (std::vector<std::string>{"3"}));

    DesignParameterAccumulator parent(DesignParameter(Special::PARENT_NAME, DesignParameter::AllComponents));
    // The walk starts at the scene, but the filter lets only the station through, whose parent is
    // the cloud.
    parent.setModelFilter([&](Model const& model) { return model == f.station; });
    parent.parseAll(f.scene);
    EXPECT_EQ(ValueTexts(parent), (std::vector<std::string>{"Cloud"}));

    DesignParameterAccumulator names(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    names.parseAll(f.cloud);
    // Keeps the rows read so far, so the next walk adds to them. "S1" then stands there twice, as
    // equal values are not merged.
    names.cacheValues();
    names.parseAll(f.station);
    EXPECT_EQ(ValueTexts(names), (std::vector<std::string>{"Cloud", "S1", "S1"}));

    // An object without the value gives the fallback's text, NaN an empty text.
    DesignParameterAccumulator missing(DesignParameter(Special::LENGTH, DesignParameter::AllComponents));
    missing.setUnit(ConstPointer<Unit>());
    missing.accumulate(f.station, std::nan(""));
    missing.accumulate(f.station, 7.5);
    EXPECT_EQ(ValueTexts(missing), (std::vector<std::string>{"", "7.5"}));
}

// Writes texts with the setter, then checks the stored vertices or the transform. A text that does
// not read as a number must leave its target as it was.
TEST(DesignParameterValues, SetterWritesBackThroughTheSameRolesAndKeepsWhatDoesNotRead)
{
    ValuesFixture f;
    DesignParameterSetter x(DesignParameter(VertexProperty::POSITION, 0));
    x.setUnit(ConstPointer<Unit>());
    x.setOption(ModelIterator::descend_option, false);
    // Starts the texts at row 1: "12.5" goes to vertex 1 and "not a number" to vertex 2.
    x.setRow(1);
    Buffer<String> values;
    values.add("12.5");
    values.add("not a number");
    x.setValues(values);
    x.parseAll(f.cloud);
    double value = 0;
    // World 12.5 is 2.5 in the cloud's frame; the text that does not read leaves vertex 2.
    f.points.column(VertexProperty::POSITION).get(1, 0u, value);
    EXPECT_DOUBLE_EQ(value, 2.5);
    f.points.column(VertexProperty::POSITION).get(2, 0u, value);
    EXPECT_DOUBLE_EQ(value, 0.25);

    DesignParameterSetter place(DesignParameter(Special::POSITION, 1));
    place.setUnit(ConstPointer<Unit>());
    place.setOption(ModelIterator::descend_option, false);
    Buffer<String> north;
    north.add("7");
    place.setValues(north);
    place.setToDefaults(f.station);
    // The unit is cleared once more after setToDefaults, so that the text "7" is read as a plain
    // 7.
    place.setUnit(ConstPointer<Unit>());
    place.parseAll(f.station);
    // The world y goes from 2 to 7 while x keeps 10 + 1 = 11, so only the chosen component moves.
    EXPECT_DOUBLE_EQ(f.station.getCompleteTransform()(1, 3), 7.0);
    EXPECT_DOUBLE_EQ(f.station.getCompleteTransform()(0, 3), 11.0);

    Buffer<String> bad;
    bad.add("north");
    // Runs the same setter again with a text that is no number: y stays 7, and this run must count
    // no write although the one before moved the station.
    place.setValues(bad);
    place.setToDefaults(f.station);
    place.setUnit(ConstPointer<Unit>());
    place.parseAll(f.station);
    EXPECT_DOUBLE_EQ(f.station.getCompleteTransform()(1, 3), 7.0);
    EXPECT_EQ(place.writtenCount(), 0u);

    // A heading of a quarter turn (in angle units here) turns the station in place; the accumulator reads it
    // back.
    DesignParameterSetter heading(DesignParameter(Special::ROTATION, 2));
    heading.setOption(ModelIterator::descend_option, false);
    Buffer<String> quarter;
    quarter.add("16384");
    heading.setValues(quarter);
    heading.setToDefaults(f.station);
    heading.setUnit(ConstPointer<Unit>());
    heading.parseAll(f.station);
    Matrix<double, 4, 4> const turned = f.station.getCompleteTransform();
    // After a quarter turn the station's x axis points along y, so (1, 0) is 1. The position (11,
    // 7) must survive the turn; the tolerance allows for rounding in the rotation.
    EXPECT_NEAR(turned(1, 0), 1.0, 1e-12);
    EXPECT_NEAR(turned(0, 3), 11.0, 1e-12);
    EXPECT_NEAR(turned(1, 3), 7.0, 1e-12);
    DesignParameterAccumulator read_back(DesignParameter(Special::ROTATION, 2));
    read_back.setUnit(ConstPointer<Unit>());
    read_back.setOption(ModelIterator::descend_option, false);
    read_back.parseAll(f.station);
    EXPECT_EQ(ValueTexts(read_back), (std::vector<std::string>{"16384"}));

    DesignParameterSetter name(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    Buffer<String> renamed;
    renamed.add("Renamed");
    name.setValues(renamed);
    name.setOption(ModelIterator::descend_option, false);
    name.parseAll(f.station);
    EXPECT_EQ(f.station.displayName(), String("Renamed"));
}

// The cloud's intensities 5, 15 and 25 set the two ends of the ramp and its middle, 15, which is
// half way from 5 to 25. An accumulator that found nothing must leave the ramp as it is.
TEST(DesignParameterValues, MaterialRampSpansTheAccumulatedValues)
{
    ValuesFixture f;
    Material const material = f.cloud.createChildMaterial(PrimitiveProperty::SOLID, false);
    DesignParameterAccumulator intensity(DesignParameter("intensity"), BitFlag(0x0b));
    intensity.parseAll(f.scene);
    material.colorBy(intensity);
    EXPECT_DOUBLE_EQ(material.rampValue(Material::MINIMUM_VALUE), 5.0);
    EXPECT_DOUBLE_EQ(material.rampValue(Material::MIDDLE_VALUE), 15.0);
    EXPECT_DOUBLE_EQ(material.rampValue(Material::MAXIMUM_VALUE), 25.0);
    DesignParameterAccumulator nothing(DesignParameter("absent"), BitFlag(0x0b));
    nothing.parseAll(f.scene);
    material.colorBy(nothing);
    EXPECT_DOUBLE_EQ(material.rampValue(Material::MAXIMUM_VALUE), 25.0);
}

// The unit converts all three components together, latitude first. For an id without a projection
// there still is a unit, but it yields NaN, so a caller gets no null pointer and no plausible
// wrong position.
TEST(DesignParameterValues, WGS84UnitShowsLatitudeFirstAndNaNWithoutTheProjection)
{
    CoordinateProjectionManager projections;
    CoordinateProjection projection;
    projection.id = UUID::CreateUUID();
    // A thousand units of easting x or northing y to the degree: latitude from y, longitude from x.
    projection.to_wgs84 = [](Vector<3, double>& p)
    {
        // Builds the new vector before assigning it, because the first two components swap:
        // writing p[0] first would lose the value needed for p[1].
        p = Vector<3, double>(p[1] / 1000.0, p[0] / 1000.0, p[2]);
        return true;
    };
    // Undoes the function above: (45, 9, 12) gives 9 * 1000 = 9000, 45 * 1000 = 45000 and an
    // unchanged 12.
    projection.from_wgs84 = [](Vector<3, double>& p)
    {
        p = Vector<3, double>(p[1] * 1000.0, p[0] * 1000.0, p[2]);
        return true;
    };
    projections.addProjection(projection);
    ConstPointer<Unit> const unit = projections.wGS84Unit(projection.id);
    ASSERT_TRUE(unit);
    // Index 0 means the name has to begin with this tag, not just contain it.
    EXPECT_EQ(unit->name.indexOf("LATLONALT:"), 0u);
    Vertex<3, double> const shown = unit->convertToUnit(Vertex<3, double>(9000.0, 45000.0, 12.0));
    EXPECT_DOUBLE_EQ(shown[0], 45.0);
    EXPECT_DOUBLE_EQ(shown[1], 9.0);
    EXPECT_DOUBLE_EQ(shown[2], 12.0);
    Vertex<3, double> const back = unit->convertFromUnit(shown);
    EXPECT_DOUBLE_EQ(back[0], 9000.0);
    EXPECT_DOUBLE_EQ(back[1], 45000.0);

    ConstPointer<Unit> const unknown = projections.wGS84Unit(UUID::CreateUUID());
    ASSERT_TRUE(unknown);
    Vertex<3, double> const lost = unknown->convertToUnit(Vertex<3, double>(1.0, 2.0, 3.0));
    // The altitude is lost as well, although the projection above passes it through unchanged.
    EXPECT_TRUE(std::isnan(lost[0]) && std::isnan(lost[1]) && std::isnan(lost[2]));

    // A station column in the unit shows its latitude.
    ValuesFixture f;
    // Component 0 now means latitude, which comes from y: the station's world y of 2 gives 2 /
    // 1000 = 0.002, while its x of 11 would give 0.011. Three decimals are just enough to show it.
    DesignParameter latitude(Special::POSITION, 0);
    latitude.setUnit(unit);
    // The unit travels with the parameter, so the accumulator needs no setUnit of its own.
    DesignParameterAccumulator column(latitude);
    column.setMaxDecimals(3);
    column.setOption(ModelIterator::descend_option, false);
    column.parseAll(f.station);
    EXPECT_EQ(ValueTexts(column).size(), 1u);
    EXPECT_NE(ValueTexts(column)[0].find("0.002"), std::string::npos) << ValueTexts(column)[0];
}

// Roll turns from x towards y and pitch lifts towards z. The first point, a quarter turn of roll
// at distance 2, lands on (0, 2, 0). The second has a pitch of 8192, an eighth of a turn, so its
// distance of sqrt(2) splits into x = 1 and z = 1.
TEST(DesignParameterValues, PolarColumnsBecomePositions)
{
    Scene scene{TranslatedString("Polar")};
    Geometry const geometry = scene.createChildGeometry();
    geometry.setGeometryType(GeometryType::POINTS);
    geometry.setVertexSize(2);
    TableColumn& roll = geometry.createVertexProperty(String("ROLL"), ColumnTypes::Double);
    TableColumn& pitch = geometry.createVertexProperty(String("PITCH"), ColumnTypes::Double);
    TableColumn& distance = geometry.createVertexProperty(String("DISTANCE"), ColumnTypes::Double);
    // A quarter turn is 16384 angle units.
    roll.set(0, 0u, 16384.0);
    pitch.set(0, 0u, 0.0);
    distance.set(0, 0u, 2.0);
    roll.set(1, 0u, 0.0);
    pitch.set(1, 0u, 8192.0);
    distance.set(1, 0u, std::sqrt(2.0));
    geometry.convertPolarToCartesian("ROLL", "PITCH", "DISTANCE");
    // The test creates no position column itself; it reads the one the conversion fills.
    TableColumn const& positions = geometry.column(VertexProperty::POSITION);
    double p[2][3];
    for (std::uint32_t v = 0; v < 2; ++v)
        for (std::uint32_t c = 0; c < 3; ++c)
            positions.get(v, c, p[v][c]);
    EXPECT_NEAR(p[0][0], 0.0, 1e-12);
    EXPECT_NEAR(p[0][1], 2.0, 1e-12);
    EXPECT_NEAR(p[0][2], 0.0, 1e-12);
    EXPECT_NEAR(p[1][0], 1.0, 1e-12);
    EXPECT_NEAR(p[1][2], 1.0, 1e-12);
    // "roll" differs from the column "ROLL" only by letter case, and the call has to throw instead
    // of converting.
    EXPECT_THROW(geometry.convertPolarToCartesian("roll", "PITCH", "DISTANCE"), Exception);
}
