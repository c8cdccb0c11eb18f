/*
 * Shows device or log output in a text view and sends out what is typed. Output takes one of two
 * paths that both end in showText: while pulling is on, the connection's data signal makes
 * pullDataSlot read and show the received data at once; while it is off, addMessage queues log
 * messages and a timed flush shows them in batches. Keys gather in m_command_buffer until pushData
 * gives them to the attached logs in logger mode, or otherwise to the connection's thread. The
 * queue is the only text shared between threads, so it is touched only under its lock.
 */
#include "DevicePanels/Terminal/TerminalDialog.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

namespace KALTO
{
TerminalDialog::TerminalDialog(QWidget* parent)
    : QTextEdit(parent), m_text(document()), m_command_termination("\n"),
      m_own_transmission_pending(std::make_shared<std::atomic<bool>>(false))
{
    document()->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Device output is no edit of the user's: nothing to undo, and no undo history that grows with the traffic.
    document()->setUndoRedoEnabled(false);
    QPalette colors = palette();
    // Text without a colour of its own is drawn from the palette, so output is white on black
    // again after a reset code.
    colors.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::black));
    colors.setBrush(QPalette::All, QPalette::Text, QBrush(Qt::white));
    setPalette(colors);
}

TerminalDialog::~TerminalDialog()
{
    // No log may reach the terminal while it is torn down.
    detachFromAllPipes();
    if (m_owns_connection && m_connection)
        m_connection->deleteLater();
}

void TerminalDialog::setConnection(ConnectionInfo const& info)
{
    Scene const model(_t("Terminal Connection"));
    auto* const connection = new Connection(info, model, nullptr, nullptr, nullptr);
    setConnection(connection, true);
    connection->open();
    // Set after the two-argument setConnection, which clears the flag; set before it, the
    // ownership would be lost and the connection never deleted.
    m_owns_connection = true;
}

void TerminalDialog::setConnection(Connection* connection, bool replay)
{
    if (Connection* const old = m_connection.data())
    {
        old->trafficLog()->removeStream(this);
        // A connection that stays the caller's lives on, and its signal would otherwise still
        // trigger pulls from the new one.
        disconnect(old, &Connection::dataAvailableSignal, this, &TerminalDialog::pullDataSlot);
        if (m_owns_connection)
            old->deleteLater();
    }
    m_owns_connection = false;
    m_connection = connection;
    if (connection != nullptr)
    {
        connection->trafficLog()->addStream(this, replay);
        connect(connection, &Connection::dataAvailableSignal, this, &TerminalDialog::pullDataSlot);
        // Pulling keeps its setting: after setAsLogger it stays off, and this connection's traffic
        // is shown from its log messages.
        m_logger_mode.store(false);
    }
}

void TerminalDialog::setAsLogger(InfoPipe* log)
{
    if (log == nullptr)
        return;
    log->addStream(this, false);
    // addMessage drops every message while pulling is on.
    m_auto_pull_data.store(false);
    m_logger_mode.store(true);
}

void TerminalDialog::putData(String const& text)
{
    showText(text);
}

