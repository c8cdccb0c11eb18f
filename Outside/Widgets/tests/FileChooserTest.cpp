/*
 * Drives a FileChooserDialog as a user would, typing a name into its inner QFileDialog and
 * pressing Return, and checks which file and format come out. ChooserFixture supplies a scratch
 * folder, a state file, the chooser and spies on its signals, while Format and Touch make the
 * offered formats and the files on disk. The usual order is setOptions, show, type, then a look at
 * the spies and the selected requests. Signal counts add up within a test, so later expectations
 * depend on earlier steps. The last two tests build their choosers by hand, to check what passes
 * through the state file and what hiding deletes.
 */
#include "Base/tests/FileTestSupport.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace KALTO;
using KALTO::Testing::PumpUntil;

namespace
{
// The read and write flags say which modes the format can serve. Tests compare the id of a chosen
// request with the id of the format they offered, so a copy of the format still counts as the same
// one.
FileFormat Format(char const* id, char const* name, char const* extension, bool read, bool write)
{
    FileFormat format(UUID::CreateUUID(id));
    format.name = TranslatedString(name);
    format.extension = extension;
    format.read_supported = read;
    format.write_supported = write;
    return format;
}

// The stream is a temporary and closes at the end of the statement, so the file is complete on
// disk when the call returns.
void Touch(std::string const& path)
{
    std::ofstream(path) << "x";
}

/// A chooser on a state file in the scratch folder, shown on the folder.
struct ChooserFixture
{
    // The member order matters: the state path needs the folder, the chooser needs the state file
    // and the spies need the chooser. Destruction runs the other way, so the chooser is gone
    // before the folder its state file lies in.
    Testing::ScratchFolder folder;
    File state{String((folder / "chooser_state.ini").c_str())};
    FileChooserDialog chooser{state, true};
    QSignalSpy chosen{&chooser, &FileChooserDialog::onFileChoosenSignal};
    QSignalSpy canceled{&chooser, &FileChooserDialog::onCanceledSignal};
    QSignalSpy finished{&chooser, &FileChooserDialog::finishedSignal};

    void show()
    {
        // Set before showing, so that plain names typed later are looked up in the scratch folder.
        chooser.setCurrentDirectory(File(String(folder.path().c_str())));
        chooser.autoShowDialog(PopupInfo());
        QApplication::setActiveWindow(&chooser);
    }
    // "fileNameEdit" is the object name Qt gives the name field in its own file dialog. A native
    // dialog has no such child, and the result is then null.
    QLineEdit* nameEdit() { return chooser.fileDialog()->findChild<QLineEdit*>("fileNameEdit"); }
    // Enters the name and confirms it with Return, then lets events run so the chooser's signals
    // have arrived when it returns. The chooser must be shown first, and the field is used without
    // a null check.
    void type(char const* name)
    {
        QLineEdit* const edit = nameEdit();
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        Testing::PumpFor(30);
    }
};
} // namespace

