#include "Outside/Widgets/Ribbon/RibbonGroup.h"

#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

#include <QBoxLayout>

namespace KALTO
{
RibbonGroup::RibbonGroup(QWidget* parent) : QWidget(parent)
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
}

RibbonSubGroup* RibbonGroup::addSubGroup(TranslatedString const& title)
{
    auto* const sub_group = new RibbonSubGroup(title);
    addSubGroup(sub_group);
    return sub_group;
}

RibbonSubGroup* RibbonGroup::addSubGroup(QWidget* widget)
{
    if (widget == nullptr)
        return nullptr;
    m_layout->insertWidget(m_layout->count() - 1, widget);
    m_parts.emplace_back(widget);
    auto* const sub_group = qobject_cast<RibbonSubGroup*>(widget);
    if (sub_group != nullptr)
    {
        sub_group->layout_mode = m_mode;
        if (m_rows_set)
            sub_group->setFixedNumOfRows(m_rows);
        sub_group->updateRibbonLayout();
    }
    widget->show();
    return sub_group;
}

RibbonSubGroup& RibbonGroup::operator[](TranslatedString const& title)
{
    for (RibbonSubGroup* sub_group : subGroups())
        if (sub_group->title() == title)
            return *sub_group;
    return *addSubGroup(title);
}

std::vector<RibbonSubGroup*> RibbonGroup::subGroups() const
{
    std::vector<RibbonSubGroup*> found;
    for (QPointer<QWidget> const& part : m_parts)
        if (auto* const sub_group = qobject_cast<RibbonSubGroup*>(part.data()))
            found.push_back(sub_group);
    return found;
}

void RibbonGroup::setLayoutMode(RibbonLayoutMode mode)
{
    m_mode = mode;
    m_layout->setDirection(mode == e_vertical_ribbon ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (RibbonSubGroup* sub_group : subGroups())
        sub_group->setVertical(mode == e_vertical_ribbon);
}

void RibbonGroup::setFixedNumOfRows(unsigned rows)
{
    m_rows = rows;
    m_rows_set = true;
    for (RibbonSubGroup* sub_group : subGroups())
        sub_group->setFixedNumOfRows(rows);
}

void RibbonGroup::setVertical(bool vertical)
{
    m_layout->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool RibbonGroup::isVertical() const
{
    return m_layout->direction() == QBoxLayout::TopToBottom;
}

void RibbonGroup::updateRibbonLayout()
{
    for (RibbonSubGroup* sub_group : subGroups())
        sub_group->updateRibbonLayout();
}
} // namespace KALTO
