// The key-binding editor and the conversion of Qt key events.
#include "Base/Application/FileResource.h"
#include "Base/Settings/BasicKeyController.h"
#include "Base/Settings/KeyController.h"
#include "Base/Settings/KeyEvent.h"
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Keys/KeystrokeWidget.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "WidgetsTestSupport.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
// Stores the id of each command it is told to run instead of acting on it, so a test can tell a
// key press that reached a command from one the editor captured.
class Commands : public BasicKeyController
{
  public:
    Commands(char const* title, std::vector<KeyOption> defaults)
        : BasicKeyController(TranslatedString(String(title))), m_defaults(std::move(defaults))
    {
        // m_defaults is already filled when the body runs, and the virtual call resolves to this
        // class's override, so the defaults are in place as soon as the object exists.
        resetKeyControllerToDefaults();
    }
    // This overload hides the base class's others of the same name. The using declaration below
    // brings them back into scope.
    bool processKeyEvent(String const& id, KeyEvent const&, DesignObjectLookup*, Camera*) override
    {
        ran.push_back(id.c_str());
        return true;
    }
    using BasicKeyController::processKeyEvent;
    void resetKeyControllerToDefaults() override
    {
        for (KeyOption const& option : m_defaults)
            setKeyOption(option);
    }
    // Reads the live key maps rather than m_defaults, so it sees captured and reset bindings. An
    // unknown id gives a default KeyEvent and no failure.
    [[nodiscard]] KeyEvent key(char const* id) const
    {
        for (KeyOption const& option : currentKeyMaps())
            if (option.id == String(id))
                return option.keyEvent;
        return KeyEvent();
    }

    std::vector<std::string> ran;

  private:
    std::vector<KeyOption> m_defaults;
};

/// Not rebindable: the editor leaves it out.
class Other : public KeyControllerBase
{
  public:
    bool processKeyEvent(KeyEvent const&, DesignObjectLookup*, Camera*) override { return false; }
};

// The file is found by the controller's title, so the text here must stay equal to the title given
// to fixture in EditorForm, or the tests read and remove the wrong file.
std::string HotkeysPath()
{
    return BasicKeyController::HotkeysFile(TranslatedString(String("Fixture Keys"))).getPath().c_str();
}

// Plays two parts: it is the competitor's binding for "kill" and also the key captured for "find".
// That conflict is what shows whether a capture keeps the key from running a command.
KeyEvent const CtrlK(75, KeyEvent::CTRL, KeyEvent::PRESSED);

// One registry holding two rebindable controllers and one plain one. Only fixture is set here to
// save its changes.
struct EditorForm
{
    KeyController registry;
    Commands fixture{"Fixture Keys",
                     {{"find", TranslatedString("find", "Find"), KeyEvent(70, KeyEvent::CTRL, KeyEvent::PRESSED)},
                      {"grid", TranslatedString("grid", "Show Grid"), KeyEvent(71, 0, KeyEvent::PRESSED)}}};
    Commands competitor{"Competitor Keys", {{"kill", TranslatedString("kill", "Kill"), CtrlK}}};
    Other other;

    EditorForm()
    {
        registry.addController(UUID::CreateUUID(), &fixture);
        registry.addController(UUID::CreateUUID(), &other);
        registry.addController(UUID::CreateUUID(), &competitor);
        // With this set, a captured or reset binding reaches the hotkeys file, which the tests
        // read back.
        fixture.saveOnChange = true;
    }
    // Removes the saved bindings so that one test's keys do not reach the next through the file.
    ~EditorForm() { std::remove(HotkeysPath().c_str()); }
};

std::string HotkeysText()
{
    return Testing::ReadText(HotkeysPath());
}
} // namespace