TEST(FileChooserTest, OpenModeGivesTheFirstMatchingReadableFormat)
{
    ChooserFixture f;
    // The upper-case extension has to match the ".csv" format, so case does not count.
    Touch(f.folder / "points.CSV");
    Touch(f.folder / "notes.txt");
    Touch(f.folder / "locked.csv");
    FileFormat const csv = Format("CSV", "Points", ".csv", true, false);
    FileFormat const any = Format("ANY", "Any File", ".*", true, false);
    // Both formats fit points.CSV, since ".*" takes all extensions. The one offered first is
    // expected to win.
    f.chooser.setOptions(Buffer<FileFormat>{csv, any}, false);
    EXPECT_FALSE(f.chooser.isSaveMode());
    // Refuses just one combination, the csv format with a path containing "locked". The other
    // format may still read that file, which the second half of the test needs.
    f.chooser.setCanReadCallback(
        [](FileFormat const& format, File const& file)
        {
            return !(format.extension == String(".csv") &&
                     std::string(file.getPath().c_str()).find("locked") != std::string::npos);
        });
    f.chooser.setActionName(TranslatedString("Open Project"));
    EXPECT_EQ(f.chooser.actionName().translation(), String("Open Project"));
    f.show();
    // Stops the test here if the field is missing, because type would dereference null.
    ASSERT_NE(f.nameEdit(), nullptr);
    f.type("points.CSV");
    ASSERT_EQ(f.chosen.count(), 1);
    EXPECT_EQ(f.finished.count(), 1);
    ASSERT_EQ(f.chooser.getSelectedRequests().size(), 1u);
    EXPECT_EQ(f.chooser.getSelectedRequests()[0].format.id, csv.id);
    EXPECT_EQ(f.chooser.getSelected()[0].getPath(), String((f.folder / "points.CSV").c_str()));
    // Recent files are the caller's to add, once it used the file; the folder is remembered, also by the next
    // chooser on the state file.
    EXPECT_TRUE(f.chooser.recentFiles().isEmpty());
    // Made while the first chooser still exists, so the folder must already have been written to
    // the state file when the file was chosen, not at destruction.
    FileChooserDialog const again(f.state, false);
    EXPECT_TRUE(again.recentFiles().isEmpty());
    // The history holds absolute paths, so the scratch folder is brought to the same form before
    // comparing.
    QString const chosen_in = QDir(QString::fromStdString(f.folder.path())).absolutePath();
    EXPECT_TRUE(again.fileDialog()->history().contains(chosen_in))
        << again.fileDialog()->history().join(';').toStdString();

    // The csv format cannot read this one: the next offered format takes it.
    f.chooser.fileDialog()->selectNameFilter(f.chooser.fileDialog()->nameFilters().value(1));
    f.type("locked.csv");
    ASSERT_EQ(f.chosen.count(), 2);
    EXPECT_EQ(f.chooser.getSelectedRequests()[0].format.id, any.id);
}

// Two factories offering one format list it once; the format picked in the type list is the one a file of
// another format's extension is opened or saved in.
TEST(FileChooserTest, ThePickedTypeWinsAndEachFormatIsListedOnce)
{
    ChooserFixture f;
    Touch(f.folder / "pts20.csv");
    // The two formats overlap on purpose: ".csv" and ".*" both take a csv file, so the extension
    // cannot decide and the picked filter has to.
    FileFormat const stations = Format("STATIONS", "Station ASCII", ".csv", true, true);
    FileFormat const points = Format("POINTS", "Points ASCII", ".*", true, true);
    for (bool const save : {false, true})
    {
        // The same chooser serves both rounds, so the new options must replace the old filters.
        // Three formats with one repeated give two entries, and the index 1 used below is the
        // Points format.
        f.chooser.setOptions(Buffer<FileFormat>{stations, stations, points}, save);
        QStringList const filters = f.chooser.fileDialog()->nameFilters();
        ASSERT_EQ(filters.size(), 2) << filters.join(';').toStdString();
        EXPECT_EQ(filters.value(0).toStdString(), "Station ASCII (*.csv)");
        EXPECT_EQ(filters.value(1).toStdString(), "Points ASCII (*)");
        f.show();
        f.chooser.fileDialog()->selectNameFilter(filters.value(1));
        // The fixture outlives the loop round, so the count starts at 0 when opening and at 2 when
        // saving.
        int const before = f.chosen.count();
        // Opening needs a file that exists. Saving uses fresh names, so no question about
        // replacing a file comes up.
        f.type(save ? "exp6.csv" : "pts20.csv");
        ASSERT_EQ(f.chosen.count(), before + 1) << save;
        EXPECT_EQ(f.chooser.getSelectedRequests()[0].format.id, points.id) << save;
        // Going back to the first filter must switch the format again, even for the very file just
        // opened as Points.
        f.chooser.fileDialog()->selectNameFilter(filters.value(0));
        f.type(save ? "exp7.csv" : "pts20.csv");
        ASSERT_EQ(f.chosen.count(), before + 2) << save;
        EXPECT_EQ(f.chooser.getSelectedRequests()[0].format.id, stations.id) << save;
    }
}

