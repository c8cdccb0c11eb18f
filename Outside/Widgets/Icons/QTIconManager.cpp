/*
 * Turns a name into an icon by asking FromResolvers, LocalIcon and ThemeIcon in turn until one
 * gives a non-null icon. The last two keep what they find in a cache shared through State(), while
 * resolvers are asked again at each lookup. The callback versions post that same blocking lookup
 * through QTTools::postToThread. Theme icons, and file icons that have a dark twin, are wrapped in
 * a VariantIconEngine, which calls back into UseCurrentIconVariant when it draws. A change of
 * theme therefore needs a repaint but no clearing of the cache.
 */
#include "Outside/Widgets/Icons/QTIconManager.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Settings/LocalResourceResolver.h"
#include "Outside/Widgets/Icons/PixmapResolver.h"
#include "Outside/Widgets/Icons/ThemeIconResolver.h"
#include "Outside/Widgets/Icons/VariantIconEngine.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTransform>
#include <QWidget>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace KALTO
{
namespace
{
struct IconState
{
    // Guards both members below. It is not recursive, so it must not be held while calling code
    // that may come back to the manager.
    std::mutex lock;
    std::vector<PixmapResolver*> resolvers;
    // Holds non-null icons only, under the plain name for file icons and under "theme:" plus the
    // name for theme icons.
    std::map<std::string, QIcon> cache;
};

// Built at the first call, so a resolver can be added even while other static objects are still
// being initialised.
IconState& State()
{
    static IconState state;
    return state;
}

// False as well before any application object exists, since qobject_cast of null gives null.
bool HasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// An empty result means there is no such file; LocalIconFile then goes on to its next candidate.
QString ExistingFile(String const& relative)
{
    File const file = LocalResourceResolver::LocalFile(relative);
    return file.getPath().isEmpty() ? QString() : StringStream<QString>::fromString(file.getPath());
}

/// The program's own picture of the name: "Images/..." as named, else the icon file of the rest (without its
/// picture extension: "Images/compass.png" is drawn from "Icons/compass.svg" when there is no such picture);
/// any other name the icon file "Icons/<folder><name>.svg" or ".png", the name cut at "+". The folder is "dark/"
/// for the dark variant, empty for the light one.
QString LocalIconFile(String const& name, char const* folder = "")
{
    std::string const icons = std::string("Icons/") + folder;
    std::string base(name.c_str(), name.size());
    if (name.beginsWith(String("Images/"), false))
    {
        // Skipped for the dark folder: the picture as named has no dark version, and returning it
        // here would pass it off as one.
        if (*folder == 0)
            if (QString const file = ExistingFile(name); !file.isEmpty())
                return file;
        base.erase(0, std::strlen("Images/"));
        for (char const* extension : {".svg", ".png", ".jpg"})
        {
            std::size_t const length = std::strlen(extension);
            if (base.size() > length && base.compare(base.size() - length, length, extension) == 0)
            {
                base.resize(base.size() - length);
                break;
            }
        }
        // A dot that is still left means another kind of file: "Images/a.gif" stops here instead
        // of probing "Icons/a.gif.svg".
        if (base.find('.') != std::string::npos)
            return QString();
    }
    else
    {
        // A name with its picture's extension ("kalto_full.png") is the icon file of that name.
        for (char const* extension : {".svg", ".png", ".jpg"})
        {
            if (!name.endsWith(String(extension), true))
                continue;
            if (QString const file = ExistingFile(String((icons + base).c_str())); !file.isEmpty())
                return file;
        }
    }
    std::size_t const plus = base.find('+');
    if (plus != std::string::npos)
        base.resize(plus);
    // A name such as "+big" is empty after the cut; without this the search would look for
    // "Icons/.svg".
    if (base.empty())
        return QString();
    for (char const* extension : {".svg", ".png"})
        if (QString const file = ExistingFile(String((icons + base + extension).c_str())); !file.isEmpty())
            return file;
    return QString();
}

/// The icon's pixmap of the size; an invalid size asks for the icon's own (largest) size, or 256 pixels at most
/// for a drawing without one.
QPixmap PixmapOf(QIcon const& icon, QSize size, QIcon::Mode mode)
{
    if (icon.isNull())
        return QPixmap();
    // QSize() is invalid, but QSize(0, 0) counts as valid and is passed on as it is.
    if (!size.isValid())
    {
        // actualSize stays within 256 x 256, so the loop then looks for a larger picture by area:
        // with 512 x 512 available, 262144 beats 65536 and that size is taken.
        size = icon.actualSize(QSize(256, 256), mode);
        for (QSize const& available : icon.availableSizes())
            if (available.width() * available.height() > size.width() * size.height())
                size = available;
    }
    return icon.pixmap(size, mode);
}

QIcon FromResolvers(String const& name, QIcon::Mode mode)
{
    // Works on a copy of the list, so that the lock is free while resolvers run; one that looks up
    // another icon through the manager would otherwise deadlock.
    std::vector<PixmapResolver*> resolvers;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        resolvers = State().resolvers;
    }
    for (PixmapResolver* resolver : resolvers)
    {
        if (!resolver->canPotentiallyResolve(name))
            continue;
        Dictionary<String, QPixmap> pixmaps;
        if (!resolver->resolve(name, mode, QSize(), pixmaps))
            continue;
        // A resolver that reports success without a usable pixmap under this exact name is passed
        // over, and the next one is asked.
        auto found = pixmaps.find(name);
        if (found != pixmaps.end() && !found->second.isNull())
            return QIcon(found->second);
    }
    return QIcon();
}

QIcon Cached(std::string const& key)
{
    std::lock_guard<std::mutex> guard(State().lock);
    auto found = State().cache.find(key);
    return found == State().cache.end() ? QIcon() : found->second;
}

// A null icon is not stored, so an unknown name is searched for again next time. emplace keeps the
// entry already there if the key exists.
QIcon Cache(std::string const& key, QIcon icon)
{
    if (icon.isNull())
        return icon;
    std::lock_guard<std::mutex> guard(State().lock);
    State().cache.emplace(key, icon);
    return icon;
}

QIcon LocalIcon(String const& name)
{
    std::string const key(name.c_str(), name.size());
    if (QIcon icon = Cached(key); !icon.isNull())
        return icon;
    QString const path = StringStream<QString>::fromString(name);
    QIcon icon;
    // A resource path as given, else the program's icon file (with its dark variant when there is one).
    if (!path.isEmpty() && (path.startsWith(QLatin1String(":/")) || QFileInfo(path).isAbsolute()) &&
        QFileInfo::exists(path))
        icon = QIcon(path);
    else if (QString const file = LocalIconFile(name); !file.isEmpty())
    {
        QString const dark = LocalIconFile(name, "dark/");
        icon = dark.isEmpty() ? QIcon(file) : QIcon(new VariantIconEngine(QIcon(file), QIcon(dark)));
    }
    return Cache(key, icon);
}

QIcon ThemeIcon(String const& name)
{
    // The prefix keeps theme icons out of LocalIcon's entries, so LocalPixmapResource does not get
    // one from the cache.
    std::string const key = std::string("theme:") + std::string(name.c_str(), name.size());
    if (QIcon icon = Cached(key); !icon.isNull())
        return icon;
    // Must come before the lookup, because it sets the theme name and search paths that
    // QIcon::fromTheme depends on.
    QTIconManager::UseCurrentIconVariant();
    QIcon const theme = ThemeIconResolver::Icon(name);
    // Wrapped so that the theme follows the variant when the icon is painted.
    return Cache(key, theme.isNull() ? QIcon() : QIcon(new VariantIconEngine(theme, theme)));
}
} // namespace

