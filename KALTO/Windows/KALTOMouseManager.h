#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Math/Vector.h"
#include "Base/Threads/Thread.h"
#include "Outside/Design/Input/MouseEvent.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class QEvent;

namespace KALTO
{
class WindowInstance;

/// The process-wide queue through which the 3D views hand mouse, wheel and touch input to their cameras.
///
/// A view's window passes its Qt input events to addMouseEvent with its size in pixels and its
/// WindowInstance; the manager turns each into one MouseEvent record (press, release, click, drag, move,
/// leave, wheel, pinch) and queues it. The worker thread "Mouse Manager" replays the queue, oldest first,
/// into each record's WindowInstance::createEvent, so the user-interface thread never waits for a camera
/// controller.
///
/// Invariants: the newest end of the queue holds at most one pending drag or move and one pending wheel
/// or pinch per window (a burst collapses into the newest record of the same type and window); records
/// with a null window are dropped when replayed; after clearEvents(W) returned, no record of W is queued
/// and no delivery to W is running (unless called from inside that delivery).
///
/// Thread safety: the queue is guarded by queue_mutex; the press and touch state belongs to the thread
/// that delivers Qt input (the user-interface thread) and is touched by it alone.
class KALTOMouseManager : public Thread
{
  public:
    /// A stopped manager named "Mouse Manager"; start() runs its drain loop.
    KALTOMouseManager();
    /// Stops the thread (pending records are dropped) before the queue goes.
    ~KALTOMouseManager() override;
    KALTOMouseManager(KALTOMouseManager const&) = delete;
    KALTOMouseManager& operator=(KALTOMouseManager const&) = delete;

    /// The one instance of the process; the first call starts its thread.
    [[nodiscard]] static KALTOMouseManager& defaultInstance();

    // --- Producers (the thread that delivers Qt input) ----------------------------------------------
    /// Converts a Qt event of the window and queues the result. True when the event was taken as mouse
    /// input (press, release, double click, a queued move, wheel, touch begin and update).
    bool addMouseEvent(QEvent* event, Vector<2, unsigned int> const& size, WindowInstance* window);
    /// Queues a ready record, merging moves, drags, wheel turns and pinches into the newest record of the
    /// same type and window.
    void addMouseEvent(MouseEvent const& event);
    /// Two points make a pinch against the distance recorded at the touch's start (the first two points
    /// only record it); one point is a drag; none a leave; more are ignored.
    void addTouchEvent(Buffer<Vector<2, float>> points, Vector<2, unsigned int> const& size, bool new_touch,
                       WindowInstance* window);
    /// Ends a running two-finger touch with a release at the midpoint of its first two points.
    void clearTouchEvent(WindowInstance* window);

    // --- Queue --------------------------------------------------------------------------------------
    /// Removes every queued record of the window and waits for a delivery to it that is running on
    /// another thread. Windows call it when they are destroyed.
    void clearEvents(WindowInstance const* window);
    void eraseOldestEvent();
    /// A copy of the oldest record; the default record (null window) when the queue is empty.
    [[nodiscard]] MouseEvent oldestEvent();
    /// A copy of the queue, oldest first, taken under the lock.
    [[nodiscard]] Buffer<MouseEvent> mouseEvents() const;
    /// Whether a release soon after its press is reported as a click (on by default).
    void setUseMouseClicks(bool use);
    /// One drain: delivers every queued record outside the lock, then sleeps 10 ms. Nothing when the queue
    /// is empty.
    void processMouseEvent();

    /// Drops the pending records, wakes the loop and waits for the thread's end.
    void stopThread() override;

  protected:
    void run() override;

  private:
    bool convertMouseEvent(QEvent* event, Vector<2, unsigned int> const& size, WindowInstance* window);
    /// Whether the drag has left the press point by more than 3 % of the window (a window with a zero side
    /// counts as left).
    [[nodiscard]] bool movedTooFar(Vector<2, float> const& position, Vector<2, unsigned int> const& size) const;

    std::atomic<bool> use_mouse_clicks{true};
    mutable std::mutex queue_mutex;
    Buffer<MouseEvent> events;
    Vector<2, float> press_position{0.0f, 0.0f};
    Vector<2, float> last_touch_points[2];
    double last_touch_distance;
    std::uint64_t press_time = 0;

    // The window a drain is delivering to outside the lock, and the thread doing it; guarded by
    // queue_mutex, waited for on its address.
    WindowInstance* m_delivering = nullptr;
    std::thread::id m_delivering_thread;
};
} // namespace KALTO
