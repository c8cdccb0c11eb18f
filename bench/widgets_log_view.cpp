// 10^5 messages sent from one worker to a log shown in the log view (offscreen) until all are displayed,
// against appending the same lines to a bare QPlainTextEdit in one call. Reports the longest time the
// user-interface thread spent in one round of event handling while the messages arrived (stall_ms).
#include "Base/Logging/LogManager.h"
#include "Outside/Widgets/Logs/LogManagerDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
constexpr int Messages = 100'000;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_widgets_log_view";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

std::string Line(int i)
{
    return "compiling unit " + std::to_string(i) + " of the project: warnings 0, notes 2";
}

void BM_LogViewFromWorker(benchmark::State& state)
{
    Application();
    double longest_stall = 0.0;
    for (auto _ : state)
    {
        KALTO::LogManager manager;
        KALTO::InfoPipe* const log = manager.getLog("Build");
        KALTO::LogManagerDialog dialog(&manager, nullptr);
        dialog.resize(800, 500);
        dialog.show();
        QCoreApplication::processEvents();
        QString const last = QString::fromStdString(Line(Messages - 1));
        std::thread worker(
            [log]()
            {
                for (int i = 0; i < Messages; ++i)
                    log->addMessage(KALTO::String(Line(i).c_str()), 50);
            });
        QElapsedTimer round;
        while (dialog.view()->document()->lastBlock().text() != last)
        {
            round.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest_stall = std::max(longest_stall, double(round.nsecsElapsed()) / 1e6);
        }
        worker.join();
    }
    state.counters["stall_ms"] = longest_stall;
    state.SetItemsProcessed(state.iterations() * Messages);
}
BENCHMARK(BM_LogViewFromWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTextEditOneAppend(benchmark::State& state)
{
    Application();
    QString text;
    for (int i = 0; i < Messages; ++i)
    {
        if (i > 0)
            text += '\n';
        text += QString::fromStdString(Line(i));
    }
    for (auto _ : state)
    {
        QPlainTextEdit view;
        view.setReadOnly(true);
        view.resize(800, 500);
        view.show();
        QCoreApplication::processEvents();
        view.appendPlainText(text);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.document()->blockCount());
    }
    state.SetItemsProcessed(state.iterations() * Messages);
}
BENCHMARK(BM_PlainTextEditOneAppend)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