TEST(FileChooserTest, AFileNoOfferedFormatTakesIsRefused)
{
    ChooserFixture f;
    Touch(f.folder / "notes.txt");
    Testing::LinePipe log;
    WidgetOptions::ui_log.set(&log);
    f.chooser.setOptions(Buffer<FileFormat>{Format("CSV", "Points", ".csv", true, false)}, false);
    f.show();
    // Widens the inner dialog's filter while the offered formats stay at csv. The refusal then has
    // to come from matching the file against the formats, not from a filter hiding it.
    f.chooser.fileDialog()->setNameFilter("*");
    f.type("notes.txt");
    EXPECT_EQ(f.chosen.count(), 0);
    EXPECT_EQ(f.finished.count(), 0);
    EXPECT_TRUE(f.chooser.getSelected().isEmpty());
    // The refusal leaves one line in the log and raises neither signal.
    EXPECT_EQ(log.lines().size(), 1u);
    // Detached before the pipe goes out of scope, so that later log lines do not reach a destroyed
    // object.
    WidgetOptions::ui_log.set(nullptr);
    Testing::PumpFor(20);
}

TEST(FileChooserTest, FolderAndSaveModes)
{
    ChooserFixture f;
    std::filesystem::create_directory(f.folder / "exports");
    // The extension "/" marks a format that takes folders, and offering it puts the chooser into
    // folder mode.
    FileFormat folder_format = Format("FOLDER", "Folder", "/", true, true);
    f.chooser.setOptions(Buffer<FileFormat>{folder_format}, false);
    EXPECT_TRUE(f.chooser.isFolderMode());
    f.show();
    f.type((f.folder / "exports").c_str());
    ASSERT_EQ(f.chosen.count(), 1);
    EXPECT_EQ(f.chooser.getSelectedRequests()[0].format.id, folder_format.id);
    EXPECT_TRUE(f.chooser.getSelected()[0].isDirectory());

    FileFormat const csv = Format("CSV", "Points", ".csv", false, true);
    FileFormat const txt = Format("TXT", "Text", ".txt", false, true);
    // Switches the same chooser from opening a folder to saving a file, so folder mode has to be
    // left again.
    f.chooser.setOptions(Buffer<FileFormat>{csv, txt}, true);
    EXPECT_TRUE(f.chooser.isSaveMode());
    EXPECT_FALSE(f.chooser.isFolderMode());
    // Picks the format for a name typed without an extension: "report" becomes report.txt in the
    // txt format, although csv is offered first.
    f.chooser.setCurrentExtension(".txt", false);
    f.show();
    f.type("report");
    ASSERT_EQ(f.chosen.count(), 2);
    EXPECT_EQ(f.chooser.getSelectedRequests()[0].format.id, txt.id);
    EXPECT_EQ(f.chooser.getSelected()[0].getPath(), String((f.folder / "report.txt").c_str()));

    // A name with an extension no format offers takes the chosen format's.
    f.chooser.setCurrentExtension(".csv", false);
    f.type("table.dat");
    ASSERT_EQ(f.chosen.count(), 3);
    // The extension is added, not exchanged: table.dat becomes table.dat.csv.
    EXPECT_EQ(f.chooser.getSelected()[0].getPath(), String((f.folder / "table.dat.csv").c_str()));
    EXPECT_EQ(f.chooser.getSelectedRequests()[0].format.id, csv.id);

    // Replacing such a file is asked first; without a display the answer is No and nothing is chosen.
    Touch(f.folder / "old.dat.csv");
    Testing::LinePipe log;
    WidgetOptions::ui_log.set(&log);
    // No file is named old.dat, so a check of the typed name would find nothing to replace. The
    // check has to be made on the finished name, old.dat.csv, which does exist.
    f.type("old.dat");
    Testing::PumpFor(50);
    EXPECT_EQ(f.chosen.count(), 3);
    EXPECT_EQ(log.lines().size(), 1u);
    WidgetOptions::ui_log.set(nullptr);

    f.chooser.setCurrentFileName("draft");
    // With true the extension is also written into the name field, turning "draft" into
    // "draft.txt". The name has to be set first for that.
    f.chooser.setCurrentExtension(".txt", true);
    EXPECT_EQ(f.nameEdit()->text(), QString("draft.txt"));
}

