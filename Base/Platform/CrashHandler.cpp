/*
 * Writes a text report when the process gets one of the signals it is installed for, then lets
 * that signal's default action take place. Install() stores the folder provider and the UTC
 * offset, prepares the alternate stack and registers Handler() and OnTerminate(). On a crash
 * Handler() asks the provider for the folder, builds a path with ReportName() and passes the new
 * descriptor to WriteReport(). An uncaught exception takes the same path: OnTerminate() saves its
 * text in s_uncaught and aborts, which raises SIGABRT.
 */
#include "Base/Platform/CrashHandler.h"

#include "Base/Errors/StackTraceWriter.h"
#include "Base/Platform/ThreadNaming.h"
#include "Base/Platform/ThreadStack.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KALTO::Platform::CrashHandler
{
namespace
{
constexpr int Signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

// Atomic because Handler() may read it in a crashing thread while Install() stores a new provider.
std::atomic<FolderProvider> s_provider{nullptr};
// Seconds to add to UTC. It is worked out at installation because localtime_r() is not
// async-signal-safe, so the handler just adds this number.
long long s_utc_offset = 0;
// The what() text of an uncaught exception, kept for the report before abort().
char s_uncaught[512];

void Put(int fd, char const* text, std::size_t length)
{
    while (length)
    {
        // write() may take fewer bytes than asked, so the loop goes on with the rest; an
        // interrupted call is repeated, and other errors drop the remainder.
        ssize_t const written = ::write(fd, text, length);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void Put(int fd, char const* text)
{
    Put(fd, text, std::strlen(text));
}

void PutNumber(int fd, unsigned long long value, unsigned int base = 10)
{
    // Digits are filled in from the end, lowest first. A 64-bit value needs at most 20 places in
    // base 10 and 16 in base 16. The do loop makes zero print as "0".
    char digits[32];
    int i = 32;
    do
    {
        unsigned int const d = static_cast<unsigned int>(value % base);
        digits[--i] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value && i > 0);
    Put(fd, digits + i, static_cast<std::size_t>(32 - i));
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long days, long long& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 1 March of year 0, so that the leap day is the last day of a counted year.
    // Day 0 of 1970 becomes 719468, which is era 4 and day 135080 of it; that gives year 369 of
    // the era, day 306 of the year and mp 10, hence 1 January.
    days += 719468;
    long long const era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned const doe = static_cast<unsigned>(days - era * 146097);
    unsigned const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long const y = static_cast<long long>(yoe) + era * 400;
    unsigned const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned const mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before, so they get one
    // more: 1969 becomes 1970 in the example above.
    year = y + (month <= 2);
}

// Writes exactly `width` digits with leading zeros and returns the position after them. Higher
// digits that do not fit are dropped: 123 with width 2 gives "23".
char* Digits(char* out, char* end, unsigned long long value, int width)
{
    for (int i = width - 1; i >= 0; --i)
    {
        if (out + i < end)
            out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Cuts the path at each "/" for the mkdir() call and puts the "/" back, so the buffer must be
// writable and not empty. A last part without a "/" after it is not made. The search starts at the
// second character to pass over the root.
bool MakeFolders(char* path)
{
    // Every prefix ending at a "/" is made in turn; existing folders are fine.
    for (char* p = path + 1; *p; ++p)
    {
        if (*p != '/')
            continue;
        *p = 0;
        int const result = ::mkdir(path, 0700);
        // Kept before the path is restored, since the test below needs the error of this mkdir().
        int const error = errno;
        *p = '/';
        if (result != 0 && error != EEXIST)
            return false;
    }
    return true;
}

// Runs on the crashing thread. Without a folder, or if no file can be created, it skips the report
// and still ends with the default action.
void Handler(int signal, siginfo_t* info, void*)
{
    int const saved_errno = errno;
    FolderProvider const provider = s_provider.load();
    char const* folder = provider ? provider() : nullptr;
    if (folder && *folder)
    {
        // Static, so that this large buffer takes no room on the alternate signal stack. The 64
        // bytes beyond the folder limit hold the file name.
        static char path[4096 + 64];
        std::size_t const length = std::strlen(folder);
        if (length < 4096)
        {
            std::memcpy(path, folder, length + 1);
            MakeFolders(path);
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            long long const local = static_cast<long long>(now.tv_sec) + s_utc_offset;
            int fd = -1;
            for (unsigned int n = 1; n < 100 && fd < 0; ++n)
            {
                // O_EXCL refuses an existing file, so a second report within the same second gets
                // "(2)", and so on up to "(99)". Another error would come back for the other names
                // too, so it ends the loop.
                ReportName(path + length, sizeof path - length, local, n);
                fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd < 0 && errno != EEXIST)
                    break;
            }
            if (fd >= 0)
            {
                std::uintptr_t low = 0;
                std::uintptr_t high = 0;
                auto const address = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
                // A fault inside the thread's guard range means the stack ran over. The range is
                // half-open: `high` itself is outside.
                bool const in_guard =
                    signal == SIGSEGV && CurrentThreadGuardRange(low, high) && address >= low && address < high;
                WriteReport(fd, signal, info ? info->si_code : 0, info ? info->si_addr : nullptr, in_guard);
                ::close(fd);
            }
        }
    }
    // Let the signal end the process as it would have without us.
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    errno = saved_errno;
    // The signal is blocked while its handler runs, so this one stays pending and takes the
    // default action once the handler returns.
    raise(signal);
}

void OnTerminate()
{
    // Null when terminate was called with no exception in flight; the report then has no exception
    // text.
    std::exception_ptr const current = std::current_exception();
    if (current)
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (std::exception const& e)
        {
            // At most 511 bytes are copied, so the last byte of the zero-initialised array stays
            // zero even for a longer text.
            std::strncpy(s_uncaught, e.what(), sizeof s_uncaught - 1);
        }
        catch (...)
        {
            std::strncpy(s_uncaught, "unknown exception", sizeof s_uncaught - 1);
        }
    }
    std::abort();
}
} // namespace

long long CachedUtcOffset()
{
    return s_utc_offset;
}

std::size_t ReportName(char* out, std::size_t size, long long local_seconds, unsigned int n)
{
    char name[64];
    char* end = name + sizeof name;
    long long days = local_seconds / 86400;
    long long rest = local_seconds % 86400;
    // Division rounds toward zero, so a time before 1970 needs the day moved back: -1 gives rest
    // 86399 and day -1, that is 1969_12_31_23_59_59.
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days, year, month, day);
    char* p = name;
    p = Digits(p, end, static_cast<unsigned long long>(year < 0 ? 0 : year), 4);
    *p++ = '_';
    p = Digits(p, end, month, 2);
    *p++ = '_';
    p = Digits(p, end, day, 2);
    *p++ = '_';
    p = Digits(p, end, static_cast<unsigned long long>(rest / 3600), 2);
    *p++ = '_';
    p = Digits(p, end, static_cast<unsigned long long>(rest / 60 % 60), 2);
    *p++ = '_';
    p = Digits(p, end, static_cast<unsigned long long>(rest % 60), 2);
    if (n > 1)
    {
        *p++ = '(';
        // One digit below 10, else two, which covers the range up to 99 that Handler() uses.
        p = Digits(p, end, n, n >= 10 ? 2 : 1);
        *p++ = ')';
    }
    std::memcpy(p, ".dmp", 4);
    p += 4;
    std::size_t length = static_cast<std::size_t>(p - name);
    // The longest name has 27 characters. A smaller buffer gets a cut name that still ends with a
    // zero.
    if (length + 1 > size)
        length = size ? size - 1 : 0;
    std::memcpy(out, name, length);
    if (size)
        out[length] = 0;
    return length;
}

void WriteReport(int fd, int signal, int code, void const* address, bool in_stack_guard)
{
    char const* name = StackTraceWriter::CodeName(StackTraceWriter::CodeOfSignal(signal, code, in_stack_guard));
    if (name)
    {
        Put(fd, "Exception: ");
        Put(fd, name);
        Put(fd, "\n");
    }
    else
        Put(fd, "Unknown Exception...\n");
    char dashes[67];
    std::memset(dashes, '-', 66);
    dashes[66] = '\n';
    Put(fd, dashes, sizeof dashes);

    void* frames[StackTraceWriter::MaxFrames + 3];
    // Asks for more frames than are printed, as the first two are dropped below. With two or fewer
    // frames nothing is listed.
    int const count = backtrace(frames, StackTraceWriter::MaxFrames + 3);
    // Skip this function and the handler.
    int const first = count > 2 ? 2 : count;
    for (int i = first; i < count && i - first < static_cast<int>(StackTraceWriter::MaxFrames); ++i)
    {
        Put(fd, "  Function: ");
        // Writes straight to the descriptor, where backtrace_symbols() would allocate the text.
        backtrace_symbols_fd(&frames[i], 1, fd);
    }
    Put(fd, "\nSignal: ");
    PutNumber(fd, static_cast<unsigned long long>(signal));
    Put(fd, "\nCode: ");
    // Goes through unsigned int so that a negative code prints in 32 bits: -6 becomes 4294967290.
    PutNumber(fd, static_cast<unsigned long long>(static_cast<unsigned int>(code)));
    Put(fd, "\nAddress: 0x");
    PutNumber(fd, reinterpret_cast<std::uintptr_t>(address), 16);
    Put(fd, "\nThread: ");
    PutNumber(fd, CurrentThreadId());
    Put(fd, "\n");
    if (s_uncaught[0])
    {
        Put(fd, "Uncaught exception: ");
        Put(fd, s_uncaught, strnlen(s_uncaught, sizeof s_uncaught));
        Put(fd, "\n");
    }
    Put(fd, "\nMemory map:\n");
    int const maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0)
    {
        // The map is copied in pieces, so its length does not matter and no heap memory is needed.
        char buffer[4096];
        for (;;)
        {
            ssize_t const got = ::read(maps, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            Put(fd, buffer, static_cast<std::size_t>(got));
        }
        ::close(maps);
    }
}

void Install(FolderProvider provider)
{
    // backtrace() loads libgcc on first use, which allocates: do it now, not in the handler.
    void* warm[2];
    backtrace(warm, 2);
    tzset();
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        s_utc_offset = local.tm_gmtoff;
    InstallAlternateSignalStack();
    // The provider, the offset and the alternate stack are in place before the first sigaction(),
    // because a crash may come right after it.
    s_provider.store(provider);
    struct sigaction action
    {
    };
    action.sa_sigaction = Handler;
    // SA_SIGINFO passes the fault address to the handler. SA_ONSTACK moves it to the alternate
    // stack, without which a stack overflow would leave it no room to run.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : Signals)
        sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
}
} // namespace KALTO::Platform::CrashHandler
