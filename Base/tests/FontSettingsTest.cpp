/*
 * Exercises the part of FontEngine that stores fonts under names, tells listeners about changes
 * and keeps the named fonts in a text file. Fonts go in through SetApplicationFont and come back
 * through ApplicationFont or through an 'A' item in a font's text form. SaveFontSettings and
 * ReadFontSettings carry them to and from the path given to SetSettingsFile, which has to be set
 * first for either to have an effect. All of this is static state of the engine, so the tests run
 * in FontSandbox, which empties the tables before and after each one.
 */
#include "Base/Errors/Exception.h"
#include "Base/Errors/FileException.h"
#include "Base/Fonts/FontEngine.h"
#include "Base/Text/StringStreamFont.h"
#include "FontTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Listeners are keyed by this id. The listener test relies on equal names giving equal ids,
// because adding under Id("a") twice has to replace the first entry.
UUID Id(char const* name)
{
    return UUID::CreateUUID(name);
}

// Fields not set here keep Font's defaults, so pixel_size stays NaN until something derives or
// sets it.
Font Family(char const* family, double point_size = 0)
{
    Font font;
    font.family = String(family);
    font.point_size = point_size;
    return font;
}
} // namespace

using ApplicationFonts = FontSandbox;

TEST_F(ApplicationFonts, DefaultStandsInForUnsetNames)
{
    // With neither "Title" nor "Default" stored there is nothing to fall back on, and the lookup
    // throws. The try block is used so that the message can be compared as well as the type.
    try
    {
        FontEngine::ApplicationFont(String("Title"));
        FAIL() << "no font is set";
    }
    catch (std::out_of_range const& e)
    {
        EXPECT_STREQ(e.what(), "Couldn't find key.");
    }

    // The file has to exist before the font is set: the font is given with family "Sans", bold and
    // no file, and must come back with this path filled in.
    std::string const sans = put("user/Fonts/sans bold.ttf");
    Font given = Family("Sans", 12);
    given.bold = true;
    // The name a font is stored under wins over the one it carries, so "Other" comes back as
    // "Default".
    given.application_font = String("Other");
    FontEngine::SetApplicationFont(String("Default"), given);
    Font const stored = FontEngine::ApplicationFont(String("Default"));
    EXPECT_EQ(Std(stored.application_font), "Default");
    EXPECT_EQ(Std(stored.file.toDisplayString()), sans);
    // Holds although file and application_font differ from what was given, because Font's equality
    // leaves both out.
    EXPECT_EQ(stored, given);
    Font const stand_in = FontEngine::ApplicationFont(String("Title"));
    EXPECT_EQ(Std(stand_in.application_font), "Default");
    EXPECT_FALSE(FontEngine::HasApplicationFont(String("Title")));
    EXPECT_TRUE(FontEngine::HasApplicationFont(String("Default")));

    // A file that comes with the font is kept.
    Font with_file = Family("Serif");
    with_file.file = File("/given.ttf");
    FontEngine::SetApplicationFont(String("Title"), with_file);
    EXPECT_EQ(Std(FontEngine::ApplicationFont(String("Title")).file.toDisplayString()), "/given.ttf");
}

TEST_F(ApplicationFonts, Listeners)
{
    // The listeners hold this vector by reference and stay registered until TearDown, so nothing
    // may set these names after the test body has ended.
    std::vector<std::string> calls;
    // Reading the font back inside the callback works only if the engine has stored the new font
    // and does not hold its table locked exclusively while it notifies.
    FontEngine::AddFontListener(
        String("Default"), Id("a"),
        [&](String const& name)
        { calls.push_back("a:" + Std(name) + ":" + Std(FontEngine::ApplicationFont(name).family)); });
    FontEngine::AddFontListener(String("Title"), Id("t"),
                                [&](String const& name) { calls.push_back("t:" + Std(name)); });
    FontEngine::SetApplicationFont(String("Default"), Family("One"));
    // Setting an equal font again still notifies; there is no check for a real change. The "Title"
    // listener stays silent even though "Title" currently resolves to "Default", since listeners
    // follow the name that was set.
    FontEngine::SetApplicationFont(String("Default"), Family("One"));
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Default:One", "a:Default:One"}));

    calls.clear();
    // The same name and id replace the earlier function. The two removals after it match no entry,
    // one by id and one by name, and must leave this listener in place.
    FontEngine::AddFontListener(String("Default"), Id("a"), [&](String const&) { calls.push_back("replaced"); });
    FontEngine::RemoveFontListener(String("Default"), Id("unknown"));
    FontEngine::RemoveFontListener(String("Nobody"), Id("a"));
    FontEngine::SetApplicationFont(String("Default"), Family("Two"));
    EXPECT_EQ(calls, (std::vector<std::string>{"replaced"}));

    // A listener may change the listeners of the name that is being told.
    calls.clear();
    // The running function removes itself and then still uses its captures, so the notification
    // must not depend on the live table entry. The listener "b" added meanwhile waits for the next
    // change: "Three" gives "once", "Four" gives "b".
    FontEngine::AddFontListener(String("Default"), Id("a"),
                                [&](String const& name)
                                {
                                    calls.push_back("once");
                                    FontEngine::RemoveFontListener(name, Id("a"));
                                    FontEngine::AddFontListener(name, Id("b"),
                                                                [&](String const&) { calls.push_back("b"); });
                                });
    FontEngine::SetApplicationFont(String("Default"), Family("Three"));
    FontEngine::SetApplicationFont(String("Default"), Family("Four"));
    EXPECT_EQ(calls, (std::vector<std::string>{"once", "b"}));

    // An empty listener fails the notification after the font is stored.
    FontEngine::AddFontListener(String("Empty"), Id("e"), std::function<void(String const&)>());
    EXPECT_THROW(FontEngine::SetApplicationFont(String("Empty"), Family("Five")), std::bad_function_call);
    EXPECT_EQ(Std(FontEngine::ApplicationFont(String("Empty")).family), "Five");
}

