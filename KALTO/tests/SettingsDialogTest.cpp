// The settings dialog through the window manager's settings dock: tabs, module pages, placement in each
// widget mode, defaults, saving, every input of the pages and the wallpaper picture.
#include "KALTO/Settings/SettingsDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Settings/KeyController.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Formats/FileFormat.h"
#include "FormatHub/Options/FactoryOptions.h"
#include "KALTO/ImportExport/ModelFileDialog.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Settings/ResourceMirror.h"
#include "KALTO/Editors/StationSettingsDialog.h"
#include "KALTO/Settings/SettingsUI.h"
#include "KALTO/Startup/QCustomTranslator.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/WidgetInit.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/tests/ButtonIcons.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/WidgetModeScope.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Design/Settings/DesignSettings.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Buttons/UpdateButton.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/TranslationCombo.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ScenePanels/Support/StepsRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// Gives the protected set-ups and the wallpaper to the tests.
class OpenSettingsDialog : public SettingsDialog
{
  public:
    using SettingsDialog::createBackground;
    using SettingsDialog::SettingsDialog;
    using SettingsDialog::setupMouseSettingsTab;
};

/// A window manager with a dock container on the screen, recording its exit requests instead of
/// running them.
class SettingsWindowManager : public TestWindowManager
{
  public:
    // The container has no parent widget, so the unique_ptr member is its sole owner. The base
    // class gets the model manager first, and the container is built after it.
    explicit SettingsWindowManager(QTModelManager* manager)
        : TestWindowManager(manager), m_container(std::make_unique<ContainerWidget>())
    {
        // Qt counts a child widget as visible only when its ancestors are shown too, so the
        // container goes on screen before a test asks for a dock.
        m_container->resize(1000, 700);
        m_container->show();
    }
    // The pointer is borrowed: the container lives as long as this window manager, and callers
    // must not delete it.
    [[nodiscard]] ContainerWidget* container() const override { return m_container.get(); }
    // The exit function is stored and not called, so a test can confirm a reset without ending the
    // test program or running what the exit would do. The popup's contents are ignored.
    void requestExitWithFunction(std::function<void()> exit_function, PopupInfo const&) override
    {
        exit_requests.push_back(std::move(exit_function));
    }
    // One entry for each request, in the order they came. The factory reset test reads its size: 0
    // after Cancel, 1 after the confirmed question.
    std::vector<std::function<void()>> exit_requests;

  private:
    // Members of a derived class are destroyed before its base, so the container is gone by the
    // time the TestWindowManager destructor runs.
    std::unique_ptr<ContainerWidget> m_container;
};

// Reads the titles in index order, so a position in the result is also the tab's index. Tests rely
// on this when they look a page up with indexOf.
QStringList TabTexts(QCustomTabWidget const& tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs.count(); ++i)
        texts << tabs.tabText(i);
    return texts;
}

// Takes its own copy of the text. Used for picture names: the title "General" ends up in
// "settings-general.png".
std::string Lower(QString text)
{
    return text.toLower().toStdString();
}

/// Puts back an option's value when it goes.
template <class T> class OptionScope
{
  public:
    // The old value is read here, so a scope has to be made before the test changes the option. It
    // keeps a reference, and the option must outlive it.
    explicit OptionScope(ApplicationOption<T>& option) : m_option(option), m_old(option.value.get()) {}
    // Also runs when a failed ASSERT leaves the test early. Locals of a test body go before
    // TearDown, so a dialog of the fixture's dock still exists at this point and sees the value
    // change back.
    ~OptionScope() { m_option.value.set(m_old); }
    // A copy would write the old value back a second time, possibly over a newer one.
    OptionScope(OptionScope const&) = delete;
    OptionScope& operator=(OptionScope const&) = delete;

  private:
    ApplicationOption<T>& m_option;
    // A copy of the value and not a reference into the option, which would change along with it.
    T m_old;
};

/// The contrast ratio of two colours as the web accessibility guidelines define it (1 to 21).
double ContrastRatio(QColor const& a, QColor const& b)
{
    // Relative luminance: 0 for black and 1 for white, because the three weights add up to 1.
    // Alpha plays no part.
    auto const luminance = [](QColor const& colour)
    {
        // Undoes the sRGB curve for one channel between 0 and 1. Dark values use the straight
        // part, the others the power part: 0.5 becomes (0.555 / 1.055) ^ 2.4, about 0.214.
        auto const channel = [](double value)
        { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    // The added 0.05 keeps the divisor above zero for black. White on black gives 1.05 / 0.05 =
    // 21, the top of the range.
    double const first = luminance(a) + 0.05;
    double const second = luminance(b) + 0.05;
    // The lighter colour is always the dividend, so the order of the arguments does not matter and
    // the result is never below 1.
    return std::max(first, second) / std::min(first, second);
}

// Fixture that swaps the base fixture's window manager for one with a container and recorded
// exits, and starts each test in desktop mode and horizontal orientation. Tests reach the shared
// dock through the helpers below, which also note that it was asked for, so that TearDown can
// delete it. Tests that need a separate dialog build an OpenSettingsDialog of their own.
class SettingsDialogTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        // The base set-up comes first, since the window manager made below needs the model
        // manager.
        WindowManagerTest::SetUp();
        // The old window manager is destroyed before the new one is built. Assigning directly
        // would construct the second while the first was still alive.
        windows.reset();
        windows = std::make_unique<SettingsWindowManager>(manager.get());
        // Saved before it is overwritten; TearDown puts it back, because the orientation is a
        // static value shared by the tests.
        m_horizontal = QTTools::is_horizontal.get();
        QTTools::is_horizontal.set(true);
        WidgetOptions::widget_mode.value.set(e_desktop);
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT can leave a message box open, so boxes are closed
        // before the dialog goes.
        CloseBoxes();
        // The window manager keeps its docks for the run; a test's dock goes with the test.
        if (m_made)
            delete windows->settingsDialog();
        // Mode and orientation change only after the dock is deleted, so its dialog does not react
        // to them any more.
        WidgetOptions::widget_mode.value.set(e_desktop);
        QTTools::is_horizontal.set(m_horizontal);
        WindowManagerTest::TearDown();
    }

    /// The dock of the window manager, with its dialog.
    SettingsDialog& dialog()
    {
        // Set before the request, so the dock is cleaned up whatever the test does afterwards.
        m_made = true;
        DockWidget<SettingsDialog>* const dock = windows->settingsDialog();
        // ASSERT_NE works only in functions returning void, so a helper that returns a reference
        // has to use EXPECT_NE.
        EXPECT_NE(dock, nullptr);
        return *dock->widget();
    }
    // Goes through dialog(), so asking for the tabs also marks the dock as made.
    QCustomTabWidget& tabs() { return *dialog().form().settings_tab; }
    // Selects a page by its visible title, because indexes shift when module pages are added. The
    // title must match exactly, as shown in the current language.
    void showPage(char const* title)
    {
        QCustomTabWidget& tab_widget = tabs();
        for (int i = 0; i < tab_widget.count(); ++i)
            if (tab_widget.tabText(i) == QLatin1String(title))
                tab_widget.setCurrentIndex(i);
        // Compares the tab that is really current, so both an unknown title and a refused change
        // of index are caught. A failed ASSERT leaves this helper, not the calling test.
        ASSERT_EQ(tab_widget.tabText(tab_widget.currentIndex()), QString(title));
    }
    /// Shows the dock as the ribbon does.
    void showDock()
    {
        m_made = true;
        DockWidget<SettingsDialog>* const dock = windows->settingsDialog();
        // Has to precede showDock: it chooses what the dialog opens with, which is the first page,
        // or the menu without a page in mobile portrait.
        dock->widget()->prepareToShow();
        dock->showDock(true);
        // Showing takes turns of the event loop. The wait ends as soon as the dialog can be seen,
        // or at the limit.
        PumpUntil([dock] { return QTTools::IsVisibleToUser(dock->widget()); }, 3000);
    }
    /// Presses Defaults and gives the question's answer (false: no question came).
    bool defaults(QMessageBox::StandardButton answer)
    {
        // The question does not block: mouseClick returns while the box is open, and the box is
        // then found and answered from here.
        QTest::mouseClick(dialog().form().reset_to_defaults_button, Qt::LeftButton);
        // The wait is short because no box at all is a valid result, as on the Modules page, and
        // that case always uses up the whole limit.
        if (!PumpUntil([] { return OpenBox() != nullptr; }, 300))
            return false;
        return Answer(answer);
    }

    // True once a helper or a test has asked for the dock. A test that calls
    // windows->settingsDialog() without a helper must set it, or use a helper as well.
    bool m_made = false;

  private:
    // The orientation found at SetUp, to be put back by TearDown.
    bool m_horizontal = true;
};
} // namespace

