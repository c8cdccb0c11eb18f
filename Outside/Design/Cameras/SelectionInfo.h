#pragma once
#include "Base/Math/Vector.h"
#include "Base/Text/UUID.h"

namespace KALTO
{
/// What a camera's pointer points at: the nearest model (the unset id: none) and the world point under the
/// pointer (NaN: none). Infos compare equal field by field, NaN equal to NaN.
class SelectionInfo
{
  public:
    SelectionInfo() = default;
    SelectionInfo(UUID const& model, Vector<3, double> const& location) : m_model(model), m_location(location) {}

    [[nodiscard]] UUID nearestModel() const noexcept { return m_model; }
    [[nodiscard]] Vector<3, double> nearestWorldLocation() const noexcept { return m_location; }

    bool operator==(SelectionInfo const& other) const noexcept;

  private:
    UUID m_model;
    Vector<3, double> m_location = Vector<3, double>::Filled(__builtin_nan(""));
};
} // namespace KALTO
