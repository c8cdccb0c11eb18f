/*
 * Drives the widget layer through its public calls and checks the results a user of it would
 * notice: text conversion, themes, widget modes, popup anchors, recent files, the update checker,
 * icons and sounds. Much of what it touches is shared by the whole process, such as the global
 * style, the static widget options, the resource folder and the icon manager's theme and
 * resolvers. The tests therefore set a known starting value before they check a change, and
 * several put the old value back at the end. Files are written only below scratch folders, and
 * answers that arrive through the event loop are awaited with PumpUntil.
 */
#include "Base/Application/FileResource.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Icons/PixmapResolver.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Icons/ThemeIconResolver.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Services/UpdateCheckManager.h"
#include "Outside/Widgets/Services/UpdateChecker.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "WidgetsTestSupport.h"

#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

TEST(StringStreamQStringTest, TextsGoBothWaysAsUtf8)
{
    // The literal is split before "e" because a hex escape takes every hex digit that follows:
    // "\x9fe" would be read as one value too large for a char.
    String const text("Gr\xc3\xbc\xc3\x9f"
                      "e \xe2\x82\xac");
    QString const converted = StringStream<QString>::fromString(text);
    EXPECT_EQ(converted, QString::fromUtf8("Grüße €"));
    String back;
    StringStream<QString>::toString(converted, back);
    EXPECT_EQ(back, text);

    // A zero byte stays a character; an invalid byte becomes the replacement character.
    String const with_zero("a\0b", 3);
    // The explicit length of 3 carries the text past its zero byte, so a converter that stopped at
    // the first zero would give size 1 here.
    EXPECT_EQ(StringStream<QString>::fromString(with_zero).size(), 3);
    // 0xff can't occur in valid UTF-8. The escape ends by itself before "y", which is no hex
    // digit.
    QString const repaired = StringStream<QString>::fromString(String("x\xffy"));
    EXPECT_EQ(repaired, QString::fromUtf16(u"x\uFFFDy"));
}

TEST(KALTOProxyStyleTest, TheThemeHasItsTextFormAndItsSignal)
{
    String text;
    StringStream<KALTOLightingTheme>::toString(e_dark_theme, text);
    EXPECT_EQ(text, String("Dark"));
    // Appended, as every text form does.
    StringStream<KALTOLightingTheme>::toString(static_cast<KALTOLightingTheme>(4), text);
    // A value without a name is written as its number, so 4 is added to the "Dark" already in the
    // text.
    EXPECT_EQ(text, String("Dark4"));
    // Starting from dark makes each parse change the value: the name "Light" must move it to
    // light, and the number "1" must move it back to dark.
    KALTOLightingTheme theme = e_dark_theme;
    StringStream<KALTOLightingTheme>::fromString("Light", theme);
    EXPECT_EQ(theme, e_light_theme);
    StringStream<KALTOLightingTheme>::fromString("1", theme);
    EXPECT_EQ(theme, e_dark_theme);

    KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style, KALTOProxyStyle::GlobalStyle());
    // Set before the spy exists, so the start is known to be light and this change isn't counted.
    style->setLightingTheme(e_light_theme);
    QSignalSpy spy(style, &KALTOProxyStyle::lightingThemeChangedSignal);
    style->setLightingThemeAnimated(e_dark_theme);
    style->setLightingThemeAnimated(e_dark_theme);
    // Two equal requests give one signal, because the second finds the dark theme already set. No
    // events are processed in between, so the signal has to be sent within the call itself.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(style->lightingTheme(), e_dark_theme);
    EXPECT_NE(KALTOProxyStyle::ColorThemeIcon(e_dark_theme), KALTOProxyStyle::ColorThemeIcon(e_light_theme));

    // The theme survives in the style settings file.
    ASSERT_TRUE(style->saveINIOptions(false));
    // The style in memory goes back to light after saving, so the dark theme seen after reading
    // can only come from the stored settings.
    style->setLightingTheme(e_light_theme);
    ASSERT_TRUE(style->readINIOptions());
    EXPECT_EQ(style->lightingTheme(), e_dark_theme);
    EXPECT_NE(Testing::ReadText(style->defaultINIFile().getPath().c_str()).find("Dark"), std::string::npos);
    // The style is shared with the other tests, which should not inherit the dark theme.
    style->setLightingTheme(e_light_theme);
}

