#pragma once

#include "Outside/Widgets/Buttons/Button.h"

#include <QBoxLayout>
#include <QObject>
#include <QPointer>
#include <vector>

namespace KALTO
{
/// Lays layouts and buttons out for the interface's orientation: horizontal unless the interface is
/// touch-optimised on an upright screen. Each entry is applied at once and again on every change of
/// QTTools::is_horizontal or WidgetOptions::widget_mode; entries whose layout or button is gone are
/// dropped. User-interface thread only.
class InterfaceOrientationController : public QObject
{
    Q_OBJECT

  public:
    /// The application's controller, made on the first call and kept until the process ends.
    [[nodiscard]] static InterfaceOrientationController& Default();

    [[nodiscard]] bool isHorizontalMode() const;
    void run(QBoxLayout* layout, QBoxLayout::Direction horizontal, QBoxLayout::Direction vertical);
    void run(Button* button, Button::ButtonState horizontal, Button::ButtonState vertical);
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
    std::vector<ButtonEntry> m_buttons;
};
} // namespace KALTO
