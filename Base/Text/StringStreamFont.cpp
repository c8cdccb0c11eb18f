/*
 * Writes a font as comma-joined items that start with a key letter, and reads such text by
 * splitting it at the commas and switching on that letter. Reading changes the passed font item by
 * item, so whatever the text leaves out keeps its earlier value. File items go through the font
 * engine's check before they reach the font. Unless an application font ends the reading early,
 * the pixel size is settled after the last item.
 */
#include "Base/Text/StringStreamFont.h"

#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Fonts/Font.h"
#include "Base/Fonts/FontEngine.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStreamFile.h"

#include <cmath>

namespace KALTO
{
namespace
{
constexpr double PixelsPerPoint = 1.39682539683;

// Skips the key letter already matched by the caller, so the pointer is at worst on the closing
// zero. Text without a number gives NaN, which toString leaves out for weight and t_value.
double ReadNumber(String const& item)
{
    return StringStream<double>::Parse(item.c_str() + 1, nullptr, std::nan(""));
}

// Four channels, each read where the previous one's ',' ended; missing ones are 255.
RGBColor ReadColor(char const* text)
{
    std::uint8_t channels[4] = {255, 255, 255, 255};
    for (std::uint8_t& channel : channels)
    {
        if (*text == 0)
            break;
        // An empty or too large channel also gives 255, the reader's invalid value: "10,,300"
        // becomes 10, 255, 255, 255.
        channel = StringStream<unsigned char>::Parse(text);
        while (*text != 0 && *text != ',')
            ++text;
        if (*text == ',')
            ++text;
    }
    RGBColor color;
    color.r = channels[0];
    color.g = channels[1];
    color.b = channels[2];
    color.a = channels[3];
    return color;
}

// A file named by text is used only when the font engine accepts it; otherwise the font has no file and
// its file is searched for at first use.
void SetFileFromText(File const& file, Font& font)
{
    font.file = FontEngine::IsAcceptedFontFile(file) ? file : File();
}
} // namespace

void StringStream<Font>::toString(Font const& value, String& text)
{
    // Written first so that reading can stop at a known name; the items after it describe the font
    // when the name is unknown.
    if (!value.application_font.isEmpty())
    {
        text.append('A');
        text.append(value.application_font);
        text.append(',');
    }
    text.append('n');
    text.append(value.family);
    if (value.q_value != 0xFFFFFFFFu)
    {
        text.append(",q");
        text.append(value.q_value);
    }
    if (!(value.color == Font::UnsetColor()))
    {
        text.append(",c");
        text.append(value.color.r);
        text.append(',');
        text.append(value.color.g);
        text.append(',');
        text.append(value.color.b);
        text.append(',');
        text.append(value.color.a);
    }
    // Both arrays share one order, and the letters must match the cases in fromString. Reading can
    // set a flag but has no item that clears one.
    bool const flags[5] = {value.bold, value.italic, value.underline, value.overline, value.strikeout};
    char const letters[5] = {'b', 'i', 'u', 'o', 's'};
    for (int i = 0; i < 5; ++i)
    {
        if (flags[i])
        {
            text.append(',');
            text.append(letters[i]);
        }
    }
    if (!std::isnan(value.weight))
    {
        text.append(",w");
        StringStream<double>::toString(value.weight, text);
    }
    if (!std::isnan(value.t_value))
    {
        text.append(",t");
        StringStream<double>::toString(value.t_value, text);
    }
    text.append(",a");
    text.append(value.a_value);
    text.append(",p");
    StringStream<double>::toString(value.point_size, text);
    text.append(",x");
    StringStream<double>::toString(value.pixel_size, text);
}

void StringStream<Font>::fromString(String const& text, Font& value)
{
    StringBuffer const items = text.splitString(',', false);
    for (unsigned int i = 0; i < items.size(); ++i)
    {
        String const& item = items[i];
        switch (item[0])
        {
        case 'A':
        {
            String const name = item.substr(1);
            if (FontEngine::HasApplicationFont(name))
            {
                // The copy replaces what earlier items set, and the return skips the later items
                // and the pixel size step.
                value = FontEngine::ApplicationFont(name);
                return;
            }
            break;
        }
        case 'n':
            value.family = item.substr(1);
            break;
        case 'q':
            // An unreadable number gives 0xFFFFFFFF, the very value that toString leaves out.
            value.q_value = StringStream<unsigned int>::Parse(item.c_str() + 1);
            break;
        case 'c':
        {
            String joined = item.substr(1);
            // The split also cut the colour at its commas, so up to three following items are
            // joined back: "c1,2,3,4,b" gives "1,2,3,4" and goes on at "b". They are taken
            // whatever they hold, so a shorter colour has to stand last.
            for (unsigned int k = 1; k <= 3 && i + 1 < items.size(); ++k)
            {
                ++i;
                joined.append(',');
                joined.append(items[i]);
            }
            value.color = ReadColor(joined.c_str());
            break;
        }
        case 'b':
            value.bold = true;
            break;
        case 'i':
            value.italic = true;
            break;
        case 'u':
            value.underline = true;
            break;
        case 'o':
            value.overline = true;
            break;
        case 's':
            value.strikeout = true;
            break;
        case 'w':
            value.weight = ReadNumber(item);
            break;
        case 't':
            value.t_value = ReadNumber(item);
            break;
        case 'p':
            value.point_size = ReadNumber(item);
            break;
        case 'x':
            value.pixel_size = ReadNumber(item);
            break;
        case 'a':
            value.a_value = StringStream<unsigned char>::Parse(item.c_str() + 1);
            break;
        case 'f':
        {
            File file;
            try
            {
                file = File(item.substr(1));
            }
            catch (FileException const&)
            {
                file = File();
            }
            SetFileFromText(file, value);
            break;
        }
        case 'l':
        {
            File file;
            StringStream<File>::fromString(item.substr(1), file);
            SetFileFromText(file, value);
            break;
        }
        default:
            break;
        }
    }
    // Done after the loop so that "p" and "x" may come in either order; "p12" without a pixel size
    // gives about 16.76.
    if (std::isnan(value.pixel_size))
        value.pixel_size = value.point_size * PixelsPerPoint;
}
} // namespace KALTO
