#include "Outside/Widgets/Threads/QTTools.h"

#include "Base/Errors/Exception.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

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
        QMetaObject::invokeMethod(
            application, [job = std::move(job)] { QTTools::RunGuarded(job); }, Qt::QueuedConnection);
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
    // A queued call is posted to the object's thread and removed when the object is deleted first.
    QMetaObject::invokeMethod(
        target, [job = std::move(job)] { RunGuarded(job); }, Qt::QueuedConnection);
}

void QTTools::postToThread(std::function<void()> job, QThread* thread)
{
    if (thread == nullptr)
    {
        postToThread(std::move(job), static_cast<QObject*>(nullptr));
        return;
    }
    // A carrier object that lives on the thread receives the call and goes with it.
    auto* carrier = new QObject;
    carrier->moveToThread(thread);
    QMetaObject::invokeMethod(
        carrier,
        [carrier, job = std::move(job)]
        {
            RunGuarded(job);
            delete carrier;
        },
        Qt::QueuedConnection);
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
