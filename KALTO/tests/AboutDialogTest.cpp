/*
 * Tests the about dialog: its texts and tabs, the layout and links of its manuals, and the dock
 * through which the window manager offers it. The application's name and version and the list of
 * manuals are shared by the whole program. The first test therefore swaps the identity for its own
 * duration and moves to a child process if manuals are already registered, while the second counts
 * from the number it finds. This keeps the results independent of the order in which the tests
 * run.
 */
#include "KALTO/Startup/AboutDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/tests/ChildProcessSupport.h"
#include "KALTO/Startup/GettingStartedDialog.h"
#include "KALTO/Startup/InitialSetupDialog.h"
#include "KALTO/Startup/ManualManager.h"
#include "KALTO/Startup/ModulesDialog.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "StartupTestSupport.h"
#include "StartupWindowManager.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QTextBrowser>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
QStringList Tabs(AboutDialog& dialog)
{
    QStringList tabs;
    for (int i = 0; i < dialog.tabWidget()->count(); ++i)
        tabs << dialog.tabWidget()->tabText(i);
    return tabs;
}

// Sets a fixed name and version for the life of the object, so the expected texts do not depend on
// the build. The old values are read in the initialiser list, before the body overwrites them.
struct ApplicationIdentity
{
    ApplicationIdentity(bool development)
        : m_name(ApplicationResource::application_name.get()),
          m_version(ApplicationResource::application_version.get()),
          m_development(ApplicationResource::is_development_version.get())
    {
        ApplicationResource::application_name.set(TranslatedString(String(), String("KALTO Workbench")));
        ApplicationResource::application_version.set(String("4.2.0"));
        ApplicationResource::is_development_version.set(development);
    }
    // Two of these may be nested, as in the first test. They are destroyed in reverse order, so
    // the inner one puts back the outer one's values and the outer one the original ones.
    ~ApplicationIdentity()
    {
        ApplicationResource::application_name.set(m_name);
        ApplicationResource::application_version.set(m_version);
        ApplicationResource::is_development_version.set(m_development);
    }
    TranslatedString m_name;
    String m_version;
    bool m_development;
};
} // namespace

TEST(AboutDialogTest, NameVersionLicenceAndTabsWithoutUpdateRowOrManuals)
{
    // Manuals are never taken back: once a test registered some, the case runs in a program of its own.
    if (ManualManager::DefaultManager().manualCount() != 0 && std::getenv("KALTO_ABOUT_WITHOUT_MANUALS") == nullptr)
    {
        // The child runs this case alone, and a failure in it shows up as a non-zero exit code.
        // The environment variable keeps the child from starting a child of its own.
        EXPECT_EQ(RunSelf({{"KALTO_ABOUT_WITHOUT_MANUALS", "1"}},
                          {"--gtest_filter=AboutDialogTest.NameVersionLicenceAndTabsWithoutUpdateRowOrManuals"}),
                  0);
        return;
    }
    ApplicationIdentity identity(true);
    AboutDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QString("About"));
    EXPECT_EQ(Find<QLabel>(dialog, "application_name_label")->text(), QString("KALTO Workbench (Beta Version)"));
    EXPECT_EQ(Find<QLabel>(dialog, "application_version_label")->text(), QString("4.2.0"));
    // No update checker in this program: the row is gone.
    EXPECT_TRUE(Find<QWidget>(dialog, "check_for_updates_widget")->isHidden());
    EXPECT_TRUE(Find<QTextBrowser>(dialog, "license_info")->toPlainText().contains(QStringLiteral("License Terms")));
    // The notice has to name the application set above and the year of the build, which is
    // computed and not written out, so the test does not expire with the year.
    EXPECT_TRUE(Find<QLabel>(dialog, "label_4")->text().contains(QStringLiteral("KALTO Workbench")));
    EXPECT_TRUE(
        Find<QLabel>(dialog, "label_4")->text().contains(QString::number(ApplicationResource::BuildTime().year(true))));
    ASSERT_NE(dialog.modulesTab(), nullptr);
    // The dialog must ask for at least the width its modules tab wants, or that tab would be cut
    // off at the default size.
    EXPECT_GE(dialog.sizeHint().width(), dialog.modulesTab()->sizeHint().width());
    // The tab list below holds only without manuals, since the second test finds a further
    // "Manuals" tab once some are registered. Hence this stops the test if the count is not zero.
    ASSERT_EQ(ManualManager::DefaultManager().manualCount(), 0u);
    EXPECT_EQ(Tabs(dialog), QStringList({"About", "License", "Modules"}));
    dialog.resize(520, 420);
    EXPECT_TRUE(Screenshot(dialog, "about.png"));
    dialog.tabWidget()->setCurrentIndex(1);
    EXPECT_TRUE(Screenshot(dialog, "about_license.png"));

    // The same name without the development flag must lose its "(Beta Version)" suffix. The second
    // dialog is built after the change, so it reads the new values from the start.
    ApplicationIdentity release(false);
    AboutDialog plain(nullptr);
    EXPECT_EQ(Find<QLabel>(plain, "application_name_label")->text(), QString("KALTO Workbench"));
}

