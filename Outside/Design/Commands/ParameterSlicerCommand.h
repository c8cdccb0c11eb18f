#pragma once
#include "Base/Math/Bounds.h"
#include "Outside/Design/Commands/DesignCommand.h"
#include "Outside/Design/Parameters/DesignParameter.h"

namespace KALTO
{
/// Draws the iso-lines of a per-vertex parameter over the meshes below the targets: one polyline model per
/// connected line at every level from the range's minimum in steps of the spacing up to its maximum, as
/// children of a new "parameter_slices" model of each target. Undo deletes what the run made.
///
/// A spacing that is NaN, not positive or gives more than MaxLevels levels, or a range with a non-finite end,
/// changes nothing and throws "Geometry Error".
class ParameterSlicerCommand : public DesignCommand
{
  public:
    static constexpr std::uint32_t MaxLevels = 10000;

    ParameterSlicerCommand(Bounds<1, double> const& range, double spacing, DesignParameter const& parameter);

    void execute(DesignObjectLookup* lookup) override;
    [[nodiscard]] TranslatedString name() const override;

    [[nodiscard]] static String TypeName() { return "parameter_slices"; }

  private:
    Bounds<1, double> m_range;
    double m_spacing;
    DesignParameter m_parameter;
    Buffer<UUID> m_made;
};
} // namespace KALTO
