// The automatic import and export dialog over a test format: errors, warnings, cancel, options, the
// export selection and save message, and a dialog deleted while its thread reads.
#include "KALTO/ImportExport/AutoModelFileDialog.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/Log.h"
#include "FormatHub/Options/FactoryOptions.h"
#include "KALTO/SceneTree/ModelSelectionTree.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/tests/ModelFileOptionsTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Logs/LogView.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <fstream>
#include <mutex>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// The options test format, with faults on demand: exceptions and warnings per read or write, and a
/// read that waits until released.
class AutoDialogFaultFactory : public OptionsTestFactory
{
  public:
    // One format both reads and writes, so the same factory serves the import and the export
    // tests. The extension matches the file names the tests create.
    AutoDialogFaultFactory()
    {
        format = FileFormat(UUID::CreateUUID("auto_dialog_test_format"));
        format.name = TranslatedString("Auto Dialog Test");
        format.extension = ".kadt";
        format.read_supported = true;
        format.write_supported = true;
    }
    bool readFile(FactoryParameters& params) override
    {
        // Counted on entry, before any fault or wait, so a test can tell that a read has started
        // even when it then throws or is held.
        ++attempts;
        // Faults come before the wait, so a read told to throw does so at once, whatever
        // hold_reads says.
        addFaults(params);
        // Held until released or the run is cancelled.
        while (hold_reads.load() &&
               !(params.cancel.holdsGuard() && params.cancel.pipe()->cancelRequested(params.cancel.id())))
            QThread::msleep(1);
        // Reached after a release and after a cancel alike: the base read gets the same params and
        // the cancel request they carry.
        return OptionsTestFactory::readFile(params);
    }
    bool writeFile(FactoryParameters& params) override
    {
        {
            // The lock covers only the append, so it is free again before the faults and the base
            // write run. The ids are stored first, which means a write that throws is still
            // recorded.
            std::lock_guard lock(mutex);
            written.push_back(params.ids);
        }
        addFaults(params);
        return OptionsTestFactory::writeFile(params);
    }
    // Warnings are added before the throw, so with both set the params already hold the warnings
    // when the exception leaves. Numbering starts at 0: 25 warnings end with "warning 24".
    void addFaults(FactoryParameters& params)
    {
        for (int i = 0; i < warnings; ++i)
            params.addWarning(FileFactoryWarning(TranslatedString(String("Warning title")),
                                                 TranslatedString(String(("warning " + std::to_string(i)).c_str()))));
        if (throws)
            throw Exception(TranslatedString(String("Test Read Error")), TranslatedString(String("broken")));
    }
    // Returns a copy made under the lock, so the caller can walk it while another write appends.
    std::vector<Buffer<UUID>> writtenIDs()
    {
        std::lock_guard lock(mutex);
        return written;
    }

    // The tests set warnings and throws before they start a run. hold_reads and attempts are
    // atomic because the test changes or polls them while a read is under way on another thread.
    int warnings = 0;
    bool throws = false;
    std::atomic<bool> hold_reads{false};
    std::atomic<int> attempts{0};
    std::mutex mutex;
    std::vector<Buffer<UUID>> written;
};

/// Lets the tests change options as the form does.
class OptionsAutoDialog : public AutoModelFileDialog
{
  public:
    using AutoModelFileDialog::AutoModelFileDialog;
    using AutoModelFileDialog::updateOptions;
};

/// A log that records the streams taken off it.
class StreamRecordingLog : public Log
{
  public:
    StreamRecordingLog() : Log(0) {}
    void removeStream(LogStream* stream) override
    {
        // Only the address is kept, for comparison. The stream may be gone by the time a test
        // looks at the list, so it must not be dereferenced.
        removed.push_back(stream);
        Log::removeStream(stream);
    }
    std::vector<LogStream*> removed;
};

