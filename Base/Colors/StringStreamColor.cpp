/*
 * Converts colours to and from comma-separated text. RGB, XYZ and L*a*b* are read in place by one
 * scanner that fills four numbers and substitutes a missing value, while HSB and HSL split the
 * text first because their hue has its own text form. An ACI colour is a single number. Writers
 * append to the given text and do not clear it, so a colour can follow other output.
 */
#include "Base/Colors/StringStreamColor.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/HSBColor.h"
#include "Base/Colors/HSLColor.h"
#include "Base/Colors/LABColor.h"
#include "Base/Colors/RGBColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Math/Angle.h"
#include "Base/Text/String.h"
#include "Base/Text/StringSplitter.h"

#include <cstring>
#include <limits>

namespace KALTO
{
namespace
{
// Matches any text, since the readers replace what is missing instead of rejecting it.
char const* const AnyText = ".*";

// Past the next ',' from the given place, or at the end of the text.
char const* AfterComma(char const* place)
{
    char const* comma = std::strchr(place, ',');
    // Returning the terminator, not null, lets ReadFour see the end with a plain character test.
    return comma ? comma + 1 : place + std::strlen(place);
}

// Up to four numbers, each followed by everything up to and including the next ','; the numbers the text
// does not reach keep the missing value.
template <typename T, typename Read> void ReadFour(String const& text, T (&values)[4], T missing, Read read)
{
    char const* place = text.c_str();
    for (T& value : values)
    {
        // Once at the terminator, place no longer moves, so the remaining values are all filled in
        // here. Text after the fourth number is ignored.
        if (*place == '\0')
        {
            value = missing;
            continue;
        }
        char const* end = nullptr;
        value = read(place, &end);
        // Skips to the next ',' even when nothing was read, so one bad number does not shift the
        // others: "10,,30" gives 10, 255, 30, 255 as channels. If the parser leaves end null, the
        // search starts from the number's own place.
        place = AfterComma(end ? end : place);
    }
}

void ReadChannels(String const& text, unsigned char (&values)[4])
{
    ReadFour(text, values, static_cast<unsigned char>(255),
             [](char const* place, char const** end) { return StringStream<unsigned char>::Parse(place, end); });
}

void ReadFloats(String const& text, float (&values)[4])
{
    // NaN serves both as the value for numbers past the end and as the parser's fallback, so a
    // caller can tell an absent component from a real 0.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    ReadFour(text, values, nan,
             [nan](char const* place, char const** end) { return StringStream<float>::Parse(place, end, nan); });
}

void WriteFloats(float const (&values)[4], String& text)
{
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
            text.append(',');
        StringStream<float>::toString(values[i], text);
    }
}

void WriteHue(Angle<int> hue, unsigned char const (&components)[3], String& text)
{
    StringStream<Angle<int>>::toString(hue, text);
    // The components are appended as numbers and the ',' as a character, so their types matter
    // here.
    for (unsigned char component : components)
        text.append(',').append(component);
}

void ReadHue(String const& text, Angle<int>& hue, unsigned char (&components)[3])
{
    // The pieces are kept by position: 0 is the hue, 1 to 3 are the components, and further pieces
    // are ignored.
    Buffer<String> const pieces = StringSplitter::split(text, ',');
    String const empty;
    StringStream<Angle<int>>::fromString(pieces.size() > 0 ? pieces[0] : empty, hue);
    // The bound is checked per component, so "100,20" sets the first and leaves the other two to
    // the empty text.
    for (unsigned int i = 0; i < 3; ++i)
        components[i] = StringStream<unsigned char>::Parse((i + 1 < pieces.size() ? pieces[i + 1] : empty).c_str());
}
} // namespace

void StringStream<RGBColor>::toString(RGBColor const& value, String& text)
{
    text.append(value.r).append(',').append(value.g).append(',').append(value.b).append(',').append(value.a);
}

void StringStream<RGBColor>::fromString(String const& text, RGBColor& value)
{
    unsigned char channels[4];
    ReadChannels(text, channels);
    value.r = channels[0];
    value.g = channels[1];
    value.b = channels[2];
    value.a = channels[3];
}

char const* StringStream<RGBColor>::getValidRegex()
{
    return AnyText;
}

void StringStream<ACIColor>::toString(ACIColor const& value, String& text)
{
    text.append(value.index);
}

void StringStream<ACIColor>::fromString(String const& text, ACIColor& value)
{
    value.index = StringStream<unsigned char>::Parse(text.c_str());
}

char const* StringStream<ACIColor>::getValidRegex()
{
    // A lone index can use the number pattern, unlike the comma-separated forms.
    return StringStream<unsigned char>::getValidRegex();
}

void StringStream<XYZColor>::toString(XYZColor const& value, String& text)
{
    // The order must match the constructor arguments in fromString.
    WriteFloats({value.x, value.y, value.z, value.alpha}, text);
}

void StringStream<XYZColor>::fromString(String const& text, XYZColor& value)
{
    float v[4];
    ReadFloats(text, v);
    value = XYZColor(v[0], v[1], v[2], v[3]);
}

char const* StringStream<XYZColor>::getValidRegex()
{
    return AnyText;
}

void StringStream<LABColor>::toString(LABColor const& value, String& text)
{
    // The a written second is not the alpha, which has its own field and comes fourth.
    WriteFloats({value.l, value.a, value.b, value.alpha}, text);
}

void StringStream<LABColor>::fromString(String const& text, LABColor& value)
{
    float v[4];
    ReadFloats(text, v);
    value = LABColor(v[0], v[1], v[2], v[3]);
}

char const* StringStream<LABColor>::getValidRegex()
{
    return AnyText;
}

void StringStream<HSBColor>::toString(HSBColor const& value, String& text)
{
    WriteHue(value.hue, {value.saturation, value.brightness, value.alpha}, text);
}

void StringStream<HSBColor>::fromString(String const& text, HSBColor& value)
{
    // The hue is written straight into value, the components through c in the order toString uses.
    unsigned char c[3];
    ReadHue(text, value.hue, c);
    value.saturation = c[0];
    value.brightness = c[1];
    value.alpha = c[2];
}

char const* StringStream<HSBColor>::getValidRegex()
{
    return AnyText;
}

void StringStream<HSLColor>::toString(HSLColor const& value, String& text)
{
    WriteHue(value.hue, {value.saturation, value.lightness, value.alpha}, text);
}

void StringStream<HSLColor>::fromString(String const& text, HSLColor& value)
{
    unsigned char c[3];
    ReadHue(text, value.hue, c);
    value.saturation = c[0];
    value.lightness = c[1];
    value.alpha = c[2];
}

char const* StringStream<HSLColor>::getValidRegex()
{
    return AnyText;
}
} // namespace KALTO
