/*
 * Casts fans of rays from a station at the origin against square walls standing across the x axis,
 * and checks hits, distances and the points drawn for them. A fixture builds scene, wall, station
 * and line of sight and points the arguments at its lookup. Each test adjusts the arguments, calls
 * createLineOfSite and reads the results back from the same arguments object. The cases cover
 * distance limits, hidden and deleted walls, transforms, a second thread editing the scene, and
 * the material used for drawing.
 */
#include "Outside/Design/Survey/LineOfSight.h"

#include "Base/Text/TranslatedString.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Design/tests/DrawnMaterial.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;

namespace
{
// Describes a vertex position of three doubles: 24 bytes in all, 8 for each of the 3 parts.
constexpr TypeInfo SightTestDouble3{24, 8, 3, true, false, true};

/// A wall in the plane x = 10 (y and z from -100 to 100) and a station at the origin with a line of sight.
struct SightSite
{
    // The scene is registered first, so the wall and station made below it are known to the
    // lookup. args.lookup must be set, since a cast without a lookup returns 0.
    SightSite()
    {
        lookup.addScene(scene, false);
        wall = addWall(10.0);
        station = StationModel::CreateDefault(scene);
        sight = LineOfSight(station.createChild());
        args.lookup = &lookup;
    }
    /// Where a wall's place is kept: in its points, in its geometry's transform (the points about the
    /// origin, as readers store far-off surveys), or in its model's transform.
    enum class Placed
    {
        InPoints,
        InGeometry,
        InModel
    };
    // Builds a square of two triangles in the plane at x, with that distance stored in the place
    // asked for. All three placings describe the same wall in space.
    Model addWall(double x, Placed placed = Placed::InPoints)
    {
        Model const model = scene.createChild();
        Geometry const geometry = model.createChildGeometry();
        Matrix<double, 4, 4> moved = Matrix<double, 4, 4>::Identity();
        // Row 0 of the last column is the shift along x.
        moved(0, 3) = x;
        if (placed == Placed::InGeometry)
            geometry.setTransform(moved);
        else if (placed == Placed::InModel)
            model.setTransform(moved);
        // Once a transform carries the distance, the points must lie at x = 0. For a wall at 10
        // they would otherwise end up at 20.
        if (placed != Placed::InPoints)
            x = 0.0;
        geometry.setGeometryType(GeometryType::TRIANGLES);
        geometry.setVertexSize(4);
        TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, SightTestDouble3);
        double const corners[4][2] = {{-100.0, -100.0}, {100.0, -100.0}, {100.0, 100.0}, {-100.0, 100.0}};
        // The position column is addressed by table row, so the geometry's four vertices are
        // written from its own offset onward.
        std::uint32_t const first = geometry.vertexOffset();
        for (std::uint32_t v = 0; v < 4; ++v)
        {
            positions.set(first + v, 0u, x);
            positions.set(first + v, 1u, corners[v][0]);
            positions.set(first + v, 2u, corners[v][1]);
        }
        Buffer<std::uint32_t> index;
        // Indices count from the geometry's first vertex, not from the table row. The two
        // triangles share the diagonal from corner 0 to corner 2.
        for (std::uint32_t const i : {0u, 1u, 2u, 0u, 2u, 3u})
            index.add(i);
        geometry.setIndices(index);
        return model;
    }
    /// Rays within 30° of +x, horizontally and vertically.
    void lookAtTheWall()
    {
        // An angle of 5461 for 30° means 65536 units to a full turn. The vertical range is centred
        // on 16384, a quarter turn, which is the level direction.
        args.min_horizontal = -5461;
        args.max_horizontal = 5461;
        args.min_vertical = 16384 - 5461;
        args.max_vertical = 16384 + 5461;
        // 7 by 5 gives 35 rays. Both counts are odd, so one ray runs straight along +x; it has
        // index 17 whichever direction is counted first (2 * 7 + 3 or 3 * 5 + 2).
        args.horizontal_count = 7;
        args.vertical_count = 5;
    }
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    Model wall;
    StationModel station;
    LineOfSight sight;
    LineOfSightArgs args;
};
} // namespace

