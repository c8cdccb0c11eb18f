#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <map>

namespace KALTO
{
/// One frame of a stack trace: the function name (empty when no symbol was found), the source file and
/// line (empty and 0 when unknown).
struct StackFrame
{
    String function;
    String file;
    std::uint32_t line = 0;
};
KALTO_RELOCATABLE(StackFrame);

/// Walks thread stacks and writes their frames as text; one instance per process. Every walk and the
/// reading of its frames happen under the writer's lock in the lock registry, so traces recorded on
/// different threads never mix.
class StackTraceWriter
{
  public:
    using Frame = StackFrame;

    static constexpr unsigned int MaxFrames = 6;

    /// The process-wide writer.
    static StackTraceWriter& Instance();

    /// Records the frames of the given return addresses, innermost first (at most six).
    void walk(void* const* addresses, unsigned int count);
    /// "  Function: <name or Unknown Function>" per frame, with the source lines when known.
    String framesText() const;
    /// "Exception: <name>" (or "Unknown Exception..."), a line of 66 "-", then the frames.
    String reportText() const;
    /// The frames of the calling thread's stack as text, at most six; what an Exception records.
    String currentStackText();
    /// Stores the exception code and records the calling thread's frames.
    void recordException(std::uint32_t code);

    std::uint32_t exceptionCode() const { return m_exception_code; }
    void setExceptionCode(std::uint32_t code) { m_exception_code = code; }
    Buffer<Frame> const& frames() const { return m_frames; }
    void setFrames(Buffer<Frame> const& frames) { m_frames = frames; }

    /// The name of an exception code, or null when it is not in the table. Safe in a signal handler.
    static char const* CodeName(std::uint32_t code) noexcept;
    /// The exception code of a signal (its si_code and whether the address lay in a stack guard area);
    /// 0 for signals that have no code (SIGABRT and the rest). Safe in a signal handler.
    static std::uint32_t CodeOfSignal(int signal, int code, bool in_stack_guard) noexcept;
    /// A demangled C++ name, or the name as it is.
    static String Demangle(char const* name);

  private:
    StackTraceWriter();

    std::uint32_t m_exception_code = 0;
    std::map<std::uint32_t, char const*> m_code_names;
    Buffer<Frame> m_frames;
};
} // namespace KALTO
