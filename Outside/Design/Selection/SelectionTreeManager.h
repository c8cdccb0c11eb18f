#pragma once
#include "Base/Time/TimeSpan.h"

namespace KALTO
{
class DesignObjectLookup;

/// Keeps the selection trees of a lookup up to date in a periodic loop. The loop has no work of its own
/// yet, so starting it keeps the lookup and the period and starts no thread. It may be destroyed before
/// its lookup.
class SelectionTreeManager
{
  public:
    SelectionTreeManager() = default;
    SelectionTreeManager(SelectionTreeManager const&) = delete;
    SelectionTreeManager& operator=(SelectionTreeManager const&) = delete;

    void startLoop(DesignObjectLookup* lookup, TimeSpan const& period);

    [[nodiscard]] DesignObjectLookup* lookup() const noexcept { return m_lookup; }
    [[nodiscard]] TimeSpan const& period() const noexcept { return m_period; }

  private:
    DesignObjectLookup* m_lookup = nullptr;
    TimeSpan m_period;
};
} // namespace KALTO
