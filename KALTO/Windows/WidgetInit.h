#pragma once

#include <functional>

class QWidget;

namespace KALTO
{
/// A widget made on demand: a creator and the widget it made. widget() calls the creator on the first
/// call only and then returns the same widget (null while the creator is empty or returned null). The
/// registering module owns the object; it must outlive its registration.
class WidgetInit
{
  public:
    WidgetInit() = default;
    explicit WidgetInit(std::function<QWidget*()> creator) : m_creator(std::move(creator)) {}
    virtual ~WidgetInit() = default;
    WidgetInit(WidgetInit const&) = delete;
    WidgetInit& operator=(WidgetInit const&) = delete;

    /// The widget, made on the first call.
    virtual QWidget* widget();
    /// Whether the widget has been made.
    [[nodiscard]] bool hasWidget() const { return m_widget != nullptr; }

  private:
    std::function<QWidget*()> m_creator;
    QWidget* m_widget = nullptr;
};
} // namespace KALTO
