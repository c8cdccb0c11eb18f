#pragma once
#include "Outside/Design/Objects/Model.h"

#include <cstdint>

namespace KALTO
{
/// How a station or deployment is oriented: the azimuth type, chosen by the operations' mode.
class OrientationOperations
{
  public:
    OrientationOperations(std::uint32_t mode, Model const& model) : m_mode(mode), m_model(model) {}

    /// Sets the model's azimuth type to the mode when it differs, and stamps the model then.
    void autoUpdateAzimuthType() const;
    [[nodiscard]] std::uint32_t azimuthType() const;

  private:
    std::uint32_t m_mode;
    Model m_model;
};
} // namespace KALTO
