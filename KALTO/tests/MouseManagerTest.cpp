// The mouse queue of the 3D views: conversion of Qt input into records, coalescing, touch, and the
// replay on the "Mouse Manager" thread.
#include "Base/Threads/Thread.h"
#include "KALTO/Windows/KALTOMouseManager.h"
#include "Outside/Design/Input/WindowInstance.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
/// A window that records what reaches it and on which thread; optionally slow.
class RecordingWindow : public WindowInstance
{
  public:
    // Runs on whichever thread delivers the record. The started flag goes up before the delay and
    // the finished flag after the record is stored, so a test can tell a delivery that is under
    // way from one that is done.
    void createEvent(MouseEvent const& event) override
    {
        started.store(true);
        if (delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        // Locked after the sleep, so a slow delivery does not hold up a test that reads the
        // records meanwhile.
        std::lock_guard<std::mutex> const lock(mutex);
        events.push_back(event);
        threads.push_back(Thread::CurrentThreadName().c_str());
        finished.store(true);
    }

    // Returns a copy made under the lock, since the manager's thread may still be adding records.
    std::vector<MouseEvent> received()
    {
        std::lock_guard<std::mutex> const lock(mutex);
        return events;
    }

    std::vector<std::string> receivingThreads()
    {
        std::lock_guard<std::mutex> const lock(mutex);
        return threads;
    }

    // A plain int without a lock: set it before the first record is queued for this window.
    int delay_ms = 0;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};

  private:
    std::mutex mutex;
    std::vector<MouseEvent> events;
    std::vector<std::string> threads;
};

// The random test casts the numbers 0 to 7 to this type. A kind added or removed here needs the
// same change there.
enum Kind
{
    PRESS,
    RELEASE,
    DOUBLE,
    MOVE,
    WHEEL,
    LEAVE,
    TOUCH,
    TOUCH_END
};

/// One Qt input: the position (or, for a touch, the first finger; the second is at `other`), buttons and
/// the time stamp in milliseconds.
struct Input
{
    Kind kind;
    float x = 0;
    float y = 0;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = Qt::NoButton;
    // Used for mouse and wheel input and for touches built by hand. A leave carries no time here,
    // and touches sent through a window do not take it over either.
    std::uint64_t time = 0;
    QPoint angle{};
    // For TOUCH only: true begins the touch, false moves its fingers.
    bool pressed = false;
    QPointF other{};
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool inverted = false;
};

/// A window that hands the touches Qt delivers to it to a manager.
class TouchTarget : public QWindow
{
  public:
    // The manager's answer is kept in result, since the return value here tells Qt whether the
    // event was handled.
    bool event(QEvent* event) override
    {
        QEvent::Type const type = event->type();
        if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd)
            return QWindow::event(event);
        result = manager->addMouseEvent(event, size, instance);
        // An unaccepted touch may be turned into mouse events by Qt, so it is accepted whatever
        // the manager answered.
        event->accept();
        return true;
    }

    KALTOMouseManager* manager = nullptr;
    // Neither pointer is owned. Feed sets both anew before each touch, because the target outlives
    // the managers and windows of the single tests.
    WindowInstance* instance = nullptr;
    Vector<2, unsigned int> size{0u, 0u};
    bool result = false;
};

