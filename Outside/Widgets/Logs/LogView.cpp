/*
 * Carries log messages from the threads that send them to a plain-text view. addMessage turns a
 * message into text on the sender's thread and pushes it to a locked queue; the first push since
 * the last take also posts a flush, which empties the queue on the view's thread and appends the
 * lines in their colours.
 */
#include "Outside/Widgets/Logs/LogView.h"

#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <deque>
#include <mutex>

namespace KALTO
{
namespace
{
struct LogViewLine
{
    QString text;
    unsigned char level;
};
} // namespace

// m_posted is true from the push that asks for a flush until take. Both change it under the lock
// together with the lines, so a line pushed after a take asks for a new flush and none is left
// waiting; 500 pushes before a take cost one post.
class LogView::Queue
{
  public:
    /// True when a flush must be posted.
    bool push(LogViewLine line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(std::move(line));
        // Only the newest lines are ever shown; a runaway sender cannot fill the memory.
        while (m_lines.size() > static_cast<std::size_t>(MaxLines))
            m_lines.pop_front();
        bool const post = !m_posted;
        m_posted = true;
        return post;
    }
    std::deque<LogViewLine> take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::deque<LogViewLine> taken;
        taken.swap(m_lines);
        m_posted = false;
        return taken;
    }

  private:
    std::mutex m_lock;
    std::deque<LogViewLine> m_lines;
    bool m_posted = false;
};

LogView::LogView(QWidget* parent) : QWidget(parent), m_view(new QPlainTextEdit(this)), m_queue(new Queue)
{
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setReadOnly(true);
    m_view->setUndoRedoEnabled(false);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The document itself drops its oldest blocks past this count, and each message takes one
    // block.
    m_view->setMaximumBlockCount(MaxLines);
}

LogView::~LogView()
{
    // No pipe may call a half-destroyed view.
    detachFromAllPipes();
}

void LogView::addMessage(LogMessage const& message)
{
    LogViewLine line{StringStream<QString>::fromString(LogMessage::RemoveEscapeSequences(
                         LogMessage::EscapeLineBreaks(message.displayText(), false, true))),
                     message.logRecordLevel()};
    if (m_queue->push(std::move(line)))
        // Bound to the view: a view deleted meanwhile is never touched.
        QTTools::postToThread([this]() { flush(); }, static_cast<QObject*>(this));
}

QColor LogView::levelColor(unsigned char level) const
{
    // Tested from the highest level down: 150 and up is red, 50 to 149 orange, 0 to 2 dimmed, and
    // 3 to 49 gets the normal text colour.
    if (level >= 150)
        return QColor(200, 40, 40);
    if (level >= 50)
        return QColor(200, 130, 0);
    if (level <= 2)
        return palette().color(QPalette::PlaceholderText);
    return palette().color(QPalette::Text);
}

void LogView::flush()
{
    std::deque<LogViewLine> const lines = m_queue->take();
    if (lines.empty())
        return;
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    // Groups the whole batch into one edit of the document.
    cursor.beginEditBlock();
    for (LogViewLine const& line : lines)
    {
        // An empty document already has one block, which the first line fills; later lines open
        // their own. The flag outlives the flush, so the next batch does not continue the last
        // line.
        if (m_shown_any)
            cursor.insertBlock();
        m_shown_any = true;
        QTextCharFormat format;
        format.setForeground(levelColor(line.level));
        // insertText never reads markup.
        cursor.insertText(line.text, format);
    }
    cursor.endEditBlock();
}
} // namespace KALTO