TEST(DesignLineOfSightTest, RaysTowardAWallHitItsPlaneWithinTheDistanceRange)
{
    SightSite site;
    EXPECT_TRUE(site.sight.isOfType("line_of_sight"));
    site.lookAtTheWall();
    // The return value is the number of rays that hit. At 30° both ways a ray meets the plane less
    // than 7 units off the axis, far inside the wall's 100.
    EXPECT_EQ(site.sight.createLineOfSite(site.args), 35u);
    ASSERT_EQ(site.args.hits.size(), 35u);
    for (std::uint32_t i = 0; i < 35; ++i)
    {
        ASSERT_EQ(site.args.hits[i], 1u) << i;
        EXPECT_NEAR(site.args.hit_points[i][0], 10.0, 1e-9);
        EXPECT_GE(site.args.hit_distances[i], 10.0 - 1e-9);
    }
    EXPECT_NEAR(site.args.hit_distances[17], 10.0, 1e-9); // the middle ray meets the wall square on
    Geometry const shown = site.sight.getGeometry();
    ASSERT_TRUE(shown.isValid());
    EXPECT_EQ(shown.getGeometryType(), GeometryType::POINTS);
    EXPECT_EQ(shown.vertexCount(), 35u);

    // The inputs are kept with the line of sight.
    LineOfSightArgs const stored = site.sight.currentArgs();
    EXPECT_EQ(stored.min_horizontal, -5461);
    EXPECT_EQ(stored.vertical_count, 5u);
    // Only the inputs come back from storage; results and the lookup pointer do not.
    EXPECT_TRUE(stored.hits.isEmpty());
    EXPECT_EQ(stored.lookup, nullptr);

    // The wall is at least 10 away, so a limit of 5 turns every ray into a miss. The result
    // buffers keep one entry per ray, with hit 0 and distance NaN, and the drawn points of the
    // earlier run are removed.
    site.args.max_distance = 5.0;
    EXPECT_EQ(site.sight.createLineOfSite(site.args), 0u);
    for (std::uint32_t i = 0; i < site.args.hits.size(); ++i)
    {
        EXPECT_EQ(site.args.hits[i], 0u);
        EXPECT_TRUE(std::isnan(site.args.hit_distances[i]));
    }
    EXPECT_EQ(site.sight.getGeometry().vertexCount(), 0u);
}

TEST(DesignLineOfSightTest, TheWholeSphereSeesOnlyTheWallAndHiddenGeometryIsLeftOut)
{
    SightSite site;
    std::uint32_t const hits = site.sight.createLineOfSite(site.args); // 91 × 91 over the whole sphere
    EXPECT_EQ(site.args.hits.size(), 91u * 91u);
    EXPECT_GT(hits, 0u);
    for (std::uint32_t i = 0; i < site.args.hits.size(); ++i)
    {
        // Rays pointing away from the wall miss it, so hit points are checked only where a hit is
        // recorded.
        if (site.args.hits[i] != 0)
        {
            EXPECT_NEAR(site.args.hit_points[i][0], 10.0, 1e-9);
        }
    }

    // A nearer wall that is hidden is not seen; shown, it hides the far one.
    Model const near = site.addWall(4.0);
    near.updateVisible(false);
    site.lookAtTheWall();
    site.sight.createLineOfSite(site.args);
    EXPECT_NEAR(site.args.hit_points[17][0], 10.0, 1e-9);
    near.updateVisible(true);
    site.sight.createLineOfSite(site.args);
    EXPECT_NEAR(site.args.hit_points[17][0], 4.0, 1e-9);
    // The near wall is met between 4 and about 5.4 away, short of the minimum, so the rays go on
    // to the wall at 10.
    site.args.min_distance = 6.0; // hits before the range are passed through
    site.sight.createLineOfSite(site.args);
    EXPECT_NEAR(site.args.hit_points[17][0], 10.0, 1e-9);

    // Moving empties the source's results, while the target takes over the hits, the lookup
    // pointer and the limits.
    LineOfSightArgs moved(std::move(site.args));
    EXPECT_EQ(moved.hits.size(), 35u);
    EXPECT_TRUE(site.args.hits.isEmpty());
    EXPECT_EQ(moved.lookup, &site.lookup);
    EXPECT_DOUBLE_EQ(moved.min_distance, 6.0);

    LineOfSightArgs orphan;
    EXPECT_EQ(site.sight.createLineOfSite(orphan), 0u); // no lookup: nothing cast
}

