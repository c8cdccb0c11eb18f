#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Modules/KALTOBuildTools/engine/BuildCommand.h"

#include <cstdint>

namespace KALTO
{
class InfoPipe;

/// Starts the program with the arguments one by one (no shell), its output lines going to the log, and
/// waits for it; a cancel on the log ends it. True when it started and ended with status 0; otherwise a
/// line at 150: the launcher's "Startup Error" or "Exit code [n]: [program]".
bool RunProgram(InfoPipe& log, String const& program, Buffer<String> const& arguments);

/// Runs the commands of an execution list one after the other: "CALL" starts its first argument; the
/// arguments go one by one when the command says so, else as a started program reads their joined line.
/// Each logs "Running: ", "Args:", one "  " line per argument passed and "Finished Running: " at 10; a
/// cancel keeps the next program from starting. True when every program started and ended with status 0.
bool RunCommandList(InfoPipe& log, Buffer<BuildCommand> const& list);

/// Sleeps in steps of at most 100 ms; false as soon as the log reports a cancel.
bool SleepUnlessCancelled(InfoPipe const& log, std::int64_t nanoseconds);
} // namespace KALTO
