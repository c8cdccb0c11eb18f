#pragma once
#include "Base/Text/String.h"

namespace KALTO
{
/// Walks thread stacks and writes their frames as text; one instance per process.
class StackTraceWriter
{
  public:
    /// The process-wide writer.
    static StackTraceWriter& Instance();

    /// The capture entry point for stack traces of exceptions: the frames of the calling thread's stack
    /// as text, at most six. This build records no frames: the text is empty, as it is whenever no
    /// symbols can be read.
    String currentStackText();
};
} // namespace KALTO
