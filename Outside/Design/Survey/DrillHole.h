#pragma once
#include "Outside/Design/Survey/StationModel.h"

namespace KALTO
{
/// A drill hole of a pattern: a station (type "station") with a hole number, under a pattern row.
class DrillHole : public StationModel
{
  public:
    DrillHole() noexcept = default;
    DrillHole(Model const& model) : StationModel(model) {}
    /// A station that has a hole number.
    [[nodiscard]] bool isDrillHole() const { return isOfType(TypeName()) && getHoleNumber() != no_hole; }
};
KALTO_RELOCATABLE(DrillHole);
} // namespace KALTO
