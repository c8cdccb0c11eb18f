/*
 * Keeps the computer from sleeping and the screen saver from starting, through the login manager
 * on the system bus and the screen saver service on the session bus. request() keeps the set of
 * threads that want this and calls take() when the first one joins and giveBack() when the last
 * one leaves. Both run with m_mutex held by their caller and must not lock it themselves.
 */
#include "KALTO/Platform/NoSleepInhibitor.h"

#include "Base/Threads/ThreadFunctions.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariant>

namespace KALTO
{
namespace
{
QString const LoginService = QStringLiteral("org.freedesktop.login1");
QString const LoginPath = QStringLiteral("/org/freedesktop/login1");
QString const LoginInterface = QStringLiteral("org.freedesktop.login1.Manager");
QString const SaverService = QStringLiteral("org.freedesktop.ScreenSaver");
QString const SaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
QString const SaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
QString const Who = QStringLiteral("KALTO Workbench");
QString const Why = QStringLiteral("A task is running");
/// A bus that does not answer must not hold the program up for long.
constexpr int CallTimeoutMs = 2000;

bool HasService(QDBusConnection const& bus, QString const& service)
{
    // A failed query counts as a missing service. A service that is installed but not running is
    // also reported as missing, as only registered names are found.
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    QDBusReply<bool> const registered = bus.interface()->isServiceRegistered(service);
    return registered.isValid() && registered.value();
}
} // namespace

NoSleepInhibitor::NoSleepInhibitor(QDBusConnection system, QDBusConnection session)
    : m_system(std::move(system)), m_session(std::move(session))
{
}

NoSleepInhibitor::~NoSleepInhibitor()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_held)
        giveBack();
}

void NoSleepInhibitor::request(bool keep_awake)
{
    unsigned int const thread = ThreadFunctions::CurrentThreadID();
    std::lock_guard<std::mutex> guard(m_mutex);
    // Requests are a set, not a count: a thread that asks twice is released by one call with
    // false. Only the same thread can withdraw its request.
    if (keep_awake)
        m_threads.insert(thread);
    else
        m_threads.erase(thread);
    if (!m_threads.empty() && !m_held)
        take();
    else if (m_threads.empty() && m_held)
        giveBack();
}

bool NoSleepInhibitor::isHeld() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_held;
}

void NoSleepInhibitor::take()
{
    // Set before the calls and whatever their outcome, so a refused inhibitor is not asked for
    // again until all requests have ended and a new one comes. The two Inhibit calls can wait 2
    // seconds each, and other callers wait on the mutex meanwhile.
    m_held = true;
    if (HasService(m_system, LoginService))
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(LoginService, LoginPath, LoginInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << Who << Why << QStringLiteral("block");
        QDBusReply<QDBusUnixFileDescriptor> const reply = m_system.call(call, QDBus::Block, CallTimeoutMs);
        if (reply.isValid())
            m_sleep_lock = reply.value();
    }
    if (HasService(m_session, SaverService))
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(SaverService, SaverPath, SaverInterface, QStringLiteral("Inhibit"));
        call << Who << Why;
        QDBusReply<quint32> const reply = m_session.call(call, QDBus::Block, CallTimeoutMs);
        // A flag of its own records whether there is a cookie, so the number 0 needs no special
        // meaning.
        m_has_cookie = reply.isValid();
        m_cookie = m_has_cookie ? reply.value() : 0;
    }
}

void NoSleepInhibitor::giveBack()
{
    m_held = false;
    // Closing the last copy of the descriptor ends the login manager's inhibitor.
    m_sleep_lock = QDBusUnixFileDescriptor();
    if (m_has_cookie)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(SaverService, SaverPath, SaverInterface, QStringLiteral("UnInhibit"));
        call << m_cookie;
        (void)m_session.call(call, QDBus::Block, CallTimeoutMs);
        // Forgotten even if the call failed, so the same cookie is never handed back twice.
        m_has_cookie = false;
        m_cookie = 0;
    }
}

void NoSleepInhibitor::InstallForApplication()
{
    // Lives until the process ends: requests may come from any thread up to the very end.
    static NoSleepInhibitor* const inhibitor =
        new NoSleepInhibitor(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    // The inhibitor is static, so the handler needs no capture, and a second installation reuses
    // the same object.
    ThreadFunctions::SetNoSleepHandler([](bool keep_awake) { inhibitor->request(keep_awake); });
}
} // namespace KALTO
