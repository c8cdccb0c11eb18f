#pragma once
// Helpers of the hardware tests: waiting on the event loop and reading logs.
#include "Base/Logging/Log.h"
#include "Base/Text/String.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

namespace KALTO::Testing
{
/// Runs the thread's events until the condition holds or the time is up; the condition's last answer.
template <class Condition> bool WaitForCondition(Condition&& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        qint64 const left = milliseconds - timer.elapsed();
        if (left <= 0)
            return condition();
        // Sleeps until an event arrives; the timer bounds the wait so the condition is looked at again.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(static_cast<int>(std::min<qint64>(left, 20)));
        QEventLoop loop;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// The texts of the log's messages in order.
inline std::vector<std::string> LogTexts(Log const& log)
{
    std::vector<std::string> texts;
    for (LogMessage const& message : log.messages())
        texts.emplace_back(message.rawMessage().c_str(), message.rawMessage().size());
    return texts;
}

inline std::string Std(String const& text)
{
    return std::string(text.c_str(), text.size());
}
} // namespace KALTO::Testing
