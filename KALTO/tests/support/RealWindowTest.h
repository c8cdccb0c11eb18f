// The fixture of the tests that drive the real main window manager as a new user meets it: one started
// window manager with its main window shown, its exits recorded, and the options it reads put back.
#pragma once

#include "Base/Application/ApplicationResource.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QTest>
#include <memory>
#include <vector>

namespace KALTO::Testing
{
class RealWindowTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        windows.reset();
        m_finished = ApplicationResource::has_finished_initial_setup.value.get();
        m_mode = WidgetOptions::widget_mode.value.get();
        m_new_dialog = WindowOptions::show_new_project_dialog.value.get();
        ApplicationResource::has_finished_initial_setup.value.set(true);
        ApplicationResource::last_proper_shutdown = true;
        WidgetOptions::widget_mode.value.set(e_desktop);
        WindowOptions::show_new_project_dialog.value.set(false);
    }

    void TearDown() override
    {
        CloseBoxes();
        DestroyWindowManager(qt);
        WidgetOptions::widget_mode.value.set(m_mode);
        WindowOptions::show_new_project_dialog.value.set(m_new_dialog);
        ApplicationResource::has_finished_initial_setup.value.set(m_finished);
        WindowManagerTest::TearDown();
    }

    /// The window manager started as the program starts it, its main window shown and active.
    template <class Windows = QTWindowManager> Windows& start(Buffer<String> const& args = {})
    {
        auto made = std::make_unique<Windows>(manager.get(), args);
        Windows& started = *made;
        qt = std::move(made);
        WindowManager::SetCloseFunction(
            [this](bool relaunch, Buffer<String> const& arguments) {
                closes.push_back(RecordedClose{relaunch, arguments});
            });
        started.finishInitialSetup();
        PumpFor(50);
        main()->activateWindow();
        PumpFor(20);
        return started;
    }

    [[nodiscard]] MainWindow* main() const { return qt->window(0); }

    /// The ribbon's button of that English title, null when there is none.
    [[nodiscard]] Button* ribbonButton(char const* title) const
    {
        for (Button* button : qt->ribbon()->findChildren<Button*>())
        {
            if (button->text().remove(QLatin1Char('&')) == QLatin1String(title))
                return button;
        }
        return nullptr;
    }

    /// A new project through the new-project flow, its views set up.
    UUID newProject() { return newProjectThrough(*qt); }

    std::unique_ptr<QTWindowManager> qt;
    std::vector<RecordedClose> closes;

  private:
    bool m_finished = true;
    WidgetMode m_mode = e_desktop;
    bool m_new_dialog = false;
};
} // namespace KALTO::Testing
