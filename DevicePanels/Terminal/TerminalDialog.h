#pragma once
#include "Base/Logging/LogStream.h"
#include "Base/Text/String.h"
#include "DevicePanels/Terminal/TerminalText.h"
#include "Outside/Hardware/Connections/Connection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTextEdit>
#include <atomic>
#include <memory>

namespace KALTO
{
class Connection;
class ConnectionInfo;
class InfoPipe;

/// A text terminal: shows the traffic of a device connection (received data, and what is sent, in yellow when it
/// is not the terminal's own command) with its colour and style escape codes, and sends what the user types, key
/// by key or, in line mode, on Return. As a log stream it can also show any log's messages coloured by level
/// (logger mode, the run log of a workflow); typed text then goes to those logs as user input.
///
/// addMessage may be called on any thread: it only queues the text under a lock and posts one flush to the
/// widget's thread. Everything else runs on the user-interface thread; a command is handed to the connection's
/// thread as a copy.
class TerminalDialog : public QTextEdit, public LogStream
{
    Q_OBJECT

  public:
    explicit TerminalDialog(QWidget* parent = nullptr);
    /// A connection the terminal made is deleted later on the event loop.
    ~TerminalDialog() override;

    /// Makes a connection of its own from the record (with a scene "Terminal Connection" as its model), shows it
    /// with replay and opens it.
    void setConnection(ConnectionInfo const& info);
    /// Shows another connection (null: none), which stays the caller's; with replay its traffic log first feeds
    /// the terminal what it holds. Leaves logger mode.
    void setConnection(Connection* connection, bool replay);
    /// Shows the log's messages from now on and sends typed text to it as input; stops pulling data. A null log
    /// does nothing.
    void setAsLogger(InfoPipe* log);
    void setAutoEcho(bool echo) { m_auto_echo = echo; }
    void setAutoPullData(bool pull) { m_auto_pull_data.store(pull); }
    /// Line mode: commands are sent on Return or Enter instead of key by key.
    void setPushDataOnEnter(bool push) { m_push_data_on_enter = push; }
    /// Appended to a command on Return or Enter; "\n" by default.
    void setCommandTermination(String const& termination) { m_command_termination = termination; }
    /// Shows the text and scrolls to the end.
    void putData(String const& text);

    void setProgress(float) override {}
    void addMessage(LogMessage const& message) override;

    [[nodiscard]] Connection* connection() const { return m_connection.data(); }
    [[nodiscard]] bool isLogger() const { return m_logger_mode.load(); }
    [[nodiscard]] TerminalText const& terminalText() const { return m_text; }
    /// Messages have queued output that is not shown yet.
    [[nodiscard]] bool outputPending() const;

  public slots:
    /// Shows what the connection received, while pulling.
    void pullDataSlot();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void flush();
    /// Shows the pending output now, or once the terminal has been idle as long as its last flush took.
    void flushWhenDue();
    void pushData();
    void showText(String const& text);

    TerminalText m_text;
    String m_command_buffer;
    /// Guarded by the write lock keyed by its address.
    String m_pending_output;
    String m_command_termination;
    QPointer<Connection> m_connection;
    std::atomic<bool> m_auto_pull_data{true};
    bool m_push_data_on_enter = false;
    /// Set on the connection's thread by the send task, cleared by the next transmitted-data message; shared with
    /// tasks that may outlive the terminal.
    std::shared_ptr<std::atomic<bool>> m_own_transmission_pending;
    bool m_auto_echo = false;
    std::atomic<bool> m_logger_mode{false};
    bool m_owns_connection = false;
    /// When the last flush ended and how long it took: a flush waits as long again, so that a flood of output
    /// leaves the user-interface thread at least half its time and lays out fewer, larger batches.
    QElapsedTimer m_last_flush_end;
    qint64 m_last_flush_nanoseconds = 0;
    bool m_flush_waiting = false;
};
} // namespace KALTO
