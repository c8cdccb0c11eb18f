/*
 * Exercises the status bar by feeding it messages and progress, directly, through a log or through
 * the model manager, and then reading its progress bar and hide timer. Log calls and progress
 * changes only queue a refresh, so the checks first run the event loop, either once with Settle()
 * or repeatedly with PumpUntil(). Child widgets are found by object name. Further cases cover
 * lending the progress bar to another window, font scaling, logging from several threads, and the
 * order in which bar and log are destroyed.
 */
#include "KALTO/Windows/StatusBar.h"

#include "Base/Logging/Log.h"
#include "Base/Logging/LogManager.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

namespace
{
// Searches the descendants of the status bar, so it gives nullptr while the progress bar is laid
// out in another widget.
QCustomProgressBar* Bar(StatusBar& status)
{
    return status.findChild<QCustomProgressBar*>(QStringLiteral("command_percent"));
}

QTimer* HideTimer(StatusBar& status)
{
    return status.findChild<QTimer*>(QStringLiteral("hide_timer"));
}

/// Runs the refresh the last log call queued.
void Settle()
{
    QCoreApplication::processEvents();
}
} // namespace

TEST(StatusBarTest, FormIsBuiltAsLaidOut)
{
    StatusBar status;
    EXPECT_EQ(status.objectName(), QString("StatusBarUI"));
    QCustomProgressBar* const bar = Bar(status);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(status.findChild<QCustomLabel*>(QStringLiteral("command_label")), nullptr);
    auto* const row = status.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
    ASSERT_NE(row, nullptr);
    // The first slot of the row is the place the bar must return to after being lent out.
    EXPECT_EQ(row->indexOf(bar), 0);
    EXPECT_NE(status.findChild<QWidget*>(QStringLiteral("buttons_widget")), nullptr);
    // Progress from 0 to 1 is shown in thousandths.
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_TRUE(bar->isTextVisible());
    // The mask leaves the vertical alignment out of the comparison.
    EXPECT_EQ(bar->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    ASSERT_NE(HideTimer(status), nullptr);
    EXPECT_TRUE(HideTimer(status)->isSingleShot());
    EXPECT_EQ(status.backgroundRole(), QPalette::AlternateBase);
    Buffer<QPointer<QWidget>> const remote = status.remoteWidgets();
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote[0].data(), bar);
}

// Follows one message through its states: shown when idle, with a percentage, busy without a known
// end, finished, and hidden.
TEST(StatusBarTest, MessagesAndProgressFromALog)
{
    StatusBar status;
    status.resize(400, 60);
    status.show();
    QCustomProgressBar* const bar = Bar(status);
    QTimer* const timer = HideTimer(status);
    Log log;
    log.addStream(&status, false);

    // Level 4 is below what the bar shows and level 5 is just enough, so the pair pins the
    // threshold.
    log.addMessage("Too quiet", 4);
    Settle();
    EXPECT_TRUE(bar->format().isEmpty());
    log.addMessage("Loading points", 5);
    Settle();
    EXPECT_EQ(bar->format(), QString("Loading points"));
    EXPECT_FALSE(bar->drawsBackground());
    // Idle with a message: cleared 3 s later.
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3000);

    // 0.25 of 1000 gives the value 250. While progress runs, "%p%" is added to the message, which
    // Qt fills in as 25%, and the hide timer stops so the text stays during the work.
    status.setProgress(0.25f);
    Settle();
    EXPECT_EQ(bar->value(), 250);
    EXPECT_EQ(bar->format(), QString("Loading points %p%"));
    EXPECT_EQ(bar->text(), QString("Loading points 25%"));
    EXPECT_TRUE(bar->drawsBackground());
    EXPECT_FALSE(timer->isActive());
#ifdef KALTO_SCREENSHOT_DIR
    // Let the bar's growth animation end before taking its picture.
    Testing::PumpFor(400);
    EXPECT_TRUE(Testing::SaveScreenshot(status, "status_bar_progress.png"));
#endif

    // NaN stands for progress of unknown length. A range of 0 to 0 is what makes a Qt progress bar
    // show its busy state.
    status.setProgress(std::nanf(""));
    Settle();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(bar->drawsBackground());
#ifdef KALTO_SCREENSHOT_DIR
    Testing::PumpFor(100);
    EXPECT_TRUE(Testing::SaveScreenshot(status, "status_bar_busy.png"));
