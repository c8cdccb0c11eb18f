/*
 * Keeps a scan's settings in numbered record cells and finds its mesh and calibration rings among
 * its child models. The settings getters start from a default and read the record when the scan is
 * valid, so an empty scan gives zeros; the setters do nothing on one. Calibration and angle offset
 * each fill a run of consecutive cells, so their element order is part of the stored form.
 */
#include "Outside/Design/Survey/Scan.h"

#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Outside/Design/Survey/SurveyCells.h"

namespace KALTO
{
Model Scan::scanMesh() const
{
    ModelBuffer const meshes = getChildrenByType("scan_mesh");
    return meshes.isEmpty() ? Model() : meshes[0];
}

void Scan::ensureModelFormat() const {}

void Scan::updateOlderAngles() const {}

void Scan::updateScanProperties(bool) const {}

void Scan::updateScanModel(void const*) const {}

Scan::ScanCalibration Scan::getCalibration() const
{
    ScanCalibration calibration;
    if (!isValid())
        return calibration;
    // Entry i belongs to cell 585 + i, so lens_offset (i = 2) is read from cell 587.
    // setCalibration lists the fields in the same order; changing one list alone would mix up
    // stored values.
    double* const fields[] = {&calibration.head_offset, &calibration.emitter_offset, &calibration.lens_offset,
                              &calibration.beam_angle,  &calibration.head_tilt,      &calibration.laser_tilt};
    for (unsigned i = 0; i < 6; ++i)
        record()->readCell(SurveyCells::scan_calibration_cell + i, *fields[i]);
    return calibration;
}

void Scan::setCalibration(ScanCalibration const& calibration, void const* lock) const
{
    if (!isValid())
        return;
    // One guard spans the six writes and the stamp.
    WLock const guard(lock);
    double const fields[] = {calibration.head_offset, calibration.emitter_offset, calibration.lens_offset,
                             calibration.beam_angle,  calibration.head_tilt,      calibration.laser_tilt};
    for (unsigned i = 0; i < 6; ++i)
        record()->writeCell(SurveyCells::scan_calibration_cell + i, fields[i]);
    updateModifiedTime(Time::SystemTime());
}

Vector<3, Angle<double>> Scan::angleCalibrationOffset() const
{
    Vector<3, Angle<double>> offset;
    for (unsigned c = 0; c < 3; ++c)
    {
        double units = 0.0;
        if (isValid())
            record()->readCell(SurveyCells::scan_angle_offset_cell + c, units);
        offset[c] = Angle<double>(units);
    }
    return offset;
}

void Scan::setAngleCalibrationOffset(Vector<3, Angle<double>> const& offset) const
{
    if (!isValid())
        return;
    for (unsigned c = 0; c < 3; ++c)
        record()->writeCell(SurveyCells::scan_angle_offset_cell + c, offset[c].value());
}

Calibration Scan::calibrationRing(std::uint32_t index) const
{
    ModelBuffer const rings = getChildrenByType(Calibration::TypeName());
    // The index is a position in the list of rings, not a stored number; one past the end gives an
    // empty ring.
    return index < rings.size() ? Calibration(rings[index]) : Calibration();
}

bool Scan::hasCalibrationRing(std::uint32_t index) const
{
    return index < getChildrenByType(Calibration::TypeName()).size();
}

ScanMode Scan::scanMode() const
{
    std::uint8_t mode = 0;
    if (isValid())
        record()->readCell(SurveyCells::scan_mode_cell, mode);
    // The number is not checked against the enum, so a stored 7 comes back as ScanMode(7).
    return ScanMode(mode);
}

void Scan::setScanMode(ScanMode mode) const
{
    if (isValid())
        record()->writeCell(SurveyCells::scan_mode_cell, static_cast<std::uint8_t>(mode));
}

TimeSpan Scan::scanDuration() const
{
    std::int64_t nanoseconds = 0;
    if (isValid())
        record()->readCell(SurveyCells::scan_duration_cell, nanoseconds);
    TimeSpan span;
    // The cell counts nanoseconds: a scan of two seconds is held as 2000000000.
    span.duration = nanoseconds;
    return span;
}

void Scan::setScanDuration(TimeSpan const& duration) const
{
    if (isValid())
        record()->writeCell(SurveyCells::scan_duration_cell, duration.duration);
}
} // namespace KALTO
