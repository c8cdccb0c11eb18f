// The main ribbon: layout and show rules, the Home and View flows, the command lock, the layer write-back and
// the key commands, on a recording window manager and the real model manager.
#include "Base/Settings/KeyController.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/Translator.h"
#include "Base/tests/ScopedVariable.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Library/LayerWidget.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Ribbon/RibbonControlStates.h"
#include "KALTO/Ribbon/SnapsEditorWidget.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Commands/CommandLockObject.h"
#include "Outside/Design/Commands/DesignCommand.h"
#include "Outside/Design/Commands/DesignCommandManager.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <fstream>
#include <sys/stat.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// The Home flows recorded instead of run.
class RibbonWindowManager : public TestWindowManager
{
  public:
    // The ribbon gets this window manager like a real one, but Open, Import, Save As and Exit end
    // in the lists below, so no dialog opens and a test can check the popup's flags and anchor.
    explicit RibbonWindowManager(QTModelManager* manager) : TestWindowManager(manager) {}

    using WindowManager::requestExit;
    using WindowManager::saveProjectAs;
    using WindowManager::userImportFile;

    // Overriding a name here hides the base class's other overloads of it; the using declarations
    // above keep those callable.
    void userOpenProject(PopupInfo popup) override { opens.push_back(popup); }
    void userImportFile(PopupInfo popup) override { imports.push_back(popup); }
    void saveProjectAs(PopupInfo const& popup) override { saves_as.push_back(popup); }
    void requestExit(QCloseEvent*, PopupInfo const& popup) override { exits.push_back(popup); }

    std::vector<PopupInfo> opens;
    std::vector<PopupInfo> imports;
    std::vector<PopupInfo> saves_as;
    std::vector<PopupInfo> exits;
};

/// Reaches the protected groups and states.
class TestRibbon : public KALTORibbon
{
  public:
    using KALTORibbon::KALTORibbon;
    using KALTORibbon::showHome;
    using KALTORibbon::showView;
    using KALTORibbon::viewRibbonGroup;
};

// Counts notifications, so a test can tell a value that was really written from one that was left
// alone.
struct CountingListener : ResourceListener
{
    void onValueChanged() override { ++calls; }
    int calls = 0;
};

/// A command that does nothing but can be undone.
class EmptyCommand : public DesignCommand
{
  public:
    void execute(DesignObjectLookup*) override {}
    TranslatedString name() const override { return TranslatedString("Empty"); }
};

/// Forwards key presses and releases of the watched widget to the key registry, as the main window does.
class KeyForwarder : public QObject
{
  public:
    // Returns the registry's verdict, so a handled key is consumed as in a real event filter and
    // an unhandled one goes on to the watched widget.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        // The modifier keys themselves are bound to nothing here.
        int const qt_key = static_cast<QKeyEvent*>(event)->key();
        // QTest::keyClick sends separate events for the modifiers it is given. Dropping them keeps
        // results to two entries per click, one for the press and one for the release.
        if (qt_key == Qt::Key_Control || qt_key == Qt::Key_Shift || qt_key == Qt::Key_Alt || qt_key == Qt::Key_Meta)
            return false;
        KeyEvent const key = QTTools::convert(static_cast<QKeyEvent*>(event));
        bool const handled = KeyController::DefaultKeyController().processKeyEvent(key, nullptr, nullptr);
        results.push_back(handled);
        return handled;
    }
    std::vector<bool> results;
};

String English(Button const* button)
{
    return button->title().englishTranslation();
}

std::vector<std::string> Titles(RibbonSubGroup const* group)
{
    std::vector<std::string> titles;
    for (Button* button : group->buttons())
        titles.emplace_back(English(button).c_str());
    return titles;
}

Button* ButtonNamed(RibbonSubGroup const* group, char const* title)
{
    for (Button* button : group->buttons())
        if (English(button) == String(title))
            return button;
    return nullptr;
}

// findChildren looks through all nested levels, so this finds a button wherever it sits under
// root, without knowing its sub group. Null means that no title matched.
Button* ButtonIn(QWidget const* root, char const* title)
{
    for (Button* button : root->findChildren<Button*>())
        if (English(button) == String(title))
            return button;
    return nullptr;
}

/// Row and column of the widget in the ribbon's grid; -1, -1 when it is not laid out.
std::pair<int, int> Cell(KALTORibbon const& ribbon, QWidget* widget)
{
    auto* const grid = qobject_cast<QGridLayout*>(ribbon.mainWidget()->layout());
    if (grid == nullptr)
        return {-1, -1};
    int const index = grid->indexOf(widget);
    if (index < 0)
        return {-1, -1};
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    return {row, column};
}

void SaveShot(KALTORibbon& ribbon, char const* name)
{
    PumpFor(30);
    QDir().mkpath(KALTO_SCREENSHOT_DIR);
    EXPECT_TRUE(ribbon.grab().save(QString(KALTO_SCREENSHOT_DIR) + name));
}

