#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// A model of type "calibration": an alignment target of a scan (its calibration rings are calibrations
/// below the scan), oriented through OrientationOperations like a station.
class Calibration : public Model
{
  public:
    Calibration() noexcept = default;
    /// Turns a valid model into a calibration when it is not one already.
    Calibration(Model const& model);

    [[nodiscard]] static String TypeName() { return "calibration"; }
};
KALTO_RELOCATABLE(Calibration);
} // namespace KALTO