// Fixture that puts the fault factory into the shared registry for one test and restores the
// registry afterwards. The factory is a single static object, so its switches and counters carry
// over between tests unless SetUp resets them.
class AutoModelFileDialogTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        // Taken before the test factory is added, so the list that TearDown restores does not
        // contain it.
        m_saved = ModelFactory::DefaultFactory().activeFactories();
        ModelFactory::DefaultFactory().addFactory(&factory());
        ModelFactory::DefaultFactory().enableFactory(&factory());
        factory().warnings = 0;
        factory().throws = false;
        factory().hold_reads = false;
        factory().written.clear();
        factory().attempts = 0;
        factory().reads = 0;
        // This option is shared by the whole process and the export tests change it, so its value
        // is kept for TearDown.
        m_visible_only = FactoryOptions::DefaultExportOnlyVisible.value.get();
        // The tests look for errors and warnings as visible message boxes, so these must really be
        // shown.
        QTErrorDialog::SetForceGuiForTesting(true);
    }
    void TearDown() override
    {
        // Released first, so a read that a failed test left waiting can finish while the rest is
        // torn down.
        factory().hold_reads = false;
        FactoryOptions::DefaultExportOnlyVisible.value.set(m_visible_only);
        CloseAll();
        ModelFactory& registry = ModelFactory::DefaultFactory();
        registry.clearFactories();
        // Walks the saved list from its end. Testing i before using i - 1 keeps the unsigned
        // counter from wrapping: three entries give indices 2, 1, 0, and an empty list gives no
        // pass.
        for (unsigned i = m_saved.size(); i > 0; --i)
            registry.enableFactory(m_saved[i - 1]);
        WindowManagerTest::TearDown();
    }

    static AutoDialogFaultFactory& factory()
    {
        // A function-local static keeps the address given to the registry valid from one test to
        // the next.
        static AutoDialogFaultFactory s_factory;
        return s_factory;
    }

    /// A file of the test format that reads as the named scenes.
    File sceneFile(char const* name, std::vector<std::string> const& scenes)
    {
        // Writes one line per scene: {"Alpha", "Beta"} becomes "new:Alpha" and "new:Beta". The
        // stream closes when the function returns, so the content is on disk before the caller
        // uses the file.
        std::string const path = folder / name;
        std::ofstream out(path);
        for (std::string const& scene : scenes)
            out << "new:" << scene << "\n";
        return File(path.c_str());
    }

    FactoryParameters request(File const& file)
    {
        FactoryParameters each(file, factory().format, String("default"));
        // The tests check what was read through the fixture's manager, so each request has to
        // point at that same one. The pointer is borrowed; the fixture keeps ownership.
        each.lookup = manager.get();
        return each;
    }

    /// Every open message box, by its title.
    static std::vector<QString> BoxTitles()
    {
        std::vector<QString> titles;
        // The list also holds hidden widgets, so the visibility test keeps a closed box that still
        // exists from being counted.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
                titles.push_back(box->windowTitle());
        return titles;
    }
    static void CloseAll()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
                box->done(QMessageBox::Cancel);
        // Runs the event loop briefly so that work queued by the closing boxes is done before the
        // caller goes on.
        PumpFor(10);
    }

    /// Clicks the dialog's confirm (true) or cancel button.
    static void Press(AutoModelFileDialog& dialog, bool confirm)
    {
        auto* button = dialog.findChild<QAbstractButton*>(confirm ? "confirm_button" : "cancel_button");
        // A failed ASSERT leaves only this helper. The calling test carries on, and usually fails
        // later at its own wait.
        ASSERT_NE(button, nullptr);
        button->click();
    }

    /// Drives a use as the window manager does: reset, requests, start, then the user confirms.
    static void Run(AutoModelFileDialog& dialog, CachedFactoryIOThread::Requests const& requests)
    {
        // Confirm is clicked straight after the start, without waiting for the read, so the dialog
        // has to remember it until the work is done. The function does not wait either: the caller
        // must pump events to see the outcome.
        dialog.reset();
        dialog.setRequests(requests);
        dialog.beginProcess();
        Press(dialog, true);
    }

    /// Starts an export, confirms it and waits for loaded: the id lists the factory was handed.
    std::vector<Buffer<UUID>> confirmExport(AutoModelFileDialog& dialog)
    {
        // The spy is attached before the start so that an early signal is not missed. The caller
        // must already have called reset and setRequests.
        QSignalSpy loaded(&dialog, &AutoModelFileDialog::loaded);
        dialog.beginProcess();
        Press(dialog, true);
        // EXPECT rather than ASSERT, because ASSERT needs a void function and this one returns a
        // value.
        EXPECT_TRUE(PumpUntil([&]() { return loaded.count() == 1; }, 5000));
        return factory().writtenIDs();
    }

  private:
    Buffer<FormatHub*> m_saved;
    bool m_visible_only = false;
};
} // namespace

