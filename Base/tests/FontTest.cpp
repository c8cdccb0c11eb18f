/*
 * Pins down Font as a value: its unset state, what copies and moves keep, which fields equality
 * compares, which ANSI codes it obeys and the comma-separated text form that StringStream<Font>
 * writes and reads. Several numbers use NaN for "not set", which is why many checks go through
 * std::isnan. Most tests need no fixture and use Text and Read as short ways into the writer and
 * the reader. The last one runs in FontSandbox, because file items are checked against
 * FontEngine's registered files and the system font folders, which are shared by the whole
 * process.
 */
#include "Base/Fonts/Font.h"

#include "Base/Text/StringStreamFont.h"
#include "FontTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Takes int so that the tables can use plain numbers; values outside 0 to 255 would wrap in the
// casts.
RGBColor Color(int r, int g, int b, int a)
{
    RGBColor c;
    c.r = static_cast<std::uint8_t>(r);
    c.g = static_cast<std::uint8_t>(g);
    c.b = static_cast<std::uint8_t>(b);
    c.a = static_cast<std::uint8_t>(a);
    return c;
}

std::string Text(Font const& font)
{
    String text;
    StringStream<Font>::toString(font, text);
    return Std(text);
}

// The font is passed by value and serves as the starting state: the reader changes it in place, so
// fields the text does not mention come back as they were given.
Font Read(std::string const& text, Font font = Font())
{
    StringStream<Font>::fromString(Str(text), font);
    return font;
}
} // namespace

TEST(FontTest, DefaultsAndCopies)
{
    Font const font;
    EXPECT_TRUE(font.family.isEmpty());
    EXPECT_TRUE(font.application_font.isEmpty());
    EXPECT_EQ(font.point_size, 0.0);
    EXPECT_TRUE(std::isnan(font.pixel_size));
    EXPECT_TRUE(std::isnan(font.weight));
    EXPECT_TRUE(std::isnan(font.t_value));
    EXPECT_EQ(font.q_value, 0u);
    // A font that still has this colour is written without a 'c' item, as the writing test shows.
    EXPECT_EQ(font.color, Color(255, 255, 254, 0));
    EXPECT_EQ(font.a_value, 0);
    EXPECT_FALSE(font.bold || font.italic || font.underline || font.overline || font.strikeout);
    EXPECT_TRUE(font.file.toDisplayString().isEmpty());

    Font source;
    source.family = String("Sans");
    source.application_font = String("Title");
    source.file = File("/fonts/sans.ttf");
    source.q_value = 4;
    Font const copy = source;
    EXPECT_EQ(Std(copy.application_font), "Title");
    EXPECT_EQ(copy.q_value, 4u);
    EXPECT_EQ(Std(copy.file.toDisplayString()), "/fonts/sans.ttf");
    Font const moved = std::move(source);
    EXPECT_EQ(Std(moved.family), "Sans");
    EXPECT_EQ(Std(moved.file.toDisplayString()), "/fonts/sans.ttf");
    // The move empties the family, while a plain number such as q_value is copied and stays in the
    // source.
    EXPECT_TRUE(source.family.isEmpty());
    EXPECT_EQ(source.q_value, 4u);
}

TEST(FontTest, Equality)
{
    struct Case
    {
        char const* what;
        void (*change)(Font&);
        bool equal;
    };
    // Each entry changes one field of two otherwise equal fonts. The first three fields do not
    // take part in the comparison, so code that cares about them has to check them separately.
    Case const cases[] = {
        {"file", [](Font& f) { f.file = File("/x.ttf"); }, true},
        {"q value", [](Font& f) { f.q_value = 9; }, true},
        {"application font", [](Font& f) { f.application_font = String("Default"); }, true},
        {"weight number against NaN", [](Font& f) { f.weight = 400; }, false},
        {"pixel size", [](Font& f) { f.pixel_size = 3; }, false},
        {"point size", [](Font& f) { f.point_size = 3; }, false},
        {"t value", [](Font& f) { f.t_value = 1; }, false},
        {"family", [](Font& f) { f.family = String("Serif"); }, false},
        {"colour alpha", [](Font& f) { f.color.a = 1; }, false},
        {"a value", [](Font& f) { f.a_value = 1; }, false},
        {"bold", [](Font& f) { f.bold = true; }, false},
        {"italic", [](Font& f) { f.italic = true; }, false},
        {"underline", [](Font& f) { f.underline = true; }, false},
        {"overline", [](Font& f) { f.overline = true; }, false},
        {"strikeout", [](Font& f) { f.strikeout = true; }, false},
    };
    for (Case const& c : cases)
    {
        // weight, pixel_size and t_value are NaN in both fonts here. The equal cases therefore
        // also prove that two unset numbers match, which a plain == on doubles would deny.
        Font a;
        a.family = String("Sans");
        Font b = a;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
    }
}

