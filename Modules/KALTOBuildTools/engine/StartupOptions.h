#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/String.h"
#include "Modules/KALTOBuildTools/engine/BuildAction.h"

namespace KALTO
{
class DesignObjectLookup;
class InfoPipe;

/// What the program's command line asks of the build tools: the action kinds to run and the values of
/// their parameters.
///
/// An argument beginning with "-" is a key (every leading "-" stripped); the arguments after it up to the
/// next key are its values. A key with values maps to its first value; a key without values is an action
/// kind when it names one (without regard to case), else a flag mapped to "T". The first entry of a key
/// wins. Arguments that are neither keys nor values are skipped.
struct StartupOptions
{
    /// Key to value, for the keys that are not action kinds.
    Dictionary<String, String> values;
    /// The kinds in the order their keys appear; a kind named twice runs twice.
    Buffer<BuildAction> actions;
    /// The keys given without a value that are no action kind, in order (each also in `values` as "T").
    Buffer<String> flags;
};

/// What the command line asks that cannot be done: an error line (empty when there is none) and warning
/// lines for keys that no named action uses.
struct StartupOptionsCheck
{
    String error;
    Buffer<String> warnings;
};

/// Checks the options against the parameters of the named kinds. A key without a value is an error when it
/// is a text, number or path parameter of a named kind (the value was forgotten, or it begins with "-"),
/// and "Unknown action kind" when it is neither a kind, a parameter of any kind nor an option of the
/// program itself ("new", "n", "touch", "t", "relaunch"). With kinds named, a key with a value that none of
/// them takes (other than "profile") gives a warning.
[[nodiscard]] StartupOptionsCheck CheckStartupOptions(StartupOptions const& options);

/// Reads the arguments as described at StartupOptions.
[[nodiscard]] StartupOptions ParseStartupOptions(Buffer<String> const& arguments);

/// Runs one new action per listed kind, in order, on the calling thread: each a top-level model "Action"
/// added to the lookup, its parameters of the same names set from the values and the value of "profile"
/// (exactly that key) made the user's build profile. Every run is guarded: an exception becomes a line at
/// 150 on the log and a failed action, and the next action still runs. Returns 0 when every action
/// succeeded, else 1. The options are checked first: warnings go to the log at 50; an error goes to it at
/// 150 and nothing runs (1). Once the log is asked to cancel (during an action or between two), no further
/// action starts: each one left is named on the log at 150 as not run.
int RunBuildActions(StartupOptions const& options, DesignObjectLookup& lookup, InfoPipe* log);

/// The command-line run of the program's start-up: does nothing when the start-up options name no action
/// kind (unless a key is an unknown kind: then it says so and ends the process with 1); otherwise runs the
/// actions with their output on the console and ends the process with the status of RunBuildActions.
/// Never returns in that case. SIGINT, SIGTERM and SIGHUP during the run cancel it: the running program's
/// process group is ended (SIGTERM, then SIGKILL after a grace), no further action starts, and the process
/// ends with 128 + the signal once its children are gone.
void RunStartupActions(DesignObjectLookup* lookup);

/// Whether a command-line run is in progress (errors then go to the console rather than to dialogs).
[[nodiscard]] bool HeadlessRunActive();
} // namespace KALTO
