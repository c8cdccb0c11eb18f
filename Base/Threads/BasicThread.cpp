#include "Base/Threads/BasicThread.h"

#include "Base/Threads/ThreadFailure.h"

namespace KALTO
{
BasicThread::BasicThread(String const& name, bool const& repeat, std::function<void()> const& function)
    : Thread(name), m_function(function)
{
    m_run_once = !repeat;
}

BasicThread::~BasicThread()
{
    // The worker must be gone before the function it calls is destroyed.
    try
    {
        stopThread();
    }
    catch (...)
    {
    }
}

BasicThread& BasicThread::operator=(BasicThread const& other)
{
    Thread::operator=(other);
    m_function = other.m_function;
    return *this;
}

BasicThread& BasicThread::operator=(BasicThread&& other)
{
    Thread::operator=(other);
    m_function = std::move(other.m_function);
    return *this;
}

void BasicThread::run()
{
    if (!RunReportingFailure(m_function))
        requestStopThread();
}

void BasicThread::splitThread(std::function<void()> const& here, std::function<void()> const& there)
{
    String name = Thread::CurrentThreadName();
    name += " Split";
    splitThread(name, here, there);
}

void BasicThread::splitThread(String const& name, std::function<void()> const& here, std::function<void()> const& there)
{
    BasicThread other(name, false, there);
    other.start();
    here(); // should it throw, the destructor of other still waits for the second thread
    other.join();
}
} // namespace KALTO
