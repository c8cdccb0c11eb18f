// The mouse queue under a slow camera: a producer feeds 10^5 records at 8,000 a second, in bursts of 50 moves
// then 10 wheel steps, into one window whose createEvent takes 1 ms. The manager coalesces bursts; the plain
// queue (a std::deque with a mutex and a condition variable) delivers every record. Reported: producer ns per
// record, latency from a burst's last move to its delivery (median, 99th percentile) and the largest queue.
#include "KALTO/Windows/KALTOMouseManager.h"
#include "Outside/Design/Input/WindowInstance.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace KALTO;
using Clock = std::chrono::steady_clock;

constexpr int total_events = 100000;
constexpr int moves_per_burst = 50;
constexpr int wheels_per_burst = 10;
constexpr int burst = moves_per_burst + wheels_per_burst;
constexpr int bursts = total_events / burst;
constexpr double events_per_second = 8000.0;

/// Notes when each burst's last move arrived; every delivery costs 1 ms.
class SlowWindow : public WindowInstance
{
  public:
    explicit SlowWindow(std::vector<Clock::time_point>& arrivals) : m_arrivals(arrivals) {}

    void createEvent(MouseEvent const& event) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Moves carry (burst, step); the last step of a burst marks the burst delivered.
        if (event.type == MouseEvent::MOVE && int(event.position[1]) == moves_per_burst - 1)
        {
            int const index = int(event.position[0]);
            if (index >= 0 && index < int(m_arrivals.size()))
                m_arrivals[std::size_t(index)] = Clock::now();
        }
    }

  private:
    std::vector<Clock::time_point>& m_arrivals;
};

struct Result
{
    double producer_ns = 0;
    std::size_t max_queue = 0;
    std::vector<double> latencies_ms;
};

/// Feeds the bursts at the set rate; add() queues one record (timed), length() reads the queue length.
template <class Add, class Length> Result Produce(Add add, Length length, std::vector<Clock::time_point>& sent)
{
    Result result;
    auto const start = Clock::now();
    std::chrono::nanoseconds busy{0};
    int produced = 0;
    for (int b = 0; b < bursts; ++b)
    {
        for (int i = 0; i < burst; ++i, ++produced)
        {
            auto const due = start + std::chrono::nanoseconds(std::int64_t(produced * 1e9 / events_per_second));
            std::this_thread::sleep_until(due);
            MouseEvent event;
            event.window = nullptr;
            if (i < moves_per_burst)
            {
                event.type = MouseEvent::MOVE;
                event.position = Vector<2, float>(float(b), float(i));
            }
            else
            {
                event.type = MouseEvent::WHEEL;
                event.delta = Vector<2, float>(0.0f, 120.0f);
            }
            auto const before = Clock::now();
            add(event);
            busy += Clock::now() - before;
            if (i == moves_per_burst - 1)
                sent[std::size_t(b)] = before;
            result.max_queue = std::max(result.max_queue, length());
        }
    }
    result.producer_ns = double(busy.count()) / produced;
    return result;
}

void Report(benchmark::State& state, Result result, std::vector<Clock::time_point> const& sent,
            std::vector<Clock::time_point> const& arrived)
{
    for (std::size_t b = 0; b < sent.size(); ++b)
        if (arrived[b] != Clock::time_point() && sent[b] != Clock::time_point())
            result.latencies_ms.push_back(std::chrono::duration<double, std::milli>(arrived[b] - sent[b]).count());
    std::sort(result.latencies_ms.begin(), result.latencies_ms.end());
    auto percentile = [&](double p)
    {
        if (result.latencies_ms.empty())
            return -1.0;
        return result.latencies_ms[std::min(result.latencies_ms.size() - 1,
                                            std::size_t(p * double(result.latencies_ms.size())))];
    };
    state.counters["producer_ns_per_event"] = result.producer_ns;
    state.counters["latency_median_ms"] = percentile(0.5);
    state.counters["latency_p99_ms"] = percentile(0.99);
    state.counters["max_queue"] = double(result.max_queue);
    state.counters["bursts_delivered"] = double(result.latencies_ms.size());
}

void MouseManager(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<Clock::time_point> sent(bursts);
        std::vector<Clock::time_point> arrived(bursts);
        SlowWindow window(arrived);
        KALTOMouseManager manager;
        manager.start();
        Result const result = Produce(
            [&](MouseEvent event)
            {
                event.window = &window;
                manager.addMouseEvent(event);
            },
            [&] { return std::size_t(manager.mouseEvents().size()); }, sent);
        // Let the last burst arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        manager.clearEvents(&window);
        manager.stopThread();
        Report(state, result, sent, arrived);
    }
}

void PlainQueue(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<Clock::time_point> sent(bursts);
        std::vector<Clock::time_point> arrived(bursts);
        SlowWindow window(arrived);
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<MouseEvent> queue;
        bool stop = false;
        std::thread consumer(
            [&]
            {
                std::unique_lock<std::mutex> lock(mutex);
                while (true)
                {
                    wake.wait(lock, [&] { return stop || !queue.empty(); });
                    if (stop)
                        return;
                    MouseEvent const event = queue.front();
                    queue.pop_front();
                    lock.unlock();
                    window.createEvent(event);
                    lock.lock();
                }
            });
        Result const result = Produce(
            [&](MouseEvent const& event)
            {
                {
                    std::lock_guard<std::mutex> const lock(mutex);
                    queue.push_back(event);
                }
                wake.notify_one();
            },
            [&]
            {
                std::lock_guard<std::mutex> const lock(mutex);
                return queue.size();
            },
            sent);
        std::size_t backlog = 0;
        {
            std::lock_guard<std::mutex> const lock(mutex);
            backlog = queue.size();
            // The backlog would take minutes to drain; it is reported, not waited for.
            stop = true;
        }
        wake.notify_one();
        consumer.join();
        Report(state, result, sent, arrived);
        state.counters["backlog_at_end"] = double(backlog);
    }
}
} // namespace

BENCHMARK(MouseManager)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainQueue)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
