/*
 * Keeps layouts, buttons, point widgets, tab widgets and ribbon sub-groups in step with one
 * orientation. Every run overload ignores null, stores an entry with what is needed for both
 * orientations and applies the current one at once; update later goes through the stored entries
 * again. The shared controller takes its orientation from two settings and hears of their changes
 * through a listener, while an owned one changes only through setHorizontal; m_owned tells the two
 * apart. Entries hold QPointers, so a registered object can be destroyed without being
 * unregistered: the next update drops its entry.
 */
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"

#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Inputs/PointWidget.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QCoreApplication>
#include <algorithm>

namespace KALTO
{
InterfaceOrientationController& InterfaceOrientationController::Default()
{
    // Never destroyed: layouts and buttons may ask for it until the process ends.
    static InterfaceOrientationController* const controller = new InterfaceOrientationController();
    return *controller;
}

InterfaceOrientationController::InterfaceOrientationController()
{
    // The first call may come from another thread than the application's, so the object is moved
    // to that one before the listener is made. Without an application object it stays in the
    // thread that made it.
    if (QCoreApplication* const application = QCoreApplication::instance())
        moveToThread(application->thread());
    auto* const listener = new QTResourceListener([this]() { update(); }, this);
    QTTools::is_horizontal.addListener(listener, true);
    WidgetOptions::widget_mode.value.addListener(listener, true);
}

InterfaceOrientationController::InterfaceOrientationController(QObject* parent) : QObject(parent), m_owned(true) {}

void InterfaceOrientationController::setHorizontal(bool horizontal)
{
    // The shared controller ignores the call, as its orientation comes from the settings.
    // m_horizontal starts true, so a first call with true returns here too; run has already
    // applied that form.
    if (!m_owned || horizontal == m_horizontal)
        return;
    m_horizontal = horizontal;
    update();
}

bool InterfaceOrientationController::isHorizontalMode() const
{
    if (m_owned)
        return m_horizontal;
    // Vertical needs both a touch-optimised interface and is_horizontal being false; an upright
    // screen without touch optimisation still gives true.
    return !WidgetOptions::IsTouchOptimized() || QTTools::is_horizontal.get();
}

void InterfaceOrientationController::run(QBoxLayout* layout, QBoxLayout::Direction horizontal,
                                         QBoxLayout::Direction vertical)
{
    if (layout == nullptr)
        return;
    // Earlier entries are not searched: a layout registered twice is set twice by each update, and
    // the later entry wins.
    m_layouts.push_back({layout, horizontal, vertical});
    layout->setDirection(isHorizontalMode() ? horizontal : vertical);
}

void InterfaceOrientationController::run(Button* button, Button::ButtonState horizontal, Button::ButtonState vertical)
{
    if (button == nullptr)
        return;
    // Stored even if the button's state is fixed now, because update asks hasFixedState afresh
    // each time.
    m_buttons.push_back({button, horizontal, vertical});
    if (!button->hasFixedState())
        button->setButtonState(isHorizontalMode() ? horizontal : vertical);
}

void InterfaceOrientationController::run(PointWidget* point_widget, unsigned int horizontal_lines,
                                         unsigned int vertical_lines)
{
    if (point_widget == nullptr)
        return;
    m_points.push_back({point_widget, horizontal_lines, vertical_lines});
    point_widget->setNumberOfLines(isHorizontalMode() ? horizontal_lines : vertical_lines);
}

void InterfaceOrientationController::run(QCustomTabWidget* tabs, bool horizontal_text)
{
    if (tabs == nullptr)
        return;
    // The flag is enough to store, since apply uses the same two positions, North and West, for
    // all tabs.
    m_tabs.push_back({tabs, horizontal_text});
    apply(tabs, isHorizontalMode(), horizontal_text);
}

void InterfaceOrientationController::apply(QCustomTabWidget* tabs, bool horizontal, bool horizontal_text)
{
    // A menu keeps its own form.
    if (!tabs->isMenu())
        tabs->setTabPosition(horizontal ? QTabWidget::North : QTabWidget::West, horizontal_text);
}

void InterfaceOrientationController::run(RibbonSubGroup* sub_group, RibbonLayoutMode horizontal,
                                         RibbonLayoutMode vertical)
{
    if (sub_group == nullptr)
        return;
    m_sub_groups.push_back({sub_group, horizontal, vertical});
    apply(sub_group, isHorizontalMode() ? horizontal : vertical);
}

void InterfaceOrientationController::apply(RibbonSubGroup* sub_group, RibbonLayoutMode mode)
{
    // The mode has to be in place before the sub-group is laid out again.
    sub_group->layout_mode = mode;
    sub_group->updateRibbonLayout();
}

void InterfaceOrientationController::update()
{
    // Read once, so that one pass gives all entries the same orientation.
    bool const horizontal = isHorizontalMode();
    // Entries of destroyed objects go before the loops, which use the pointers without checking
    // them.
    std::erase_if(m_layouts, [](LayoutEntry const& entry) { return entry.layout.isNull(); });
    std::erase_if(m_buttons, [](ButtonEntry const& entry) { return entry.button.isNull(); });
    for (LayoutEntry const& entry : m_layouts)
        entry.layout->setDirection(horizontal ? entry.horizontal : entry.vertical);
    for (ButtonEntry const& entry : m_buttons)
        if (!entry.button->hasFixedState())
            entry.button->setButtonState(horizontal ? entry.horizontal : entry.vertical);
    std::erase_if(m_points, [](PointEntry const& entry) { return entry.widget.isNull(); });
    for (PointEntry const& entry : m_points)
        entry.widget->setNumberOfLines(horizontal ? entry.horizontal : entry.vertical);
    std::erase_if(m_tabs, [](TabEntry const& entry) { return entry.tabs.isNull(); });
    for (TabEntry const& entry : m_tabs)
        apply(entry.tabs.data(), horizontal, entry.horizontal_text);
    std::erase_if(m_sub_groups, [](SubGroupEntry const& entry) { return entry.sub_group.isNull(); });
    for (SubGroupEntry const& entry : m_sub_groups)
        apply(entry.sub_group.data(), horizontal ? entry.horizontal : entry.vertical);
}
} // namespace KALTO
