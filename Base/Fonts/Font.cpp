/*
 * Compares fonts field by field, finds a font's file on first demand and turns ANSI codes into
 * style and colour changes. Codes act one after another on the same object: 1 and then 31 leave it
 * bold and red. Code 0 or 10 copies the whole base back, its cached file included.
 */
#include "Base/Fonts/Font.h"

#include "Base/Fonts/FontEngine.h"

#include <cmath>

namespace KALTO
{
namespace
{
bool SameNumber(double a, double b)
{
    // NaN never equals itself, and a default Font holds NaN in pixel_size, weight and t_value;
    // without the second test it would differ from its own copy.
    return a == b || (std::isnan(a) && std::isnan(b));
}

RGBColor Opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    RGBColor color;
    color.r = r;
    color.g = g;
    color.b = b;
    color.a = 255;
    return color;
}
} // namespace

bool Font::operator==(Font const& other) const
{
    return SameNumber(point_size, other.point_size) && SameNumber(pixel_size, other.pixel_size) &&
           SameNumber(t_value, other.t_value) && SameNumber(weight, other.weight) && family == other.family &&
           bold == other.bold && italic == other.italic && overline == other.overline && strikeout == other.strikeout &&
           a_value == other.a_value && color == other.color && underline == other.underline;
}

File Font::getFile() const
{
    // An empty path marks a file not found yet, so a search without result runs again at the next
    // call.
    if (*file.c_str() == 0)
        file = FontEngine::FindBestFitFontFile(*this);
    return file;
}

bool Font::applyAnsiCode(std::uint32_t code, Font const& base)
{
    switch (code)
    {
    case 0:
    case 10:
        // The caller may pass the font itself as base; the reset then changes nothing.
        if (this != &base)
            *this = base;
        return true;
    case 1:
        bold = true;
        return true;
    case 2:
        bold = false;
        return true;
    case 3:
        italic = true;
        return true;
    case 30:
    case 40:
        color = Opaque(0, 0, 0);
        return true;
    case 31:
    case 41:
        color = Opaque(255, 0, 0);
        return true;
    case 32:
    case 42:
        color = Opaque(0, 255, 0);
        return true;
    case 33:
    case 43:
        color = Opaque(255, 255, 0);
        return true;
    case 34:
    case 44:
        color = Opaque(0, 0, 255);
        return true;
    case 35:
    case 45:
        color = Opaque(255, 0, 255);
        return true;
    case 36:
    case 46:
        color = Opaque(0, 255, 255);
        return true;
    case 37:
    case 47:
        color = Opaque(170, 170, 170);
        return true;
    case 97:
    case 107:
        color = Opaque(255, 255, 255);
        return true;
    default:
        return false;
    }
}
} // namespace KALTO
