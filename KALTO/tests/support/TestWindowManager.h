// A window manager for tests: one plain main window, a record of clearAll and of every ending of the
// process, and the exit question of the main window manager. Later tests reuse it.
#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/WindowManager.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace KALTO::Testing
{
/// One recorded ending of the process.
struct RecordedClose
{
    bool relaunch = false;
    Buffer<String> arguments;
};

class TestWindowManager : public WindowManager
{
  public:
    /// Installs a close function that records instead of ending the process (unless real_close).
    explicit TestWindowManager(QTModelManager* manager, bool real_close = false)
        : WindowManager(manager), m_window(std::make_unique<QWidget>())
    {
        m_window->resize(800, 600);
        if (!real_close)
            SetCloseFunction(
                [this](bool relaunch, Buffer<String> const& arguments)
                {
                    closes.push_back(RecordedClose{relaunch, arguments});
                    if (on_close)
                        on_close();
                });
    }
    ~TestWindowManager() override { SetCloseFunction(nullptr); }

    [[nodiscard]] QWidget* mainWindow() const override { return m_window.get(); }
    void updateModified() override { ++modified_updates; }
    void clearAll() override
    {
        ++clears;
        if (on_clear)
            on_clear();
        if (modelManager() != nullptr)
            modelManager()->clearAll();
    }
    void requestExitWithFunction(std::function<void()> exit_function, PopupInfo const& popup) override
    {
        askToSaveThenExit(std::move(exit_function), popup);
    }

    [[nodiscard]] Buffer<DockInit*> const& customDocks() const { return m_custom_docks; }
    using WindowManager::askToSaveThenExit;
    using WindowManager::convertRequest;
    using WindowManager::updateFileDialogToProject;

    int clears = 0;
    int modified_updates = 0;
    std::vector<RecordedClose> closes;
    /// Run at each clearAll, before the model manager clears (tests check what is on disk then).
    std::function<void()> on_clear;
    /// Run at each recorded close.
    std::function<void()> on_close;

  private:
    std::unique_ptr<QWidget> m_window;
};
} // namespace KALTO::Testing