TEST_F(ApplicationFonts, NamesTheSettingsFileCannotHoldAreRefused)
{
    int calls = 0;
    // In the settings file '~' ends the name, a comma ends an item and a line break ends the
    // entry, so such a name could not be read back. The refusal comes before the font is stored
    // and before listeners are told, hence the zero count.
    for (char const* name : {"a~b", "a,b", "a\nb", "a\rb"})
    {
        FontEngine::AddFontListener(String(name), Id("x"), [&](String const&) { ++calls; });
        EXPECT_THROW(FontEngine::SetApplicationFont(String(name), Family("Sans")), Exception) << name;
        EXPECT_FALSE(FontEngine::HasApplicationFont(String(name))) << name;
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ApplicationFonts, TextFormFollowsTheApplicationFont)
{
    FontEngine::SetApplicationFont(String("Title"), Family("Serif", 14));
    Font font;
    // The named font overrides the items on both sides of it: neither "nIgnored,p3" before nor
    // "nAfter" behind it survives.
    StringStream<Font>::fromString(String("nIgnored,p3,ATitle,nAfter"), font);
    EXPECT_EQ(Std(font.family), "Serif");
    EXPECT_EQ(Std(font.application_font), "Title");
    EXPECT_EQ(font.point_size, 14);
    // A font taken over by name brings its unset pixel size along. Text with a point size but no
    // named font would have derived one from it.
    EXPECT_TRUE(std::isnan(font.pixel_size));

    String text;
    StringStream<Font>::toString(FontEngine::ApplicationFont(String("Title")), text);
    EXPECT_EQ(Std(text), "ATitle,nSerif,q0,a0,p14,xNaN");
    // The text written above holds both the name and a copy of the old values. Reading prefers the
    // name, so "Changed" appears and not the "Serif" in the text.
    FontEngine::SetApplicationFont(String("Title"), Family("Changed", 9));
    Font later;
    StringStream<Font>::fromString(text, later);
    EXPECT_EQ(Std(later.family), "Changed");
}

TEST_F(ApplicationFonts, SettingsFileRoundTrip)
{
    File const settings(Str(dir / "fonts.txt"));
    // Nothing is read or written before the file is set.
    FontEngine::SetApplicationFont(String("Default"), Family(""));
    FontEngine::SaveFontSettings();
    FontEngine::ReadFontSettings();
    EXPECT_TRUE(FontEngine::HasApplicationFont(String("Default")));
    EXPECT_FALSE(Exists(dir / "fonts.txt"));

    Font bold = Family("", 12);
    bold.bold = true;
    FontEngine::SetApplicationFont(String("Default"), bold);
    FontEngine::SetSettingsFile(settings);
    FontEngine::SaveFontSettings();
    // The name stands before '~', and the font's text follows without an 'A' item. The default
    // colour is left out and the unset pixel size is written as xNaN.
    EXPECT_EQ(ReadText(dir / "fonts.txt"), "Default~n,q0,b,a0,p12,xNaN\n");

    int calls = 0;
    FontEngine::AddFontListener(String("Default"), Id("l"), [&](String const&) { ++calls; });
    // Puts something different in memory, so that the checks below can tell a real read from
    // leftovers.
    FontEngine::SetApplicationFont(String("Default"), Family("Other"));
    // The set just above did notify. Counting restarts here to show that reading replaces stored
    // fonts without telling listeners.
    calls = 0;
    FontEngine::ReadFontSettings();
    Font const read = FontEngine::ApplicationFont(String("Default"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(read.bold);
    EXPECT_TRUE(read.family.isEmpty());
    // Unlike SetApplicationFont, reading does not fill in the name.
    EXPECT_TRUE(read.application_font.isEmpty());
    EXPECT_TRUE(read.file.toDisplayString().isEmpty());
    // xNaN counts as unset, so the pixel size is derived from the 12 points, about 16.76.
    EXPECT_DOUBLE_EQ(read.pixel_size, 12 * 1.39682539683);
}

TEST_F(ApplicationFonts, ReadingSettingsText)
{
    // "Kept" is missing from the file and has to survive, since reading merges into the table and
    // does not replace it.
    FontEngine::SetApplicationFont(String("Kept"), Family("Kept"));
    FontEngine::SetApplicationFont(String("Title"), Family("Old"));
    // A second '~' ends the font text, which also drops the "\r". The blank line makes no entry,
    // "Bare" makes one without any font text, and "a,b" is refused as a name. In "c1,2" blue is
    // missing and becomes 255.
    WriteText(dir / "fonts.txt", "Title~nNew,p9,xNaN~ignored\r\n"
                                 "\n"
                                 "Bare\n"
                                 "a,b~nComma\n"
                                 "Label~nMono,c1,2~more\n");
    FontEngine::SetSettingsFile(File(Str(dir / "fonts.txt")));
    FontEngine::ReadFontSettings();

    EXPECT_EQ(Std(FontEngine::ApplicationFont(String("Title")).family), "New");
    EXPECT_DOUBLE_EQ(FontEngine::ApplicationFont(String("Title")).pixel_size, 9 * 1.39682539683);
    EXPECT_EQ(Std(FontEngine::ApplicationFont(String("Kept")).family), "Kept");
    EXPECT_TRUE(FontEngine::HasApplicationFont(String("Bare")));
    EXPECT_FALSE(FontEngine::HasApplicationFont(String("")));
    EXPECT_FALSE(FontEngine::HasApplicationFont(String("a,b")));
    EXPECT_FALSE(FontEngine::HasApplicationFont(String("a")));
    Font const label = FontEngine::ApplicationFont(String("Label"));
    EXPECT_EQ(Std(label.family), "Mono");
    EXPECT_EQ(label.color.r, 1);
    EXPECT_EQ(label.color.g, 2);
    EXPECT_EQ(label.color.b, 255);

    // Saving writes no line for empty names.
    FontEngine::SaveFontSettings();
    EXPECT_EQ(ReadText(dir / "fonts.txt").find("\n~"), std::string::npos);
}

TEST_F(ApplicationFonts, SettingsFileErrors)
{
    FontEngine::SetApplicationFont(String("Default"), Family("Sans"));
    WriteText(dir / "blocker", "kept");
    // A regular file stands where a folder is needed, so the settings file cannot be created, and
    // the failed save must leave that file's content alone.
    FontEngine::SetSettingsFile(File(Str(dir / "blocker/fonts.txt")));
    EXPECT_THROW(FontEngine::SaveFontSettings(), Exception);
    EXPECT_EQ(ReadText(dir / "blocker"), "kept");
    // A settings path that is a folder cannot be replaced; the folder stays.
    std::filesystem::create_directories(dir / "folder.txt/inner");
    // The inner folder keeps this one from being empty, so it cannot simply be removed to make
    // room, and it shows afterwards that nothing was deleted.
    FontEngine::SetSettingsFile(File(Str(dir / "folder.txt")));
    EXPECT_THROW(FontEngine::SaveFontSettings(), FileException);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.txt/inner"));
    FontEngine::SetSettingsFile(File(Str(dir / "missing.txt")));
    // A file that does not exist is not read.
    FontEngine::ReadFontSettings();
    EXPECT_EQ(Std(FontEngine::ApplicationFont(String("Default")).family), "Sans");
}

TEST_F(ApplicationFonts, SettingAgainstReadingOnOtherThreads)
{
    // Needed before the reader starts: without a "Default" its lookups would throw, and an
    // exception leaving a thread ends the process. The listener is added later, so this set is not
    // counted.
    FontEngine::SetApplicationFont(String("Default"), Family("Start", 10));
    std::atomic<bool> done{false};
    std::atomic<int> notified{0};
    FontEngine::AddFontListener(String("Default"), Id("n"),
                                [&](String const& name)
                                { notified += FontEngine::ApplicationFont(name).family.isEmpty() ? 0 : 1; });
    std::thread reader(
        [&]
        {
            while (!done)
            {
                Font font;
                StringStream<Font>::fromString(String("ADefault"), font);
                EXPECT_FALSE(font.family.isEmpty());
                Font const title = FontEngine::ApplicationFont(String("Title"));
                EXPECT_TRUE(title.application_font == String("Title") || title.application_font == String("Default"));
            }
        });
    for (int i = 0; i < 200; ++i)
    {
        FontEngine::SetApplicationFont(String("Default"), Family(i % 2 ? "Odd" : "Even", i));
        FontEngine::SetApplicationFont(String("Title"), Family("Title", i));
        // Replaces the same entry in each round, so the listener table changes too while the other
        // thread reads fonts.
        FontEngine::AddFontListener(String("Title"), Id("t"), [](String const&) {});
    }
    // The reader loops until this is set, so joining first would never return.
    done = true;
    reader.join();
    // One notification for each of the 200 sets of "Default"; the sets of "Title" do not reach
    // this listener.
    EXPECT_EQ(notified, 200);
}
