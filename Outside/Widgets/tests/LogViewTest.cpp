// The log view: replay, messages from many threads in order, markup shown as text, the line cap.
#include "Base/Logging/LogManager.h"
#include "Outside/Widgets/Logs/LogManagerDialog.h"
#include "WidgetsTestSupport.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace KALTO;

namespace
{
// Counts text blocks, one per line of the log, so a line that holds the part twice still counts
// once.
int CountContaining(QPlainTextEdit const* view, QString const& part)
{
    int found = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        found += block.text().contains(part) ? 1 : 0;
    return found;
}

// Returns nothing because ASSERT_GE needs a void function. A failure in it leaves this helper but
// not the calling test.
void Choose(LogManagerDialog& dialog, QString const& name)
{
    QComboBox* const chooser = dialog.chooser();
    int const index = chooser->findText(name);
    ASSERT_GE(index, 0);
    chooser->setFocus();
    // Moved to with the keyboard, as a user chooses.
    while (chooser->currentIndex() != index)
        QTest::keyClick(chooser, chooser->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
}
} // namespace

TEST(LogViewTest, EmptyUntilAManagerIsSetThenReplaysTheChosenLog)
{
    // Both messages are logged before the dialog exists, so they can reach the view only by
    // replay.
    LogManager manager;
    manager.getLog("Build")->addMessage("earlier line", 50);
    manager.getLog("Other")->addMessage("other line", 50);
    LogManagerDialog dialog;
    EXPECT_EQ(dialog.chooser()->count(), 0);
    EXPECT_TRUE(dialog.view()->toPlainText().isEmpty());
    dialog.setLogManager(&manager);
    dialog.show();
    EXPECT_EQ(dialog.chooser()->count(), 2);
    Choose(dialog, "Build");
    // Lines reach the view through the event loop, hence the wait before the absence of the other
    // log's line is checked.
    ASSERT_TRUE(Testing::PumpUntil([&]() { return CountContaining(dialog.view(), "earlier line") == 1; }));
    EXPECT_EQ(CountContaining(dialog.view(), "other line"), 0);
    EXPECT_TRUE(dialog.view()->isReadOnly());

    Choose(dialog, "Other");
    ASSERT_TRUE(Testing::PumpUntil([&]() { return CountContaining(dialog.view(), "other line") == 1; }));
    EXPECT_EQ(CountContaining(dialog.view(), "earlier line"), 0);
    // Sent to the log that was just left: switching must also stop its new messages from showing.
    manager.getLog("Build")->addMessage("not shown", 50);
    Testing::PumpFor(50);
    EXPECT_EQ(CountContaining(dialog.view(), "not shown"), 0);
}

TEST(LogViewTest, FourThreadsArriveCompleteInOrderWithMarkupShownLiterally)
{
    LogManager manager;
    InfoPipe* const log = manager.getLog("Build");
    LogManagerDialog dialog(&manager, nullptr);
    dialog.resize(700, 400);
    dialog.show();
    constexpr int Threads = 4;
    // Four times 10000 makes 40000 lines, and the test expects to find every one, so the total
    // must stay within what the dialog keeps before it drops old lines.
    constexpr int Messages = 10000;
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back(
            [log, t]()
            {
                for (int i = 0; i < Messages; ++i)
                    log->addMessage(String((std::string("worker ") + std::to_string(t) + " line " + std::to_string(i) +
                                            " <img src=\"x.png\"><b>bold</b>")
                                               .c_str()),
                                    50);
            });
    // The threads are joined before this thread handles events again, so addMessage must not wait
    // for the view; if it did, the join would hang.
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_TRUE(Testing::PumpUntil([&]() { return CountContaining(dialog.view(), "worker") == Threads * Messages; }));

    // next[t] is the line number expected from worker t. The workers may interleave freely, but
    // each one's own numbers must rise by one from 0.
    std::vector<int> next(Threads, 0);
    // A single flag gathers the result, so a fault does not print thousands of failures.
    bool ordered = true;
    for (QTextBlock block = dialog.view()->document()->begin(); block.isValid(); block = block.next())
    {
        QString const text = block.text();
        int const at = text.indexOf("worker ");
        if (at < 0)
            continue;
        QStringList const words = text.mid(at).split(' ');
        int const t = words[1].toInt();
        int const i = words[3].toInt();
        ordered = ordered && i == next[static_cast<std::size_t>(t)];
        next[static_cast<std::size_t>(t)] = i + 1;
        if (!text.contains("<img src=\"x.png\"><b>bold</b>"))
            ordered = false;
    }
    EXPECT_TRUE(ordered);
    // Catches lines missing at the end, which the order check alone would not notice.
    EXPECT_EQ(next, std::vector<int>(Threads, Messages));
    EXPECT_TRUE(Testing::SaveScreenshot(dialog, "log-view.png"));
}

TEST(LogViewTest, KeepsOnlyTheLatestLinesAndDetachesWhenDestroyed)
{
    LogManager manager;
    InfoPipe* const log = manager.getLog("Tool");
    auto dialog = std::make_unique<LogManagerDialog>(&manager, nullptr);
    // Goes 500 lines past the cap plus a tenth. With a cap of 1000 that would be 1000 + 100 + 500
    // = 1600 lines, so old ones have to be dropped.
    int const total = LogManagerDialog::MaxLines + LogManagerDialog::MaxLines / 10 + 500;
    for (int i = 0; i < total; ++i)
        log->addMessage(String(("runaway " + std::to_string(i)).c_str()), 50);
    // Numbering starts at 0, so the last line carries total - 1.
    ASSERT_TRUE(Testing::PumpUntil(
        [&]() { return dialog->view()->document()->lastBlock().text().endsWith(QString::number(total - 1)); }));
    // The view may run a tenth over the cap, which lets it drop old lines in batches instead of
    // one for each message.
    EXPECT_LE(dialog->view()->document()->blockCount(), LogManagerDialog::MaxLines + LogManagerDialog::MaxLines / 10);
    // The numbers have no leading zeros, so this text matches the very first line and no later
    // one.
    EXPECT_EQ(CountContaining(dialog->view(), "runaway 0"), 0);
    // The latest lines are all there.
    QString const oldest_kept = "runaway " + QString::number(total - LogManagerDialog::MaxLines);
    // Lines total - MaxLines to total - 1 are exactly MaxLines lines, so finding the first of them
    // shows that not too much was dropped. The whole text is compared, because a part could also
    // match a longer number.
    int kept = 0;
    for (QTextBlock block = dialog->view()->document()->begin(); block.isValid(); block = block.next())
        kept += block.text() == oldest_kept ? 1 : 0;
    EXPECT_EQ(kept, 1);
    dialog.reset();
    // The log outlives the dialog, so this message must find no destroyed view still attached;
    // pumping then runs whatever was queued for it.
    log->addMessage("after the view", 50);
    Testing::PumpFor(20);
}