TEST_F(AutoModelFileDialogTest, WithoutRequestsThereIsNothingToDo)
{
    AutoModelFileDialog dialog(true, nullptr);
    EXPECT_TRUE(dialog.IDs().isEmpty());
    // With no requests the work counts as done, so the result is true, both before any setRequests
    // call and after an empty one.
    EXPECT_TRUE(dialog.loadOrSaveFile());
    dialog.setRequests({});
    EXPECT_TRUE(dialog.IDs().isEmpty());
    EXPECT_TRUE(dialog.loadOrSaveFile());
    // An import has no selection page, and its choices change nothing.
    EXPECT_EQ(dialog.selectionTree(), nullptr);
    dialog.setUUIDs(Buffer<UUID>{UUID::CreateUUID("x")});
    dialog.selectDefaultToExport();
    dialog.selectAllVisible();
    dialog.filterModelsToExport();
    EXPECT_TRUE(dialog.IDs().isEmpty());
}

TEST_F(AutoModelFileDialogTest, AnImportReadsThenReportsLoadedAndPlacesOnTheInterfaceThread)
{
    std::vector<std::tuple<QThread*, GeoReferenceProperties, Buffer<UUID>>> placed;
    // The step is a static slot shared by all dialogs, so it is put back even when an ASSERT
    // returns early. Being declared after placed, this object is destroyed first, and the lambda
    // that refers to placed is gone before the vector is.
    struct RestoreSlot
    {
        AutoModelFileDialog::GeoReferenceStep saved = AutoModelFileDialog::GeoReferenceImport;
        ~RestoreSlot() { AutoModelFileDialog::GeoReferenceImport = saved; }
    } restore_slot;
    AutoModelFileDialog::GeoReferenceImport =
        [&placed](GeoReferenceProperties behaviour, QTModelManager* models, Buffer<UUID> const& ids)
    {
        EXPECT_NE(models, nullptr);
        placed.emplace_back(QThread::currentThread(), behaviour, ids);
    };

    AutoModelFileDialog dialog(true, nullptr);
    QThread* loaded_on = nullptr;
    int loaded = 0;
    // Connected without a receiver object, the lambda runs on whichever thread emits the signal,
    // so loaded_on shows where loaded really came from.
    QObject::connect(&dialog, &AutoModelFileDialog::loaded, [&]() { loaded_on = QThread::currentThread(), ++loaded; });
    for (bool position_on_end : {false, true})
    {
        SCOPED_TRACE(position_on_end);
        // The dialog is reused, so the wait compares with the count before this pass: the first
        // waits for 1, the second for 2.
        int const before = loaded;
        dialog.reset();
        dialog.setPositionOnEnd(position_on_end);
        dialog.setRequests({request(sceneFile("two.kadt", {"Alpha", "Beta"}))});
        dialog.beginProcess();
        Press(dialog, true);
        ASSERT_TRUE(PumpUntil([&]() { return loaded > before; }, 5000));
        EXPECT_EQ(loaded_on, qApp->thread());
        Buffer<UUID> const ids = dialog.IDs();
        ASSERT_EQ(ids.size(), 2u);
        for (UUID const& id : ids)
            EXPECT_TRUE(manager->model(id).isValid());
    }
    // Only the use that ends at a placed position takes the step, with the ids it read.
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(std::get<0>(placed[0]), qApp->thread());
    // The request sets no behaviour of its own, so this is the value a run carries by default.
    EXPECT_EQ(std::get<1>(placed[0]), GeoReferenceProperties::DATA_GEO_REFERENCED);
    EXPECT_EQ(std::get<2>(placed[0]).size(), 2u);
}

TEST_F(AutoModelFileDialogTest, ErrorsOfARunShowOneBoxUntilTheRequestsAreSetAgain)
{
    factory().throws = true;
    AutoModelFileDialog dialog(true, nullptr);
    auto titles_count = [&]()
    {
        std::vector<QString> const titles = BoxTitles();
        return static_cast<int>(std::count(titles.begin(), titles.end(), QString("Test Read Error")));
    };
    dialog.reset();
    dialog.setRequests({request(sceneFile("bad.kadt", {"A"}))});
    dialog.beginProcess();
    // Confirm is never pressed in this test: the error comes from the preparation that
    // beginProcess starts.
    ASSERT_TRUE(PumpUntil([&]() { return titles_count() == 1; }, 5000));
    CloseAll();
    // The same run prepares again (validity comes back) and fails again: nothing more is shown.
    int const attempts = factory().attempts;
    dialog.setIsValid(false);
    dialog.setIsValid(true);
    // Waits on attempts, since a throwing read never gets as far as the base read.
    ASSERT_TRUE(PumpUntil([&]() { return factory().attempts > attempts; }, 5000));
    // An absent box can only be shown by giving it time to appear, so events run a little longer
    // after the second failure began.
    PumpFor(100);
    EXPECT_EQ(titles_count(), 0);
    // New requests arm the report again.
    dialog.reset();
    dialog.setRequests({request(sceneFile("bad2.kadt", {"B"}))});
    dialog.beginProcess();
    EXPECT_TRUE(PumpUntil([&]() { return titles_count() == 1; }, 5000));
}

