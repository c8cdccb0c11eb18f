/*
 * Types into a TerminalDialog, or sends it output through a loopback connection or a Log, then
 * compares the text and character formats in its document. The fixture registers a loopback
 * factory, so a "LOOP" address opens onto its hub, and gathers what the terminal sent. Output is
 * shown through the event loop, so the tests wait for a condition before they compare. Each
 * terminal is local to its test and is gone before TearDown runs.
 */
#include "DevicePanels/Terminal/TerminalDialog.h"

#include "Base/Logging/Log.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Support/TestConnectionPages.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>

using namespace KALTO;

namespace
{
// The address doubles as the endpoint name under which the tests send to and take from the hub.
ConnectionInfo TerminalLoopInfo(char const* endpoint)
{
    ConnectionInfo info;
    info.type = String("LOOP");
    info.address = String(endpoint);
    return info;
}

// Blocks are joined with line feeds, so an empty last block shows up as a trailing line feed, as
// in "OK\n".
std::string Shown(TerminalDialog const& terminal)
{
    return terminal.document()->toPlainText().toStdString();
}

/// The format of the character just before the end of the given text in the terminal.
QTextCharFormat FormatBefore(TerminalDialog& terminal, QString const& text)
{
    // The text must be present, and its last occurrence counts. In "\nTx: AT\n" the text "AT"
    // starts at 5, so the cursor goes to 7, where charFormat describes the T before it.
    qsizetype const at = terminal.document()->toPlainText().lastIndexOf(text);
    QTextCursor cursor(terminal.document());
    cursor.setPosition(static_cast<int>(at + text.size()));
    return cursor.charFormat();
}

class TerminalFixture : public ::testing::Test
{
  protected:
    // The registry gets a pointer to a member, so TearDown must take it out before the fixture is
    // destroyed.
    void SetUp() override { ConnectionFactory::RegisterConnectionFactory(&loopback); }
    void TearDown() override
    {
        ConnectionFactory::UnregisterConnectionFactory(&loopback);
        // A closed terminal lets its connection go later; it must go while the hub it leaves still stands.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// Everything the terminal sent to the endpoint, waiting until it holds `count` bytes.
    std::string received(char const* endpoint, std::size_t count)
    {
        // Taking from the hub removes the bytes, so they are added to what earlier calls got.
        // Expected texts therefore hold the endpoint's whole history, and count is a total. After
        // two seconds whatever has come is returned, and the caller's comparison reports the
        // shortfall.
        std::string& got = m_received[endpoint];
        (void)QTest::qWaitFor(
            [&]()
            {
                String const more = hub.take(String(endpoint));
                got.append(more.c_str(), more.size());
                return got.size() >= count;
            },
            2000);
        return got;
    }

    // Declared before the factory that refers to it, so it is also destroyed after it.
    LoopbackHub hub;
    LoopbackConnectionFactory loopback{hub};

  private:
    std::map<std::string, std::string> m_received;
};
} // namespace

TEST_F(TerminalFixture, LineModeAndKeyModeSendWhatIsTyped)
{
    TerminalDialog terminal;
    terminal.setPushDataOnEnter(true);
    terminal.setConnection(TerminalLoopInfo("line"));
    ASSERT_NE(terminal.connection(), nullptr);
    ASSERT_TRUE(terminal.connection()->isOpen());
    // Backspace takes back the first caret before the line is sent, so only the second one reaches
    // the device, as the byte 0x06. With the line feed that makes four bytes.
    QTest::keyClicks(&terminal, QStringLiteral("AT^"));
    QTest::keyClick(&terminal, Qt::Key_Backspace);
    QTest::keyClicks(&terminal, QStringLiteral("^"));
    QTest::keyClick(&terminal, Qt::Key_Return);
    EXPECT_EQ(received("line", 4), std::string("AT\x06\n"));

    // Key mode: each key at once; Return sends only the termination.
    terminal.setPushDataOnEnter(false);
    // Replaces the line feed used so far, so Return now adds two bytes and the total goes from 5
    // to 7.
    terminal.setCommandTermination(String("\r\n"));
    QTest::keyClick(&terminal, Qt::Key_B);
    EXPECT_EQ(received("line", 5), std::string("AT\x06\nb"));
    QTest::keyClick(&terminal, Qt::Key_Return);
    EXPECT_EQ(received("line", 7), std::string("AT\x06\nb\r\n"));
}

TEST_F(TerminalFixture, DeviceOutputRewritesLinesAndShowsColours)
{
    TerminalDialog terminal;
    terminal.resize(480, 240);
    terminal.show();
    terminal.setConnection(TerminalLoopInfo("device"));
    for (char const* output : {"T=12\r", "T=13\r", "T=14\r\n", "OK\r\n"})
    {
        // Waiting for a change after each piece makes sure it was shown before the next one comes.
        // A carriage return moves back to the line's start, so T=13 and T=14 each replace the text
        // before them and one line remains.
        std::string const before = Shown(terminal);
        hub.send(String("device"), String(output));
        EXPECT_TRUE(QTest::qWaitFor([&]() { return Shown(terminal) != before; }, 2000)) << output;
    }
    EXPECT_EQ(Shown(terminal), "T=14\nOK\n");

    // X and Y differ only in the order of the codes: bold before red gives dark red, red before
    // bold gives bright red, and both are bold.
    hub.send(String("device"),
             String("\x1B[1;31mX\x1B[0m \x1B[31;1mY\x1B[0m\r\n\x1B[32mgreen \x1B[44;97mon blue\x1B[0m\r\n"));
    // The last words sent are awaited, so X and Y are already in the document when their formats
    // are read.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return Shown(terminal).find("on blue") != std::string::npos; }, 2000));
    QTextCharFormat const x = FormatBefore(terminal, QStringLiteral("X"));
    EXPECT_EQ(x.fontWeight(), 700);
    EXPECT_EQ(x.foreground().color(), QColor(Qt::darkRed));
    QTextCharFormat const y = FormatBefore(terminal, QStringLiteral("Y"));
    EXPECT_EQ(y.fontWeight(), 700);
    EXPECT_EQ(y.foreground().color(), QColor(Qt::red));
    // The edit's own cursor stands at the end, where echoed keys go.
    EXPECT_TRUE(terminal.textCursor().atEnd());
    Testing::SaveScreenshot(terminal, "terminal.png");
}

TEST_F(TerminalFixture, TrafficMessagesWhenNotPulling)
{
    TerminalDialog terminal;
    terminal.setAutoPullData(false);
    terminal.setPushDataOnEnter(true);
    terminal.setConnection(TerminalLoopInfo("traffic"));
    QTest::keyClicks(&terminal, QStringLiteral("AT"));
    QTest::keyClick(&terminal, Qt::Key_Return);
    EXPECT_EQ(received("traffic", 3), "AT\n");
    // The echo of our own command keeps its prefix and has no colour of its own (the line break before it is the
    // edit's own echo of Return in line mode).
    EXPECT_TRUE(QTest::qWaitFor([&]() { return Shown(terminal) == "\nTx: AT\n"; }, 2000)) << Shown(terminal);
    // Compared with the terminal's default brush, not a fixed colour, so the check holds whatever
    // the default is.
    EXPECT_EQ(FormatBefore(terminal, QStringLiteral("AT")).foreground(),
              terminal.terminalText().defaultFormat().foreground());

    // Someone else's transmission is shown without the prefix, in yellow.
    terminal.connection()->tx(String("ping"));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return Shown(terminal) == "\nTx: AT\nping"; }, 2000)) << Shown(terminal);
    EXPECT_EQ(FormatBefore(terminal, QStringLiteral("ping")).foreground().color(), QColor(Qt::yellow));
}

