/*
 * Turns Qt input into MouseEvent records on the thread that receives it and replays them on a
 * worker thread. Qt mouse events go through convertMouseEvent and two-finger touches through
 * addTouchEvent; both end in the addMouseEvent overload that merges or appends under queue_mutex.
 * The worker drains the queue in processMouseEvent, which marks the window it is delivering to so
 * that clearEvents can wait for it. NaN in the touch fields means that no pinch is recorded, and a
 * press_time of zero means that no press is being timed.
 */
#include "KALTO/Windows/KALTOMouseManager.h"

#include "Base/Threads/ConcurrentOperation.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A release this soon after its press is a click; a still press this long is a right button in touch mode.
constexpr std::uint64_t click_time_ms = 200;
constexpr std::uint64_t long_press_ms = 500;
// How far, in window fractions, a drag may wander before it can no longer end as a click.
constexpr double click_slop = 0.03;
// Upper bound of one wait, 100 ms. The waiting loops then test their condition again, so a missed
// notification costs a delay and not a hang.
constexpr std::uint64_t wait_timeout_ns = 100'000'000;

Vector<2, float> NaNPoint()
{
    return Vector<2, float>::Filled(NaNf);
}

std::uint8_t Modifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint8_t bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= MouseEvent::SHIFT;
    if (modifiers & Qt::ControlModifier)
        bits |= MouseEvent::CONTROL;
    if (modifiers & Qt::AltModifier)
        bits |= MouseEvent::ALT;
    return bits;
}

// Qt reports NoButton for moves, which ends in the default case; convertMouseEvent then takes the
// button from those held down.
std::uint32_t ButtonOf(Qt::MouseButton button)
{
    switch (button)
    {
    case Qt::LeftButton:
        return MouseEvent::LEFT;
    case Qt::RightButton:
        return MouseEvent::RIGHT;
    case Qt::MiddleButton:
        return MouseEvent::MIDDLE;
    default:
        return MouseEvent::NO_BUTTON;
    }
}

// Sets no position or delta; callers that need them fill them in afterwards.
MouseEvent Record(std::uint32_t type, std::uint32_t button, std::uint8_t click_count, WindowInstance* window)
{
    MouseEvent record;
    record.type = type;
    record.button = button;
    record.click_count = click_count;
    record.modifiers = 0;
    record.window = window;
    return record;
}
} // namespace

KALTOMouseManager::KALTOMouseManager()
    : Thread(String("Mouse Manager")), last_touch_points{NaNPoint(), NaNPoint()}, last_touch_distance(NaN)
{
}

KALTOMouseManager::~KALTOMouseManager()
{
    // The base destructor would be too late for this: the queue and its mutex, which run() uses,
    // are destroyed before it.
    KALTOMouseManager::stopThread();
}

KALTOMouseManager& KALTOMouseManager::defaultInstance()
{
    static KALTOMouseManager instance;
    static std::once_flag started;
    // Starting here and not in the constructor lets the thread call run() on a fully built object
    // only.
    std::call_once(started, [] { instance.start(); });
    return instance;
}

