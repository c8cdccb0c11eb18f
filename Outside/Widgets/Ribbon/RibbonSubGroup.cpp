/*
 * Lays a titled block of buttons out in a grid above a centred label. Changes to the buttons, the
 * row count, the direction or the ignored-size mode end in updateRibbonLayout(), which rebuilds
 * the grid from m_entries, the record of button order. With an ignored size the column count
 * depends on the width, so resizeEvent() leads there too, but only when that count changes.
 */
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace KALTO
{
RibbonSubGroup::RibbonSubGroup(TranslatedString const& title, QWidget* parent) : QWidget(parent)
{
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_area = new QWidget(this);
    m_grid = new QGridLayout(m_area);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(2);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_area, 1);
    layout->addWidget(m_label);
    setTitle(title);
}

RibbonSubGroup::~RibbonSubGroup() = default;

void RibbonSubGroup::setTitle(TranslatedString const& title)
{
    m_title = title;
    m_label->setText(StringStream<QString>::fromString(m_title.translation()));
    m_label->setVisible(!m_title.isEmpty());
}

void RibbonSubGroup::addButton(Button* button, std::uint32_t index, bool flag)
{
    if (button == nullptr)
        return;
    // Dropping the button's old entry first turns a second add into a move, and the index then
    // counts the list without it: in A, B, C, adding A at 1 gives B, A, C.
    std::erase_if(m_entries, [button](Entry const& entry) { return entry.button.isNull() || entry.button == button; });
    std::size_t const at = std::min<std::size_t>(index, m_entries.size());
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), Entry{button, flag});
    button->setParent(m_area);
    updateRibbonLayout();
}

void RibbonSubGroup::clear()
{
    // The list is emptied before the deletions, so code run by them finds no half-deleted entries.
    // An entry whose button is already gone holds null, and deleting null does nothing.
    std::vector<Entry> const entries = std::move(m_entries);
    m_entries.clear();
    for (Entry const& entry : entries)
        delete entry.button.data();
    updateRibbonLayout();
}

std::vector<Button*> RibbonSubGroup::buttons() const
{
    std::vector<Button*> found;
    for (Entry const& entry : m_entries)
        if (!entry.button.isNull())
            found.push_back(entry.button.data());
    return found;
}

void RibbonSubGroup::setFixedNumOfRows(unsigned rows)
{
    // At least one row, since updateRibbonLayout() divides by this count.
    m_rows = std::max(1u, rows);
    updateRibbonLayout();
}

void RibbonSubGroup::setVertical(bool vertical)
{
    layout_mode = vertical ? e_vertical_ribbon : e_horizontal_ribbon;
    updateRibbonLayout();
}

void RibbonSubGroup::setIgnoredSize(bool ignored)
{
    m_ignored_size = ignored;
    setSizePolicy(ignored ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateRibbonLayout();
}

// Counts how many columns of the widest button fit. Since n columns have n - 1 gaps, one gap is
// added to the width before dividing: width 200, widest 48 and spacing 2 give 202 / 50 = 4. The
// result is at least 1, as updateRibbonLayout() divides by it.
int RibbonSubGroup::flowColumns() const
{
    int widest = 1;
    for (Entry const& entry : m_entries)
        if (!entry.button.isNull())
            widest = std::max(widest, entry.button->sizeHint().width());
    int const spacing = m_grid->horizontalSpacing() > 0 ? m_grid->horizontalSpacing() : 0;
    return std::max(1, (m_area->width() + spacing) / (widest + spacing));
}

void RibbonSubGroup::requestLayoutUpdate()
{
    if (m_layout_requested)
        return;
    m_layout_requested = true;
    QTimer::singleShot(0, this,
                       [this]()
                       {
                           // Cleared before the layout runs, so that a request made during it is
                           // queued anew.
                           m_layout_requested = false;
                           updateRibbonLayout();
                       });
}

void RibbonSubGroup::updateRibbonLayout()
{
    std::erase_if(m_entries, [](Entry const& entry) { return entry.button.isNull(); });
    // takeAt() hands over the layout item, not the widget, so the buttons survive as children of
    // m_area.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    Button::ButtonState const state =
        layout_mode == e_vertical_ribbon ? Button::e_text_beside_icon_flat : Button::e_text_under_large_icon;
    m_flow_columns = m_ignored_size ? flowColumns() : 0;
    // Capped to fit int: 4294967295 would otherwise become -1.
    int const rows = static_cast<int>(std::min(m_rows, 100000u));
    int shown = 0;
    for (Entry const& entry : m_entries)
    {
        Button* const button = entry.button.data();
        // A button that was never shown counts as hidden too; only one hidden explicitly is left
        // out.
        if (button->isHidden() && button->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        button->setButtonState(state);
        // Flow fills rows first, the fixed mode columns first: with 3 columns the sixth button
        // (shown = 5) goes to row 1, column 2, with 3 rows to row 2, column 1.
        if (m_ignored_size)
            m_grid->addWidget(button, shown / m_flow_columns, shown % m_flow_columns);
        else
            m_grid->addWidget(button, shown % rows, shown / rows);
        button->show();
        ++shown;
    }
    // The block asks for its new size also while it is not shown yet.
    m_grid->invalidate();
    m_area->updateGeometry();
    updateGeometry();
}

QSize RibbonSubGroup::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (m_ignored_size)
        hint.setWidth(0);
    return hint;
}

void RibbonSubGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        m_title.retranslate();
        setTitle(m_title);
    }
    QWidget::changeEvent(event);
}

void RibbonSubGroup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_ignored_size && flowColumns() != m_flow_columns)
        updateRibbonLayout();
}
} // namespace KALTO
