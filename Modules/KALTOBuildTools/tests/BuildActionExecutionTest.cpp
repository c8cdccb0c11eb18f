/*
 * Runs real actions, mostly small shell commands and log messages, and judges them by three
 * things: the result of execute(), the state left on the model and the lines in the log. Steps are
 * added to a WorkflowTree, and running its workflow walks them in order. What a failed step means
 * for the steps after it is decided by its own failure action. Loops, variables and output files
 * are covered as well, and the later tests deal with runs in other threads, cancelling through
 * BuildRunRegistry and actions that end the program.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/tests/ScopedVariable.h"
#include "Modules/KALTOBuildTools/engine/BuildRunPipe.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Modules/KALTOBuildTools/tests/BuildToolsSandbox.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// An action that succeeds or fails by the exit status of `sh -c "exit N"`.
Model AddExit(WorkflowTree& tree, int status, FailureAction failure, Model const* parent = nullptr)
{
    // Status 3 gives the arguments -c "exit 3". The inner quotes keep "exit 3" together as the one
    // command text that sh expects after -c. Without a parent the step goes below the workflow of
    // the tree.
    Model const model =
        tree.add(BuildAction::run, {{"command", "sh"}, {"args", "-c \"exit " + std::to_string(status) + "\""}}, parent);
    // Stored on the step itself, but it takes effect in the parent: it tells the walk over the
    // children what to do once this step has failed.
    BuildActionDefinition(model).setFailureAction(failure);
    return model;
}

// Priority 10 becomes the level of the log record, which is why tests look for these lines at
// level 10.
Model AddMessage(WorkflowTree& tree, std::string const& text, Model const* parent = nullptr)
{
    return tree.add(BuildAction::log_message, {{"Message", text}, {"message_priority", "10"}}, parent);
}
} // namespace

// The retry count is the total number of attempts and not the number of extra ones: 2 gives
// "Failure (1)" and "Failure (2)" and no third.
TEST(BuildActionExecution, RetriesLogEachFailureAndStopAtTheBound)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    // Ignoring a failure matters to a parent walk only. Run directly, the action still returns
    // false and is marked as failed.
    BuildActionDefinition action(AddExit(tree, 1, FailureAction::ignore));
    action.setRetryCount(2);
    Log log;
    EXPECT_FALSE(action.execute(tree.lock(), &log));
    EXPECT_TRUE(action.hasFailed());
    EXPECT_FALSE(action.isRunning());
    EXPECT_TRUE(HasLine(log, "Failure (1)", 150));
    EXPECT_TRUE(HasLine(log, "Failure (2)", 150));
    EXPECT_FALSE(HasLine(log, "Failure (3)"));
    EXPECT_TRUE(HasLine(log, "Exit code 1: sh", 150));

    // The bound with every bit set runs no attempt at all.
    Log invalid;
    // "many" is not a number and reads as the count with every bit set. Taken as a bound, that
    // would mean billions of attempts, so execute() reports it and starts nothing.
    action.setMetaData("retry_count", String("many"));
    EXPECT_FALSE(action.execute(tree.lock(), &invalid));
    EXPECT_TRUE(HasLine(invalid, "Invalid retry count", 150));
    EXPECT_FALSE(HasLine(invalid, "Running: "));
}

TEST(BuildActionExecution, KeywordsDecideBeforeTheStepResult)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    // Each row pairs a command with keywords, and the exit status often says the opposite of the
    // expected result. In the last row the status is 0 and the success keyword is absent, but '|'
    // separates two failure keywords and either one is enough to fail the step.
    struct Case
    {
        char const* args;
        char const* success;
        char const* failure;
        bool succeeded;
    } const cases[] = {
        {"-c \"echo all fine; exit 1\"", "fine", "", true},           // a success keyword outweighs the status
        {"-c \"echo it FAILED.\"", "", "failed.", false},             // any case
        {"-c \"echo done; exit 2\"", "", "nothing-like-this", false}, // no match: the status decides
        {"-c \"echo done\"", "", "nothing-like-this", true},
        {"-c \"echo 1 error, build failed.\"", "BUILD SUCCEEDED", "error|FAILED.", false},
    };
    for (Case const& c : cases)
    {
        // The new action is run directly and not through the workflow, so the steps added for
        // earlier rows are not run again.
        BuildActionDefinition action(tree.add(BuildAction::run, {{"command", "sh"}, {"args", c.args}}));
        action.setSuccessKeywords(c.success);
        action.setFailureKeywords(c.failure);
        Log log;
        EXPECT_EQ(action.execute(tree.lock(), &log), c.succeeded) << c.args;
        EXPECT_EQ(action.hasSucceeded(), c.succeeded) << c.args;
    }
}

// Each block builds a fresh tree with a first child that would fail with status 3, and differs in
// the failure action or in whether that child is enabled.
TEST(BuildActionExecution, FailureActionsOfChildrenDecideTheWalk)
{
    BuildToolsSandbox sandbox({});
    {
        WorkflowTree tree;
        AddExit(tree, 3, FailureAction::ignore);
        BuildActionDefinition const after(AddMessage(tree, "after the ignored failure"));
        Log log;
        // The wrapper made before the run sees the new state afterwards, because the state is kept
        // on the model and not in the wrapper that ran it.
        EXPECT_TRUE(BuildActionDefinition(tree.workflow).execute(tree.lock(), &log));
        EXPECT_TRUE(after.hasSucceeded());
    }
    {
        WorkflowTree tree;
        AddExit(tree, 3, FailureAction::stop_workflow);
        BuildActionDefinition const after(AddMessage(tree, "never"));
        Log log;
        BuildActionDefinition workflow(tree.workflow);
        EXPECT_FALSE(workflow.execute(tree.lock(), &log));
        EXPECT_TRUE(workflow.hasFailed());
        // The step after the stop was not reached, so it is still pending and neither failed nor
        // succeeded.
        EXPECT_TRUE(after.isPending());
        EXPECT_FALSE(HasLine(log, "never"));
    }
    {
        WorkflowTree tree;
        AddExit(tree, 3, FailureAction::prompt_user);
        AddMessage(tree, "went on");
        Log log;
        // With nobody to ask, the walk goes on, but unlike with ignore the failure still counts
        // and the workflow returns false.
        EXPECT_FALSE(BuildActionDefinition(tree.workflow).execute(tree.lock(), &log));
        EXPECT_TRUE(HasLine(log, "went on"));
        EXPECT_TRUE(HasLine(log, "going on without asking", 50));
    }
    {
        // A disabled child is skipped and changes nothing.
        WorkflowTree tree;
        BuildActionDefinition const disabled(AddExit(tree, 3, FailureAction::stop_workflow));
        // HIDDEN is what disables a step. The child would fail and stop the workflow if it ran, so
        // success together with the pending state shows that it was skipped.
        disabled.setProperty(DesignObject::DesignProperty::HIDDEN, true);
        Log log;
        EXPECT_TRUE(BuildActionDefinition(tree.workflow).execute(tree.lock(), &log));
        EXPECT_TRUE(disabled.isPending());
    }
}

// Children see the loop variables in both notations, $(NAME) and %NAME%. Indexes start at 0, so a
// count of 3 gives 0, 1 and 2.
TEST(BuildActionExecution, LoopValuesReachTheChildren)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    Model const index = tree.add(BuildAction::index_loop, {{"Value", "3"}});
    AddMessage(tree, "index $(LOOP_INDEX) of %LOOP_COUNT%", &index);
    // The empty line between a and b is a value too: it takes index 1 and moves b to index 2.
    Model const values = tree.add(BuildAction::variable_loop, {{"Value", "a\n\nb"}});
    AddMessage(tree, "value [%LOOP_VALUE%] at $(LOOP_INDEX)", &values);
    // A count of 0 is valid: the child does not run and the loop succeeds, in contrast to "3x"
    // below.
    Model const none = tree.add(BuildAction::index_loop, {{"Value", "0"}});
    AddMessage(tree, "never", &none);
    Log log;
    EXPECT_TRUE(BuildActionDefinition(tree.workflow).execute(tree.lock(), &log)) << LogText(log);
    for (char const* line :
         {"index 0 of 3", "index 1 of 3", "index 2 of 3", "value [a] at 0", "value [] at 1", "value [b] at 2"})
        EXPECT_TRUE(HasLine(log, line, 10)) << line;
    EXPECT_FALSE(HasLine(log, "index 3"));
    EXPECT_FALSE(HasLine(log, "never"));

    // A count that is no number fails without a round.
    WorkflowTree bad;
    // The whole text has to be a number; the leading 3 is not taken as a count with the rest
    // dropped.
    BuildActionDefinition loop(bad.add(BuildAction::index_loop, {{"Value", "3x"}}));
    Log bad_log;
    EXPECT_FALSE(loop.execute(bad.lock(), &bad_log));
    EXPECT_TRUE(HasLine(bad_log, "Invalid count: 3x", 150));
}

TEST(BuildActionExecution, LoopRoundFailuresFailTheLoop)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    Model const loop = tree.add(BuildAction::index_loop, {{"Value", "3"}});
    // This concerns a parent of the loop only. It does not soften failures inside the loop, so
    // execute() on the loop itself still returns false.
    BuildActionDefinition(loop).setFailureAction(FailureAction::ignore);
    AddExit(tree, 1, FailureAction::stop_workflow, &loop);
    AddMessage(tree, "second child", &loop);
    Log log;
    BuildActionDefinition action(loop);
    EXPECT_FALSE(action.execute(tree.lock(), &log));
    // The stop ended the first round and the loop.
    EXPECT_FALSE(HasLine(log, "second child"));
    // The first and the last match are at the same position, so the text does not occur twice: no
    // second round ran although the count is 3.
    EXPECT_EQ(LogText(log).find("Exit code 1"), LogText(log).rfind("Exit code 1"));
}

// A set_variable step works on the steps after it, so the order of adding matters: each variable
// is set just before the step that reads it.
TEST(BuildActionExecution, FileLoopAndSetVariable)
{
    BuildToolsSandbox sandbox({});
    std::string const list = sandbox.path("fields.txt");
    // The file holds the lines "x|y" and "z", and the loop splits at '|' as well as at line ends,
    // which gives three rounds. The single quotes keep the shell from splitting the path, and the
    // assertion ends the test early if the file could not be written.
    ASSERT_EQ(std::system(("printf 'x|y\\nz\\n' > '" + list + "'").c_str()), 0);
    WorkflowTree tree;
    Model const loop = tree.add(BuildAction::file_loop, {{"Value", list}});
    AddMessage(tree, "field %LOOP_VALUE%", &loop);
    tree.add(BuildAction::set_variable, {{"name", "GROUPED"}, {"value", "g1"}, {"type", "group"}});
    AddMessage(tree, "group sees %GROUPED%");
    // A program variable reaches the environment of started programs: here sh expands the name
    // itself, whereas %GROUPED% above is resolved before the message is logged.
    tree.add(BuildAction::set_variable, {{"name", "KALTO_TEST_PROGRAM_VAR"}, {"value", "p1"}, {"type", "program"}});
    tree.add(BuildAction::run, {{"command", "sh"}, {"args", "-c \"echo program sees $KALTO_TEST_PROGRAM_VAR\""}});
    Log log;
    EXPECT_TRUE(BuildActionDefinition(tree.workflow).execute(tree.lock(), &log)) << LogText(log);
    for (char const* line : {"field x", "field y", "field z", "group sees g1", "program sees p1"})
        EXPECT_TRUE(HasLine(log, line)) << line << "\n" << LogText(log);

    // "User" is no type: nothing changes.
    WorkflowTree other;
    // The type is matched by exact case: "user" in lower case is a type, "User" is not.
    BuildActionDefinition wrong(
        other.add(BuildAction::set_variable, {{"name", "N"}, {"value", "v"}, {"type", "User"}}));
    Log wrong_log;
    EXPECT_FALSE(wrong.execute(other.lock(), &wrong_log));
    EXPECT_TRUE(HasLine(wrong_log, "Unknown variable type: User", 150));
    // A group variable needs a workflow above.
    Model const lone_model = other.scene.createChild();
    BuildActionDefinition lone(lone_model);
    lone.setAction(BuildAction::set_variable);
    GenericOptionGroup group = lone.parameters();
    group.setValue(String("type"), String("group"));
    lone.setParameters(group);
    Log lone_log;
    EXPECT_FALSE(lone.execute(other.lock(), &lone_log));
    EXPECT_TRUE(HasLine(lone_log, "Invalid group", 150));
}

// The action copies log records to its output file only while it runs. The message added to the
// same log afterwards must therefore not appear in the file.
TEST(BuildActionExecution, OutputFileRecordsOnlyThisRun)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    std::string const output = sandbox.path("out.log");
    BuildActionDefinition action(AddMessage(tree, "recorded line"));
    action.setMetaData("output_file", String(output.c_str()));
    Log log;
    EXPECT_TRUE(action.execute(tree.lock(), &log));
    log.addMessage("after the run", 10);
    std::string text;
    // If the file is missing, the text stays empty and the first check below fails. A single read
    // of up to 4096 bytes is enough for the one short message.
    if (FILE* file = std::fopen(output.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t const n = std::fread(buffer, 1, sizeof(buffer), file);
        text.assign(buffer, n);
        std::fclose(file);
    }
    EXPECT_NE(text.find("recorded line"), std::string::npos) << text;
    EXPECT_EQ(text.find("after the run"), std::string::npos) << text;
}

// Two different failures come before the last step: an exception thrown while setting a variable
// and a category that names no kind. Both have to end as an ordinary failed step, with the message
// in the log, so that ignore can apply.
TEST(BuildActionExecution, ExceptionsFailTheStepAndTheWalkGoesOn)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    // The environment layer refuses the name with an exception.
    BuildActionDefinition const broken(
        tree.add(BuildAction::set_variable, {{"name", "not a name"}, {"value", "v"}, {"type", "user"}}));
    broken.setFailureAction(FailureAction::ignore);
    Model const unknown = tree.workflow.createChild();
    // Overwrites the stored kind with a text that the parser does not know, so the step is a
    // proper action whose kind cannot be told.
    BuildActionDefinition(unknown).setProperty(DesignObject::DesignProperty::CATEGORY, String("from_elsewhere"));
    BuildActionDefinition(unknown).setFailureAction(FailureAction::ignore);
    BuildActionDefinition const after(AddMessage(tree, "still walking"));
    Log log;
    EXPECT_TRUE(BuildActionDefinition(tree.workflow).execute(tree.lock(), &log)) << LogText(log);
    EXPECT_TRUE(after.hasSucceeded());
    EXPECT_TRUE(HasLine(log, "Unknown action kind", 150)) << LogText(log);
    EXPECT_TRUE(HasLine(log, "Invalid environment variable", 150)) << LogText(log);
    EXPECT_TRUE(broken.hasFailed());
}

TEST(BuildActionExecution, NestingIsBounded)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    Model parent = tree.workflow;
    // Each new workflow becomes the parent of the next one, so this is a chain 300 levels deep and
    // not 300 siblings. The address is used before the assignment replaces the parent.
    for (int i = 0; i < 300; ++i)
        parent = tree.add(BuildAction::workflow, {}, &parent);
    Log log;
    EXPECT_FALSE(BuildActionDefinition(tree.workflow).execute(tree.lock(), &log));
    EXPECT_TRUE(HasLine(log, "Workflow nested too deeply", 150));
    // The script has a bound as well. It is given up as a whole: one remark is left and no partly
    // built list of commands.
    Buffer<BuildCommand> const script = BuildActionDefinition(tree.workflow).equivalentScript(false);
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].program, String("REM Workflow nested too deeply"));
}

TEST(BuildActionExecution, AnActionRunsInOneRunAtATime)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree tree;
    // Sleeps much longer than the test takes, so the step is certain to be still running at the
    // second execute() and at the cancel.
    BuildActionDefinition sleeper(tree.add(BuildAction::run, {{"command", "sleep"}, {"args", "30"}}));
    Log first_log;
    sleeper.executeThreaded(tree.lock(), &first_log);
    // The run starts in another thread, so the test has to wait until it is registered: at most
    // 200 * 10 ms, about two seconds. Without this the second execute() could come first and run
    // the step itself.
    for (int i = 0; i < 200 && !BuildRunRegistry::isExecuting(sleeper.uuid()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Log second_log;
    EXPECT_FALSE(sleeper.execute(tree.lock(), &second_log));
    EXPECT_TRUE(HasLine(second_log, "is already running", 50));

    // Cancel: the program ends within the kill grace, the action fails.
    auto const start = std::chrono::steady_clock::now();
    EXPECT_TRUE(BuildRunRegistry::cancel(sleeper.uuid()));
    // Must come before the checks below: the other thread writes to first_log and to the state of
    // the model until its run has ended.
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(10.0)));
    // The limit lies far below the 30 seconds of the sleep, so it can be met only if the program
    // was really ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(HasLine(first_log, "Cancel Requested"));
    EXPECT_TRUE(sleeper.hasFailed());
    EXPECT_FALSE(sleeper.isRunning());
}

TEST(BuildActionExecution, StopProcessStopsItsOwnRunOnly)
{
    BuildToolsSandbox sandbox({});
    WorkflowTree stopping;
    stopping.add(BuildAction::stop_process, {});
    stopping.add(BuildAction::run, {{"command", "echo"}, {"args", "should-not-run"}});
    WorkflowTree other;
    // The pause keeps this run going while the other workflow stops itself. Its last output then
    // shows that the stop did not reach it, although both share a log.
    other.add(BuildAction::run, {{"command", "sh"}, {"args", "-c \"sleep 0.5; echo other-run-done\""}});
    Log shared;
    BuildActionDefinition(other.workflow).executeThreaded(other.lock(), &shared);
    BuildActionDefinition stop_workflow(stopping.workflow);
    EXPECT_FALSE(stop_workflow.execute(stopping.lock(), &shared));
    EXPECT_TRUE(BuildRunRegistry::waitAll(TimeSpan(10.0)));
    EXPECT_FALSE(HasLine(shared, "should-not-run"));
    EXPECT_TRUE(HasLine(shared, "Cancel Requested", 150));
    EXPECT_TRUE(HasLine(shared, "other-run-done"));
    EXPECT_TRUE(BuildActionDefinition(other.workflow).hasSucceeded());
    // A later run starts uncancelled.
    WorkflowTree again;
    // The cancel belongs to the run that asked for it, so a new workflow must not find it still in
    // force.
    again.add(BuildAction::run, {{"command", "echo"}, {"args", "fresh-run"}});
    EXPECT_TRUE(BuildActionDefinition(again.workflow).execute(again.lock(), &shared));
}

TEST(BuildActionExecution, ExitStatusesEndTheProgram)
{
    // In this style googletest starts the test program anew for each exit check instead of just
    // forking, which matters once threads exist in the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process. If execute() came back, _Exit(99) would end it with 99
    // instead of the expected 3, so the check also proves that the action itself ended the
    // program.
    EXPECT_EXIT(
        {
            BuildToolsSandbox sandbox({});
            WorkflowTree tree;
            tree.add(BuildAction::exit_software, {{"status", "3"}});
            Log log;
            BuildActionDefinition(tree.workflow).execute(tree.lock(), &log);
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(3), "");
    // Shutting down after a failure ends the program with 1 and does not pass on the status 4 of
    // the failed step.
    EXPECT_EXIT(
        {
            BuildToolsSandbox sandbox({});
            WorkflowTree tree;
            AddExit(tree, 4, FailureAction::shutdown_software);
            Log log;
            BuildActionDefinition(tree.workflow).execute(tree.lock(), &log);
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(1), "");
}