bool KALTOMouseManager::addMouseEvent(QEvent* event, Vector<2, unsigned int> const& size, WindowInstance* window)
{
    if (event == nullptr)
        return false;
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // Ends a recorded touch first, so its closing RELEASE is queued ahead of the record for
        // this event.
        clearTouchEvent(window);
        return convertMouseEvent(event, size, window);
    case QEvent::MouseButtonDblClick:
        // Only the distance is forgotten. The recorded points stay, so the next clearTouchEvent
        // still queues the touch's release.
        last_touch_distance = NaN;
        return convertMouseEvent(event, size, window);
    case QEvent::MouseTrackingChange:
        last_touch_distance = NaN;
        return false;
    case QEvent::MouseMove:
        // Synthesised moves of a running pinch would fight the pinch.
        if (!std::isnan(last_touch_distance))
            return false;
        last_touch_distance = NaN;
        return convertMouseEvent(event, size, window);
    case QEvent::Leave:
        // Queued before clearTouchEvent, so the view gets LEAVE first and the release of a
        // recorded touch after it.
        addMouseEvent(Record(MouseEvent::LEAVE, MouseEvent::NO_BUTTON, 0, window));
        last_touch_distance = NaN;
        clearTouchEvent(window);
        return false;
    case QEvent::Wheel:
    {
        auto const* wheel = static_cast<QWheelEvent const*>(event);
        MouseEvent record = Record(MouseEvent::WHEEL, MouseEvent::MIDDLE, 1, window);
        record.position = Vector<2, float>(float(wheel->position().x()), float(wheel->position().y()));
        QPoint const angle = wheel->angleDelta();
        record.delta = Vector<2, float>(float(angle.x()), float(angle.y()));
        // Undoes inverted scrolling, so turning the wheel one way gives the same sign under either
        // setting: an inverted (0, -120) is queued as (0, 120).
        if (wheel->inverted())
            record.delta = -record.delta;
        addMouseEvent(record);
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    {
        auto const* touch = static_cast<QTouchEvent const*>(event);
        QList<QEventPoint> const& points = touch->points();
        // With any other number of fingers nothing is queued, yet the event still counts as taken.
        if (points.size() == 2)
        {
            Buffer<Vector<2, float>> fingers;
            for (QEventPoint const* point : {&points.first(), &points.last()})
                fingers.add(Vector<2, float>(float(point->position().x()), float(point->position().y())));
            // The states of all points are combined, so a second finger landing beside a resting
            // one also starts a new measurement.
            bool const new_touch = touch->touchPointStates().testFlag(QEventPoint::Pressed);
            addTouchEvent(std::move(fingers), size, new_touch, window);
        }
        return true;
    }
    case QEvent::TouchEnd:
        clearTouchEvent(window);
        return false;
    default:
        return false;
    }
}

bool KALTOMouseManager::convertMouseEvent(QEvent* event, Vector<2, unsigned int> const& size, WindowInstance* window)
{
    auto const* mouse = dynamic_cast<QMouseEvent const*>(event);
    if (mouse == nullptr)
        return false;
    MouseEvent record = Record(MouseEvent::MOVE, ButtonOf(mouse->button()), 1, window);
    record.position = Vector<2, float>(float(mouse->position().x()), float(mouse->position().y()));
    record.modifiers = Modifiers(mouse->modifiers());
    std::uint64_t const time = mouse->timestamp();
    if (mouse->button() == Qt::NoButton && WidgetOptions::IsTouchOptimized() && press_time != 0 &&
        time > press_time + long_press_ms)
        record.button = MouseEvent::RIGHT; // a long press acts as the right button

    switch (event->type())
    {
    case QEvent::MouseButtonPress:
        record.type = MouseEvent::PRESS;
        press_time = time;
        press_position = record.position;
        break;
    case QEvent::MouseButtonRelease:
        record.type = MouseEvent::RELEASE;
        // A press at 1000 ms released at 1199 is a click, at 1200 a plain release. When a drag has
        // zeroed press_time, the difference is the whole timestamp, which keeps the record a
        // release.
        if (use_mouse_clicks.load() && time - press_time < click_time_ms)
            record.type = MouseEvent::CLICK;
        press_time = 0;
        press_position = NaNPoint();
        break;
    case QEvent::MouseButtonDblClick:
        // Qt still sends the release of the second press; without a timed press it is not reported
        // as one more click.
        press_time = 0;
        record.type = MouseEvent::CLICK;
        record.click_count = 2;
        break;
    default:
    {
        // This holds every button that is down, so each comparison needs exactly one. With left
        // and right held together none matches, and a record that has no button yet stays a MOVE.
        Qt::MouseButtons const held = mouse->buttons();
        if (held == Qt::LeftButton)
            record.button = MouseEvent::LEFT;
        else if (held == Qt::RightButton)
            record.button = MouseEvent::RIGHT;
        else if (held == Qt::MiddleButton)
            record.button = MouseEvent::MIDDLE;
        else if (record.button == MouseEvent::NO_BUTTON)
        {
            record.type = MouseEvent::MOVE;
            break;
        }
        record.type = MouseEvent::DRAG;
        // Final for this press: coming back to the press point does not bring the click back,
        // since only a new press sets press_time.
        if (movedTooFar(record.position, size))
            press_time = 0;
        break;
    }
    }
    addMouseEvent(record);
    return true;
}

