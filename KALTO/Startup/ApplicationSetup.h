#pragma once

#include "Outside/Widgets/Startup/WidgetInitialization.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace KALTO
{
/// The program's start-up object: makes the model manager and the window manager, registers the design
/// pixmap resolver and the snap-location meta type, installs the project-file model access and adjusts
/// the folder and widget-mode options, around the base's own hooks (which run the modules' hooks).
///
/// Without a display (the application fell back to drawing off screen by itself) no window can be
/// shown: once the modules' interface hooks had their turn (a build action named on the command line
/// has ended the process by then), setupUI says so on stderr and ends the process with status 1,
/// saving nothing.
///
/// The managers and the resolver it makes live until the process ends.
class ApplicationSetup : public WidgetInitialization
{
  public:
    ApplicationSetup();
    ApplicationSetup(int argc, char** argv);
    ApplicationSetup(ApplicationSetup const& other) = default;
    ApplicationSetup(ApplicationSetup&& other) noexcept = default;
    ApplicationSetup& operator=(ApplicationSetup const& other) = default;
    ApplicationSetup& operator=(ApplicationSetup&& other) noexcept = default;
    ~ApplicationSetup();

    /// The application's run: the start-up hooks and the event loop; its result is the exit code.
    int launch() override;

    void setupUI() override;
    void registerMetatypes() override;
    void setupFactories() override;
    void setupUserOptions() override;

    /// The line written when there is no display to show the window on.
    [[nodiscard]] static char const* NoDisplayMessage();

    /// 2 makes setupUI build the window manager.
    std::int32_t setup_mode = 2;
    /// Given to the window manager, which calls it with every main window it adds and with null when it
    /// exits; empty: not given.
    std::function<void(QWidget*)> main_window_callback;
};
} // namespace KALTO