/// Hands the input to the manager as a Qt event; touches go through a window when asked.
bool Feed(KALTOMouseManager& manager, Input const& input, WindowInstance* window,
          Vector<2, unsigned int> size = Vector<2, unsigned int>(1000u, 1000u), bool through_window = true)
{
    QPointF const at(input.x, input.y);
    switch (input.kind)
    {
    case PRESS:
    case RELEASE:
    case DOUBLE:
    case MOVE:
    {
        QEvent::Type const type = input.kind == PRESS     ? QEvent::MouseButtonPress
                                  : input.kind == RELEASE ? QEvent::MouseButtonRelease
                                  : input.kind == DOUBLE  ? QEvent::MouseButtonDblClick
                                                          : QEvent::MouseMove;
        // Local, scene and global position are all the same point, so it makes no difference here
        // which of them is read.
        QMouseEvent event(type, at, at, at, input.button, input.buttons, input.modifiers);
        event.setTimestamp(input.time);
        return manager.addMouseEvent(&event, size, window);
    }
    case WHEEL:
    {
        // The step is given as the angle; the pixel delta stays empty, as with an ordinary mouse
        // wheel. The inverted flag is passed on for the manager to interpret.
        QWheelEvent event(at, at, QPoint(), input.angle, Qt::NoButton, input.modifiers, Qt::NoScrollPhase,
                          input.inverted);
        event.setTimestamp(input.time);
        return manager.addMouseEvent(&event, size, window);
    }
    case LEAVE:
    {
        QEvent event(QEvent::Leave);
        return manager.addMouseEvent(&event, size, window);
    }
    case TOUCH:
    case TOUCH_END:
    {
        // Created on the first touch and shared by all later ones, so that the tests do not
        // register a new device each time.
        static QPointingDevice* const device = QTest::createTouchDevice();
        if (through_window)
        {
            // Qt fills in the points' window positions only for touches it delivers itself.
            static TouchTarget* const target = []
            {
                // Shown once and kept for the rest of the run; it is as large as the size Feed
                // assumes by default.
                auto* made = new TouchTarget();
                made->resize(1000, 1000);
                made->show();
                (void)QTest::qWaitForWindowExposed(made);
                return made;
            }();
            target->manager = &manager;
            target->instance = window;
            target->size = size;
            // Cleared first, so a touch that does not reach the target reads as false and not as
            // the answer to the one before.
            target->result = false;
            QPoint const first = at.toPoint();
            QPoint const second = input.other.toPoint();
            // Both fingers go into one sequence, so they arrive in a single event. The ids 0 and 1
            // have to stay the same from press to release for Qt to see the same fingers.
            QTest::QTouchEventSequence sequence = QTest::touchEvent(target, device);
            if (input.kind == TOUCH_END)
                sequence.release(0, first, target).release(1, second, target);
            else if (input.pressed)
                sequence.press(0, first, target).press(1, second, target);
            else
                sequence.move(0, first, target).move(1, second, target);
            // Committed by hand because the result is read in the next line, before the sequence's
            // destructor would send the event.
            sequence.commit();
            return target->result;
        }
        // The event built here goes straight to the manager, past Qt's delivery. That needs no
        // window and takes the time stamp as given.
        QEventPoint::State const state = input.kind == TOUCH_END ? QEventPoint::Released
                                         : input.pressed         ? QEventPoint::Pressed
                                                                 : QEventPoint::Updated;
        QList<QEventPoint> points{QEventPoint(0, state, at, at), QEventPoint(1, state, input.other, input.other)};
        QEvent::Type const type = input.kind == TOUCH_END ? QEvent::TouchEnd
                                  : input.pressed         ? QEvent::TouchBegin
                                                          : QEvent::TouchUpdate;
        QTouchEvent event(type, device, Qt::NoModifier, points);
        event.setTimestamp(input.time);
        return manager.addMouseEvent(&event, size, window);
    }
    }
    return false;
}

/// What a test expects of one queued record.
struct Expected
{
    // The record types as the table below uses them: 0 click, 1 drag, 3 leave, 4 move, 5 press, 6
    // release, 7 wheel, 8 pinch.
    std::uint32_t type;
    // In the table 2 goes with the left button, 0 with the right one, 3 with moves and leaves that
    // have no button, and 1 with wheel and pinch records. The release that ends a pinch carries 0.
    std::uint32_t button;
    float x;
    float y;
    // NaN says that the record must carry no step, as for presses, moves and leaves. Wheel and
    // pinch rows give real numbers.
    float dx = NAN;
    float dy = NAN;
    std::uint8_t clicks = 1;
};

// Two NaNs count as equal, since NaN marks a value that is absent on purpose. A NaN against a
// number fails, because any comparison with NaN is false. Numbers may differ by less than 0.001,
// which absorbs the rounding in the pinch steps.
bool Same(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-3f;
}

// One row of the table: the input is fed in order to a fresh manager, and the queue must then
// match record by record. The two flags choose whether quick releases become clicks and whether
// the widget mode is tablet or desktop.
struct Sequence
{
    char const* name;
    std::vector<Input> inputs;
    std::vector<Expected> queue;
    bool clicks = true;
    bool touch_mode = false;
};

