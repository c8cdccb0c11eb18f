#pragma once

#include "Base/Containers/Buffer.h"

#include <QSize>
#include <cstdint>

class QWidget;

namespace KALTO
{
/// The widgets of a report, one slot per report index (a slot may be null), and the size they prefer to
/// be laid out at. Subclasses produce their reports on demand by overriding reportCount and getReport.
/// The widgets are not owned.
class WidgetIterator
{
  public:
    WidgetIterator() = default;
    explicit WidgetIterator(Buffer<QWidget*> const& widgets, QSize preferred_size = QSize());
    WidgetIterator(WidgetIterator const& other) = default;
    WidgetIterator(WidgetIterator&& other) noexcept;
    WidgetIterator& operator=(WidgetIterator const& other) = default;
    WidgetIterator& operator=(WidgetIterator&& other) noexcept;
    virtual ~WidgetIterator();

    /// The widget of the report, or null (no widget there, or an index past the count).
    [[nodiscard]] virtual QWidget* getReport(std::uint32_t index) const;
    /// Puts the widget in the report's slot, growing the list with null slots as needed.
    virtual void setCustomReport(std::uint32_t index, QWidget* widget);
    [[nodiscard]] virtual std::uint32_t reportCount() const;

    [[nodiscard]] QSize preferredSize() const { return m_preferred_size; }
    void setPreferredSize(QSize size) { m_preferred_size = size; }

  protected:
    Buffer<QWidget*> m_widgets;
    QSize m_preferred_size;
};
} // namespace KALTO
