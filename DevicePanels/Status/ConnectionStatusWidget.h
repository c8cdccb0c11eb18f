#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Logging/LogStream.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Hardware/Connections/ConnectionState.h"

#include <QPointer>
#include <QWidget>
#include <atomic>

class QBoxLayout;

namespace KALTO
{
class Connection;
class Log;
class ProgressWidget;
class QCustomLabel;

/// The state of one connection at a glance: a bar whose text is the state in capitals and whose colour says good,
/// pending or bad; a title (the connection's name or a custom title); and the latest message of the connection's
/// device log, to which the widget is attached (with replay). A connection without a device log gets one owned
/// here. In progress-log mode the bar shows the custom title and the percent, messages replace the title and state
/// changes are ignored.
///
/// addMessage and setProgress may be called on any thread: they only copy the message or store the value and post
/// the drawing to the widget's thread. Everything else runs on the user-interface thread.
class ConnectionStatusWidget : public QWidget, public LogStream
{
    Q_OBJECT

  public:
    explicit ConnectionStatusWidget(QWidget* parent = nullptr);
    ~ConnectionStatusWidget() override;

    /// Follows another connection (null: none); the same one again changes nothing.
    void setSensor(Connection* connection);
    /// Shows a state; nothing in progress-log mode or when it is the state shown.
    void setConnectionState(ConnectionState state);
    void setProgress(float progress) override;
    /// Messages of level 5 or more are shown.
    void addMessage(LogMessage const& message) override;
    /// Asks the connection's device log for a cancel and shows "CANCELED".
    void cancelConnection();
    /// The same cancel request, with nothing changed on screen.
    void endCancelConnection();
    /// Fills the bar, forgets the state and clears the texts.
    void clearConnectionStatus();
    void setActAsLog(bool act_as_log);
    /// The bar's colour.
    void setColor(RGBColor const& color);
    void setCustomTitle(TranslatedString const& title);
    void setHorizontal(bool horizontal);

    [[nodiscard]] ConnectionState connectionState() const { return m_state; }
    [[nodiscard]] ProgressWidget* progressWidget() const { return m_progress_bar; }
    [[nodiscard]] QCustomLabel* titleLabel() const { return m_title_label; }
    [[nodiscard]] QCustomLabel* messageLabel() const { return m_message_label; }

  public slots:
    void connectionStateUpdatedSlot(KALTO::ConnectionState state);
    /// The connection object was destroyed.
    void deletedSlot();

  private:
    void showMessage(LogMessage const& message);
    void updateTitle();
    void setBarText(TranslatedString const& text);
    void setFull();
    [[nodiscard]] bool progressRunning() const;
    void releaseOwnLog();

    QPointer<Connection> m_connection;
    QCustomLabel* m_title_label;
    QCustomLabel* m_message_label;
    ProgressWidget* m_progress_bar;
    Log* m_own_log = nullptr;
    TranslatedString m_custom_title;
    ConnectionState m_state = ConnectionState::NO_CONNECTION;
    // Written by the log's writer on any thread, read by the drawing task.
    std::atomic<float> m_progress;
    QBoxLayout* m_outer;
    bool m_horizontal = true;
    bool m_owns_log = false;
    bool m_has_connection = false;
    bool m_act_as_log = false;
};
} // namespace KALTO
