#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Models/PointMeasureModel.h"

namespace KALTO
{
/// A model of type "distance_measurement": a two-vertex line (start, end) with a point measurement child at
/// each end.
class DistanceMeasureModel : public Model
{
  public:
    DistanceMeasureModel() noexcept = default;
    /// Turns a valid model into a distance measurement when it is not one already.
    DistanceMeasureModel(Model const& model);

    [[nodiscard]] static String TypeName() { return "distance_measurement"; }
    /// Start and end in world coordinates (NaN where missing); always two entries.
    [[nodiscard]] Buffer<Vector<3, double>> measurementLine() const;
    /// Stores the line and moves the two end-point children (made on first use) to its ends.
    void setLine(Vector<3, double> const& start, Vector<3, double> const& end) const;
};
KALTO_RELOCATABLE(DistanceMeasureModel);
} // namespace KALTO
