#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Outside/Design/Models/PointMeasureModel.h"

namespace KALTO
{
/// A model of type "angle_measurement": three vertices, the angle measured at the second between the
/// directions to the first and to the third.
class AngleMeasureModel : public Model
{
  public:
    AngleMeasureModel() noexcept = default;
    /// Turns a valid model into an angle measurement when it is not one already.
    AngleMeasureModel(Model const& model);

    [[nodiscard]] static String TypeName() { return "angle_measurement"; }
    /// The angle at the second vertex, in angle units (0 to 32768); NaN without three distinct points.
    [[nodiscard]] double measurementAngle() const;
    /// The three points in world coordinates (NaN where missing).
    [[nodiscard]] Buffer<Vector<3, double>> measurementPoints() const;
    void setPoints(Vector<3, double> const& first, Vector<3, double> const& corner,
                   Vector<3, double> const& last) const;
};
KALTO_RELOCATABLE(AngleMeasureModel);
} // namespace KALTO