// A missing file reads as an empty string, which lets a caller poll for a file that a started
// program has yet to create.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Holds one ribbon on a recording window manager and the real model manager. A test calls make(),
// usually setup(), and often setSceneVisible(true); the file and general groups are then looked up
// through the ribbon.
class MainRibbonTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        EnableProjectFormat();
        // The window manager from the base fixture goes first, so that two of them do not exist
        // side by side for the same model manager.
        windows.reset();
        auto made = std::make_unique<RibbonWindowManager>(manager.get());
        // Taken before the move, after which made is null. windows owns the object; recorder is a
        // typed view of it and is valid as long as windows keeps it.
        recorder = made.get();
        windows = std::move(made);
        // These options are global and outlive a test, so their values are kept here and put back
        // in TearDown().
        m_allow = WindowOptions::allow_touch_desktop_selection.value.get();
        m_exit_in_touch = WindowOptions::show_exit_in_touch.value.get();
        WindowOptions::allow_touch_desktop_selection.value.set(true);
        WindowOptions::show_exit_in_touch.value.set(true);
        // Bindings stored by an earlier test would replace the defaults when a ribbon is built, so
        // the file is removed both before and after a test.
        std::remove(HotkeysPath().c_str());
    }
    void TearDown() override
    {
        // The ribbon was given the window manager and the model manager, so it goes before the
        // base class takes those down.
        ribbon.reset();
        std::remove(HotkeysPath().c_str());
        WindowOptions::allow_touch_desktop_selection.value.set(m_allow);
        WindowOptions::show_exit_in_touch.value.set(m_exit_in_touch);
        // Saves may still be running in the background; they have to end before the base class
        // tears down what they work on.
        manager->projectFileManager()->waitForWriters();
        WindowManagerTest::TearDown();
    }

    static std::string HotkeysPath()
    {
        // The title has to match the ribbon's keyControllerTitle(), because the file is found by
        // it.
        return BasicKeyController::HotkeysFile(TranslatedString(String("Main Actions"))).getPath().c_str();
    }

    TestRibbon& make()
    {
        // The new ribbon is built before the assignment destroys a previous one, so a test that
        // needs the old one gone first must reset it itself. setup() is left to the test, since
        // some check the state before it.
        ribbon = std::make_unique<TestRibbon>(windows.get(), manager.get(), e_tabs_top_right);
        ribbon->resize(1500, 170);
        return *ribbon;
    }

    /// A project saved once to the folder, shown as the scene of the window.
    std::string savedProject()
    {
        addProject("Site");
        SaveOptions options;
        options.file = File(String((folder / "site.kto").c_str()));
        options.save_now = true;
        options.save_preview = false;
        EXPECT_TRUE(manager->projectFileManager()->copyProject(options));
        manager->projectFileManager()->waitForWriters();
        // The path comes from the manager and not from the folder name, so it is the file that a
        // later Save writes.
        return manager->projectFileManager()->projectFile().getPath().c_str();
    }

    /// Overwrites the project file, so that a save shows in its content.
    static void MakeStale(std::string const& path)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "stale";
    }
    void waitForSave()
    {
        // The first wait ends writes already under way, the pump lets queued events run, which may
        // start another write, and the second wait covers that one.
        manager->projectFileManager()->waitForWriters();
        PumpFor(20);
        manager->projectFileManager()->waitForWriters();
    }

    RibbonSubGroup* file() const { return ribbon->homeFileRibbonSubGroup(); }
    RibbonSubGroup* general() const { return ribbon->homeGeneralRibbonSubGroup(); }

    RibbonWindowManager* recorder = nullptr;
    std::unique_ptr<TestRibbon> ribbon;

  private:
    bool m_allow = true;
    bool m_exit_in_touch = false;
};
} // namespace

// --- Show rules ---------------------------------------------------------------------------------------------

TEST(RibbonControlStatesTest, OneRuleSetDecidesEveryControl)
{
    using O = KALTORibbonOptions;
    // A row gives one mode for all options, four inputs, then eight expectations. Two rows that
    // differ in one input show its effect: with exit_in_touch off, the automatic touch row loses
    // its exit button and nothing else.
    struct Case
    {
        char const* name;
        std::uint32_t mode;
        bool touch;
        bool scene;
        bool allow;
        bool exit_in_touch;
        // Expected: layers, main column, wifi, exit, edit, touch-desktop, save, snaps.
        bool layers, main_column, wifi, exit, edit, touch_desktop, save, snaps;
    } const cases[] = {
        {"auto desktop no scene", O::e_automatic, false, false, true, true, true, true, false, false, false, true, true,
         true},
        {"auto desktop scene", O::e_automatic, false, true, true, true, true, true, false, false, true, true, true,
         true},
        {"auto touch scene", O::e_automatic, true, true, true, true, false, false, true, true, false, true, true,
         false},
        {"auto touch no exit", O::e_automatic, true, true, true, false, false, false, true, false, false, true, true,
         false},
        {"auto desktop no touch switch", O::e_automatic, false, true, false, true, true, true, false, false, true,
         false, true, true},
        {"show touch", O::e_show, true, true, false, false, true, true, true, true, true, false, true, false},
        {"show desktop no scene", O::e_show, false, false, true, false, true, true, true, true, false, true, true,
         true},
        {"hide desktop scene", O::e_hide, false, true, true, true, false, false, false, false, false, false, false,
         true},
        {"hide touch", O::e_hide, true, true, true, true, false, false, false, false, false, false, false, false},
    };
    for (Case const& c : cases)
    {
        RibbonControlStates::Inputs in;
        // The options are set through a pointer to show_general, taken as the first of 18 adjacent
        // values. A new or reordered option changes what this loop reaches, so the count and the
        // start have to follow the struct.
        std::uint32_t* const fields = &in.options.show_general;
        for (int i = 0; i < 18; ++i)
            fields[i] = c.mode;
        in.touch = c.touch;
        in.scene_visible = c.scene;
        in.allow_touch_desktop = c.allow;
        in.show_exit_in_touch = c.exit_in_touch;
        RibbonControlStates const s = RibbonControlStates::For(in);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.layers_shown, c.layers);
        EXPECT_EQ(s.main_button_shown, c.main_column);
        EXPECT_EQ(s.wifi_shown, c.wifi);
        // In the automatic mode Exit needs touch and the option; e_show shows it on the desktop as
        // well, and with the option off.
        EXPECT_EQ(s.exit_shown, c.exit);
        // Even e_show does not bring these groups up without a scene, and on touch the automatic
        // mode hides them.
        EXPECT_EQ(s.edit_shown, c.edit);
        EXPECT_EQ(s.view_shown, c.edit);
        EXPECT_EQ(s.draw_shown, c.edit);
        EXPECT_EQ(s.measure_shown, c.edit);
        // The allow input is a hard limit here: the row that shows everything on touch has it off
        // and still expects no touch switch.
        EXPECT_EQ(s.touch_desktop_shown, c.touch_desktop);
        EXPECT_EQ(s.save_shown, c.save);
        EXPECT_EQ(s.save_as_shown, c.save);
        EXPECT_EQ(s.browse_shown, c.save);
        EXPECT_EQ(s.about_shown, c.save);
        EXPECT_EQ(s.log_shown, c.save);
        EXPECT_EQ(s.file_shown, c.save);
        EXPECT_EQ(s.general_shown, c.save);
        EXPECT_EQ(s.color_theme_shown, c.save);
        // Snaps follow the device alone: on the desktop they stay under e_hide, and on touch they
        // are missing even under e_show.
        EXPECT_EQ(s.snaps_and_layout_shown, c.snaps);
        // Enabling is separate from showing: it depends on the scene and on neither the mode nor
        // the device.
        EXPECT_EQ(s.scene_controls_enabled, c.scene);
    }
    // The View group's default hides it whatever the scene; the rows follow the orientation.
    RibbonControlStates::Inputs in;
    // No option is set here, so these checks see the struct's own defaults, in which View differs
    // from Edit.
    in.scene_visible = true;
    EXPECT_FALSE(RibbonControlStates::For(in).view_shown);
    EXPECT_TRUE(RibbonControlStates::For(in).edit_shown);
    EXPECT_EQ(RibbonControlStates::For(in).fixed_rows, 3u);
    in.vertical = true;
    EXPECT_EQ(RibbonControlStates::For(in).fixed_rows, 255u);
}

