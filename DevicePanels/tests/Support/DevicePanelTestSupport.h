#pragma once
// Helpers of the device panel tests: a loopback instrument to drive panels through, the sounds they ask for, and
// the boxes they open.
#include "Base/Text/String.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Outside/Hardware/testing/LoopbackInstrument.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

namespace KALTO::Testing
{
/// The text a sensor bar shows.
inline QString BarText(ProgressWidget const* bar)
{
    return bar->progressBar()->format();
}

/// Runs events until the condition holds or the time is up.
inline bool PanelPumpUntil(std::function<bool()> const& condition, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > milliseconds)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

/// A loopback instrument on endpoint "panel", the sounds asked for while it lives, and boxes drawn on the offscreen
/// platform so that tests can answer them.
class PanelRig
{
  public:
    PanelRig() : instrument(hub, String("panel"))
    {
        QTErrorDialog::SetForceGuiForTesting(true);
        SoundManager::SetPlayObserver([this](String const& name) { sounds.emplace_back(name.c_str(), name.size()); });
    }
    ~PanelRig()
    {
        SoundManager::SetPlayObserver({});
        for (QMessageBox* box = openBox(); box != nullptr; box = openBox())
            box->close();
        QCoreApplication::processEvents();
        QTErrorDialog::SetForceGuiForTesting(false);
    }

    /// Sends the lines from the instrument and runs events until they applied.
    void feed(char const* lines)
    {
        hub.send(String("panel"), String(lines));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    /// The lines the panels sent, taken out.
    std::string sent() { return std::string(hub.take(String("panel")).c_str()); }
    [[nodiscard]] std::size_t soundCount(char const* name) const
    {
        std::size_t count = 0;
        for (std::string const& sound : sounds)
            count += sound == name ? 1 : 0;
        return count;
    }

    /// The first visible box, or null.
    static QMessageBox* openBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
                return box;
        return nullptr;
    }
    /// Waits for a box (boxes open from posted work).
    static QMessageBox* waitForBox()
    {
        PanelPumpUntil([] { return openBox() != nullptr; }, 2000);
        return openBox();
    }
    /// Clicks the button with the text (or the standard button) of the open box, and lets the answer run.
    static void answer(QMessageBox* box, QMessageBox::StandardButton button)
    {
        QTest::mouseClick(box->button(button), Qt::LeftButton);
        PanelPumpUntil([box] { return openBox() != box; }, 2000);
        QCoreApplication::processEvents();
    }
    static void answer(QMessageBox* box, QString const& text)
    {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text)
            {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        PanelPumpUntil([box] { return openBox() != box; }, 2000);
        QCoreApplication::processEvents();
    }
    /// Closes every open box and counts them.
    static int closeBoxes(std::vector<std::pair<QString, QString>>* seen = nullptr)
    {
        int count = 0;
        QTest::qWait(5);
        QCoreApplication::processEvents();
        for (QMessageBox* box = openBox(); box != nullptr; box = openBox())
        {
            if (seen != nullptr)
                seen->emplace_back(box->windowTitle(), box->text());
            box->close();
            QCoreApplication::processEvents();
            ++count;
        }
        return count;
    }

    LoopbackHub hub;
    LoopbackInstrument instrument;
    std::vector<std::string> sounds;
};
} // namespace KALTO::Testing