TEST_F(AutoModelFileDialogTest, ManyWarningsShowTenBoxesAndTheRestInTheLog)
{
    factory().warnings = 25;
    Log log(0);
    AutoModelFileDialog dialog(true, &log);
    Run(dialog, {request(sceneFile("warned.kadt", {"A"}))});
    auto count = [](QString const& title)
    {
        std::vector<QString> const titles = BoxTitles();
        return static_cast<int>(std::count(titles.begin(), titles.end(), title));
    };
    // The box for the surplus is awaited first, then the short pump lets any box beyond the limit
    // show up before the counts are taken.
    ASSERT_TRUE(PumpUntil([&]() { return count("More Warnings") == 1; }, 5000));
    PumpFor(50);
    EXPECT_EQ(count("Warning title"), AutoModelFileDialog::MaxWarningBoxes);
    EXPECT_EQ(count("More Warnings"), 1);
    QPlainTextEdit* page = dialog.logView()->view();
    // The log page fills through the event loop, so the test waits for the last of the 25 messages
    // before it checks each one.
    EXPECT_TRUE(PumpUntil([&]() { return page->toPlainText().contains("warning 24"); }, 3000));
    auto* tabs = dialog.findChild<QCustomTabWidget*>("top_tab");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), QString("Import Log"));
    tabs->setCurrentIndex(tabs->count() - 1);
    dialog.resize(560, 480);
    EXPECT_TRUE(SaveScreenshot(dialog, "auto_import_dialog.png"));
    // All 25 must be in the log, including those that had a box. The newline or end of text is
    // needed because "warning 1" is also the start of "warning 10".
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(page->toPlainText().contains(QString("warning %1\n").arg(i)) ||
                    page->toPlainText().endsWith(QString("warning %1").arg(i)))
            << i;
}

TEST_F(AutoModelFileDialogTest, CancelDeletesWhatWasReadAndReportsNothing)
{
    AutoModelFileDialog dialog(true, nullptr);
    QSignalSpy loaded(&dialog, &AutoModelFileDialog::loaded);
    QSignalSpy ended(&dialog, &ModelFileDialog::dialogEnded);
    // Compared against a baseline, so roots that already exist in the manager do not matter.
    std::size_t const roots = manager->getRootObjectIDs(true).size();
    dialog.reset();
    dialog.setRequests({request(sceneFile("cancel.kadt", {"Gone"}))});
    ASSERT_TRUE(dialog.shouldShow());
    dialog.beginProcess();
    ASSERT_TRUE(PumpUntil([&]() { return factory().reads.load() == 1; }, 5000));
    // The scene is already in the manager before anything is confirmed, which is why cancel has
    // something to delete.
    ASSERT_TRUE(PumpUntil([&]() { return manager->getRootObjectIDs(true).size() == roots + 1; }, 5000));
    Press(dialog, false);
    // Checked with no pumping in between: dialogEnded has to be emitted within the click itself,
    // with false for a cancelled dialog.
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_TRUE(PumpUntil(
        [&]()
        {
            settle();
            return manager->getRootObjectIDs(true).size() == roots;
        },
        5000));
    // Leaves time for a late loaded signal, which must not come after a cancel.
    PumpFor(100);
    EXPECT_EQ(loaded.count(), 0);
}

TEST_F(AutoModelFileDialogTest, AnOptionSetToItsOwnValueStartsNoNewPreparation)
{
    OptionsAutoDialog dialog(true, nullptr);
    dialog.reset();
    dialog.setRequests({request(sceneFile("options.kadt", {"A"}))});
    dialog.beginProcess();
    ASSERT_TRUE(PumpUntil([&]() { return factory().reads.load() == 1; }, 5000));
    FactoryOptions same = dialog.options();
    // The options are equal to the current ones, so the read count must stay at 1. The changed
    // name below is the counterpart that takes it to 2.
    dialog.updateOptions(same);
    PumpFor(150);
    EXPECT_EQ(factory().reads.load(), 1);
    FactoryOptions changed = dialog.options();
    changed.name = String("changed");
    dialog.updateOptions(changed);
    EXPECT_TRUE(PumpUntil([&]() { return factory().reads.load() == 2; }, 5000));
    // The new options must also reach the stored request, not just the dialog.
    EXPECT_EQ(dialog.requests().front().options.name, String("changed"));
}

