#pragma once
#include "Base/Text/StringStream.h"

namespace KALTO
{
class ACIColor;
class HSBColor;
class HSLColor;
class LABColor;
class RGBColor;
class String;
class XYZColor;

/// "r,g,b,a" as unsigned numbers. Reading takes up to four numbers, each followed by everything up to and
/// including the next ','; a missing or unreadable number gives 255 ("10,20,30" is opaque, "" is white).
template <> class StringStream<RGBColor>
{
  public:
    static void toString(RGBColor const& value, String& text);
    static void fromString(String const& text, RGBColor& value);
    static char const* getValidRegex();
};

/// The colour index as an unsigned 8-bit number.
template <> class StringStream<ACIColor>
{
  public:
    static void toString(ACIColor const& value, String& text);
    static void fromString(String const& text, ACIColor& value);
    static char const* getValidRegex();
};

/// The four components as float text joined by ','. Reading takes up to four numbers the same way as the
/// RGBColor form; a missing or unreadable one is NaN.
template <> class StringStream<XYZColor>
{
  public:
    static void toString(XYZColor const& value, String& text);
    static void fromString(String const& text, XYZColor& value);
    static char const* getValidRegex();
};

template <> class StringStream<LABColor>
{
  public:
    static void toString(LABColor const& value, String& text);
    static void fromString(String const& text, LABColor& value);
    static char const* getValidRegex();
};

/// The hue's count of units ("-2147483648" for no hue), then the three 8-bit components, joined by ','.
/// Reading splits at ','; the hue is read as Angle<int> text and the components as unsigned 8-bit numbers.
/// A missing piece reads as empty text: the invalid angle, or 255.
template <> class StringStream<HSBColor>
{
  public:
    static void toString(HSBColor const& value, String& text);
    static void fromString(String const& text, HSBColor& value);
    static char const* getValidRegex();
};

template <> class StringStream<HSLColor>
{
  public:
    static void toString(HSLColor const& value, String& text);
    static void fromString(String const& text, HSLColor& value);
    static char const* getValidRegex();
};
} // namespace KALTO
