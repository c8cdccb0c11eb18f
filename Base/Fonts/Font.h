#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Relocatable.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"

#include <cstdint>
#include <limits>

namespace KALTO
{
/// The description of a font that text objects, labels, log message blocks and the font settings travel
/// with by value. Its text form (StringStream<Font>) is how it is stored and exchanged.
struct Font
{
    /// The colour that means "no colour of its own": red 255, green 255, blue 254, alpha 0.
    static constexpr RGBColor UnsetColor()
    {
        RGBColor color;
        color.r = 255;
        color.g = 255;
        color.b = 254;
        color.a = 0;
        return color;
    }

    /// Family name, the base of the font-file search.
    String family;
    /// The application font this font stands for; empty for a free-standing font.
    String application_font;
    double point_size = 0;
    /// When a text form lacks it, it is read as point_size times 1.39682539683.
    double pixel_size = std::numeric_limits<double>::quiet_NaN();
    /// NaN: unset (not written).
    double weight = std::numeric_limits<double>::quiet_NaN();
    /// NaN: unset (not written).
    double t_value = std::numeric_limits<double>::quiet_NaN();
    /// 0xFFFFFFFF: not written. Not part of equality.
    std::uint32_t q_value = 0;
    RGBColor color = UnsetColor();
    std::uint8_t a_value = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool overline = false;
    bool strikeout = false;
    /// The font file: a cache filled on first demand by getFile().
    mutable File file;

    Font() = default;
    Font(Font const&) = default;
    Font(Font&&) noexcept = default;
    Font& operator=(Font const&) = default;
    Font& operator=(Font&&) noexcept = default;
    ~Font() = default;

    /// All fields but application_font, q_value and file; sizes, weight and t value are equal when both are
    /// NaN.
    bool operator==(Font const& other) const;
    bool operator!=(Font const& other) const { return !(*this == other); }

    /// The font's file, searched on first demand (FontEngine::FindBestFitFontFile) and kept; an empty result
    /// is not kept. One Font object must not be asked from two threads at once.
    File getFile() const;

    /// Applies one ANSI select-graphic-rendition code: 0 and 10 reset to `base`, 1 and 2 set and clear bold, 3
    /// sets italic, 30-37, 40-47, 97 and 107 set the text colour. Returns whether the code is one of these.
    bool applyAnsiCode(std::uint32_t code, Font const& base);
};

KALTO_RELOCATABLE(Font);
} // namespace KALTO