class MouseManagerTest : public ::testing::Test
{
  protected:
    void TearDown() override { WidgetOptions::widget_mode.value.set(m_mode); }

    // Read when the fixture is constructed, before the test body changes the mode, and written
    // back in TearDown.
    WidgetMode m_mode = WidgetOptions::widget_mode.value.get();
};
} // namespace

// The managers here are not started, so no thread takes records away and the whole queue can be
// compared after the last input.
TEST_F(MouseManagerTest, QtSequencesGiveTheListedQueues)
{
    constexpr auto L = Qt::LeftButton;
    constexpr auto N = Qt::NoButton;
    float const nan = NAN;
    // A release after 150 ms is a click and one after 200 ms is not; a drag of 10 pixels keeps the
    // click and one of 100 loses it. Drags that merge keep the last position, wheel steps the
    // first. A pinch step is the change in finger distance times 2000, divided by the window's
    // diagonal: from 200 to 400 pixels in a 1000 by 1000 window gives 200 * 2000 / 1414.2, about
    // 282.8. Its midpoint is that of the first move, (100 + 400) / 2 = 250, while the release
    // takes the midpoint of the first touch, 200.
    std::vector<Sequence> const table = {
        {"release 150 ms after the press is a click",
         {{PRESS, 10, 20, L, L, 1000}, {RELEASE, 10, 20, L, N, 1150}},
         {{5, 2, 10, 20}, {0, 2, 10, 20}}},
        {"release 200 ms after the press stays a release",
         {{PRESS, 10, 20, L, L, 1000}, {RELEASE, 10, 20, L, N, 1200}},
         {{5, 2, 10, 20}, {6, 2, 10, 20}}},
        {"without clicks a quick release stays a release",
         {{PRESS, 10, 20, L, L, 1000}, {RELEASE, 10, 20, L, N, 1150}},
         {{5, 2, 10, 20}, {6, 2, 10, 20}},
         false},
        {"a drag too far keeps the quick release a release",
         {{PRESS, 100, 100, L, L, 1000}, {MOVE, 200, 100, N, L, 1050}, {RELEASE, 200, 100, L, N, 1100}},
         {{5, 2, 100, 100}, {1, 2, 200, 100}, {6, 2, 200, 100}}},
        {"a small drag keeps the click",
         {{PRESS, 100, 100, L, L, 1000}, {MOVE, 110, 100, N, L, 1050}, {RELEASE, 110, 100, L, N, 1100}},
         {{5, 2, 100, 100}, {1, 2, 110, 100}, {0, 2, 110, 100}}},
        {"two drags collapse into the second", {{MOVE, 1, 2, N, L, 10}, {MOVE, 3, 4, N, L, 20}}, {{1, 2, 3, 4}}},
        {"two wheel steps add up",
         {{WHEEL, 5, 6, N, N, 10, QPoint(0, 120)}, {WHEEL, 7, 8, N, N, 20, QPoint(0, 120)}},
         {{7, 1, 5, 6, 0, 240}}},
        {"an inverted wheel turns the other way",
         {{WHEEL, 5, 6, N, N, 10, QPoint(30, 120), false, {}, Qt::NoModifier, true}},
         {{7, 1, 5, 6, -30, -120}}},
        {"move, wheel, move stay three records",
         {{MOVE, 1, 1, N, N, 10}, {WHEEL, 2, 2, N, N, 20, QPoint(0, 120)}, {MOVE, 3, 3, N, N, 30}},
         {{4, 3, 1, 1}, {7, 1, 2, 2, 0, 120}, {4, 3, 3, 3}}},
        {"a long still press in touch mode drags with the right button",
         {{PRESS, 50, 50, L, L, 1000}, {MOVE, 50, 50, N, N, 1600}},
         {{5, 2, 50, 50}, {1, 0, 50, 50}},
         true,
         true},
        {"a short press in touch mode only moves",
         {{PRESS, 50, 50, L, L, 1000}, {MOVE, 50, 50, N, N, 1400}},
         {{5, 2, 50, 50}, {4, 3, 50, 50}},
         true,
         true},
        {"a pinch queues pinches at the midpoint and ends with one release",
         {{TOUCH, 100, 100, N, N, 10, {}, true, QPointF(300, 100)},
          {TOUCH, 100, 100, N, N, 20, {}, false, QPointF(400, 100)},
          {TOUCH, 100, 100, N, N, 30, {}, false, QPointF(500, 100)},
          {TOUCH_END, 100, 100, N, N, 40}},
         // Merged pinches keep the first step's midpoint and add up their steps.
         {{8, 1, 250, 100, 0, float(200 * 2000 / std::sqrt(2e6))}, {6, 0, 200, 100}}},
        {"the next press ends a pinch",
         {{TOUCH, 0, 0, N, N, 10, {}, true, QPointF(100, 0)},
          {TOUCH, 0, 0, N, N, 20, {}, false, QPointF(50, 0)},
          {PRESS, 9, 9, L, L, 1000},
          {TOUCH_END, 0, 0, N, N, 30, {}, false, QPointF(50, 0)}},
         {{8, 1, 25, 0, 0, float(-50 * 2000 / std::sqrt(2e6))}, {6, 0, 50, 0}, {5, 2, 9, 9}}},
        {"a leave has no position", {{MOVE, 1, 1, N, N, 10}, {LEAVE}}, {{4, 3, 1, 1}, {3, 3, nan, nan, nan, nan, 0}}},
        {"a double click is a click counted twice",
         {{PRESS, 4, 4, L, L, 1000}, {RELEASE, 4, 4, L, N, 1050}, {DOUBLE, 4, 4, L, L, 1100}},
         {{5, 2, 4, 4}, {0, 2, 4, 4}, {0, 2, 4, 4, nan, nan, 2}}},
    };
    RecordingWindow window;
    for (Sequence const& sequence : table)
    {
        SCOPED_TRACE(sequence.name);
        WidgetOptions::widget_mode.value.set(sequence.touch_mode ? e_tablet : e_desktop);
        // A new manager for each row, so that a press time or an open pinch from one row cannot
        // change the next.
        KALTOMouseManager manager;
        manager.setUseMouseClicks(sequence.clicks);
        for (Input const& input : sequence.inputs)
            Feed(manager, input, &window);
        Buffer<MouseEvent> const queue = manager.mouseEvents();
        // Ends the whole test on a mismatch, because the loop below indexes both lists with the
        // same number.
        ASSERT_EQ(queue.size(), sequence.queue.size());
        for (std::uint32_t i = 0; i < queue.size(); ++i)
        {
            SCOPED_TRACE(i);
            Expected const& expected = sequence.queue[i];
            EXPECT_EQ(queue[i].type, expected.type);
            EXPECT_EQ(queue[i].button, expected.button);
            EXPECT_EQ(queue[i].click_count, expected.clicks);
            EXPECT_TRUE(Same(queue[i].position[0], expected.x)) << queue[i].position[0];
            EXPECT_TRUE(Same(queue[i].position[1], expected.y)) << queue[i].position[1];
            EXPECT_TRUE(Same(queue[i].delta[0], expected.dx)) << queue[i].delta[0];
            EXPECT_TRUE(Same(queue[i].delta[1], expected.dy)) << queue[i].delta[1];
            // Holds for pinches as well: they report their midpoint and step and leave the second
            // point unset.
            EXPECT_TRUE(std::isnan(queue[i].second_point[0]));
            EXPECT_EQ(queue[i].window, &window);
        }
    }
}

