// Eight threads send 10^5 level-5 messages each, with progress, through a log that a status bar is attached to
// (offscreen). Measures the producers' cost per call and the time the event loop then needs to drain what they
// queued. Baseline: a stream that stores the same way but queues one call per message on a bare QObject.
#include "Base/Logging/Log.h"
#include "Base/Logging/LogStream.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/WLock.h"
#include "KALTO/Windows/StatusBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int Threads = 8;
constexpr int Messages = 100'000;

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "bench_status_bar_messages";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// The per-call form: every message and progress value queues its own refresh.
class PerCallStream : public KALTO::LogStream
{
  public:
    ~PerCallStream() override { detachFromAllPipes(); }

    void setProgress(float value) override
    {
        {
            KALTO::WLock lock(&m_progress);
            m_progress = value;
        }
        post();
    }
    void addMessage(KALTO::LogMessage const& message) override
    {
        if (message.logRecordLevel() < 5)
            return;
        {
            KALTO::WLock lock(&m_message);
            m_message = message.rawMessage();
        }
        post();
    }

    QObject target;
    std::atomic<long> posted{0};
    long refreshed = 0;

  private:
    void post()
    {
        posted.fetch_add(1, std::memory_order_relaxed);
        QMetaObject::invokeMethod(
            &target,
            [this]()
            {
                KALTO::RLock lock(&m_message);
                benchmark::DoNotOptimize(m_message.size());
                ++refreshed;
            },
            Qt::QueuedConnection);
    }

    KALTO::String m_message;
    float m_progress = 1.0f;
};

/// Runs the producers against the log; returns their wall time in seconds.
double Produce(KALTO::InfoPipe& pipe)
{
    for (int t = 0; t < Threads; ++t)
        pipe.addProgressGuard(KALTO::TranslatedString(), 1000u + unsigned(t), 0.0f);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
    {
        workers.emplace_back(
            [&pipe, t]()
            {
                std::string const prefix = "worker " + std::to_string(t) + " step ";
                for (int i = 0; i < Messages; ++i)
                {
                    pipe.addMessage(KALTO::String((prefix + std::to_string(i)).c_str()), 5);
                    pipe.setProgress(1000u + unsigned(t), float(i) / Messages);
                }
            });
    }
    for (std::thread& worker : workers)
        worker.join();
    return double(timer.nsecsElapsed()) / 1e9;
}

/// Delivers everything queued so far; returns the time in seconds.
double Drain()
{
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e9;
}

void Report(benchmark::State& state, double produce, double drain)
{
    double const calls = double(state.iterations()) * Threads * Messages * 2;
    state.counters["producer_ns_per_call"] = produce * 1e9 / calls;
    state.counters["drain_ms"] = drain * 1e3 / double(state.iterations());
}

void BM_StatusBarFromEightThreads(benchmark::State& state)
{
    Application();
    double produce = 0.0;
    double drain = 0.0;
    for (auto _ : state)
    {
        KALTO::StatusBar bar;
        bar.resize(600, 60);
        bar.show();
        QCoreApplication::processEvents();
        auto log = std::make_unique<KALTO::Log>();
        log->addStream(&bar, false);
        double const p = Produce(*log);
        double const d = Drain();
        produce += p;
        drain += d;
        state.SetIterationTime(p + d);
        log->removeStream(&bar);
    }
    Report(state, produce, drain);
}
BENCHMARK(BM_StatusBarFromEightThreads)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PerCallQueuedInvokeFromEightThreads(benchmark::State& state)
{
    Application();
    double produce = 0.0;
    double drain = 0.0;
    for (auto _ : state)
    {
        PerCallStream stream;
        auto log = std::make_unique<KALTO::Log>();
        log->addStream(&stream, false);
        double const p = Produce(*log);
        double const d = Drain();
        if (stream.refreshed != stream.posted.load())
            state.SkipWithError("not every queued call was delivered");
        produce += p;
        drain += d;
        state.SetIterationTime(p + d);
        log->removeStream(&stream);
    }
    Report(state, produce, drain);
}
BENCHMARK(BM_PerCallQueuedInvokeFromEightThreads)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