// --- Construction and layout --------------------------------------------------------------------------------

TEST_F(MainRibbonTest, DesktopLayoutWithAndWithoutScene)
{
    // Set before make(), so that the ribbon is built for the desktop from the start; later mode
    // changes are followed too, as the tablet tests show.
    WidgetModeScope desktop(e_desktop);
    TestRibbon& r = make();
    EXPECT_EQ(r.homeRibbonGroup(), nullptr);
    r.showHome(false); // before the group exists: nothing
    EXPECT_EQ(r.homeRibbonGroup(), nullptr);
    r.setup();
    ASSERT_NE(r.homeRibbonGroup(), nullptr);
    EXPECT_EQ(r.mainWidget()->windowTitle(), QString("Menu"));
    EXPECT_FALSE(r.isClosable());

    // Plain window manager: no New, no layout button, no Edit, Draw or Measure.
    EXPECT_EQ(Titles(file()), (std::vector<std::string>{"Open", "Import", "Save", "Save As", "Export", "Browse"}));
    std::vector<std::string> const general_titles = Titles(general());
    // The two titles after Project are left open; the test fixes the count, the first and the last
    // five.
    ASSERT_EQ(general_titles.size(), 8u);
    EXPECT_EQ(general_titles[0], "Project");
    EXPECT_EQ(std::vector<std::string>(general_titles.begin() + 3, general_titles.end()),
              (std::vector<std::string>{"Settings", "About", "Log", "Wi-Fi", "Exit"}));

    // Grid: main button column, the ribbon, then the layer chooser and the snaps widget.
    auto* const grid = qobject_cast<QGridLayout*>(r.mainWidget()->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->count(), 4);
    EXPECT_EQ(Cell(r, r.ribbon()), std::make_pair(0, 1));
    ASSERT_NE(r.mainWidget()->findChild<LayerWidget*>(), nullptr);
    EXPECT_EQ(Cell(r, r.mainWidget()->findChild<LayerWidget*>()), std::make_pair(0, 2));
    EXPECT_EQ(grid->columnStretch(1), 5);
    EXPECT_EQ(grid->columnStretch(2), 1);

    for (char const* title : {"Save", "Save As", "Export", "Browse"})
        EXPECT_FALSE(ButtonNamed(file(), title)->isEnabled()) << title;
    EXPECT_FALSE(ButtonNamed(general(), "Project")->isEnabled());
    EXPECT_TRUE(ButtonNamed(file(), "Open")->isEnabled());
    // isHidden() tells whether the button itself was hidden, so it works here before the ribbon is
    // shown; isVisible() would be false for all of them.
    EXPECT_TRUE(ButtonNamed(general(), "Wi-Fi")->isHidden());
    EXPECT_TRUE(ButtonNamed(general(), "Exit")->isHidden());
    EXPECT_FALSE(ButtonNamed(general(), "Settings")->isHidden());
    EXPECT_FALSE(r.ribbon()->hasGroup(_t("Edit")));
    EXPECT_FALSE(r.ribbon()->hasGroup(_t("Measure")));
    r.show();
    SaveShot(r, "ribbon-desktop.png");

    r.setSceneVisible(true);
    for (char const* title : {"Save", "Save As", "Export", "Browse"})
        EXPECT_TRUE(ButtonNamed(file(), title)->isEnabled()) << title;
    EXPECT_TRUE(ButtonNamed(general(), "Project")->isEnabled());
    // Without the panels nothing stands in for the Edit, Draw and Measure groups; View stays hidden.
    EXPECT_FALSE(r.ribbon()->hasGroup(_t("Edit")));
    EXPECT_FALSE(r.ribbon()->hasGroup(_t("View")));
    SaveShot(r, "ribbon-desktop-scene.png");

    // The same value twice changes nothing.
    ButtonNamed(file(), "Save")->setEnabled(false);
    r.setSceneVisible(true);
    EXPECT_FALSE(ButtonNamed(file(), "Save")->isEnabled());
}