TEST_F(TerminalFixture, LoggerModeShowsLevelsAndSendsInput)
{
    Log log;
    // The number returned here is the one getInput is asked with at the end to fetch the typed
    // line.
    unsigned const input = static_cast<InfoPipe&>(log).addInputGuard(TranslatedString(String(), String("run")));
    TerminalDialog terminal;
    terminal.setAsLogger(&log);
    EXPECT_TRUE(terminal.isLogger());
    // The levels decide the colours: 50 is shown yellow and 150 red.
    log.addMessage(String("careful"), 50);
    log.addMessage(String("broken"), 150);
    // A message without a line ending gets a line of its own, but one ending in a carriage return
    // is overwritten by the next, so only "count 2" remains.
    log.addMessage(String("count 1\r"), 10);
    log.addMessage(String("count 2\r"), 10);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return Shown(terminal).find("count 2") != std::string::npos; }, 2000));
    EXPECT_EQ(Shown(terminal), "careful\nbroken\ncount 2");
    EXPECT_EQ(FormatBefore(terminal, QStringLiteral("careful")).foreground().color(), QColor(Qt::yellow));
    EXPECT_EQ(FormatBefore(terminal, QStringLiteral("broken")).foreground().color(), QColor(Qt::red));

    QTest::keyClicks(&terminal, QStringLiteral("go"));
    QTest::keyClick(&terminal, Qt::Key_Return);
    String typed;
    static_cast<InfoPipe&>(log).getInput(typed, input, true);
    EXPECT_EQ(typed, String("go\n"));
}

