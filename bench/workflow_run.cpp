// Running build actions against the shell doing the same: 1000 `run` actions of /bin/true through execute
// against one /bin/sh loop starting /bin/true 1000 times (both per action); the output rate of a `run` of
// `seq 1 1000000` watched by keyword matchers of three nested actions against seq piped into grep; the
// processor time the engine spends while `sleep 2` runs. WorkflowAgainstShell takes the first two in turns and
// gives their ratio.
#include "Base/Logging/Log.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Outside/Design/Objects/Scene.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

using namespace KALTO;

namespace
{
// The options are filled in on the group taken from the action and then handed back through
// setParameters.
Model AddRun(Model const& parent, char const* command, char const* args)
{
    Model const model = parent.createChild();
    BuildActionDefinition const action(model);
    action.setAction(BuildAction::run);
    GenericOptionGroup group = action.parameters();
    group.getOption("command").set(String(command));
    group.getOption("args").set(String(args));
    action.setParameters(group);
    return model;
}

// The command text in ShellLoopOfTrue spells out the same 1000, so the two have to change
// together.
constexpr int Actions = 1000;

void WorkflowOfTrue(benchmark::State& state)
{
    Scene scene{TranslatedString("Bench")};
    Model const workflow = scene.createChild();
    BuildActionDefinition(workflow).setAction(BuildAction::workflow);
    for (int i = 0; i < Actions; ++i)
        AddRun(workflow, "/bin/true", "");
    for (auto _ : state)
    {
        // A new log for each iteration, so messages of earlier runs do not pile up.
        Log log;
        BuildActionDefinition runner(workflow);
        benchmark::DoNotOptimize(runner.execute(&scene, &log));
    }
    state.SetItemsProcessed(state.iterations() * Actions);
}
BENCHMARK(WorkflowOfTrue)->Unit(benchmark::kMillisecond)->Iterations(5);

void ShellLoopOfTrue(benchmark::State& state)
{
    // The full path makes the shell start a process each time, where a plain "true" would be its
    // builtin. The start of the shell itself is spread over the 1000 starts.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            std::system("/bin/sh -c 'i=0; while [ $i -lt 1000 ]; do /bin/true; i=$((i+1)); done'"));
    state.SetItemsProcessed(state.iterations() * Actions);
}
BENCHMARK(ShellLoopOfTrue)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two peers taken in turns, a tenth of each at a time, so that a change of the machine's load meets both
// alike; the counters give each side's time per 1000 starts and their ratio (the figure to watch, goal 1.1).
void WorkflowAgainstShell(benchmark::State& state)
{
    // Ten rounds of 100 starts give each side 1000 per iteration, which the counters rely on; the
    // number must divide Actions evenly.
    constexpr int Rounds = 10;
    Scene scene{TranslatedString("Bench")};
    Model const workflow = scene.createChild();
    BuildActionDefinition(workflow).setAction(BuildAction::workflow);
    for (int i = 0; i < Actions / Rounds; ++i)
        AddRun(workflow, "/bin/true", "");
    // The count comes from the same expression as the number of children above, so both sides
    // start equally many processes.
    std::string const loop =
        "/bin/sh -c 'i=0; while [ $i -lt " + std::to_string(Actions / Rounds) + " ]; do /bin/true; i=$((i+1)); done'";
    double engine = 0;
    double shell = 0;
    auto seconds_since = [](std::chrono::steady_clock::time_point start)
    { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    for (auto _ : state)
    {
        for (int round = 0; round < Rounds; ++round)
        {
            // Taken before the log and the runner are made, so their construction counts as engine
            // time. They are destroyed at the end of the round, outside both measurements.
            auto const start = std::chrono::steady_clock::now();
            Log log;
            BuildActionDefinition runner(workflow);
            benchmark::DoNotOptimize(runner.execute(&scene, &log));
            engine += seconds_since(start);
            auto const between = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(std::system(loop.c_str()));
            shell += seconds_since(between);
        }
    }
    // The sums cover all iterations: 3.3 s of engine and 3.0 s of shell over 3 iterations give
    // 1100 ms, 1000 ms and a ratio of 1.1.
    double const runs = double(state.iterations());
    state.counters["workflow_ms"] = engine * 1000.0 / runs;
    state.counters["shell_ms"] = shell * 1000.0 / runs;
    state.counters["ratio"] = shell > 0 ? engine / shell : 0;
}
// The time column covers both sides together; only the counters tell them apart.
BENCHMARK(WorkflowAgainstShell)->Unit(benchmark::kMillisecond)->Iterations(3);

void SeqWithKeywords(benchmark::State& state)
{
    Scene scene{TranslatedString("Bench")};
    Model parent = scene.createChild();
    BuildActionDefinition(parent).setAction(BuildAction::workflow);
    // Keeps the outermost workflow, since parent moves down to the innermost one in the loop
    // below.
    Model const top = parent;
    for (int level = 0; level < 2; ++level)
    {
        Model const child = parent.createChild();
        BuildActionDefinition(child).setAction(BuildAction::workflow);
        parent = child;
    }
    // Climbs from the innermost workflow and stops after setting the keywords on the outermost, so
    // the scene above it is left alone.
    for (Model model = parent;; model = model.getParent())
    {
        BuildActionDefinition const action(model);
        action.setSuccessKeywords("kw1|kw2");
        action.setFailureKeywords("kw3|kw4");
        if (model == top)
            break;
    }
    // The run goes into the innermost workflow, below all three pairs of keywords. seq prints only
    // digits, so no keyword ever occurs in its lines and the search never ends early by a match.
    AddRun(parent, "seq", "1 1000000");
    for (auto _ : state)
    {
        Log log;
        BuildActionDefinition runner(top);
        benchmark::DoNotOptimize(runner.execute(&scene, &log));
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(SeqWithKeywords)->Unit(benchmark::kMillisecond)->Iterations(3);

void SeqIntoGrep(benchmark::State& state)
{
    // With -c grep reads all the input instead of stopping at a match. It exits with 1 when
    // nothing matches, which is the normal case here, so the status is not treated as a failure.
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system("seq 1 1000000 | grep -c -i -F -e kw1 -e kw2 >/dev/null"));
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(SeqIntoGrep)->Unit(benchmark::kMillisecond)->Iterations(3);

void SleepTwoProcessorTime(benchmark::State& state)
{
    Scene scene{TranslatedString("Bench")};
    Model const workflow = scene.createChild();
    BuildActionDefinition(workflow).setAction(BuildAction::workflow);
    AddRun(workflow, "sleep", "2");
    double cpu = 0;
    for (auto _ : state)
    {
        rusage before{};
        // RUSAGE_SELF covers all threads of this process but not its children, so the sleep
        // process itself stays out of the figure.
        getrusage(RUSAGE_SELF, &before);
        Log log;
        BuildActionDefinition runner(workflow);
        benchmark::DoNotOptimize(runner.execute(&scene, &log));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        auto seconds = [](timeval const& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        // User and system time are both added: user going from 0.10 to 0.13 s and system from 0.05
        // to 0.06 s gives 0.04 s, shown as 40 ms.
        cpu += seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    }
    state.counters["cpu_ms"] = cpu * 1000.0 / double(state.iterations());
}
// One iteration already waits two seconds; the result to read is cpu_ms, not the elapsed time.
BENCHMARK(SleepTwoProcessorTime)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
