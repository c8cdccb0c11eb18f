/*
 * Starts other programs and then captures their output, waits for them or leaves them to a
 * background reaper. execute builds the arguments, environment and folder, starts the child and
 * picks one of these three ways. While it blocks, killProcess can be called from another thread;
 * the two share the child's pid in processHandle and the time of the first kill request in
 * m_killSentAt. The loops in execute and capture use that time to follow SIGTERM with SIGKILL.
 * Captured output goes from the pipe into a text buffer, and from there to the log line by line.
 */
#include "Base/Application/LocalApplicationLauncher.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ProcessGroupGuard.h"
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Platform/Environment.h"
#include "Base/Platform/Process.h"
#include "Base/Text/TranslatedString.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace KALTO
{
namespace
{
// Also bounds how long a cancel request, typed input or an overdue SIGKILL waits to be noticed.
constexpr int PollMilliseconds = 50;
// Two seconds for the program to end by itself after SIGTERM.
constexpr std::int64_t KillGraceNanoseconds = 2'000'000'000;
constexpr unsigned int ReadSize = 4095;

std::string ToStd(String const& text)
{
    return std::string(text.c_str(), text.size());
}

std::int64_t SteadyNow()
{
    // The steady clock does not jump when the system time is changed, so the grace time keeps its
    // length.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    // Marks the descriptor as closed, so a second call does nothing. capture relies on this when
    // it closes all three pipes at its end.
    fd = -1;
}

[[noreturn]] void ThrowStartupError(String const& application, String const& arguments, int error)
{
    TranslatedString message(String("start_app_error"),
                             String("Unable to start program [application] with args [arguments]. Error: [error_msg]"));
    message.replace(String("[application]"), application);
    message.replace(String("[arguments]"), arguments);
    message.replace(String("[error_msg]"), ApplicationResource::GetErrorString(error));
    throw Exception(TranslatedString(String("startup_error"), String("Startup Error")), message, true);
}

// The arguments as the start-up error shows them: the text as given, or the list quoted and joined.
String ArgumentText(String const& arguments, Buffer<String> const& argumentList)
{
    if (argumentList.isEmpty())
        return arguments;
    String text;
    for (String const& argument : argumentList)
    {
        if (!text.isEmpty())
            text.append(' ');
        text.append(ApplicationResource::MakeSafeForCommandLine(argument));
    }
    return text;
}

bool EndsWithIgnoringCase(String const& text, char const* suffix)
{
    std::size_t const length = std::strlen(suffix);
    // Keeps the pointer below from starting before the text when the suffix is longer.
    if (text.size() < length)
        return false;
    return strncasecmp(text.c_str() + text.size() - length, suffix, length) == 0;
}

// Command-interpreter files of the other platform have no interpreter here.
bool IsBatchFile(String const& application)
{
    return EndsWithIgnoringCase(application, ".bat") || EndsWithIgnoringCase(application, ".cmd");
}

// A shell script that cannot run by itself (not executable, or no "#!" line) runs through /bin/sh.
bool NeedsShell(String const& application)
{
    if (!application.endsWith(String(".sh")))
        return false;
    File file(application);
    file.expandEnvironmentalVars();
    std::string const path = ToStd(file.getPath());
    // A script that cannot be opened is not sent to the shell; starting it then reports the error.
    // O_CLOEXEC keeps the descriptor out of programs that other threads start meanwhile.
    int const fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[2] = {0, 0};
    ssize_t const count = read(fd, head, sizeof(head));
    close(fd);
    bool const hasInterpreterLine = count == 2 && head[0] == '#' && head[1] == '!';
    return !hasInterpreterLine || access(path.c_str(), X_OK) != 0;
}

/// Reads one chunk that is waiting; the number of bytes read, 0 at the end of the stream or on an error, -1
/// when nothing was waiting.
long ReadChunk(int fd, String& into)
{
    char buffer[ReadSize];
    ssize_t count;
    do
        count = read(fd, buffer, ReadSize);
    while (count < 0 && errno == EINTR);
    // An empty non-blocking pipe is not its end. Other errors count as the end, so the caller
    // closes the pipe.
    if (count < 0)
        return errno == EAGAIN ? -1 : 0;
    if (count == 0)
        return 0;
    // The chunk ends at the first zero byte, as for a text.
    void const* zero = std::memchr(buffer, 0, static_cast<std::size_t>(count));
    std::size_t const length =
        zero ? static_cast<std::size_t>(static_cast<char const*>(zero) - buffer) : static_cast<std::size_t>(count);
    into.append(buffer, static_cast<unsigned int>(length));
    // Counts the bytes taken from the pipe, not those kept: 10 bytes with a zero at index 4 add 4
    // to the text and return 10, which keeps the count in ReadWaiting right.
    return static_cast<long>(count);
}

/// Reads what is waiting in the pipe now, and no more: a program's background children may keep the pipe
/// open and go on writing. Closes the pipe at its end.
void ReadWaiting(int& fd, String& into)
{
    // The amount is asked once, before reading. 10000 waiting bytes take reads of 4095, 4095 and
    // 1810; if more has arrived, the last read may take extra, the count goes negative and the
    // loop ends.
    int waiting = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &waiting) != 0)
        return;
    while (waiting > 0)
    {
        long const got = ReadChunk(fd, into);
        if (got == 0)
            CloseIfOpen(fd);
        if (got <= 0)
            return;
        waiting -= static_cast<int>(got);
    }
}

