#include "Outside/Widgets/Threads/QTTools.h"

#include "Base/Errors/Exception.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/ThreadHandoff.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <deque>
#include <mutex>
#include <utility>

namespace KALTO
{
namespace
{
/// Jobs posted while no Qt application object exists, in posting order.
struct PendingJobs
{
    std::mutex lock;
    std::deque<std::function<void()>> jobs;
};

PendingJobs& Pending()
{
    static PendingJobs pending;
    return pending;
}

void Queue(std::function<void()> job)
{
    PendingJobs& pending = Pending();
    std::lock_guard<std::mutex> guard(pending.lock);
    pending.jobs.push_back(std::move(job));
}

/// Carries one job to a thread: it lives on that thread and runs the job when its event arrives there, then
/// deletes itself. A job bound to an object is dropped when that object is gone by then.
class JobCarrier : public QObject
{
  public:
    JobCarrier(std::function<void()> job, QObject* bound_to)
        : m_job(std::move(job)), m_bound_to(bound_to), m_bound(bound_to != nullptr)
    {
    }

    static QEvent::Type EventType()
    {
        static int const type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }

    bool event(QEvent* event) override
    {
        // Before the event is read: it was made by the posting thread.
        ThreadHandoff::TakeOver(this);
        if (event->type() != EventType())
            return QObject::event(event);
        if (!m_bound || !m_bound_to.isNull())
            QTTools::RunGuarded(m_job);
        deleteLater();
        return true;
    }

  private:
    std::function<void()> m_job;
    QPointer<QObject> m_bound_to;
    bool m_bound;
};

/// Posts the job to the thread. Events of one thread are delivered in posting order, whatever their receiver.
void PostToThread(QThread* thread, std::function<void()> job, QObject* bound_to)
{
    auto* carrier = new JobCarrier(std::move(job), bound_to);
    carrier->moveToThread(thread);
    auto* event = new QEvent(JobCarrier::EventType());
    ThreadHandoff::HandOver(carrier);
    QCoreApplication::postEvent(carrier, event);
}

/// Hands the jobs that waited for an application to its event loop, in their order. The lock is held while
/// posting so that two threads flushing at once cannot swap jobs.
void FlushPendingTo(QCoreApplication* application)
{
    PendingJobs& pending = Pending();
    std::lock_guard<std::mutex> guard(pending.lock);
    while (!pending.jobs.empty())
    {
        std::function<void()> job = std::move(pending.jobs.front());
        pending.jobs.pop_front();
        PostToThread(application->thread(), std::move(job), nullptr);
    }
}

void RunPending()
{
    PendingJobs& pending = Pending();
    for (;;)
    {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> guard(pending.lock);
            if (pending.jobs.empty())
                return;
            job = std::move(pending.jobs.front());
            pending.jobs.pop_front();
        }
        QTTools::RunGuarded(job);
    }
}
} // namespace

void QTTools::RunGuarded(std::function<void()> const& job)
{
    try
    {
        job();
    }
    catch (Exception const& e)
    {
        QTErrorDialog::CreateErrorDialog(e, log());
    }
    catch (std::exception const& e)
    {
        QTErrorDialog::CreateErrorDialog(Exception(e), log());
    }
}

void QTTools::postToThread(std::function<void()> job, std::nullptr_t)
{
    postToThread(std::move(job), static_cast<QObject*>(nullptr));
}

void QTTools::postToThread(std::function<void()> job, QObject* target)
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (application != nullptr)
        FlushPendingTo(application);
    if (!job)
        return;
    if (target == nullptr && application == nullptr)
    {
        Queue(std::move(job));
        return;
    }
    if (target == nullptr)
        target = application;
    if (application == nullptr)
    {
        // No event loop can deliver it: wait for ServiceQT, but not for an object that is gone by then.
        QPointer<QObject> guard(target);
        Queue(
            [guard, job = std::move(job)]
            {
                if (!guard.isNull())
                    job();
            });
        return;
    }
    PostToThread(target->thread(), std::move(job), target);
}

void QTTools::postToThread(std::function<void()> job, QThread* thread)
{
    if (thread == nullptr)
    {
        postToThread(std::move(job), static_cast<QObject*>(nullptr));
        return;
    }
    PostToThread(thread, std::move(job), nullptr);
}

void QTTools::ServiceQT()
{
    QCoreApplication* const application = QCoreApplication::instance();
    if (application == nullptr)
    {
        RunPending();
        return;
    }
    if (QThread::currentThread() != application->thread())
        return;
    RunPending();
    QCoreApplication::processEvents();
}

InfoPipe* QTTools::log()
{
    return WidgetOptions::ui_log.get();
}
} // namespace KALTO
