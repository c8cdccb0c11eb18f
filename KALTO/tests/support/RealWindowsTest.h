// A fixture for tests through the main window manager with its real windows: set-up finished, the desktop
// mode, no new-project dialog, the project format enabled; the options put back afterwards.
#pragma once

#include "Base/Application/ApplicationResource.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <memory>
#include <vector>

namespace KALTO::Testing
{
class RealWindowsTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        // One window manager at a time: the real one replaces the base fixture's.
        windows.reset();
        m_finished = ApplicationResource::has_finished_initial_setup.value.get();
        m_mode = WidgetOptions::widget_mode.value.get();
        m_new_dialog = WindowOptions::show_new_project_dialog.value.get();
        ApplicationResource::application_name.set(TranslatedString(String(), String("KALTO Workbench")));
        ApplicationResource::has_finished_initial_setup.value.set(true);
        ApplicationResource::last_proper_shutdown = true;
        WidgetOptions::widget_mode.value.set(e_desktop);
        WindowOptions::show_new_project_dialog.value.set(false);
        Buffer<FileFormat> readers;
        ModelFactory::DefaultFactory().getSupportedFormatsForExtension(readers, true, ".kto");
        if (readers.isEmpty())
            ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
        ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
    }

    void TearDown() override
    {
        CloseBoxes();
        destroy();
        WidgetOptions::widget_mode.value.set(m_mode);
        WindowOptions::show_new_project_dialog.value.set(m_new_dialog);
        ApplicationResource::has_finished_initial_setup.value.set(m_finished);
        WindowManagerTest::TearDown();
    }

    /// A started main window manager with these command-line arguments.
    QTWindowManager& start(Buffer<String> const& args = {})
    {
        qt = std::make_unique<QTWindowManager>(manager.get(), args);
        WindowManager::SetCloseFunction(
            [this](bool relaunch, Buffer<String> const& arguments) {
                closes.push_back(RecordedClose{relaunch, arguments});
            });
        qt->finishInitialSetup();
        PumpFor(50);
        return *qt;
    }

    void destroy() { DestroyWindowManager(qt); }

    std::unique_ptr<QTWindowManager> qt;
    std::vector<RecordedClose> closes;

  private:
    bool m_finished = true;
    WidgetMode m_mode = e_desktop;
    bool m_new_dialog = true;
};
} // namespace KALTO::Testing
