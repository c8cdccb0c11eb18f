/*
 * Keeps one on/off bit per snap kind in a single atomic word, so threads can test and switch kinds
 * without a lock, and maps kinds to icon names.
 */
#include "Outside/Design/Snaps/SnapsManager.h"

namespace KALTO
{
namespace
{
constexpr unsigned kind_count = 16;
} // namespace

bool SnapsManager::isSnapEnabled(SnapPoint::SnapLocationType kind) const noexcept
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined; GRID,
    // 12, tests bit 0x1000.
    return kind < kind_count && (m_mask.load(std::memory_order_acquire) & (1u << kind)) != 0;
}

void SnapsManager::setSnapEnabled(SnapPoint::SnapLocationType kind, bool enabled) noexcept
{
    if (kind >= kind_count)
        return;
    if (enabled)
        m_mask.fetch_or(1u << kind, std::memory_order_acq_rel);
    else
        m_mask.fetch_and(~(1u << kind), std::memory_order_acq_rel);
}

void SnapsManager::setAllEnabled(bool enabled) noexcept
{
    m_mask.store(enabled ? 0xFFFFu : 0u, std::memory_order_release);
}

String SnapsManager::SnapIcon(SnapPoint::SnapLocationType kind)
{
    switch (kind)
    {
    case SnapPoint::POINT:
        return "Images/point";
    case SnapPoint::EDGE:
        return "Images/edge";
    case SnapPoint::ENDPOINT:
        return "Images/endpoint";
    case SnapPoint::MIDPOINT:
    case SnapPoint::CENTER:
        return "Images/midpoint";
    default:
        return "cross_hair";
    }
}
} // namespace KALTO
