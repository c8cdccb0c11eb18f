/*
 * Tests how a controller finds the command for a key event and how it keeps its bindings in an INI
 * file. A small subclass supplies three bindings and records the ids it is asked to run. Key
 * events go to the base class, which calls back into the subclass with the id of a matching
 * option. The fixture redirects the home and XDG folders to a scratch folder, so the Hotkeys files
 * stay apart from the user's own settings.
 */
#include "Base/Settings/BasicKeyController.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "Base/Settings/KeyController.h"
#include "FileTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace KALTO;
using KALTO::Testing::Exists;
using KALTO::Testing::ReadText;
using KALTO::Testing::ScratchFolder;

namespace
{
/// A controller with three commands; records the commands it runs and handles those it is told to.
class Commands : public BasicKeyController
{
  public:
    using BasicKeyController::BasicKeyController;

    // Called by the base class with the id of a matching option. This override hides the base
    // overload that takes the event first, which is why the using declaration below brings it
    // back.
    bool processKeyEvent(String const& id, KeyEvent const&, DesignObjectLookup*, Camera*) override
    {
        ran.push_back(id.c_str());
        return handled.empty() || std::find(handled.begin(), handled.end(), id.c_str()) != handled.end();
    }
    using BasicKeyController::processKeyEvent;

    // save takes both press and release, open and quit the press alone. Their order gives the
    // indexes used in the tests, with open at 1.
    void resetKeyControllerToDefaults() override
    {
        addKeyOption({"save", TranslatedString("save", "Save"), KeyEvent(83, KeyEvent::CTRL, KeyEvent::ANY)});
        addKeyOption({"open", TranslatedString("open", "Open"), KeyEvent(79, KeyEvent::CTRL, KeyEvent::PRESSED)});
        addKeyOption({"quit", TranslatedString("quit", "Quit"), KeyEvent(81, KeyEvent::CTRL, KeyEvent::PRESSED)});
    }

    using BasicKeyController::clearKeyOptions;

