// Coordinates read from a file come back out of an export where they were: the readers keep each
// geometry near its own origin, and the writers must put that origin back.
#include "AsciiTestSupport.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "FormatHub/Survey/LandXMLFactory.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Scene.h"
#include "WorldPointsTestSupport.h"

#include <gtest/gtest.h>

namespace KALTO
{
namespace
{
using namespace AsciiTest;
using Testing::ExpectSamePoints;
using Testing::WorldVertices;
using Points = Testing::WorldPoints;

Buffer<DesignParameter> CsvColumns()
{
    Buffer<DesignParameter> columns;
    for (std::uint32_t c = 0; c < 3; ++c)
        columns.add(DesignParameter(VertexProperty::POSITION, c));
    return columns;
}

FactoryParameters CsvRequest(std::string const& path, DesignObjectLookup& lookup)
{
    FactoryParameters params = Request(path, AsciiFactory::PointFormat(), &lookup, CsvColumns());
    params.options.delimiter = ',';
    return params;
}

/// What a source file holds, read through its factory into the lookup: the scene's id.
struct Source
{
    char const* name;
    std::string (*write)();
    bool (*read)(FactoryParameters&);
    Points expected;
    bool points_geometry;
};

std::string UtmPointsFile()
{
    // Two groups named in the first column, so the origins of both are at stake.
    return Write("utm_points.csv", "A,289814.15,4320978.61,170.76\n"
                                   "A,289815.40,4320980.59,171.02\n"
                                   "B,289790.02,4320999.97,169.33\n"
                                   "A,289812.88,4320975.31,170.11\n");
}

bool ReadUtmPoints(FactoryParameters& params)
{
    Buffer<DesignParameter> columns;
    columns.add(DesignParameter(DesignProperty::NAME, DesignParameter::AllComponents));
    columns.addAll(CsvColumns());
    params.options.parameters = columns;
    params.options.delimiter = ',';
    return AsciiFactory().readFile(params);
}

std::string SurfaceFile()
{
    return Write("surface.xml", Testing::DesignSurfaceXml());
}

bool ReadSurface(FactoryParameters& params)
{
    return LandXMLFactory().readFile(params);
}

std::vector<Source> Sources()
{
    return {
        {"UTM points",
         UtmPointsFile,
         ReadUtmPoints,
         {{289814.15, 4320978.61, 170.76},
          {289815.40, 4320980.59, 171.02},
          {289790.02, 4320999.97, 169.33},
          {289812.88, 4320975.31, 170.11}},
         true},
        {"LandXML surface", SurfaceFile, ReadSurface, Testing::DesignSurfaceCorners(), false},
    };
}

UUID ReadSource(Source const& source, DesignObjectLookup& lookup)
{
    FactoryParameters params = Request(
        source.write(), source.points_geometry ? AsciiFactory::PointFormat() : LandXMLFactory::Format(), &lookup);
    EXPECT_TRUE(source.read(params)) << source.name;
    return params.ids.isEmpty() ? UUID() : params.ids[0];
}
} // namespace

TEST(ExportRoundTripTest, ReadFilesComeBackOutOfACsvExportWhereTheyWere)
{
    for (Source const& source : Sources())
    {
        SCOPED_TRACE(source.name);
        DesignObjectLookup lookup;
        UUID const scene = ReadSource(source, lookup);
        ASSERT_NE(scene, UUID());
        // The reader keeps the coordinates: only the export is at stake below.
        ExpectSamePoints(source.expected, WorldVertices(lookup.model(scene)), "read");

        std::string const path =
            OutPath(std::string("round_trip_") + (source.points_geometry ? "points" : "surface") + ".csv");
        FactoryParameters out = CsvRequest(path, lookup);
        out.ids.add(scene);
        ASSERT_TRUE(AsciiFactory().writeFile(out));

        DesignObjectLookup back;
        FactoryParameters in = CsvRequest(path, back);
        ASSERT_TRUE(AsciiFactory().readFile(in));
        ASSERT_EQ(in.ids.size(), 1u);
        ExpectSamePoints(source.expected, WorldVertices(back.model(in.ids[0])), "csv");
    }
}

TEST(ExportRoundTripTest, ReadPointsComeBackOutOfACrdExportWhereTheyWere)
{
    for (Source const& source : Sources())
    {
        SCOPED_TRACE(source.name);
        DesignObjectLookup lookup;
        UUID const scene = ReadSource(source, lookup);
        ASSERT_NE(scene, UUID());
        std::string const path =
            OutPath(std::string("round_trip_") + (source.points_geometry ? "points" : "surface") + ".crd");
        FactoryParameters out(File(path.c_str()), CRDFactory::Format(), "default");
        out.lookup = &lookup;
        out.options.units.setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
        out.ids.add(scene);
        ASSERT_TRUE(CRDFactory().writeFile(out));

        Points const read = Testing::ReadCrdPoints(path);
        // The file holds point geometry only: a surface's corners are not points to survey.
        ExpectSamePoints(source.points_geometry ? source.expected : Points(), read, "crd");
    }
}
} // namespace KALTO
