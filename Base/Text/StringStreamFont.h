#pragma once
#include "Base/Text/StringStream.h"

namespace KALTO
{
struct Font;
class String;

/// Items joined by ",", each a key letter and its value: "A" application font (when set), "n" family,
/// "q" (unless 0xFFFFFFFF), "c" the four colour channels (unless the unset colour), the bare letters
/// "b", "i", "u", "o", "s" of the set style flags, "w" and "t" (unless NaN), "a", "p" and last "x".
/// The file is not written.
///
/// Reading applies the items in order to the font, whose other fields keep their values. An "A" item that
/// names a set application font makes the font a copy of it and ends the reading; "f" (a path) and "l" (a
/// File text form) set the file only when the font engine accepts it (registered or inside the font
/// folders), and otherwise clear it so that the file is searched for. Missing colour channels read as 255;
/// a pixel size left NaN becomes the point size times 1.39682539683.
template <> class StringStream<Font>
{
  public:
    static void toString(Font const& value, String& text);
    static void fromString(String const& text, Font& value);
};
} // namespace KALTO
