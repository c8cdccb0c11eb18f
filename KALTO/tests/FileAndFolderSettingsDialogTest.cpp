/*
 * Drives the folder settings page with simulated clicks and typing and checks it against the
 * static values in FileAndFolderOptions. Control runs both ways: input on the page must change the
 * options, and an option set from outside must change the page after the event loop has turned.
 * The tests cover the storage mode and auto-save switches, moving the dependent folders when a new
 * root is chosen, and opening folders on the desktop. As the options are shared by the whole
 * process, the fixture resets them after each test.
 */
#include "KALTO/Startup/FileAndFolderSettingsDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Outside/Design/Options/FileAndFolderOptions.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "StartupTestSupport.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
using Options = FileAndFolderOptions;

class FileAndFolderSettingsDialogTest : public ::testing::Test
{
  protected:
    void TearDown() override { Options::ResetOptionsToDefaults(); }
};
} // namespace

TEST_F(FileAndFolderSettingsDialogTest, StorageModeRadiosAndGroupsFollowTheOptionBothWays)
{
    Options::use_project_folders.value.set(false);
    Options::autosave_enabled.value.set(true);
    FileAndFolderSettingsDialog page;
    page.resize(480, 720);
    auto* const files = Find<QRadioButton>(page, "use_project_files");
    auto* const folders = Find<QRadioButton>(page, "use_project_folders");
    EXPECT_EQ(page.windowTitle(), QString("Folders"));
    EXPECT_TRUE(files->isChecked());
    EXPECT_FALSE(folders->isChecked());
    for (char const* group : {"log_folder_root", "export_folder_group", "backup_folder_group", "project_folder_root"})
        EXPECT_TRUE(Find<QGroupBox>(page, group)->isEnabled()) << group;
    EXPECT_TRUE(Screenshot(page, "folders_project_files.png"));

    page.show();
    // Clicks near the left edge, on the radio's own indicator, because the centre of a stretched
    // widget can lie outside the area that reacts.
    QTest::mouseClick(folders, Qt::LeftButton, {}, QPoint(5, folders->height() / 2));
    EXPECT_TRUE(Options::use_project_folders.value.get());
    EXPECT_FALSE(files->isChecked());
    for (char const* group : {"log_folder_root", "export_folder_group", "backup_folder_group"})
        EXPECT_FALSE(Find<QGroupBox>(page, group)->isEnabled()) << group;
    EXPECT_TRUE(Find<QGroupBox>(page, "project_folder_root")->isEnabled());
    EXPECT_TRUE(Screenshot(page, "folders_project_folders.png"));

    // Changed elsewhere: the page follows.
    Options::use_project_folders.value.set(false);
    // A change from outside is checked after a short turn of the event loop; the option after a
    // click on the page is checked without one.
    PumpFor(10);
    EXPECT_TRUE(files->isChecked());
    EXPECT_FALSE(folders->isChecked());
    EXPECT_TRUE(Find<QGroupBox>(page, "log_folder_root")->isEnabled());

    // Durations only with auto-save.
    Options::autosave_enabled.value.set(false);
    PumpFor(10);
    EXPECT_FALSE(Find<QCustomLineEdit>(page, "autosave_duration")->isEnabled());
    EXPECT_FALSE(Find<QCustomLineEdit>(page, "checkpoint_duration")->isEnabled());
    EXPECT_TRUE(Screenshot(page, "folders_autosave_off.png"));
    QTest::mouseClick(Find<Toggle>(page, "autosave_enabled"), Qt::LeftButton);
    EXPECT_TRUE(Options::autosave_enabled.value.get());
    EXPECT_TRUE(Find<QCustomLineEdit>(page, "checkpoint_duration")->isEnabled());
}

