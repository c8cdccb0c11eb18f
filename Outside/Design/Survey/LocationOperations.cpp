#include "Outside/Design/Survey/LocationOperations.h"

#include "Base/Time/Time.h"
#include "Outside/Design/Survey/SurveyCells.h"

#include <limits>

namespace KALTO
{
namespace
{
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}

Vector<3, double> LocationOperations::prismLocation(std::uint32_t index) const
{
    Vector<3, double> offset(NaN, NaN, NaN);
    if (!m_model.isValid() || index >= SurveyCells::prism_count)
        return offset;
    for (unsigned c = 0; c < 3; ++c)
        m_model.record()->readCell(SurveyCells::prism_cell + 3 * index + c, offset[c]);
    return offset;
}

Vector<3, double> LocationOperations::activePrismOffset() const
{
    std::int32_t const index = activePrismIndex();
    return index < 0 ? Vector<3, double>(NaN, NaN, NaN) : prismLocation(static_cast<std::uint32_t>(index));
}

void LocationOperations::setPrismLocation(std::uint32_t index, Vector<3, double> const& offset, bool stamp) const
{
    if (!m_model.isValid() || index >= SurveyCells::prism_count)
        return;
    for (unsigned c = 0; c < 3; ++c)
        m_model.record()->writeCell(SurveyCells::prism_cell + 3 * index + c, offset[c]);
    if (stamp)
        m_model.updateModifiedTime(Time::SystemTime());
}

std::int32_t LocationOperations::activePrismIndex() const
{
    std::int32_t index = -1;
    if (m_model.isValid())
        m_model.record()->readCell(SurveyCells::active_prism_cell, index);
    return index < static_cast<std::int32_t>(SurveyCells::prism_count) ? index : -1;
}

void LocationOperations::setActivePrismIndex(std::int32_t index) const
{
    if (m_model.isValid())
        m_model.record()->writeCell(SurveyCells::active_prism_cell, index < 0 ? std::int32_t(-1) : index);
}
} // namespace KALTO
