#include "Outside/Design/Survey/Scan.h"

namespace KALTO
{
Model Scan::scanMesh() const
{
    ModelBuffer const meshes = getChildrenByType("scan_mesh");
    return meshes.isEmpty() ? Model() : meshes[0];
}

void Scan::ensureModelFormat() const {}

void Scan::updateOlderAngles() const {}

void Scan::updateScanProperties(bool) const {}

void Scan::updateScanModel(void const*) const {}
} // namespace KALTO