#endif

    // 0.9999 of 1000 is 999.9 and is cut to 999, so the bar does not look full before the work has
    // ended. The maximum must also be back at 1000 after the busy state.
    status.setProgress(0.9999f);
    Settle();
    EXPECT_EQ(bar->value(), 999);
    EXPECT_EQ(bar->maximum(), 1000);

    // Reaching 1 ends the progress: the percentage and the background go, the message stays, and
    // the 3 s countdown starts again.
    status.setProgress(1.0f);
    Settle();
    EXPECT_EQ(bar->format(), QString("Loading points"));
    EXPECT_FALSE(bar->drawsBackground());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3000);
    // Called directly to avoid waiting for the timer, which it also has to stop.
    status.hideLogMessage();
    EXPECT_TRUE(bar->format().isEmpty());
    EXPECT_FALSE(timer->isActive());
    log.removeStream(&status);
}

// The signal carries true when the status bar is hidden and its progress bar should be shown
// elsewhere, and false when it is shown and wants the bar back.
TEST(StatusBarTest, HidingHandsTheProgressBarOutAndShowingTakesItBack)
{
    StatusBar status;
    QSignalSpy remote(&status, &StatusBar::requestRemoteWidgetSignal);
    status.show();
    ASSERT_EQ(remote.count(), 1);
    // takeFirst() removes the recorded signal, so the next count starts from zero.
    EXPECT_FALSE(remote.takeFirst().at(0).toBool());
    EXPECT_TRUE(status.isShown());

    status.hide();
    ASSERT_EQ(remote.count(), 1);
    EXPECT_TRUE(remote.takeFirst().at(0).toBool());
    EXPECT_FALSE(status.isShown());
    // A refresh without a change announces nothing.
    status.updateUI();
    EXPECT_EQ(remote.count(), 0);

    // The window manager shows the bar elsewhere meanwhile.
    QWidget elsewhere;
    // Adding the bar to this layout makes it a child of the other widget, as a real borrower
    // would.
    auto* const layout = new QHBoxLayout(&elsewhere);
    layout->addWidget(Bar(status));
    status.show();
    ASSERT_EQ(remote.count(), 1);
    EXPECT_FALSE(remote.takeFirst().at(0).toBool());
    auto* const row = status.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
    // The bar must be back in its old slot and under its old parent. The other widget is destroyed
    // before the status bar, and would delete the progress bar with it if it were still its child.
    EXPECT_EQ(row->indexOf(Bar(status)), 0);
    EXPECT_EQ(Bar(status)->parentWidget(), row->parentWidget());
    EXPECT_TRUE(Bar(status)->isVisibleTo(&status));
}

TEST(StatusBarTest, MobileModeShrinksTheBarFont)
{
    // The option is shared by the whole process, so its value is kept and put back at the end.
    WidgetMode const old = WidgetOptions::widget_mode.value.get();
    WidgetOptions::widget_mode.value.set(e_desktop);
    StatusBar status;
    // The status bar's own font is the reference: the progress bar uses it unchanged on the
    // desktop and at 0.9 of its size in mobile mode, and it follows the option without being
    // rebuilt.
    QFont const own = status.font();
    EXPECT_DOUBLE_EQ(Bar(status)->font().pointSizeF(), own.pointSizeF());
    WidgetOptions::widget_mode.value.set(e_mobile);
    EXPECT_NEAR(Bar(status)->font().pointSizeF(), own.pointSizeF() * 0.9, 0.05);
    WidgetOptions::widget_mode.value.set(old);
    // Holds when the kept mode is one that leaves the font unscaled.
    EXPECT_DOUBLE_EQ(Bar(status)->font().pointSizeF(), own.pointSizeF());
}

