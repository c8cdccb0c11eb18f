/*
 * Checks the text forms of the colour types and the INI binding of an RGB colour. Write and Read
 * each send a value one way through the stream functions, so a test can compare text and value
 * directly. The binder test goes further: it changes a listened-to resource through text, writes
 * it as binary data and feeds those bytes into a second binder.
 */
#include "Base/Colors/StringStreamColor.h"

#include "Base/Colors/ACIColor.h"
#include "Base/Colors/HSBColor.h"
#include "Base/Colors/HSLColor.h"
#include "Base/Colors/LABColor.h"
#include "Base/Colors/RGBColor.h"
#include "Base/Colors/XYZColor.h"
#include "Base/Settings/INIObject.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/String.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace KALTO;

namespace
{
template <class T> String Write(T const& value)
{
    String text;
    StringStream<T>::toString(value, text);
    return text;
}

template <class T> T Read(char const* text, T value = T())
{
    StringStream<T>::fromString(String(text), value);
    return value;
}

RGBColor RGBA(int r, int g, int b, int a)
{
    RGBColor c(r, g, b);
    c.a = static_cast<std::uint8_t>(a);
    return c;
}

// The hue of a colour that has none, such as grey; in text it shows as -2147483648.
constexpr int NoHue = std::numeric_limits<int>::min();
} // namespace

TEST(StringStreamColor, RGBColorText)
{
    EXPECT_EQ(String("255,0,0,255"), Write(RGBColor(255, 0, 0)));
    EXPECT_EQ(String("1,2,3,0"), Write(RGBA(1, 2, 3, 0)));
    // A field that is missing, unreadable or outside 0 to 255 becomes 255, and the fields after it
    // are still read: 300,-1,+7,8 gives 255, 255, 7 and 8. Trailing characters within a field and
    // a fifth field are ignored.
    struct Case
    {
        char const* text;
        RGBColor expected;
    } const cases[] = {
        {"255,0,0", RGBA(255, 0, 0, 255)},     {"10,20,30,40", RGBA(10, 20, 30, 40)},
        {"10,20,30", RGBA(10, 20, 30, 255)},   {"", RGBA(255, 255, 255, 255)},
        {",5", RGBA(255, 5, 255, 255)},        {"1 ,2x,3,4,99", RGBA(1, 2, 3, 4)},
        {"300,-1,+7,8", RGBA(255, 255, 7, 8)}, {"a,b,c,d", RGBA(255, 255, 255, 255)},
        {"10,20,30,", RGBA(10, 20, 30, 255)},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.expected, Read<RGBColor>(c.text)) << c.text;
    EXPECT_STREQ(".*", StringStream<RGBColor>::getValidRegex());
}

TEST(StringStreamColor, ColourIndexText)
{
    EXPECT_EQ(String("7"), Write(ACIColor(7)));
    EXPECT_EQ(200, Read<ACIColor>("200").index);
    EXPECT_EQ(255, Read<ACIColor>("256").index);
    EXPECT_EQ(255, Read<ACIColor>("-1").index);
    EXPECT_STREQ(StringStream<unsigned char>::getValidRegex(), StringStream<ACIColor>::getValidRegex());
}

TEST(StringStreamColor, XYZAndLabText)
{
    EXPECT_EQ(String("0.500000,1.000000,-2.250000,1.000000"), Write(XYZColor(0.5f, 1.0f, -2.25f, 1.0f)));
    EXPECT_EQ(String("53.250000,80.000000,67.500000,0.000000"), Write(LABColor(53.25f, 80.0f, 67.5f, 0.0f)));
    EXPECT_EQ(XYZColor(0.5f, 1.0f, -2.25f, 1.0f), Read<XYZColor>("0.5,1,-2.25,1"));
    // An unreadable or missing field becomes NaN without disturbing its neighbours. NaN is unequal
    // even to itself, hence the isnan checks.
    LABColor const partial = Read<LABColor>("1.5,x,2");
    EXPECT_EQ(1.5f, partial.l);
    EXPECT_TRUE(std::isnan(partial.a));
    EXPECT_EQ(2.0f, partial.b);
    EXPECT_TRUE(std::isnan(partial.alpha));
    EXPECT_EQ(LABColor(1.0f, 2.0f, 3.0f, 4.0f), Read<LABColor>("1,2,3,4,5,6"));
    LABColor const round = Read<LABColor>(Write(LABColor(RGBColor(12, 34, 56))).c_str());
    // The text keeps six decimals, so the converted value comes back close but not necessarily
    // equal.
    EXPECT_NEAR(LABColor(RGBColor(12, 34, 56)).b, round.b, 1e-5);
}

