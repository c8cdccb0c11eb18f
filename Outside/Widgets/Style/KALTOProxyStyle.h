#pragma once

#include "Base/Settings/INIInterface.h"
#include "Outside/Widgets/Style/KALTOLightingTheme.h"

#include <QProxyStyle>

namespace KALTO
{
/// The application's style: the platform style with the program's lighting theme. Its settings live in
/// "style_settings.ini" of the user settings folder. User-interface thread only.
class KALTOProxyStyle : public QProxyStyle, public INIInterface
{
    Q_OBJECT

  public:
    KALTOProxyStyle();
    /// Settings live in the given file; an empty file reads and writes none.
    explicit KALTOProxyStyle(File const& settings);
    ~KALTOProxyStyle() override;

    /// The one style of the application, made on the first call and owned by the application; null
    /// without a QApplication.
    [[nodiscard]] static KALTOProxyStyle* GlobalStyle();
    /// The icon name that stands for the theme.
    [[nodiscard]] static String ColorThemeIcon(KALTOLightingTheme theme);

    [[nodiscard]] KALTOLightingTheme lightingTheme() const { return m_theme; }
    /// Takes the theme; a change emits lightingThemeChangedSignal.
    void setLightingTheme(KALTOLightingTheme theme);
    /// As setLightingTheme: the change is applied at once.
    void setLightingThemeAnimated(KALTOLightingTheme theme);
    /// How far a theme change has gone, 0 to 1; changes are applied at once, so always 1.
    [[nodiscard]] double themeTransitionPercent() const { return 1.0; }
    /// The theme a change comes from; with no change under way, the current theme.
    [[nodiscard]] KALTOLightingTheme oldTheme() const { return m_theme; }
    /// The colours of the current theme: the platform's for light, a dark set for dark.
    [[nodiscard]] QPalette standardPalette() const override;
    /// The colours of a theme, without applying it.
    [[nodiscard]] QPalette themePalette(KALTOLightingTheme theme) const;
    /// Gives the application the theme's own colours again.
    void setToDefaultColors();
    /// Lays the application's widgets out again with the style's own sizes.
    void setToDefaultSizes();

    void getINI(INIFactory& factory) override;
    void finishReadingINI(INIFactory& factory) override;

  signals:
    void lightingThemeChangedSignal(KALTOLightingTheme theme);

  private:
    KALTOLightingTheme m_theme = e_light_theme;
    // The value the settings file is read into; taken over when reading ends.
    KALTOLightingTheme m_read_theme = e_light_theme;
};
} // namespace KALTO
