/*
 * Checks how work and errors pass from worker threads to the interface thread. Jobs, resource
 * listeners and error boxes started on a worker have to wait until the interface thread handles
 * its events, so the tests usually join the worker, check that nothing has happened yet, and then
 * pump events until the result shows. Other cases cover work started on the interface thread
 * itself, targets deleted before delivery, and exceptions that leave a job or an event handler.
 * Without a display in use, errors go to a pipe as single lines, which the tests read back.
 */
#include "Base/Errors/Exception.h"
#include "Base/Settings/Resource.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::LinePipe;
using KALTO::Testing::PumpFor;
using KALTO::Testing::PumpUntil;

namespace
{
// Hidden boxes are counted too, since visibility is not checked. The vector is a snapshot, so
// callers may delete boxes while they walk through it.
std::vector<QMessageBox*> ErrorBoxes()
{
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            boxes.push_back(box);
    return boxes;
}

/// Sends the log of the library to a pipe for the life of the object.
struct LogCapture
{
    LogCapture() { WidgetOptions::ui_log.set(&pipe); }
    // The destructor body runs before the members are destroyed, so the option no longer points at
    // the pipe when the pipe goes away.
    ~LogCapture() { WidgetOptions::ui_log.set(nullptr); }
    LinePipe pipe;
};
} // namespace

TEST(QTToolsTest, JobsOfAWorkerRunLaterOnTheInterfaceThreadInPostingOrder)
{
    QThread* const ui = QThread::currentThread();
    // Neither vector needs a lock: the jobs fill them on the interface thread, the same thread
    // that reads them.
    std::vector<int> order;
    std::vector<QThread*> threads;
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 200; ++i)
                QTTools::postToThread(
                    [&order, &threads, i]
                    {
                        order.push_back(i);
                        threads.push_back(QThread::currentThread());
                    });
        });
    worker.join();
    // This thread was blocked in join and has handled no events, so a job that had already run
    // would have run on the worker.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 200; }));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    for (QThread* thread : threads)
        EXPECT_EQ(thread, ui);
}

TEST(QTToolsTest, AJobPostedOnTheInterfaceThreadRunsAtServiceNotInline)
{
    bool ran = false;
    QTTools::postToThread([&ran] { ran = true; }, nullptr);
    EXPECT_FALSE(ran);
    QTTools::ServiceQT();
    EXPECT_TRUE(ran);
}

TEST(QTToolsTest, AJobOfAnObjectDeletedFirstIsDropped)
{
    bool ran = false;
    auto* target = new QObject;
    QTTools::postToThread([&ran] { ran = true; }, target);
    // Deleted while its job is still queued. The pumping that follows gives a wrongly kept job the
    // time to show itself.
    delete target;
    PumpFor(50);
    EXPECT_FALSE(ran);
}

TEST(QTToolsTest, AJobForAnotherThreadRunsThere)
{
    QThread thread;
    thread.start();
    // Atomic because the other thread writes it while this one polls it.
    std::atomic<QThread*> ran_on{nullptr};
    QTTools::postToThread([&ran_on] { ran_on = QThread::currentThread(); }, &thread);
    ASSERT_TRUE(PumpUntil([&] { return ran_on.load() != nullptr; }));
    EXPECT_EQ(ran_on.load(), &thread);
    // A QThread must not be destroyed while it is still running, so its loop is ended and waited
    // for first.
    thread.quit();
    thread.wait();
}

TEST(QTToolsTest, AnExceptionLeavingAJobOrAnEventHandlerIsShownAndTheLoopGoesOn)
{
    LogCapture capture;
    QTTools::postToThread([] { throw Exception(TranslatedString("Job failed"), TranslatedString("no disk")); });
    bool after = false;
    // Queued behind the throwing job, so it runs only if the loop outlives the exception.
    QTTools::postToThread([&after] { after = true; });
    ASSERT_TRUE(PumpUntil([&] { return after; }));

    struct Throwing : QObject
    {
        bool event(QEvent*) override { throw std::runtime_error("handler failed"); }
    } receiver;
    QEvent event(QEvent::User);
    // The exception is caught on the way out of the handler, and the event counts as not handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));

    std::vector<LinePipe::Line> const lines = capture.pipe.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The title and the detail of the exception are joined by a colon and a space into one line.
    EXPECT_EQ(lines[0].text, "Job failed: no disk");
    EXPECT_EQ(lines[0].level, 150);
    EXPECT_NE(lines[1].text.find("handler failed"), std::string::npos);
}

TEST(QTResourceListenerTest, ChangesFromAWorkerRunOnTheContextThreadInOrderWithPostedJobs)
{
    QThread* const ui = QThread::currentThread();
    Resource<int> value(0);
    QObject context;
    std::vector<std::string> order;
    std::vector<QThread*> threads;
    auto* listener = new QTResourceListener(
        [&]
        {
            order.push_back("listener");
            threads.push_back(QThread::currentThread());
        },
        &context);
    value.addListener(listener, true);
    // The context becomes the parent, so deleting the context deletes the listener too.
    EXPECT_EQ(listener->parent(), &context);
    std::thread worker(
        [&]
        {
            QTTools::postToThread([&order] { order.push_back("job 1"); });
            value.set(1);
            QTTools::postToThread([&order] { order.push_back("job 2"); });
            value.set(2);
        });
    worker.join();
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 4; }));
    // Listener calls keep their place among the posted jobs, and the two changes are not merged
    // into one call.
    EXPECT_EQ(order, (std::vector<std::string>{"job 1", "listener", "job 2", "listener"}));
    for (QThread* thread : threads)
        EXPECT_EQ(thread, ui);
}

