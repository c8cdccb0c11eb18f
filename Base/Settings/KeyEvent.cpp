/*
 * Turns a key event into a character, into its storage text and back, and into the text shown to
 * the user. Storage writes and reads the same three numeric fields in the same order. The display
 * text puts the held modifiers first and then relies on toChar; a newline or a space from it sends
 * the key on to the function-key range, then to KeyName and last to its bare number.
 */
#include "Base/Settings/KeyEvent.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"

#include <limits>

namespace KALTO
{
namespace
{
constexpr char FieldSeparator = 0x1D;
constexpr std::uint32_t NotANumber = std::numeric_limits<std::uint32_t>::max();

void AppendNumber(std::uint32_t value, String& out)
{
    if (value == NotANumber)
        out.append("NaN");
    else
        out.append(static_cast<unsigned int>(value));
}

// The unsigned readers give their largest value for text without digits or out of range; "NaN" is such a
// text, so the largest value reads back as written.
std::uint32_t ReadNumber(String const& text)
{
    return StringStream<unsigned int>::Parse(text.c_str());
}

// Null makes toDisplayString fall back to the number in brackets. These names are shown as they
// stand, while the modifier names go through the translator.
char const* KeyName(std::uint32_t key)
{
    switch (key)
    {
    case 16:
        return "SHIFT";
    case 18:
        return "ALT";
    case 32:
        return "SPACE";
    case 43:
        return "EXE";
    case 46:
        return "DEL";
    case 162:
        return "LCTRL";
    case 163:
        return "RCTRL";
    case 164:
        return "META";
    case 256:
        return "ESC";
    case 257:
        return "ENTER";
    case 304:
        return "A";
    case 305:
        return "B";
    case 307:
        return "X";
    case 308:
        return "Y";
    case 310:
        return "L1";
    case 311:
        return "R1";
    case 314:
        return "SELECT";
    case 315:
        return "START";
    case 316:
        return "MODE";
    case 317:
        return "TL";
    case 318:
        return "TR";
    case 512:
        return "VOL+";
    case 513:
        return "VOL-";
    default:
        return nullptr;
    }
}

// A modifier is not named again when the key is that modifier itself.
bool LeftOut(std::uint8_t bit, std::uint32_t key)
{
    switch (bit)
    {
    case KeyEvent::SHIFT:
        return key == 16;
    case KeyEvent::CTRL:
        return key == 162 || key == 163;
    case KeyEvent::ALT:
        return key == 18;
    // FUNCTION ends up here, so it is named whenever its bit is set, whatever the key.
    default:
        return false;
    }
}
} // namespace

char KeyEvent::toChar() const
{
    if (key >= 48 && key <= 57)
        return static_cast<char>(key);
    if (key == 96)
        return '0';
    // Letters follow SHIFT: key 65 gives 'A' with it and 'a' (65 + 32 = 97) without it.
    if (key >= 65 && key <= 90)
        return (modifiers & SHIFT) ? static_cast<char>(key) : static_cast<char>(key + 32);
    switch (key)
    {
    case 44:
        return ',';
    case 61:
        return '=';
    case 92:
        return '\\';
    case 109:
    case 189:
        return '-';
    case 110:
    case 190:
        return '.';
    case 111:
        return '/';
    case 187:
        return '+';
    case 257:
        return '\n';
    case 258:
        return '\t';
    default:
        return ' ';
    }
}

void StringStream<KeyEvent>::toString(KeyEvent const& event, String& out)
{
    // Key 65 pressed with SHIFT and CTRL is written as 65, 3 and 1, with the separator byte
    // between them.
    AppendNumber(event.key, out);
    out.append(FieldSeparator);
    out.append(static_cast<unsigned int>(event.modifiers));
    out.append(FieldSeparator);
    AppendNumber(event.eventType, out);
}

void StringStream<KeyEvent>::fromString(String const& text, KeyEvent& event)
{
    if (text.isEmpty())
    {
        event = KeyEvent();
        return;
    }
    StringBuffer fields;
    text.splitString(FieldSeparator, fields, true);
    if (fields.size() != 3)
        return;
    event.key = ReadNumber(fields[0]);
    event.modifiers = StringStream<unsigned char>::Parse(fields[1].c_str());
    event.eventType = ReadNumber(fields[2]);
}

// Before translation, key 65 with modifiers 3 shows as SHIFT+CTRL+A, while key 16 with the same
// modifiers shows as CTRL+SHIFT, because LeftOut drops the first SHIFT.
void StringStream<KeyEvent>::toDisplayString(KeyEvent const& event, TranslatedString& out)
{
    // The name at index i belongs to the bit 1 << i, so this order must follow the Modifier
    // values: index 3 gives 8, which is ALT.
    static char const* const ModifierNames[] = {"SHIFT", "CTRL", "FUNCTION", "ALT"};
    String text;
    for (unsigned int i = 0; i < 4; ++i)
    {
        std::uint8_t const bit = static_cast<std::uint8_t>(1u << i);
        if (!(event.modifiers & bit) || LeftOut(bit, event.key))
            continue;
        String const english(ModifierNames[i]);
        text.append(TranslatedString(Translator::DefaultLabel(english), english).translation());
        text.append('+');
    }
    char const c = event.toChar();
    // The newline comes from key 257, which KeyName shows as ENTER. A space may be key 32 itself
    // or a key without a character, so the key code has to decide.
    if (c == '\n' || c == ' ')
    {
        // Key 112 gives F1 and key 135 gives F24.
        if (event.key >= 112 && event.key <= 135)
            text.append('F').append(static_cast<unsigned int>(event.key - 111));
        else if (char const* name = KeyName(event.key))
            text.append(name);
        else
            text.append('(').append(static_cast<unsigned int>(event.key)).append(')');
    }
    else
        text.append(String::ToUpperASCII(c));
    out = TranslatedString(String(), text);
}
} // namespace KALTO