TEST_F(MainRibbonTest, VerticalLaysOutInRows)
{
    WidgetModeScope desktop(e_desktop);
    TestRibbon& r = make();
    r.setup();
    auto* left = new QWidget();
    r.addLeftWidget(left);
    r.setIsVertical(true);
    EXPECT_TRUE(r.ribbon()->isVertical());
    auto* const content = static_cast<KALTORibbon::KALTORibbonWidget*>(r.mainWidget());
    EXPECT_TRUE(content->vertical);
    // Row 1 stays empty; the left widget at row 2, the ribbon after it, the layer chooser and the snaps
    // widget last.
    EXPECT_EQ(Cell(r, left), std::make_pair(2, 0));
    EXPECT_EQ(Cell(r, r.ribbon()), std::make_pair(3, 0));
    auto* const grid = qobject_cast<QGridLayout*>(r.mainWidget()->layout());
    // The stretch moves with the ribbon: with a left widget it sits at row 3, so row 3 gets the 5.
    EXPECT_EQ(grid->rowStretch(3), 5);
    EXPECT_EQ(grid->count(), 5);
    r.show();
    if (QScreen* screen = QTTools::ScreenForWidget(content))
    {
        // The preferred width is half the screen, cut to a whole number: a screen 1365 wide gives
        // 682.
        EXPECT_EQ(content->sizeHint().width(), int(screen->geometry().width() / 2.0));
    }
    r.resize(500, 900);
    SaveShot(r, "ribbon-vertical.png");
    r.setIsVertical(false);
    EXPECT_FALSE(content->vertical);
    // Back in one row, the left widget takes column 1 and pushes the ribbon to column 2; without
    // such a widget the ribbon stands at 1.
    EXPECT_EQ(Cell(r, left), std::make_pair(0, 1));
    EXPECT_EQ(Cell(r, r.ribbon()), std::make_pair(0, 2));
}

TEST_F(MainRibbonTest, TouchShowsOnlyTheRibbonWithWifiAndExit)
{
    WidgetModeScope tablet(e_tablet);
    TestRibbon& r = make();
    r.setup();
    auto* const grid = qobject_cast<QGridLayout*>(r.mainWidget()->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->count(), 1);
    EXPECT_EQ(Cell(r, r.ribbon()), std::make_pair(0, 0));
    // Wi-Fi shows because of the touch mode; Exit also needs show_exit_in_touch, which SetUp()
    // turned on.
    EXPECT_FALSE(ButtonNamed(general(), "Wi-Fi")->isHidden());
    EXPECT_FALSE(ButtonNamed(general(), "Exit")->isHidden());
    r.show();
    SaveShot(r, "ribbon-touch.png");

    // Exit follows the option at once; an explicit show keeps it.
    WindowOptions::show_exit_in_touch.value.set(false);
    EXPECT_TRUE(ButtonNamed(general(), "Exit")->isHidden());
    KALTORibbonOptions options;
    options.show_exit = KALTORibbonOptions::e_show;
    options.show_wifi = KALTORibbonOptions::e_hide;
    r.setRibbonOptions(options);
    EXPECT_FALSE(ButtonNamed(general(), "Exit")->isHidden());
    EXPECT_TRUE(ButtonNamed(general(), "Wi-Fi")->isHidden());
    EXPECT_EQ(r.options().show_exit, std::uint32_t(KALTORibbonOptions::e_show));

    // Back to the desktop: the main column, the layer chooser and the snaps widget return to the grid.
    WidgetOptions::widget_mode.value.set(e_desktop);
    // grid still points to the touch layout, which has been replaced, so it is just compared as an
    // address and must not be used any further.
    EXPECT_EQ(grid != r.mainWidget()->layout(), true);
    EXPECT_EQ(qobject_cast<QGridLayout*>(r.mainWidget()->layout())->count(), 4);
}

TEST_F(MainRibbonTest, TabletModeAndBackKeepsTheLayerChooserBeforeTheSnaps)
{
    WidgetModeScope desktop(e_desktop);
    TestRibbon& r = make();
    r.setup();
    auto* const layers = r.mainWidget()->findChild<LayerWidget*>();
    auto* const snaps = r.mainWidget()->findChild<SnapsEditorWidget*>();
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(snaps, nullptr);
    std::pair<int, int> const layers_cell = Cell(r, layers);
    std::pair<int, int> const snaps_cell = Cell(r, snaps);
    EXPECT_LT(layers_cell.second, snaps_cell.second);
    // The second round starts from what the first left behind, so a position that drifts with
    // repeated switching would show there.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        WidgetOptions::widget_mode.value.set(e_tablet);
        EXPECT_EQ(Cell(r, layers), std::make_pair(-1, -1));
        WidgetOptions::widget_mode.value.set(e_desktop);
        EXPECT_EQ(Cell(r, layers), layers_cell);
        EXPECT_EQ(Cell(r, snaps), snaps_cell);
    }
}

// --- Home flows ---------------------------------------------------------------------------------------------

TEST_F(MainRibbonTest, HomeButtonsReachTheirFlows)
{
    WidgetModeScope desktop(e_desktop);
    TestRibbon& r = make();
    r.setup();
    r.setSceneVisible(true);

    QTest::mouseClick(ButtonNamed(file(), "Open"), Qt::LeftButton);
    ASSERT_EQ(recorder->opens.size(), 1u);
    EXPECT_TRUE(recorder->opens[0].hasFlag(PopupInfo::e_first));
    EXPECT_TRUE(recorder->opens[0].hasFlag(PopupInfo::e_second));
    EXPECT_EQ(recorder->opens[0].anchor(), ButtonNamed(file(), "Open"));

    // While the chooser is open, Open hides it instead of opening a second one.
    FileChooserDialog* const chooser = recorder->fileChooser();
    ASSERT_NE(chooser, nullptr);
    // The recorded userOpenProject() opens nothing, so the real chooser is shown by hand to set up
    // this state.
    chooser->show();
    ASSERT_TRUE(chooser->isVisible());
    QTest::mouseClick(ButtonNamed(file(), "Open"), Qt::LeftButton);
    // The chooser may take a while to disappear, so the event loop runs until it is hidden, for up
    // to two seconds.
    PumpUntil([chooser]() { return !chooser->isVisible(); }, 2000);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(recorder->opens.size(), 1u);

    QTest::mouseClick(ButtonNamed(file(), "Import"), Qt::LeftButton);
    EXPECT_EQ(recorder->imports.size(), 1u);
    QTest::mouseClick(ButtonNamed(file(), "Save As"), Qt::LeftButton);
    ASSERT_EQ(recorder->saves_as.size(), 1u);
    EXPECT_TRUE(recorder->saves_as[0].hasFlag(PopupInfo::e_third));

    // Open and Import follow the model manager's signals.
    emit manager->canOpenProjectSignal(false);
    EXPECT_FALSE(ButtonNamed(file(), "Open")->isEnabled());
    emit manager->canOpenProjectSignal(true);
    EXPECT_TRUE(ButtonNamed(file(), "Open")->isEnabled());
    emit manager->canImportFileSignal(false);
    EXPECT_FALSE(ButtonNamed(file(), "Import")->isEnabled());

    // Exit asks the window manager, unless the button is checked; it follows canExitApplicationSignal.
    r.setRibbonOptions(
        []()
        {
            KALTORibbonOptions o;
            o.show_exit = KALTORibbonOptions::e_show;
            return o;
        }());
    Button* const exit = ButtonNamed(general(), "Exit");
    QTest::mouseClick(exit, Qt::LeftButton);
    ASSERT_EQ(recorder->exits.size(), 1u);
    EXPECT_TRUE(recorder->exits[0].hasFlag(PopupInfo::e_third));
    emit manager->canExitApplicationSignal(false);
    EXPECT_FALSE(exit->isEnabled());

    // The dock accessors of this window manager give nothing yet: Settings, About and Log do nothing.
    EmptyContent empty;
    QTest::mouseClick(ButtonNamed(general(), "Settings"), Qt::LeftButton);
    QTest::mouseClick(ButtonNamed(general(), "About"), Qt::LeftButton);
    QTest::mouseClick(ButtonNamed(general(), "Log"), Qt::LeftButton);
    // No callback was set on this ribbon, so the main button is clicked too and must open no box.
    for (Button* button : r.mainWidget()->findChildren<Button*>())
        if (button->iconName() == String("kalto"))
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(OpenBox(), nullptr);
}

