/*
 * Drives the start page the way a user would, with real clicks and live option changes, and checks
 * what the page shows and which calls it hands to the window manager. The window manager here
 * keeps lists of the requests it receives, so a click is verified by the new entry and its
 * arguments. Widget mode, field mode, window options and colour theme are process-wide, so the
 * fixture puts them back around each case. Option changes, picture loading and layout may need the
 * event loop, which is why checks usually follow a PumpFor or PumpUntil.
 */
#include "KALTO/Startup/GettingStartedDialog.h"

#include "Base/tests/ChildProcessSupport.h"
#include "ButtonIcons.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Settings/SettingsUI.h"
#include "KALTO/Startup/AboutDialog.h"
#include "KALTO/Startup/WindowOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Style/KALTOProxyStyle.h"
#include "Outside/Widgets/Views/ImageView.h"
#include "StartupTestSupport.h"
#include "StartupWindowManager.h"

#include <QBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Tells the child process apart from its parent. The parent finds it unset and starts the child
// with it set to "1"; without that mark the child would start another copy of itself, and so on
// without end.
constexpr char const* AloneVariable = "KALTO_GETTING_STARTED_ALONE";

class GettingStartedDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Start from desktop mode, light theme and no touch exit button, whatever ran earlier in
        // the process. Cases rely on this: the exit button is expected hidden until a case sets
        // show_exit_in_touch.
        WidgetOptions::widget_mode.value.set(e_desktop);
        WidgetOptions::SetFieldMode(false);
        WindowOptions::show_exit_in_touch.value.set(false);
        WindowOptions::allow_touch_desktop_selection.value.set(true);
        // GlobalStyle() can be null, and then the theme is left alone; the dark theme checks below
        // are skipped under the same condition.
        if (KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle())
            style->setLightingTheme(e_light_theme);
    }
    void TearDown() override
    {
        WidgetOptions::widget_mode.value.set(e_desktop);
        WidgetOptions::SetFieldMode(false);
        WindowOptions::ResetOptionsToDefaults();
        if (KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle())
            style->setLightingTheme(e_light_theme);
    }

    // Declared before the window manager, which takes its address; members are destroyed in
    // reverse order, so the model manager outlives its user.
    QTModelManager m_model_manager;
    StartupWindowManager m_window_manager{&m_model_manager};
};

Button* ButtonOf(GettingStartedDialog& page, char const* name)
{
    return Find<Button>(page, name);
}
} // namespace

// The icon manager keeps the pictures it found for the run, and any page shown before may have found the
// backgrounds: this case runs in a program of its own.
TEST_F(GettingStartedDialogTest, AMissingBackgroundIsAskedForOnceAndWidgetsArePlacedOnce)
{
    // The parent only starts this one case again through the filter and expects exit code 0. A
    // failed expectation in the child makes gtest return non-zero, so it surfaces here as a
    // failure too.
    if (std::getenv(AloneVariable) == nullptr)
    {
        EXPECT_EQ(
            RunSelf(
                {{AloneVariable, "1"}},
                {"--gtest_filter=GettingStartedDialogTest.AMissingBackgroundIsAskedForOnceAndWidgetsArePlacedOnce"}),
            0);
        return;
    }
    // Created before the page so that the empty resource folder is already in place when the page
    // first looks for its background.
    StartupSandbox sandbox(true); // no pictures in this resource folder
    GettingStartedDialog page(&m_model_manager, &m_window_manager, nullptr);
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(PumpUntil([&] { return page.backgroundMissing(e_light_theme); }, 5000));
    // The count is taken only after the miss has been noted. Five forced paints and a short pump
    // must then leave it unchanged, so a missing picture costs no new request per paint.
    int const requests = page.backgroundRequests();
    for (int i = 0; i < 5; ++i)
        page.repaint();
    PumpFor(50);
    EXPECT_EQ(page.backgroundRequests(), requests);

    QWidget shown;
    QWidget hidden;
    // An explicit hide() is remembered by Qt, so showing a parent later does not reveal this
    // widget; adding it to the page must not undo that either.
    hidden.hide();
    page.addWidget(&shown);
    page.addWidget(&shown);
    page.addWidget(&hidden);
    auto* const strip = Find<QBoxLayout>(page, "widgets_layout");
    // Three calls but two items: the second addWidget(&shown) must not insert a duplicate.
    EXPECT_EQ(strip->count(), 2);
    EXPECT_TRUE(hidden.isHidden());
    page.removeWidget(&shown);
    page.removeWidget(&hidden);
    EXPECT_EQ(strip->count(), 0);
    // Both widgets are locals, while a Qt parent deletes the children it still holds, so they
    // leave the case without a parent.
    shown.setParent(nullptr);
    hidden.setParent(nullptr);
}