TEST(StringStreamColor, HSBAndHSLText)
{
    EXPECT_EQ(String("5482,255,255,255"), Write(HSBColor(RGBColor(255, 128, 0))));
    EXPECT_EQ(String("-2147483648,0,128,255"), Write(HSBColor(RGBColor(128, 128, 128))));
    EXPECT_EQ(String("3640,191,100,9"), Write(HSLColor(Angle<int>(3640), 191, 100, 9)));
    // Decimals of the hue are cut off, 12.9 to 12. A hue that is missing, nan or too large for an
    // int becomes NoHue, while the other fields fall back to 255 when missing.
    struct Case
    {
        char const* text;
        int hue, s, v, a;
    } const cases[] = {
        {"5482,255,255,255", 5482, 255, 255, 255},
        {"-2147483648,0,128,255", NoHue, 0, 128, 255},
        {"12.9,1,2,3", 12, 1, 2, 3},
        {"nan,1,2,3", NoHue, 1, 2, 3},
        {"1e12,1,2,3", NoHue, 1, 2, 3},
        {"100,,2", 100, 255, 2, 255},
        {"", NoHue, 255, 255, 255},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(HSBColor(Angle<int>(c.hue), c.s, c.v, c.a), Read<HSBColor>(c.text)) << c.text;
        EXPECT_EQ(HSLColor(Angle<int>(c.hue), c.s, c.v, c.a), Read<HSLColor>(c.text)) << c.text;
    }
}

namespace
{
class Counter : public ResourceListener
{
  public:
    void onValueChanged() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST(INIObjectColor, RGBColorBinder)
{
    Resource<RGBColor> colour(RGBColor(1, 2, 3));
    auto* counter = new Counter();
    colour.addListener(counter, true);
    INIFactory::INIObject<RGBColor> binder(colour);
    EXPECT_EQ(String("1,2,3,255"), binder.toINIString());

    String text("10,20,30,40");
    binder.setFromINIString(text);
    EXPECT_EQ(RGBA(10, 20, 30, 40), colour.get());
    EXPECT_EQ(1, counter->calls);
    // Neither the value already held nor an empty text notifies the listener or changes the
    // colour, so the count stays at 1.
    String same("10,20,30,40");
    binder.setFromINIString(same);
    String empty;
    binder.setFromINIString(empty);
    EXPECT_EQ(1, counter->calls);
    EXPECT_EQ(RGBA(10, 20, 30, 40), colour.get());

    std::FILE* stream = std::tmpfile();
    ASSERT_NE(nullptr, stream);
    binder.writeBinary(stream);
    std::rewind(stream);
    // The record is a four-byte length, lowest byte first, followed by the four colour bytes with
    // red first and alpha last. The buffer is larger than that, so surplus bytes would show up in
    // the count.
    unsigned char bytes[16] = {};
    ASSERT_EQ(8u, std::fread(bytes, 1, sizeof(bytes), stream));
    std::fclose(stream);
    EXPECT_EQ(4, bytes[0]);
    EXPECT_EQ(0, bytes[1] | bytes[2] | bytes[3]);
    EXPECT_EQ(10, bytes[4]);
    EXPECT_EQ(40, bytes[7]);

    RGBColor plain(0, 0, 0);
    INIFactory::INIObject<RGBColor> plainBinder(plain);
    // Reading takes the colour bytes without the length in front of them; the length is passed
    // separately.
    plainBinder.setFromBinary(bytes + 4, 4);
    EXPECT_EQ(RGBA(10, 20, 30, 40), plain);
}
