/*
 * Computes the panel's volume and surface area away from the user-interface thread. A pass copies
 * the request under the panel's lock, adds up the figures without it, stores the sum under it
 * again and lets the user-interface thread display it.
 */
#include "KALTO/Properties/DesignCalcThread.h"

#include "Base/Threads/RLock.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignWidget.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <limits>

namespace KALTO
{
namespace
{
/// The pause between passes, taken in slices so that a stop request ends it early.
constexpr std::uint64_t DesignCalcPauseMs = 3000;
constexpr std::uint64_t DesignCalcSliceMs = 20;
} // namespace

DesignCalcThread::DesignCalcThread(DesignWidget* owner_) : Thread(String("Volume Calc Thread")), owner(owner_)
{
    m_run_once = false;
}

DesignCalcThread::~DesignCalcThread()
{
    // The stop request must come first, since join() waits for the thread to end.
    requestStopThread();
    join();
}

bool DesignCalcThread::shouldExitThread() const
{
    WLock const lock(&owner->volumePending);
    return !owner->volumePending;
}

void DesignCalcThread::run()
{
    Buffer<UUID> ids;
    {
        WLock const lock(&owner->volumePending);
        // Cleared before the computation, so a request made while it runs sets the flag again and
        // is not lost.
        owner->volumePending = false;
        ids = owner->targets;
    }
    if (ids.size() > 0)
    {
        Vector<2, double> sum{0.0, 0.0};
        double const nan = std::numeric_limits<double>::quiet_NaN();
        Matrix<double, 4, 4> complete;
        for (unsigned i = 0; i < 16; ++i)
            complete[i] = nan;
        QTModelManager* const lookup = owner->manager;
        for (UUID const& id : ids)
        {
            if (!isRunning())
                return;
            // The scene changes on other threads: the model is resolved under the read lock, and the volume
            // call takes that lock itself through the lock pointer.
            Model model;
            {
                RLock const lock = lookup->readLock();
                model = lookup->model(id, false);
            }
            // A target deleted since the request was made adds nothing to the sum.
            if (!model.isValid())
                continue;
            Vector<2, double> const figures = model.calculateVolumeAndSurfaceArea(complete, lookup->lockPtr());
            sum[0] += figures[0];
            sum[1] += figures[1];
        }
        WLock const lock(&owner->volumePending);
        // A thread the panel has already replaced, or one asked to stop, must not overwrite the
        // figures.
        if (owner->calcThread == this && isRunning())
        {
            owner->volumeAndArea = sum;
            DesignWidget* const panel = owner;
            QTTools::postToThread(
                [panel]()
                {
                    Vector<2, double> figures;
                    {
                        WLock const guard(&panel->volumePending);
                        // Read at display time, so a later result stored meanwhile is the one
                        // shown.
                        figures = panel->volumeAndArea;
                    }
                    panel->showVolumeAndArea(figures);
                },
                panel);
        }
    }
    // 3000 ms in slices of 20 ms make 150 checks of isRunning().
    for (std::uint64_t slept = 0; slept < DesignCalcPauseMs && isRunning(); slept += DesignCalcSliceMs)
        ThreadFunctions::RequestSleep(DesignCalcSliceMs);
}
} // namespace KALTO