TEST_F(GettingStartedDialogTest, DesktopShowsTheLogoTouchShowsTheButtonsAndExitOnlyWhenAsked)
{
    GettingStartedDialog page(&m_model_manager, &m_window_manager, nullptr);
    page.resize(900, 560);
    page.show();
    EXPECT_EQ(page.windowTitle(), QString("Home"));
    // isHidden() reads the widget's own hidden state, so the result does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(Find<QWidget>(page, "buttons_widget")->isHidden());
    EXPECT_FALSE(Find<ImageView>(page, "KaltO_Label")->isHidden());
    EXPECT_EQ(Find<ImageView>(page, "KaltO_Label")->imageID(), String("kalto_full.png"));
    ASSERT_TRUE(PumpUntil([&] { return page.backgroundLoaded(e_light_theme); }, 5000));
    EXPECT_TRUE(Screenshot(page, "home_desktop.png"));

    // The mode changes while the page is open, so this also checks that an existing page follows
    // the switch without being rebuilt.
    WidgetOptions::widget_mode.value.set(e_tablet);
    PumpFor(30);
    EXPECT_FALSE(Find<QWidget>(page, "buttons_widget")->isHidden());
    EXPECT_TRUE(Find<ImageView>(page, "KaltO_Label")->isHidden());
    EXPECT_EQ(ButtonOf(page, "new_project_button")->iconName(), String("new_1"));
    EXPECT_EQ(ButtonOf(page, "settings_button")->iconName(), String("settings_1"));
    EXPECT_TRUE(ButtonOf(page, "exit_button")->isHidden());
    // The opacity depends on the mode: 0.5 on a tablet here, 1.0 on mobile at the end of this
    // case.
    EXPECT_FLOAT_EQ(ButtonOf(page, "about_button")->backgroundOpacity(), 0.5f);
    EXPECT_TRUE(Screenshot(page, "home_touch_light.png"));

    WindowOptions::show_exit_in_touch.value.set(true);
    // The result of the wait is not used; if it times out, the next expectation reports the
    // failure.
    PumpUntil([&] { return !ButtonOf(page, "exit_button")->isHidden(); }, 2000);
    EXPECT_FALSE(ButtonOf(page, "exit_button")->isHidden());
    if (KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle())
    {
        style->setLightingTheme(e_dark_theme);
        page.repaint();
        // Loaded state is kept per theme, so the light background that arrived earlier does not
        // satisfy this wait.
        ASSERT_TRUE(PumpUntil([&] { return page.backgroundLoaded(e_dark_theme); }, 5000));
        PumpFor(300);
        EXPECT_TRUE(Screenshot(page, "home_touch_dark.png"));
    }

    WidgetOptions::widget_mode.value.set(e_mobile);
    PumpFor(30);
    EXPECT_FLOAT_EQ(ButtonOf(page, "about_button")->backgroundOpacity(), 1.0f);
}

TEST_F(GettingStartedDialogTest, EveryButtonOfTheTouchPageShowsItsIconInBothColourThemes)
{
    WidgetOptions::widget_mode.value.set(e_tablet);
    WindowOptions::show_exit_in_touch.value.set(true);
    GettingStartedDialog page(&m_model_manager, &m_window_manager, nullptr);
    page.resize(900, 560);
    page.show();
    PumpFor(30);
    // The touch page's alternate looks ("new_1", ...) and the touch/desktop and colour theme switches.
    std::vector<std::string> const named = ButtonIconNames({&page});
    // Checks that these names are included, not that the lists are equal, so further icons on the
    // page do not break it.
    for (char const* expected : {"new_1", "open_1", "settings_1", "information_1", "exit_1"})
        EXPECT_NE(std::find(named.begin(), named.end(), expected), named.end()) << expected;
    // Comparing with an empty vector, rather than calling empty(), makes gtest print the names of
    // the offending buttons.
    EXPECT_EQ(ButtonsWithoutIcons({&page}), std::vector<std::string>());
    if (KALTOProxyStyle* style = KALTOProxyStyle::GlobalStyle())
    {
        style->setLightingTheme(e_dark_theme);
        PumpFor(30);
        EXPECT_EQ(ButtonsWithoutIcons({&page}), std::vector<std::string>());
    }
}

