#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace KALTO
{
class InfoPipe;

/// Runs an outside program, without a shell. With a log, the program's standard output goes into
/// the log line by line at level 10 and its standard error at level 50; the log's input guard feeds
/// its standard input and its cancel guard ends it. The run returns when the program has ended, with
/// what it wrote until then: processes it started may keep its output open, and are not waited for.
/// Each program runs in a process group of its own; under a ProcessGroupGuard of the calling thread,
/// what it leaves running there is ended when the guard ends.
class LocalApplicationLauncher
{
  public:
    LocalApplicationLauncher(String const& application);
    /// Ends a child that is still held (with everything it started).
    virtual ~LocalApplicationLauncher();
    LocalApplicationLauncher(LocalApplicationLauncher const&) = delete;
    LocalApplicationLauncher& operator=(LocalApplicationLauncher const&) = delete;

    /// Starts the program and, as the fields ask, waits and forwards its output. Throws "Startup
    /// Error" when the program cannot be started.
    virtual void execute();

    bool applicationFileExists() const;
    /// Top-level windows of the child; there is no portable way to list them, so always empty.
    Buffer<std::uint64_t> findWindowIDs();
    /// Raising another program's window has no portable form; does nothing.
    void bringToFront();
    /// Ends the child that is held (and everything it started).
    void killProcess();
    bool isRunning() const { return running; }
    /// The exit code of the last child that was waited for: its status, 128 + the signal that ended
    /// it, 1 after a cancel; -1 when none was waited for.
    int exitCode() const { return m_exitCode; }

    static void CallApplication(String const& application, String const& arguments, bool wait, bool hidden,
                                InfoPipe* log);
    static void CallApplication(String const& application, Buffer<String> const& arguments, bool wait, bool hidden,
                                InfoPipe* log);

    /// Splits an argument text into arguments: blanks separate, double quotes group, and
    /// backslashes before a double quote are read as MakeSafeForCommandLine writes them.
    static Buffer<String> SplitArguments(String const& text);
    /// The text with the password of every address's user part hidden: "https://user:token@host"
    /// becomes "https://user:****@host". For lines that are shown or logged.
    static String HideUserInfo(String const& text);
    /// Takes the complete lines off the front of the text (a "\r" ends a line, kept at its end,
    /// only when no "\n" follows anywhere); the unterminated rest stays in the text.
    static Buffer<String> TakeCompleteLines(String& text);

    String application;
    /// Argument text, split into arguments by SplitArguments.
    String arguments;
    /// The arguments one by one; used instead of the text when not empty.
    Buffer<String> argumentList;
    /// A folder added at the end of the child's PATH.
    String extraPath;
    /// The folder the child runs in; when empty, the program file's own folder.
    String workingFolder;
    InfoPipe* log = nullptr;
    bool hideWindow = false;
    bool waitForExit = true;
    bool inheritHandles = false;
    std::function<void()> onFinished;
    /// The process id of the child while it is held; -1 otherwise.
    std::atomic<int> processHandle{-1};
    String errorText;
    String outputText;
    std::uint64_t processId = UINT64_MAX;
    std::atomic<bool> running{false};

  private:
    void capture(int pid, int input, int output, int error, String const& commandText);
    void escalateKill(int pid);

    int m_exitCode = -1;
    /// When killProcess sent SIGTERM (steady clock, ns); 0 when it did not.
    std::atomic<std::int64_t> m_killSentAt{0};
};
} // namespace KALTO
