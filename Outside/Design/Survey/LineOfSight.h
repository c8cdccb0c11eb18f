#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vertex.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
class DesignObjectLookup;
class InfoPipe;

/// The inputs and results of a line of sight. Angles are integer angle units (65536 to the full turn):
/// horizontal angles counter-clockwise from +x, vertical ones from straight up (0) to straight down (32768).
/// Moving copies the inputs, the lookup and the log, and swaps the three result buffers.
struct LineOfSightArgs
{
    /// The viewpoint's offset from the station, in the station's frame.
    Vertex<3, double> offset{0.0, 0.0, 0.0};
    double min_distance = 0.0;
    double max_distance = 500.0;
    std::int32_t min_horizontal = 0;
    std::int32_t min_vertical = 0;
    std::int32_t max_horizontal = 65536;
    std::int32_t max_vertical = 32768;
    /// The rays cast: horizontal_count × vertical_count, spread evenly over the angle limits.
    std::uint32_t horizontal_count = 91;
    std::uint32_t vertical_count = 91;
    /// Per ray (vertical index × horizontal_count + horizontal index): the world hit point (NaN without a
    /// hit), its distance from the viewpoint (NaN without a hit) and whether it hit (1) or not (0).
    Buffer<Vertex<3, double>> hit_points;
    Buffer<double> hit_distances;
    Buffer<std::uint8_t> hits;
    DesignObjectLookup* lookup = nullptr;
    /// Where the calculation's messages go; none when null.
    InfoPipe* log = nullptr;

    LineOfSightArgs() = default;
    LineOfSightArgs(LineOfSightArgs const&) = default;
    LineOfSightArgs& operator=(LineOfSightArgs const&) = default;
    LineOfSightArgs(LineOfSightArgs&& other) noexcept { *this = std::move(other); }
    LineOfSightArgs& operator=(LineOfSightArgs&& other) noexcept;
};

/// A model of type "line_of_sight", a child of a station: the points of the scene seen from the station.
/// Its point geometry holds the hits of the last calculation, in its own frame, drawn through a material of its
/// own; its cells keep the inputs.
class LineOfSight : public Model
{
  public:
    LineOfSight() noexcept = default;
    /// Turns a valid model into a line of sight when it is not one already.
    LineOfSight(Model const& model);

    [[nodiscard]] static String TypeName() { return "line_of_sight"; }

    /// Casts the rays from the viewpoint (the parent station's origin plus the offset) against the visible
    /// triangles of the lookup's scenes, other than its own, keeping for each ray the nearest hit within the
    /// distance range; fills the buffers, stores the inputs and the hits (the write lock held), and stamps
    /// the model. The scene is read under the read lock one geometry at a time: a geometry deleted meanwhile
    /// is left out. Without a lookup or a valid model nothing is cast and the log is told. Returns the
    /// number of hits.
    std::uint32_t createLineOfSite(LineOfSightArgs& args) const;
    /// The stored inputs (the defaults when never calculated), with empty buffers, no lookup and no log.
    [[nodiscard]] LineOfSightArgs currentArgs() const;
};
KALTO_RELOCATABLE(LineOfSight);
} // namespace KALTO
