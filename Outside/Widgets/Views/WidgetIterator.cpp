/*
 * Holds a list of widget pointers by report index together with a preferred size. Reading past the
 * end gives null, while writing past the end lengthens the list; moving and copying carry over the
 * pointers, never the widgets.
 */
#include "Outside/Widgets/Views/WidgetIterator.h"

#include <utility>

namespace KALTO
{
WidgetIterator::WidgetIterator(Buffer<QWidget*> const& widgets, QSize preferred_size)
    : m_widgets(widgets), m_preferred_size(preferred_size)
{
}

WidgetIterator::WidgetIterator(WidgetIterator&& other) noexcept
    : m_widgets(std::move(other.m_widgets)), m_preferred_size(other.m_preferred_size)
{
}

WidgetIterator& WidgetIterator::operator=(WidgetIterator&& other) noexcept
{
    if (this != &other)
    {
        m_widgets = std::move(other.m_widgets);
        m_preferred_size = other.m_preferred_size;
    }
    return *this;
}

WidgetIterator::~WidgetIterator() = default;

QWidget* WidgetIterator::getReport(std::uint32_t index) const
{
    return index < m_widgets.size() ? m_widgets[index] : nullptr;
}

void WidgetIterator::setCustomReport(std::uint32_t index, QWidget* widget)
{
    // Fills the gap with null first: index 4 in a list of two adds three slots, making the size 5.
    while (m_widgets.size() <= index)
        m_widgets.add(nullptr);
    m_widgets[index] = widget;
}

std::uint32_t WidgetIterator::reportCount() const
{
    return m_widgets.size();
}
} // namespace KALTO
