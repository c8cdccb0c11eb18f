#include "Outside/Widgets/Docks/Toolbar.h"

#include <QHBoxLayout>
#include <algorithm>

namespace KALTO
{
Toolbar::Toolbar(QWidget* parent) : QWidget(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The closing space keeps the widgets at the left; it yields to a widget that asks for the room.
    m_layout->addStretch(0);
}

Toolbar::~Toolbar()
{
    // The widgets are lent: they leave with the tool bar, not with it.
    clear();
}

bool Toolbar::contains(QWidget const* widget) const
{
    return std::any_of(m_widgets.begin(), m_widgets.end(),
                       [widget](QPointer<QWidget> const& held) { return held.data() == widget; });
}

void Toolbar::addWidget(QWidget* widget)
{
    std::erase_if(m_widgets, [](QPointer<QWidget> const& held) { return held.isNull(); });
    if (widget == nullptr || contains(widget))
        return;
    m_widgets.emplace_back(widget);
    // A widget that ignores its size hint or wants to grow across (a lent strip of controls) takes the room.
    QSizePolicy::Policy const across = widget->sizePolicy().horizontalPolicy();
    bool const fills = (across & (QSizePolicy::IgnoreFlag | QSizePolicy::ExpandFlag)) != 0;
    m_layout->insertWidget(m_layout->count() - 1, widget, fills ? 1 : 0);
    widget->show();
}

void Toolbar::removeWidget(QWidget* widget)
{
    if (widget == nullptr || !contains(widget))
        return;
    std::erase_if(m_widgets, [widget](QPointer<QWidget> const& held) { return held.isNull() || held == widget; });
    m_layout->removeWidget(widget);
    widget->hide();
    widget->setParent(nullptr);
}

void Toolbar::clear()
{
    std::vector<QPointer<QWidget>> const held = m_widgets;
    for (QPointer<QWidget> const& widget : held)
        if (!widget.isNull())
            removeWidget(widget.data());
    m_widgets.clear();
}
} // namespace KALTO
