#pragma once

#include <functional>

namespace KALTO
{
class QCustomDockWidget;

/// A dock made on demand: a creator and the dock it made. widget() calls the creator on the first call
/// only and then returns the same dock (null while the creator is empty or returned null). The
/// registering module owns the object; it must outlive its registration.
class DockInit
{
  public:
    DockInit() = default;
    explicit DockInit(std::function<QCustomDockWidget*()> creator) : m_creator(std::move(creator)) {}
    virtual ~DockInit() = default;
    DockInit(DockInit const&) = delete;
    DockInit& operator=(DockInit const&) = delete;

    /// The dock, made on the first call.
    virtual QCustomDockWidget* widget();
    /// The dock when it has been made, else null; never makes it.
    [[nodiscard]] QCustomDockWidget* madeWidget() const { return m_widget; }

  private:
    std::function<QCustomDockWidget*()> m_creator;
    QCustomDockWidget* m_widget = nullptr;
};
} // namespace KALTO