bool KALTOMouseManager::movedTooFar(Vector<2, float> const& position, Vector<2, unsigned int> const& size) const
{
    if (size[0] == 0 || size[1] == 0)
        return true;
    // Each axis is measured against its own side. In a window of 1000 by 500, a drag of 20 and 10
    // pixels gives 0.02 on both axes, about 0.028 together, and may still be a click; 30 and 10
    // pixels give about 0.036 and may not.
    double const dx = (double(position[0]) - double(press_position[0])) / double(size[0]);
    double const dy = (double(position[1]) - double(press_position[1])) / double(size[1]);
    return std::sqrt(dx * dx + dy * dy) > click_slop;
}

void KALTOMouseManager::addMouseEvent(MouseEvent const& event)
{
    std::unique_lock<std::mutex> lock(queue_mutex);
    // Only the newest record is looked at, and only one of the same window: a move in one view must
    // never move another view's pending record.
    MouseEvent* newest = events.isEmpty() ? nullptr : &events.last();
    bool const same = newest != nullptr && newest->type == event.type && newest->window == event.window;
    // A position is absolute, so the newest replaces the pending one. A delta is a step, so steps
    // are summed: two wheel turns of 120 leave one record of 240. The pending record keeps its own
    // button, modifiers and click count.
    if (same && (event.type == MouseEvent::DRAG || event.type == MouseEvent::MOVE))
        newest->position = event.position;
    else if (same && (event.type == MouseEvent::WHEEL || event.type == MouseEvent::PINCH))
        newest->delta += event.delta;
    else
        events.add(event);
    // Both run() and clearEvents wait on this address, so all waiters are woken and each tests its
    // own condition.
    ConcurrentOperation::notifyAll(&queue_mutex);
}

void KALTOMouseManager::addTouchEvent(Buffer<Vector<2, float>> points, Vector<2, unsigned int> const& size,
                                      bool new_touch, WindowInstance* window)
{
    if (points.isEmpty())
    {
        addMouseEvent(Record(MouseEvent::LEAVE, MouseEvent::LEFT, 0, window));
        return;
    }
    if (points.size() == 1)
    {
        MouseEvent record = Record(MouseEvent::DRAG, MouseEvent::LEFT, 0, window);
        record.position = points[0];
        addMouseEvent(record);
        return;
    }
    if (points.size() != 2)
        return;
    Vector<2, float> const p0 = points[0];
    Vector<2, float> const p1 = points[1];
    double const dx = double(p1[0]) - double(p0[0]);
    double const dy = double(p1[1]) - double(p0[1]);
    double const distance = std::sqrt(dx * dx + dy * dy);
    bool const recorded = !std::isnan(last_touch_points[0][0]) && !std::isnan(last_touch_points[0][1]) &&
                          !std::isnan(last_touch_points[1][0]) && !std::isnan(last_touch_points[1][1]);
    // A NaN distance alone also starts over, since a double click or a tracking change clears it
    // without clearing the points.
    if (new_touch || !recorded || std::isnan(last_touch_distance))
    {
        last_touch_points[0] = p0;
        last_touch_points[1] = p1;
        last_touch_distance = distance;
        return;
    }
    double const diagonal = std::sqrt(double(size[0]) * double(size[0]) + double(size[1]) * double(size[1]));
    // A window with a zero side has no scale to measure the pinch against.
    if (size[0] != 0 && size[1] != 0)
    {
        MouseEvent record = Record(MouseEvent::PINCH, MouseEvent::MIDDLE, 1, window);
        record.position = (p0 + p1) * 0.5f;
        // The change in finger distance as a share of the window's diagonal, times 2000. In a
        // window of 800 by 600 the diagonal is 1000, so fingers going from 100 to 150 pixels apart
        // give 100; closing fingers give a negative value.
        record.delta = Vector<2, float>(0.0f, float((distance - last_touch_distance) * 2000.0 / diagonal));
        addMouseEvent(record);
    }
    // Moved on at each update, so a PINCH holds only the step since the last one and merged
    // records add up to the full change.
    last_touch_distance = distance;
}

void KALTOMouseManager::clearTouchEvent(WindowInstance* window)
{
    last_touch_distance = NaN;
    // Without recorded points there is no touch to end, so repeated calls queue one release at
    // most.
    if (std::isnan(last_touch_points[0][0]))
        return;
    MouseEvent record = Record(MouseEvent::RELEASE, MouseEvent::RIGHT, 1, window);
    record.position = (last_touch_points[0] + last_touch_points[1]) * 0.5f;
    addMouseEvent(record);
    last_touch_points[0] = NaNPoint();
    last_touch_points[1] = NaNPoint();
}

