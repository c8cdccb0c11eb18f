#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Settings/Resource.h"
#include "Base/Text/String.h"
#include "Outside/Widgets/Icons/IconTheme.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <functional>

class QWidget;

namespace KALTO
{
class PixmapResolver;

/// Icons by name (static members only). A name is looked up with the registered resolvers in order,
/// then as a resource path as given, then among the program's resources: a name that starts with "Images/" as
/// that file, else as "Icons/<rest>.svg" or ".png" (the rest without its picture extension, so a drawing of the
/// program's stands in for a picture it does not ship), any other as "Icons/<name>.svg" or ".png"
/// (the name before any "+"; the dark variant from "Icons/dark/"), then in the icon theme (ThemeIconResolver); an
/// alternate look "<name>_1" that has no icon of its own is the icon of <name>. Found icons are cached and draw the
/// variant in use when painted. Unknown names, and every name without a Qt GUI application, give a null icon.
/// Lookups run on the user-interface thread.
/// Without a Qt GUI application no pixmap can exist at all: pixmap requests are then dropped, and LocalPixmapResource
/// throws. A name that starts with "r:<degrees>+" is the rest of the name turned by that many degrees clockwise.
class QTIconManager
{
  public:
    QTIconManager() = delete;

    /// The icon theme in use; the first built-in theme until one is picked.
    static Resource<IconTheme> s_icon_theme;
    /// The built-in icon themes.
    [[nodiscard]] static Buffer<IconTheme> iconThemes();
    /// Makes the theme the one in use (listeners told only on a change); shown icons are drawn again.
    static void SetLightingTheme(IconTheme const& theme);
    /// Whether icons are drawn in their dark variant now (the icon theme's pick, else the colour theme's);
    /// makes the icon theme's icons follow it. User-interface thread.
    static bool UseCurrentIconVariant();

    /// Adds a resolver, asked after those added before; not owned (it lives until the process ends).
    static void AddResolver(PixmapResolver* resolver);
    /// The icon of the name, looked up now. User-interface thread.
    [[nodiscard]] static QIcon GetIconResourceBlocking(String const& name, QIcon::Mode mode = QIcon::Normal);
    /// The settings of the icon theme in use, untinted.
    [[nodiscard]] static IconThemeSettings EffectiveIconTheme();
    /// The icon of the name drawn with the settings: tinted when they follow colours (cached by name,
    /// identifying text and mode), else the plain icon. User-interface thread.
    [[nodiscard]] static QIcon GetIconResourceBlocking(String const& name, IconThemeSettings const& settings,
                                                       QIcon::Mode mode = QIcon::Normal);
    /// As above, looked up on the user-interface thread and handed to the callback there, later.
    static void GetIconResource(String const& name, IconThemeSettings const& settings, QIcon::Mode mode,
                                std::function<void(QIcon const&)> callback);
    /// The picture tinted with the settings' colours (see IconThemeSettings), alpha kept.
    [[nodiscard]] static QImage TintImage(QImage const& image, IconThemeSettings const& settings);
    /// The picture cut to its non-transparent pixels plus the margin on each side (within the picture);
    /// an all-transparent picture comes back unchanged. With square set the cut is widened to a square
    /// where the picture allows.
    [[nodiscard]] static QImage AutoCrop(QImage const& image, int margin, bool square);
    /// Looks the icon up on the user-interface thread and hands it to the callback there, later.
    static void GetIconResource(String const& name, std::function<void(QIcon const&)> callback,
                                QIcon::Mode mode = QIcon::Normal);
    /// As GetIconResource, for a pixmap of the size (an invalid size: the picture's own size); the callback is not
    /// called without a GUI application.
    static void GetPixmapResource(String const& name, QSize size, std::function<void(QPixmap const&)> callback,
                                  QIcon::Mode mode = QIcon::Normal);
    /// The pixmap of a name among the program's own icon files only (no resolver). User-interface thread;
    /// throws Exception "Pixmaps need a graphical application" without a Qt GUI application.
    [[nodiscard]] static QPixmap LocalPixmapResource(String const& name, QSize size);
    /// Makes the icon of the name the application's window icon; false when there is none.
    static bool SetWindowIcon(String const& name);
    /// Sets the named icon as the window icon of one widget; false (and nothing set) when the name has no picture.
    static bool SetWindowIcon(String const& name, QWidget* widget);
};
} // namespace KALTO
