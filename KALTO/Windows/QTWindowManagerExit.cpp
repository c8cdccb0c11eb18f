#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Support/StepsRecorder.h"

#include <cstdio>
#include <exception>

namespace KALTO
{
namespace
{
/// One exit step; a failure is written down and the next step runs, so the program always ends.
void Step(char const* name, std::function<void()> const& job)
{
    try
    {
        job();
    }
    catch (std::exception const& error)
    {
        String const line = String("Exit step \"") + name + "\" failed: " + error.what();
        if (InfoPipe* log = QTTools::log())
            log->addMessage(line, 100);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    catch (...)
    {
        String const line = String("Exit step \"") + name + "\" failed";
        if (InfoPipe* log = QTTools::log())
            log->addMessage(line, 100);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }
}
} // namespace

void QTWindowManager::requestExitWithFunction(std::function<void()> exit_function, PopupInfo const& popup)
{
    askToSaveThenExit(std::move(exit_function), popup);
}

void QTWindowManager::exit(bool relaunch, Buffer<String> const& arguments)
{
    m_is_exiting = true;
    Step("camera layout theme",
         [this]()
         {
             DockWidget<CameraPane>* pane = cameraPane();
             if (pane != nullptr && pane->widget() != nullptr)
                 ViewportOptions::viewport_layout_theme.value.set(std::uint8_t(pane->widget()->cameraTheme()));
         });
    Step("camera layout",
         [this]()
         {
             if (m_model_manager != nullptr)
                 m_model_manager->cameraManager().saveLayout();
         });
    Step("style settings",
         []()
         {
             if (KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle())
                 style->saveINIOptions(false);
         });
    Step("steps recorder", []() { StepsRecorder::DefaultInstance().end(); });
    Step("user settings", []() { ApplicationResource::SaveUserOptions(true); });
    Step("design settings", []() { DesignSettings::defaultSettings().saveINIOptions(false); });
    Step("unit settings", []() { UnitManager::DefaultManager().saveINIOptions(false); });
    Step("module exit hooks", []() { ModuleManager::OnExit(); });
    ThreadFunctions::RequestSleep(std::uint64_t(100));
    // Waits for the project writers before the process ends.
    closeApplication(relaunch, arguments);
}
} // namespace KALTO
