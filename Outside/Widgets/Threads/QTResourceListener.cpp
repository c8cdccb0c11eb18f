#include "Outside/Widgets/Threads/QTResourceListener.h"

#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Threads/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <utility>

namespace KALTO
{
QTResourceListener::QTResourceListener(std::function<void()> function, QObject* context)
    : QObject(context), m_function(std::move(function))
{
    if (context != nullptr)
    {
        // The context deletes it; resources only detach.
        setOwnedByHolder(true);
        return;
    }
    QCoreApplication* const application = QCoreApplication::instance();
    if (application != nullptr && thread() != application->thread())
        moveToThread(application->thread());
}

QTResourceListener::~QTResourceListener()
{
    disconnectListener();
}

void QTResourceListener::onValueChanged()
{
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() == thread())
    {
        onChanged();
        return;
    }
    // Posted to this object: Qt drops it when the listener is deleted before it runs.
    auto* event = new QEvent(ChangedEventType());
    ThreadHandoff::HandOver(this);
    QCoreApplication::postEvent(this, event);
}

QEvent::Type QTResourceListener::ChangedEventType()
{
    static int const type = QEvent::registerEventType();
    return static_cast<QEvent::Type>(type);
}

bool QTResourceListener::event(QEvent* event)
{
    // Before the event is read: a change event was made by the notifying thread.
    ThreadHandoff::TakeOver(this);
    if (event->type() != ChangedEventType())
        return QObject::event(event);
    onChanged();
    return true;
}

void QTResourceListener::onChanged()
{
    if (m_function)
        QTTools::RunGuarded(m_function);
}
} // namespace KALTO