// --- Tabs, module pages and placement -------------------------------------------------------------------

TEST_F(SettingsDialogTest, TabsComeInOrderWithModulePagesAfterGeneral)
{
    // The pages start without a parent, and their window titles become the tab texts.
    QWidget* a_page = new QWidget();
    a_page->setWindowTitle("A");
    QWidget* b_page = new QWidget();
    b_page->setWindowTitle("B");
    QWidget* c_page = new QWidget();
    c_page->setWindowTitle("C");
    // Each WidgetInit hands out a page that already exists, so the test can compare and delete it
    // later. The address of the WidgetInit identifies the page when it is added and removed.
    WidgetInit a([a_page] { return a_page; });
    WidgetInit b([b_page] { return b_page; });
    WidgetInit c([c_page] { return c_page; });
    // A and B are registered before the dialog is first asked for, so a new dialog has to pick up
    // pages that were already there. C comes later, when the dialog exists.
    windows->addSettingsMenu(&a, {});
    windows->addSettingsMenu(&b, {});

    // Module pages sit between General and Units, here in the order of registration.
    EXPECT_EQ(TabTexts(tabs()), QStringList({"General", "A", "B", "Units", "Folders", "Interface", "Graphics",
                                             "Station", "Imports", "Exports", "Keystrokes", "Modules"}));
    // The same dock on every request, General first, its title hidden when docked.
    EXPECT_EQ(windows->settingsDialog(), windows->settingsDialog());
    EXPECT_TRUE(windows->settingsDialog()->allowAutoHideTitle());
    EXPECT_EQ(dialog().windowTitle(), QString("Settings"));
    EXPECT_EQ(tabs().currentIndex(), 0);

    // Added to a living dialog, a page goes directly after General and so before the older module
    // pages A and B.
    windows->addSettingsMenu(&c, {});
    EXPECT_EQ(TabTexts(tabs()).mid(0, 5), QStringList({"General", "C", "A", "B", "Units"}));
    windows->removeSettingsMenu(&c);
    EXPECT_EQ(TabTexts(tabs()).mid(0, 4), QStringList({"General", "A", "B", "Units"}));
    // Removal gives the page back and does not delete it, so the test frees it. A and B are
    // removed and then deleted in the same way at the end.
    delete c_page;

    // A picture of each built-in page.
    WidgetModeScope desktop(e_desktop);
    showDock();
    // A fixed size makes the pictures independent of the size the dock opened with.
    dialog().window()->resize(900, 640);
    for (char const* const title :
         {"General", "Units", "Folders", "Interface", "Graphics", "Station", "Imports", "Exports", "Keystrokes",
          "Modules"})
    {
        showPage(title);
        // Gives the page time for layout and painting before the picture is taken.
        PumpFor(30);
        // The joined file name is a temporary string that lives until the end of this statement,
        // so its c_str() stays valid during the call.
        EXPECT_TRUE(Screenshot(*dialog().window(), ("settings-" + Lower(title) + ".png").c_str())) << title;
    }
    windows->removeSettingsMenu(&a);
    windows->removeSettingsMenu(&b);
    delete a_page;
    delete b_page;
}

TEST_F(SettingsDialogTest, EveryButtonOfEveryPageShowsItsIcon)
{
    WidgetModeScope desktop(e_desktop);
    std::vector<std::string> const named = ButtonIconNames({&dialog()});
    // Finding some known icon names proves that the search really reached the buttons. Without
    // this, the empty list expected below would also come from a search that found no buttons.
    for (char const* expected : {"check", "undo", "icon_theme"})
        EXPECT_NE(std::find(named.begin(), named.end(), expected), named.end()) << expected;
    EXPECT_EQ(ButtonsWithoutIcons({&dialog()}), std::vector<std::string>());
    // The inner scope ends before the desktop scope, so the modes unwind in reverse order.
    WidgetModeScope tablet(e_tablet);
    PumpFor(20);
    EXPECT_EQ(ButtonsWithoutIcons({&dialog()}), std::vector<std::string>());
}

TEST_F(SettingsDialogTest, EveryControlsTextIsReadableInBothColourThemes)
{
    // The style and the application palette are shared by the whole process, so both are kept here
    // and put back at the end for later tests.
    KALTOProxyStyle* const style = KALTOProxyStyle::GlobalStyle();
    ASSERT_NE(style, nullptr);
    KALTOLightingTheme const kept_theme = style->lightingTheme();
    QPalette const kept_palette = QApplication::palette();
    WidgetModeScope desktop(e_desktop);
    showDock();
    dialog().window()->resize(900, 640);
    for (KALTOLightingTheme const theme : {e_light_theme, e_dark_theme})
    {
        style->setLightingTheme(theme);
        // The palette is asked for after the theme is set, because standardPalette() must already
        // describe the new theme.
        QApplication::setPalette(style->standardPalette());
        for (char const* const title :
             {"General", "Units", "Folders", "Interface", "Graphics", "Station", "Imports", "Exports", "Keystrokes",
          "Modules"})
        {
            showPage(title);
            // Pumping events and then grabbing the window makes Qt finish layout, polishing and
            // painting, so that the palettes read below are the ones the controls really use.
            PumpFor(20);
            (void)dialog().window()->grab();
            // Only the current page is examined: widgets on the other tabs are not visible, and
            // the loop reaches them in turn.
            QWidget* const page = tabs().currentWidget();
            // Text on a button is drawn on its face; beside a check or radio mark and in a label, on the window.
            for (QAbstractButton* const button : page->findChildren<QAbstractButton*>())
            {
                // Hidden and textless buttons have nothing to read, and disabled ones are dimmed
                // deliberately; the guidelines set no minimum for inactive controls.
                if (!button->isVisible() || !button->isEnabled() || button->text().isEmpty())
                    continue;
                // Decides which pair of colour roles is compared. Every class other than a check
                // box or radio button counts as drawing its text on its own face.
                bool const on_face =
                    qobject_cast<QCheckBox*>(button) == nullptr && qobject_cast<QRadioButton*>(button) == nullptr;
                QPalette const colours = button->palette();
                double const ratio =
                    on_face ? ContrastRatio(colours.color(QPalette::ButtonText), colours.color(QPalette::Button))
                            : ContrastRatio(colours.color(QPalette::WindowText), colours.color(QPalette::Window));
                // 4.5 is the guidelines' minimum for text of normal size. The message names theme,
                // page and control, since one test run covers them all.
                EXPECT_GE(ratio, 4.5) << "theme " << int(theme) << ", " << title << ": "
                                      << button->objectName().toStdString() << " \"" << button->text().toStdString()
                                      << "\"";
            }
            for (QLabel* const label : page->findChildren<QLabel*>())
            {
                if (!label->isVisible() || !label->isEnabled() || label->text().isEmpty())
                    continue;
                QPalette const colours = label->palette();
                // A label can be given other colour roles than the usual window pair, so it is
                // asked for its own.
                EXPECT_GE(ContrastRatio(colours.color(label->foregroundRole()), colours.color(label->backgroundRole())),
                          4.5)
                    << "theme " << int(theme) << ", " << title << ": " << label->objectName().toStdString();
            }
        }
    }
    style->setLightingTheme(kept_theme);
    QApplication::setPalette(kept_palette);
}