// Follows the capture controller through its life: it is added on a click, removed once a key is
// bound, and removed as well when the editor is destroyed in the middle of a capture.
TEST(KeystrokeTest, CapturedKeyBecomesTheBindingAndRunsNoCommand)
{
    EditorForm f;
    auto editor = std::make_unique<KeystrokeWidget>(f.registry);
    editor->resize(500, 300);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // Two buttons come from fixture (find, grid) and one from competitor (kill).
    EXPECT_EQ(editor->findChildren<QPushButton*>().size(), 3); // the plain controller has no section
    // Buttons carry the option's id as their object name, which is how the test looks them up.
    auto* const find = editor->findChild<QPushButton*>("find");
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(Testing::SaveScreenshot(*editor, "keystrokes.png"));

    // Through the registry, as the main window passes keys on: Ctrl alone waits, Ctrl+K binds.
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_TRUE(editor->isCapturing());
    // 162 is what the conversion table below expects for a Ctrl key. The press is consumed without
    // ending the capture; otherwise the Ctrl+K after it would run "kill".
    EXPECT_TRUE(f.registry.processKeyEvent(KeyEvent(162, KeyEvent::CTRL, KeyEvent::PRESSED), nullptr, nullptr));
    EXPECT_TRUE(f.registry.processKeyEvent(CtrlK, nullptr, nullptr));
    EXPECT_TRUE(f.competitor.ran.empty());
    EXPECT_TRUE(f.fixture.ran.empty());
    EXPECT_FALSE(editor->isCapturing());
    EXPECT_EQ(f.fixture.key("find"), CtrlK);
    // Back to the three controllers of the form: the one added for the capture is gone.
    EXPECT_EQ(f.registry.controllers().size(), 3u);
    // Each saved line is id=key, modifiers, state, with the byte 0x1d between the numbers, so
    // Ctrl+K pressed gives 75, 2, 1. The literals are split because a hex escape takes in every
    // hex digit after it: "\x1d2" would be read as one number.
    char const golden[] = "find=75\x1d"
                          "2\x1d"
                          "1\n"
                          "grid=71\x1d"
                          "0\x1d"
                          "1\n";
    EXPECT_NE(HotkeysText().find(golden), std::string::npos) << HotkeysText();
    TranslatedString shown;
    StringStream<KeyEvent>::toDisplayString(CtrlK, shown);
    EXPECT_EQ(find->text().toStdString(), shown.translation().c_str());

    // Its own keys, then Escape, which keeps the binding.
    QTest::mouseClick(find, Qt::LeftButton);
    // This time the key goes to the button as a Qt event instead of through the registry, so the
    // editor has to convert it itself. J is 74.
    QTest::keyClick(find, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(f.fixture.key("find"), KeyEvent(74, KeyEvent::CTRL, KeyEvent::PRESSED));
    QTest::mouseClick(find, Qt::LeftButton);
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_FALSE(editor->isCapturing());
    EXPECT_EQ(f.fixture.key("find"), KeyEvent(74, KeyEvent::CTRL, KeyEvent::PRESSED));

    // After the capture the registry runs commands again; an editor destroyed while capturing leaves it.
    EXPECT_TRUE(f.registry.processKeyEvent(CtrlK, nullptr, nullptr));
    // One entry shows that the key pressed during the capture was not kept and run later.
    EXPECT_EQ(f.competitor.ran, std::vector<std::string>{"kill"});
    QTest::mouseClick(find, Qt::LeftButton);
    // The fourth controller is the running capture. Destroying the editor has to take it out, or
    // the registry would be left with a controller whose editor is gone.
    EXPECT_EQ(f.registry.controllers().size(), 4u);
    editor.reset();
    EXPECT_EQ(f.registry.controllers().size(), 3u);
}

TEST(KeystrokeTest, ResetPutsDefaultsBackAndSavesThem)
{
    EditorForm f;
    KeystrokeWidget editor(f.registry);
    // Set directly on the controller, behind the editor's back, so the button shows the new key
    // only after refresh().
    f.fixture.setKeyOption({"grid", TranslatedString("grid", "Show Grid"), CtrlK});
    editor.refresh();
    TranslatedString shown;
    StringStream<KeyEvent>::toDisplayString(CtrlK, shown);
    EXPECT_EQ(editor.findChild<QPushButton*>("grid")->text().toStdString(), shown.translation().c_str());
    editor.resetToDefaults();
    EXPECT_EQ(f.fixture.key("grid"), KeyEvent(71, 0, KeyEvent::PRESSED));
    // The file must hold the default as well: 71 with no modifiers, pressed. A reset that changed
    // only the memory would fail here.
    EXPECT_NE(HotkeysText().find("grid=71\x1d"
                                 "0\x1d"
                                 "1"),
              std::string::npos)
        << HotkeysText();
}

TEST(KeystrokeTest, QtKeyEventsConvertByTheFixedTable)
{
    // One row: the fields of a Qt key event and the KeyEvent it must become.
    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scan;
        QEvent::Type type;
        KeyEvent expected;
    };
    // Letters and digits keep their character codes, and F1 to F24 run from 112 to 135. The state
    // is 1 for a press and 2 for a release. Both Ctrl keys share one Qt key, so the scan code has
    // to tell them apart: 37 gives 162 and 105 gives 163.
    std::vector<Case> const cases = {
        {Qt::Key_A, Qt::NoModifier, 38, QEvent::KeyPress, KeyEvent(65, 0, 1)},
        {Qt::Key_Z, Qt::ShiftModifier, 52, QEvent::KeyRelease, KeyEvent(90, KeyEvent::SHIFT, 2)},
        {Qt::Key_5, Qt::ControlModifier | Qt::AltModifier, 14, QEvent::KeyPress,
         KeyEvent(53, KeyEvent::CTRL | KeyEvent::ALT, 1)},
        {Qt::Key_F1, Qt::NoModifier, 67, QEvent::KeyPress, KeyEvent(112, 0, 1)},
        {Qt::Key_F24, Qt::NoModifier, 0, QEvent::KeyPress, KeyEvent(135, 0, 1)},
        // A modifier key's own event carries the state after it: Ctrl held once it went down.
        {Qt::Key_Control, Qt::NoModifier, 37, QEvent::KeyPress, KeyEvent(162, KeyEvent::CTRL, 1)},
        {Qt::Key_Control, Qt::NoModifier, 105, QEvent::KeyPress, KeyEvent(163, KeyEvent::CTRL, 1)},
        {Qt::Key_Control, Qt::ControlModifier, 37, QEvent::KeyRelease, KeyEvent(162, 0, 2)},
        {Qt::Key_Escape, Qt::NoModifier, 9, QEvent::KeyPress, KeyEvent(256, 0, 1)},
        {Qt::Key_Return, Qt::NoModifier, 36, QEvent::KeyPress, KeyEvent(257, 0, 1)},
        {Qt::Key_Space, Qt::NoModifier, 65, QEvent::KeyPress, KeyEvent(32, 0, 1)},
        {Qt::Key_Delete, Qt::NoModifier, 119, QEvent::KeyPress, KeyEvent(46, 0, 1)},
    };
    for (Case const& c : cases)
    {
        // The native virtual key and native modifiers are zero, so the conversion has just the Qt
        // key, the modifiers and the scan code to go by.
        QKeyEvent const event(c.type, c.key, c.modifiers, c.scan, 0, 0);
        EXPECT_EQ(QTTools::convert(&event), c.expected) << c.key;
    }
}