TEST_F(MainRibbonTest, MainButtonCallsItsCallback)
{
    // setup() is not called: the main button exists as soon as the ribbon is constructed.
    TestRibbon& r = make();
    std::vector<PopupInfo> calls;
    r.setMainButtonCallback([&calls](PopupInfo const& popup) { calls.push_back(popup); });
    Button* product = nullptr;
    for (Button* button : r.mainWidget()->findChildren<Button*>())
        if (button->iconName() == String("kalto"))
            product = button;
    ASSERT_NE(product, nullptr);
    QTest::mouseClick(product, Qt::LeftButton);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].anchor(), product);
    EXPECT_TRUE(calls[0].hasFlag(PopupInfo::e_first));
    EXPECT_TRUE(calls[0].hasFlag(PopupInfo::e_third));
}

TEST_F(MainRibbonTest, SaveRewritesTheProjectFile)
{
    std::string const path = savedProject();
    TestRibbon& r = make();
    r.setup();
    r.setSceneVisible(true);
    // The project was saved already, so finding a normal file would prove nothing; with the
    // placeholder text any rewrite shows.
    MakeStale(path);
    QTest::mouseClick(ButtonNamed(file(), "Save"), Qt::LeftButton);
    waitForSave();
    std::string const written = ReadFile(path);
    EXPECT_NE(written, "stale");
    // The placeholder has five characters; this also rules out an empty file, which the check
    // above would accept.
    EXPECT_GT(written.size(), 5u);
}

TEST_F(MainRibbonTest, BrowseAndWifiStartTheDesktopPrograms)
{
    // Small scripts take the place of the two desktop programs, so nothing real is started and a
    // call leaves its name and arguments in the record file.
    ScratchFolder stubs;
    mkdir((stubs / "bin").c_str(), 0700);
    for (char const* name : {"xdg-open", "gnome-control-center"})
    {
        // printf repeats its format for every argument, so a call writes its own name on one line
        // and its arguments on the next ones. The exit code comes from STUB_EXIT, or is 0 when
        // that is unset.
        std::string const script = std::string("#!/bin/sh\nprintf '%s\\n' \"") + name + "\" \"$@\" >> \"" +
                                   stubs / "record" + "\"\nexit ${STUB_EXIT:-0}\n";
        std::string const file = stubs / "bin/" + name;
        // The temporary stream is closed at the end of the statement, so the script is fully
        // written before it is run.
        std::ofstream(file) << script;
        chmod(file.c_str(), 0700);
    }
    // The folder with the scripts comes first and so wins over installed programs; the system
    // folders stay for sh.
    ScopedVariable path("PATH", (stubs / "bin:/usr/bin:/bin").c_str());
    // Polls until the file has at least the given number of lines, or for three seconds, then
    // gives back whatever it read; a program that did not start shows as an empty text.
    auto const record = [&stubs](std::size_t lines)
    {
        std::string text;
        PumpUntil(
            [&]()
            {
                text = ReadFile(stubs / "record");
                return std::size_t(std::count(text.begin(), text.end(), '\n')) >= lines;
            },
            3000);
        return text;
    };

    std::string const project = savedProject();
    TestRibbon& r = make();
    r.setup();
    r.setSceneVisible(true);
    QTest::mouseClick(ButtonNamed(file(), "Browse"), Qt::LeftButton);
    std::string text = record(2);
    // rfind with position 0 tests the beginning: it gives 0 just when the text starts with the
    // program's name.
    EXPECT_EQ(text.rfind("xdg-open\n", 0), 0u) << text;
    std::string const directory = manager->projectFileManager()->projectDirectory().getPath().c_str();
    EXPECT_NE(text.find(File(String(directory.c_str())).getPath(File::NAME).c_str()), std::string::npos) << text;

    // The scripts append, so the record is removed to keep the next line count from being met by
    // old lines.
    std::remove((stubs / "record").c_str());
    r.setRibbonOptions(
        []()
        {
            KALTORibbonOptions o;
            o.show_wifi = KALTORibbonOptions::e_show;
            return o;
        }());
    QTest::mouseClick(ButtonNamed(general(), "Wi-Fi"), Qt::LeftButton);
    EXPECT_EQ(record(2), "gnome-control-center\nwifi\n");

    // A failure reported by the desktop is shown, not thrown through the event loop.
    std::remove((stubs / "record").c_str());
    // The scripts read this variable when they run, so from here on they end with 2.
    ScopedVariable failing("STUB_EXIT", "2");
    QTest::mouseClick(ButtonNamed(file(), "Browse"), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000));
    CloseBoxes();
}

