// Runs started from the action editor (table and terminal shown offscreen) until its button reads "Finish",
// against the same runs without widgets: a workflow of 500 `log_message` children, and a `run` of
// `seq 1 200000` whose lines all reach the terminal page (which keeps the last of them).
#include "Base/Logging/Log.h"
#include "DevicePanels/Terminal/TerminalDialog.h"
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
        // The period the program's window starts the model manager's tick with.
        manager->startQTUpdate(TimeSpan(0.1));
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
    /// Presses Run on the editor and lets the event loop run, with the model manager ticking as the program's
    /// window has it tick, until the run has ended and its output is in the terminal; then the tick that shows
    /// the end is taken at once (in the program it comes within a tick period) and "Finish" pressed.
    void runFromEditor(BuildActionWidget& editor)
    {
        editor.runButton()->click();
        for (;;)
        {
            QApplication::processEvents();
            // The run's thread has ended (a zero wait only looks).
            if (BuildRunRegistry::waitAll(TimeSpan(0.0)))
                break;
            QThread::msleep(1);
        }
        // The run's last messages were queued before it ended: all of them reach the terminal.
        while (editor.terminal()->outputPending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        while (editor.runButton()->title().englishTranslation() != String("Finish"))
        {
            manager->requestQTUpdate();
            QApplication::processEvents();
        }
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
        bench.runFromEditor(*editor);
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
        bench.runFromEditor(*editor);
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
