#include "Base/Settings/KeyEvent.h"

#include "Base/Settings/Resource.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"

#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
String Stored(KeyEvent const& event)
{
    String text;
    StringStream<KeyEvent>::toString(event, text);
    return text;
}

String Shown(KeyEvent const& event)
{
    TranslatedString text("stale", "stale");
    StringStream<KeyEvent>::toDisplayString(event, text);
    EXPECT_FALSE(text.isTranslatable());
    return text.translation();
}

String Fields(char const* a, char const* b, char const* c)
{
    return String(a) + String(1u, '\x1D') + String(b) + String(1u, '\x1D') + String(c);
}
} // namespace

TEST(KeyEventTest, StorageFormWritesAndReadsBack)
{
    EXPECT_EQ(Stored(KeyEvent()), Fields("0", "0", "0"));
    EXPECT_EQ(Stored(KeyEvent(83, 2, 0)), Fields("83", "2", "0"));
    EXPECT_EQ(Stored(KeyEvent(4294967295u, 0, 2)), Fields("NaN", "0", "2"));

    for (KeyEvent const& event : {KeyEvent(4294967295u, 0, 2), KeyEvent(83, 0xF3, 1), KeyEvent(0, 0, 4294967295u)})
    {
        KeyEvent back(1, 1, 1);
        StringStream<KeyEvent>::fromString(Stored(event), back);
        EXPECT_EQ(back, event);
    }
}

TEST(KeyEventTest, ReadingOddTexts)
{
    struct Case
    {
        String text;
        KeyEvent expected;
    };
    KeyEvent const before(9, 9, 9);
    Case const cases[] = {
        {String(), KeyEvent()},                               // empty: all zeros
        {String("65"), before},                               // one field: unchanged
        {Fields("1", "2", "3") + String(1u, '\x1D'), before}, // four fields: unchanged
        {Fields("65", "", "1"), KeyEvent(65, 255, 1)},        // empty middle field
        {Fields("+7", "2", "1"), KeyEvent(7, 2, 1)},
        {Fields("x", "300", "99999999999"), KeyEvent(4294967295u, 255, 4294967295u)},
    };
    for (Case const& c : cases)
    {
        KeyEvent event = before;
        StringStream<KeyEvent>::fromString(c.text, event);
        EXPECT_EQ(event, c.expected) << c.text;
    }
}

TEST(KeyEventTest, CharacterOfAKey)
{
    EXPECT_EQ(KeyEvent(65, 0, 0).toChar(), 'a');
    EXPECT_EQ(KeyEvent(65, KeyEvent::SHIFT, 0).toChar(), 'A');
    EXPECT_EQ(KeyEvent(53, 0, 0).toChar(), '5');
    EXPECT_EQ(KeyEvent(96, 0, 0).toChar(), '0');
    EXPECT_EQ(KeyEvent(97, 0, 0).toChar(), ' ');
    EXPECT_EQ(KeyEvent(189, 0, 0).toChar(), '-');
    EXPECT_EQ(KeyEvent(92, 0, 0).toChar(), '\\');
    EXPECT_EQ(KeyEvent(257, 0, 0).toChar(), '\n');
    EXPECT_EQ(KeyEvent(258, 0, 0).toChar(), '\t');
    EXPECT_EQ(KeyEvent(5, 0, 0).toChar(), ' ');
    EXPECT_EQ(KeyEvent(300, 0, 0).toChar(), ' ');
}

TEST(KeyEventTest, DisplayText)
{
    struct Case
    {
        KeyEvent event;
        char const* shown;
    };
    Case const cases[] = {
        {KeyEvent(83, 3, 0), "SHIFT+CTRL+S"},
        {KeyEvent(16, 1, 0), "SHIFT"},
        {KeyEvent(162, 2, 0), "LCTRL"},
        {KeyEvent(118, 8, 0), "ALT+F7"},
        {KeyEvent(187, 2, 0), "CTRL++"},
        {KeyEvent(20, 0, 0), "(20)"},
        {KeyEvent(), "(0)"},
        {KeyEvent(97, 0, 0), "(97)"},
        {KeyEvent(96, 0, 0), "0"},
        {KeyEvent(258, 0, 0), "\t"},
        {KeyEvent(257, 0, 0), "ENTER"},
        {KeyEvent(65, 0, 0), "A"},
        {KeyEvent(65, 1, 0), "SHIFT+A"},
        {KeyEvent(65, 0x14, 0), "FUNCTION+A"},
        {KeyEvent(135, 0, 0), "F24"},
        {KeyEvent(513, 0, 0), "VOL-"},
        {KeyEvent(306, 0, 0), "(306)"},
        {KeyEvent(18, 8, 0), "ALT"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Shown(c.event), String(c.shown)) << c.shown;
}

TEST(KeyEventTest, ObservableValueComparesAllThreeFields)
{
    Resource<KeyEvent> binding(KeyEvent(65, 0, 1));
    int changes = 0;
    class Count : public ResourceListener
    {
      public:
        explicit Count(int& n) : count(n) {}
        void onValueChanged() override { ++count; }
        int& count;
    } listener(changes);
    binding.addListener(&listener, true);
    binding.set(KeyEvent(65, 0, 1));
    binding.set(KeyEvent(65, 0x10, 1));
    binding.set(KeyEvent(65, 0x10, 2));
    EXPECT_EQ(changes, 2);
    binding.removeListener(&listener);
}
