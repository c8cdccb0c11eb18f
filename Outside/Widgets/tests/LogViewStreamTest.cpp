// The log view as a log's stream: messages from many threads, in order, as plain text, coloured by level.
#include "Base/Logging/Log.h"
#include "Outside/Widgets/Logs/LogView.h"
#include "WidgetsTestSupport.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace KALTO;

TEST(LogViewStreamTest, MessagesFromFourThreadsAllArriveInOrder)
{
    constexpr int per_thread = 150;
    Log log;
    auto view = std::make_unique<LogView>();
    log.addStream(view.get(), false);
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; t++)
        senders.emplace_back(
            [&log, t]()
            {
                for (int n = 0; n < per_thread; n++)
                {
                    std::string const text = "t" + std::to_string(t) + "-" + std::to_string(n);
                    log.addMessage(text.c_str(), n % 2 == 0 ? 5 : 150);
                }
            });
    for (std::thread& sender : senders)
        sender.join();
    ASSERT_TRUE(Testing::PumpUntil([&] { return view->view()->blockCount() == 4 * per_thread; }));

    // Every message once, and each thread's in the order it sent them.
    std::vector<int> next(4, 0);
    for (QTextBlock block = view->view()->document()->begin(); block.isValid(); block = block.next())
    {
        QStringList const parts = block.text().mid(1).split('-');
        ASSERT_EQ(parts.size(), 2) << block.text().toStdString();
        int const thread = parts[0].toInt();
        int const number = parts[1].toInt();
        EXPECT_EQ(number, next[thread]) << block.text().toStdString();
        next[thread] = number + 1;
        QColor const shown = block.begin().fragment().charFormat().foreground().color();
        EXPECT_EQ(shown, view->levelColor(number % 2 == 0 ? 5 : 150));
    }
    EXPECT_EQ(next, std::vector<int>(4, per_thread));
    EXPECT_NE(view->levelColor(150), view->levelColor(5));

    // Markup stays text; a view deleted with messages still queued is never touched.
    log.addMessage("<b>bold</b>", 5);
    ASSERT_TRUE(Testing::PumpUntil([&] { return view->view()->blockCount() == 4 * per_thread + 1; }));
    EXPECT_EQ(view->view()->document()->lastBlock().text(), QString("<b>bold</b>"));
    log.addMessage("queued", 5);
    view.reset();
    Testing::PumpFor(20);
    log.addMessage("after", 5);
}
