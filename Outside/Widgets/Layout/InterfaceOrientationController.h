#pragma once

#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Ribbon/RibbonLayoutMode.h"

#include <QBoxLayout>
#include <QObject>
#include <QPointer>
#include <vector>

namespace KALTO
{
class PointWidget;
class QCustomTabWidget;
class RibbonSubGroup;

/// Lays layouts and buttons out for the interface's orientation: horizontal unless the interface is
/// touch-optimised on an upright screen. Each entry is applied at once and again on every change of
/// QTTools::is_horizontal or WidgetOptions::widget_mode; entries whose layout or button is gone are
/// dropped. User-interface thread only.
class InterfaceOrientationController : public QObject
{
    Q_OBJECT

  public:
    /// The application's controller, made on the first call and kept until the process ends; it follows
    /// the interface.
    [[nodiscard]] static InterfaceOrientationController& Default();
    /// An owned controller: horizontal until told otherwise with setHorizontal, whatever the interface.
    explicit InterfaceOrientationController(QObject* parent);
    /// Only for owned controllers: the orientation to lay out for; applied to every entry.
    void setHorizontal(bool horizontal);

    [[nodiscard]] bool isHorizontalMode() const;
    void run(QBoxLayout* layout, QBoxLayout::Direction horizontal, QBoxLayout::Direction vertical);
    void run(Button* button, Button::ButtonState horizontal, Button::ButtonState vertical);
    /// Spreads the point widget's fields over the lines of the orientation.
    void run(PointWidget* point_widget, unsigned int horizontal_lines, unsigned int vertical_lines);
    /// Tabs above the pages while horizontal, beside them (west) while vertical; the flag keeps the
    /// tab texts horizontal there.
    void run(QCustomTabWidget* tabs, bool horizontal_text);
    /// Sets the sub-group's layout mode and lays it out again.
    void run(RibbonSubGroup* sub_group, RibbonLayoutMode horizontal, RibbonLayoutMode vertical);
    /// Applies every entry again.
    void update();

  private:
    InterfaceOrientationController();

    struct LayoutEntry
    {
        QPointer<QBoxLayout> layout;
        QBoxLayout::Direction horizontal;
        QBoxLayout::Direction vertical;
    };
    struct ButtonEntry
    {
        QPointer<Button> button;
        Button::ButtonState horizontal;
        Button::ButtonState vertical;
    };

    std::vector<LayoutEntry> m_layouts;
    struct SubGroupEntry
    {
        QPointer<RibbonSubGroup> sub_group;
        RibbonLayoutMode horizontal;
        RibbonLayoutMode vertical;
    };
    static void apply(RibbonSubGroup* sub_group, RibbonLayoutMode mode);

    struct PointEntry
    {
        QPointer<PointWidget> widget;
        unsigned int horizontal;
        unsigned int vertical;
    };
    struct TabEntry
    {
        QPointer<QCustomTabWidget> tabs;
        bool horizontal_text;
    };
    static void apply(QCustomTabWidget* tabs, bool horizontal, bool horizontal_text);

    std::vector<ButtonEntry> m_buttons;
    std::vector<SubGroupEntry> m_sub_groups;
    std::vector<PointEntry> m_points;
    std::vector<TabEntry> m_tabs;
    bool m_owned = false;
    bool m_horizontal = true;
};
} // namespace KALTO