TEST(FileChooserTest, CancelGivesBothSignalsWithNothingSelected)
{
    ChooserFixture f;
    Touch(f.folder / "a.csv");
    f.chooser.setOptions(Buffer<FileFormat>{Format("CSV", "Points", ".csv", true, false)}, false);
    f.show();
    // A file is chosen first, so there is a selection for the later cancel to clear.
    f.type("a.csv");
    ASSERT_EQ(f.chosen.count(), 1);
    f.chooser.autoShowDialog(PopupInfo());
    QTest::keyClick(f.chooser.fileDialog(), Qt::Key_Escape);
    Testing::PumpFor(20);
    EXPECT_EQ(f.canceled.count(), 1);
    // Once for the choice and once for the cancel: finished follows either outcome, canceled just
    // the second.
    EXPECT_EQ(f.finished.count(), 2);
    EXPECT_TRUE(f.chooser.getSelected().isEmpty());
    EXPECT_TRUE(f.chooser.getSelectedRequests().isEmpty());
    f.chooser.autoHideDialog(PopupInfo());
    EXPECT_FALSE(f.chooser.isVisible());
}

TEST(FileChooserTest, RecentsSurviveANewChooserAndADamagedStateGivesNone)
{
    Testing::ScratchFolder folder;
    File const state(String((folder / "state.ini").c_str()));
    Touch(folder / "kept.csv");
    {
        // This chooser is destroyed at the end of the block, so the next one can get the entries
        // from the state file alone.
        FileChooserDialog chooser(state, false);
        chooser.addToRecents(File(String((folder / "gone.csv").c_str())));
        chooser.addToRecents(File(String((folder / "kept.csv").c_str())));
    }
    {
        FileChooserDialog again(state, false);
        // The missing file is still in the list: recentFiles does not look at the disk. The newest
        // entry comes first, so kept.csv, added last, is at index 0.
        ASSERT_EQ(again.recentFiles().size(), 2u);
        EXPECT_EQ(again.recentFiles()[0].getPath(), String((folder / "kept.csv").c_str()));
        again.setShowRecents(true);
        again.autoShowDialog(PopupInfo());
        auto* const list = again.findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        // Files that are gone are not offered.
        EXPECT_EQ(list->count(), 1);
    }
    {
        // The block closes the stream, so the damaged content is on disk before the next chooser
        // reads it.
        std::ofstream damaged((folder / "state.ini").c_str(), std::ios::binary | std::ios::trunc);
        damaged << "\x01\xff[[[recent_file_0\n\x00\x00garbage=\xfe\n";
    }
    FileChooserDialog damaged(state, false);
    // The number of entries is left open, but none may name an existing file. kept.csv still
    // exists, so an entry surviving from the old state would fail here.
    for (File const& file : damaged.recentFiles())
        EXPECT_FALSE(file.exists());
    FileChooserDialog defaults(false);
    EXPECT_FALSE(defaults.isSaveMode());
    EXPECT_FALSE(defaults.hasDirectory());
    defaults.setCurrentDirectory(File(String(folder.path().c_str())));
    EXPECT_TRUE(defaults.hasDirectory());
    // An empty File takes the directory back, after which hasDirectory answers false again.
    defaults.setCurrentDirectory(File());
    EXPECT_FALSE(defaults.hasDirectory());
}

TEST(FileChooserTest, HidingDeletesAChooserMarkedSo)
{
    Testing::ScratchFolder folder;
    // A QPointer turns null when its object is destroyed, which lets the test ask about the
    // chooser after its deletion.
    QPointer<FileChooserDialog> chooser = new FileChooserDialog(File(String((folder / "s.ini").c_str())), true);
    chooser->autoShowDialog(PopupInfo());
    EXPECT_TRUE(chooser->isVisible());
    chooser->autoHideDialog(PopupInfo());
    Testing::PumpFor(20);
    // Without the flag, hiding keeps the chooser, even after events have run.
    EXPECT_FALSE(chooser.isNull());
    chooser->delete_on_hide = true;
    chooser->autoShowDialog(PopupInfo());
    chooser->autoHideDialog(PopupInfo());
    // Outside a running event loop deferred deletions are only done on request.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chooser.isNull());
}