TEST(FontTest, AnsiCodes)
{
    // Supplies what the reset codes 0 and 10 restore; the file is set so that its copying can be
    // seen.
    Font base;
    base.family = String("Mono");
    base.file = File("/base.ttf");
    struct Case
    {
        std::uint32_t code;
        RGBColor color;
    };
    // Text and background codes act on the same field: 31 and 41 both turn the font red.
    Case const colours[] = {
        {30, Color(0, 0, 0, 255)},       {40, Color(0, 0, 0, 255)},       {31, Color(255, 0, 0, 255)},
        {41, Color(255, 0, 0, 255)},     {32, Color(0, 255, 0, 255)},     {42, Color(0, 255, 0, 255)},
        {33, Color(255, 255, 0, 255)},   {43, Color(255, 255, 0, 255)},   {34, Color(0, 0, 255, 255)},
        {44, Color(0, 0, 255, 255)},     {35, Color(255, 0, 255, 255)},   {45, Color(255, 0, 255, 255)},
        {36, Color(0, 255, 255, 255)},   {46, Color(0, 255, 255, 255)},   {37, Color(170, 170, 170, 255)},
        {47, Color(170, 170, 170, 255)}, {97, Color(255, 255, 255, 255)}, {107, Color(255, 255, 255, 255)},
    };
    for (Case const& c : colours)
    {
        // A fresh font for each code, so that a colour left by the previous one cannot pass the
        // check.
        Font font;
        EXPECT_TRUE(font.applyAnsiCode(c.code, base)) << c.code;
        EXPECT_EQ(font.color, c.color) << c.code;
    }

    Font font;
    EXPECT_TRUE(font.applyAnsiCode(1, base));
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.applyAnsiCode(2, base));
    EXPECT_FALSE(font.bold);
    EXPECT_TRUE(font.applyAnsiCode(3, base));
    EXPECT_TRUE(font.italic);
    // Codes that are not handled return false and must leave the font as it was, here with italic
    // on and bold off.
    Font const before = font;
    for (std::uint32_t code : {4u, 5u, 38u, 48u, 90u, 4294967295u})
        EXPECT_FALSE(font.applyAnsiCode(code, base)) << code;
    EXPECT_EQ(font, before);
    // Both codes bring back the whole base font, so the italic set above goes too.
    for (std::uint32_t code : {0u, 10u})
    {
        Font changed = before;
        EXPECT_TRUE(changed.applyAnsiCode(code, base));
        EXPECT_EQ(changed, base);
        // Equality ignores the file, so it takes a check of its own.
        EXPECT_EQ(Std(changed.file.toDisplayString()), "/base.ttf");
    }
}

TEST(FontTest, TextFormWriting)
{
    Font plain;
    plain.family = String("Sans");
    plain.point_size = 10;
    Font full;
    full.application_font = String("Title");
    full.family = String("Serif Bold");
    full.q_value = 7;
    full.color = Color(1, 2, 3, 4);
    full.bold = full.italic = full.underline = full.overline = full.strikeout = true;
    full.weight = 400;
    full.t_value = 1.5;
    full.a_value = 9;
    full.point_size = 12.5;
    full.pixel_size = 20;
    // The path must not show up in the expected text: the writer leaves the file out.
    full.file = File("/not/written.ttf");
    Font unset_q;
    // With all bits set the 'q' item is left out, whereas the default 0 is written as q0.
    unset_q.q_value = 0xFFFFFFFFu;
    Font bold_only;
    bold_only.bold = true;
    bold_only.point_size = 12;

    // Name, a value, point size and pixel size are written even when unset. The application font,
    // colour, styles, weight and t value appear only once they have been set.
    EXPECT_EQ(Text(Font()), "n,q0,a0,p0,xNaN");
    EXPECT_EQ(Text(plain), "nSans,q0,a0,p10,xNaN");
    EXPECT_EQ(Text(full), "ATitle,nSerif Bold,q7,c1,2,3,4,b,i,u,o,s,w400,t1.5,a9,p12.5,x20");
    EXPECT_EQ(Text(unset_q), "n,a0,p0,xNaN");
    EXPECT_EQ(Text(bold_only), "n,q0,b,a0,p12,xNaN");

    // The writer appends to the string it is given, so callers that want the font alone must pass
    // an empty one.
    String appended("keep:");
    StringStream<Font>::toString(plain, appended);
    EXPECT_EQ(Std(appended), "keep:nSans,q0,a0,p10,xNaN");
}

