/*
 * Overrides three window manager requests so that each call is only stored with its arguments, in
 * call order, for a test to read back from the public vectors.
 */
#pragma once
// The test window manager with the start page's flows recorded instead of run.
#include "KALTO/tests/support/TestWindowManager.h"

#include <functional>
#include <utility>
#include <vector>

namespace KALTO::Testing
{
class StartupWindowManager : public TestWindowManager
{
  public:
    explicit StartupWindowManager(QTModelManager* model_manager) : TestWindowManager(model_manager) {}

    using WindowManager::onNewProjectSelected;
    using WindowManager::requestExit;

    // The using-declarations above keep any other base overloads of these names callable, which
    // the overrides would otherwise hide.
    void onNewProjectSelected(bool show_properties, PopupInfo const& popup) override
    {
        new_projects.emplace_back(show_properties, popup);
    }
    void userOpenProject(PopupInfo popup) override { opens.push_back(popup); }
    void requestExit(PopupInfo const& popup) override { exits.push_back(popup); }

    std::vector<std::pair<bool, PopupInfo>> new_projects;
    std::vector<PopupInfo> opens;
    std::vector<PopupInfo> exits;
};
} // namespace KALTO::Testing
