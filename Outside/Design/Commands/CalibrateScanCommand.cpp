// The drift correction of scans, posted through ManagedDesignCommand::CalibrateScan.
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Survey/Scan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace KALTO
{
namespace
{
/// The rows of a numeric vector column, three components each.
std::vector<double> ReadScanVectors(Geometry const& geometry, VertexProperty property)
{
    std::vector<double> values;
    if (!geometry.hasVertexProperty(property))
        return values;
    TableColumn const& column = geometry.column(property);
    std::uint32_t const first = geometry.vertexOffset();
    // The size test comes first because the unsigned subtraction would wrap for an offset past the
    // column's end. With 10 column rows, offset 4 and 8 vertices, min(6, 8) reads 6 rows.
    std::uint32_t const rows = column.size() > first ? std::min(column.size() - first, geometry.vertexCount()) : 0u;
    values.assign(std::size_t(rows) * 3, 0.0);
    for (std::uint32_t v = 0; v < rows; ++v)
        for (std::uint32_t c = 0; c < 3; ++c)
            column.get(first + v, c, values[std::size_t(v) * 3 + c]);
    return values;
}

void WriteScanVectors(Geometry const& geometry, VertexProperty property, std::vector<double> const& values)
{
    // Empty values mean the column was absent or had no rows when read, so there is nothing to put
    // back.
    if (values.empty() || !geometry.hasVertexProperty(property))
        return;
    TableColumn& column = geometry.column(property);
    std::uint32_t const rows = std::uint32_t(values.size() / 3);
    std::uint32_t const first = geometry.vertexOffset();
    for (std::uint32_t v = 0; v < rows && first + v < column.size(); ++v)
        for (std::uint32_t c = 0; c < 3; ++c)
            column.set(first + v, c, values[std::size_t(v) * 3 + c]);
}

/// The share of the turn a point gets at `fraction` of the scan.
double ScanDriftShare(double fraction, InterpolationValues interpolation)
{
    // Must precede the clamp, which would pass NaN through; a point without a usable time gets the
    // full turn.
    if (!std::isfinite(fraction))
        return 1.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    switch (interpolation)
    {
    case InterpolationValues::NEAREST_NEIGHBOR:
        return fraction < 0.5 ? 0.0 : 1.0;
    case InterpolationValues::BICUBIC:
        // Eases in and out with zero slope at both ends: 0.25 gives 0.0625 * 2.5 = 0.15625, while
        // 0.5 stays 0.5.
        return fraction * fraction * (3.0 - 2.0 * fraction);
    default:
        return fraction;
    }
}

// Turns scans about the z axis and shifts their heading offset to match. The first execute
// computes the states before and after for each valid target; every execute then writes one of the
// two, chosen by is_undo.
class CalibrateScanCommand : public DesignCommand
{
  public:
    CalibrateScanCommand(Angle<double> angle, bool relative, InterpolationValues interpolation)
        : m_angle(angle), m_relative(relative), m_interpolation(interpolation)
    {
    }

    void execute(DesignObjectLookup* lookup) override
    {
        if (lookup == nullptr)
            return;
        // Held to the end of execute, so the snapshot and the writes happen under the same lock.
        WLock const guard = lookup->writeLock();
        // Computed only once: on a redo the stored results are written again, so rotations never
        // accumulate and undo restores the exact old values instead of rotating back with rounding
        // errors.
        if (!m_ran)
        {
            for (UUID const& id : target_ids)
            {
                Scan const scan(lookup->model(id, false));
                if (scan.isValid())
                    m_kept.push_back(compute(scan));
            }
            m_ran = true;
        }
        Time const now = Time::SystemTime();
        for (Kept const& kept : m_kept)
        {
            bool const back = is_undo;
            kept.scan.setAngleCalibrationOffset(back ? kept.offset_before : kept.offset_after);
            if (kept.geometry.isValid())
            {
                WriteScanVectors(kept.geometry, VertexProperty::POSITION,
                                 back ? kept.positions_before : kept.positions_after);
                WriteScanVectors(kept.geometry, VertexProperty::NORMAL,
                                 back ? kept.normals_before : kept.normals_after);
                // The positions have just changed, so bounds derived from the old ones no longer
                // hold.
                kept.geometry.invalidateBounds();
                kept.geometry.updateModifiedTime(now);
            }
            kept.scan.updateModifiedTime(now);
        }
    }

    [[nodiscard]] TranslatedString name() const override { return TranslatedString("Calibrate Scan"); }

  private:
    // One scan's snapshot. The vectors hold x, y, z per vertex in a flat row, starting at the
    // geometry's vertex offset, and stay empty where the column is missing.
    struct Kept
    {
        Scan scan;
        Geometry geometry;
        Vector<3, Angle<double>> offset_before;
        Vector<3, Angle<double>> offset_after;
        std::vector<double> positions_before, positions_after;
        std::vector<double> normals_before, normals_after;
    };

    Kept compute(Scan const& scan) const
    {
        Kept kept;
        kept.scan = scan;
        kept.offset_before = scan.angleCalibrationOffset();
        kept.offset_after = kept.offset_before;
        double const old_heading = kept.offset_before[2].value();
        // With an old heading of 1000 and an angle of 500, relative gives 1500 and a turn of 500
        // units; absolute gives 500 and a turn of -500.
        double const new_heading = m_relative ? old_heading + m_angle.value() : m_angle.value();
        kept.offset_after[2] = Angle<double>(new_heading);
        // Angle values count 65536 to the full circle, so 32768 units are pi radians; a turn of
        // 16384 becomes pi / 2.
        double const turn = (new_heading - old_heading) * std::numbers::pi / 32768.0;
        kept.geometry = scan.getGeometry();
        // Without geometry only the calibration offset changes; execute skips the vertex columns
        // for such an entry.
        if (!kept.geometry.isValid())
            return kept;
        kept.positions_before = ReadScanVectors(kept.geometry, VertexProperty::POSITION);
        kept.normals_before = ReadScanVectors(kept.geometry, VertexProperty::NORMAL);
        double const duration = scan.scanDuration().seconds();
        // The duration test keeps the division below from dividing by zero. An untimed scan turns
        // rigidly, each point by the full angle.
        bool const timed = kept.geometry.hasVertexProperty(String("scan_time")) && duration > 0;
        TableColumn const* const times = timed ? &kept.geometry.column(String("scan_time")) : nullptr;
        auto rotate = [&](std::vector<double> const& in)
        {
            std::vector<double> out(in);
            for (std::size_t v = 0; v < in.size() / 3; ++v)
            {
                double share = 1.0;
                if (times != nullptr)
                {
                    // Starts as NaN so that a row whose time is not filled in ends up with share
                    // 1.0 rather than a stale number.
                    double seconds = std::numeric_limits<double>::quiet_NaN();
                    times->get(kept.geometry.vertexOffset() + std::uint32_t(v), seconds);
                    share = ScanDriftShare(seconds / duration, m_interpolation);
                }
                // The turn grows over the scan: with linear interpolation, a point at 2 s of 8 s
                // gets a quarter of it, and one at the end all of it.
                double const a = turn * share, c = std::cos(a), s = std::sin(a);
                double const x = in[v * 3], y = in[v * 3 + 1];
                // Reads from the input copy, since y still needs the old x. The z component keeps
                // the value copied into out. For a = pi / 2, (1, 0) goes to (0, 1).
                out[v * 3] = x * c - y * s;
                out[v * 3 + 1] = x * s + y * c;
            }
            return out;
        };
        kept.positions_after = rotate(kept.positions_before);
        // Normals use the same per-vertex share as the positions, so they keep their angle to the
        // turned points.
        kept.normals_after = rotate(kept.normals_before);
        return kept;
    }

    Angle<double> m_angle;
    bool m_relative;
    InterpolationValues m_interpolation;
    std::vector<Kept> m_kept;
    bool m_ran = false;
};
} // namespace

DynamicPointer<DesignCommand> ManagedDesignCommand::CalibrateScan(Angle<double> angle, bool relative,
                                                                  InterpolationValues interpolation)
{
    return DynamicPointer<DesignCommand>(new CalibrateScanCommand(angle, relative, interpolation));
}
} // namespace KALTO
