/*
 * Maps the program's icon names to names in the Breeze icon themes and gets the icons through Qt's
 * theme support. Icon() translates a name by a search through one constant table and asks
 * QIcon::fromTheme for the result. Which theme that draws from is set by UseVariant, which changes
 * Qt's process-wide theme name, fallback name and search paths. UseVariant therefore has to run
 * before the first Icon() call, as QTIconManager does, and again whenever the choice between light
 * and dark may have changed.
 */
#include "Outside/Widgets/Icons/ThemeIconResolver.h"

#include <QDir>
#include <QStringList>
#include <array>
#include <cstring>
#include <string_view>

namespace KALTO
{
namespace
{
// One row of the table. Both texts are string literals, so the rows own nothing and the table can
// be built at compile time.
struct ThemeEntry
{
    // Compared as a whole and with case, folder and extension included: "Images/video.png" is
    // found, "video" is not.
    char const* name;
    // Several rows may share one theme name, as "orbit" and "orient" do, so the table cannot be
    // read backwards to get a single program name.
    char const* theme_name;
};

// Program icon name -> icon name in the freedesktop theme. The program's own marks (viewport layouts, the
// touch/desktop switch, view directions, screen sides) are drawn for the program under Resources/Icons instead.
constexpr std::array c_theme_names{
    // Files and the main commands.
    ThemeEntry{"new", "document-new"},
    ThemeEntry{"open", "document-open"},
    ThemeEntry{"open_ascii", "document-import"},
    ThemeEntry{"save_ascii", "document-save-as"},
    ThemeEntry{"open_project_folder", "folder-open"},
    ThemeEntry{"save", "document-save"},
    ThemeEntry{"save_as", "document-save-as"},
    ThemeEntry{"export", "document-export"},
    ThemeEntry{"undo", "edit-undo"},
    ThemeEntry{"redo", "edit-redo"},
    ThemeEntry{"settings", "configure"},
    ThemeEntry{"camera_settings", "configure"},
    ThemeEntry{"information", "help-about"},
    ThemeEntry{"exit", "application-exit"},
    ThemeEntry{"lightning", "run-build"},
    ThemeEntry{"log", "view-list-text"},
    ThemeEntry{"icon_theme", "preferences-desktop-icons"},
    ThemeEntry{"wifi", "network-wireless"},
    // Dialog buttons and steps.
    ThemeEntry{"check", "dialog-ok-apply"},
    ThemeEntry{"close_highlight", "window-close"},
    ThemeEntry{"left_arrow", "go-previous"},
    ThemeEntry{"right_arrow", "go-next"},
    ThemeEntry{"plus", "list-add"},
    ThemeEntry{"refresh", "view-refresh"},
    ThemeEntry{"dock_menu", "application-menu"},
    ThemeEntry{"open_popup", "window-new"},
    ThemeEntry{"insert_column", "edit-table-insert-column-right"},
    ThemeEntry{"visual_studio", "applications-development"},
    // Views, cameras and the mouse editor.
    ThemeEntry{"zoom", "zoom-fit-best"},
    ThemeEntry{"zoom_in", "zoom-in"},
    ThemeEntry{"zoom_out", "zoom-out"},
    ThemeEntry{"grid", "view-grid"},
    ThemeEntry{"paint_brush", "draw-brush"},
    ThemeEntry{"edit_properties", "document-properties"},
    ThemeEntry{"broken_chain", "remove-link"},
    ThemeEntry{"lock", "object-locked"},
    ThemeEntry{"resize", "view-fullscreen"},
    ThemeEntry{"compass", "compass"},
    ThemeEntry{"orbit", "transform-rotate"},
    ThemeEntry{"orient", "transform-rotate"},
    ThemeEntry{"plane", "transform-browse"},
    ThemeEntry{"search", "zoom-select"},
    ThemeEntry{"pin", "pin"},
    ThemeEntry{"rotateXY", "object-rotate-right"},
    ThemeEntry{"move", "transform-move"},
    ThemeEntry{"visible", "view-visible"},
    ThemeEntry{"group_objects", "object-group"},
    ThemeEntry{"split", "split"},
    ThemeEntry{"film", "media-record"},
    ThemeEntry{"pause", "media-playback-pause"},
    ThemeEntry{"invert_a", "invertimage"},
    ThemeEntry{"invert_b", "contrast"},
    ThemeEntry{"point_light_on", "flashlight-on"},
    ThemeEntry{"point_light_off", "flashlight-off"},
    ThemeEntry{"add_camera", "camera-web"},
    ThemeEntry{"Images/video.png", "camera-video"},
    ThemeEntry{"Images/video_error.png", "camera-off"},
    // Measurements and geo-referencing.
    ThemeEntry{"measure_angle", "measure"},
    ThemeEntry{"cross_sections", "edit-cut"},
    ThemeEntry{"text", "draw-text"},
    ThemeEntry{"convert", "convert"},
    // Snaps.
    ThemeEntry{"cross_hair", "crosshairs"},
    ThemeEntry{"Images/point", "snap-node"},
    ThemeEntry{"Images/edge", "snap-nodes-path"},
    ThemeEntry{"Images/endpoint", "snap-nodes-cusp"},
    ThemeEntry{"Images/midpoint", "snap-nodes-midpoint"},
    // Modules and formats.
    ThemeEntry{"Images/zlib_logo", "application-x-archive"},
    // Build actions.
    ThemeEntry{"edit_tree", "view-list-tree"},
    ThemeEntry{"download", "download"},
    ThemeEntry{"rename", "edit-rename"},
    ThemeEntry{"laptop", "computer-laptop"},
    ThemeEntry{"play", "media-playback-start"},
    ThemeEntry{"stop", "process-stop"},
    ThemeEntry{"list", "view-list-details"},
    ThemeEntry{"layers", "dialog-layers"},
    ThemeEntry{"stamp", "edit-clone"},
    ThemeEntry{"copy", "edit-copy"},
    ThemeEntry{"delete", "edit-delete"},
    ThemeEntry{"ungroup", "object-ungroup"},
    ThemeEntry{"save_zip", "archive-insert"},
    ThemeEntry{"edit_image", "edit-image"},
    ThemeEntry{"new_window", "window-new"},
    ThemeEntry{"bold", "format-text-bold"},
    ThemeEntry{"sound", "audio-volume-high"},
    ThemeEntry{"Images/qt_logo", "applications-development"},
    // The model file options: import and export windows, normals and triangle winding.
    ThemeEntry{"import_to_window", "document-import"},
    ThemeEntry{"export_to_window", "document-export"},
    ThemeEntry{"Images/no_normal.png", "draw-triangle"},
    ThemeEntry{"Images/flat_normal.png", "draw-cuboid"},
    ThemeEntry{"Images/smooth_normal.png", "format-node-smooth"},
    ThemeEntry{"Images/no_winding.png", "draw-circle"},
    ThemeEntry{"Images/clockwise_winding.png", "object-rotate-right"},
    ThemeEntry{"Images/counterclockwise_winding.png", "object-rotate-left"},
    ThemeEntry{"expand_2", "expand"},
    ThemeEntry{"invert_c", "color-mode-invert-image"},
    ThemeEntry{"filled", "fill-color"},
    ThemeEntry{"wireframe", "draw-polygon"},
    ThemeEntry{"smooth_mesh", "node-type-auto-smooth"},
    ThemeEntry{"filter", "view-filter"},
    ThemeEntry{"fill_holes_inactive", "color-fill"},
    ThemeEntry{"fill_holes_active", "format-fill-color"},
    // Draw tools and their steps.
    ThemeEntry{"points", "snap-nodes-cusp"},
    ThemeEntry{"line", "draw-line"},
    ThemeEntry{"polyline", "draw-polyline"},
    ThemeEntry{"triangle", "draw-triangle"},
    ThemeEntry{"curve", "draw-bezier-curves"},
    ThemeEntry{"circle", "draw-circle"},
    ThemeEntry{"oval", "draw-ellipse"},
    ThemeEntry{"square", "draw-square-inverted-corners"},
    ThemeEntry{"cube", "draw-cuboid"},
    ThemeEntry{"sphere", "globe"},
    ThemeEntry{"cylinder", "server-database"},
    ThemeEntry{"cone", "draw-triangle3"},
    ThemeEntry{"polygon", "draw-polygon"},
    ThemeEntry{"rectangle", "draw-rectangle"},
    ThemeEntry{"center", "snap-nodes-center"},
    ThemeEntry{"edge", "draw-line"},
    ThemeEntry{"corner", "snap-bounding-box-corners"},
    ThemeEntry{"axis", "draw-arrow-up"},
    // Model edit commands, selection and masks.
    ThemeEntry{"constrained_resize", "transform-scale"},
    ThemeEntry{"merge_horizontal", "distribute-horizontal-equal"},
    ThemeEntry{"flip_horizontal", "object-flip-horizontal"},
    ThemeEntry{"flip_vertical", "object-flip-vertical"},
    ThemeEntry{"eraser", "draw-eraser"},
    ThemeEntry{"add_mask", "edit-select-lasso"},
    ThemeEntry{"inside_polygon", "edit-select-all"},
    ThemeEntry{"outside_polygon", "edit-select-invert"},
    ThemeEntry{"highlight", "draw-highlight"},
};

/// Where Debian installs icon themes; searched first, whatever the platform's own search paths are.
constexpr char const* c_installed_themes = "/usr/share/icons";

// Cuts the name at its first "+", so "save+big" becomes "save". The view borrows the characters of
// the name and must not outlive it.
std::string_view BaseName(String const& name)
{
    std::string_view const text(name.c_str(), name.size());
    // Without a plus, find gives npos and substr then returns the whole text.
    return text.substr(0, text.find('+'));
}
} // namespace

// Because of the cut in BaseName, "save+big" gives "document-save" just as "save" does, while
// "save_as" has a row of its own.
QString ThemeIconResolver::ThemeName(String const& name)
{
    std::string_view const base = BaseName(name);
    // A linear search in which the first match wins, so a second row with the same program name
    // would have no effect. Names must match exactly; "sav" does not find "save".
    for (ThemeEntry const& entry : c_theme_names)
        if (base == entry.name)
            return QString::fromLatin1(entry.theme_name);
    // Icon() takes the empty text as the sign that there is nothing to ask the theme for.
    return QString();
}

// The names come as they stand in the table, with "Images/" and extensions kept, so each can be
// passed to ThemeName or Icon unchanged.
std::vector<String> ThemeIconResolver::Names()
{
    std::vector<String> names;
    names.reserve(c_theme_names.size());
    for (ThemeEntry const& entry : c_theme_names)
        names.emplace_back(entry.name);
    return names;
}

// The result is used as a Qt theme name, which is the name of the theme's folder below a search
// path, so it has to match the installed folder exactly.
QString ThemeIconResolver::ThemeFolder(bool dark)
{
    return dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
}

// Runs at each paint of a VariantIconEngine, by way of QTIconManager::UseCurrentIconVariant, so a
// call that changes nothing has to stay cheap. The paths are set ahead of the theme names, since
// Qt finds a theme of that name through them.
void ThemeIconResolver::UseVariant(bool dark)
{
    // Once per run: icons are painted often, and nothing else changes the search paths.
    static bool const searched = []
    {
        // Removing the folder before putting it in front leaves it in the list once: A,
        // /usr/share/icons, B becomes /usr/share/icons, A, B. The other paths keep their order and
        // are still searched after it.
        QStringList paths = QIcon::themeSearchPaths();
        paths.removeAll(QLatin1String(c_installed_themes));
        paths.prepend(QLatin1String(c_installed_themes));
        QIcon::setThemeSearchPaths(paths);
        // The value itself has no meaning; initialising a static from it is what makes the block
        // run a single time.
        return true;
    }();
    (void)searched;
    // Theme icons already handed out follow the name at their next paint.
    QString const folder = ThemeFolder(dark);
    // Set only on a real change, so that repeated paints in the same variant leave Qt's theme
    // state alone.
    if (QIcon::themeName() != folder)
        QIcon::setThemeName(folder);
    // The fallback is the light theme for both variants: an icon that Breeze Dark lacks is taken
    // from Breeze instead of being missing.
    if (QIcon::fallbackThemeName() != ThemeFolder(false))
        QIcon::setFallbackThemeName(ThemeFolder(false));
}

// Looks in whatever theme is current at the call, so UseVariant must have run before; ThemeIcon in
// QTIconManager.cpp sees to that.
QIcon ThemeIconResolver::Icon(String const& name)
{
    QString const theme_name = ThemeName(name);
    // Names outside the table stop here and are not tried as theme names themselves, so a theme
    // icon that happens to share a program name is not picked up by accident.
    if (theme_name.isEmpty())
        return QIcon();
    QIcon icon = QIcon::fromTheme(theme_name);
    // A name that neither the theme nor its fallback has comes back as a default-made null icon,
    // which ThemeIcon then does not wrap or cache.
    return icon.isNull() ? QIcon() : icon;
}
} // namespace KALTO