// A record is taken off the queue and its window marked under one lock, so here it is either still
// queued and removed, or marked and waited for. The delivering thread itself does not wait, as it
// would wait for its own end. A null window removes the records without a window and waits for
// nothing.
void KALTOMouseManager::clearEvents(WindowInstance const* window)
{
    std::unique_lock<std::mutex> lock(queue_mutex);
    Buffer<MouseEvent> kept;
    for (MouseEvent const& event : events)
        if (event.window != window)
            kept.add(event);
    events.swap(kept);
    // The window may be going away: a delivery to it on another thread must end first.
    while (window != nullptr && m_delivering == window && m_delivering_thread != std::this_thread::get_id())
        ConcurrentOperation::wait(&queue_mutex, wait_timeout_ns, lock);
}

void KALTOMouseManager::eraseOldestEvent()
{
    std::unique_lock<std::mutex> lock(queue_mutex);
    if (!events.isEmpty())
        events.removeAt(0);
}

MouseEvent KALTOMouseManager::oldestEvent()
{
    std::unique_lock<std::mutex> lock(queue_mutex);
    return events.isEmpty() ? MouseEvent() : events.first();
}

Buffer<MouseEvent> KALTOMouseManager::mouseEvents() const
{
    std::unique_lock<std::mutex> lock(queue_mutex);
    return events;
}

// Takes effect at the next release, where convertMouseEvent reads the flag. Double clicks are
// reported as clicks either way.
void KALTOMouseManager::setUseMouseClicks(bool use)
{
    use_mouse_clicks.store(use);
}

void KALTOMouseManager::processMouseEvent()
{
    {
        std::unique_lock<std::mutex> lock(queue_mutex);
        if (events.isEmpty())
            return;
    }
    while (true)
    {
        MouseEvent event;
        {
            std::unique_lock<std::mutex> lock(queue_mutex);
            if (events.isEmpty())
                break;
            event = events.first();
            // Removed before delivery, so a record whose delivery throws is not tried again.
            events.removeAt(0);
            if (event.window == nullptr)
                continue;
            m_delivering = event.window;
            m_delivering_thread = std::this_thread::get_id();
        }
        try
        {
            // Runs without queue_mutex, so input can be queued meanwhile and the view may call
            // back into this manager; locking the mutex twice on one thread would deadlock.
            event.window->createEvent(event);
        }
        catch (...)
        {
            // The mark must go on failure too, or clearEvents for this window would keep waiting
            // on a delivery that has ended.
            std::unique_lock<std::mutex> lock(queue_mutex);
            m_delivering = nullptr;
            ConcurrentOperation::notifyAll(&queue_mutex);
            throw;
        }
        std::unique_lock<std::mutex> lock(queue_mutex);
        m_delivering = nullptr;
        ConcurrentOperation::notifyAll(&queue_mutex);
    }
    // Moves that arrive during the pause merge in the queue, so a fast mouse causes fewer
    // deliveries.
    ThreadFunctions::RequestSleep(std::uint64_t(10));
}

void KALTOMouseManager::run()
{
    while (isRunning())
    {
        try
        {
            processMouseEvent();
        }
        catch (...)
        {
            // A failing camera controller loses its one event; the views keep their input.
        }
        // Producers add under this same lock, so a record that arrives after the drain is either
        // seen by the test below or wakes the wait.
        std::unique_lock<std::mutex> lock(queue_mutex);
        while (isRunning() && events.isEmpty())
            ConcurrentOperation::wait(&queue_mutex, wait_timeout_ns, lock);
    }
}

void KALTOMouseManager::stopThread()
{
    {
        // The stop is requested under the lock, so run() cannot test isRunning() and then miss the
        // notification before it waits.
        std::unique_lock<std::mutex> lock(queue_mutex);
        events.clear();
        requestStopThread();
        ConcurrentOperation::notifyAll(&queue_mutex);
    }
    // Called after the lock is released, because the loop needs queue_mutex to wake up and finish.
    Thread::stopThread();
}
} // namespace KALTO
