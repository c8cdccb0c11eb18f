#pragma once

#include <QWidget>
#include <memory>

class QComboBox;
class QPlainTextEdit;

namespace KALTO
{
class InfoPipe;
class LogManager;

/// Shows the logs of a log manager: a chooser of its logs and a read-only plain-text view of the chosen
/// one (earlier messages replayed). Messages from any thread are queued and appended on the
/// user-interface thread in bounded batches; the latest MaxLines lines are kept, older ones dropped in
/// steps (the view holds at most a tenth more). Markup in messages is shown as text. The dialog detaches from every log
/// before it is destroyed. User-interface thread only, except for the messages the logs send.
class LogManagerDialog : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int MaxLines = 100000;

    /// Shows nothing until a manager is set.
    explicit LogManagerDialog(QWidget* parent = nullptr);
    LogManagerDialog(LogManager* manager, QWidget* parent);
    ~LogManagerDialog() override;

    /// Lists the manager's logs and shows the first; null shows nothing. The manager must outlive the
    /// dialog or be replaced first.
    void setLogManager(LogManager* manager);
    [[nodiscard]] LogManager* logManager() const { return m_manager; }
    [[nodiscard]] QComboBox* chooser() const { return m_chooser; }
    [[nodiscard]] QPlainTextEdit* view() const { return m_view; }

  private:
    class Stream;
    /// Attaches to the log at the chooser's index.
    void choose(int index);
    /// Appends what has arrived.
    void flush();

    LogManager* m_manager = nullptr;
    QComboBox* m_chooser;
    QPlainTextEdit* m_view;
    std::shared_ptr<Stream> m_stream;
};
} // namespace KALTO
