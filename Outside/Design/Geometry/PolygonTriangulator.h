#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"

#include <cstdint>

namespace KALTO
{
/// Fills plane outlines with triangles by ear clipping. An outline is a list of point indices holding one or
/// more rings, each ended by the break value 0xFFFFFFFF (the last may end without one). A ring closes on its
/// own: an index repeating the first at its end, repeated points and points with a NaN or infinite coordinate
/// are dropped, and a ring left with less than three points or no area is ignored.
///
/// Rings turning the same way as the ring of largest area bound filled regions; rings turning the other way
/// are holes of the smallest such ring that contains them (a hole inside no ring is filled as a region of its
/// own). Every triangle turns the way its region's ring turns, and names the points by their indices, so the
/// caller's vertex numbering stays. Triangles never cover a hole, and for simple rings (no ring crossing
/// itself or another) they cover each region exactly once. Crossing rings still end: what cannot be clipped
/// cleanly is clipped as it comes.
///
/// Cost: about quadratic in the points of one region (with its holes); nothing is kept between calls.
class PolygonTriangulator
{
  public:
    static constexpr std::uint32_t ring_break = 0xFFFFFFFFu;

    /// Triangles (three indices each) filling the rings over points in the plane. Indices at or past the
    /// point count are skipped as if their points were NaN.
    [[nodiscard]] static Buffer<std::uint32_t> Triangulate(Buffer<Vector<2, double>> const& points,
                                                           Buffer<std::uint32_t> const& outline);
    /// The same for points in space: the rings are laid into the plane across the dominant axis of their
    /// normal (all points are taken to lie in one plane). Collinear rings give nothing.
    [[nodiscard]] static Buffer<std::uint32_t> Triangulate(Buffer<Vector<3, double>> const& points,
                                                           Buffer<std::uint32_t> const& outline);
    /// Triangles fanning each ring from its first point (for convex rings): n - 2 triangles for a ring of n
    /// distinct indices, in the ring's order. Only repeated indices are dropped: the positions are not read.
    [[nodiscard]] static Buffer<std::uint32_t> Fan(Buffer<std::uint32_t> const& outline);
};
} // namespace KALTO
