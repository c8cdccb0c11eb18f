#include "Outside/Widgets/Logs/LogManagerDialog.h"

#include "Base/Logging/LogManager.h"
#include "Base/Logging/LogStream.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <deque>
#include <iterator>
#include <mutex>

namespace KALTO
{
namespace
{
/// The most lines appended in one event round.
constexpr std::size_t BatchLines = 1000;
/// How many lines past the cap the view holds before it drops its oldest lines: dropping costs about
/// the same for one line as for many, so it is done in steps.
constexpr int TrimSlack = LogManagerDialog::MaxLines / 10;
} // namespace

/// Receives the chosen log's messages on any thread and queues them for the dialog.
class LogManagerDialog::Stream : public LogStream
{
  public:
    explicit Stream(LogManagerDialog* dialog) : m_dialog(dialog) {}
    ~Stream() override { detachFromAllPipes(); }

    void setProgress(float) override {}
    void addMessage(LogMessage const& message) override
    {
        QString const text =
            StringStream<QString>::fromString(LogMessage::RemoveEscapeSequences(message.displayText()));
        bool post = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_pending.push_back(text);
            // Only the newest lines are ever shown; a runaway sender cannot fill the memory.
            while (m_pending.size() > static_cast<std::size_t>(MaxLines))
                m_pending.pop_front();
            post = !m_posted;
            m_posted = true;
        }
        if (post)
            QTTools::postToThread([dialog = m_dialog]() { dialog->flush(); }, static_cast<QObject*>(m_dialog));
    }

    /// Takes up to `most` of the queued lines; more_left tells whether lines stay queued (a flush is then
    /// still due).
    std::deque<QString> take(std::size_t most, bool& more_left)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::deque<QString> taken;
        if (m_pending.size() <= most)
            taken.swap(m_pending);
        else
        {
            auto const end = m_pending.begin() + static_cast<std::ptrdiff_t>(most);
            taken.assign(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(end));
            m_pending.erase(m_pending.begin(), end);
        }
        more_left = !m_pending.empty();
        m_posted = more_left;
        return taken;
    }

    using LogStream::detach;
    void detach() { detachFromAllPipes(); }

  private:
    LogManagerDialog* m_dialog;
    std::mutex m_lock;
    std::deque<QString> m_pending;
    bool m_posted = false;
};

LogManagerDialog::LogManagerDialog(QWidget* parent) : QWidget(parent)
{
    auto* const layout = new QVBoxLayout(this);
    m_chooser = new QComboBox(this);
    m_view = new QPlainTextEdit(this);
    m_view->setReadOnly(true);
    m_view->setUndoRedoEnabled(false);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_chooser);
    layout->addWidget(m_view, 1);
    connect(m_chooser, &QComboBox::currentIndexChanged, this, &LogManagerDialog::choose);
}

LogManagerDialog::LogManagerDialog(LogManager* manager, QWidget* parent) : LogManagerDialog(parent)
{
    setLogManager(manager);
}

LogManagerDialog::~LogManagerDialog()
{
    if (m_stream)
        m_stream->detach();
}

void LogManagerDialog::setLogManager(LogManager* manager)
{
    if (m_stream)
        m_stream->detach();
    m_stream.reset();
    m_manager = manager;
    QSignalBlocker const block(m_chooser);
    m_chooser->clear();
    if (manager != nullptr)
        for (auto const& [name, pipe] : manager->logs())
            m_chooser->addItem(StringStream<QString>::fromString(name));
    choose(m_chooser->currentIndex());
}

void LogManagerDialog::choose(int index)
{
    if (m_stream)
        m_stream->detach();
    // A fresh stream: what the earlier log still had queued is dropped with it.
    m_stream = std::make_shared<Stream>(this);
    m_view->clear();
    if (m_manager == nullptr || index < 0)
        return;
    String name;
    StringStream<QString>::toString(m_chooser->itemText(index), name);
    if (m_manager->hasLog(name))
        m_manager->getLog(name)->addStream(m_stream.get(), true);
}

void LogManagerDialog::flush()
{
    if (!m_stream)
        return;
    // Lines are appended in bounded batches, each in its own event round, so that the window stays
    // responsive while a fast sender floods the log.
    bool more_left = false;
    std::deque<QString> const lines = m_stream->take(BatchLines, more_left);
    if (more_left)
        QTTools::postToThread([this]() { flush(); }, static_cast<QObject*>(this));
    if (lines.empty())
        return;
    QString text;
    qsizetype length = 0;
    for (QString const& line : lines)
        length += line.size() + 1;
    text.reserve(length);
    for (QString const& line : lines)
    {
        if (!text.isEmpty())
            text += '\n';
        text += line;
    }
    // Plain text: markup in a message is shown as written and loads nothing. A view scrolled to the end
    // stays there.
    m_view->appendPlainText(text);
    QTextDocument* const document = m_view->document();
    if (document->blockCount() > MaxLines + TrimSlack)
    {
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, document->blockCount() - MaxLines);
        cursor.removeSelectedText();
    }
}
} // namespace KALTO
