#include "Outside/Design/Survey/OrientationOperations.h"

#include "Base/Time/Time.h"
#include "Outside/Design/Survey/SurveyCells.h"

namespace KALTO
{
std::uint32_t OrientationOperations::azimuthType() const
{
    std::uint32_t type = 0;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::azimuth_type_cell, type);
    return type;
}

void OrientationOperations::autoUpdateAzimuthType() const
{
    if (!m_model.isValid() || azimuthType() == m_mode)
        return;
    m_model.record()->writeCell(SurveyCells::azimuth_type_cell, m_mode);
    m_model.updateModifiedTime(Time::SystemTime());
}
} // namespace KALTO
