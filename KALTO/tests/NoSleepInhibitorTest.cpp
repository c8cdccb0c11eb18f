// The keep-awake handler on a private session bus with stand-ins for the screen saver and the login
// manager that record what they are asked.
#include "KALTO/Platform/NoSleepInhibitor.h"

#include "Base/Threads/ThreadFunctions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KALTO;

namespace
{
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

  public:
    std::vector<QString> calls() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }

  public slots:
    uint Inhibit(QString const& application, QString const&)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(QStringLiteral("Inhibit ") + application);
        return ++m_cookie;
    }
    void UnInhibit(uint cookie)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(QStringLiteral("UnInhibit ") + QString::number(cookie));
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_calls;
    uint m_cookie = 40;
};

/// Hands out the write end of a pipe and keeps the read end: the inhibitor is released when every copy
/// of the write end is closed.
class FakeLoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

  public:
    ~FakeLoginManager() override
    {
        for (int fd : m_read_ends)
            ::close(fd);
    }
    std::vector<QString> calls() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    /// Whether the last inhibitor handed out is still held by someone.
    bool lastHeld() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_read_ends.empty())
            return false;
        pollfd poll_fd{m_read_ends.back(), POLLIN, 0};
        return ::poll(&poll_fd, 1, 0) == 0;
    }

  public slots:
    QDBusUnixFileDescriptor Inhibit(QString const& what, QString const& who, QString const&, QString const& mode)
    {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return QDBusUnixFileDescriptor();
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        std::lock_guard<std::mutex> guard(m_mutex);
        m_read_ends.push_back(ends[0]);
        m_calls.push_back(what + QLatin1Char(' ') + who + QLatin1Char(' ') + mode);
        return handed;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_calls;
    std::vector<int> m_read_ends;
};

/// A session bus of this test's own, ended with the test.
class PrivateBus
{
  public:
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000))
        {
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QString address;

  private:
    QProcess m_daemon;
};
} // namespace

TEST(NoSleepInhibitorTest, HoldsBothInhibitorsWhileAnyThreadAsksAndGivesThemBack)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // The stand-ins answer on a thread of their own, so that the calls of this thread can wait for them.
    QThread services;
    services.start();
    auto* const saver = new FakeScreenSaver();
    auto* const login = new FakeLoginManager();
    saver->moveToThread(&services);
    login->moveToThread(&services);
    {
        QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("no-sleep-services"));
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), saver,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(
            service.registerObject(QStringLiteral("/org/freedesktop/login1"), login, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));

        QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("no-sleep-client"));
        {
            NoSleepInhibitor inhibitor(client, client);
            inhibitor.request(true);
            EXPECT_TRUE(inhibitor.isHeld());
            EXPECT_EQ(saver->calls(), (std::vector<QString>{"Inhibit KALTO Workbench"}));
            EXPECT_EQ(login->calls(), (std::vector<QString>{"sleep:idle KALTO Workbench block"}));
            EXPECT_TRUE(login->lastHeld()) << "the descriptor is kept";

            // A second thread's request adds nothing; the first going off keeps them while the second is on.
            std::promise<void> second_on;
            std::promise<void> release;
            std::thread second(
                [&]()
                {
                    inhibitor.request(true);
                    second_on.set_value();
                    release.get_future().wait();
                    inhibitor.request(false);
                });
            second_on.get_future().wait();
            inhibitor.request(false);
            EXPECT_TRUE(inhibitor.isHeld());
            EXPECT_EQ(saver->calls().size(), 1u);
            EXPECT_EQ(login->calls().size(), 1u);

            // The last request going off gives both back.
            release.set_value();
            second.join();
            EXPECT_FALSE(inhibitor.isHeld());
            EXPECT_EQ(saver->calls(), (std::vector<QString>{"Inhibit KALTO Workbench", "UnInhibit 41"}));
            EXPECT_FALSE(login->lastHeld());

            // Through the process-wide hook, and given back when the inhibitor goes.
            ThreadFunctions::SetNoSleepHandler([&inhibitor](bool on) { inhibitor.request(on); });
            ThreadFunctions::RequestNoSleep(true);
            ThreadFunctions::SetNoSleepHandler(nullptr);
            EXPECT_TRUE(inhibitor.isHeld());
            EXPECT_TRUE(login->lastHeld());
        }
        EXPECT_EQ(saver->calls().back(), QString("UnInhibit 42"));
        EXPECT_FALSE(login->lastHeld());

        // Without the services nothing is asked and nothing fails.
        service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        service.unregisterService(QStringLiteral("org.freedesktop.login1"));
        {
            NoSleepInhibitor inhibitor(client, client);
            inhibitor.request(true);
            inhibitor.request(false);
        }
        EXPECT_EQ(saver->calls().size(), 4u);
        EXPECT_EQ(login->calls().size(), 2u);
        NoSleepInhibitor unconnected(QDBusConnection(QStringLiteral("no such bus")),
                                     QDBusConnection(QStringLiteral("no such bus")));
        unconnected.request(true);
        EXPECT_TRUE(unconnected.isHeld());
        unconnected.request(false);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("no-sleep-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("no-sleep-services"));
    services.quit();
    services.wait();
    delete saver;
    delete login;
}

#include "NoSleepInhibitorTest.moc"
