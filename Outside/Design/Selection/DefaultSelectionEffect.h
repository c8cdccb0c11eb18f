#pragma once
#include "Outside/Design/Selection/SelectionEffect.h"

#include <atomic>

namespace KALTO
{
/// The selection effect of the application: keeps whether selected models get edit grips. It changes no
/// scene object: the grips come with the edit handles.
class DefaultSelectionEffect : public SelectionEffect
{
  public:
    DefaultSelectionEffect() = default;

    void setUseGrips(bool use_grips) noexcept { m_use_grips.store(use_grips, std::memory_order_relaxed); }
    [[nodiscard]] bool useGrips() const noexcept { return m_use_grips.load(std::memory_order_relaxed); }

    void select(Model const& model, DesignObjectLookup* lookup) override;
    void deselect(Model const& model, DesignObjectLookup* lookup) override;

  private:
    std::atomic<bool> m_use_grips{false};
};
} // namespace KALTO
