#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Logging/LogStream.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Containers/RelocatableQPointer.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

class QTimer;
class Ui_StatusBarUI;

namespace KALTO
{
class QTModelManager;
class QTResourceListener;

/// Shows what the program is doing: the active design command's name above a bar that carries the
/// command's status text or else the latest log message of level 5 or more, with the progress of the
/// running task. It is also a log stream: attach it to a log (or it attaches itself to the model
/// manager's log manager) and it takes messages and progress from any thread.
///
/// Invariants: the message and the progress are only touched under the lock registry's lock keyed by
/// their own address; the widgets only on the user-interface thread. A burst of log calls queues at most
/// one refresh: the refresh signal is sent only while none is pending, and the pending mark is cleared as
/// a refresh starts, so the last value is always shown. The shown flag is the visibility at the last
/// refresh; each change of it is announced once through requestRemoteWidgetSignal.
class StatusBar : public QWidget, public LogStream
{
    Q_OBJECT

  public:
    /// A bar that shows only what a log sends it.
    StatusBar();
    /// A bar for the model manager: its command texts, its log manager and its selection; not owned.
    explicit StatusBar(QTModelManager* model_manager);
    StatusBar(StatusBar const&) = delete;
    StatusBar& operator=(StatusBar const&) = delete;
    /// Leaves every log first (and the model manager's log manager, so that its later logs do not take
    /// the bar), so that no log thread reaches a half-destroyed bar.
    ~StatusBar() override;

    // Widget ------------------------------------------------------------------------------------

    void setVisible(bool visible) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // Log stream (any thread) -------------------------------------------------------------------

    /// 0 to 1 while a task runs, 1 or more when idle, NaN while busy without a measure.
    void setProgress(float value) override;
    /// Messages of level 5 and more replace the shown message; lower levels are ignored.
    void addMessage(LogMessage const& message) override;

    // Window manager ------------------------------------------------------------------------------

    /// The widgets shown outside the bar while it is hidden: the progress bar.
    [[nodiscard]] Buffer<QPointer<QWidget>> remoteWidgets();
    /// Whether the bar was visible at the last refresh.
    [[nodiscard]] bool isShown() const { return m_shown; }

  signals:
    void requestUpdateLog();
    /// True: the bar is now hidden and its remote widgets may be shown elsewhere.
    void requestRemoteWidgetSignal(bool use_remote);

  public slots:
    /// Clears the message once a finished task's message has been shown long enough.
    void hideLogMessage();
    /// Shows the current texts, progress and visibility. User-interface thread.
    void updateUI();

  private:
    void updateCommand();
    void updateFont();

    String m_message;
    float m_progress = 1.0f;
    QTimer* m_hide_timer;
    TranslatedString m_command_text;
    TranslatedString m_status_text;
    // Guarded: the destructor leaves the manager's log manager only while the manager still exists.
    QPointer<QTModelManager> m_model_manager;
    std::unique_ptr<Ui_StatusBarUI> m_ui;
    QTResourceListener* m_command_listener = nullptr;
    bool m_shown = true;
    // Set while a refresh is queued; cleared as the refresh starts.
    std::atomic<bool> m_refresh_pending{false};
};
} // namespace KALTO
