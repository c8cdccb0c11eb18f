#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <mutex>
#include <set>

namespace KALTO
{
/// Keeps the machine and the display awake while any thread asks for it (ThreadFunctions::RequestNoSleep):
/// it holds a logind "sleep:idle" inhibitor (the descriptor the manager returns, closed to release it) and
/// a desktop screen-saver inhibition (its cookie, handed back to release it). A service that is missing or
/// refuses is left out; nothing is reported. Any thread may call request().
class NoSleepInhibitor
{
  public:
    /// system: the bus of the login manager; session: the bus of the screen saver.
    NoSleepInhibitor(QDBusConnection system, QDBusConnection session);
    ~NoSleepInhibitor();
    NoSleepInhibitor(NoSleepInhibitor const&) = delete;
    NoSleepInhibitor& operator=(NoSleepInhibitor const&) = delete;

    /// The calling thread's request: on or off. The inhibitors are taken with the first thread's request
    /// and given back when the last one's goes off.
    void request(bool keep_awake);
    /// Whether the inhibitors are held (some request is on).
    [[nodiscard]] bool isHeld() const;

    /// Installs an inhibitor on the system and session buses as the process's no-sleep handler; it lives
    /// until the process ends.
    static void InstallForApplication();

  private:
    void take();
    void giveBack();

    QDBusConnection m_system;
    QDBusConnection m_session;
    mutable std::mutex m_mutex;
    std::set<unsigned int> m_threads;
    bool m_held = false;
    QDBusUnixFileDescriptor m_sleep_lock;
    bool m_has_cookie = false;
    quint32 m_cookie = 0;
};
} // namespace KALTO