TEST_F(SettingsDialogTest, GeneralOffersNoUpdateCheckWithoutAChecker)
{
    showDock();
    // isVisible() is false for everything on a page that is not showing. With General in front,
    // false means that the control itself is hidden.
    showPage("General");
    PumpFor(20);
    SettingsUI& ui = dialog().form();
    // Whether a checker exists depends on the build. The skip leaves the test body, but TearDown
    // still runs.
    if (ui.check_for_updates_button->hasChecker())
        GTEST_SKIP() << "this build has an update checker";
    EXPECT_FALSE(ui.check_for_updates_button->isVisible());
    EXPECT_FALSE(ui.label_10->isVisible()) << "nor its heading";
}

TEST_F(SettingsDialogTest, MobilePortraitShowsAMenuWithoutPageAndTurningRestoresTheSideTabs)
{
    WidgetModeScope mobile(e_mobile);
    // Set before the dock is shown, since prepareToShow() decides between menu and side tabs by
    // mode and orientation.
    QTTools::is_horizontal.set(false);
    showDock();
    EXPECT_TRUE(tabs().isMenu());
    // An index of -1 means that no page is chosen. There is then nothing to reset, which is why
    // the Defaults button has to be disabled.
    EXPECT_EQ(tabs().currentIndex(), -1);
    EXPECT_FALSE(dialog().form().reset_to_defaults_button->isEnabled());
    dialog().window()->resize(420, 720);
    PumpFor(30);
    EXPECT_TRUE(Screenshot(*dialog().window(), "settings-menu.png"));

    // Picking an entry from the menu opens its page, and Defaults has a target again.
    tabs().setCurrentIndex(2);
    EXPECT_TRUE(dialog().form().reset_to_defaults_button->isEnabled());
    // Turning the device takes effect at once, without another show.
    QTTools::is_horizontal.set(true);
    EXPECT_FALSE(tabs().isMenu());
    // The next show starts at General although page 2 was open before.
    dialog().prepareToShow();
    EXPECT_EQ(tabs().currentIndex(), 0);

    // Desktop and tablet keep the side tabs in either orientation.
    for (WidgetMode mode : {e_desktop, e_tablet})
    {
        WidgetOptions::widget_mode.value.set(mode);
        for (bool horizontal : {true, false})
        {
            // Every mode meets both orientations, and the dialog is prepared anew each time, so
            // all four pairs are checked.
            QTTools::is_horizontal.set(horizontal);
            dialog().prepareToShow();
            EXPECT_FALSE(tabs().isMenu());
            EXPECT_EQ(tabs().currentIndex(), 0);
        }
    }
}

TEST_F(SettingsDialogTest, WidgetModeDecidesWhichTouchControlsShow)
{
    // The dock is never shown in this test, so isVisible() would be false for every control.
    // isHidden() tells whether the control itself was hidden, which works without a window.
    SettingsUI& ui = dialog().form();
    struct Row
    {
        WidgetMode mode;
        // Whether each control is expected to show: the virtual keyboard switch, the vibration
        // switch and the bottom section switch.
        bool keypad, vibration, bottom_section;
    };
    // Desktop comes again after mobile, so the way back is checked too: controls hidden in mobile
    // mode must return, and the vibration switch must go.
    for (Row const& row : {Row{e_desktop, true, false, true}, Row{e_tablet, true, false, true},
                           Row{e_mobile, false, true, false}, Row{e_desktop, true, false, true}})
    {
        // The mode changes under an existing dialog, which has to follow the option without being
        // rebuilt.
        WidgetOptions::widget_mode.value.set(row.mode);
        EXPECT_EQ(!ui.virtual_keyboard_toggle->isHidden(), row.keypad) << row.mode;
        EXPECT_EQ(!ui.vibration_toggle->isHidden(), row.vibration) << row.mode;
        EXPECT_EQ(!ui.bottom_section_toggle->isHidden(), row.bottom_section) << row.mode;
        // One translation at most is installed here: no language row in any mode.
        EXPECT_TRUE(ui.edit_language_button->isHidden());
        EXPECT_TRUE(ui.moveable_tabs_toggle->isHidden());
        // This platform has no steps recorder.
        EXPECT_TRUE(ui.default_record_steps->isHidden());
    }
    // Without a coordinate converter there are no projections to switch.
    EXPECT_TRUE(ui.use_projections->isHidden());
}

TEST_F(SettingsDialogTest, TheMouseControlsPageIsBuiltOnlyWhenAsked)
{
    // This dialog gets no window manager. It stands apart from the dock, and its derived class
    // makes the protected set-up callable.
    OpenSettingsDialog open(nullptr, manager.get());
    QCustomTabWidget& tab_widget = *open.form().settings_tab;
    EXPECT_FALSE(TabTexts(tab_widget).contains("Mouse Controls"));
    // Without a window manager there is no screen layout to choose.
    EXPECT_TRUE(open.form().screen_layout_groupBox->isHidden());
    // The page is inserted at index 1, directly after General, and not at the end.
    open.setupMouseSettingsTab();
    EXPECT_EQ(tab_widget.tabText(1), QString("Mouse Controls"));
}

/// Hands key presses and releases of the watched widget to the key registry, as the main window does.
class KeyForwarder : public QObject
{
  public:
    // Returns the registry's answer as the filter's result: true stops the event here, false lets
    // the watched widget have it.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Other events pass through untouched, so the watched widget otherwise behaves as usual.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        return KeyController::DefaultKeyController().processKeyEvent(QTTools::convert(static_cast<QKeyEvent*>(event)),
                                                                     nullptr, nullptr);
    }
};

TEST_F(SettingsDialogTest, TheRibbonsSettingsButtonAndCtrlEscapeShowAndHideTheDock)
{
    KALTORibbon ribbon(windows.get(), manager.get(), e_tabs_top_right);
    ribbon.setup();
    ribbon.show();
    Button* settings = nullptr;
    // Buttons are compared by their English title, which stays the same in every interface
    // language. If several match, the last one is used.
    for (Button* const button : ribbon.findChildren<Button*>())
        if (button->title().englishTranslation() == String("Settings"))
            settings = button;
    // The inner ribbon is searched separately when the outer widget's children give no match, as
    // its buttons need not be among them.
    if (settings == nullptr && ribbon.ribbon() != nullptr)
        for (Button* const button : ribbon.ribbon()->findChildren<Button*>())
            if (button->title().englishTranslation() == String("Settings"))
                settings = button;
    ASSERT_NE(settings, nullptr);
    // The dock is asked for directly here, so the flag for TearDown is set by hand.
    m_made = true;
    DockWidget<SettingsDialog>* const dock = windows->settingsDialog();
    ASSERT_NE(dock, nullptr);
    auto const visible = [dock] { return dock->isDockVisible(); };

    // A plain widget that only receives the key events; the filter installed on it hands them to
    // the key registry.
    QWidget target;
    KeyForwarder forwarder;
    target.installEventFilter(&forwarder);
    // Round 0 uses the ribbon button, round 1 Ctrl+Escape. Both have to go through the same cycle
    // of showing and hiding.
    for (int round = 0; round < 2; ++round)
    {
        auto const press = [&]
        {
            if (round == 0)
                QTest::mouseClick(settings, Qt::LeftButton);
            else
                QTest::keyClick(&target, Qt::Key_Escape, Qt::ControlModifier);
        };
        // Leaves General first. Index 0 after the press then proves that showing the dock prepares
        // the dialog again.
        tabs().setCurrentIndex(4);
        press();
        ASSERT_TRUE(PumpUntil(visible, 3000)) << round;
        EXPECT_EQ(tabs().currentIndex(), 0) << round;
        // The same action hides a dock that is visible, so button and key both work as a toggle.
        press();
        EXPECT_TRUE(PumpUntil([&] { return !visible(); }, 3000)) << round;
    }
}

