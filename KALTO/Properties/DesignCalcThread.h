#pragma once

#include "Base/Threads/Thread.h"

namespace KALTO
{
class DesignWidget;

/// The information panel's "Volume Calc Thread": each pass takes the panel's pending request, sums the
/// volume and surface area of its targets, posts the figures to the panel and then waits about 3 s before
/// the next pass, for as long as it runs. The wait ends early on a stop request, so stopping returns once
/// the pass under way has computed. The panel must outlive the thread object.
class DesignCalcThread : public Thread
{
  public:
    explicit DesignCalcThread(DesignWidget* owner);
    ~DesignCalcThread() override;

    /// True when the panel has no recalculation pending.
    bool shouldExitThread() const override;

  protected:
    void run() override;

  private:
    DesignWidget* owner;
};
} // namespace KALTO
