/*
 * Runs one outside program at a time, with a waiter thread blocked on it while the user-interface
 * thread goes on. The manager and the waiter share the launcher, so either may let go of it first.
 * The end of a run is posted back to the user-interface thread, where the finished callback runs.
 */
#include "Outside/Widgets/Services/ApplicationLauncherButtonManager.h"

#include "Base/Application/LocalApplicationLauncher.h"
#include "Base/Errors/Exception.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QPointer>

namespace KALTO
{
ApplicationLauncherButtonManager::ApplicationLauncherButtonManager(File const& program, String const& name)
    : m_program(program), m_name(name)
{
}

ApplicationLauncherButtonManager::~ApplicationLauncherButtonManager()
{
    endRun();
}

// Destroying a std::thread that is still joinable calls std::terminate, so the waiter is either
// joined after the kill or detached.
void ApplicationLauncherButtonManager::endRun()
{
    if (!m_waiter.joinable())
        return;
    if (m_child)
    {
        m_launcher->killProcess();
        m_waiter.join();
    }
    else
        // The program outlives the manager; the waiter keeps the launcher it uses.
        m_waiter.detach();
}

bool ApplicationLauncherButtonManager::isRunning() const
{
    return m_launcher != nullptr && m_launcher->isRunning();
}

Button* ApplicationLauncherButtonManager::createButton()
{
    String title = m_name;
    if (title.isEmpty())
    {
        // The last part of the path replaces an empty name: /opt/tools/viewer gives viewer.
        QString const path = QString::fromUtf8(m_program.toDisplayString().c_str());
        title = String(path.section('/', -1).toUtf8().constData());
    }
    return new Button(TranslatedString(title), String(), [this](Button*) { launch(); });
}

void ApplicationLauncherButtonManager::launch()
{
    if (isRunning())
        return;
    if (m_launch && !m_launch())
        return;
    // The earlier run is over, but its thread object stays joinable until joined, and assigning a
    // new thread to it would call std::terminate.
    if (m_waiter.joinable())
        m_waiter.join();
    auto launcher = std::make_shared<LocalApplicationLauncher>(m_program.toDisplayString());
    launcher->arguments = m_arguments;
    launcher->argumentList = m_argument_list;
    launcher->waitForExit = true;
    // Set before the waiter starts, so that isRunning holds at once.
    launcher->running = true;
    m_launcher = launcher;
    // Made here and checked on this thread only: the waiter may outlive the manager.
    std::function<void()> on_end = [manager = QPointer<ApplicationLauncherButtonManager>(this)]()
    {
        if (!manager.isNull() && manager->m_finished)
            manager->m_finished();
    };
    m_waiter = std::thread(
        [launcher, on_end = std::move(on_end)]() mutable
        {
            try
            {
                launcher->execute();
            }
            catch (Exception const& error)
            {
                launcher->running = false;
                QTErrorDialog::CreateErrorDialog(error, QTTools::log());
                return;
            }
            // Cleared before the post, so that the finished callback finds isRunning() false and
            // may launch again.
            launcher->running = false;
            QTTools::postToThread(std::move(on_end), nullptr);
        });
}
} // namespace KALTO
