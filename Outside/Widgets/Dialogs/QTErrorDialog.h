#pragma once

namespace KALTO
{
class Exception;
class InfoPipe;

/// Shows an error to the user (static members only). May be called from any thread; returns at once and
/// never waits for the user-interface thread.
///
/// With a GUI the box is made on the user-interface thread: a non-modal critical message box with the
/// exception's title and message and its stack trace as details. An error equal to one whose box is still
/// open (same id and message) is counted in that box instead of opening another. Headless (no QApplication,
/// or the offscreen or minimal platform) the line "title: message" goes to the pipe at level 150, or
/// without a pipe to the standard error output in one write.
class QTErrorDialog
{
  public:
    QTErrorDialog() = delete;

    static void CreateErrorDialog(Exception const& exception, InfoPipe* log = nullptr);
    /// Whether errors are shown as text instead of boxes.
    [[nodiscard]] static bool IsHeadless();
    /// For tests: shows boxes even on the offscreen platform.
    static void SetForceGuiForTesting(bool force);
};
} // namespace KALTO
