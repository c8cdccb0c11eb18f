/*
 * Checks what a ConnectionStatusWidget shows for a connection: the text, fill and colour of its
 * bar, its title and its message line. States are first set by hand, then a loopback connection
 * and its device log drive the widget. Progress, clearing and log messages are drawn by posted
 * work, so the tests run the event loop before they read those; a state set directly shows at
 * once.
 */
#include "DevicePanels/Status/ConnectionStatusWidget.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Logging/Log.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomLabel.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Support/TestConnectionPages.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace KALTO;

namespace
{
QString BarText(ConnectionStatusWidget const& widget)
{
    return widget.progressWidget()->progressBar()->format();
}

// From 0 to 1, or NaN while the bar shows busy without a known progress.
double BarPercent(ConnectionStatusWidget const& widget)
{
    return widget.progressWidget()->progressBar()->percent();
}

// The bar takes its colour from the widget's highlight colour. The active group is named so that
// the result does not depend on whether the window has the focus.
QColor BarColor(ConnectionStatusWidget const& widget)
{
    return widget.palette().color(QPalette::Active, QPalette::Highlight);
}

QColor OptionColor(Resource<RGBColor>& option)
{
    return QTTools::convert(option.get());
}

/// Runs the posted drawing.
void RunPostedStatusWork()
{
    QTest::qWait(0);
    QCoreApplication::processEvents();
}
} // namespace

// Takes one widget through the states by number. A busy state has a NaN percentage, any other a
// full bar.
TEST(ConnectionStatusWidgetTest, EveryStateHasItsTextBarAndColour)
{
    enum Kind
    {
        valid,
        warning,
        error
    };
    struct Case
    {
        std::uint32_t state;
        char const* text;
        bool busy;
        Kind color;
    };
    // The numbers are cast to the state type, which lets 77, a value without a meaning, be tried
    // as well: it has the text of state 0 but the error colour. State 0 comes after others so that
    // it is a real change, since setting the state already stored does nothing.
    Case const cases[] = {
        {1, "VALID", false, valid},
        {2, "TESTING", true, warning},
        {3, "ATTEMPTING", true, warning},
        {4, "INVALID", false, error},
        {5, "NO RESPONSE", false, error},
        {6, "NO SERVICE", false, error},
        {7, "PERMISSION DENIED", false, error},
        {8, "ERROR", false, error},
        {9, "RESETTING", true, warning},
        {10, "INITIALIZING", true, warning},
        {11, "TIMEOUT", false, error},
        {12, "INVALID", false, error},
        {0, "NO CONNECTION", false, warning},
        {77, "NO CONNECTION", false, error},
    };
    ConnectionStatusWidget widget;
    for (Case const& c : cases)
    {
        widget.setConnectionState(static_cast<ConnectionState>(c.state));
        EXPECT_EQ(BarText(widget), QString::fromUtf8(c.text)) << c.state;
        EXPECT_EQ(std::isnan(BarPercent(widget)), c.busy) << c.state;
        if (!c.busy)
        {
            EXPECT_EQ(BarPercent(widget), 1.0) << c.state;
        }
        QColor const expected = c.color == valid     ? OptionColor(ColorOptions::valid_color)
                                : c.color == warning ? OptionColor(ColorOptions::warning_color)
                                                     : OptionColor(ColorOptions::error_color);
        EXPECT_EQ(BarColor(widget), expected) << c.state;
    }
}

// Follows one widget through a running progress, final states, a cancel and a clear. The steps
// depend on each other, because a busy state looks different after a full bar than during a
// progress.
TEST(ConnectionStatusWidgetTest, RunningProgressCancelAndClear)
{
    ConnectionStatusWidget widget;
    widget.resize(360, 60);
    widget.show();
    EXPECT_EQ(BarPercent(widget), 1.0);

    // A running progress stays while a busy state shows.
    widget.setProgress(0.4f);
    // The progress is drawn later, so without this the bar would still be full when the state
    // changes.
    RunPostedStatusWork();
    widget.setConnectionState(ConnectionState::ATTEMPTING);
    EXPECT_EQ(BarText(widget), QStringLiteral("ATTEMPTING"));
    // 0.4f is not exactly 0.4 once widened to double, hence the tolerance.
    EXPECT_NEAR(BarPercent(widget), 0.4, 1e-6);

    widget.setConnectionState(ConnectionState::VALID);
    EXPECT_EQ(BarPercent(widget), 1.0);
    EXPECT_EQ(BarColor(widget), OptionColor(ColorOptions::valid_color));
    Testing::SaveScreenshot(widget, "connection_status.png");

    // From full, a busy state shows the busy bar; a final state fills it in the error colour during a progress.
    widget.setConnectionState(ConnectionState::TESTING);
    // The valid state ended the earlier progress of 0.4, so there is none to keep and the bar
    // turns busy.
    EXPECT_TRUE(std::isnan(BarPercent(widget)));
    widget.setProgress(0.25f);
    RunPostedStatusWork();
    widget.setConnectionState(ConnectionState::TIMEOUT);
    EXPECT_EQ(BarText(widget), QStringLiteral("TIMEOUT"));
    // The final state must not leave the bar at 0.25.
    EXPECT_EQ(BarPercent(widget), 1.0);
    EXPECT_EQ(BarColor(widget), OptionColor(ColorOptions::error_color));

    widget.cancelConnection();
    EXPECT_EQ(BarText(widget), QStringLiteral("CANCELED"));
    EXPECT_EQ(BarColor(widget), OptionColor(ColorOptions::warning_color));

    // Clearing resets the stored state and empties the text; setting NO_CONNECTION by hand from
    // another state would show "NO CONNECTION" instead.
    widget.clearConnectionStatus();
    RunPostedStatusWork();
    EXPECT_EQ(widget.connectionState(), ConnectionState::NO_CONNECTION);
    EXPECT_TRUE(BarText(widget).isEmpty());
    // The stored state is already 0: showing it changes nothing.
    widget.setConnectionState(ConnectionState::NO_CONNECTION);
    EXPECT_TRUE(BarText(widget).isEmpty());
}