TEST_F(SettingsDialogTest, FormatPagesFollowTheRegistryOnEveryShowAndTheStationPageComesFromItsSlot)
{
    // A full copy of the shared window content, because two of its slots are replaced below.
    WindowContent const saved = WindowContent::Get();
    std::vector<std::pair<bool, std::string>> clicks;
    // Replaces the options window for a file format with a recorder: a click on a format stores
    // whether it was an import, and the format's English name.
    WindowContent::Get().model_file_options.showModelFileOptions =
        [&clicks](SettingsDialog&, bool import, FileFormat const& format, Button*)
    { clicks.emplace_back(import, format.name.englishTranslation().c_str()); };
    WindowContent::Get().station.setupStationPage = [](SettingsDialog& dialog)
    {
        auto* const page = new QWidget();
        page->setWindowTitle("Station");
        // Position 1000 is far beyond the number of tabs. The page still lands after Graphics and
        // before Imports, as the expected list shows.
        dialog.addSettingsMenu(
            page, [] {}, 1000);
    };
    {
        // Built only after the slots are set: the tab list is checked straight after construction,
        // so the station slot has already run by then.
        OpenSettingsDialog open(windows.get(), manager.get());
        QCustomTabWidget& tab_widget = *open.form().settings_tab;
        EXPECT_EQ(TabTexts(tab_widget), QStringList({"General", "Units", "Folders", "Interface", "Graphics", "Station",
                                                     "Imports", "Exports", "Keystrokes", "Modules"}));
        auto* const imports = qobject_cast<RibbonSubGroup*>(tab_widget.widget(TabTexts(tab_widget).indexOf("Imports")));
        ASSERT_NE(imports, nullptr);
        open.show();
        PumpFor(20);
        // Counts the format buttons after the first show. The second show fills the page again and
        // must neither add duplicates nor lose entries.
        std::size_t const shown = imports->buttons().size();
        open.hide();
        open.show();
        PumpFor(20);
        EXPECT_EQ(imports->buttons().size(), shown);
        // The number of formats depends on what is registered, and it may be none; then there is
        // nothing to click.
        if (shown > 0)
        {
            QTest::mouseClick(imports->buttons().front(), Qt::LeftButton);
            ASSERT_EQ(clicks.size(), 1u);
            EXPECT_TRUE(clicks.front().first);
            EXPECT_EQ(clicks.front().second, imports->buttons().front()->title().englishTranslation().c_str());
        }
        open.hide();
    }
    // Put back after the inner block, when the dialog using the slots is gone. The recorder refers
    // to the local list of clicks and must not outlive this test.
    WindowContent::Get() = saved;
}

