#pragma once

#include <QObject>

namespace KALTO
{
class Button;

/// Makes a button switch the interface between its light and dark lighting themes; the button always
/// shows the current theme's icon and name. A Qt child of the button, so it lives as long as the button.
/// Follows the application style for its whole life, also when the style object is replaced.
/// User-interface thread only.
class ColorThemeButton : public QObject
{
    Q_OBJECT

  public:
    /// With alternate_icon, "_1" is appended to every icon name.
    ColorThemeButton(Button* button, bool alternate_icon);

  public slots:
    /// Shows the style's current theme on the button.
    void themeChangedSlot();
    /// Follows the style that replaces the destroyed one.
    void styleDestroyed();

  private:
    void followStyle();

    Button* m_button;
    bool m_alternate_icon;
};
} // namespace KALTO
