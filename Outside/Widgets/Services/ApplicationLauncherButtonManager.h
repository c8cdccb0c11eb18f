#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

#include <QObject>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

namespace KALTO
{
class Button;
class LocalApplicationLauncher;

/// Starts an outside program from a button or from code and tells when it has ended.
///
/// launch() runs the launch callback first (one answering false cancels the start), then starts the
/// program with the argument text, split as a command line (double quotes keep a path with blanks as
/// one argument; no shell is involved). When the program ends the finished callback runs once, on the
/// user-interface thread. A program that cannot be started is shown as a "Startup Error" and runs no
/// finished callback. A child process ends with the manager; otherwise it is left running.
/// User-interface thread only.
class ApplicationLauncherButtonManager : public QObject
{
    Q_OBJECT

  public:
    ApplicationLauncherButtonManager(File const& program, String const& name);
    ~ApplicationLauncherButtonManager() override;

    /// Runs before each start; a callback answering bool cancels the start with false.
    template <class Function> void setLaunchCallback(Function function)
    {
        if constexpr (std::is_same_v<std::invoke_result_t<Function>, bool>)
            m_launch = std::function<bool()>(std::move(function));
        else
            m_launch = [function = std::move(function)]() mutable
            {
                function();
                return true;
            };
    }
    void setFinishedCallback(std::function<void()> function) { m_finished = std::move(function); }
    void setMakeChildProcess(bool child) { m_child = child; }
    /// The argument text of the next start.
    void setArgs(String const& arguments) { m_arguments = arguments; }
    [[nodiscard]] String const& args() const { return m_arguments; }
    /// The arguments one by one, used instead of splitting the text when not empty (a path is then never
    /// split or joined, whatever it holds).
    void setArgList(Buffer<String> const& arguments) { m_argument_list = arguments; }
    [[nodiscard]] Buffer<String> const& argList() const { return m_argument_list; }
    [[nodiscard]] File const& program() const { return m_program; }
    /// A new button titled with the name (or the program's file name) that launches; owned by the caller.
    [[nodiscard]] Button* createButton();
    /// Starts the program unless it is still running from an earlier start.
    void launch();
    [[nodiscard]] bool isRunning() const;

  private:
    void endRun();

    File m_program;
    String m_name;
    String m_arguments;
    Buffer<String> m_argument_list;
    std::function<bool()> m_launch;
    std::function<void()> m_finished;
    std::shared_ptr<LocalApplicationLauncher> m_launcher;
    std::thread m_waiter;
    bool m_child = false;
};
} // namespace KALTO