TEST(FontTest, TextFormReading)
{
    Font full;
    full.family = String("Serif Bold");
    full.q_value = 7;
    full.color = Color(1, 2, 3, 4);
    full.bold = full.italic = full.underline = full.overline = full.strikeout = true;
    full.weight = 400;
    full.t_value = 1.5;
    full.a_value = 9;
    full.point_size = 12.5;
    full.pixel_size = 20;
    Font const back = Read(Text(full));
    EXPECT_EQ(back, full);
    // Checked apart from the comparison above, which does not look at q_value.
    EXPECT_EQ(back.q_value, 7u);

    Font only_name;
    only_name.family = String("Sans");
    only_name.point_size = 10;
    Font const read = Read(Text(only_name));
    EXPECT_EQ(Std(read.family), "Sans");
    EXPECT_EQ(read.point_size, 10);
    // The text says p10,xNaN. Since no pixel size is known after reading, it is derived from the
    // points: about 13.97.
    EXPECT_DOUBLE_EQ(read.pixel_size, 10 * 1.39682539683);

    struct Case
    {
        char const* text;
        RGBColor color;
    };
    // Parts that are missing, not a number or outside 0 to 255 become 255, so "c+5,x,300,-1" keeps
    // just the 5. Empty items are skipped and do not count as parts.
    Case const colours[] = {
        {"c10,20,30,40", Color(10, 20, 30, 40)}, {"c10,20,30", Color(10, 20, 30, 255)},
        {"c", Color(255, 255, 255, 255)},        {"c+5,x,300,-1", Color(5, 255, 255, 255)},
        {"c1,,2,,3,,4", Color(1, 2, 3, 4)},
    };
    for (Case const& c : colours)
        EXPECT_EQ(Read(c.text).color, c.color) << c.text;
    // The colour takes its three following items; reading goes on after them.
    Font const after = Read("c1,2,3,4,b,p5");
    EXPECT_TRUE(after.bold);
    EXPECT_EQ(after.point_size, 5);

    // Bad items never stop the reading: the empty one and "zzz" are skipped, and the italic at the
    // end still arrives. A failed number gives a fallback that depends on the field: all bits set
    // for q, 255 for a, NaN for p and w. "ANotSet" names no stored font and leaves the family
    // alone.
    Font const odd = Read("nA,,zzz,q,aX,pY,wQ,x7,ANotSet,i");
    EXPECT_EQ(Std(odd.family), "A");
    EXPECT_EQ(odd.q_value, 0xFFFFFFFFu);
    EXPECT_EQ(odd.a_value, 255);
    EXPECT_TRUE(std::isnan(odd.point_size));
    EXPECT_TRUE(std::isnan(odd.weight));
    EXPECT_EQ(odd.pixel_size, 7);
    EXPECT_TRUE(odd.italic);

    // Fields the text does not name keep their values.
    Font start;
    start.family = String("Kept");
    start.underline = true;
    start.pixel_size = 3;
    Font const kept = Read("p2", start);
    EXPECT_EQ(Std(kept.family), "Kept");
    EXPECT_TRUE(kept.underline);
    // A pixel size that is already set is not derived anew from the points, so it stays 3 and does
    // not become 2 * 1.39682539683.
    EXPECT_EQ(kept.pixel_size, 3);
    EXPECT_EQ(kept.point_size, 2);
}

using FontTextFiles = FontSandbox;

TEST_F(FontTextFiles, FileItemsOnlyNameFontFiles)
{
    std::string const inside = put("system/sub/Face.ttf");
    std::string const outside = put("elsewhere/face.ttf");
    std::string const link = dir / "system/link.ttf";
    // The link lies in the system folder but leads out of it. The case below needs it to exist, so
    // the test stops here if it cannot be made.
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    std::string const registered = put("registered/own.ttf");
    // Registering makes this file acceptable although it lies outside the system font folder.
    FontEngine::SetFontFile(String("own"), File(Str(registered)), 0);

    struct Case
    {
        std::string text;
        std::string file;
    };
    // An item is taken when its file is registered or really lies in a system font folder, after
    // links and ".." have been followed. An empty second value means the item is refused.
    Case const cases[] = {
        {"f" + inside, inside},
        {"l" + inside, inside},
        {"f" + registered, registered},
        {"f" + outside, ""},
        {"f" + link, ""},
        {"f/etc/passwd", ""},
        {"f" + dir / "system/../elsewhere/face.ttf", ""},
        {"f../x", ""},
        {"f" + std::string(5000, 'a'), ""},
        {"l" + std::string(5000, 'a'), ""},
    };
    for (Case const& c : cases)
    {
        Font font;
        // A refused item clears the file and does not keep the earlier one; this start value makes
        // the difference visible.
        font.file = File("/previous.ttf");
        StringStream<Font>::fromString(Str(c.text), font);
        // Cuts the text so that a failure does not print the 5000-character cases in full.
        EXPECT_EQ(Std(font.file.toDisplayString()), c.file) << c.text.substr(0, 80);
    }
}
