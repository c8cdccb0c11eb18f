#pragma once

#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <memory>
#include <vector>

namespace KALTO::Testing
{
/// Ends the window manager as the program does on exit: the manager goes first, its close function is let
/// go, then the main windows it made (which outlive it) are deleted.
inline void EndWindowManager(std::unique_ptr<QTWindowManager>& windows)
{
    std::vector<MainWindow*> made;
    for (unsigned i = 0; i < windows->windowCount(); ++i)
        made.push_back(windows->window(i));
    windows.reset();
    WindowManager::SetCloseFunction(nullptr);
    for (MainWindow* window : made)
        delete window;
}

/// Ends a test's window manager, when it started one, and lets the deletes its windows queued run.
inline void DestroyWindowManager(std::unique_ptr<QTWindowManager>& windows)
{
    if (!windows)
        return;
    EndWindowManager(windows);
    RunDeferredDeletes();
    PumpFor(10);
}
} // namespace KALTO::Testing