// Joins the widget to a real loopback connection and checks state signals, log messages, cancel
// requests, log mode and the end of the connection.
TEST(ConnectionStatusWidgetTest, FollowsAConnectionAndItsDeviceLog)
{
    LoopbackHub hub;
    LoopbackConnectionFactory factory(hub);
    // The registry is given a pointer to a local factory, so it is taken out again at the end,
    // after the inner block has destroyed the connection and the widget.
    ConnectionFactory::RegisterConnectionFactory(&factory);
    ConnectionInfo info;
    info.type = String("LOOP");
    info.address = String("status");
    info.name = TranslatedString(String(), String("Probe"));
    {
        auto connection = std::make_unique<Connection>(info, Model(), nullptr, nullptr, nullptr);
        ConnectionStatusWidget widget;
        // The connection was made without a log; this call gives it one, which the messages below
        // need.
        widget.setSensor(connection.get());
        // A connection without a device log gets one of the widget's.
        ASSERT_NE(connection->log(), nullptr);
        EXPECT_EQ(widget.titleLabel()->text(), QStringLiteral("Probe"));

        connection->open();
        // The state arrives through the event loop, so the test waits for it, up to two seconds.
        EXPECT_TRUE(QTest::qWaitFor([&widget]() { return BarText(widget) == QStringLiteral("VALID"); }, 2000));

        // Messages: "\n" written out starts a new line; level 4 is not shown; markup stays text.
        connection->log()->addMessage(String("first\\nsecond"), 10);
        connection->log()->addMessage(String("hidden"), 4);
        EXPECT_TRUE(QTest::qWaitFor(
            [&widget]() { return widget.messageLabel()->text() == QStringLiteral("first\nsecond"); }, 2000));
        // The first wait may end before the second message has been handled. Running the posted
        // work once more gives "hidden" its chance to appear, so the repeated check really shows
        // that it is left out.
        RunPostedStatusWork();
        EXPECT_EQ(widget.messageLabel()->text(), QStringLiteral("first\nsecond"));
        EXPECT_EQ(widget.messageLabel()->textFormat(), Qt::PlainText);

        // A cancel request on the device log shows for every state but a valid one.
        connection->log()->addCancelGuard(TranslatedString(String(), String("connecting")));
        widget.endCancelConnection();
        EXPECT_EQ(BarText(widget), QStringLiteral("VALID"));
        // The request is still there, so a busy state now shows a full bar in the error colour,
        // not the warning colour that cancelConnection gives.
        widget.setConnectionState(ConnectionState::TESTING);
        EXPECT_EQ(BarText(widget), QStringLiteral("CANCELED"));
        EXPECT_EQ(BarColor(widget), OptionColor(ColorOptions::error_color));
        EXPECT_EQ(BarPercent(widget), 1.0);
        widget.setConnectionState(ConnectionState::VALID);
        EXPECT_EQ(BarText(widget), QStringLiteral("VALID"));

        // In progress-log mode the state signal changes nothing and messages replace the title.
        widget.setCustomTitle(TranslatedString(String(), String("Upload")));
        widget.setActAsLog(true);
        // Qt replaces %p% in the format with the percentage when it draws the bar; format()
        // returns it as written.
        EXPECT_EQ(BarText(widget), QStringLiteral("Upload\n%p%"));
        connection->close();
        connection->log()->addMessage(String("step 2"), 10);
        EXPECT_TRUE(
            QTest::qWaitFor([&widget]() { return widget.titleLabel()->text() == QStringLiteral("step 2"); }, 2000));
        // The connection has been closed, yet the stored state is still the one from before log
        // mode. This must be read before log mode is switched off.
        EXPECT_EQ(widget.connectionState(), ConnectionState::VALID);
        widget.setActAsLog(false);

        // Destroying the connection lets go of it and of the log made for it.
        connection.reset();
        widget.cancelConnection();
        EXPECT_EQ(BarText(widget), QStringLiteral("CANCELED"));
    }
    ConnectionFactory::UnregisterConnectionFactory(&factory);
}