// One manager goes through all the steps, so the queue and the open pinch carry over from one
// block to the next.
TEST_F(MouseManagerTest, ReturnValuesModifiersAndWindows)
{
    KALTOMouseManager manager;
    RecordingWindow a;
    RecordingWindow b;
    Input press{PRESS, 1, 1, Qt::LeftButton, Qt::LeftButton, 100};
    press.modifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    EXPECT_TRUE(Feed(manager, press, &a));
    // The three modifiers add up as separate bits: 1, 2 and 8.
    EXPECT_EQ(manager.oldestEvent().modifiers, 1 + 2 + 8);
    // The return value does not say whether a record was queued: a leave answers false, although
    // the table above shows that it adds one.
    EXPECT_FALSE(Feed(manager, Input{LEAVE}, &a));
    // With no touch in progress, lifting the fingers has nothing to end.
    EXPECT_FALSE(Feed(manager, Input{TOUCH_END}, &a, Vector<2, unsigned int>(10u, 10u), false));
    QEvent other(QEvent::KeyPress);
    EXPECT_FALSE(manager.addMouseEvent(&other, Vector<2, unsigned int>(10u, 10u), &a));
    manager.clearEvents(&a);
    EXPECT_TRUE(manager.mouseEvents().isEmpty());

    // Moves of two windows never merge.
    EXPECT_TRUE(Feed(manager, Input{MOVE, 1, 1}, &a));
    EXPECT_TRUE(Feed(manager, Input{MOVE, 2, 2}, &b));
    EXPECT_TRUE(Feed(manager, Input{MOVE, 3, 3}, &b));
    Buffer<MouseEvent> queue = manager.mouseEvents();
    // Three moves give two records: the two of b merge into the later one at x = 3, while the one
    // of a stays at x = 1.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].window, &a);
    EXPECT_EQ(queue[0].position[0], 1.0f);
    EXPECT_EQ(queue[1].window, &b);
    EXPECT_EQ(queue[1].position[0], 3.0f);

    // A move during a pinch is ignored.
    EXPECT_TRUE(Feed(manager, Input{TOUCH, 0, 0, Qt::NoButton, Qt::NoButton, 1, {}, true, QPointF(10, 0)}, &a));
    EXPECT_FALSE(Feed(manager, Input{MOVE, 5, 5}, &a));

    // clearEvents keeps the other windows' records in order.
    Feed(manager, Input{WHEEL, 0, 0, Qt::NoButton, Qt::NoButton, 1, QPoint(0, 1)}, &a);
    Feed(manager, Input{WHEEL, 0, 0, Qt::NoButton, Qt::NoButton, 1, QPoint(0, 1)}, &b);
    // The queue holds a move of a, a move of b, a wheel of a and a wheel of b. Taking out those of
    // a leaves types 4 and 7.
    manager.clearEvents(&a);
    queue = manager.mouseEvents();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].type, 4u);
    EXPECT_EQ(queue[1].type, 7u);

    manager.eraseOldestEvent();
    manager.eraseOldestEvent();
    // The third call meets an empty queue and must do nothing. The oldest event of an empty queue
    // is then a record without a window.
    manager.eraseOldestEvent();
    EXPECT_EQ(manager.oldestEvent().window, nullptr);
    MouseEvent orphan;
    orphan.type = MouseEvent::PRESS;
    manager.addMouseEvent(orphan);
    // Called on the test's own thread, as the manager is not started. A record with no window set
    // is taken off the queue without being delivered.
    manager.processMouseEvent();
    EXPECT_TRUE(manager.mouseEvents().isEmpty());
    // Lifting the fingers ends the touch with a release at their first midpoint.
    EXPECT_FALSE(Feed(manager, Input{TOUCH_END, 0, 0, Qt::NoButton, Qt::NoButton, 1, {}, false, QPointF(10, 0)}, &a));
    // The touch begun further up is still open: clearing the records of a did not end it. Its
    // fingers were at x = 0 and x = 10, hence the release at 5.
    ASSERT_EQ(manager.mouseEvents().size(), 1u);
    EXPECT_EQ(manager.oldestEvent().type, 6u);
    EXPECT_EQ(manager.oldestEvent().position[0], 5.0f);
}

