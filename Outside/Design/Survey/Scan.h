#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Vector.h"
#include "Base/Time/TimeSpan.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Survey/Calibration.h"
#include "Outside/Design/Survey/ScanMode.h"

#include <cstdint>

namespace KALTO
{
/// A model of type "scan": a point cloud (its geometry; a "scan_time" vertex column holds each point's
/// seconds from the scan's start) with its mesh child (type "scan_mesh") and its calibration rings
/// (calibration children). The scan settings text is design property 30.
class Scan : public Model
{
  public:
    /// The scanner's calibration: offsets (distances) and angles (angle units), in this order.
    struct ScanCalibration
    {
        double head_offset = 0.0;
        double emitter_offset = 0.0;
        double lens_offset = 0.0;
        double beam_angle = 0.0;
        double head_tilt = 0.0;
        double laser_tilt = 0.0;

        bool operator==(ScanCalibration const&) const = default;
    };

    Scan() noexcept = default;
    Scan(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "scan"; }
    /// The first live child of type "scan_mesh"; empty when there is none.
    [[nodiscard]] Model scanMesh() const;
    void ensureModelFormat() const;
    void updateOlderAngles() const;
    void updateScanProperties(bool stamp) const;
    void updateScanModel(void const* lock) const;

    [[nodiscard]] ScanCalibration getCalibration() const;
    /// Stores the calibration under the write lock keyed by `lock` (null: none) and stamps the scan.
    void setCalibration(ScanCalibration const& calibration, void const* lock) const;
    /// The drift correction applied to the points (roll, pitch, heading); zero when none.
    [[nodiscard]] Vector<3, Angle<double>> angleCalibrationOffset() const;
    void setAngleCalibrationOffset(Vector<3, Angle<double>> const& offset) const;
    /// Calibration child i (live calibrations in order); empty when there is none.
    [[nodiscard]] Calibration calibrationRing(std::uint32_t index) const;
    [[nodiscard]] bool hasCalibrationRing(std::uint32_t index) const;
    [[nodiscard]] ScanMode scanMode() const;
    void setScanMode(ScanMode mode) const;
    /// The time the scan took; zero when unknown.
    [[nodiscard]] TimeSpan scanDuration() const;
    void setScanDuration(TimeSpan const& duration) const;
};
KALTO_RELOCATABLE(Scan);
} // namespace KALTO
