#include "Base/Threads/Thread.h"


#include "Base/Containers/Dictionary.h"
#include "Base/Errors/Exception.h"
#include "Base/Platform/ThreadNaming.h"
#include "Base/Platform/ThreadStack.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/RLock.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Threads/WLock.h"

#include <exception>

namespace KALTO
{
namespace
{
using ThreadMap = Dictionary<unsigned int, Thread*>;

// Made on first use and never destroyed: threads may still start, end or ask for their names while
// the process exits. Guarded by the lock registry, keyed by the map's own address.
ThreadMap& TheThreadMap()
{
    static ThreadMap* map = new ThreadMap;
    return *map;
}

// Counts the process's first thread and every thread inside a Thread's run loop.
std::atomic<unsigned int> s_thread_count{1};

constexpr unsigned int NoThread = ThreadFunctions::NoThread;

TranslatedString EnglishText(char const* text)
{
    return TranslatedString(Translator::DefaultLabel(String(text)), String(text));
}

// Platform failures become the system's own error; an Exception from below passes unchanged.
[[noreturn]] void RethrowAsThreadError(char const* title)
{
    try
    {
        throw;
    }
    catch (Exception const&)
    {
        throw;
    }
    catch (std::exception const& e)
    {
        throw Exception(EnglishText(title), TranslatedString(String(e.what())), true);
    }
    catch (...)
    {
        throw Exception(EnglishText(title), EnglishText("Unknown Error"), true);
    }
}
} // namespace

Thread::Thread() = default;

Thread::Thread(String const& name) : m_name(name) {}

Thread::~Thread()
{
    if (m_handle)
    {
        m_running = false;
        try
        {
            detach();
        }
        catch (...)
        {
            // A destructor cannot report; the handle is freed below either way.
        }
        unsigned int const id = m_id;
        if (id != NoThread)
        {
            WLock lock(&TheThreadMap());
            auto found = TheThreadMap().find(id);
            if (found != TheThreadMap().end() && found->second == this)
                TheThreadMap().erase(found);
        }
        if (m_handle && m_handle->joinable())
            m_handle->detach();
        delete m_handle;
        m_handle = nullptr;
    }
}

Thread& Thread::operator=(Thread const& other)
{
    if (this == &other)
        return *this;
    String const name = other.threadName();
    setThreadName(name);
    m_id = other.m_id.load();
    m_running = other.m_running.load();
    m_run_once = other.m_run_once.load();
    return *this;
}

bool Thread::isOwnThread() const
{
    return m_handle && m_handle->get_id() == std::this_thread::get_id();
}

void Thread::start()
{
    if (m_running)
        return;
    std::thread* finished = nullptr;
    {
        WLock lock(&m_handle);
        if (m_running)
            return;
        m_running = true;
        if (m_handle)
        {
            if (m_active && !isOwnThread())
            {
                // The earlier thread was stopped before its body began; it is still waiting for this
                // lock and will make this run itself.
                return;
            }
            if (m_active)
            {
                // Restarted from inside its own run: the body ends on its own, the new thread waits for
                // this object's lock until it has.
                m_handle->detach();
                delete m_handle;
            }
            else
                finished = m_handle; // its body is over; only the platform thread is left to collect
            m_handle = nullptr;
        }
        try
        {
            m_handle = new std::thread([this] {
                // A crash report must still be writable after this thread overflows its stack.
                Platform::AlternateSignalStack signalStack;
                startInThread();
            });
        }
        catch (...)
        {
            // Otherwise the object could never be started again.
            m_running = false;
            if (finished)
            {
                finished->join();
                delete finished;
            }
            RethrowAsThreadError("Thread Start Error");
        }
        m_active = true;
    }
    if (finished)
    {
        try
        {
            finished->join();
        }
        catch (...)
        {
            delete finished;
            RethrowAsThreadError("Thread Start Error");
        }
        delete finished;
    }
}

void Thread::startInThread()
{
    WLock lock(&m_handle);
    s_thread_count.fetch_add(1);
    unsigned int const id = ThreadFunctions::CurrentThreadID();
    m_id = id;
    String name;
    {
        WLock mapLock(&TheThreadMap());
        TheThreadMap()[id] = this; // operating-system ids are reused: a stale entry is replaced
        name = m_name;
    }
    if (!name.isEmpty())
        _setThreadName(name);
    do
    {
        run();
    } while (!m_run_once && m_running);
    {
        WLock mapLock(&TheThreadMap());
        auto found = TheThreadMap().find(id);
        if (found != TheThreadMap().end() && found->second == this)
            TheThreadMap().erase(found);
    }
    m_id = NoThread;
    s_thread_count.fetch_sub(1);
    // A restart from inside the run has handed the object to a new thread already; leave its flags alone.
    if (isOwnThread())
    {
        m_running = false;
        m_active = false;
    }
}

void Thread::join()
{
    if (!m_handle || isOwnThread())
        return;
    if (!m_handle->joinable())
        return;
    try
    {
        m_handle->join();
    }
    catch (...)
    {
        RethrowAsThreadError("Thread Join Error");
    }
    delete m_handle;
    m_handle = nullptr;
}

void Thread::detach()
{
    if (isOwnThread())
        return;
    join();
    if (!m_handle)
        return;
    try
    {
        if (m_handle->joinable())
            m_handle->detach();
    }
    catch (...)
    {
        RethrowAsThreadError("Thread Detatch Error");
    }
    delete m_handle;
    m_handle = nullptr;
}

void Thread::stopThread()
{
    m_running = false;
    detach();
}

void Thread::requestStopThread()
{
    m_running = false;
}

bool Thread::shouldExitThread() const
{
    return false;
}

void Thread::forceStop()
{
    m_running = false;
}

bool Thread::isRunning() const
{
    if (m_running)
        return true;
    unsigned int const id = m_id;
    return id != NoThread && id == ThreadFunctions::PrimaryThreadID();
}

void Thread::setThreadName(String const& name)
{
    // The map's lock also guards the names, which other threads read through CurrentThreadName().
    WLock lock(&TheThreadMap());
    m_name = name;
}

String Thread::threadName() const
{
    RLock lock(&TheThreadMap());
    return m_name;
}

void Thread::setIsPrimaryThread(bool primary)
{
    unsigned int const id = m_id;
    if (primary)
        ThreadFunctions::SetPrimaryThreadID(id);
    else if (id != NoThread && ThreadFunctions::PrimaryThreadID() == id)
        ThreadFunctions::SetPrimaryThreadID(NoThread);
}

bool Thread::isPrimaryThread() const
{
    unsigned int const id = m_id;
    return id != NoThread && id == ThreadFunctions::PrimaryThreadID();
}

std::thread* Thread::self() const
{
    return m_handle;
}

void Thread::run() {}

Thread& Thread::CurrentThread()
{
    unsigned int const id = ThreadFunctions::CurrentThreadID();
    WLock lock(&TheThreadMap());
    ThreadMap& map = TheThreadMap();
    auto found = map.find(id);
    if (found != map.end())
        return *found->second;
    // Stands for a thread that no Thread started; kept until the process ends.
    Thread* thread = new Thread;
    thread->m_id = id;
    map.emplace(id, thread);
    return *thread;
}

String Thread::CurrentThreadName()
{
    unsigned int const id = ThreadFunctions::CurrentThreadID();
    RLock lock(&TheThreadMap());
    ThreadMap const& map = TheThreadMap();
    auto found = map.find(id);
    if (found == map.end())
        return String();
    return found->second->m_name;
}

void Thread::SetCurrentThreadName(String const& name)
{
    unsigned int const id = ThreadFunctions::CurrentThreadID();
    {
        WLock lock(&TheThreadMap());
        ThreadMap& map = TheThreadMap();
        auto found = map.find(id);
        if (found != map.end())
        {
            if (found->second->m_name == name)
                return;
            found->second->m_name = name;
        }
        else
        {
            Thread* thread = new Thread(name);
            thread->m_id = id;
            map.emplace(id, thread);
        }
    }
    _setThreadName(name);
}

void Thread::_setThreadName(String const& name)
{
    Platform::SetCurrentThreadName(name.c_str(), name.size());
}

void Thread::StopAllThreads()
{
    ThreadMap copy;
    {
        RLock lock(&TheThreadMap());
        copy = TheThreadMap();
    }
    for (auto const& entry : copy)
    {
        if (entry.second->isRunning())
            entry.second->stopThread();
    }
}

void Thread::ServiceVirtualThreads()
{
    StopAllThreads();
}

unsigned int Thread::GetThreadCount()
{
    return s_thread_count.load();
}
} // namespace KALTO