TEST_F(TerminalFixture, MessagesFromAnotherThreadAreShownOnceInOrder)
{
    // Declared before the terminal, so the log is still there when the terminal is destroyed.
    Log log;
    TerminalDialog terminal;
    terminal.setAsLogger(&log);
    std::thread writer(
        [&log]()
        {
            for (int i = 0; i < 200; ++i)
            {
                String line("m");
                line.append(i);
                log.addMessage(line, 10);
            }
        });
    // Joining first blocks this thread, so all 200 messages are queued before the event loop in
    // the wait below can show any.
    writer.join();
    EXPECT_TRUE(QTest::qWaitFor([&]() { return Shown(terminal).find("m199") != std::string::npos; }, 2000));
    std::string expected;
    for (int i = 0; i < 200; ++i)
        expected += "m" + std::to_string(i) + "\n";
    // Comparing the whole text finds lost, repeated and swapped lines alike.
    EXPECT_EQ(Shown(terminal), expected);
}

TEST_F(TerminalFixture, FloodOfLinesEndsWithTheLastLinesShownInOrder)
{
    Log log;
    TerminalDialog terminal;
    terminal.resize(400, 300);
    terminal.show();
    // The last line feed leaves an empty block that counts towards the 50, so 49 lines fit: m4951
    // to m4999.
    terminal.document()->setMaximumBlockCount(50);
    terminal.setAsLogger(&log);
    // Set after the last message is added. The wait needs it as well as outputPending, because the
    // terminal may have nothing pending between two batches while the writer is still running.
    std::atomic<bool> done{false};
    std::thread writer(
        [&log, &done]()
        {
            for (int i = 0; i < 5000; ++i)
            {
                String line("m");
                line.append(i);
                // Every thousandth line, from m999 to m4999, has the higher level, so the last
                // line shown must be red.
                log.addMessage(line, i % 1000 == 999 ? 150 : 10);
            }
            done.store(true);
        });
    // The terminal shows batches while the lines come, and all of them once they stop.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return done.load() && !terminal.outputPending(); }, 5000));
    writer.join();
    std::string expected;
    for (int i = 4951; i < 5000; ++i)
        expected += "m" + std::to_string(i) + "\n";
    EXPECT_EQ(Shown(terminal), expected);
    EXPECT_EQ(FormatBefore(terminal, QStringLiteral("m4999")).foreground().color(), QColor(Qt::red));
}

TEST_F(TerminalFixture, OwnConnectionsAreDeletedLaterCallersAreNot)
{
    // Declared outside the terminal's block, so it is still alive after the terminal is gone.
    Connection callers(TerminalLoopInfo("callers"), Model(), nullptr, nullptr, nullptr);
    // A QPointer turns null when its object is destroyed, so the deletion can be seen without
    // touching the old connection.
    QPointer<Connection> own;
    {
        TerminalDialog terminal;
        terminal.setConnection(TerminalLoopInfo("own"));
        own = terminal.connection();
        ASSERT_FALSE(own.isNull());
        // The false marks the connection as the caller's. The terminal's own one, now replaced, is
        // deleted later, so the event has to be delivered before the check.
        terminal.setConnection(&callers, false);
        EXPECT_EQ(terminal.connection(), &callers);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(own.isNull());
    }
    // Carries out deletions the terminal left behind, so the message below meets only what really
    // remains.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The caller's connection outlives the terminal, which no longer listens to its traffic.
    callers.trafficLog()->addMessage(String("Rx: late"), 10);
}