TEST_F(MainRibbonTest, PendingButtonsLandFirstAndFollowTheScene)
{
    TestRibbon& r = make();
    auto* const a = new Button();
    a->setup(TranslatedString("A"), String("a"), nullptr);
    auto* const b = new Button();
    b->setup(TranslatedString("B"), String("b"), nullptr);
    auto* const printing = new Button();
    printing->setup(TranslatedString("Print"), String("print"), nullptr);
    // The flag tells whether a button needs a scene: B is disabled at once because none is shown,
    // while A stays as it was. Both wait until setup() builds the groups.
    r.addButtonToGeneralHome(a, false);
    r.addButtonToGeneralHome(b, true);
    r.addButtonToGeneralFile(printing, true);
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(a->isEnabled());
    r.setup();
    std::vector<std::string> titles = Titles(general());
    ASSERT_GE(titles.size(), 3u);
    // B was added after A and still comes first, so the buttons held back end up in reverse order,
    // ahead of the built-in ones. The file group puts its extra button last.
    EXPECT_EQ(titles[0], "B");
    EXPECT_EQ(titles[1], "A");
    EXPECT_EQ(titles[2], "Project");
    EXPECT_EQ(Titles(file()).back(), "Print");

    auto* const c = new Button();
    c->setup(TranslatedString("C"), String("c"), nullptr);
    r.addButtonToGeneralHome(c, false);
    EXPECT_EQ(Titles(general())[0], "C");

    r.setSceneVisible(true);
    EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(printing->isEnabled());
    r.setSceneVisible(false);
    EXPECT_FALSE(b->isEnabled());
    // C was added without the flag, so losing the scene does not touch it.
    EXPECT_TRUE(c->isEnabled());
}

// --- Model manager ------------------------------------------------------------------------------------------

TEST_F(MainRibbonTest, UndoAndRedoFollowARealCommand)
{
    TestRibbon& r = make();
    Button* undo = nullptr;
    Button* redo = nullptr;
    for (Button* button : r.mainWidget()->findChildren<Button*>())
    {
        // Undo and Redo sit outside the groups built by setup(), so they are found by icon on a
        // ribbon that was never set up.
        if (button->iconName() == String("undo"))
            undo = button;
        if (button->iconName() == String("redo"))
            redo = button;
    }
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    manager->postCommand(DynamicPointer<DesignCommand>(new EmptyCommand()));
    settle();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    // No settle() here: the click undoes at once and the two buttons have changed by the time it
    // returns.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    QTest::mouseClick(redo, Qt::LeftButton);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    // Clearing the history is followed through the clear-all signal.
    manager->commandManager().clearHistory();
    emit manager->onClearAllSignal();
    EXPECT_FALSE(undo->isEnabled());
}

TEST_F(MainRibbonTest, RunningCommandLocksTheRibbon)
{
    TestRibbon& r = make();
    r.setup();
    RibbonGroup* const home = r.homeRibbonGroup();
    {
        CommandLockObject lock(manager->commandManager(), TranslatedString("Busy"));
        lock.lock();
        // The ribbon is checked after the event loop has run, since word of the lock may arrive as
        // a queued event. The release at the end of the block is handled the same way.
        PumpFor(10);
        EXPECT_FALSE(home->isEnabled());
        EXPECT_TRUE(r.ribbon()->isTabLocked());
    }
    PumpFor(10);
    // Released: enabled again although no scene is shown.
    EXPECT_TRUE(home->isEnabled());
    EXPECT_FALSE(r.ribbon()->isTabLocked());
}

TEST_F(MainRibbonTest, LayerWriteBack)
{
    TestRibbon& r = make();
    UUID const layer = UUID::CreateUUID();
    manager->active_layer.set(layer);
    CountingListener listener;
    manager->active_layer.addListener(&listener, true);
    // Choosing the layer that is already active must notify nobody; the null id after it is a real
    // change and counts as one.
    r.setActiveLayerFromChooser(layer);
    EXPECT_EQ(listener.calls, 0);
    r.setActiveLayerFromChooser(UUID());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(manager->active_layer.get(), UUID());
    // The listener is a local object, so it has to be removed before it goes out of scope.
    manager->active_layer.removeListener(&listener);
}

// --- View group ---------------------------------------------------------------------------------------------

TEST_F(MainRibbonTest, ViewGroupButtons)
{
    WidgetModeScope desktop(e_desktop);
    RGBColor const background = ViewportOptions::camera_background.value.get();
    TestRibbon& r = make();
    r.setup();
    KALTORibbonOptions options;
    options.show_view = KALTORibbonOptions::e_show;
    r.setRibbonOptions(options);
    EXPECT_EQ(r.viewRibbonGroup(), nullptr); // no scene yet
    r.setSceneVisible(true);
    RibbonGroup* const view = r.viewRibbonGroup();
    ASSERT_NE(view, nullptr);
    r.showView(true); // once only
    EXPECT_EQ(r.viewRibbonGroup(), view);
    r.show();
    SaveShot(r, "ribbon-view.png");

    QTest::mouseClick(ButtonIn(view, "Right-Side"), Qt::LeftButton);
    EXPECT_EQ(int(manager->cameraManager().layout().theme), 3);
    QTest::mouseClick(ButtonIn(view, "Left-Side"), Qt::LeftButton);
    EXPECT_EQ(int(manager->cameraManager().layout().theme), 4);

    DynamicPointer<Camera> camera(new Camera());
    manager->cameraManager().addCamera(camera);
    Button* const grid = ButtonIn(view, "Grid");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isChecked());
    QTest::mouseClick(grid, Qt::LeftButton);
    // The button starts checked, so a click unchecks it, and the change reaches a camera that was
    // added after the group was built.
    EXPECT_FALSE(camera->showGrid());

    // Picking the colour the option holds tells nobody; another colour replaces it.
    auto* const colour = qobject_cast<ColorChooserButton*>(ButtonIn(view, "Color"));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->color.get(), background);
    CountingListener listener;
    ViewportOptions::camera_background.value.addListener(&listener, true);
    emit colour->colorEdited();
    EXPECT_EQ(listener.calls, 0);
    RGBColor const other(12, 34, 56);
    colour->color.set(other);
    emit colour->colorEdited();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(ViewportOptions::camera_background.value.get(), other);
    // And changes made elsewhere reach the button.
    ViewportOptions::camera_background.value.set(background);
    PumpFor(5);
    EXPECT_EQ(colour->color.get(), background);
    ViewportOptions::camera_background.value.removeListener(&listener);

    // Editor with no selected camera does nothing.
    QSignalSpy shown(manager.get(), &QTModelManager::onShowPropertiesRequested);
    QTest::mouseClick(ButtonIn(view, "Editor"), Qt::LeftButton);
    EXPECT_EQ(shown.count(), 0);

    // Leaving the scene removes the group's dock; the group stays.
    r.setSceneVisible(false);
    EXPECT_EQ(r.viewRibbonGroup(), view);
    EXPECT_FALSE(r.ribbon()->groupDock(view)->isDockVisible());
}