TEST_F(AutoModelFileDialogTest, DeletingTheDialogDuringAReadEndsCleanlyAndLeavesTheLog)
{
    StreamRecordingLog log;
    Log progress(0);
    auto* dialog = new AutoModelFileDialog(true, &log);
    LogStream* const view = dialog->logView();
    factory().hold_reads = true;
    FactoryParameters held = request(sceneFile("held.kadt", {"Held"}));
    // The run reports to a separate log declared before the dialog is created, so it outlives the
    // dialog and its thread can still write to it while the dialog is being destroyed.
    held.setInfoPipe(&progress);
    dialog->reset();
    dialog->setRequests({held});
    dialog->beginProcess();
    // Polls attempts because the base read is not reached while the read is held.
    ASSERT_TRUE(PumpUntil([&]() { return factory().attempts.load() == 1; }, 5000));
    // Reads are still held here, so the wait in readFile can end only through a cancel. A
    // destructor that waited for the thread without cancelling it would hang on this line.
    delete dialog;
    factory().hold_reads = false;
    ASSERT_EQ(log.removed.size(), 1u);
    // The view is deleted by now; only its address is compared.
    EXPECT_EQ(log.removed[0], view);
    // Nothing posted by the ended thread reaches the deleted dialog.
    log.addMessage(String("after"), 10);
    PumpFor(50);
}

TEST_F(AutoModelFileDialogTest, AnExportWithoutIDsWritesEveryRootOrTheVisibleOnesAndTwoFilesShareOneMessage)
{
    Scene first{TranslatedString(String("First"))};
    Scene second{TranslatedString(String("Second"))};
    Scene hidden{TranslatedString(String("Hidden"))};
    hidden.setProperty(DesignObject::DesignProperty::HIDDEN, true);
    manager->addScene(first, false);
    manager->addScene(second, false);
    manager->addScene(hidden, false);
    settle();

    struct Case
    {
        bool only_visible;
        std::vector<UUID> expected;
    };
    // The requests carry no ids, so the option alone decides: all three scenes when false, and the
    // two that are not hidden when true.
    std::vector<Case> const cases = {{false, {first.uuid(), second.uuid(), hidden.uuid()}},
                                     {true, {first.uuid(), second.uuid()}}};
    for (Case const& each : cases)
    {
        SCOPED_TRACE(each.only_visible ? "visible only" : "every root");
        FactoryOptions::DefaultExportOnlyVisible.value.set(each.only_visible);
        {
            // The factory is shared by both cases. Without this, the second would also see the
            // three-id lists of the first and fail its check for two.
            std::lock_guard lock(factory().mutex);
            factory().written.clear();
        }
        AutoModelFileDialog dialog(false, nullptr);
        ASSERT_NE(dialog.selectionTree(), nullptr);
        std::string const a = folder / "a.kadt";
        std::string const b = folder / "b.kadt";
        dialog.reset();
        dialog.setRequests({request(File(a.c_str())), request(File(b.c_str()))});
        dialog.selectDefaultToExport();
        std::vector<Buffer<UUID>> const written = confirmExport(dialog);
        ASSERT_FALSE(written.empty());
        // The number of writes is left open, but each one must have received the full selection,
        // in any order.
        for (Buffer<UUID> const& ids : written)
        {
            EXPECT_EQ(ids.size(), each.expected.size());
            for (UUID const& id : each.expected)
                EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
        }
        // The message may come after loaded, so it is waited for separately.
        ASSERT_TRUE(PumpUntil([&]() { return OpenBox() != nullptr; }, 3000));
        QMessageBox* box = OpenBox();
        EXPECT_EQ(box->windowTitle(), QString("File Saved"));
        EXPECT_EQ(box->text(), QString("The following have been successfully saved: %1, %2")
                                   .arg(QString::fromStdString(a), QString::fromStdString(b)));
        EXPECT_NE(box->button(QMessageBox::Open), nullptr);
        EXPECT_NE(box->button(QMessageBox::Ok), nullptr);
        // Closed here so that OpenBox in the next case cannot find this box.
        CloseBoxes();
    }
}