/// A descriptor that becomes readable when the process ends; -1 where the system has none.
int OpenProcessDescriptor(int pid)
{
#ifdef SYS_pidfd_open
    // Also -1 when the kernel refuses the call; WaitForEnd then sleeps for the interval instead.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

/// Waits at most one poll interval for the process to end.
void WaitForEnd(int descriptor)
{
    if (descriptor < 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMilliseconds));
        return;
    }
    pollfd entry{descriptor, POLLIN, 0};
    // The result is not needed, since the caller asks again whether the process has ended.
    poll(&entry, 1, PollMilliseconds);
}

void SendLines(InfoPipe* log, String& text, unsigned char level)
{
    // Complete lines leave the text; an unfinished one stays there until a later chunk completes
    // it.
    for (String const& line : LocalApplicationLauncher::TakeCompleteLines(text))
        log->addMessage(line, level);
}
} // namespace

LocalApplicationLauncher::LocalApplicationLauncher(String const& application) : application(application) {}

LocalApplicationLauncher::~LocalApplicationLauncher()
{
    // execute sets the handle to -1 when it is done with its child, so a positive pid here means
    // that it was left midway, for instance by an exception.
    int const pid = processHandle.load();
    if (pid > 0)
        Platform::EndProcessGroup(pid, 0);
}

bool LocalApplicationLauncher::applicationFileExists() const
{
    File file(application);
    file.expandEnvironmentalVars();
    return file.exists();
}

Buffer<std::uint64_t> LocalApplicationLauncher::findWindowIDs()
{
    return Buffer<std::uint64_t>();
}

void LocalApplicationLauncher::bringToFront() {}

void LocalApplicationLauncher::killProcess()
{
    int const pid = processHandle.load();
    if (pid <= 0)
        return;
    // Only the first request stores its time. Repeated calls send SIGTERM again but do not put off
    // the SIGKILL.
    std::int64_t expected = 0;
    m_killSentAt.compare_exchange_strong(expected, SteadyNow());
    Platform::SignalProcessGroup(pid, SIGTERM);
}

void LocalApplicationLauncher::escalateKill(int pid)
{
    // Zero means that no kill was requested. Once the grace time is over, SIGKILL is repeated at
    // each round of the waiting loop until the process has ended.
    std::int64_t const sent = m_killSentAt.load();
    if (sent != 0 && SteadyNow() - sent > KillGraceNanoseconds)
        Platform::SignalProcessGroup(pid, SIGKILL);
}

