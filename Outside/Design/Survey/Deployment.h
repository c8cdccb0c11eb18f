#pragma once
#include "Outside/Design/Objects/Model.h"
#include "Outside/Design/Survey/StationModel.h"

#include <cstdint>

namespace KALTO
{
class Material;

/// A model of type "deployment": an instrument set up at a station, whose readings are the rows of the
/// "readings" vertex column of its geometry.
class Deployment : public Model
{
  public:
    Deployment() noexcept = default;
    Deployment(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "deployment"; }
    /// The rows of the readings column; 0 without one.
    [[nodiscard]] std::uint32_t recordCount() const;
    [[nodiscard]] bool isPlanned() const;
    void setPlanned(bool planned) const;
    /// The nearest ancestor of type "station"; empty when there is none.
    [[nodiscard]] StationModel getStation() const;
    /// Brings a deployment written by the program of that version to the current model: its state is
    /// current in every version this library reads, so nothing changes.
    void ensureModelFormat(std::uint64_t version) const;
    /// The icon follows the readings only where they are drawn: nothing to change here.
    void updateIconFromReadings() const;
    /// A layer material as deployments draw it: shading model 1, one-sided, not wireframe; stamped.
    static void SetupMaterialToLayerDefaults(Material& material);
};
KALTO_RELOCATABLE(Deployment);
} // namespace KALTO