TEST(AboutDialogTest, ManualsInTwoColumnsAndOnlyWebAddressesReachTheDesktop)
{
    StartupSandbox sandbox;
    DesktopStub desktop(sandbox);
    ManualManager& manuals = ManualManager::DefaultManager();
    // Manuals registered by earlier tests stay, so the positions of the five added here are
    // counted from this number.
    unsigned int const before = manuals.manualCount();
    manuals.addManual(Manual(TranslatedString("", "Online Guide"), "web", "https://guide.example/start"));
    // Begins with "http" but is no web address. It catches a check that looks at these four
    // letters alone and would send a local file name to the desktop.
    manuals.addManual(Manual(TranslatedString("", "Local Name"), "book", "httpfoo.pdf"));
    manuals.addManual(Manual(TranslatedString("", "Quick Card"), "book", "Manuals/card.pdf"));
    manuals.addManual(Manual(TranslatedString("", "Field Book"), "book", "Manuals/field.pdf"));
    manuals.addManual(Manual(TranslatedString("", "Reference"), "book", "Manuals/reference.pdf"));
    AboutDialog dialog(nullptr);
    EXPECT_EQ(Tabs(dialog), QStringList({"About", "Manuals", "License", "Modules"}));
    auto* const grid = Find<QGridLayout>(dialog, "manual_button_layout");
    ASSERT_EQ(grid->count(), static_cast<int>(before + 5));
    for (int i = 0; i < grid->count(); ++i)
    {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        // Buttons fill the grid row by row: item 3 belongs in row 1, column 1, and item 4 starts
        // row 2 in column 0.
        EXPECT_EQ(row, i / 2);
        EXPECT_EQ(column, i % 2);
    }
    dialog.resize(520, 420);
    dialog.tabWidget()->setCurrentIndex(1);
    EXPECT_TRUE(Screenshot(dialog, "about_manuals.png"));

    dialog.show();
    // With the grid in order of registration, the item at "before" is the web guide and the next
    // one is "httpfoo.pdf". Both are clicked, but a single call is expected below.
    QTest::mouseClick(qobject_cast<Button*>(grid->itemAt(static_cast<int>(before))->widget()), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<Button*>(grid->itemAt(static_cast<int>(before + 1))->widget()), Qt::LeftButton);
    // Gives the event loop time to deliver what the clicks started, so that an unwanted second
    // call would be recorded before the comparison.
    PumpFor(50);
    EXPECT_EQ(desktop.calls(), "https://guide.example/start\n");
}

// The dock is made on request and kept, so a second request must return the same one and not build
// another dialog.
TEST(AboutDialogTest, TheWindowManagersAboutDockHoldsThisDialog)
{
    QTModelManager model_manager;
    StartupWindowManager window_manager(&model_manager);
    DockWidget<AboutDialog>* const dock = window_manager.aboutDialog();
    ASSERT_NE(dock, nullptr);
    EXPECT_NE(dock->widget(), nullptr);
    EXPECT_TRUE(dock->isClosable());
    EXPECT_EQ(window_manager.aboutDialog(), dock);
    // Deleted here while the window manager and the model manager still exist, as both are
    // destroyed only at the end of the test.
    delete dock;
}