TEST(WidgetOptionsTest, ModesAndTheirTextForm)
{
    EXPECT_EQ(WidgetOptions::widget_mode.defaultValue(), e_desktop);
    WidgetOptions::widget_mode.value.set(e_tablet);
    EXPECT_TRUE(WidgetOptions::IsTouchOptimized());
    // Field mode is narrower than touch: the tablet mode is touch optimized but is not a field
    // mode, while the mobile mode is one.
    EXPECT_FALSE(WidgetOptions::IsFieldMode());
    WidgetOptions::widget_mode.value.set(e_mobile);
    EXPECT_TRUE(WidgetOptions::IsFieldMode());
    // "7" stands for no mode. The value before it was e_mobile, so getting e_desktop shows that
    // unknown text resets to the default and doesn't leave the old mode in place.
    WidgetOptions::widget_mode.setString("7");
    EXPECT_EQ(WidgetOptions::widget_mode.value.get(), e_desktop);
    WidgetOptions::widget_mode.setString("1");
    // The text form of a mode is its number, unlike the lighting theme, which is written by name.
    EXPECT_EQ(WidgetOptions::widget_mode.getString(), String("1"));
    WidgetOptions::widget_mode.setToDefault();
    EXPECT_FALSE(WidgetOptions::IsTouchOptimized());
    // The offscreen platform lists no touch screen.
    EXPECT_EQ(WidgetOptions::DefaultSystemWidgetMode(), e_desktop);
}

TEST(PopupInfoTest, CopiesKeepTheAnchorUntilItIsDeleted)
{
    PopupInfo empty;
    EXPECT_FALSE(empty.rect().isValid());
    EXPECT_FALSE(empty.hasAnchor());
    auto* button = new QPushButton;
    PopupInfo info(button);
    info.setFlag(PopupInfo::e_closable);
    info.setFlag(PopupInfo::e_windowable);
    PopupInfo copy;
    // The copy is made on another thread to show that it doesn't need the interface thread. The
    // join comes before every read of the copy, so the two threads never touch it at the same
    // time.
    std::thread([&] { copy = info; }).join();
    EXPECT_EQ(copy.anchor(), button);
    EXPECT_TRUE(copy.hasFlag(PopupInfo::e_closable));
    EXPECT_FALSE(copy.hasFlag(PopupInfo::e_full_screen));
    copy.setFlag(PopupInfo::e_closable, false);
    // Clearing one flag must leave the other: closable and windowable were copied, and windowable
    // alone remains.
    EXPECT_EQ(copy.flags(), PopupInfo::e_windowable);
    // The button has no parent, so the test deletes it itself. The copy, not just the original,
    // must then report a null anchor instead of a stale pointer.
    delete button;
    EXPECT_EQ(copy.anchor(), nullptr);
}

TEST(FileChooserDialogTest, RecentFilesAreKeptOnceNewestFirstAndAtMostTwenty)
{
    Testing::ScratchFolder folder;
    File const state(String((folder / "chooser.ini").c_str()));
    {
        // The inner block ends the first chooser before the second opens with the same state file,
        // so the list has to outlive the object that built it.
        FileChooserDialog chooser(state, false);
        for (int i = 0; i < 25; ++i)
            chooser.addToRecents(File(String(("/projects/p" + std::to_string(i) + ".kalto").c_str())));
        // After p0 to p24 the list holds p24 down to p5, twenty entries with p10 among them.
        // Adding p10 again moves it to the front, so p24 is second and p5 stays last. Were it kept
        // twice, p5 would be pushed out and p6 would be last.
        chooser.addToRecents(File("/projects/p10.kalto"));
        Buffer<File> const recent = chooser.recentFiles();
        ASSERT_EQ(recent.size(), 20u);
        EXPECT_EQ(recent[0], File("/projects/p10.kalto"));
        EXPECT_EQ(recent[1], File("/projects/p24.kalto"));
        EXPECT_EQ(recent[19], File("/projects/p5.kalto"));
    }
    FileChooserDialog reopened(state, true);
    Buffer<File> const recent = reopened.recentFiles();
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent[0], File("/projects/p10.kalto"));
}

