#pragma once

#include "Base/Settings/ResourceListener.h"

#include <QEvent>
#include <QObject>
#include <functional>

namespace KALTO
{
/// Follows observable values and runs a function on the thread of its context object (the
/// user-interface thread when there is no context). A change seen on that thread runs the function at
/// once; a change seen on another thread queues onChanged() there. The listener is a Qt child of its
/// context and ends with it; a queued call never reaches a deleted listener.
class QTResourceListener : public QObject, public ResourceListener
{
    Q_OBJECT

  public:
    explicit QTResourceListener(std::function<void()> function, QObject* context = nullptr);
    QTResourceListener(QTResourceListener const&) = delete;
    QTResourceListener& operator=(QTResourceListener const&) = delete;
    /// Detaches from every resource first, while the whole object still stands, so that a pass on
    /// another thread never calls into a half-destroyed listener (it waits for a pass under way).
    ~QTResourceListener() override;

    void onValueChanged() override;

  public slots:
    /// Runs the function; an exception leaving it is shown with QTErrorDialog.
    void onChanged();

  protected:
    /// Runs onChanged() for a change queued from another thread.
    bool event(QEvent* event) override;

  private:
    static QEvent::Type ChangedEventType();

    std::function<void()> m_function;
};
} // namespace KALTO
