#pragma once

#include "Base/Logging/LogStream.h"

#include <QColor>
#include <QWidget>
#include <memory>

class QPlainTextEdit;

namespace KALTO
{
/// A read-only list of the messages of the pipes it is attached to (as their stream), one line each in
/// the colour of its level (warnings, errors, dimmed debug lines). Messages from any thread are queued
/// and shown on the user-interface thread in the order they arrived, as plain text (markup is never
/// read). The latest MaxLines lines are kept, as in the log window. The view detaches from every pipe
/// before it is destroyed.
class LogView : public QWidget, public LogStream
{
    Q_OBJECT

  public:
    static constexpr int MaxLines = 100000;

    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    void setProgress(float) override {}
    /// Any thread.
    void addMessage(LogMessage const& message) override;
    [[nodiscard]] QPlainTextEdit* view() const { return m_view; }
    /// The colour of a level's lines.
    [[nodiscard]] QColor levelColor(unsigned char level) const;

  private:
    class Queue;
    void flush();

    QPlainTextEdit* m_view;
    std::shared_ptr<Queue> m_queue;
    bool m_shown_any = false;
};
} // namespace KALTO