TEST(UpdateCheckManagerTest, TheCheckerIsKeptAndReplaced)
{
    // Holds only while nothing earlier in the same process has set a checker.
    EXPECT_EQ(UpdateCheckManager::ApplicationUpdateChecker(), nullptr);
    auto* first = new UpdateChecker;
    UpdateCheckManager::SetApplicationUpdateChecker(first);
    EXPECT_EQ(UpdateCheckManager::ApplicationUpdateChecker(), first);
    first->appStartupCheck();
    auto* second = new UpdateChecker;
    UpdateCheckManager::SetApplicationUpdateChecker(second);
    EXPECT_EQ(UpdateCheckManager::ApplicationUpdateChecker(), second);
    // The one before still lives for whoever holds it.
    first->appStartupCheck();
    // A checker that was replaced can be set again and becomes the current one.
    UpdateCheckManager::SetApplicationUpdateChecker(first);
    EXPECT_EQ(UpdateCheckManager::ApplicationUpdateChecker(), first);
}

namespace
{
// Claims each name that begins with "project:" and answers it with a red 8 by 8 pixmap, counting
// the requests so that a test can tell whether the icon manager really came here.
class NamedResolver : public PixmapResolver
{
  public:
    bool canPotentiallyResolve(String const& name) const override { return name.beginsWith(String("project:")); }
    bool resolve(String const& name, QIcon::Mode, QSize, Dictionary<String, QPixmap>& pixmaps) override
    {
        ++calls;
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        // The pixmap is stored under the full name asked for, prefix included.
        pixmaps[name] = pixmap;
        return true;
    }
    String id() const override { return "named"; }
    int calls = 0;
};
} // namespace

