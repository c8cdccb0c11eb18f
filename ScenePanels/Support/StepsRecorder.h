#pragma once

#include "Base/Files/File.h"
#include "Base/Settings/ApplicationOption.h"

namespace KALTO
{
/// Records what the user does on screen into a zip file for support, through the operating system's steps
/// recorder; one process-wide recorder. This system has no steps recorder: begin() reports the launcher's
/// "Startup Error" and starts nothing, so the recorder never runs and end() does nothing.
/// Invariant: running is true only between a successful begin() and the next end().
class StepsRecorder
{
  public:
    StepsRecorder() = default;
    StepsRecorder(StepsRecorder const&) = default;
    StepsRecorder& operator=(StepsRecorder const&) = default;

    /// "Default Launch" of the group "steps_recorder": start the recorder with the program.
    static ApplicationOption<bool> default_launch_recorder;

    [[nodiscard]] static StepsRecorder& DefaultInstance();

    /// Stops a running recording, then starts one into the file. Throws the launcher's Exception
    /// ("Startup Error") when the recorder cannot be started; nothing is running then.
    void begin(File const& output);
    /// begin() into DefaultOutputFile().
    void begin();
    /// Stops a running recording; nothing when none runs.
    void end();
    [[nodiscard]] bool isRunning() const { return running; }

    /// The log folder option's text directly followed by the local time "YY_MM_DD_HH_mm_ss" and ".zip".
    [[nodiscard]] static File DefaultOutputFile();
    /// The recorder's start arguments for the file.
    [[nodiscard]] static String StartArguments(File const& output);

  private:
    bool running = false;
};
} // namespace KALTO
