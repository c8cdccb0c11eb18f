#pragma once
#include "Base/Logging/LogStream.h"

namespace KALTO
{
/// Writes messages ("level,text") and coarse progress to the debugger output.
class DebugStream : public LogStream
{
  public:
    DebugStream() = default;
    ~DebugStream() override;

    void addMessage(LogMessage const& message) override;
    /// Shows the progress in percent when it moved by 0.05 or more since the last shown value.
    void setProgress(float progress) override;

  private:
    float m_last_progress = 0.0f;
};
} // namespace KALTO
