#include "Outside/Widgets/Icons/QTIconManager.h"

#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Settings/LocalResourceResolver.h"
#include "Outside/Widgets/Icons/PixmapResolver.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTransform>
#include <QWidget>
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
    std::mutex lock;
    std::vector<PixmapResolver*> resolvers;
    std::map<std::string, QIcon> cache;
};

IconState& State()
{
    static IconState state;
    return state;
}

bool HasGuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

/// The program's own picture of the name: "Images/..." as named, else the icon file "Icons/<name>.svg" or
/// ".png", the name cut at "+".
QString LocalIconFile(String const& name)
{
    if (name.beginsWith(String("Images/"), false))
    {
        File const file = LocalResourceResolver::LocalFile(name);
        return file.getPath().isEmpty() ? QString() : StringStream<QString>::fromString(file.getPath());
    }
    // A name with its picture's extension ("kalto_full.png") is the icon file of that name.
    for (char const* extension : {".svg", ".png", ".jpg"})
    {
        if (!name.endsWith(String(extension), true))
            continue;
        File const file = LocalResourceResolver::LocalFile(String("Icons/") + name);
        if (!file.getPath().isEmpty())
            return StringStream<QString>::fromString(file.getPath());
    }
    std::string base(name.c_str(), name.size());
    std::size_t const plus = base.find('+');
    if (plus != std::string::npos)
        base.resize(plus);
    if (base.empty())
        return QString();
    for (char const* extension : {".svg", ".png"})
    {
        File const file = LocalResourceResolver::LocalFile(String(("Icons/" + base + extension).c_str()));
        if (!file.getPath().isEmpty())
            return StringStream<QString>::fromString(file.getPath());
    }
    return QString();
}

/// The icon's pixmap of the size; an invalid size asks for the icon's own (largest) size, or 256 pixels at most
/// for a drawing without one.
QPixmap PixmapOf(QIcon const& icon, QSize size, QIcon::Mode mode)
{
    if (icon.isNull())
        return QPixmap();
    if (!size.isValid())
    {
        size = icon.actualSize(QSize(256, 256), mode);
        for (QSize const& available : icon.availableSizes())
            if (available.width() * available.height() > size.width() * size.height())
                size = available;
    }
    return icon.pixmap(size, mode);
}

QIcon FromResolvers(String const& name, QIcon::Mode mode)
{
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
        auto found = pixmaps.find(name);
        if (found != pixmaps.end() && !found->second.isNull())
            return QIcon(found->second);
    }
    return QIcon();
}

QIcon LocalIcon(String const& name)
{
    std::string const key(name.c_str(), name.size());
    {
        std::lock_guard<std::mutex> guard(State().lock);
        auto found = State().cache.find(key);
        if (found != State().cache.end())
            return found->second;
    }
    QString const path = StringStream<QString>::fromString(name);
    QIcon icon;
    // A resource path as given, else the program's icon file.
    if (!path.isEmpty() && (path.startsWith(QLatin1String(":/")) || QFileInfo(path).isAbsolute()) &&
        QFileInfo::exists(path))
        icon = QIcon(path);
    else if (QString const file = LocalIconFile(name); !file.isEmpty())
        icon = QIcon(file);
    if (icon.isNull())
        return icon;
    std::lock_guard<std::mutex> guard(State().lock);
    State().cache.emplace(key, icon);
    return icon;
}
} // namespace

void QTIconManager::AddResolver(PixmapResolver* resolver)
{
    if (resolver == nullptr)
        return;
    std::lock_guard<std::mutex> guard(State().lock);
    State().resolvers.push_back(resolver);
}

Resource<IconTheme> QTIconManager::s_icon_theme(QTIconManager::iconThemes()[0]);

Buffer<IconTheme> QTIconManager::iconThemes()
{
    IconTheme standard;
    standard.name = TranslatedString("standard_icon_theme", "Standard");
    standard.icon = String("icon_theme");
    standard.color = RGBColor(42, 130, 218);
    return Buffer<IconTheme>{standard};
}

void QTIconManager::SetLightingTheme(IconTheme const& theme)
{
    s_icon_theme.set(theme);
}

QIcon QTIconManager::GetIconResourceBlocking(String const& name, QIcon::Mode mode)
{
    if (!HasGuiApplication() || name.isEmpty())
        return QIcon();
    // "r:<degrees>+<name>": the named icon, turned.
    if (name.size() > 2 && name[0] == 'r' && name[1] == ':')
    {
        std::string const text(name.c_str(), name.size());
        std::size_t const plus = text.find('+');
        if (plus != std::string::npos)
        {
            char const* end = nullptr;
            double const degrees = StringStream<double>::Parse(text.c_str() + 2, &end, 0.0);
            QIcon const plain = GetIconResourceBlocking(String(text.substr(plus + 1).c_str()), mode);
            if (plain.isNull() || end != text.c_str() + plus)
                return plain;
            QIcon turned;
            QTransform rotation;
            rotation.rotate(degrees);
            for (int const side : {16, 24, 32, 48, 64})
            {
                QPixmap const pixmap = plain.pixmap(QSize(side, side), mode);
                if (!pixmap.isNull())
                    turned.addPixmap(pixmap.transformed(rotation, Qt::SmoothTransformation), mode);
            }
            return turned;
        }
    }
    QIcon icon = FromResolvers(name, mode);
    if (!icon.isNull())
        return icon;
    return LocalIcon(name);
}

void QTIconManager::GetIconResource(String const& name, std::function<void(QIcon const&)> callback, QIcon::Mode mode)
{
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
    if (!HasGuiApplication())
        throw Exception("Pixmaps need a graphical application");
    if (name.isEmpty())
        return QPixmap();
    return PixmapOf(LocalIcon(name), size, QIcon::Normal);
}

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
