#pragma once
#include "Outside/Design/Objects/Model.h"

namespace KALTO
{
/// A model of type "scan": a point cloud with its mesh child (type "scan_mesh"). The scan settings text is
/// design property 30. Angles and scan properties are kept by the scanner modules, not here: the update calls
/// change nothing.
class Scan : public Model
{
  public:
    Scan() noexcept = default;
    Scan(Model const& model) : Model(model) {}

    [[nodiscard]] static String TypeName() { return "scan"; }
    /// The first live child of type "scan_mesh"; empty when there is none.
    [[nodiscard]] Model scanMesh() const;
    void ensureModelFormat() const;
    void updateOlderAngles() const;
    void updateScanProperties(bool stamp) const;
    void updateScanModel(void const* lock) const;
};
KALTO_RELOCATABLE(Scan);
} // namespace KALTO