TEST(StatusBarTest, EightLogThreadsEndOnTheLastMessage)
{
    StatusBar status;
    status.show();
    // With a direct connection the lambda runs in whichever thread emits the signal, so the
    // counter has to be atomic.
    std::atomic<int> refreshes{0};
    QObject::connect(
        &status, &StatusBar::requestUpdateLog, &status, [&refreshes]() { refreshes.fetch_add(1); },
        Qt::DirectConnection);
    Log log;
    log.addStream(&status, false);
    InfoPipe& pipe = log;
    constexpr int c_threads = 8;
    constexpr int c_messages = 2000;
    // Starts at the full count, so it cannot reach zero before the last worker is done.
    std::atomic<int> running{c_threads};
    std::vector<std::thread> workers;
    for (int t = 0; t < c_threads; ++t)
    {
        // The guards 100 to 107 are added before their workers start, and each worker reports
        // under its own number. The loop variable is captured by value because it changes while
        // the threads run.
        pipe.addProgressGuard(TranslatedString(), 100u + unsigned(t), 0.0f);
        workers.emplace_back(
            [&pipe, &running, t]()
            {
                for (int i = 0; i < c_messages; ++i)
                {
                    pipe.addMessage(String(("worker " + std::to_string(t) + " step " + std::to_string(i)).c_str()),
                                    (i % 2) == 0 ? 5 : 4);
                    // The last value is 1999 / 2000, so no worker finishes its progress; that is
                    // done by hand below.
                    pipe.setProgress(100u + unsigned(t), float(i) / c_messages);
                }
                running.fetch_sub(1);
            });
    }
    // Running the event loop before joining lets refreshes take place while messages are still
    // pouring in.
    EXPECT_TRUE(PumpUntil([&]() { return running.load() == 0; }));
    for (std::thread& worker : workers)
        worker.join();
    // Sent after all threads are joined, so it is certainly the last message.
    pipe.addMessage("All workers done", 5);
    status.setProgress(1.0f);
    EXPECT_TRUE(PumpUntil([&]() { return Bar(status)->format() == QString("All workers done"); }));
    // Bursts are folded: far fewer refreshes than calls.
    EXPECT_LT(refreshes.load(), c_threads * c_messages);
    EXPECT_FALSE(Bar(status)->drawsBackground());
    log.removeStream(&status);
}

// The log is declared first and outlives the bar, which is destroyed without being removed from
// it. Nothing is compared: the test passes by getting through the later message.
TEST(StatusBarTest, DestroyedWhileAttachedLeavesTheLog)
{
    Log log;
    {
        StatusBar status;
        log.addStream(&status, false);
    }
    // The log no longer reaches the destroyed bar.
    log.addMessage("After the bar", 5);
    SUCCEED();
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under one suite name.
class StatusBarCommandTest : public Testing::ModelManagerTest
{
};

// A status text set by a command takes precedence over log messages. Messages that arrive
// meanwhile are kept and come back when the text is emptied.
TEST_F(StatusBarCommandTest, CommandTextsFollowTheCommandManager)
{
    StatusBar status(manager.get());
    status.show();
    QCustomProgressBar* const bar = Bar(status);
    auto* const label = status.findChild<QCustomLabel*>(QStringLiteral("command_label"));
    DesignCommandManager& commands = manager->commandManager();

    status.addMessage(LogMessage("Saved project", 5));
    Settle();
    EXPECT_EQ(bar->format(), QString("Saved project"));
    EXPECT_TRUE(HideTimer(status)->isActive());

    commands.setStatusText(TranslatedString("Pick the first point"));
    Settle();
    EXPECT_EQ(bar->format(), QString("Pick the first point"));
    // A status text lasts until the command manager changes it, so no hide timer runs.
    EXPECT_FALSE(HideTimer(status)->isActive());
    status.addMessage(LogMessage("Hidden by the status text", 5));
    Settle();
    EXPECT_EQ(bar->format(), QString("Pick the first point"));

    commands.currentCommand().set(TranslatedString("Measure Distance"));
    Settle();
    EXPECT_EQ(label->text(), QString("Measure Distance"));
    // The bar carries what the command does; the label keeps the name but stays hidden.
    EXPECT_FALSE(label->isVisible());
    EXPECT_TRUE(bar->isVisible());

    // Emptying the status text uncovers the newest message and starts its countdown.
    commands.setStatusText(TranslatedString());
    Settle();
    EXPECT_EQ(bar->format(), QString("Hidden by the status text"));
    EXPECT_TRUE(HideTimer(status)->isActive());

    // The model manager's log reaches the bar too.
    manager->logManager()->getLog(String("Status Bar Test"))->addMessage(String("From the log manager"), 50);
    EXPECT_TRUE(PumpUntil([&]() { return bar->format() == QString("From the log manager"); }));

    // A bar that is gone is not handed to the logs the manager makes later.
    unsigned int attached = 0;
    {
        StatusBar gone(manager.get());
        // Shows that the short-lived bar really was attached to something; otherwise the check
        // after it would prove nothing.
        attached = gone.pipes().size();
    }
    EXPECT_GT(attached, 0u);
    InfoPipe* const later = manager->logManager()->getLog(String("Made After The Bar"));
    later->addMessage(String("Only the living bar hears this"), 50);
    EXPECT_TRUE(PumpUntil([&]() { return bar->format() == QString("Only the living bar hears this"); }));
}