TEST_F(AutoModelFileDialogTest, TheSelectionPageOffersWhatTheFormatWritesAndAnUntickedModelStaysBehind)
{
    Scene first{TranslatedString(String("First"))};
    Scene second{TranslatedString(String("Second"))};
    Scene third{TranslatedString(String("Third"))};
    for (Scene const& scene : {first, second, third})
        manager->addScene(scene, false);
    // A child of the first scene with a type the format does not write. It is requested by id like
    // the scenes, so its absence from the page comes from the type filter.
    Model note = first.createChild();
    note.setType(String("text"));
    settle();

    AutoModelFileDialog dialog(false, nullptr);
    std::string const target = folder / "sel.kadt";
    FactoryParameters each = request(File(target.c_str()));
    each.ids = Buffer<UUID>{first.uuid(), second.uuid(), third.uuid(), note.uuid()};
    dialog.reset();
    dialog.setRequests({each});
    ASSERT_TRUE(dialog.shouldShow());
    settle();
    ModelSelectionTree* tree = dialog.selectionTree();
    ASSERT_NE(tree, nullptr);
    ProxyModelViewFilter* filter = tree->filter();
    ASSERT_NE(filter, nullptr);
    auto* tabs = dialog.findChild<QCustomTabWidget*>("top_tab");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->tabText(0), QString("Selection"));
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), QString("Export Log"));
    EXPECT_EQ(filter->headerData(0, Qt::Horizontal).toString(), QString("Models to Export"));
    // A model of an ignored type is never offered.
    EXPECT_FALSE(filter->getIndex(note.uuid()).isValid());
    ASSERT_TRUE(filter->getIndex(second.uuid()).isValid());

    dialog.resize(560, 480);
    tree->expandAll();
    EXPECT_TRUE(SaveScreenshot(dialog, "auto_export_selection.png"));

    QModelIndex const index = filter->getIndex(second.uuid());
    filter->setData(index, Qt::Unchecked, Qt::CheckStateRole);
    // Changing the check state through the model sends no click from the view, so the signal is
    // emitted by hand, as if the user had ticked the box.
    emit tree->clicked(index);
    // Of the four requested ids, the note was never offered and the second scene is now unticked,
    // which leaves two.
    EXPECT_EQ(dialog.IDs().size(), 2u);

    std::vector<Buffer<UUID>> const written = confirmExport(dialog);
    ASSERT_FALSE(written.empty());
    Buffer<UUID> const last = written.back();
    EXPECT_EQ(last.size(), 2u);
    EXPECT_NE(std::find(last.begin(), last.end(), first.uuid()), last.end());
    EXPECT_NE(std::find(last.begin(), last.end(), third.uuid()), last.end());
    EXPECT_EQ(std::find(last.begin(), last.end(), second.uuid()), last.end());
    ASSERT_TRUE(PumpUntil([&]() { return OpenBox() != nullptr; }, 3000));
    // A single target has its own wording, unlike the list used for two files.
    EXPECT_EQ(OpenBox()->text(), QString("File successfully saved to %1").arg(QString::fromStdString(target)));
}

TEST_F(AutoModelFileDialogTest, AnExportOpenedFirstListsTheObjectsThatAlreadyExist)
{
    // Nothing has made the shared scene item model yet: the export's selection page makes it.
    FactoryOptions::DefaultExportOnlyVisible.value.set(false);
    Scene const site = addProject("Site");
    Model const a = site.createChild();
    Model const b = site.createChild();
    settle();

    AutoModelFileDialog dialog(false, nullptr);
    dialog.reset();
    dialog.setRequests({request(File((folder / "all.kadt").c_str()))});
    // The request names no ids, so the selection has to come from what the page lists. No process
    // is started, and the checks look only at the page and the ids chosen.
    dialog.selectDefaultToExport();
    ProxyModelViewFilter* filter = dialog.selectionTree()->filter();
    ASSERT_NE(filter, nullptr);
    EXPECT_GT(filter->rowCount(), 0);
    // Both models are children of the site, so finding them shows that the page holds more than
    // the roots.
    EXPECT_TRUE(filter->getIndex(a.uuid()).isValid());
    EXPECT_TRUE(filter->getIndex(b.uuid()).isValid());
    EXPECT_FALSE(dialog.IDs().isEmpty());
}
