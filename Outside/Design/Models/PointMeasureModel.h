#pragma once
#include "Base/Math/Vector.h"
#include "Base/Text/BitFlag.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Types/GeometryType.h"

namespace KALTO
{
/// A model of type "point_measurement": one measured point, the single vertex of its point geometry (in the
/// model's frame), with a label (its name) and point types (bits of the drawn markers).
class PointMeasureModel : public Model
{
  public:
    PointMeasureModel() noexcept = default;
    /// Turns a valid model into a point measurement when it is not one already.
    PointMeasureModel(Model const& model);

    [[nodiscard]] static String TypeName() { return "point_measurement"; }
    /// The point in world coordinates; NaN without one.
    [[nodiscard]] Vector<3, double> measurementPoint() const;
    /// Stores the world point as the geometry's one vertex and stamps the model.
    void setPoint(Vector<3, double> const& point) const;
    /// The label is the model's name (design property 5).
    void setLabel(String const& label) const;
    [[nodiscard]] String label() const;
    [[nodiscard]] BitFlag pointTypes() const;
    void setPointTypes(BitFlag types) const;
};
KALTO_RELOCATABLE(PointMeasureModel);

/// Reads vertex i of the model's geometry positions into world coordinates (NaN when missing); writes a
/// world point as vertex i (the geometry made with that many vertices when needed).
namespace MeasureGeometry
{
Vector<3, double> ReadWorldVertex(Model const& model, std::uint32_t index);
void WriteWorldVertex(Model const& model, std::uint32_t index, std::uint32_t count, Vector<3, double> const& point,
                      GeometryType type);
} // namespace MeasureGeometry
} // namespace KALTO