// Calls addTouchEvent directly with point lists, to reach counts and window sizes that the Qt path
// above does not produce.
TEST_F(MouseManagerTest, TouchPointsOneNoneAndZeroSizedWindows)
{
    KALTOMouseManager manager;
    RecordingWindow window;
    // A single finger acts as a drag with the left button, at a click count of 0.
    manager.addTouchEvent({Vector<2, float>(3.0f, 4.0f)}, Vector<2, unsigned int>(10u, 10u), true, &window);
    // An empty list is queued as a leave, whose position is NaN.
    manager.addTouchEvent({}, Vector<2, unsigned int>(10u, 10u), true, &window);
    // Three fingers add nothing, as the queue size of 2 below confirms.
    manager.addTouchEvent({Vector<2, float>(0, 0), Vector<2, float>(1, 1), Vector<2, float>(2, 2)},
                          Vector<2, unsigned int>(10u, 10u), false, &window);
    // No scale to measure a pinch against: nothing queued, nothing divided by zero.
    manager.addTouchEvent({Vector<2, float>(0, 0), Vector<2, float>(1, 0)}, Vector<2, unsigned int>(0u, 0u), true,
                          &window);
    // The finger distance grows from 1 to 5, but a window of size zero has no diagonal to divide
    // by, so the step is dropped.
    manager.addTouchEvent({Vector<2, float>(0, 0), Vector<2, float>(5, 0)}, Vector<2, unsigned int>(0u, 0u), false,
                          &window);
    Buffer<MouseEvent> const queue = manager.mouseEvents();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].type, 1u);
    EXPECT_EQ(queue[0].button, 2u);
    EXPECT_EQ(queue[0].click_count, 0u);
    EXPECT_EQ(queue[1].type, 3u);
    EXPECT_TRUE(std::isnan(queue[1].position[0]));
}

