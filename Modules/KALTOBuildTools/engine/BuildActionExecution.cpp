/*
 * Runs actions, alone or as children of a workflow. executeThreaded starts execute on a new
 * thread; execute prepares the run and calls executeOnce for each attempt, which hands the kind's
 * step to BuildActionSteps, while runChildren calls execute again for each child that is due. The
 * nested calls pass on one BuildRunPipe, which carries log, cancel request and nesting level. The
 * project's lock is taken only for short reads and writes of the model and is released before
 * waiting or running a step.
 */
#include "Base/Application/ProcessGroupGuard.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/AsciiFileOutputStream.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "Base/Time/Time.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildActionSteps.h"
#include "Modules/KALTOBuildTools/engine/BuildCommandRunner.h"
#include "Modules/KALTOBuildTools/engine/BuildRunPipe.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/engine/BuildToolsHost.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace KALTO
{
namespace
{
/// A read lock of the project when a lock key is given.
std::optional<RLock> ReadLock(void const* lock)
{
    std::optional<RLock> guard;
    // Without a key nothing is locked. Keep the result in a named variable: a discarded temporary
    // would release the lock at the end of the statement.
    if (lock)
        guard.emplace(lock);
    return guard;
}

std::optional<WLock> WriteLock(void const* lock)
{
    std::optional<WLock> guard;
    if (lock)
        guard.emplace(lock);
    return guard;
}

String LabelOf(BuildActionDefinition const& action)
{
    return action.getProperty<TranslatedString>(DesignObject::DesignProperty::NAME).translation();
}

/// The text of an exception that left a step.
String ErrorText(Exception const& error)
{
    // Title "Copy" and message "disk full" give "Copy: disk full"; without a message the title
    // stands alone.
    String text = error.title().translation();
    String const message = error.message().translation();
    if (!message.isEmpty())
        text.append(": ").append(message);
    return text;
}
} // namespace

String ConsoleLogName()
{
    return "console";
}

void BuildActionDefinition::executeThreaded(void const* lock, InfoPipe* log) const
{
    String name;
    {
        auto const guard = ReadLock(lock);
        name = LabelOf(*this);
    }
    // The thread gets the model, not this wrapper, which may be gone before the thread begins.
    // `lock` and `log` are passed as bare pointers and must stay alive until the run has ended.
    Model const model(*this);
    BuildRunRegistry::startThread(name,
                                  [model, lock, log]()
                                  {
                                      BuildActionDefinition action(model);
                                      try
                                      {
                                          action.execute(lock, log);
                                      }
                                      catch (Exception const& error)
                                      {
                                          // Errors that execute does not handle itself are
                                          // reported here instead of leaving the thread's
                                          // function.
                                          BuildToolsHost::Current().reportError(error, log);
                                      }
                                      catch (std::exception const& error)
                                      {
                                          BuildToolsHost::Current().reportError(Exception(error), log);
                                      }
                                  });
}

bool BuildActionDefinition::execute(void const* lock, InfoPipe* log)
{
    // A top-level run gets its own pipe; the actions inside it share that pipe.
    std::unique_ptr<BuildRunPipe> own;
    // The cast gives null for a null log as well as for another kind of pipe; both make this a
    // top-level run.
    BuildRunPipe* pipe = dynamic_cast<BuildRunPipe*>(log);
    UUID id;
    String label;
    {
        auto const guard = ReadLock(lock);
        id = uuid();
        label = LabelOf(*this);
    }
    if (pipe == nullptr)
    {
        own = std::make_unique<BuildRunPipe>(log);
        pipe = own.get();
        BuildRunRegistry::addRun(id, pipe);
    }
    // These guards undo their steps on every return, in reverse order: output stream, action,
    // level, run. `own` is declared before them and so outlives them, which keeps the pipe usable
    // in each destructor.
    struct RunEnd
    {
        BuildRunPipe* pipe;
        bool top;
        ~RunEnd()
        {
            if (top)
                BuildRunRegistry::removeRun(pipe);
        }
    } const run_end{pipe, own != nullptr};

    if (!pipe->enterLevel())
    {
        pipe->addMessage("Workflow nested too deeply", 150);
        return false;
    }
    // Created only after the level was granted, so a refused entry does not give back a level it
    // never took.
    struct LevelEnd
    {
        BuildRunPipe* pipe;
        ~LevelEnd() { pipe->leaveLevel(); }
    } const level_end{pipe};

    if (!BuildRunRegistry::enterAction(id, pipe))
    {
        pipe->addMessage(String(label).append(" is already running"), 50);
        return false;
    }
    // Likewise created only after entry was granted; otherwise a refused second start would
    // release the action while the first run is still using it.
    struct ActionEnd
    {
        UUID id;
        BuildRunPipe* pipe;
        ~ActionEnd() { BuildRunRegistry::leaveAction(id, pipe); }
    } const action_end{id, pipe};

    File output;
    bool has_retry_count = false;
    std::uint32_t retry_count = 0;
    TimeSpan delay;
    TimeSpan retry_wait;
    FailureAction failure = FailureAction::stop_workflow;
    {
        // These settings are read together once, so editing them during the run does not change
        // its retries or waits. The parameters differ: executeOnce reads them anew for each
        // attempt.
        auto const guard = ReadLock(lock);
        output = outputFile();
        if (!output.getPath().isEmpty())
            output = File(resolveVariables(output.getPath(), true, false));
        has_retry_count = hasMetaData("retry_count");
        retry_count = retryCount();
        delay = startDelay();
        retry_wait = retryWait();
        failure = failureAction();
    }

    // The output file hears this run only, for the whole of it, and is closed on every path.
    std::unique_ptr<AsciiFileOutputStream> output_stream;
    if (!output.getPath().isEmpty())
    {
        output_stream = std::make_unique<AsciiFileOutputStream>(output, false);
        pipe->addStream(output_stream.get(), false);
    }
    // The pipe must let go of the stream before the stream is destroyed, or a later message would
    // reach a dead object.
    struct StreamEnd
    {
        BuildRunPipe* pipe;
        std::unique_ptr<AsciiFileOutputStream>& stream;
        ~StreamEnd()
        {
            if (stream)
                pipe->removeStream(stream.get());
            stream.reset();
        }
    } const stream_end{pipe, output_stream};

    bool result = false;
    // An invalid, zero or negative delay is skipped without waiting. SleepUnlessCancelled answers
    // false when a cancel request ended the wait.
    if (delay.isValid() && delay.duration > 0 && !SleepUnlessCancelled(*pipe, delay.duration))
        pipe->addMessage("Cancel Requested", 150);
    else if (has_retry_count && retry_count == 0xFFFFFFFFu)
        pipe->addMessage("Invalid retry count", 150);
    else
    {
        // The count is of retries, so 2 means up to 3 attempts and a missing entry means 1. The
        // largest value was refused above because adding 1 would wrap to 0 and no attempt would be
        // made.
        std::uint32_t const attempts = has_retry_count ? retry_count + 1 : 1;
        for (std::uint32_t attempt = 1; attempt <= attempts; ++attempt)
        {
            if (pipe->cancelRequested())
            {
                pipe->addMessage("Cancel Requested", 150);
                break;
            }
            if (executeOnce(lock, pipe))
            {
                result = true;
                break;
            }
            // A cancelled attempt is not tried again.
            if (attempt == attempts || pipe->cancelRequested())
                break;
            // Logged only when another attempt follows: with 3 failing attempts the log shows
            // "Failure (1)" and "Failure (2)".
            pipe->addMessage(String("Failure (").append(String(std::to_string(attempt).c_str())).append(")"), 150);
            if (retry_wait.isValid() && retry_wait.duration > 0 && !SleepUnlessCancelled(*pipe, retry_wait.duration))
            {
                pipe->addMessage("Cancel Requested", 150);
                break;
            }
        }
    }

    // A cancelled run and an invalid retry count also arrive here with a false result; the
    // refusals further up have already returned. The other failure actions are left to
    // runChildren.
    if (!result && failure == FailureAction::shutdown_software)
        BuildToolsHost::Current().exitSoftware(1);
    return result;
}

bool BuildActionDefinition::executeOnce(void const* lock, InfoPipe* log)
{
    // execute passes its run pipe, so the cast succeeds there; a call with another log gets a pipe
    // for this attempt, which is not entered in the registry.
    BuildRunPipe* pipe = dynamic_cast<BuildRunPipe*>(log);
    std::unique_ptr<BuildRunPipe> own;
    if (pipe == nullptr)
    {
        own = std::make_unique<BuildRunPipe>(log);
        pipe = own.get();
    }

    BuildAction kind = BuildAction::invalid;
    GenericOptionGroup parameters_read;
    {
        auto const guard = WriteLock(lock);
        setProperty(DesignProperty::RUNNING, true);
        setProperty(ModelProperty::STATUS_COLOR, PendingColor());
        updateDesignModifiedTime(Time::SystemTime());
    }
    {
        auto const guard = ReadLock(lock);
        kind = action();
        // Reads metadata, hence under the lock, and comes before the stream is attached, so no
        // line meets the keywords or outcome of the previous attempt.
        startKeywordMatching();
    }
    if (hasKeywords())
        pipe->addStream(this, false);

    bool step_result = false;
    {
        // What the step's programs leave running ends with the step.
        ProcessGroupGuard const left_running(pipe);
        try
        {
            {
                auto const guard = ReadLock(lock);
                parameters_read = parameters();
            }
            BuildStepContext context{*this, lock, *pipe, parameters_read};
            step_result = BuildActionSteps::Run(kind, context);
        }
        catch (Exception const& error)
        {
            // Turning the exception into a failed step lets the code below still run and clear the
            // running flag. This stream is still attached, so a keyword in the error text can
            // decide the outcome.
            pipe->addMessage(ErrorText(error), 150);
            step_result = false;
        }
        catch (std::exception const& error)
        {
            pipe->addMessage(String(error.what()), 150);
            step_result = false;
        }
    }
    // Detached before the outcome is read, so a late line cannot change it between the decision
    // and the colour.
    pipe->removeStream(this);

    KeywordOutcome const outcome = keywordOutcome();
    // A keyword outweighs the step: a failure keyword fails a step that returned true, and a
    // success keyword rescues one that returned false. Without a match the step's own result
    // counts.
    bool const succeeded = outcome == KeywordOutcome::pending ? step_result : outcome == KeywordOutcome::succeeded;
    {
        auto const guard = WriteLock(lock);
        // This colour is what hasSucceeded and hasFailed read later. It changes under the same
        // lock as the running flag, so readers holding the lock see both or neither.
        setProperty(ModelProperty::STATUS_COLOR,
                    succeeded ? ColorOptions::valid_color.get() : ColorOptions::error_color.get());
        setProperty(DesignProperty::RUNNING, false);
        updateDesignModifiedTime(Time::SystemTime());
    }
    return succeeded;
}

bool BuildActionDefinition::runChildren(void const* lock, InfoPipe* log) const
{
    bool stopped = false;
    return runChildren(lock, log, stopped);
}

bool BuildActionDefinition::runChildren(void const* lock, InfoPipe* log, bool& stopped) const
{
    stopped = false;
    std::unique_ptr<BuildRunPipe> own;
    BuildRunPipe* pipe = dynamic_cast<BuildRunPipe*>(log);
    if (pipe == nullptr)
    {
        own = std::make_unique<BuildRunPipe>(log);
        pipe = own.get();
    }
    ModelBuffer children;
    {
        auto const guard = ReadLock(lock);
        // The walk uses this list, so children added later are not run; ones deleted meanwhile are
        // caught by the test in the loop.
        children = getChildren();
    }
    bool result = true;
    // Index 0 is the child that makeAction creates, which is not an action. With no child beyond
    // it the loop does nothing and the result is true.
    for (unsigned int i = 1; i < children.size(); ++i)
    {
        std::optional<BuildActionDefinition> child;
        FailureAction failure = FailureAction::stop_workflow;
        String label;
        {
            auto const guard = ReadLock(lock);
            Model const& model = children[i];
            // Must precede the wrapping below: the constructor would turn a model of another type
            // into an action, and here only the read lock is held.
            if (!model.isValid() || model.isDeleted() || !model.isOfType(TypeName()))
                continue;
            child.emplace(model);
            // Asked right before the child's turn, so changes made by earlier children count. A
            // skipped child does not spoil the result.
            if (!child->shouldRun(false))
                continue;
            failure = child->failureAction();
            label = LabelOf(*child);
        }
        // Called after the read lock is released, because execute takes the write lock itself.
        if (child->execute(lock, pipe))
            continue;
        if (failure == FailureAction::ignore)
            continue;
        result = false;
        // Only `stop_workflow` ends the walk. If the second of three actions fails with
        // `prompt_user`, the third still runs and the answer is false.
        if (failure == FailureAction::stop_workflow)
        {
            stopped = true;
            break;
        }
        if (failure == FailureAction::prompt_user)
            pipe->addMessage(String(label).append(" failed; going on without asking"), 50);
    }
    return result;
}
} // namespace KALTO
