#pragma once
#include "Base/Math/Vector.h"
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
/// The prism offsets of a station or deployment: up to SurveyCells::prism_count locations and the index of
/// the active one.
class LocationOperations
{
  public:
    explicit LocationOperations(Model const& model) : m_model(model) {}

    /// The active prism's offset; NaN in every component without an active prism or its location.
    [[nodiscard]] Vector<3, double> activePrismOffset() const;
    [[nodiscard]] Vector<3, double> prismLocation(std::uint32_t index) const;
    /// Stores the offset of prism index (ignored from prism_count on); with stamp, the model is stamped.
    void setPrismLocation(std::uint32_t index, Vector<3, double> const& offset, bool stamp) const;
    [[nodiscard]] std::int32_t activePrismIndex() const;
    /// A negative index leaves no prism active.
    void setActivePrismIndex(std::int32_t index) const;

  private:
    Model m_model;
};
} // namespace KALTO
