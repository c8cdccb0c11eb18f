#pragma once

#include <QWidget>

namespace KALTO
{
/// The base of the program's top-level windows. User-interface thread only.
class KALTOWindow : public QWidget
{
    Q_OBJECT

  public:
    explicit KALTOWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

    /// Centres the window on the monitor of that number in the screen list (past the list: the primary
    /// screen), kept inside its available area.
    void centerToMonitor(unsigned int monitor);

  protected:
    void resizeEvent(QResizeEvent* event) override;
};
} // namespace KALTO
