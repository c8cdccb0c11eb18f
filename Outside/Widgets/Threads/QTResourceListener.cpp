#include "Outside/Widgets/Threads/QTResourceListener.h"

#include "Outside/Widgets/Threads/QTTools.h"

#include <QCoreApplication>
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
    // Posted to this object: dropped by Qt when the listener is deleted before it runs.
    QMetaObject::invokeMethod(this, &QTResourceListener::onChanged, Qt::QueuedConnection);
}

void QTResourceListener::onChanged()
{
    if (m_function)
        QTTools::RunGuarded(m_function);
}
} // namespace KALTO
