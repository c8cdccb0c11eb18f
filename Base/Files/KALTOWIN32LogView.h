#pragma once
#include "Base/Logging/LogPtr.h"
#include "Base/Platform/CopyEngine.h"

namespace KALTO
{
/// The progress sink of a copy: turns what the copy engine reports into a progress guard, a
/// cancel guard and progress-label messages on an InfoPipe. Lives for one copy.
class KALTOWIN32LogView : public Platform::CopySink
{
  public:
    /// With a pipe in the log, registers a progress guard (starting at 1.0) and a cancel guard,
    /// both under the label; without one, neither.
    KALTOWIN32LogView(TranslatedString const& label, LogPtr log);
    KALTOWIN32LogView(KALTOWIN32LogView const&) = delete;
    KALTOWIN32LogView& operator=(KALTOWIN32LogView const&) = delete;
    /// Removes the cancel guard, then the progress guard.
    ~KALTOWIN32LogView() override;

    void start() override;
    /// Adds the message naming the action at level 10; unknown actions add nothing.
    void setOperation(unsigned int action) override;
    /// Sets the progress to done / total; a total of 0 gives NaN.
    void updateProgress(std::uint64_t total, std::uint64_t done) override;
    void finish() override;
    /// Whether a cancel was requested on the pipe (for any guard).
    bool cancelRequested() override;

  private:
    void setProgress(float value);

    ProgressInfo m_progress;
    CancelInfo m_cancel;
};
} // namespace KALTO