TEST_F(FileAndFolderSettingsDialogTest, ANewRootMovesTheFoldersInsideTheOldOneAndSpansAreStoredInNanoseconds)
{
    StartupSandbox sandbox;
    std::string const old_root = sandbox.path("P");
    std::string const new_root = sandbox.path("Q");
    // The folder must exist, or the chooser in folder mode would not accept its name.
    File(S(new_root + "/")).create();
    Options::default_project_path.value.set(S(old_root)); // held without its trailing separator
    // With the root moving from P to Q, P/Logs/ lies inside it and becomes Q/Logs/, while Out/
    // lies beside it and stays.
    Options::default_log_path.value.set(S(old_root + "/Logs/"));
    Options::default_export_path.value.set(S(sandbox.path("Out/")));
    Options::default_backup_path.value.set(S(sandbox.path("p/Backup/"))); // parent differs in case only
    Options::autosave_duration.value.set(TimeSpan(60.0));

    FileAndFolderSettingsDialog page;
    page.show();
    QTest::mouseClick(Find<Button>(page, "project_path_chooser"), Qt::LeftButton);
    ASSERT_NE(page.folderChooser(), nullptr);
    EXPECT_TRUE(page.folderChooser()->isFolderMode());
    EXPECT_EQ(page.folderChooser()->actionName().translation(), String("Choose Project Root"));
    QFileDialog* const chooser = page.folderChooser()->fileDialog();
    // Makes the relative name Q typed below resolve inside the sandbox.
    chooser->setDirectory(QString::fromStdString(sandbox.path("")));
    // fileNameEdit and buttonBox are object names inside Qt's own file dialog widget; a native
    // dialog would not have them.
    auto* const name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Q"));
    auto* const buttons = chooser->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* const choose = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(choose, nullptr);
    // Qt enables the button once the typed name matches an entry, and its file model loads folders
    // in the background, so this may take a moment.
    ASSERT_TRUE(PumpUntil([&] { return choose->isEnabled(); }, 3000));
    QTest::mouseClick(choose, Qt::LeftButton);
    // The stored root gains the trailing separator that the old value lacked.
    ASSERT_TRUE(PumpUntil([] { return Options::default_project_path.value.get().endsWith(String("Q/")); }));
    EXPECT_EQ(Options::default_log_path.value.get(), S(new_root + "/Logs/"));
    EXPECT_EQ(Options::default_export_path.value.get(), S(sandbox.path("Out/")));
    EXPECT_EQ(Options::default_backup_path.value.get(), S(sandbox.path("p/Backup/")));
    EXPECT_EQ(Find<QCustomLineEdit>(page, "log_folder_line_edit")->getValue(), S(new_root + "/Logs/"));

    // What the minutes-and-seconds field shows for 90 s, typed back in, stores 90 s in nanoseconds.
    auto* const duration = Find<QCustomLineEdit>(page, "autosave_duration");
    Options::autosave_duration.value.set(TimeSpan(90.0));
    QString const ninety = duration->text();
    // Back to 60 s, so that the 90 s checked below can come only from the typed text.
    Options::autosave_duration.value.set(TimeSpan(60.0));
    duration->setFocus();
    duration->selectAll();
    QTest::keyClicks(duration, ninety);
    QTest::keyClick(duration, Qt::Key_Return);
    // TimeSpan is built from seconds but counts nanoseconds: 90 * 1,000,000,000.
    EXPECT_EQ(Options::autosave_duration.value.get().duration, 90'000'000'000LL);

    // Both survive the user settings file: read back by a fresh process.
    ApplicationResource::SaveUserOptions(true);
    pid_t const child = fork();
    if (child == 0)
    {
        // The fork copies the options in memory, so they are reset first; matching values can then
        // come only from the file.
        Options::ResetOptionsToDefaults();
        ApplicationResource::ReadUserOptions();
        bool const ok = Options::default_log_path.value.get() == S(new_root + "/Logs/") &&
                        Options::autosave_duration.value.get().duration == 90'000'000'000LL;
        // _exit skips the exit handlers and static destructors inherited from the test process,
        // and the exit code is the child's one way to report.
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has meaning only after a normal exit, so that is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FileAndFolderSettingsDialogTest, BrowseOpensExistingFoldersOnlyAndTypedRootsMoveNothing)
{
    StartupSandbox sandbox;
    DesktopStub desktop(sandbox);
    std::string const root = sandbox.path("Root");
    File(S(root + "/")).create();
    Options::default_project_path.value.set(S(root));
    Options::default_log_path.value.set(String());
    Options::default_backup_path.value.set(S(sandbox.path("missing/")));
    Options::default_export_path.value.set(S(root + "/Exports/"));
    FileAndFolderSettingsDialog page;
    page.show();
    QTest::mouseClick(Find<Button>(page, "browse_log_root"), Qt::LeftButton);
    QTest::mouseClick(Find<Button>(page, "backup_folder_browser"), Qt::LeftButton);
    // An empty path and a folder that does not exist must both reach no desktop program.
    EXPECT_EQ(desktop.calls(), "");
    QTest::mouseClick(Find<Button>(page, "browse_project_root"), Qt::LeftButton);
    std::string const calls = desktop.calls();
    EXPECT_NE(calls.find("file://"), std::string::npos) << calls;
    EXPECT_NE(calls.find("/Root"), std::string::npos) << calls;

    // A root typed into its field changes the root alone.
    auto* const field = Find<QCustomLineEdit>(page, "project_root_line_edit");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(sandbox.path("Typed/")));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(Options::default_project_path.value.get(), S(sandbox.path("Typed/")));
    // Exports lay inside the old root, yet stays: unlike a root picked in the chooser, a typed one
    // takes no folders along.
    EXPECT_EQ(Options::default_export_path.value.get(), S(root + "/Exports/"));
}
