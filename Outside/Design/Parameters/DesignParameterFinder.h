#pragma once
#include "Base/Containers/Buffer.h"
#include "Outside/Design/Iteration/ModelIterator.h"
#include "Outside/Design/Parameters/DesignParameter.h"

namespace KALTO
{
/// Finds the value channels the geometries of model trees hold: after parseAll, parameters() has one
/// parameter per component of each built-in vertex property present (vertex colours as the one parameter
/// "color.X") and one per named vertex column, in first-seen order without repeats.
class DesignParameterFinder : public ModelIterator
{
  public:
    [[nodiscard]] Buffer<DesignParameter> const& parameters() const noexcept { return m_parameters; }

  protected:
    ParseResult parseModel(Model const& model) override;

  private:
    void add(DesignParameter const& parameter);

    Buffer<DesignParameter> m_parameters;
};
} // namespace KALTO
