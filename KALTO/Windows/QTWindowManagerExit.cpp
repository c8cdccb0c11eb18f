/*
 * Ends the application in a fixed order of named steps: view state is captured first, then
 * settings are saved, the unsaved project folder is discarded and the modules run their exit
 * hooks, before closeApplication finishes. The exiting flag goes up ahead of all steps.
 * requestExitWithFunction is the way in that asks about saving first.
 */
#include "Base/Application/ApplicationResource.h"
#include "Base/Application/ModuleManager.h"
#include "Base/Logging/InfoPipe.h"
#include "Base/Threads/ThreadFunctions.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Support/StepsRecorder.h"

namespace KALTO
{
void QTWindowManager::requestExitWithFunction(std::function<void()> exit_function, PopupInfo const& popup)
{
    askToSaveThenExit(std::move(exit_function), popup);
}

void QTWindowManager::exit(bool relaunch, Buffer<String> const& arguments)
{
    // Set first because layoutAll, the delayed fitting of docks and ribbons, and closeWindow for
    // the last window return early on it. Otherwise they could rearrange windows or ask again
    // about leaving during the steps below.
    m_is_exiting = true;
    // Changes an option value, so it stands ahead of the steps that save settings.
    RunExitStep("camera layout theme",
                [this]()
                {
                    DockWidget<CameraPane>* pane = cameraPane();
                    if (pane != nullptr && pane->widget() != nullptr)
                        ViewportOptions::viewport_layout_theme.value.set(std::uint8_t(pane->widget()->cameraTheme()));
                });
    RunExitStep("camera layout",
                [this]()
                {
                    if (m_model_manager != nullptr)
                        m_model_manager->cameraManager().saveLayout();
                });
    RunExitStep("style settings",
                []()
                {
                    if (KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle())
                        style->saveINIOptions(false);
                });
    RunExitStep("steps recorder", []() { StepsRecorder::DefaultInstance().end(); });
    RunExitStep("user settings", []() { ApplicationResource::SaveUserOptions(true); });
    RunExitStep("design settings", []() { DesignSettings::defaultSettings().saveINIOptions(false); });
    RunExitStep("unit settings", []() { UnitManager::DefaultManager().saveINIOptions(false); });
    RunExitStep("unsaved project folder",
                [this]()
                {
                    // Both the model manager and its project file manager may be absent; then
                    // there is no folder to discard.
                    if (m_model_manager != nullptr && m_model_manager->projectFileManager() != nullptr)
                        m_model_manager->projectFileManager()->discardUnsavedFolder();
                });
    RunExitStep("module exit hooks", []() { ModuleManager::OnExit(); });
    ThreadFunctions::RequestSleep(std::uint64_t(100));
    // Waits for the project writers before the process ends.
    closeApplication(relaunch, arguments);
}
} // namespace KALTO