// The full path: Qt delivers to a real window, which forwards to the shared manager, whose own
// thread replays the records. The test does not start that thread itself.
TEST_F(MouseManagerTest, OffscreenWindowClicksArriveOnTheManagerThread)
{
    // In touch mode a press can be treated differently, so the mode is fixed before the click.
    WidgetOptions::widget_mode.value.set(e_desktop);
    RecordingWindow instance;
    struct View : QWindow
    {
        WindowInstance* instance = nullptr;
        void forward(QEvent* event)
        {
            KALTOMouseManager::defaultInstance().addMouseEvent(
                event, Vector<2, unsigned int>(unsigned(width()), unsigned(height())), instance);
        }
        void mousePressEvent(QMouseEvent* event) override { forward(event); }
        void mouseReleaseEvent(QMouseEvent* event) override { forward(event); }
    } view;
    view.instance = &instance;
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    // The delay of 50 ms stays under the limit for a click, so the release arrives as type 0.
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30), 50);
    // The records come from another thread, so the test polls for them, for three seconds at most.
    for (int i = 0; i < 300 && instance.received().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<MouseEvent> const events = instance.received();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, 5u);
    EXPECT_EQ(events[1].type, 0u);
    EXPECT_EQ(events[1].position[0], 20.0f);
    // Each delivery has to come from the manager's thread and not from the one that handles the Qt
    // events.
    for (std::string const& name : instance.receivingThreads())
        EXPECT_EQ(name, "Mouse Manager");
    // The shared manager outlives the local window, so its remaining records are removed before
    // the pointer dangles.
    KALTOMouseManager::defaultInstance().clearEvents(&instance);
}