    std::vector<std::string> ran;
    // Ids that report success; while this is empty, each command counts as handled.
    std::vector<std::string> handled;
};

/// Points HOME and the XDG folders at a fresh folder and clears the cached program folders.
class BasicKeyControllerTest : public ::testing::Test
{
  protected:
    // An unset variable is kept as nullopt, apart from one set to empty text, so TearDown() can
    // unset it again.
    void SetUp() override
    {
        for (char const* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        {
            char const* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
        // The remembered folder has to be dropped after the variables change, or a path from an
        // earlier test could still be used.
        FileResource::SetPathToUserDynamicResources(File());
    }
    void TearDown() override
    {
        FileResource::SetPathToUserDynamicResources(File());
        for (auto const& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

    ScratchFolder folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
} // namespace

TEST_F(BasicKeyControllerTest, MatchesKeysModifiersAndEventTypes)
{
    Commands commands(TranslatedString(String("Main")));
    commands.resetKeyControllerToDefaults();
    // Shares its key with save but comes later, so it runs only when save does not handle the
    // event.
    commands.addKeyOption({"save_as", TranslatedString(), KeyEvent(83, KeyEvent::CTRL, KeyEvent::ANY)});
    struct Case
    {
        KeyEvent event;
        std::vector<std::string> ran;
    };
    // Modifiers must match exactly: Ctrl+Shift+O does not run open, and neither does O alone.
    std::vector<Case> const cases = {
        {KeyEvent(83, KeyEvent::CTRL, KeyEvent::PRESSED), {"save"}},
        {KeyEvent(83, KeyEvent::CTRL, KeyEvent::RELEASED), {"save"}},
        {KeyEvent(79, KeyEvent::CTRL, KeyEvent::PRESSED), {"open"}},
        {KeyEvent(79, KeyEvent::CTRL, KeyEvent::RELEASED), {}},
        {KeyEvent(79, KeyEvent::CTRL | KeyEvent::SHIFT, KeyEvent::PRESSED), {}},
        {KeyEvent(79, 0, KeyEvent::PRESSED), {}},
    };
    for (Case const& c : cases)
    {
        commands.ran.clear();
        EXPECT_EQ(commands.processKeyEvent(c.event, nullptr, nullptr), !c.ran.empty()) << c.event.key;
        EXPECT_EQ(commands.ran, c.ran) << c.event.key;
    }
    // An option whose command does not handle the event lets the next matching option try.
    commands.handled = {"save_as"};
    commands.ran.clear();
    EXPECT_TRUE(commands.processKeyEvent(KeyEvent(83, KeyEvent::CTRL, KeyEvent::PRESSED), nullptr, nullptr));
    EXPECT_EQ(commands.ran, (std::vector<std::string>{"save", "save_as"}));
}

TEST_F(BasicKeyControllerTest, SetKeyOptionReplacesInPlaceOrAppends)
{
    Commands commands(TranslatedString(String("Main")));
    commands.resetKeyControllerToDefaults();
    // An id that exists keeps its place, here index 1, and an unknown id goes to the end, giving
    // four options.
    commands.setKeyOption({"open", TranslatedString(String("Open again")), KeyEvent(80, KeyEvent::ALT, 0)});
    commands.setKeyOption({"new", TranslatedString(String("New")), KeyEvent(78, KeyEvent::CTRL, 0)});
    Buffer<KeyOption> const& maps = commands.currentKeyMaps();
    ASSERT_EQ(maps.size(), 4u);
    EXPECT_EQ(maps[1].id, String("open"));
    EXPECT_EQ(maps[1].keyEvent, KeyEvent(80, KeyEvent::ALT, 0));
    EXPECT_EQ(maps[1].label.englishTranslation(), String("Open again"));
    EXPECT_EQ(maps[3].id, String("new"));
    // Nothing is saved before saveOnChange is set.
    EXPECT_FALSE(commands.defaultINIFile().exists());
    // Clearing removes every option and leaves the file alone.
    commands.saveOnChange = true;
    commands.clearKeyOptions();
    EXPECT_TRUE(commands.currentKeyMaps().isEmpty());
    EXPECT_FALSE(commands.defaultINIFile().exists());
    commands.saveOnChange = false;
}

TEST_F(BasicKeyControllerTest, KeepsBindingsInTheHotkeysFile)
{
    std::string const path = std::string(FileResource::PathToUserSettings().c_str()) + "Hotkeys/Main.ini";
    // Stops the test before anything is written unless the path begins with the scratch folder.
    ASSERT_EQ(path.rfind(folder.path(), 0), 0u) << path;
    {
        // The file is named after the English text and not the label main_title, so the second
        // controller below, which has no label, finds it.
        Commands main(TranslatedString("main_title", "Main"));
        EXPECT_EQ(std::string(main.defaultINIFile().c_str()), path);
        main.resetKeyControllerToDefaults();
        main.saveOnChange = true;
        main.setKeyOption({"open", TranslatedString(), KeyEvent(79, KeyEvent::CTRL | KeyEvent::SHIFT, 1)});
    }
    ASSERT_TRUE(Exists(path));
    std::string const text = ReadText(path);
    // Key, modifiers and event type are separated by the byte 1D; Ctrl with Shift is stored as 3,
    // a press as 1. The literal is split because a digit right after the escape would be read as
    // part of it.
    EXPECT_NE(text.find("open=79\x1D"
                        "3\x1D"
                        "1"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("save=83\x1D"
                        "2\x1D"
                        "0"),
              std::string::npos)
        << text;

    Commands again(TranslatedString(String("Main")));
    // The defaults come first and the stored bindings then replace them, so open ends up with Ctrl
    // and Shift.
    again.resetKeyControllerToDefaults();
    EXPECT_TRUE(again.readINIOptions());
    EXPECT_EQ(again.currentKeyMaps()[1].keyEvent, KeyEvent(79, KeyEvent::CTRL | KeyEvent::SHIFT, 1));
    EXPECT_EQ(again.currentKeyMaps()[0].keyEvent, KeyEvent(83, KeyEvent::CTRL, 0));

    // A missing file leaves the defaults; a title cannot lead the file out of the Hotkeys folder.
    Commands other(TranslatedString(String("Other")));
    other.resetKeyControllerToDefaults();
    EXPECT_FALSE(other.readINIOptions());
    EXPECT_EQ(other.currentKeyMaps()[1].keyEvent, KeyEvent(79, KeyEvent::CTRL, 1));
    for (char const* title : {"../../escape", "a/b", "..", "a\\b"})
    {
        File const file = BasicKeyController::HotkeysFile(TranslatedString(String(title)));
        EXPECT_EQ(std::string(file.getParentDirectory().c_str()),
                  std::string(FileResource::PathToUserSettings().c_str()) + "Hotkeys/")
            << title;
    }
}