// --- Key commands -------------------------------------------------------------------------------------------

TEST_F(MainRibbonTest, KeyCommandsPressTheRibbonButtons)
{
    std::string const path = savedProject();
    TestRibbon& r = make();
    r.setup();
    QWidget target;
    KeyForwarder forwarder;
    target.installEventFilter(&forwarder);

    // No scene: Save is disabled and the key is not handled.
    QTest::keyClick(&target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(forwarder.results, (std::vector<bool>{false, false}));

    r.setSceneVisible(true);
    MakeStale(path);
    forwarder.results.clear();
    QTest::keyClick(&target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(forwarder.results, (std::vector<bool>{true, true}));
    waitForSave();
    EXPECT_NE(ReadFile(path), "stale");

    // Names are found without regard to case; other event kinds and unknown names are refused.
    EXPECT_TRUE(r.processKeyEvent(String("save_as"), KeyEvent(83, 3, 1), nullptr, nullptr));
    EXPECT_FALSE(r.processKeyEvent(String("SAVE"), KeyEvent(83, 2, 3), nullptr, nullptr));
    EXPECT_FALSE(r.processKeyEvent(String("PRINT"), KeyEvent(80, 2, 1), nullptr, nullptr));
    // The undo button is disabled with nothing to undo.
    EXPECT_FALSE(r.processKeyEvent(String("undo"), KeyEvent(90, 2, 1), nullptr, nullptr));
    manager->postCommand(DynamicPointer<DesignCommand>(new EmptyCommand()));
    settle();
    EXPECT_TRUE(r.processKeyEvent(String("undo"), KeyEvent(90, 2, 1), nullptr, nullptr));
    // Kind 2 is accepted too, and the pair undoes one step: afterwards there is nothing left to
    // undo.
    EXPECT_TRUE(r.processKeyEvent(String("undo"), KeyEvent(90, 2, 2), nullptr, nullptr));
    EXPECT_FALSE(manager->commandManager().canUndo());

    // A key the conversion has no code for never reaches a command whose binding was cleared.
    r.setKeyOption(KeyOption{String("SAVE"), _t("Save"), KeyEvent()});
    EXPECT_FALSE(KeyController::DefaultKeyController().processKeyEvent(KeyEvent(0, 0, 1), nullptr, nullptr));
}

TEST_F(MainRibbonTest, DefaultsAndStoredBindings)
{
    TestRibbon& r = make();
    Buffer<KeyOption> const& keys = r.currentKeyMaps();
    ASSERT_EQ(keys.size(), 7u);
    std::vector<std::string> names;
    for (KeyOption const& key : keys)
    {
        names.emplace_back(key.id.c_str());
        EXPECT_EQ(key.keyEvent.eventType, 0u);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"SAVE", "SAVE_AS", "OPEN_PROJECT", "UNDO", "REDO", "HELP", "SETTINGS"}));
    EXPECT_EQ(keys[6].keyEvent, KeyEvent(256, 2, 0));
    EXPECT_EQ(keys[1].keyEvent, KeyEvent(83, 3, 0));
    EXPECT_EQ(r.keyControllerTitle().englishTranslation(), String("Main Actions"));
    // The registry finds the ribbon under an id made from a fixed name. The cast gives the address
    // of its key controller base, which need not equal the ribbon's own address, so that the
    // pointers compare.
    EXPECT_EQ(KeyController::DefaultKeyController().controller(UUID::CreateUUID("Ribbon Commands")),
              static_cast<KeyControllerBase*>(&r));
    ribbon.reset();
    EXPECT_EQ(KeyController::DefaultKeyController().controller(UUID::CreateUUID("Ribbon Commands")), nullptr);

    // A stored binding replaces Ctrl+Shift+S for Save As; reading does not write the file.
    std::string const file = HotkeysPath();
    // Writing a file does not create its folder, so the part up to the last slash is made first.
    QDir().mkpath(QString::fromStdString(file.substr(0, file.rfind('/'))));
    // A line is the command, then key, modifiers and kind with the character 0x1d between them:
    // SAVE_AS becomes key 65 with 2, which is Ctrl+A. The literal is split because a hex escape
    // takes in every hex digit that follows, so a 2 right after it would become part of the
    // escape.
    std::string const stored = "SAVE_AS=65\x1d"
                               "2\x1d"
                               "0\nHELP=broken\n";
    {
        std::ofstream out(file, std::ios::binary);
        out << stored;
    }
    std::string const path = savedProject();
    TestRibbon& rebound = make();
    rebound.setup();
    rebound.setSceneVisible(true);
    EXPECT_EQ(rebound.currentKeyMaps()[1].keyEvent, KeyEvent(65, 2, 0));
    // A malformed entry leaves no key bound that any key could press.
    EXPECT_NE(rebound.currentKeyMaps()[5].keyEvent, KeyEvent(65, 2, 0));
    EXPECT_FALSE(KeyController::DefaultKeyController().processKeyEvent(KeyEvent(0, 0, 1), nullptr, nullptr));
    EXPECT_EQ(ReadFile(file), stored);
    QWidget target;
    KeyForwarder forwarder;
    target.installEventFilter(&forwarder);
    QTest::keyClick(&target, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+S was the default for Save As; the stored binding replaced it, so the old keys do
    // nothing.
    EXPECT_EQ(forwarder.results, (std::vector<bool>{false, false}));
    EXPECT_TRUE(recorder->saves_as.empty());
    QTest::keyClick(&target, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(recorder->saves_as.size(), 1u);

    // A later change saves the file at once; a reset brings the defaults back.
    rebound.setKeyOption(KeyOption{String("HELP"), _t("Help"), KeyEvent(75, 2, 0)});
    EXPECT_NE(ReadFile(file), stored);
    rebound.resetKeyControllerToDefaults();
    EXPECT_EQ(rebound.currentKeyMaps().size(), 7u);
    EXPECT_EQ(rebound.currentKeyMaps()[1].keyEvent, KeyEvent(83, 3, 0));
    (void)path;
}

TEST_F(MainRibbonTest, SecondRibbonKeepsTheShortcutsWhenTheFirstCloses)
{
    std::string const path = savedProject();
    // The first ribbon registers when it is constructed; it is never set up, and it is gone before
    // the key is pressed, so the save further down comes from the second.
    make();
    auto second = std::make_unique<TestRibbon>(windows.get(), manager.get(), e_tabs_top_right);
    second->setup();
    second->setSceneVisible(true);
    UUID const id = UUID::CreateUUID("Ribbon Commands");
    // Both ribbons use the same id, and the first to register keeps it while it lives.
    EXPECT_EQ(KeyController::DefaultKeyController().controller(id), static_cast<KeyControllerBase*>(ribbon.get()));
    ribbon.reset();
    // When the registered ribbon goes, the id passes to the other ribbon that is still alive, in
    // place of becoming empty.
    EXPECT_EQ(KeyController::DefaultKeyController().controller(id), static_cast<KeyControllerBase*>(second.get()));
    MakeStale(path);
    QWidget target;
    KeyForwarder forwarder;
    target.installEventFilter(&forwarder);
    QTest::keyClick(&target, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(forwarder.results, (std::vector<bool>{true, true}));
    waitForSave();
    EXPECT_NE(ReadFile(path), "stale");

    // Closing a ribbon that is not the registered one leaves the registration alone.
    auto third = std::make_unique<TestRibbon>(windows.get(), manager.get(), e_tabs_top_right);
    third.reset();
    EXPECT_EQ(KeyController::DefaultKeyController().controller(id), static_cast<KeyControllerBase*>(second.get()));
    second.reset();
    EXPECT_EQ(KeyController::DefaultKeyController().controller(id), nullptr);
}

TEST_F(MainRibbonTest, AboutTogglesItsDock)
{
    WidgetModeScope desktop(e_desktop);
    TestRibbon& r = make();
    r.setup();
    QCustomDockWidget* const about = windows->aboutDialog();
    // The rest needs a real dialog, so the test is skipped and not failed when the window manager
    // has none.
    if (about == nullptr)
        GTEST_SKIP() << "no about dialog in this build";
    QWidget window;
    // The dock needs a container to be shown in; the container is a child of window and is deleted
    // with it.
    auto* const container = new ContainerWidget(&window);
    window.resize(800, 600);
    container->resize(800, 600);
    about->setContainer(container);
    Button* const button = ButtonNamed(general(), "About");
    QTest::mouseClick(button, Qt::LeftButton);
    PumpFor(20);
    EXPECT_TRUE(about->isDockVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    PumpUntil([about]() { return !about->isDockVisible(); }, 2000);
    EXPECT_FALSE(about->isDockVisible());
}

TEST_F(MainRibbonTest, LayerChooserFollowsItsOptionTheSceneAndTheLock)
{
    WidgetModeScope desktop(e_desktop);
    QPointer<QWidget> chooser;
    {
        // The factory is called while the ribbon is being built, so the replaced content has to
        // last just for make(). The lambda refers to chooser, which outlives this block.
        EmptyContent content;
        WindowContent::Get().layers.createRibbonLayerChooser = [&chooser](QTModelManager*, KALTORibbon*)
        {
            chooser = new QWidget();
            return chooser.data();
        };
        make();
    }
    TestRibbon& r = *ribbon;
    ASSERT_FALSE(chooser.isNull());
    // Right of the ribbon, before the snaps widget.
    EXPECT_EQ(Cell(r, chooser), std::make_pair(0, 2));
    r.setSceneVisible(true);
    EXPECT_TRUE(chooser->isEnabled());
    r.setSceneVisible(false);
    EXPECT_FALSE(chooser->isEnabled());
    r.setSceneVisible(true);

    KALTORibbonOptions options;
    options.show_layers = KALTORibbonOptions::e_hide;
    r.setRibbonOptions(options);
    // Hiding takes the chooser out of the grid and not just out of sight; showing it has to put it
    // back at the same cell.
    EXPECT_EQ(Cell(r, chooser), std::make_pair(-1, -1));
    EXPECT_TRUE(chooser->isHidden());
    options.show_layers = KALTORibbonOptions::e_automatic;
    r.setRibbonOptions(options);
    // Back in its place, before the snaps widget.
    EXPECT_EQ(Cell(r, chooser), std::make_pair(0, 2));
    EXPECT_FALSE(chooser->isHidden());

    // A running command disables it; the release enables it even without a scene.
    r.setSceneVisible(false);
    {
        CommandLockObject lock(manager->commandManager(), TranslatedString("Busy"));
        lock.lock();
        PumpFor(10);
        EXPECT_FALSE(chooser->isEnabled());
    }
    PumpFor(10);
    EXPECT_TRUE(chooser->isEnabled());
}
