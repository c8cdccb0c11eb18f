// Reads a draw mode and a polygon (two bytes a point: small grid coordinates, with byte values for NaN and
// the infinities) and cleans it as the scene paint engine does, checking the compacting cleaner against the
// walk that erases points one by one, and that the cleaned outline is no longer than the input and has no side
// of length 0 (no equal neighbours, the last point not equal to the first).
#include "KALTO/Painting/ScenePaintPrimitives.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
double Coordinate(std::uint8_t byte)
{
    switch (byte)
    {
    case 255:
        return std::numeric_limits<double>::quiet_NaN();
    case 254:
        return std::numeric_limits<double>::infinity();
    case 253:
        return -std::numeric_limits<double>::infinity();
    default:
        // A small grid makes repeats and straight runs common; some bytes give fractions near the tolerance.
        return byte < 200 ? static_cast<double>(byte % 8) : static_cast<double>(byte % 8) + 1e-6 * (byte % 3);
    }
}

bool SameBits(KALTO::Vector<2, double> const& a, KALTO::Vector<2, double> const& b)
{
    return std::bit_cast<std::uint64_t>(a[0]) == std::bit_cast<std::uint64_t>(b[0]) &&
           std::bit_cast<std::uint64_t>(a[1]) == std::bit_cast<std::uint64_t>(b[1]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    // The draw mode only chooses the geometry type of the outline: the cleaning is the same for all four.
    unsigned const mode = data[0] % 4;
    (void)mode;
    KALTO::ScenePolygonPoints points;
    for (std::size_t i = 1; i + 1 < size; i += 2)
        points.add(KALTO::Vector<2, double>(Coordinate(data[i]), Coordinate(data[i + 1])));
    KALTO::ScenePolygonPoints const compact = KALTO::CleanScenePolygon(points);
    KALTO::ScenePolygonPoints const literal = KALTO::CleanScenePolygonByErasing(points);
    if (compact.size() != literal.size() || compact.size() > points.size())
        std::abort();
    for (std::uint32_t i = 0; i < compact.size(); ++i)
        if (!SameBits(compact[i], literal[i]))
            std::abort();
    // No zero-length side is left, the closing one included.
    for (std::uint32_t i = 0; i + 1 < compact.size(); ++i)
        if (compact[i][0] == compact[i + 1][0] && compact[i][1] == compact[i + 1][1])
            std::abort();
    if (compact.size() >= 2 && compact.first()[0] == compact.last()[0] && compact.first()[1] == compact.last()[1])
        std::abort();
    return 0;
}