TEST_F(GettingStartedDialogTest, EachButtonHandsOverToTheWindowManager)
{
    WidgetOptions::widget_mode.value.set(e_tablet);
    WidgetOptions::SetFieldMode(true);
    GettingStartedDialog page(&m_model_manager, &m_window_manager, nullptr);
    page.resize(900, 560);
    page.show();
    Button* const new_project = ButtonOf(page, "new_project_button");
    // The title reads "Start" because field mode was switched on before the page was built.
    EXPECT_EQ(QString::fromUtf8(new_project->title().translation().c_str()), QString("Start"));
    EXPECT_TRUE(Screenshot(page, "home_field_mode.png"));

    QTest::mouseClick(new_project, Qt::LeftButton);
    // ASSERT rather than EXPECT, since the next lines index the list and must not run if the click
    // recorded nothing.
    ASSERT_EQ(m_window_manager.new_projects.size(), 1u);
    // The first value tells whether the properties step is wanted: true for this button, false for
    // Quick Start below. This button also passes a null rectangle, whereas Quick Start passes
    // itself as the anchor.
    EXPECT_TRUE(m_window_manager.new_projects[0].first);
    EXPECT_TRUE(m_window_manager.new_projects[0].second.rect().isNull());

    // Quick Start: hidden until asked for; the new-project flow without properties, then the callback alone.
    Button* const quick = ButtonOf(page, "quick_start_button");
    EXPECT_TRUE(quick->isHidden());
    page.setQuickStartVisible(true);
    // mouseClick aims at the widget's centre by default, so the button needs a real size from the
    // layout before it is clicked.
    PumpUntil([&] { return !quick->isHidden() && quick->width() > 10 && quick->height() > 10; }, 3000);
    PumpFor(400);
    EXPECT_EQ(Find<QBoxLayout>(page, "new_load_layout")->direction(), QBoxLayout::TopToBottom);
    QTest::mouseClick(quick, Qt::LeftButton);
    ASSERT_EQ(m_window_manager.new_projects.size(), 2u);
    EXPECT_FALSE(m_window_manager.new_projects[1].first);
    EXPECT_EQ(m_window_manager.new_projects[1].second.anchor(), quick);
    int callbacks = 0;
    // A callback replaces the default action instead of adding to it: the counter reaches 1 while
    // the project list stays at 2.
    page.setQuickStartCallback([&] { ++callbacks; });
    QTest::mouseClick(quick, Qt::LeftButton);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(m_window_manager.new_projects.size(), 2u);

    QTest::mouseClick(ButtonOf(page, "load_project_button"), Qt::LeftButton);
    ASSERT_EQ(m_window_manager.opens.size(), 1u);
    EXPECT_EQ(m_window_manager.opens[0].anchor(), ButtonOf(page, "load_project_button"));

    // The settings dock, prepared: General is the current page.
    QTest::mouseClick(ButtonOf(page, "settings_button"), Qt::LeftButton);
    ASSERT_NE(m_window_manager.settingsDialog(), nullptr);
    SettingsDialog* const settings = m_window_manager.settingsDialog()->widget();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->form().settings_tab->currentIndex(), 0);

    QTest::mouseClick(ButtonOf(page, "about_button"), Qt::LeftButton);
    ASSERT_NE(m_window_manager.aboutDialog(), nullptr);
    EXPECT_NE(m_window_manager.aboutDialog()->widget(), nullptr);

    WindowOptions::show_exit_in_touch.value.set(true);
    PumpUntil([&] { return !ButtonOf(page, "exit_button")->isHidden(); }, 2000);
    PumpFor(400);
    QTest::mouseClick(ButtonOf(page, "exit_button"), Qt::LeftButton);
    ASSERT_EQ(m_window_manager.exits.size(), 1u);
    // Only the size is compared, so the check does not depend on where the button sits on the
    // screen.
    EXPECT_EQ(m_window_manager.exits[0].rect().size(), ButtonOf(page, "exit_button")->size());
    // The docks opened by the clicks are deleted here, while the page and the fixture's window
    // manager still exist.
    delete m_window_manager.aboutDialog();
    delete m_window_manager.settingsDialog();
}
