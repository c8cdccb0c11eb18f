/*
 * Keeps a list of button pointers and spreads the buttons over a grid inside a scroll area, with
 * the column count taken from the viewport width. The order of the list is the order on screen.
 * Changes to the list, the icon size or the widget's size end in updateGalleryLayout, which
 * empties the grid and fills it again. A button deleted elsewhere turns its QPointer null, and the
 * destroyed signal then drops the entry.
 */
#include "Outside/Widgets/Views/ButtonGallery.h"

#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Text/NaturalOrder.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>

namespace KALTO
{
namespace
{
// Hidden by its owner; a button newly placed in a shown gallery is hidden only until the layout shows it.
bool ButtonGalleryHides(Button const* button)
{
    return button->isHidden() && button->testAttribute(Qt::WA_WState_ExplicitShowHide);
}
} // namespace

ButtonGallery::ButtonGallery(QWidget* parent) : QScrollArea(parent), m_content(new QWidget()), m_grid(nullptr)
{
    m_grid = new QGridLayout(m_content);
    m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The scroll area takes ownership of the content widget, and so of the grid and of the buttons
    // parented to it.
    setWidget(m_content);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ButtonGallery::~ButtonGallery()
{
    // The buttons die with the content widget, after this object's members: they must not call back.
    for (QPointer<Button> const& button : m_buttons)
        if (!button.isNull())
            disconnect(button, &QObject::destroyed, this, nullptr);
}

void ButtonGallery::addButton(Button* button)
{
    if (button == nullptr)
        return;
    // Adding a button twice has no effect, which also keeps its destroyed signal from being
    // connected twice.
    for (QPointer<Button> const& held : m_buttons)
        if (held == button)
            return;
    button->setParent(m_content);
    button->setIconSizeMultiplier(m_icon_multiplier);
    m_buttons.emplace_back(button);
    // A button deleted by its owner leaves the list and the grid.
    connect(button, &QObject::destroyed, this,
            [this]()
            {
                // QPointers are cleared before destroyed is emitted, so the dying button already
                // reads as null here.
                m_buttons.erase(std::remove_if(m_buttons.begin(), m_buttons.end(),
                                               [](QPointer<Button> const& held) { return held.isNull(); }),
                                m_buttons.end());
                updateGalleryLayout();
            });
    updateGalleryLayout();
}

void ButtonGallery::removeButton(Button* button)
{
    auto const found = std::find(m_buttons.begin(), m_buttons.end(), button);
    if (found == m_buttons.end())
        return;
    m_buttons.erase(found);
    // The button lives on outside the gallery, so its later deletion must not call back into it.
    disconnect(button, &QObject::destroyed, this, nullptr);
    m_grid->removeWidget(button);
    // From here on the caller owns the button. Losing its parent also hides it.
    button->setParent(nullptr);
    updateGalleryLayout();
}

void ButtonGallery::clear()
{
    // The list is moved out first because each delete emits destroyed, whose handler erases from
    // m_buttons. The loop runs over a vector that the handler does not touch.
    std::vector<QPointer<Button>> const held = std::move(m_buttons);
    m_buttons.clear();
    for (QPointer<Button> const& button : held)
        delete button.data();
    updateGalleryLayout();
}

void ButtonGallery::sortButtons()
{
    // The stable sort keeps buttons with equal titles in their present order.
    std::stable_sort(m_buttons.begin(), m_buttons.end(),
                     [&](QPointer<Button> const& a, QPointer<Button> const& b)
                     { return NaturalCompare(a->text(), b->text()) < 0; });
    updateGalleryLayout();
}

void ButtonGallery::updateGalleryLayout()
{
    // takeAt() hands over the layout item, which must be deleted. The button inside it is not
    // deleted with it.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    // Starting at 1 keeps the divisor below above zero when no button is shown.
    int widest = 1;
    for (QPointer<Button> const& button : m_buttons)
        if (!button.isNull() && !ButtonGalleryHides(button))
            widest = std::max(widest, button->sizeHint().expandedTo(button->minimumSize()).width());
    // The grid can report a negative spacing, which would distort the column count.
    int const spacing = std::max(0, m_grid->horizontalSpacing());
    int const margins = m_grid->contentsMargins().left() + m_grid->contentsMargins().right();
    int const width = viewport()->width() - margins;
    // A row of n buttons has n - 1 gaps, so one spacing is added to the width before dividing.
    // With width 500, spacing 6 and widest 120 this is 506 / 126 = 4 columns, which take 498. A
    // viewport narrower than one button still gets one column.
    m_columns = std::max(1, (width + spacing) / (widest + spacing));
    int placed = 0;
    for (QPointer<Button> const& button : m_buttons)
    {
        if (button.isNull() || ButtonGalleryHides(button))
            continue;
        // Only placed buttons are counted, so hidden ones leave no gap. With 4 columns, the sixth
        // placed button (placed is 5) goes to row 1, column 1.
        m_grid->addWidget(button, placed / m_columns, placed % m_columns);
        placed++;
    }
}

void ButtonGallery::setIconSizeMultiplier(float multiplier)
{
    m_icon_multiplier = multiplier;
    for (QPointer<Button> const& button : m_buttons)
        if (!button.isNull())
            button->setIconSizeMultiplier(multiplier);
    updateGalleryLayout();
}

std::vector<Button*> ButtonGallery::buttons() const
{
    // Buttons hidden by their owner are included too.
    std::vector<Button*> shown;
    for (QPointer<Button> const& button : m_buttons)
        if (!button.isNull())
            shown.push_back(button);
    return shown;
}

void ButtonGallery::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateGalleryLayout();
}
} // namespace KALTO
