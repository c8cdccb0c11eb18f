/*
 * Turns return addresses and exception codes into report text. recordException and
 * currentStackText collect the calling thread's addresses with backtrace, lock the writer and let
 * walk fill m_frames; framesText and reportText format what is stored there. The stored code and
 * frames are shared by the whole process, so a later record overwrites an earlier one. walk,
 * framesText and reportText do not lock by themselves: a caller that shares the writer between
 * threads must hold its lock.
 */
#include "Base/Errors/StackTraceWriter.h"

#include "Base/Threads/WLock.h"

#include <csignal>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace KALTO
{
namespace
{
struct CodeEntry
{
    std::uint32_t code;
    char const* name;
};

// Constant data, so it is ready before s_instance_at_load builds the writer, whose constructor
// copies it into m_code_names.
constexpr CodeEntry CodeNames[] = {
    {259, "STILL_ACTIVE"},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0x80000001, "EXCEPTION_GUARD_PAGE"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC000013A, "CONTROL_C_EXIT"},
};

// Built when the library loads, as the process-wide writer is.
StackTraceWriter& s_instance_at_load = StackTraceWriter::Instance();
} // namespace

StackTraceWriter::StackTraceWriter()
{
    for (CodeEntry const& entry : CodeNames)
        m_code_names.emplace(entry.code, entry.name);
}

StackTraceWriter& StackTraceWriter::Instance()
{
    static StackTraceWriter writer;
    return writer;
}

// Searches the constant table and not m_code_names, so it needs no instance, lock or allocation.
// Code 0 is not in the table and gives null.
char const* StackTraceWriter::CodeName(std::uint32_t code) noexcept
{
    for (auto const& entry : CodeNames)
    {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

// The signal picks the group and si_code the finer case: SIGFPE with FPE_INTDIV gives 0xC0000094,
// which CodeName turns into EXCEPTION_INT_DIVIDE_BY_ZERO.
std::uint32_t StackTraceWriter::CodeOfSignal(int signal, int code, bool in_stack_guard) noexcept
{
    switch (signal)
    {
    case SIGSEGV:
        // A stack that runs into its guard area also arrives as SIGSEGV, so only in_stack_guard
        // tells the two cases apart.
        return in_stack_guard ? 0xC00000FD : 0xC0000005;
    case SIGBUS:
        return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGFPE:
        switch (code)
        {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTINV:
            return 0xC0000090;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0;
        }
    case SIGILL:
        return code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGTRAP:
        return code == TRAP_TRACE ? 0x80000004 : 0x80000003;
    default:
        return 0;
    }
}

String StackTraceWriter::Demangle(char const* name)
{
    if (!name || !*name)
        return String();
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that is not mangled, such as that of a C function, ends here and is returned
    // unchanged.
    if (status != 0 || !demangled)
        return String(name);
    String result(demangled);
    // Given no buffer, __cxa_demangle allocates the text with malloc, so it must be freed once it
    // is copied.
    std::free(demangled);
    return result;
}

// Replaces the stored frames. An address without a symbol still adds a frame, with an empty
// function, so the depth of the stack stays visible.
void StackTraceWriter::walk(void* const* addresses, unsigned int count)
{
    m_frames.clear();
    for (unsigned int i = 0; i < count && m_frames.size() < MaxFrames; ++i)
    {
        Frame frame;
        Dl_info info{};
        // A return address points behind the call; look up the call itself.
        void* const address = static_cast<char*>(addresses[i]) - (i ? 1 : 0);
        if (dladdr(address, &info) && info.dli_sname)
            frame.function = Demangle(info.dli_sname);
        m_frames.add(frame);
    }
}

String StackTraceWriter::framesText() const
{
    String text;
    for (Frame const& frame : m_frames)
    {
        text.append("  Function: ");
        text.append(frame.function.isEmpty() ? String("Unknown Function") : frame.function);
        text.append('\n');
        // walk fills in only the function; file and line are printed for frames that were given
        // with them through setFrames.
        if (!frame.file.isEmpty())
        {
            text.append("    [Source File : ");
            text.append(frame.file);
            text.append("]\n");
        }
        if (frame.line > 0)
        {
            text.append("    [Source Line : ");
            text.append(frame.line);
            text.append("]\n");
        }
    }
    return text;
}

String StackTraceWriter::reportText() const
{
    String text;
    auto const found = m_code_names.find(m_exception_code);
    if (found != m_code_names.end())
    {
        text.append("Exception: ");
        text.append(found->second);
        text.append('\n');
    }
    else
        text.append("Unknown Exception...\n");
    text.append(String(66u, '-'));
    text.append('\n');
    text.append(framesText());
    return text;
}

String StackTraceWriter::currentStackText()
{
    // Eight addresses: the first is dropped, and walk keeps at most six of the seven left.
    void* addresses[MaxFrames + 2];
    int const count = backtrace(addresses, MaxFrames + 2);
    // Held until the text is made, so no other thread that takes the lock can replace the frames
    // between walk and framesText.
    WLock lock(this);
    // The first frame is this function itself.
    if (count > 1)
        walk(addresses + 1, static_cast<unsigned int>(count - 1));
    else
        m_frames.clear();
    return framesText();
}

void StackTraceWriter::recordException(std::uint32_t code)
{
    void* addresses[MaxFrames + 2];
    int const count = backtrace(addresses, MaxFrames + 2);
    WLock lock(this);
    // Stored under the same lock as the frames, so a reader holding it finds code and frames of
    // one exception.
    m_exception_code = code;
    if (count > 1)
        walk(addresses + 1, static_cast<unsigned int>(count - 1));
    else
        m_frames.clear();
}
} // namespace KALTO
