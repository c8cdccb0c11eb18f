/*
 * Lets a test drive Qt's event loop by hand and look at what the widgets logged. The pump helpers
 * process events on the calling thread, either until a condition holds or for a fixed time, and
 * deferred deletions get a helper of their own. The pipe collects messages under a lock, so worker
 * threads can write while the test reads a copy.
 */
#pragma once

#include "Base/Logging/InfoPipe.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace KALTO::Testing
{
/// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool PumpUntil(std::function<bool()> const& condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing events, and one met in the last pass still counts.
    while (!condition())
    {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as the queue is empty, so without this pause the loop
        // would spin at full speed.
        QThread::msleep(1);
    }
    return true;
}

/// Runs the event loop for a while (to see that nothing more arrives).
inline void PumpFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // With 0 milliseconds the body never runs and no event is processed.
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

#ifdef KALTO_SCREENSHOT_DIR
/// Writes the widget's picture into the build's screenshot folder; true when written.
inline bool SaveScreenshot(QWidget& widget, char const* name)
{
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    // The name is appended as it stands, so the separator must come from the folder macro or the
    // name. Its suffix selects the image format.
    return widget.grab().save(QString(KALTO_SCREENSHOT_DIR) + name);
}
#endif

/// Runs the deferred deletions that are due.
inline void RunDeferredDeletes()
{
    // Plain processEvents calls can leave deleteLater objects waiting for an outer event loop, so
    // their events are sent explicitly. A null receiver means all objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Keeps every message line with its level; safe to write from several threads.
class LinePipe : public InfoPipe
{
  public:
    struct Line
    {
        std::string text;
        unsigned char level;
    };

    std::vector<Line> lines() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The copy is made under the lock, so the caller can walk through it while other threads
        // add lines.
        return m_lines;
    }

    void addMessage(TranslatedString const& message, unsigned char level) override
    {
        add(message.translation().c_str(), level);
    }
    void addMessage(char const* const message, unsigned char level) override { add(message, level); }
    void addMessage(String const& message, unsigned char level) override { add(message.c_str(), level); }
    // The content is not kept: such a message counts as one fixed line at level 0.
    void addMessage(LogMessage const&) override { add("log message", 0); }
    bool cancelRequested(unsigned int) const override { return false; }
    bool cancelRequested() const override { return false; }
    void requestCancel(unsigned int) override {}
    void requestCancel() override {}
    void addInput(String&) override {}
    void addInput(String&, unsigned int) override {}
    void addProgressGuard(TranslatedString const&, unsigned int, float) override {}
    unsigned int addProgressGuard(TranslatedString const&, float) override { return 0; }
    void removeProgressGuard(unsigned int) override {}
    void setProgress(unsigned int, float) override {}
    void addCancelGuard(TranslatedString const&, unsigned int) override {}
    unsigned int addCancelGuard(TranslatedString const&) override { return 0; }
    void removeCancelGuard(unsigned int) override {}
    void addInputGuard(TranslatedString const&, unsigned int) override {}
    unsigned int addInputGuard(TranslatedString const&) override { return 0; }
    void removeInputGuard(unsigned int) override {}
    void clearInput(unsigned int) override {}

  private:
    void add(std::string text, unsigned char level)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back({std::move(text), level});
    }
    // Mutable because the const lines() has to lock it.
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
};
} // namespace KALTO::Testing