TEST(QTIconManagerTest, ResolversThenPathsThenTheProgramsIconFiles)
{
    Testing::ScratchFolder resources;
    mkdir((resources / "Icons").c_str(), 0700);
    Testing::WriteText(resources / "Icons/star.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                                     "<rect width='16' height='16' fill='blue'/></svg>");
    // Kept so that the end of the test can point the process-wide resource folder back to where it
    // was.
    File const old_resources = FileResource::PathToConstResources();
    FileResource::setPathToConstResources(File(String(resources.path().c_str())));

    // Static because the manager is given its address and the test never takes it back, so the
    // resolver has to outlive this test.
    static NamedResolver resolver;
    QTIconManager::AddResolver(&resolver);
    EXPECT_FALSE(QTIconManager::GetIconResourceBlocking("project:/a.kalto").isNull());
    EXPECT_EQ(resolver.calls, 1);
    EXPECT_FALSE(QTIconManager::GetIconResourceBlocking("star").isNull());
    // The part after "+" is no part of the picture's name, so this finds star.svg too.
    EXPECT_FALSE(QTIconManager::GetIconResourceBlocking("star+overlay").isNull());
    EXPECT_FALSE(QTIconManager::GetIconResourceBlocking(String((resources / "Icons/star.svg").c_str())).isNull());
    EXPECT_TRUE(QTIconManager::GetIconResourceBlocking("no_such_icon").isNull());
    // Seen from the Icons folder this path leads to the existing star.svg, so the null icon shows
    // that a name climbing out of the folder is refused, not merely not found.
    EXPECT_TRUE(QTIconManager::GetIconResourceBlocking("../Icons/star").isNull());
    EXPECT_FALSE(QTIconManager::LocalPixmapResource("star", QSize(16, 16)).isNull());
    // The resolver above would answer this name, so a null pixmap shows that the local lookup
    // doesn't ask the resolvers.
    EXPECT_TRUE(QTIconManager::LocalPixmapResource("project:/a.kalto", QSize(16, 16)).isNull());

    // "Images/..." names a picture file as it is; an invalid size gives the picture's own size.
    mkdir((resources / "Images").c_str(), 0700);
    // Unequal sides make a swapped or squared size show up in the check below.
    QImage card(12, 20, QImage::Format_ARGB32);
    card.fill(Qt::green);
    EXPECT_TRUE(card.save(QString::fromStdString(resources / "Images/card.png")));
    EXPECT_EQ(QTIconManager::LocalPixmapResource("Images/card.png", QSize()).size(), QSize(12, 20));
    EXPECT_TRUE(QTIconManager::GetIconResourceBlocking("Images/card").isNull());

    // Asked from a worker, answered on the interface thread.
    QThread* answered_on = nullptr;
    bool null_icon = true;
    // The worker is joined before any events are processed here, so the answer has to wait until
    // PumpUntil runs. The callback refers to locals of the test, which are still alive then.
    std::thread(
        [&]
        {
            QTIconManager::GetIconResource("star",
                                           [&](QIcon const& icon)
                                           {
                                               answered_on = QThread::currentThread();
                                               null_icon = icon.isNull();
                                           });
        })
        .join();
    // The callback sets the thread first and the null flag second, but it runs to its end before
    // the condition is tested again on this thread, so both values are ready once the wait is
    // over.
    ASSERT_TRUE(PumpUntil([&] { return answered_on != nullptr; }));
    EXPECT_EQ(answered_on, QThread::currentThread());
    EXPECT_FALSE(null_icon);
    EXPECT_TRUE(QTIconManager::SetWindowIcon("star"));
    FileResource::setPathToConstResources(old_resources);
}

namespace
{
/// The mean lightness of the drawn (mostly opaque) pixels of the icon at 22 pixels; -1 when nothing is drawn.
int GlyphLightness(QIcon const& icon)
{
    // The pixel ratio is fixed at 1.0, so the result doesn't depend on the screen. Soft edges are
    // left out by the alpha limit, which keeps the mean close to the glyph's own colour: a square
    // of #202020 gives 32 and one of #f0f0f0 gives 240, on a scale from 0 to 255.
    QImage const image = icon.pixmap(QSize(22, 22), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    long sum = 0;
    long count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor const colour = image.pixelColor(x, y); colour.alpha() > 200)
            {
                sum += colour.lightness();
                ++count;
            }
    return count == 0 ? -1 : int(sum / count);
}

// Puts the first icon theme and the light colour theme back when the test ends, also when a failed
// ASSERT leaves it early. The style may be null and is checked for that.
struct IconThemeScope
{
    ~IconThemeScope()
    {
        QTIconManager::SetLightingTheme(QTIconManager::iconThemes()[0]);
        if (KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle())
            style->setLightingTheme(e_light_theme);
    }
};
} // namespace

TEST(QTIconManagerTest, ThemeAndOwnIconsDrawTheVariantInUseSharpAtEveryRatio)
{
    Testing::ScratchFolder resources;
    mkdir((resources / "Icons").c_str(), 0700);
    mkdir((resources / "Icons/dark").c_str(), 0700);
    auto const square = [](char const* colour)
    {
        return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='22' height='22'><rect x='4' y='4' "
                           "width='14' height='14' fill='") +
               colour + "'/></svg>";
    };
    // Both variants share one name and differ only in folder: the dark glyph lies in Icons and the
    // light one in Icons/dark, so the measured lightness tells which was drawn.
    Testing::WriteText(resources / "Icons/tile.svg", square("#202020"));
    Testing::WriteText(resources / "Icons/dark/tile.svg", square("#f0f0f0"));
    File const old_resources = FileResource::PathToConstResources();
    FileResource::setPathToConstResources(File(String(resources.path().c_str())));
    IconThemeScope const restore;

    Buffer<IconTheme> const themes = QTIconManager::iconThemes();
    // The picks below go by position: 0 follows the colour theme, 1 draws dark glyphs and 2 draws
    // light ones.
    ASSERT_EQ(themes.size(), 3u);
    QTIconManager::SetLightingTheme(themes[1]);
    // Kept across the changes below: shown icons follow the variant without being asked for again.
    QIcon const own = QTIconManager::GetIconResourceBlocking("tile");
    QIcon const theme = QTIconManager::GetIconResourceBlocking("undo");
    // A picture the program does not ship is drawn from the drawing of its name, in both variants.
    QIcon const picture = QTIconManager::GetIconResourceBlocking("Images/tile.png");
    ASSERT_FALSE(picture.isNull());
    EXPECT_LT(GlyphLightness(picture), 80);
    ASSERT_FALSE(own.isNull());
    ASSERT_FALSE(theme.isNull()) << "the Breeze icon theme is not installed under /usr/share/icons";
    EXPECT_LT(GlyphLightness(own), 80);
    // The limit is looser than for the test's own tile because this colour comes from the
    // installed theme.
    EXPECT_LT(GlyphLightness(theme), 100);

    QTIconManager::SetLightingTheme(themes[2]);
    // The same QIcon objects are measured again. The tile goes from about 32 to about 240, so an
    // icon that had fixed its pixels when it was made would fail here.
    EXPECT_GT(GlyphLightness(own), 180);
    EXPECT_GT(GlyphLightness(picture), 180);
    EXPECT_GT(GlyphLightness(theme), 180);

    // The standard theme follows the colour theme.
    QTIconManager::SetLightingTheme(themes[0]);
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    style->setLightingTheme(e_light_theme);
    EXPECT_LT(GlyphLightness(theme), 100);
    style->setLightingTheme(e_dark_theme);
    EXPECT_GT(GlyphLightness(theme), 180);
    EXPECT_GT(GlyphLightness(own), 180);

    // Drawn at the device pixels asked for, at the ribbon's sizes and the usual pixel ratios.
    for (QIcon const& icon : {own, theme})
        for (int const side : {16, 22, 24, 32, 36, 48})
            for (double const ratio : {1.0, 1.5, 2.0})
            {
                QPixmap const pixmap = icon.pixmap(QSize(side, side), ratio);
                // A pixmap's size counts device pixels, so 22 at a ratio of 1.5 must give 33 by
                // 33. An icon scaled up from a smaller picture could still pass by size, but not
                // with a size left at 22.
                int const device = qRound(side * ratio);
                EXPECT_EQ(pixmap.size(), QSize(device, device)) << side << " at " << ratio;
                EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
            }

    // An alternate look without a picture of its own, modifiers after "+", and pictures named "Images/...".
    EXPECT_FALSE(QTIconManager::GetIconResourceBlocking("tile_1").isNull());
    EXPECT_FALSE(QTIconManager::GetIconResourceBlocking("save+shadow+move").isNull());
    EXPECT_FALSE(QTIconManager::GetIconResourceBlocking("Images/tile").isNull());
    EXPECT_FALSE(QTIconManager::GetIconResourceBlocking("Images/point").isNull());
    EXPECT_TRUE(QTIconManager::GetIconResourceBlocking("no_such_icon_1").isNull());

    // Every entry of the table names an icon of the installed theme, in both variants.
    for (IconTheme const& pick : {themes[1], themes[2]})
    {
        // The variant is switched before the names are looked up, so a name that exists in just
        // one of the two is caught.
        QTIconManager::SetLightingTheme(pick);
        for (String const& name : ThemeIconResolver::Names())
            EXPECT_FALSE(ThemeIconResolver::Icon(name).isNull())
                << name.c_str() << " -> " << ThemeIconResolver::ThemeName(name).toStdString();
    }
    FileResource::setPathToConstResources(old_resources);
}

