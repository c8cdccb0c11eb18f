#pragma once
// A thread that runs the functions given to it, one after another, so that a test can take and release
// locks on a thread of its choice and hold them between steps.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace KALTO::Testing
{
class Actor
{
  public:
    Actor() : m_thread([this] { loop(); }) {}
    Actor(Actor const&) = delete;
    Actor& operator=(Actor const&) = delete;
    ~Actor()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_done = true;
        }
        m_ready.notify_one();
        m_thread.join();
    }

    /// Runs f on this thread without waiting for it.
    template <class F> auto post(F f) -> std::future<std::invoke_result_t<F>>
    {
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F>()>>(std::move(f));
        auto result = task->get_future();
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_tasks.emplace_back([task] { (*task)(); });
        }
        m_ready.notify_one();
        return result;
    }

    /// Runs f on this thread and waits for its result.
    template <class F> auto call(F f) -> std::invoke_result_t<F> { return post(std::move(f)).get(); }

  private:
    void loop()
    {
        for (;;)
        {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return m_done || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    bool m_done = false;
    std::thread m_thread;
};
} // namespace KALTO::Testing
