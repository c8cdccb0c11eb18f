#pragma once
#include "Base/Containers/Relocatable.h"
#include "Base/Text/StringStream.h"

#include <cstdint>

namespace KALTO
{
class String;
class TranslatedString;

/// One keyboard or button event: the key, the modifier keys held and whether the key went down or up.
struct KeyEvent
{
    /// Modifier bits; other bits are kept and compared but have no name.
    enum Modifier : std::uint8_t
    {
        SHIFT = 1,
        CTRL = 2,
        FUNCTION = 4,
        ALT = 8
    };

    /// Event types; in a stored binding 0 stands for either.
    enum EventType : std::uint32_t
    {
        ANY = 0,
        PRESSED = 1,
        RELEASED = 2
    };

    std::uint32_t key = 0;
    std::uint8_t modifiers = 0;
    std::uint32_t eventType = 0;

    KeyEvent() = default;
    KeyEvent(std::uint32_t key_code, std::uint8_t modifier_bits, std::uint32_t event_type)
        : key(key_code), modifiers(modifier_bits), eventType(event_type)
    {
    }

    /// The character the key stands for; a space for keys that stand for none.
    char toChar() const;

    bool operator==(KeyEvent const& other) const
    {
        return key == other.key && modifiers == other.modifiers && eventType == other.eventType;
    }
    bool operator!=(KeyEvent const& other) const { return !(*this == other); }
};

KALTO_RELOCATABLE(KeyEvent);

/// Storage form: key, modifiers and event type as decimal numbers separated by the byte 0x1D; the largest
/// 32-bit value is written "NaN". The display form names the modifiers in the current language and the key.
template <> class StringStream<KeyEvent>
{
  public:
    static void toString(KeyEvent const& event, String& out);
    /// An empty text gives the all-zero event; a text without exactly three fields leaves the event as it was.
    static void fromString(String const& text, KeyEvent& event);
    static void toDisplayString(KeyEvent const& event, TranslatedString& out);
};
} // namespace KALTO