TEST(SoundManagerTest, SoundsAndSpeechAreRefusedAndNotedOnce)
{
    Testing::LinePipe pipe;
    WidgetOptions::ui_log.set(&pipe);
    EXPECT_FALSE(SoundManager::PlaySound("alarm"));
    EXPECT_FALSE(SoundManager::PlaySound("alarm"));
    SoundManager::TextToSpeech(TextToSpeechRequest("Point stored", String()));
    SoundManager::TextToSpeech(TextToSpeechRequest("Point stored", String()));
    // The log holds a plain pointer to the local pipe. It is cleared before the ASSERT, which may
    // leave the test early and would otherwise leave the pointer behind.
    WidgetOptions::ui_log.set(nullptr);
    auto const lines = pipe.lines();
    // Four refused requests give two lines, since a repeat of the same sound or speech adds none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 10);
    EXPECT_EQ(lines[1].level, 10);
}

TEST(SoundManagerTest, TheObserverHearsEveryNameAskedForAndStopsWhenCleared)
{
    std::vector<std::string> heard;
    // The observer is told the name even though PlaySound returns false. It writes into a local
    // vector, so it has to be cleared before the test ends.
    SoundManager::SetPlayObserver([&](String const& name) { heard.emplace_back(name.c_str(), name.size()); });
    EXPECT_FALSE(SoundManager::PlaySound("error"));
    EXPECT_FALSE(SoundManager::PlaySound("connected_b"));
    SoundManager::SetPlayObserver({});
    // Asked for after the observer was cleared, so this name must be absent from the list compared
    // below.
    EXPECT_FALSE(SoundManager::PlaySound("disconnected_b"));
    EXPECT_EQ(heard, (std::vector<std::string>{"error", "connected_b"}));
}