void TerminalDialog::showText(String const& text)
{
    m_text.addData(text);
    // Key handling (echo, line-mode Backspace) works at the end of the output.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TerminalDialog::pullDataSlot()
{
    if (!m_auto_pull_data.load() || !m_connection || !m_connection->isOpen())
        return;
    putData(m_connection->rx(4294967295u));
}

void TerminalDialog::addMessage(LogMessage const& message)
{
    // Received data already comes through pullDataSlot; its log messages would show it twice.
    if (m_auto_pull_data.load())
        return;
    bool post = false;
    {
        WLock const lock(&m_pending_output);
        // A queue with text in it means that a flush is posted or waiting, so only the message
        // that finds it empty posts one.
        bool const was_empty = m_pending_output.isEmpty();
        bool const added =
            TerminalText::Intake(message, m_logger_mode.load(), *m_own_transmission_pending, m_pending_output);
        post = added && was_empty;
    }
    // Messages that come before the flush runs are only appended: one flush shows them all.
    if (post)
        QTTools::postToThread([this]() { flushWhenDue(); }, this);
}

bool TerminalDialog::outputPending() const
{
    WLock const lock(&m_pending_output);
    return !m_pending_output.isEmpty();
}

void TerminalDialog::flushWhenDue()
{
    if (m_flush_waiting)
        return;
    if (m_last_flush_end.isValid())
    {
        // If the last flush took 40 ms and ended 15 ms ago, 25 ms remain; after 50 ms the result
        // is negative and the flush runs now.
        qint64 const wait_nanoseconds = m_last_flush_nanoseconds - m_last_flush_end.nsecsElapsed();
        if (wait_nanoseconds > 1'000'000)
        {
            m_flush_waiting = true;
            QTimer::singleShot(static_cast<int>(wait_nanoseconds / 1'000'000), Qt::PreciseTimer, this,
                               [this]()
                               {
                                   m_flush_waiting = false;
                                   flush();
                               });
            return;
        }
    }
    flush();
}

void TerminalDialog::flush()
{
    QElapsedTimer took;
    took.start();
    String text;
    {
        WLock const lock(&m_pending_output);
        // Taken out under the lock but shown after it, so that logging threads do not wait for the
        // layout.
        text = std::move(m_pending_output);
        m_pending_output.clear();
    }
    showText(text);
    m_last_flush_nanoseconds = took.nsecsElapsed();
    m_last_flush_end.start();
}

void TerminalDialog::pushData()
{
    if (m_command_buffer.isEmpty())
        return;
    if (m_logger_mode.load())
    {
        for (InfoPipe* pipe : pipes())
        {
            String input = m_command_buffer;
            pipe->addInput(input);
        }
        m_command_buffer.clear();
        return;
    }
    Connection* const connection = m_connection.data();
    // The buffer is kept, so this text goes out ahead of what is typed next once a connection is
    // open.
    if (connection == nullptr || !connection->isOpen())
        return;
    // A typed caret goes to the device as the byte 0x06; logs in logger mode get it unchanged.
    m_command_buffer.replace(String("^"), String("\x06"));
    // The send task gets its own copy: the buffer stays on this thread.
    String const command = m_command_buffer;
    m_command_buffer.clear();
    std::shared_ptr<std::atomic<bool>> const pending = m_own_transmission_pending;
    QTTools::postToThread(
        [connection, command, pending]()
        {
            // Set just before sending, on the same thread, so that transmissions already queued
            // there do not pass for this command.
            pending->store(true);
            connection->tx(command);
        },
        connection);
}

void TerminalDialog::keyPressEvent(QKeyEvent* event)
{
    int const key = event->key();
    bool const arrow = key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
    if (key != Qt::Key_Backspace && !arrow)
        StringStream<QString>::toString(event->text(), m_command_buffer);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
    {
        if (m_push_data_on_enter && !m_command_buffer.isEmpty())
        {
            // One character, not one byte of it.
            unsigned int cut = m_command_buffer.size() - 1;
            // Steps back over UTF-8 continuation bytes: for "aé" (61 C3 A9) cut goes from 2 to 1,
            // and "a" is left.
            while (cut > 0 && (static_cast<unsigned char>(m_command_buffer[cut]) & 0xC0u) == 0x80u)
                --cut;
            m_command_buffer = String(m_command_buffer.c_str(), cut);
            QTextEdit::keyPressEvent(event);
        }
    }
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
    {
        // The key's own character was added above and makes way for the termination: "ls\r"
        // becomes "ls", then "ls\n" by default.
        if (!m_command_buffer.isEmpty())
            m_command_buffer = String(m_command_buffer.c_str(), m_command_buffer.size() - 1);
        m_command_buffer.append(m_command_termination);
        pushData();
        if (m_push_data_on_enter)
            QTextEdit::keyPressEvent(event);
    }
    else if (!arrow && !m_push_data_on_enter)
        pushData();
    if (m_auto_echo)
        QTextEdit::keyPressEvent(event);
}

void TerminalDialog::mousePressEvent(QMouseEvent*)
{
    // The base class is not called, so a click cannot move the text cursor away from the end of
    // the output.
    setFocus(Qt::OtherFocusReason);
}

void TerminalDialog::mouseDoubleClickEvent(QMouseEvent*) {}

void TerminalDialog::contextMenuEvent(QContextMenuEvent*) {}
} // namespace KALTO
