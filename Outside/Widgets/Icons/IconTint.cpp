// Tinted icons and picture cropping of the icon manager.
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QGuiApplication>
#include <algorithm>
#include <string>
#include <unordered_map>

namespace KALTO
{
namespace
{
// Tinted icons by name, identifying text and mode; user-interface thread only.
std::unordered_map<std::string, QIcon>& TintCache()
{
    // Made at first use and kept until the program ends. Nothing takes entries out, so new colours
    // under an identifying text already used would still give the old icons.
    static std::unordered_map<std::string, QIcon> cache;
    return cache;
}

QRgb MixTintColor(RGBColor const& from, RGBColor const& to, float t, int alpha)
{
    // Adding 0.5 before the cut to int rounds to nearest: halfway from 0 to 255 is 127.5, which
    // gives 128. With t from 0 to 1 the result stays within 0 to 255.
    auto const mix = [t](std::uint8_t a, std::uint8_t b)
    { return static_cast<int>(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t + 0.5f); };
    return qRgba(mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), alpha);
}
} // namespace

IconThemeSettings QTIconManager::EffectiveIconTheme()
{
    IconTheme const theme = s_icon_theme.get();
    IconThemeSettings settings;
    settings.theme_name = theme.name.translationID();
    settings.dark_variant = theme.variant == e_dark_icons;
    // The theme's colour is the middle tone between black and white. follow_colors keeps its
    // default of false, so these settings give plain icons until a caller turns it on.
    settings.colors = {theme.color, RGBColor(0, 0, 0), RGBColor(255, 255, 255)};
    return settings;
}

QImage QTIconManager::TintImage(QImage const& image, IconThemeSettings const& settings)
{
    // This format does not premultiply alpha, so lightness is that of the real colour even where a
    // pixel is half transparent. The image passed in is not changed.
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32);
    RGBColor const mid = settings.colors.size() > 0 ? settings.colors[0] : RGBColor(128, 128, 128);
    RGBColor const dark = settings.colors.size() > 1 ? settings.colors[1] : RGBColor(0, 0, 0);
    RGBColor const light = settings.colors.size() > 2 ? settings.colors[2] : RGBColor(255, 255, 255);
    for (int y = 0; y < tinted.height(); y++)
    {
        auto* const line = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); x++)
        {
            QRgb const pixel = line[x];
            int const alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            float const lightness = static_cast<float>(QColor::fromRgba(pixel).lightnessF());
            // Each half of the lightness range is stretched to 0 to 1: 0.25 lies halfway from dark
            // to mid, 0.75 halfway from mid to light. At 0.5 both halves meet at mid, so there is
            // no step.
            line[x] = lightness < 0.5f ? MixTintColor(dark, mid, lightness * 2.0f, alpha)
                                       : MixTintColor(mid, light, (lightness - 0.5f) * 2.0f, alpha);
        }
    }
    return tinted;
}

QIcon QTIconManager::GetIconResourceBlocking(String const& name, IconThemeSettings const& settings, QIcon::Mode mode)
{
    if (!settings.follow_colors)
        return GetIconResourceBlocking(name, mode);
    std::string key(name.c_str(), name.size());
    // The separator keeps different pairs from running into one key, such as "ab" with "c" and "a"
    // with "bc".
    key += '\x1f';
    key.append(settings.theme_name.c_str(), settings.theme_name.size());
    key += '\x1f';
    key += std::to_string(static_cast<int>(mode));
    auto& cache = TintCache();
    auto const found = cache.find(key);
    if (found != cache.end())
        return found->second;
    // A null icon is returned without being cached, so a later call tries again.
    QIcon const plain = GetIconResourceBlocking(name, mode);
    if (plain.isNull())
        return plain;
    // An icon that lists no sizes of its own is drawn at three common ones.
    QList<QSize> sizes = plain.availableSizes(mode);
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(32, 32), QSize(64, 64)};
    QIcon tinted;
    for (QSize const& size : sizes)
    {
        QPixmap const pixmap = plain.pixmap(size, mode);
        if (!pixmap.isNull())
            tinted.addPixmap(QPixmap::fromImage(TintImage(pixmap.toImage(), settings)), mode);
    }
    cache.emplace(std::move(key), tinted);
    return tinted;
}

void QTIconManager::GetIconResource(String const& name, IconThemeSettings const& settings, QIcon::Mode mode,
                                    std::function<void(QIcon const&)> callback)
{
    // Name and settings are captured by value, as the caller's may be gone when the posted call
    // runs.
    QTTools::postToThread(
        [name, settings, mode, callback = std::move(callback)]()
        {
            QIcon const icon = GetIconResourceBlocking(name, settings, mode);
            if (callback)
                callback(icon);
        },
        nullptr);
}

QImage QTIconManager::AutoCrop(QImage const& image, int margin, bool square)
{
    QImage const argb = image.convertToFormat(QImage::Format_ARGB32);
    // The bounds start inside out, so the first visible pixel sets all four; right still at -1
    // means that there was none, and the image is returned whole.
    int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
    for (int y = 0; y < argb.height(); y++)
    {
        auto const* const line = reinterpret_cast<QRgb const*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); x++)
            if (qAlpha(line[x]) != 0)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0)
        return image;
    margin = std::max(margin, 0);
    // Both corners are inside the QRect: columns 10 to 29 are 20 wide, and a margin of 2 makes
    // them 8 to 31.
    QRect area = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-margin, -margin, margin, margin);
    if (square)
    {
        int const side = std::max(area.width(), area.height());
        area = QRect(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    }
    // QImage::copy would fill any area outside the image with transparent pixels, so the area is
    // cut to the image first.
    return image.copy(area.intersected(image.rect()));
}
} // namespace KALTO
