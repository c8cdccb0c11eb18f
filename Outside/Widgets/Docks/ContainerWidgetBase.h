#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace KALTO
{
class QCustomDockWidget;

/// What every dock container offers: the tab lock, the stack of pop-up and full-screen docks shown on
/// its window, and held layout work. User-interface thread only.
class ContainerWidgetBase : public QWidget
{
    Q_OBJECT

  public:
    explicit ContainerWidgetBase(QWidget* parent = nullptr);

    /// While locked no tab is switched, closed, dragged or floated by the user.
    void setTabLock(bool locked);
    [[nodiscard]] bool isTabLocked() const { return m_tab_lock; }
    /// Kept only: docks appear at once.
    void setShouldAnimateAdd(bool animate) { m_animate_add = animate; }
    [[nodiscard]] bool shouldAnimateAdd() const { return m_animate_add; }
    /// Hides the topmost shown pop-up or full-screen dock; false when none is shown.
    bool popWindowStack();
    /// Holds layout work (nested calls count) until the matching endResetAll.
    void beginResetAll();
    void endResetAll();

  protected:
    /// Brings every section in line with the lock and the layout.
    virtual void refreshSections() = 0;
    [[nodiscard]] bool isResetting() const { return m_reset_depth > 0; }

  private:
    friend class QCustomDockWidget;
    /// Puts the dock on top of the window stack (once).
    void pushWindowStack(QCustomDockWidget* dock);

    std::vector<QPointer<QCustomDockWidget>> m_window_stack;
    int m_reset_depth = 0;
    bool m_tab_lock = false;
    bool m_animate_add = false;
};
} // namespace KALTO
