#pragma once

#include <QApplication>

namespace KALTO
{
/// The program's Qt application: an exception that leaves an event handler is shown with QTErrorDialog
/// instead of ending the program.
class KALTOApplication : public QApplication
{
    Q_OBJECT

  public:
    /// Qt keeps the reference to argc: it must outlive the application. fallback_platform tells that the
    /// off-screen platform was chosen because no display and no platform were named.
    KALTOApplication(int& argc, char** argv, bool fallback_platform = false);
    ~KALTOApplication() override;

    /// Whether the application draws off screen only because it found no display to show windows on
    /// (an off-screen platform asked for explicitly does not count).
    [[nodiscard]] bool usesFallbackPlatform() const { return m_fallback_platform; }

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    bool m_fallback_platform = false;
};
} // namespace KALTO
