// Runs started from the action editor (table and terminal shown offscreen) until its button reads "Finish",
// against the same runs without widgets: a workflow of 500 `log_message` children, and a `run` of
// `seq 1 200000` whose lines all reach the terminal page.
#include "Base/Logging/Log.h"
#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOBuildTools/engine/BuildActionDefinition.h"
#include "Modules/KALTOBuildTools/engine/BuildRunRegistry.h"
#include "Modules/KALTOBuildTools/ui/BuildActionWidget.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QApplication>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

using namespace KALTO;

namespace
{
QApplication& EditorBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench_workflow_editor_run";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

struct EditorBenchProject
{
    EditorBenchProject()
    {
        ViewportOptions::default_render_engine_fps.value.set(0.0);
        manager = std::make_unique<QTModelManager>();
        workflow = project.createChild();
        BuildActionDefinition(workflow).setAction(BuildAction::workflow);
    }
    Model add(BuildAction kind, char const* key, char const* value, char const* key2 = nullptr,
              char const* value2 = nullptr)
    {
        Model const model = workflow.createChild();
        BuildActionDefinition const action(model);
        action.setAction(kind);
        GenericOptionGroup group = action.parameters();
        group.setValue(String(key), String(value));
        if (key2 != nullptr)
            group.setValue(String(key2), String(value2));
        action.setParameters(group);
        return model;
    }
    /// Presses Run on the editor and ticks until the button reads "Finish", then presses "Finish".
    void runFromEditor(BuildActionWidget& editor, Model const& model)
    {
        editor.runButton()->click();
        for (;;)
        {
            manager->requestQTUpdate();
            QApplication::processEvents();
            bool running = false;
            {
                RLock const lock = manager->readLock();
                running = BuildActionDefinition(model).isRunning() || BuildRunRegistry::runCount() != 0;
            }
            if (!running && editor.runButton()->title().englishTranslation() == String("Finish"))
                break;
            QThread::msleep(1);
        }
        BuildRunRegistry::waitAll(TimeSpan(60.0));
        editor.runButton()->click();
    }
    /// The editor of the model, shown.
    std::unique_ptr<BuildActionWidget> editorOf(Model const& model)
    {
        auto editor = std::make_unique<BuildActionWidget>(manager->getQTObject(model.uuid()));
        editor->resize(900, 700);
        editor->show();
        QApplication::processEvents();
        return editor;
    }

    Scene project{TranslatedString("Bench")};
    Model workflow;
    std::unique_ptr<QTModelManager> manager;
};

constexpr int LogActions = 500;

void EditorWorkflowOfMessages(benchmark::State& state)
{
    EditorBenchApplication();
    EditorBenchProject bench;
    for (int i = 0; i < LogActions; ++i)
        bench.add(BuildAction::log_message, "Message", "step");
    bench.manager->addScene(bench.project, false);
    auto const editor = bench.editorOf(bench.workflow);
    for (auto _ : state)
        bench.runFromEditor(*editor, bench.workflow);
    state.SetItemsProcessed(state.iterations() * LogActions);
}
BENCHMARK(EditorWorkflowOfMessages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void HeadlessWorkflowOfMessages(benchmark::State& state)
{
    EditorBenchProject bench;
    for (int i = 0; i < LogActions; ++i)
        bench.add(BuildAction::log_message, "Message", "step");
    for (auto _ : state)
    {
        Log log;
        BuildActionDefinition runner(bench.workflow);
        benchmark::DoNotOptimize(runner.execute(&bench.project, &log));
    }
    state.SetItemsProcessed(state.iterations() * LogActions);
}
BENCHMARK(HeadlessWorkflowOfMessages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void EditorSeqThroughTerminal(benchmark::State& state)
{
    EditorBenchApplication();
    EditorBenchProject bench;
    Model const seq = bench.add(BuildAction::run, "command", "seq", "args", "1 200000");
    bench.manager->addScene(bench.project, false);
    auto const editor = bench.editorOf(seq);
    for (auto _ : state)
        bench.runFromEditor(*editor, seq);
}
BENCHMARK(EditorSeqThroughTerminal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void HeadlessSeq(benchmark::State& state)
{
    EditorBenchProject bench;
    Model const seq = bench.add(BuildAction::run, "command", "seq", "args", "1 200000");
    for (auto _ : state)
    {
        Log log;
        BuildActionDefinition runner(seq);
        benchmark::DoNotOptimize(runner.execute(&bench.project, &log));
    }
}
BENCHMARK(HeadlessSeq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
