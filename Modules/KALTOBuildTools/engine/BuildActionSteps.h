#pragma once
#include "Base/Files/File.h"
#include "Base/Settings/GenericOptionGroup.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/String.h"
#include "Modules/KALTOBuildTools/engine/BuildAction.h"

namespace KALTO
{
class BuildActionDefinition;
class BuildRunPipe;

/// What the step of one attempt works with: the action, the project's lock, the run's pipe and the
/// parameters read (under the lock) when the attempt began. Parameter reads raise std::out_of_range
/// "Couldn't find key." for a key the group lacks.
struct BuildStepContext
{
    BuildActionDefinition const& action;
    void const* lock;
    BuildRunPipe& log;
    GenericOptionGroup parameters;

    /// The text as stored.
    [[nodiscard]] String raw(char const* key) const;
    /// The text with variables expanded.
    [[nodiscard]] String text(char const* key) const;
    /// The text expanded as a path.
    [[nodiscard]] File path(char const* key) const;
    /// A yes/no parameter ("T" is yes).
    [[nodiscard]] bool flag(char const* key) const;
    /// The clear text of a password parameter, masked for the one call that needs it.
    [[nodiscard]] PasswordString password(char const* key) const;
    /// Expands a text of the action (under the lock).
    [[nodiscard]] String expand(String const& text, bool as_path) const;
    /// The action's label text.
    [[nodiscard]] String label() const;
    /// True (after "Cancel Requested" at 150) when the run was asked to stop: the next unit of work must
    /// not start.
    [[nodiscard]] bool stopRequested() const;
    /// Sleeps in steps of at most 100 ms; false when a cancel ended the wait early.
    bool sleep(std::int64_t nanoseconds) const;
};

/// The step of each kind. Each answers the step result; an exception leaving one fails the attempt.
namespace BuildActionSteps
{
/// Runs the step of the kind; an unknown kind logs at 150 and fails.
bool Run(BuildAction kind, BuildStepContext& context);
} // namespace BuildActionSteps
} // namespace KALTO