// One thread adds and deletes a wall at x = 6 while the other casts. The permanent wall at 10
// stands behind it, so every ray must hit one or the other.
TEST(DesignLineOfSightTest, GeometriesDeletedWhileCastingAreSkipped)
{
    SightSite site;
    site.lookAtTheWall();
    std::atomic<bool> done{false};
    std::thread editor(
        [&]
        {
            for (int round = 0; round < 20 && !done.load(); ++round)
            {
                // The write lock is held until the wall has both points and indices, so nobody
                // reading under the lock meets it half built. It is released when the lambda
                // returns, before the deletion.
                Model const extra = [&]
                {
                    WLock const guard = site.lookup.writeLock();
                    return site.addWall(6.0);
                }();
                site.lookup.deleteObject(extra.uuid());
            }
        });
    for (int run = 0; run < 5; ++run)
    {
        site.sight.createLineOfSite(site.args);
        for (std::uint32_t i = 0; i < site.args.hits.size(); ++i)
        {
            ASSERT_EQ(site.args.hits[i], 1u);
            double const x = site.args.hit_points[i][0];
            // Either distance is right, depending on whether the extra wall existed when the ray
            // was cast.
            EXPECT_TRUE(std::fabs(x - 10.0) < 1e-9 || std::fabs(x - 6.0) < 1e-9);
        }
    }
    done = true;
    // The editor uses the site by reference, so it must finish before the site is destroyed.
    editor.join();
}

// The wall is met where it is drawn, whichever transform carries its place.
TEST(DesignLineOfSightTest, ASurfaceIsMetWhereItsTransformsPlaceIt)
{
    struct Case
    {
        char const* name;
        SightSite::Placed placed;
    };
    for (Case const& c :
         {Case{"points", SightSite::Placed::InPoints}, Case{"geometry transform", SightSite::Placed::InGeometry},
          Case{"model transform", SightSite::Placed::InModel}})
    {
        SCOPED_TRACE(c.name);
        SightSite site;
        // The fixture's own wall also stands at x = 10 and would produce the expected hits by
        // itself, so it has to go before the wall under test is added.
        site.lookup.deleteObject(site.wall.uuid());
        site.addWall(10.0, c.placed);
        site.lookAtTheWall();
        ASSERT_EQ(site.sight.createLineOfSite(site.args), 35u);
        for (std::uint32_t i = 0; i < 35; ++i)
            EXPECT_NEAR(site.args.hit_points[i][0], 10.0, 1e-9) << i;
        EXPECT_NEAR(site.args.hit_distances[17], 10.0, 1e-9);
    }
}

// A calculated line of sight is drawn: its hits through a material of its own, made once.
TEST(DesignLineOfSightTest, ACalculatedLineOfSightIsDrawnThroughAMaterialOfItsOwn)
{
    SightSite site;
    site.lookAtTheWall();
    ASSERT_EQ(site.sight.createLineOfSite(site.args), 35u);
    Material const drawn = DesignTest::DrawnMaterial(site.lookup, site.sight);
    ASSERT_TRUE(drawn.isValid());
    EXPECT_EQ(drawn.getParent(), site.sight);
    EXPECT_EQ(site.sight.shownGeometry().vertexCount(), 35u);
    // A second calculation must find the material of the first: the handle stays equal and the
    // line of sight still has just one material below it.
    EXPECT_EQ(site.sight.createLineOfSite(site.args), 35u);
    EXPECT_EQ(DesignTest::DrawnMaterial(site.lookup, site.sight), drawn);
    EXPECT_EQ(site.sight.getMaterialDescendents(false).size(), 1u);
}
