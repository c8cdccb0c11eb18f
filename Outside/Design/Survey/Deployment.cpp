#include "Outside/Design/Survey/Deployment.h"

#include "Base/Time/Time.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Survey/SurveyCells.h"

namespace KALTO
{
std::uint32_t Deployment::recordCount() const
{
    Geometry const geometry = getGeometry();
    if (!geometry.isValid() || !geometry.hasVertexProperty(String("readings")))
        return 0;
    return geometry.vertexCount();
}

bool Deployment::isPlanned() const
{
    bool planned = false;
    if (isValid())
        record()->readCell(SurveyCells::planned_cell, planned);
    return planned;
}

void Deployment::setPlanned(bool planned) const
{
    if (isValid())
        record()->writeCell(SurveyCells::planned_cell, planned);
}

StationModel Deployment::getStation() const
{
    for (Model above = getParent(); above.isValid(); above = above.getParent())
    {
        if (above.isOfType(StationModel::TypeName()))
            return StationModel(above);
    }
    return StationModel();
}

void Deployment::ensureModelFormat(std::uint64_t) const {}

void Deployment::updateIconFromReadings() const {}

void Deployment::SetupMaterialToLayerDefaults(Material& material)
{
    if (!material.isValid())
        return;
    material.setShadingModel(1);
    material.record()->writeCell(Material::PropertyCell(Material::TWO_SIDED), false);
    material.record()->writeCell(Material::PropertyCell(Material::WIREFRAME), false);
    material.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