// Splits at spaces and tabs outside double quotes, and drops the quotes that group: a "b c" d
// gives the three arguments a, b c and d. A quote left open takes the rest of the text into the
// last argument.
Buffer<String> LocalApplicationLauncher::SplitArguments(String const& text)
{
    Buffer<String> out;
    String current;
    // Kept apart from the text collected so far, so that a pair of quotes with nothing between
    // them still yields an empty argument.
    bool inArgument = false;
    bool quoted = false;
    unsigned int i = 0;
    unsigned int const size = text.size();
    while (i < size)
    {
        char const c = text[i];
        if ((c == ' ' || c == '\t') && !quoted)
        {
            if (inArgument)
                out.add(current);
            current = String();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\')
        {
            // The whole run is counted first, because its meaning depends on what follows: the
            // backslash in C:\dir stays as it is.
            unsigned int count = 0;
            while (i < size && text[i] == '\\')
            {
                ++count;
                ++i;
            }
            if (i < size && text[i] == '"')
            {
                // 2n backslashes and a quote: n backslashes, the quote groups; 2n + 1: n and a quote.
                current.append(String(count / 2, '\\'));
                // Three backslashes and a quote give one backslash and a literal quote. Two and a
                // quote give one backslash and leave the index on the quote, which the next round
                // reads as a grouping one.
                if (count % 2 == 1)
                {
                    current.append('"');
                    ++i;
                }
            }
            else
                current.append(String(count, '\\'));
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else
            current.append(c);
        ++i;
    }
    if (inArgument)
        out.add(current);
    return out;
}

// Masks the password of each URL in the text: u:pw@h behind the "://" becomes u:****@h. The user
// name stays, and a URL without a colon before the @ is unchanged. Used for text that is shown or
// kept, not for the arguments the child gets.
String LocalApplicationLauncher::HideUserInfo(String const& text)
{
    std::string out(text.c_str(), text.size());
    std::size_t at = out.find("://");
    while (at != std::string::npos)
    {
        std::size_t const start = at + 3;
        std::size_t end = out.find_first_of("/ \t\"'?#", start);
        if (end == std::string::npos)
            end = out.size();
        // The last @ before the end of the host part counts, together with the first colon, so a
        // password that itself holds an @ is masked whole: u:a@b@h becomes u:****@h.
        std::size_t const sign = out.rfind('@', end == 0 ? 0 : end - 1);
        if (sign != std::string::npos && sign >= start && sign < end)
        {
            std::size_t const colon = out.find(':', start);
            if (colon != std::string::npos && colon < sign)
            {
                out.replace(colon + 1, sign - colon - 1, "****");
                // Moves the end along with the changed length. In "://u:pw@h" the colon is at 4,
                // the @ at 7 and the end at 9; afterwards the end is 4 + 1 + 4 + 2 = 11, the
                // length of the masked text.
                end = colon + 1 + 4 + (end - sign);
            }
        }
        at = out.find("://", end);
    }
    return String(out.c_str(), static_cast<unsigned int>(out.size()));
}

Buffer<String> LocalApplicationLauncher::TakeCompleteLines(String& text)
{
    Buffer<String> lines;
    // Most output has no carriage returns: skip the search for pairs then.
    if (std::memchr(text.c_str(), '\r', text.size()) != nullptr)
        text.replace(String("\r\n"), String("\n"));
    unsigned int const none = std::numeric_limits<unsigned int>::max();
    auto findBreak = [&](unsigned int from)
    {
        // A line feed further on wins over an earlier carriage return, so "a\rb\n" is one line
        // with the return inside it. Only when no line feed is left does a return end a line, as
        // in "10%\r20%\r".
        unsigned int at = text.indexOf('\n', from);
        if (at == none || at >= text.size())
        {
            at = text.indexOf('\r', from);
            if (at >= text.size())
                at = none;
        }
        return at;
    };
    unsigned int start = 0;
    unsigned int at = findBreak(0);
    if (at == none)
        return lines;
    while (at != none)
    {
        String line = text.substr(start, at);
        // A line ended by a carriage return keeps it, so the receiver can tell it from one ended
        // by a line feed.
        if (text[at] == '\r')
            line.append('\r');
        lines.add(line);
        start = at + 1;
        if (start >= text.size())
            break;
        at = findBreak(start);
    }
    // What follows the last break stays: "one\ntwo" gives the line "one" and leaves "two" for the
    // next call.
    text.removeRange(0, start);
    return lines;
}

void LocalApplicationLauncher::execute()
{
    // Clears the flag on the exits by exception too, such as a failed start.
    struct RunningFlag
    {
        std::atomic<bool>& flag;
        ~RunningFlag() { flag = false; }
    } const clearRunning{running};
    running = true;
    // Stays -1 for a program that is not waited for.
    m_exitCode = -1;
    // A kill time left from an earlier run would make the new child overdue at once.
    m_killSentAt = 0;

    Buffer<String> argv;
    // The list wins when it has entries; the text is split only when the list is empty.
    Buffer<String> const given = argumentList.isEmpty() ? SplitArguments(arguments) : argumentList;
    // setup.msi runs as msiexec /i setup.msi, and a script that needs a shell as /bin/sh with the
    // script behind it. The program looked up below is therefore argv[0], which need not be the
    // application.
    if (application.size() >= 4 && application.endsWith(String(".msi")))
    {
        argv.add(String("msiexec"));
        argv.add(String("/i"));
    }
    else if (IsBatchFile(application))
        ThrowStartupError(application, ArgumentText(arguments, argumentList), ENOEXEC);
    else if (NeedsShell(application))
        argv.add(String("/bin/sh"));
    argv.add(application);
    argv.addAll(given);

    // For the progress label and the group guard only; the child gets the separate arguments from
    // the vector below.
    String commandText;
    for (String const& argument : argv)
    {
        if (!commandText.isEmpty())
            commandText.append(' ');
        commandText.append(ApplicationResource::MakeSafeForCommandLine(argument));
    }
    String const argumentText = ArgumentText(arguments, argumentList);

    std::string const program = Platform::ResolveProgram(ToStd(argv[0]));
    if (program.empty())
        ThrowStartupError(application, argumentText, ENOENT);

    std::vector<std::string> vector;
    for (String const& argument : argv)
        vector.push_back(ToStd(argument));

    std::vector<std::string> environment = Platform::CurrentEnvironment();
    // Variables the program set for itself reach every program it starts.
    for (auto const& [name, value] : ApplicationResource::ProgramEnvironmentalVariables())
        Platform::Environment::Overlay(environment, ToStd(name), ToStd(value));
    // Comes after the program's own variables, so it extends a PATH set there. The program was
    // already resolved above, so the extra folder matters only to the child's own lookups.
    if (!extraPath.isEmpty())
    {
        File extra(extraPath);
        extra.expandEnvironmentalVars();
        std::string const added = ToStd(extra.getPath());
        bool found = false;
        for (auto& entry : environment)
            if (entry.compare(0, 5, "PATH=") == 0)
            {
                // Added at the end, so folders already in PATH are searched first: PATH=/bin
                // becomes PATH=/bin:/opt/x.
                entry += ":" + added;
                found = true;
                break;
            }
        if (!found)
            environment.push_back("PATH=" + added);
    }

    std::string childFolder = ToStd(workingFolder);
    // Without a set folder the child starts beside its application file. A name that is no
    // existing file leaves the folder empty.
    if (childFolder.empty())
    {
        File file(application);
        file.expandEnvironmentalVars();
        if (!file.getPath().isEmpty() && file.exists() && !file.isDirectory())
            childFolder = ToStd(file.getParentDirectory().getPath());
    }

    Platform::ChildProcess child;
    int const error = Platform::StartProcess(program, vector, environment, childFolder, log != nullptr, child);
    if (error != 0)
        ThrowStartupError(application, argumentText, error);
    processId = static_cast<std::uint64_t>(child.pid);
    processHandle = child.pid;

    // A log takes precedence: capture blocks until the program ends or is cancelled, even when
    // waitForExit is false.
    if (log)
        capture(child.pid, child.input, child.output, child.error, commandText);
    else if (waitForExit)
    {
        // The child is reaped only after the loop. Until then its pid cannot pass to another
        // process, so escalateKill reaches the right one.
        int const ended = OpenProcessDescriptor(child.pid);
        while (!Platform::HasProcessEnded(child.pid, false))
        {
            WaitForEnd(ended);
            escalateKill(child.pid);
        }
        if (ended >= 0)
            close(ended);
        m_exitCode = Platform::ReapProcess(child.pid);
    }
    else
        Platform::ReapInBackground(child.pid);
    // From here on killProcess and the destructor signal nothing. This also holds for a program
    // left running in the background.
    processHandle = -1;
    // The program is in a group of its own: what it leaves running there is the guard's to end.
    if (ProcessGroupGuard* const guard = ProcessGroupGuard::Current())
        guard->keep(child.pid, HideUserInfo(commandText));

    // Cleared before the callback, so onFinished already sees the run as over.
    running = false;
    if (onFinished)
        onFinished();
}

// Moves data between the pipes and the log on the calling thread until the program ends or the log
// asks to cancel. The three descriptors belong to this method, which closes each of them and sets
// its copy to -1.
void LocalApplicationLauncher::capture(int pid, int input, int output, int error, String const& commandText)
{
    TranslatedString label(String("app_launcher_process_name"), String("Running [x]"));
    label.replace(String("[x]"), HideUserInfo(commandText));
    float const unknown = std::numeric_limits<float>::quiet_NaN();
    unsigned int const progressID = log->addProgressGuard(label, unknown);
    unsigned int const cancelID = log->addCancelGuard(label);
    unsigned int const inputID = log->addInputGuard(label);
    log->setProgress(progressID, unknown);
    outputText = String();
    errorText = String();

    // The write below counts on an error from a closed pipe; SIGPIPE would by default end the
    // whole process.
    Platform::IgnoreBrokenPipes();
    // A blocking write to a child that does not read would stop this loop, and with it the reading
    // of the child's output, so both could wait for each other.
    fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK);
    // The run ends with the program: what it started may hold the pipes open long after (a background
    // job), and only what was written until the end is read.
    int const ended = OpenProcessDescriptor(pid);
    std::string pending;
    bool cancelled = false;
    while (true)
    {
        String typed;
        log->getInput(typed, inputID, true);
        if (!typed.isEmpty() && input >= 0)
            pending.append(typed.c_str(), typed.size());

        pollfd fds[4];
        nfds_t count = 0;
        // The positions depend on which pipes are still open: once the output is closed, the error
        // pipe takes slot 0. A slot of -1 was not polled in this round.
        int outputSlot = -1, errorSlot = -1, inputSlot = -1;
        if (output >= 0)
        {
            outputSlot = int(count);
            fds[count++] = {output, POLLIN, 0};
        }
        if (error >= 0)
        {
            errorSlot = int(count);
            fds[count++] = {error, POLLIN, 0};
        }
        // Polled only with something to send. An empty pipe is writable all the time, so poll
        // would return at once and the loop would spin.
        if (input >= 0 && !pending.empty())
        {
            inputSlot = int(count);
            fds[count++] = {input, POLLOUT, 0};
        }
        // Needs no slot: it only wakes the poll, and the end is checked in each round below.
        if (ended >= 0)
            fds[count++] = {ended, POLLIN, 0};
        int const ready = poll(fds, count, PollMilliseconds);
        if (ready > 0)
        {
            if (outputSlot >= 0 && fds[outputSlot].revents != 0)
            {
                // Closing at the end takes the pipe out of the next poll, where its hang-up would
                // otherwise wake the loop again and again.
                if (ReadChunk(output, outputText) == 0)
                    CloseIfOpen(output);
                SendLines(log, outputText, 10);
            }
            if (errorSlot >= 0 && fds[errorSlot].revents != 0)
            {
                if (ReadChunk(error, errorText) == 0)
                    CloseIfOpen(error);
                SendLines(log, errorText, 50);
            }
            if (inputSlot >= 0 && fds[inputSlot].revents != 0)
            {
                // The pipe may take only a part; the rest stays in pending for the next round.
                ssize_t const written = write(input, pending.data(), pending.size());
                if (written > 0)
                    pending.erase(0, std::size_t(written));
                else if (written < 0 && errno != EAGAIN && errno != EINTR)
                {
                    // The child closed its input: what is left cannot be delivered.
                    pending.clear();
                    CloseIfOpen(input);
                }
            }
        }
        escalateKill(pid);
        // Checked before the end of the process, so a cancel leaves without a final read of the
        // pipes.
        if (log->cancelRequested())
        {
            cancelled = true;
            break;
        }
        if (Platform::HasProcessEnded(pid, false))
        {
            // Everything the program wrote before it ended is in the pipes by now.
            ReadWaiting(output, outputText);
            SendLines(log, outputText, 10);
            ReadWaiting(error, errorText);
            SendLines(log, errorText, 50);
            break;
        }
    }
    if (ended >= 0)
        close(ended);
    CloseIfOpen(input);
    CloseIfOpen(output);
    CloseIfOpen(error);
    if (cancelled)
    {
        // A cancelled run reports 1, whatever status the program ends with.
        Platform::EndProcessGroup(pid);
        m_exitCode = 1;
    }
    else
        m_exitCode = Platform::ReapProcess(pid);
    // Unterminated output goes out as it stands; error output too, at the level of plain output.
    if (!outputText.isEmpty())
        log->addMessage(outputText, 10);
    outputText = String();
    if (!errorText.isEmpty())
        log->addMessage(errorText, 10);
    errorText = String();
    if (cancelled)
        log->addMessage("Cancel Requested", 10);

    log->removeInputGuard(inputID);
    log->removeCancelGuard(cancelID);
    log->setProgress(progressID, 1.0f);
    log->removeProgressGuard(progressID);
}

// Throws when the program cannot be started. With wait false and no log it returns once the
// program runs; execute has reset the handle by then, so the launcher's destructor leaves the
// program alone.
void LocalApplicationLauncher::CallApplication(String const& application, String const& arguments, bool wait,
                                               bool hidden, InfoPipe* log)
{
    LocalApplicationLauncher launcher(application);
    launcher.arguments = arguments;
    launcher.log = log;
    launcher.waitForExit = wait;
    launcher.hideWindow = hidden;
    launcher.execute();
}

// The entries are passed on without splitting, so one that holds a space stays a single argument.
void LocalApplicationLauncher::CallApplication(String const& application, Buffer<String> const& arguments, bool wait,
                                               bool hidden, InfoPipe* log)
{
    LocalApplicationLauncher launcher(application);
    launcher.argumentList = arguments;
    launcher.log = log;
    launcher.waitForExit = wait;
    launcher.hideWindow = hidden;
    launcher.execute();
}
} // namespace KALTO
