/*
 * Connects six checkable buttons to the snap kinds of a shared snaps manager. A click travels
 * through updateFromUI, which writes the button's kinds to the manager; updateUI goes the other
 * way and reads the manager back into the check marks. All and Clear change buttons and manager
 * together through setAll. Changes made to the manager elsewhere show up only after another
 * updateUI.
 */
#include "KALTO/Ribbon/SnapsEditorWidget.h"

#include "Base/Text/Translator.h"
#include "Outside/Widgets/Buttons/Button.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QStyle>
#include <array>
#include <initializer_list>

namespace KALTO
{
namespace
{
// Pins the numeric values of the two Qt metrics used below; the build stops if the Qt headers
// number them differently.
static_assert(QStyle::PM_SmallIconSize == 62);
static_assert(QStyle::PM_LayoutLeftMargin == 75);

using Kind = SnapPoint::SnapLocationType;

Button* SnapButton(char const* title, Kind icon_kind)
{
    return new Button(_t(title), SnapsManager::SnapIcon(icon_kind));
}
} // namespace

SnapsEditorWidget::SnapsEditorWidget(DynamicPointer<SnapsManager> const& snaps, QWidget* parent)
    : RibbonSubGroup(_t("Snaps"), parent), m_endpoint_button(SnapButton("Endpoint", SnapPoint::ENDPOINT)),
      m_axis_button(SnapButton("Axis", SnapPoint::X_AXIS)), m_edge_button(SnapButton("Edge", SnapPoint::EDGE)),
      m_parallel_button(SnapButton("Parallel", SnapPoint::EXTENSION_PARALLEL)),
      m_center_button(SnapButton("Center", SnapPoint::CENTER)), m_point_button(SnapButton("Point", SnapPoint::POINT)),
      m_all_button(new Button(_t("All"), String())), m_clear_button(new Button(_t("Clear"), String())),
      m_button_container(new QWidget()), m_snaps(snaps)
{
    // The six buttons share one handler, which finds the kinds to switch from the button it is
    // passed.
    for (Button* button :
         {m_endpoint_button, m_axis_button, m_edge_button, m_parallel_button, m_center_button, m_point_button})
        button->setFunction([this](Button* clicked) { updateFromUI(clicked); });
    m_all_button->setFunction([this](Button*) { selectAll(); });
    m_clear_button->setFunction([this](Button*) { clearAll(); });

    // Adding the two buttons to this layout makes them children of the container, so they are
    // deleted with it.
    auto* const container_layout = new QHBoxLayout(m_button_container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container_layout->addWidget(m_clear_button);
    container_layout->addWidget(m_all_button);

    layout_mode = RibbonLayoutMode(2);
    setVertical(false);

    for (QWidget* widget :
         {static_cast<QWidget*>(m_all_button), static_cast<QWidget*>(m_clear_button), m_button_container})
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_all_button->setButtonState(Button::ButtonState(6));
    m_clear_button->setButtonState(Button::ButtonState(6));

    setFixedNumOfRows(3);
    // The order of this list is the order in the group and differs from the order of the members.
    for (Button* button :
         {m_point_button, m_edge_button, m_center_button, m_endpoint_button, m_parallel_button, m_axis_button})
        setupButton(button);

    int const margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    layout()->setContentsMargins(margin, margin, margin, margin);
    updateUI();
}

SnapsEditorWidget::~SnapsEditorWidget()
{
    // The container has no parent, so Qt would not delete it; this also deletes All and Clear.
    delete m_button_container;
}

void SnapsEditorWidget::setupButton(Button* button)
{
    button->setCheckable(true);
    addButton(button, static_cast<std::uint32_t>(-1), false);
}

// A button that stands for several kinds is judged by a deciding one: Axis follows X_AXIS and
// Parallel follows EXTENSION_PARALLEL. Center is checked when either of its two kinds is on. The
// enabled state of All and Clear is left alone.
void SnapsEditorWidget::updateUI()
{
    SnapsManager const& snaps = *m_snaps;
    m_endpoint_button->setChecked(snaps.isSnapEnabled(SnapPoint::ENDPOINT));
    m_axis_button->setChecked(snaps.isSnapEnabled(SnapPoint::X_AXIS));
    m_edge_button->setChecked(snaps.isSnapEnabled(SnapPoint::EDGE));
    m_parallel_button->setChecked(snaps.isSnapEnabled(SnapPoint::EXTENSION_PARALLEL));
    m_center_button->setChecked(snaps.isSnapEnabled(SnapPoint::CENTER) || snaps.isSnapEnabled(SnapPoint::MIDPOINT));
    m_point_button->setChecked(snaps.isSnapEnabled(SnapPoint::POINT));
}

QSize SnapsEditorWidget::sizeHint() const
{
    // Scales with the style: a small icon of 16 pixels gives 144 by 48.
    int const icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    return {9 * icon, 3 * icon};
}

void SnapsEditorWidget::clearAll()
{
    setAll(false);
}

void SnapsEditorWidget::selectAll()
{
    setAll(true);
}

void SnapsEditorWidget::setAll(bool enabled)
{
    for (Button* button :
         {m_endpoint_button, m_axis_button, m_edge_button, m_parallel_button, m_center_button, m_point_button})
        button->setChecked(enabled);
    m_snaps->setAllEnabled(enabled);
    // After All only Clear can be pressed, and after Clear only All.
    m_all_button->setEnabled(!enabled);
    m_clear_button->setEnabled(enabled);
}

void SnapsEditorWidget::updateFromUI(Button* button)
{
    struct Entry
    {
        Button* button;
        Kind kinds[3];
        // Number of valid entries in kinds. The unused slots are zero-initialised and could be
        // mistaken for a real kind, so loops must stop here.
        unsigned count;
    };
    std::array<Entry, 6> const table{{
        {m_endpoint_button, {SnapPoint::ENDPOINT}, 1},
        {m_axis_button, {SnapPoint::X_AXIS, SnapPoint::Y_AXIS, SnapPoint::Z_AXIS}, 3},
        {m_edge_button, {SnapPoint::EDGE}, 1},
        {m_parallel_button, {SnapPoint::EXTENSION_PARALLEL, SnapPoint::PARALLEL}, 2},
        {m_center_button, {SnapPoint::MIDPOINT, SnapPoint::CENTER}, 2},
        {m_point_button, {SnapPoint::POINT}, 1},
    }};
    // A null button counts as unchecked and matches no row, so the manager stays untouched.
    bool const checked = button != nullptr && button->isChecked();
    for (Entry const& entry : table)
    {
        if (entry.button != button)
            continue;
        for (unsigned i = 0; i < entry.count; ++i)
            m_snaps->setSnapEnabled(entry.kinds[i], checked);
    }
    if (button == nullptr)
        return;
    // One click only ever enables a button here. After All, unchecking Edge makes All available
    // again, while Clear stays enabled because other snaps may still be on.
    if (checked)
        m_clear_button->setEnabled(true);
    else
        m_all_button->setEnabled(true);
}
} // namespace KALTO
