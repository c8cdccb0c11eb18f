/*
 * Keeps coordinate projections by id and converts points between them, with WGS84 as the common
 * middle step. Engines register through addProjection; CoordinateConverter then goes from its
 * source projection to WGS84 and on to its target through the default instance. The map is reached
 * under a lock keyed on the manager, while WGS84 itself is answered without a lookup and needs no
 * registration.
 */
#include "Outside/Design/Projections/CoordinateProjectionManager.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"

#include <limits>

namespace KALTO
{
namespace
{
void SetNaN(Vector<3, double>& point)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    point = Vector<3, double>(nan, nan, nan);
}
} // namespace

std::atomic<bool> CoordinateProjectionManager::s_engine{false};
CoordinateConverterFactory* CoordinateConverterFactory::s_converter = nullptr;

bool CoordinateProjectionManager::HasEngine() noexcept
{
    // The acquire pairs with the release in addProjection: a thread that reads true also sees the
    // projection stored before it.
    return s_engine.load(std::memory_order_acquire);
}

CoordinateProjectionManager& CoordinateProjectionManager::DefaultInstance()
{
    static CoordinateProjectionManager manager;
    return manager;
}

void CoordinateProjectionManager::addProjection(CoordinateProjection const& projection)
{
    if (!projection.isValid())
        return;
    {
        WLock guard(static_cast<void const*>(this));
        // A second projection with the same id replaces the first.
        m_projections.insert_or_assign(projection.id, projection);
    }
    // Set after the insertion, and only for the default instance, so filling a separate manager
    // does not report an engine.
    if (this == &DefaultInstance())
        s_engine.store(true, std::memory_order_release);
}

bool CoordinateProjectionManager::hasProjection(UUID const& projection) const
{
    if (projection == wgs84Projection())
        return true;
    RLock guard(static_cast<void const*>(this));
    return m_projections.find(projection) != m_projections.end();
}

CoordinateProjection CoordinateProjectionManager::get(UUID const& projection) const
{
    if (projection == wgs84Projection())
    {
        CoordinateProjection wgs84;
        wgs84.id = projection;
        wgs84.name = "WGS84";
        // Latitude comes first, and the height is left practically unbounded.
        wgs84.wgs84_bounds = Bounds<3, double>(Vertex<3, double>(-90.0, -180.0, -std::numeric_limits<double>::max()),
                                               Vertex<3, double>(90.0, 180.0, std::numeric_limits<double>::max()));
        wgs84.to_wgs84 = [](Vector<3, double>&) { return true; };
        wgs84.from_wgs84 = [](Vector<3, double>&) { return true; };
        return wgs84;
    }
    RLock guard(static_cast<void const*>(this));
    auto found = m_projections.find(projection);
    // An unknown id gives an empty projection, whose isValid is false.
    return found == m_projections.end() ? CoordinateProjection() : found->second;
}

bool CoordinateProjectionManager::convert(UUID const& projection, Vector<3, double>& point, bool to_wgs84) const
{
    if (projection == wgs84Projection())
        return true;
    // Copied while locked, so the call below still has a usable function if another thread
    // replaces the entry meanwhile.
    CoordinateProjection::Conversion conversion;
    {
        RLock guard(static_cast<void const*>(this));
        auto found = m_projections.find(projection);
        if (found != m_projections.end())
            conversion = to_wgs84 ? found->second.to_wgs84 : found->second.from_wgs84;
    }
    // Run outside the lock: an engine's conversion may take its own locks.
    if (!conversion || !conversion(point))
    {
        SetNaN(point);
        return false;
    }
    return true;
}

bool CoordinateProjectionManager::convertToWGS84(UUID const& projection, Vector<3, double>& point) const
{
    return convert(projection, point, true);
}

bool CoordinateProjectionManager::convertFromWGS84(UUID const& projection, Vector<3, double>& point) const
{
    return convert(projection, point, false);
}

bool CoordinateConverter::convert(Vector<3, double>& point) const
{
    CoordinateProjectionManager const& projections = CoordinateProjectionManager::DefaultInstance();
    // The point is changed in place, so WGS84 must come first. If that step fails, the second is
    // skipped and the point stays NaN.
    return projections.convertToWGS84(m_from, point) && projections.convertFromWGS84(m_to, point);
}

DynamicPointer<CoordinateConverter> CoordinateConverterFactory::create(UUID const& to, UUID const& from) const
{
    return DynamicPointer<CoordinateConverter>(new CoordinateConverter(to, from));
}
} // namespace KALTO
