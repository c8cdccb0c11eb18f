#pragma once
#include <functional>

namespace KALTO
{
/// Runs a worker's function and reports, instead of ending the process, what it throws: on the
/// standard error stream and the debugger output, with the thread's name, the title and the message.
/// Returns false when the function threw.
bool RunReportingFailure(std::function<void()> const& function);
} // namespace KALTO
