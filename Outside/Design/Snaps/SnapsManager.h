#pragma once
#include "Base/Text/String.h"
#include "Outside/Design/Snaps/SnapPoint.h"

#include <atomic>
#include <cstdint>

namespace KALTO
{
/// Which kinds of snap points the pointer snaps to: one bit per SnapPoint::SnapLocationType, all on when
/// new, held in one atomic so any thread may read and switch them.
class SnapsManager
{
  public:
    SnapsManager() = default;
    SnapsManager(SnapsManager const&) = delete;
    SnapsManager& operator=(SnapsManager const&) = delete;

    /// False for kinds above 15.
    [[nodiscard]] bool isSnapEnabled(SnapPoint::SnapLocationType kind) const noexcept;
    /// Kinds above 15 are ignored.
    void setSnapEnabled(SnapPoint::SnapLocationType kind, bool enabled) noexcept;
    void setAllEnabled(bool enabled) noexcept;

    /// The icon of a kind: "Images/point", "Images/edge", "Images/endpoint", "Images/midpoint" (both centre
    /// kinds), else "cross_hair".
    [[nodiscard]] static String SnapIcon(SnapPoint::SnapLocationType kind);

  private:
    std::atomic<std::uint32_t> m_mask{0xFFFFu};
};
} // namespace KALTO
