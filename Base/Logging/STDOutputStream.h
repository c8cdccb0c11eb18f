#pragma once
#include "Base/Logging/LogStream.h"

namespace KALTO
{
/// Writes a log to standard output: each message on its own line, the progress as one 70-cell bar
/// redrawn in place. All console streams share the last drawn progress (1.0: no bar showing).
class STDOutputStream : public LogStream
{
  public:
    STDOutputStream() = default;
    ~STDOutputStream() override;

    void setProgress(float progress) override;
    void addMessage(LogMessage const& message) override;

    /// The progress last drawn by any console stream; below 1 while a bar shows.
    static float LastDrawnProgress();
    /// Forgets a showing bar without drawing (for a fresh console).
    static void ResetLastDrawnProgress();
};
} // namespace KALTO
