#pragma once
// Coordinates of read and written objects in world terms, shared by the export round-trip tests of the
// formats and of the main window.
#include "Base/Files/File.h"
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "Outside/Database/Tables/TableColumn.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Model.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace KALTO::Testing
{
using WorldPoints = std::vector<std::array<double, 3>>;

/// A small surface far from the origin, as survey programs write it, and its corners.
inline char const* DesignSurfaceXml()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2">
	<Surfaces>
		<Surface name="Design">
			<Definition surfType="TIN">
				<Pnts>
					<P id="1">6399033.512 512044.207 88.415</P>
					<P id="2">6399031.004 512049.931 87.902</P>
					<P id="3">6399036.718 512046.150 89.377</P>
					<P id="4">6399029.250 512041.002 88.001</P>
				</Pnts>
				<Faces>
					<F>1 2 3</F>
					<F>1 4 2</F>
				</Faces>
			</Definition>
		</Surface>
	</Surfaces>
</LandXML>
)";
}

inline std::vector<std::array<double, 3>> DesignSurfaceCorners()
{
    return {{6399033.512, 512044.207, 88.415},
            {6399031.004, 512049.931, 87.902},
            {6399036.718, 512046.150, 89.377},
            {6399029.250, 512041.002, 88.001}};
}

/// Every vertex of the model and its descendants in world terms: the geometry's transform, then the model's.
inline WorldPoints WorldVertices(Model const& root)
{
    WorldPoints points;
    ModelBuffer models;
    models.add(root);
    models.addAll(root.getDescendents(false, false));
    for (Model const& model : models)
    {
        Geometry const geometry = model.getGeometry();
        if (!geometry.isValid() || !geometry.hasVertexProperty(VertexProperty::POSITION))
            continue;
        Matrix<double, 4, 4> const transform = model.getCompleteTransform() * geometry.getTransform();
        TableColumn const& column = geometry.column(VertexProperty::POSITION);
        for (std::uint32_t i = 0; i < geometry.vertexCount(); ++i)
        {
            Vertex<3, double> local;
            for (unsigned c = 0; c < 3; ++c)
                (void)column.get(geometry.vertexOffset() + i, c, local[c]);
            Vertex<3, double> const world = transform * local;
            points.push_back({world[0], world[1], world[2]});
        }
    }
    return points;
}

/// The same points in any order, each component within 1e-6.
inline void ExpectSamePoints(WorldPoints expected, WorldPoints actual, char const* what)
{
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[i][c], expected[i][c], 1e-6) << what << " vertex " << i << " component " << c;
}

/// The points of a coordinate file, read in metres.
inline WorldPoints ReadCrdPoints(std::string const& path)
{
    CRDFactory::CRDInfo info;
    info.coordinate_unit = UnitDefinitions::EastingNorthingElevation(UnitDefinitions::Meters());
    ProgressInfo progress;
    EXPECT_TRUE(CRDFactory::ReadCRD(info, File(path.c_str()), progress));
    WorldPoints points;
    for (CRDPoint const& point : info.points)
        points.push_back({point.position[0], point.position[1], point.position[2]});
    return points;
}
} // namespace KALTO::Testing