// --- Defaults and saving ------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, DefaultsAsksForThePageAndRunsItsResetOnce)
{
    // These scopes come before any change, so the values from before the test return even if an
    // ASSERT ends it early.
    OptionScope<double> animation(WidgetOptions::animation_scale);
    OptionScope<bool> right(WindowOptions::is_right_sided);
    OptionScope<bool> visible(FactoryOptions::DefaultExportOnlyVisible);

    showDock();
    showPage("Modules");
    EXPECT_FALSE(defaults(QMessageBox::Cancel)) << "the Modules page has nothing to reset";

    showPage("Interface");
    // Both options are moved away from their defaults, so that a reset shows and Cancel can be
    // told apart from it.
    WidgetOptions::animation_scale.value.set(3.0);
    WindowOptions::is_right_sided.value.set(true);
    // Clicked directly and not through defaults(), because the title and text of the question are
    // read before it is answered.
    QTest::mouseClick(dialog().form().reset_to_defaults_button, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    EXPECT_EQ(OpenBox()->windowTitle(), QString("Reset Interface To Defaults"));
    EXPECT_TRUE(OpenBox()->text().contains("all interface settings"));
    ASSERT_TRUE(Answer(QMessageBox::Cancel));
    EXPECT_DOUBLE_EQ(WidgetOptions::animation_scale.value.get(), 3.0);
    EXPECT_TRUE(WindowOptions::is_right_sided.value.get());
    ASSERT_TRUE(defaults(QMessageBox::RestoreDefaults));
    EXPECT_TRUE(WidgetOptions::animation_scale.isDefault());
    EXPECT_FALSE(WindowOptions::is_right_sided.value.get());

    // Exports: the switch on, the saved export options gone; imports and a linked outside folder stay.
    // The program's own folders under this test's application name (an earlier test may have left others).
    FileResource::SetPathToUserDynamicResources(File());
    // The flag chooses the side: false gives the folder of the export settings, true that of the
    // imports.
    File const exports = ModelFileDialog::INISettingsFolder(false);
    File const imports = ModelFileDialog::INISettingsFolder(true);
    std::filesystem::path const export_path(exports.getPath().c_str());
    std::filesystem::path const import_path(imports.getPath().c_str());
    std::filesystem::create_directories(export_path / "csv");
    std::filesystem::create_directories(import_path);
    WriteText((export_path / "csv/default.ini").string(), "x=1\n");
    WriteText((import_path / "default.ini").string(), "y=2\n");
    std::filesystem::path const outside = std::filesystem::path(folder / "outside");
    std::filesystem::create_directories(outside);
    WriteText((outside / "keep.txt").string(), "keep\n");
    // The link lies inside the folder that the reset deletes but leads out of it. The reset has to
    // remove the link without following it, so keep.txt must survive.
    std::filesystem::create_directory_symlink(outside, export_path / "linked");
    // Confirms that the folder counts as the program's own before the reset deletes it.
    EXPECT_TRUE(ApplicationResource::IsInsideOwnTree(exports)) << exports.getPath().c_str();
    FactoryOptions::DefaultExportOnlyVisible.value.set(false);
    showPage("Exports");
    // The switch is looked up by its object name, and its state shows that the page already
    // follows the option.
    auto* const visible_toggle = dialog().findChild<Toggle*>("export_visible_toggle");
    ASSERT_NE(visible_toggle, nullptr);
    EXPECT_FALSE(visible_toggle->isChecked());
    ASSERT_TRUE(defaults(QMessageBox::RestoreDefaults));
    EXPECT_TRUE(FactoryOptions::DefaultExportOnlyVisible.value.get());
    EXPECT_TRUE(visible_toggle->isChecked());
    // The whole export folder goes, including csv/default.ini, while the import file next to it
    // stays.
    EXPECT_FALSE(std::filesystem::exists(export_path));
    EXPECT_TRUE(std::filesystem::exists(import_path / "default.ini"));
    EXPECT_EQ(ReadText((outside / "keep.txt").string()), "keep\n");

    // A page taken out while its question is open resets nothing.
    int resets = 0;
    QWidget* const module_page = new QWidget();
    module_page->setWindowTitle("Survey");
    WidgetInit init([module_page] { return module_page; });
    // The second argument is the page's reset. It only counts its calls, so each answer can be
    // matched with the number of runs.
    windows->addSettingsMenu(&init, [&resets] { ++resets; });
    showPage("Survey");
    ASSERT_TRUE(defaults(QMessageBox::Cancel));
    EXPECT_EQ(resets, 0);
    ASSERT_TRUE(defaults(QMessageBox::RestoreDefaults));
    EXPECT_EQ(resets, 1);
    // The question is opened here and left unanswered while the page is removed. Confirming it
    // afterwards must not call the reset, so the count stays at 1.
    QTest::mouseClick(dialog().form().reset_to_defaults_button, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    windows->removeSettingsMenu(&init);
    ASSERT_TRUE(Answer(QMessageBox::RestoreDefaults));
    EXPECT_EQ(resets, 1);
    delete module_page;
}

TEST_F(SettingsDialogTest, AFirstRegisteredResetStays)
{
    OpenSettingsDialog open(nullptr, manager.get());
    QWidget page;
    int first = 0;
    int second = 0;
    // The same page is registered twice with different resets, to see that it is still treated as
    // one entry.
    open.addSettingsMenu(
        &page, [&first] { ++first; }, 1);
    open.addSettingsMenu(
        &page, [&second] { ++second; }, 1);
    EXPECT_TRUE(open.hasReset(&page));
    // One removal is enough although the page was added twice. It ends the reset and leaves the
    // page without a parent, so the dialog cannot delete a widget that lives on the stack here.
    open.removeSettingsMenu(&page);
    EXPECT_FALSE(open.hasReset(&page));
    EXPECT_EQ(page.parent(), nullptr);
}

TEST_F(SettingsDialogTest, HidingAfterAVisibleShowSavesAndAcceptSavesEverything)
{
    OptionScope<bool> right(WindowOptions::is_right_sided);
    WindowOptions::is_right_sided.value.set(false);
    File const user_file = ApplicationResource::UserOptionsFile();
    std::string const user_path = user_file.getPath().c_str();
    // With the file removed, its existence later proves that it was written in between.
    std::filesystem::remove(user_path);

    // Shown where the user cannot see it, then hidden: nothing written.
    {
        OpenSettingsDialog unseen(windows.get(), manager.get());
        // Far outside any screen, the dialog is shown as far as Qt knows but the user cannot see
        // it. Hiding it must then not count as the end of an edit.
        unseen.move(-20000, -20000);
        unseen.show();
        PumpFor(20);
        // Makes sure that the position really hides the dialog; otherwise the check below would
        // prove nothing.
        ASSERT_FALSE(QTTools::IsVisibleToUser(&unseen));
        unseen.hide();
        PumpFor(20);
        EXPECT_FALSE(std::filesystem::exists(user_path));
    }
    DockWidget<SettingsDialog>* const dock = windows->settingsDialog();

    showDock();
    ASSERT_TRUE(QTTools::IsVisibleToUser(dock->widget()));
    showPage("Interface");
    // Left and right are exclusive, so one click has to change the option and both buttons.
    QTest::mouseClick(dialog().form().right_sided_button, Qt::LeftButton);
    EXPECT_TRUE(WindowOptions::is_right_sided.value.get());
    EXPECT_TRUE(dialog().form().right_sided_button->isChecked());
    EXPECT_FALSE(dialog().form().left_sided_button->isChecked());
    // Hiding the dock is enough to save; Accept is not needed for the user options.
    dock->showDock(false);
    PumpFor(20);
    EXPECT_NE(ReadText(user_path).find("window_options-right_sided=T"), std::string::npos);

    // Accept: the dock goes and the user, design and unit settings are written.
    std::filesystem::path const sandbox(folder / "saved");
    std::filesystem::create_directories(sandbox);
    // The design settings and the unit manager are shared objects. Their file paths are kept so
    // that the test can point them at its own folder and put them back.
    File const old_design = DesignSettings::defaultSettings().defaultINIFile();
    File const old_units = UnitManager::DefaultManager().defaultINIFile();
    DesignSettings::defaultSettings().setDefaultINIFile(File(S((sandbox / "design_settings.ini").string())));
    UnitManager::DefaultManager().setDefaultINIFile(File(S((sandbox / "unit_settings.ini").string())));
    // The file written by the hide above is removed, so the one found after Accept comes from
    // Accept.
    std::filesystem::remove(user_path);
    showDock();
    QTest::mouseClick(dialog().form().accept_button, Qt::LeftButton);
    PumpFor(20);
    EXPECT_FALSE(QTTools::IsVisibleToUser(dock->widget()));
    EXPECT_TRUE(std::filesystem::exists(user_path));
    EXPECT_TRUE(std::filesystem::exists(sandbox / "design_settings.ini"));
    EXPECT_TRUE(std::filesystem::exists(sandbox / "unit_settings.ini"));
    DesignSettings::defaultSettings().setDefaultINIFile(old_design);
    UnitManager::DefaultManager().setDefaultINIFile(old_units);
}

// --- Inputs -------------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, EveryInputWritesItsOptionAtOnce)
{
    OptionScope<double> fps(ViewportOptions::default_render_engine_fps);
    OptionScope<double> animation(WidgetOptions::animation_scale);
    OptionScope<float> thickness(ViewportOptions::pixel_thickness);
    OptionScope<unsigned> multisample(ViewportOptions::default_multisample);
    OptionScope<RGBColor> background(ViewportOptions::camera_background);
    OptionScope<bool> fallback(ViewportOptions::use_vulkan_fallback);
    OptionScope<bool> debug_layers(ViewportOptions::use_vulkan_debug_layers);
    OptionScope<bool> threads(ViewportOptions::default_multithreaded_render);
    // Stored before the dock is first asked for, so the new dialog has to read these values
    // instead of setting its own.
    ViewportOptions::default_multisample.value.set(2u);
    ViewportOptions::pixel_thickness.value.set(0.7f);
    ViewportOptions::default_render_engine_fps.value.set(30.0);
    showDock();
    SettingsUI& ui = dialog().form();

    // Stored values shown: multisample 2 checks the switch; thickness 0.7 is position 7.
    EXPECT_TRUE(ui.use_anti_aliasing->isChecked());
    // The slider counts in tenths: 0.7 * 10 = 7. As a float 0.7 is slightly smaller, so plain
    // truncation would show 6.
    EXPECT_EQ(ui.default_point_size->value(), 7);
    QCustomComboBox& rate = *ui.frame_rate_combo;
    EXPECT_EQ(rate.currentText(), QString("30"));
    // Each entry names its own value.
    QStringList entries;
    for (int i = 0; i < rate.count(); ++i)
        entries << rate.itemText(i);
    EXPECT_EQ(entries, QStringList({"10", "20", "30", "60", "120", "240"}));

    showPage("Graphics");
    // Index 3 is the entry 60. The key press then moves to the next one, 120, and only that step
    // is checked against the option.
    rate.setCurrentIndex(3);
    // A pick from the list, as a user makes it: the entry after 60.
    rate.setFocus();
    QTest::keyClick(&rate, Qt::Key_Down);
    EXPECT_EQ(rate.currentText(), QString("120"));
    EXPECT_DOUBLE_EQ(ViewportOptions::default_render_engine_fps.value.get(), 120.0);
    struct Typed
    {
        char const* text;
        double expected;
    };
    // The refused texts come after 45, so the option has to keep 45 each time. "nan" and "inf"
    // matter because number parsers often accept them. The last row shows that the field still
    // works after the refusals.
    for (Typed const& typed : {Typed{"45", 45.0}, Typed{"abc", 45.0}, Typed{"nan", 45.0}, Typed{"inf", 45.0},
                               Typed{"0", 45.0}, Typed{"-5", 45.0}, Typed{"60", 60.0}})
    {
        // Selecting everything makes the typed text replace the old entry instead of being added
        // to it, and Return commits it.
        rate.lineEdit()->selectAll();
        QTest::keyClicks(rate.lineEdit(), typed.text);
        QTest::keyClick(rate.lineEdit(), Qt::Key_Return);
        EXPECT_DOUBLE_EQ(ViewportOptions::default_render_engine_fps.value.get(), typed.expected) << typed.text;
    }

    // Animation: off writes 0 and disables the slider; on takes the slider's position.
    showPage("Interface");
    // This slider counts in hundredths: position 150 is a scale of 1.5.
    ui.animation_time_slider->setValue(150);
    EXPECT_DOUBLE_EQ(WidgetOptions::animation_scale.value.get(), 1.5);
    // Switching off stores 0 but leaves the slider where it was, so switching on again can bring
    // back 1.5.
    QTest::mouseClick(ui.use_animation_toggle, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(WidgetOptions::animation_scale.value.get(), 0.0);
    EXPECT_FALSE(ui.animation_time_slider->isEnabled());
    QTest::mouseClick(ui.use_animation_toggle, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(WidgetOptions::animation_scale.value.get(), 1.5);
    EXPECT_TRUE(ui.animation_time_slider->isEnabled());
    // 0.29 * 100 is a little less than 29 in floating point. Without a tolerance the slider would
    // jump back to 28 when it follows the option.
    ui.animation_time_slider->setValue(29);
    EXPECT_DOUBLE_EQ(WidgetOptions::animation_scale.value.get(), 0.29);
    EXPECT_EQ(ui.animation_time_slider->value(), 29);
    // The slider can only show 25 for 0.257. It must not write that back, or the stored value
    // would become 0.25 without the user touching anything.
    WidgetOptions::animation_scale.value.set(0.257);
    EXPECT_EQ(ui.animation_time_slider->value(), 25);
    EXPECT_DOUBLE_EQ(WidgetOptions::animation_scale.value.get(), 0.257);

    // Thickness: only a drag writes.
    showPage("Graphics");
    // Holding the slider down while it moves imitates a drag: position 25 writes 2.5. The
    // setValue() further down moves it without a drag and leaves the option alone.
    ui.default_point_size->setSliderDown(true);
    ui.default_point_size->setSliderPosition(25);
    ui.default_point_size->setSliderDown(false);
    EXPECT_FLOAT_EQ(ViewportOptions::pixel_thickness.value.get(), 2.5f);
    ui.default_point_size->setValue(40);
    EXPECT_FLOAT_EQ(ViewportOptions::pixel_thickness.value.get(), 2.5f);

    // Anti-aliasing 4 or 1.
    QTest::mouseClick(ui.use_anti_aliasing, Qt::LeftButton);
    // The switch was on for the stored 2, so the first click writes 1. The second writes 4 and
    // does not return to the 2 from the start.
    EXPECT_EQ(ViewportOptions::default_multisample.value.get(), 1u);
    QTest::mouseClick(ui.use_anti_aliasing, Qt::LeftButton);
    EXPECT_EQ(ViewportOptions::default_multisample.value.get(), 4u);

    // Each restart-bound switch says so every time and writes at once.
    struct Switch
    {
        Toggle* toggle;
        ApplicationOption<bool>* option;
    };
    for (Switch const& item : {Switch{ui.render_fallback, &ViewportOptions::use_vulkan_fallback},
                               Switch{ui.enable_graphics_debug, &ViewportOptions::use_vulkan_debug_layers},
                               Switch{ui.graphics_multithreading, &ViewportOptions::default_multithreaded_render}})
    {
        bool const before = item.option->value.get();
        // Two clicks bring the option back to where it began, and show that the notice appears for
        // both directions.
        for (int round = 0; round < 2; ++round)
        {
            QTest::mouseClick(item.toggle, Qt::LeftButton);
            // Checked before the box is answered: the option is already written while the notice
            // is open.
            EXPECT_EQ(item.option->value.get(), round == 0 ? !before : before);
            ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
            EXPECT_EQ(OpenBox()->windowTitle(), QString("Restart Required"));
            EXPECT_EQ(OpenBox()->text(), QString("Render Settings will come into effect after program is restarted"));
            ASSERT_TRUE(Answer(QMessageBox::Ok));
        }
    }

    // Reset Background: the reset colour, the button disabled until the colour changes again.
    ViewportOptions::camera_background.value.set(RGBColor(1, 2, 3));
    EXPECT_TRUE(ui.reset_background_button->isEnabled());
    EXPECT_TRUE(ui.background_color_chooser->color.get() == RGBColor(1, 2, 3));
    QTest::mouseClick(ui.reset_background_button, Qt::LeftButton);
    // The channels are checked one by one. The reset colour is nearly white, with blue at 254, and
    // fully transparent.
    RGBColor const reset = ViewportOptions::camera_background.value.get();
    EXPECT_EQ(int(reset.r), 255);
    EXPECT_EQ(int(reset.g), 255);
    EXPECT_EQ(int(reset.b), 254);
    EXPECT_EQ(int(reset.a), 0);
    // The option now equals the reset colour, so there is nothing left to reset.
    EXPECT_FALSE(ui.reset_background_button->isEnabled());
    EXPECT_TRUE(ui.background_color_chooser->color.get() == reset);
    // The chooser writes the option as well, and the new colour enables the reset button again.
    ui.background_color_chooser->color.set(RGBColor(10, 20, 30));
    EXPECT_TRUE(ViewportOptions::camera_background.value.get() == RGBColor(10, 20, 30));
    EXPECT_TRUE(ui.reset_background_button->isEnabled());
}

TEST_F(SettingsDialogTest, TheByValueButtonsMirrorTheColourOptionsOnceEitherWay)
{
    RGBColor const old_max = ColorOptions::max_color.get();
    SettingsUI& ui = dialog().form();
    struct Pair
    {
        ColorChooserButton* button;
        Resource<RGBColor>* option;
    };
    for (Pair const& pair :
         {Pair{ui.max_color_button, &ColorOptions::max_color}, Pair{ui.mid_color_button, &ColorOptions::mid_color},
          Pair{ui.min_color_button, &ColorOptions::min_color}})
    {
        // Kept for each pair and put back at the end of the turn, since these colour options are
        // shared.
        RGBColor const old = pair.option->get();
        EXPECT_TRUE(pair.button->color.get() == old);
        int option_calls = 0;
        int button_calls = 0;
        // The counters catch echoes. Setting the button must notify the option once, and setting
        // the option must notify the button once; a value sent back and forth would raise the
        // numbers further.
        auto* const option_count = new BasicResourceListener([&option_calls] { ++option_calls; });
        auto* const button_count = new BasicResourceListener([&button_calls] { ++button_calls; });
        pair.option->addListener(option_count, true);
        pair.button->color.addListener(button_count, true);
        pair.button->color.set(RGBColor(1, 2, 3));
        EXPECT_TRUE(pair.option->get() == RGBColor(1, 2, 3));
        EXPECT_EQ(option_calls, 1);
        // After one set from each side, both counters stand at 2: each side has been notified once
        // per change.
        pair.option->set(RGBColor(4, 5, 6));
        EXPECT_TRUE(pair.button->color.get() == RGBColor(4, 5, 6));
        EXPECT_EQ(button_calls, 2);
        EXPECT_EQ(option_calls, 2);
        // A notification while both agree changes nothing further.
        pair.option->refreshListeners();
        EXPECT_EQ(button_calls, 2);
        // The listeners refer to counters that end with this turn of the loop, so they are removed
        // before the old colour is set again.
        pair.option->removeListener(option_count);
        pair.button->color.removeListener(button_count);
        pair.option->set(old);
    }
    EXPECT_TRUE(ColorOptions::max_color.get() == old_max);
}

TEST(ResourceMirrorTest, CopiesTheSetSideAndLeavesWithEitherResource)
{
    Resource<int> first(0);
    // Held by a unique_ptr so that the test can destroy it while the first resource lives on.
    auto second = std::make_unique<Resource<int>>(7);
    // The first holds the zero value: the second's value goes across.
    auto* const mirror = new ResourceMirror<int>(&first, second.get());
    EXPECT_EQ(first.get(), 7);
    EXPECT_EQ(mirror->lastValue(), 7);
    first.set(9);
    EXPECT_EQ(second->get(), 9);
    // The one listener is the mirror's own.
    EXPECT_EQ(first.listenerCount(), 1u);
    // The second going away ends the mirror and frees the first.
    second.reset();
    EXPECT_EQ(first.listenerCount(), 0u);
    // After the mirror has ended, a change here must not reach the destroyed second resource. The
    // mirror pointer must not be used any more either.
    first.set(3);
}

TEST(SettingsDialogValuesTest, SliderPositionsKeepTheirStep)
{
    struct Case
    {
        // The position is the whole part of value * steps, where a product within the tolerance
        // below the next whole number counts as that number.
        double value, steps, tolerance;
        int position;
    };
    // 0.257 * 100 = 25.7 gives 25, while 0.29 * 100 falls just short of 29 and is lifted to 29.
    // The float rows need the wider tolerance: 9.9f * 10 is about 98.999996 and must give 99, but
    // 3.7 still gives 3.
    for (Case const& c : {Case{0.257, 100.0, 1e-6, 25}, Case{0.29, 100.0, 1e-6, 29}, Case{1.5, 100.0, 1e-6, 150},
                          Case{0.37, 10.0, 1e-3, 3}, Case{double(0.7f), 10.0, 1e-3, 7},
                          Case{double(9.9f), 10.0, 1e-3, 99}, Case{2.5, 10.0, 1e-3, 25}})
        EXPECT_EQ(SettingsDialog::SliderPosition(c.value, c.steps, c.tolerance), c.position) << c.value;

    struct Rate
    {
        char const* text;
        // Empty when the text is refused.
        std::optional<double> rate;
    };
    // Any finite number above zero is accepted, also one with a fraction or outside the list of
    // entries. Zero, negative, infinite and empty input and plain words give no rate.
    for (Rate const& r : {Rate{"120", 120.0}, Rate{"45", 45.0}, Rate{"12.5", 12.5}, Rate{"abc", std::nullopt},
                          Rate{"nan", std::nullopt}, Rate{"inf", std::nullopt}, Rate{"0", std::nullopt},
                          Rate{"-5", std::nullopt}, Rate{"", std::nullopt}})
        EXPECT_EQ(SettingsDialog::ReadFrameRate(String(r.text)), r.rate) << r.text;
}

// --- Background picture -----------------------------------------------------------------------------------

TEST(SettingsDialogValuesTest, BackgroundGeometry)
{
    struct Canvas
    {
        QSize screen;
        double ratio;
        QSize canvas;
    };
    // The canvas is the screen size times the pixel ratio: 1920 * 1.25 = 2400. The last row fixes
    // the rounding of halves: 1501.5 becomes 1502 and 4.5 becomes 5.
    for (Canvas const& c :
         {Canvas{QSize(1920, 1080), 1.25, QSize(2400, 1350)}, Canvas{QSize(1920, 1080), 1.5, QSize(2880, 1620)},
          Canvas{QSize(1366, 768), 1.0, QSize(1366, 768)}, Canvas{QSize(1001, 3), 1.5, QSize(1502, 5)}})
        EXPECT_EQ(SettingsDialog::BackgroundCanvasSize(c.screen, c.ratio), c.canvas) << c.ratio;

    struct Logo
    {
        QSize canvas;
        QSize logo;
        QRect rect;
    };
    // The logo takes 70 % of the canvas width and keeps its proportions: 2400 gives 1680 wide and
    // 1680 * 100 / 400 = 420 high. The left edge is 359 and not 360, because the centre of 2400
    // columns counted from 0 is 1199, and 1199 - 840 = 359.
    for (Logo const& l : {Logo{QSize(2400, 1350), QSize(400, 100), QRect(359, 464, 1680, 420)},
                          Logo{QSize(1000, 1000), QSize(100, 100), QRect(149, 149, 700, 700)},
                          Logo{QSize(1080, 1920), QSize(1024, 320), QRect(161, 841, 756, 236)}})
        EXPECT_EQ(SettingsDialog::BackgroundLogoRect(l.canvas, l.logo), l.rect);
}

TEST_F(SettingsDialogTest, TheWallpaperIsWrittenAndOpenedOrTheFailureNamesThePath)
{
    StartupSandbox sandbox;
    // Stands in for the desktop and records what it is asked to open, so no real viewer starts.
    DesktopStub desktop(sandbox);
    File const temp = FileResource::ProgramTempPath();
    // The file name is appended without a separator, so the temp path has to end with one.
    std::string const picture = std::string(temp.getPath().c_str()) + "background.png";
    std::filesystem::create_directories(temp.getPath().c_str());
    std::filesystem::remove(picture);
    OpenSettingsDialog open(windows.get(), manager.get());
    open.show();
    QTest::mouseClick(open.form().create_background_button, Qt::LeftButton);
    // The picture is handed to the desktop after it is written, so a recorded call means that the
    // file can be read.
    PumpUntil([&desktop] { return !desktop.calls().empty(); }, 5000);

    QScreen* const screen = QGuiApplication::primaryScreen();
    // A widget's screen size is in logical pixels. The picture has to match the device pixels,
    // hence the ratio.
    QSize const expected = SettingsDialog::BackgroundCanvasSize(screen->size(), screen->devicePixelRatio());
    QImage const image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), expected);
    // The logo's blue in the middle, where the theme picture alone is pale.
    QImage const logo(QString::fromStdString(std::string(FileResource::PathToConstResources().getPath().c_str()) +
                                             "Icons/kalto_full.png"));
    // Without a readable logo there is no colour to compare, and this check is left out.
    if (!logo.isNull())
    {
        QRect const where = SettingsDialog::BackgroundLogoRect(expected, logo.size());
        // A point near the left end of the logo at half its height, scaled with the rectangle: at
        // a width of 1680 it lies 1680 * 60 / 1024 = 98 pixels in.
        QPoint const in_logo(where.left() + where.width() * 60 / 1024, where.top() + where.height() / 2);
        QColor const seen = image.pixelColor(in_logo);
        EXPECT_GT(seen.blue(), seen.red()) << seen.name().toStdString();
    }
    // The desktop gets the absolute path as a file address.
    EXPECT_EQ(desktop.calls(), "file://" + picture + "\n");

    // A picture that cannot be written (a folder stands in its place; permissions would not stop the
    // superuser): the error names the path and nothing is opened.
    std::filesystem::remove(picture);
    std::filesystem::create_directories(picture);
    QTest::mouseClick(open.form().create_background_button, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
    // The path may stand in the message or in its details; either one tells the user where writing
    // failed.
    EXPECT_TRUE(OpenBox()->text().contains(QString::fromStdString(picture)) ||
                OpenBox()->detailedText().contains(QString::fromStdString(picture)))
        << OpenBox()->text().toStdString();
    CloseBoxes();
    // Still just the one call from the first click, so the failed attempt opened nothing.
    EXPECT_EQ(desktop.calls(), "file://" + picture + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(picture));
    std::filesystem::remove(picture);
}

// --- General page -------------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, DebuggingDefaultsAnswersAndTheFactoryResetGoesThroughTheExitFlow)
{
    OptionScope<bool> debug_layers(ViewportOptions::use_vulkan_debug_layers);
    OptionScope<bool> recorder(StepsRecorder::default_launch_recorder);
    // Debug mode is a plain value of the design settings and not an ApplicationOption, so it is
    // saved and put back by hand.
    bool const old_debug = DesignSettings::defaultSettings().debug_mode.get();
    // The fixture's SetUp always creates this type, so the downcast holds. It is needed to read
    // the recorded exit requests.
    auto& exits = static_cast<SettingsWindowManager&>(*windows);
    OpenSettingsDialog open(&exits, manager.get());
    open.show();
    StepsRecorder::default_launch_recorder.value.set(false);
    struct Answered
    {
        QMessageBox::StandardButton answer;
        bool expected;
    };
    // Yes switches both options on, No switches both off. Each is followed by Cancel, which has to
    // keep the state just set, once on and once off. The recorder stays off throughout.
    for (Answered const& a : {Answered{QMessageBox::Yes, true}, Answered{QMessageBox::Cancel, true},
                              Answered{QMessageBox::No, false}, Answered{QMessageBox::Cancel, false}})
    {
        QTest::mouseClick(open.form().debugging_defaults, Qt::LeftButton);
        ASSERT_TRUE(Answer(a.answer));
        EXPECT_EQ(ViewportOptions::use_vulkan_debug_layers.value.get(), a.expected);
        EXPECT_EQ(DesignSettings::defaultSettings().debug_mode.get(), a.expected);
        EXPECT_FALSE(StepsRecorder::default_launch_recorder.value.get());
    }
    DesignSettings::defaultSettings().debug_mode.set(old_debug);

    QTest::mouseClick(open.form().reset_to_factory_defaults_button, Qt::LeftButton);
    ASSERT_TRUE(Answer(QMessageBox::Cancel));
    EXPECT_TRUE(exits.exit_requests.empty());
    QTest::mouseClick(open.form().reset_to_factory_defaults_button, Qt::LeftButton);
    ASSERT_TRUE(Answer(QMessageBox::RestoreDefaults));
    // The reset is only requested: the window manager here records the function, so no setting is
    // wiped by this test.
    EXPECT_EQ(exits.exit_requests.size(), 1u);
}

TEST_F(SettingsDialogTest, TwoTranslationsShowTheLanguageRowAndASwitchRetranslatesTheDialog)
{
    ScratchFolder translations;
    std::string const shipped = translations / "Translations/";
    File(S(shipped)).create();
    // With the resources path on the scratch folder, the dialog finds only the translations that
    // this test writes.
    FileResource::setPathToConstResources(File(S(translations / "")));
    // The current translator is taken aside, not deleted, and becomes the main one again at the
    // end.
    Translator* const old_main = Translator::main_translator.get();
    Translator::SetMainTranslator(nullptr);
    WriteText(shipped + "en_US.ini", "translation_id=en_US\nlanguage_name=English\n");
    WriteText(shipped + "en_US.tr", "");
    {
        // With one language there is nothing to choose, so the whole row stays hidden.
        OpenSettingsDialog one(windows.get(), manager.get());
        EXPECT_TRUE(one.form().language_combo->isHidden());
        EXPECT_TRUE(one.form().language_label->isHidden());
        EXPECT_TRUE(one.form().edit_language_button->isHidden());
    }
    WriteText(shipped + "fr_FR.ini", "translation_id=fr_FR\nlanguage_name=Francais\n");
    WriteText(shipped + "fr_FR.tr", "settings=Parametres\nsettingsui_general=Generalites\nunits=Unites\n");
    {
        // A new dialog is built after the second language is written, and it is expected to offer
        // both.
        OpenSettingsDialog two(windows.get(), manager.get());
        EXPECT_FALSE(two.form().language_combo->isHidden());
        EXPECT_FALSE(two.form().edit_language_button->isHidden());
        TranslationCombo& combo = *two.form().language_combo;
        int french = -1;
        for (int i = 0; i < combo.count(); ++i)
            if (combo.itemText(i) == QString("Francais"))
                french = i;
        ASSERT_GE(french, 0);
        // Setting the index only moves the selection. The edited signal is what a user's pick
        // would send, and it starts the switch.
        combo.setCurrentIndex(french);
        emit combo.edited();
        // Qt posts language changes to the windows as events, so they are delivered here before
        // the texts are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        EXPECT_EQ(two.windowTitle(), QString("Parametres"));
        EXPECT_EQ(two.form().settings_tab->tabText(0), QString("Generalites"));
        EXPECT_TRUE(TabTexts(*two.form().settings_tab).contains("Unites"));
    }
    // The language switch installed this translator in the application; left there, it would go on
    // translating in later tests.
    QCoreApplication::removeTranslator(QCustomTranslator::Instance());
    // The translator that was set up during this test. It is deleted only after the old one is the
    // main translator again, so the main pointer never refers to freed memory.
    Translator* const mine = Translator::main_translator.get();
    Translator::SetMainTranslator(old_main);
    delete mine;
    // The scratch folder goes at the end of the test, so the resources path must no longer lead
    // there.
    FileResource::setPathToConstResources(File());
}

// --- The station page -------------------------------------------------------------------------------------------

TEST_F(SettingsDialogTest, TheStationPageBindsItsOptionsFollowsTheStationWordAndResets)
{
    OptionScope<TranslatedString> const label(StationOptions::station_label);
    OptionScope<bool> const prism(StationOptions::enable_custom_prism_offset);
    OptionScope<bool> const circular(StationOptions::station_circular);
    OptionScope<bool> const sight(StationOptions::station_line_of_sight);
    OptionScope<bool> const gnss(CoordinateOptions::allow_gnss_readings);
    // Gives the test a known start whatever earlier tests left. The scopes above were made first,
    // so they still hold the earlier values.
    StationOptions::ResetOptionsToDefaults();
    WidgetModeScope desktop(e_desktop);
    showDock();
    dialog().window()->resize(900, 640);
    EXPECT_EQ(TabTexts(tabs()), QStringList({"General", "Units", "Folders", "Interface", "Graphics", "Station",
                                             "Imports", "Exports", "Keystrokes", "Modules"}));
    showPage("Station");
    auto* const page = qobject_cast<StationSettingsDialog*>(tabs().currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(dialog().hasReset(page));
    // With this policy the layout ignores the page's preferred height, so a tall page does not
    // force the dialog to grow.
    EXPECT_EQ(page->sizePolicy().verticalPolicy(), QSizePolicy::Ignored);

    // No GNSS source: the readings toggle is hidden and its option kept.
    EXPECT_TRUE(page->findChild<Toggle*>("allow_gps_readings")->isHidden());
    auto* const prism_box = page->findChild<QGroupBox*>("custom_prism_box");
    auto* const use_prism = page->findChild<Toggle*>("use_custom_prism");
    ASSERT_NE(prism_box, nullptr);
    EXPECT_EQ(use_prism->text(), "Custom Prism");
    // isVisibleTo() asks whether the box would show if the page did, so the answer depends on the
    // box and not on the window.
    EXPECT_FALSE(prism_box->isVisibleTo(page));
    QTest::mouseClick(use_prism, Qt::LeftButton);
    EXPECT_TRUE(StationOptions::enable_custom_prism_offset.value.get());
    // The group opens with an animation, so the test waits for it instead of checking straight
    // away.
    EXPECT_TRUE(PumpUntil([&] { return prism_box->isVisibleTo(page); }, 2000));
    EXPECT_EQ(prism_box->title(), "Custom Prism Point");

    auto* const decoration = page->findChild<QCustomComboBox*>("decoration_type");
    decoration->setCurrentIndex(1);
    // As with the language list, the signal of a user's edit makes the page write the option;
    // changing the index alone does not stand for a pick.
    emit decoration->edited();
    EXPECT_TRUE(StationOptions::station_circular.value.get());
    EXPECT_EQ(page->findChild<Toggle*>("show_station_ranges_labels")->text(), "Range Labels");
    PumpFor(400); // the group's animation ends
    EXPECT_TRUE(Screenshot(*dialog().window(), "station_settings.png"));

    ASSERT_TRUE(defaults(QMessageBox::RestoreDefaults));
    EXPECT_FALSE(StationOptions::station_circular.value.get());
    EXPECT_FALSE(StationOptions::enable_custom_prism_offset.value.get());
    EXPECT_EQ(decoration->currentIndex(), 0) << "the page follows the reset";
    EXPECT_FALSE(use_prism->isChecked());

    // The user's word for a station titles the page and its groups, again after a language change.
    StationOptions::station_label.value.set(TranslatedString("Hole"));
    // Sent straight to the page, so it is handled before sendEvent() returns and the titles can be
    // read at once.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(page, &change);
    EXPECT_EQ(page->windowTitle(), "Hole");
    // The tab text has to follow the page's window title. From here on the page can no longer be
    // found under "Station".
    EXPECT_EQ(tabs().tabText(tabs().indexOf(page)), "Hole");
    EXPECT_EQ(page->findChild<QGroupBox*>("default_station_location_group")->title(), "Default Hole Location");
    EXPECT_EQ(page->findChild<QGroupBox*>("station_text_group")->title(), "Hole Text");
    EXPECT_EQ(page->findChild<QGroupBox*>("station_linework_group")->title(), "Hole Linework");
}