// Null is dropped here, which lets FromResolvers call through the list unchecked. A resolver added
// twice is asked twice.
void QTIconManager::AddResolver(PixmapResolver* resolver)
{
    if (resolver == nullptr)
        return;
    std::lock_guard<std::mutex> guard(State().lock);
    State().resolvers.push_back(resolver);
}

Resource<IconTheme> QTIconManager::s_icon_theme(QTIconManager::iconThemes()[0]);

// The first entry is the starting value of s_icon_theme, so the order matters. Light and dark are
// copies of the standard theme and differ from it in name and variant.
Buffer<IconTheme> QTIconManager::iconThemes()
{
    IconTheme standard;
    standard.name = TranslatedString("standard_icon_theme", "Standard");
    standard.icon = String("icon_theme");
    standard.color = RGBColor(42, 130, 218);
    IconTheme light = standard;
    light.name = TranslatedString("light_icon_theme", "Light");
    light.variant = e_light_icons;
    IconTheme dark = standard;
    dark.name = TranslatedString("dark_icon_theme", "Dark");
    dark.variant = e_dark_icons;
    return Buffer<IconTheme>{standard, light, dark};
}

void QTIconManager::SetLightingTheme(IconTheme const& theme)
{
    // Compared before set(), after which the two would be equal.
    bool const changed = !(s_icon_theme.get() == theme);
    s_icon_theme.set(theme);
    if (!changed || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    // Icons draw the variant in use when painted: paint them again.
    UseCurrentIconVariant();
    for (QWidget* const window : QApplication::topLevelWidgets())
        window->update();
}

bool QTIconManager::UseCurrentIconVariant()
{
    bool dark = false;
    switch (s_icon_theme.get().variant)
    {
    case e_light_icons:
        break;
    case e_dark_icons:
        dark = true;
        break;
    default:
        // The colour theme is known only through the widget style, which needs a QApplication;
        // without one, or without a global style, the answer stays light.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
            if (KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle())
                dark = style->lightingTheme() == e_dark_theme;
        break;
    }
    if (HasGuiApplication())
        ThemeIconResolver::UseVariant(dark);
    return dark;
}

QIcon QTIconManager::GetIconResourceBlocking(String const& name, QIcon::Mode mode)
{
    if (!HasGuiApplication() || name.isEmpty())
        return QIcon();
    // "r:<degrees>+<name>": the named icon, turned.
    if (name.size() > 2 && name[0] == 'r' && name[1] == ':')
    {
        // For "r:90+compass" the plus is at index 4, the number is read from index 2 and the name
        // starts at index 5. Without a plus the text is looked up as an ordinary name.
        std::string const text(name.c_str(), name.size());
        std::size_t const plus = text.find('+');
        if (plus != std::string::npos)
        {
            char const* end = nullptr;
            double const degrees = StringStream<double>::Parse(text.c_str() + 2, &end, 0.0);
            QIcon const plain = GetIconResourceBlocking(String(text.substr(plus + 1).c_str()), mode);
            // Unless the number ends exactly at the plus, the icon is returned unturned.
            if (plain.isNull() || end != text.c_str() + plus)
                return plain;
            QIcon turned;
            QTransform rotation;
            rotation.rotate(degrees);
            // Each side is drawn and turned separately. The turned pixmap grows to hold its
            // corners: 16 x 16 at 45 degrees becomes about 23 x 23.
            for (int const side : {16, 24, 32, 48, 64})
            {
                QPixmap const pixmap = plain.pixmap(QSize(side, side), mode);
                if (!pixmap.isNull())
                    turned.addPixmap(pixmap.transformed(rotation, Qt::SmoothTransformation), mode);
            }
            return turned;
        }
    }
    // Resolvers come first, so they can replace one of the program's own icons.
    QIcon icon = FromResolvers(name, mode);
    if (icon.isNull())
        icon = LocalIcon(name);
    if (icon.isNull())
        icon = ThemeIcon(name);
    // An alternate look ("settings_1") without an icon of its own is the plain one.
    if (icon.isNull() && name.endsWith(String("_1"), true) && name.size() > 2)
        icon = GetIconResourceBlocking(String(std::string(name.c_str(), name.size() - 2).c_str()), mode);
    return icon;
}

void QTIconManager::GetIconResource(String const& name, std::function<void(QIcon const&)> callback, QIcon::Mode mode)
{
    // Calling an empty std::function would throw later, inside the posted task, so it is refused
    // here.
    if (!callback)
        return;
    QTTools::postToThread([name, callback = std::move(callback), mode]
                          { callback(GetIconResourceBlocking(name, mode)); });
}

void QTIconManager::GetPixmapResource(String const& name, QSize size, std::function<void(QPixmap const&)> callback,
                                      QIcon::Mode mode)
{
    if (!callback)
        return;
    QTTools::postToThread(
        [name, size, callback = std::move(callback), mode]
        {
            // No pixmap, not even a null one, may exist without a GUI application.
            if (!HasGuiApplication())
                return;
            callback(PixmapOf(GetIconResourceBlocking(name, mode), size, mode));
        });
}

QPixmap QTIconManager::LocalPixmapResource(String const& name, QSize size)
{
    // Checked before the empty name, because even the null pixmap returned for that needs the
    // application.
    if (!HasGuiApplication())
        throw Exception("Pixmaps need a graphical application");
    if (name.isEmpty())
        return QPixmap();
    return PixmapOf(LocalIcon(name), size, QIcon::Normal);
}

// On false the previous window icon stays in place.
bool QTIconManager::SetWindowIcon(String const& name)
{
    QIcon const icon = GetIconResourceBlocking(name);
    if (icon.isNull())
        return false;
    QGuiApplication::setWindowIcon(icon);
    return true;
}

bool QTIconManager::SetWindowIcon(String const& name, QWidget* widget)
{
    if (widget == nullptr)
        return false;
    QIcon const icon = GetIconResourceBlocking(name);
    if (icon.isNull())
        return false;
    widget->setWindowIcon(icon);
    return true;
}
} // namespace KALTO