TEST(QTResourceListenerTest, AChangeOnTheContextThreadRunsAtOnce)
{
    Resource<int> value(0);
    QObject context;
    int calls = 0;
    value.addListener(new QTResourceListener([&calls] { ++calls; }, &context), true);
    value.set(5);
    EXPECT_EQ(calls, 1);
    // Without a context the interface thread is the listener's.
    auto* free_listener = new QTResourceListener([&calls] { ++calls; });
    EXPECT_EQ(free_listener->thread(), QCoreApplication::instance()->thread());
    value.addListener(free_listener, true);
    value.set(6);
    // The first change gave one call; the second reaches both listeners and adds two, which makes
    // three.
    EXPECT_EQ(calls, 3);
    // This listener has no parent to delete it, so it is taken off the resource and then deleted
    // by hand.
    value.removeListener(free_listener);
    delete free_listener;
}

TEST(QTResourceListenerTest, DeletingTheContextWhileAWorkerNotifiesIsClean)
{
    Resource<int> value(0);
    std::atomic<int> calls{0};
    auto* context = new QObject;
    QPointer<QTResourceListener> listener = new QTResourceListener([&calls] { ++calls; }, context);
    value.addListener(listener.data(), true);
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::thread worker(
        [&]
        {
            for (int i = 1; !stop.load(); ++i)
            {
                value.set(i);
                started = true;
            }
        });
    // Waits for the first change to be made, so the context is deleted while the worker is in the
    // middle of its changes.
    ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    PumpFor(20);
    delete context;
    EXPECT_TRUE(listener.isNull());
    PumpFor(20);
    stop = true;
    worker.join();
    // Read once the worker has ended. A higher count after more pumping would mean that a call was
    // delivered to a deleted listener.
    int const seen = calls.load();
    PumpFor(20);
    EXPECT_EQ(calls.load(), seen);
    EXPECT_EQ(value.listenerCount(), 0u);
}

TEST(QTErrorDialogTest, TheForcedBoxIsMadeOnTheInterfaceThreadAfterTheWorkerReturned)
{
    QTErrorDialog::SetForceGuiForTesting(true);
    ASSERT_FALSE(QTErrorDialog::IsHeadless());
    Exception const error(TranslatedString("Save failed"), TranslatedString("The disk is full"));
    std::atomic<bool> returned{false};
    std::thread worker(
        [&]
        {
            QTErrorDialog::CreateErrorDialog(error, nullptr);
            returned = true;
        });
    // The interface thread handles no events during join, so a worker that waited for the box to
    // be made would hang here.
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(ErrorBoxes().empty());
    ASSERT_TRUE(PumpUntil([] { return !ErrorBoxes().empty(); }));
    std::vector<QMessageBox*> boxes = ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    QMessageBox* box = boxes.front();
    EXPECT_EQ(box->thread(), QThread::currentThread());
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), QString("The disk is full"));
    EXPECT_FALSE(box->isModal());

    // The same error again while its box is open: counted in that box.
    std::thread repeat([&] { QTErrorDialog::CreateErrorDialog(error, nullptr); });
    repeat.join();
    // The box keeps its count in a property: 1 when it opens, 2 after the repeat, with no second
    // box.
    ASSERT_TRUE(PumpUntil([box] { return box->property("repeat_count").toInt() == 2; }));
    EXPECT_EQ(ErrorBoxes().size(), 1u);

    // Once closed, the error opens a box again.
    QPointer<QMessageBox> closing(box);
    box->close();
    // The pointer turns null when the closed box has been deleted, which must happen before the
    // same error can open a new one.
    ASSERT_TRUE(PumpUntil([&] { return closing.isNull(); }));
    QTErrorDialog::CreateErrorDialog(error, nullptr);
    ASSERT_TRUE(PumpUntil([] { return ErrorBoxes().size() == 1; }));
    EXPECT_EQ(ErrorBoxes().front()->property("repeat_count").toInt(), 1);
    for (QMessageBox* open : ErrorBoxes())
        delete open;
    // The setting is shared by the whole process, and the next test relies on being headless.
    QTErrorDialog::SetForceGuiForTesting(false);
}

TEST(QTErrorDialogTest, OffscreenErrorsGoToThePipeAsOneLine)
{
    ASSERT_TRUE(QTErrorDialog::IsHeadless());
    LinePipe pipe;
    QTErrorDialog::CreateErrorDialog(Exception(TranslatedString("Import failed"), TranslatedString("bad header")),
                                     &pipe);
    std::vector<LinePipe::Line> const lines = pipe.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Import failed: bad header");
    EXPECT_EQ(lines[0].level, 150);
    EXPECT_TRUE(ErrorBoxes().empty());
}