// Guards the rule that a window may be freed once clearEvents has returned, even if a record was
// being delivered to it at the time of the call.
TEST_F(MouseManagerTest, ClearEventsWaitsForADeliveryInProgress)
{
    KALTOMouseManager manager;
    manager.start();
    auto* window = new RecordingWindow();
    // Long enough for clearEvents to be called while the delivery is still sleeping.
    window->delay_ms = 200;
    MouseEvent event;
    event.type = MouseEvent::PRESS;
    event.window = window;
    manager.addMouseEvent(event);
    // Without this wait clearEvents could remove the record before its delivery began, and the
    // finished flag would stay down.
    while (!window->started.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    manager.clearEvents(window);
    // The delivery has returned: freeing the window now is safe.
    EXPECT_TRUE(window->finished.load());
    delete window;
    manager.stopThread();
}

// The first record is held inside its delivery while two more queue up behind it. Stopping must
// drop those two and still let the first one finish.
TEST_F(MouseManagerTest, StoppingDropsPendingRecords)
{
    KALTOMouseManager manager;
    manager.start();
    // Blocks each delivery until open is set. The count goes up before the wait, so the test sees
    // that a delivery has begun while it is still held.
    struct BlockingWindow : WindowInstance
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool open = false;
        std::atomic<int> count{0};
        void createEvent(MouseEvent const&) override
        {
            ++count;
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate covers spurious wake-ups and also the case that open was set before
            // the wait began.
            wake.wait(lock, [this] { return open; });
        }
    } window;
    MouseEvent event;
    event.type = MouseEvent::PRESS;
    event.window = &window;
    manager.addMouseEvent(event);
    // The two records below may be queued only once the first is in delivery; otherwise they could
    // not be told apart from records that were just late.
    while (window.count.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    event.type = MouseEvent::RELEASE;
    manager.addMouseEvent(event);
    event.type = MouseEvent::CLICK;
    manager.addMouseEvent(event);
    // Stopped from a second thread, because this one still has to open the window. A stop that
    // waits for the running delivery would otherwise block here for good.
    std::thread stopper([&] { manager.stopThread(); });
    // The manager's thread is held in the window and cannot take records, so the queue gets empty
    // only through the stop. Opening the window earlier would let the pending records be
    // delivered.
    while (!manager.mouseEvents().isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        // Set under the lock that the waiting thread uses; otherwise the change could fall between
        // its check and its sleep, and the wake-up would be lost.
        std::lock_guard<std::mutex> const lock(window.mutex);
        window.open = true;
    }
    window.wake.notify_all();
    stopper.join();
    // Just the first record was delivered; the release and the click were dropped.
    EXPECT_EQ(window.count.load(), 1);
    EXPECT_FALSE(manager.isRunning());
}

// Feeds random input to 10000 fresh managers and checks one rule: a position is a number in each
// record except a leave, and a pinch step is finite.
TEST_F(MouseManagerTest, RandomSequencesNeverPutNaNOutsideLeaves)
{
    // The fixed seed repeats the same sequences, so the run number in a failure message is enough
    // to find the case again.
    std::mt19937 random(20261217u);
    RecordingWindow window;
    Qt::MouseButton const buttons[] = {Qt::NoButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton};
    for (int run = 0; run < 10000; ++run)
    {
        KALTOMouseManager manager;
        // The remainders by 2 and by 3 together run through the combinations of touch mode and
        // click setting.
        WidgetOptions::widget_mode.value.set(run % 2 ? e_tablet : e_desktop);
        manager.setUseMouseClicks(run % 3 != 0);
        // About a third of the widths and of the heights are 0, which brings in windows without
        // any extent to scale a pinch by.
        Vector<2, unsigned int> const size(random() % 3 == 0 ? 0u : random() % 2000u,
                                           random() % 3 == 0 ? 0u : random() % 2000u);
        std::uint64_t time = random() % 5;
        for (int step = 0; step < 12; ++step)
        {
            Input input{Kind(random() % 8)};
            // From -500 to 2499, so positions also fall outside the window on either side.
            input.x = float(int(random() % 3000) - 500);
            input.y = float(int(random() % 3000) - 500);
            input.button = buttons[random() % 5];
            // The values 0 to 7 are the combinations of the left, right and middle button. They
            // are chosen independently of the button above, so contradictory pairs occur too.
            input.buttons = Qt::MouseButtons(int(random() % 8));
            // Time does not run backwards. Steps of 0 to 699 ms fall on both sides of the limits
            // for a click and for a long press.
            time += random() % 700;
            input.time = time;
            input.angle = QPoint(int(random() % 240) - 120, int(random() % 240) - 120);
            input.pressed = random() % 2 == 0;
            input.other = QPointF(double(random() % 1000), double(random() % 1000));
            input.inverted = random() % 2 == 0;
            // Touches skip the real window here, which spares the window system thousands of
            // events and lets the sizes be arbitrary.
            Feed(manager, input, &window, size, false);
            // Now and then a list of 0 to 3 points is mixed in, so touches also start, change
            // their number of fingers or break off between the Qt events.
            if (random() % 5 == 0)
            {
                Buffer<Vector<2, float>> points;
                for (unsigned n = random() % 4; n > 0; --n)
                    points.add(Vector<2, float>(float(random() % 100), float(random() % 100)));
                manager.addTouchEvent(points, size, random() % 2 == 0, &window);
            }
        }
        for (MouseEvent const& event : manager.mouseEvents())
        {
            if (event.type == MouseEvent::LEAVE)
                continue;
            ASSERT_FALSE(std::isnan(event.position[0]) || std::isnan(event.position[1]))
                << "run " << run << " type " << event.type;
            if (event.type == MouseEvent::PINCH)
            {
                // A division by a zero diagonal would show up here as infinity or NaN.
                ASSERT_TRUE(std::isfinite(event.delta[1])) << "run " << run;
            }
        }
    }
}
