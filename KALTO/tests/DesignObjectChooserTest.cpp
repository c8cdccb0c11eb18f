// The library browser: its categories, search, settings menu and the archive round trip.
#include "KALTO/Library/DesignObjectChooser.h"

#include "KALTO/tests/GalleryTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Five library objects chosen so that a category and a search pick different subsets. The helpers
// read the browser through its own widgets and compare the shown objects as sets, so their order
// does not matter.
class DesignObjectChooserTest : public LibraryFixture
{
  protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        valve = addObject("Valve DN50", "Valves");
        gate = addObject("Gate valve", "Valves");
        pipe = addObject("Pipe DN100", "Pipes");
        loose = addObject("Loose part", "");
        // This category shares its name with the browser's special entry, which forces the two to
        // be told apart.
        odd = addObject("Odd", "Active Models");
    }

    static std::vector<std::string> boxItems(DesignObjectChooser& browser)
    {
        std::vector<std::string> texts;
        QCustomComboBox* box = browser.categoryBox();
        for (int i = 0; i < box->count(); ++i)
            texts.push_back(box->itemText(i).trimmed().toStdString());
        return texts;
    }

    /// The objects whose buttons are shown, as a set.
    static std::set<UUID, decltype(&QTModelManager::IDLess)> visible(DesignObjectChooser& browser)
    {
        // The comparator is a plain function pointer and has to be passed in; a
        // default-constructed set would hold a null pointer and call it to compare ids.
        std::set<UUID, decltype(&QTModelManager::IDLess)> shown(&QTModelManager::IDLess);
        for (UUID const& id : browser.gallery()->objects())
        {
            // isHidden() tells of the button itself. isVisible() would be false for every button
            // until the browser is shown, and the first checks run before show().
            if (Button* button = browser.gallery()->button(id); button != nullptr && !button->isHidden())
                shown.insert(id);
        }
        return shown;
    }

    static std::set<UUID, decltype(&QTModelManager::IDLess)> set(std::initializer_list<UUID> ids)
    {
        return std::set<UUID, decltype(&QTModelManager::IDLess)>(ids, &QTModelManager::IDLess);
    }

    static QStringList menuTexts(DesignObjectChooser& browser)
    {
        QStringList texts;
        for (QAction* action : browser.settingsMenu()->actions())
            texts.append(action->text());
        return texts;
    }

    static void trigger(DesignObjectChooser& browser, QString const& text)
    {
        for (QAction* action : browser.settingsMenu()->actions())
        {
            if (action->text() == text)
            {
                // Triggering may rebuild the menu, so the loop ends here and does not touch the
                // remaining actions of its copied list.
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }

    /// The browser's visible file chooser, answered with the path; false when none was shown.
    static bool answerChooser(DesignObjectChooser& browser, std::string const& path)
    {
        FileChooserDialog* shown = nullptr;
        for (FileChooserDialog* chooser : browser.findChildren<FileChooserDialog*>())
        {
            // A used chooser can still be a child until its deferred delete runs, so only a
            // visible one counts.
            if (chooser->isVisible())
                shown = chooser;
        }
        if (shown == nullptr)
            return false;
        // Emitting the file dialog's own signal stands for the user's choice, without typing a
        // path into the dialog.
        emit shown->fileDialog()->filesSelected(QStringList{QString::fromStdString(path)});
        return true;
    }

    UUID valve, gate, pipe, loose, odd;
};
} // namespace

TEST_F(DesignObjectChooserTest, CategoriesListAllFirstThenSortedWithTheSpecialNamesKeptApart)
{
    // A project model beside the library tells the special category from "All", which must show
    // the five library objects and not this one.
    Model const project_model = project.createChild();
    project_model.setProperty(DesignProperty::NAME, String("Project part"));
    manager->addModel(project_model);
    project.setTreeExpanded(true);
    settle();

    DesignObjectChooser browser(manager.get());
    browser.resize(446, 360);
    browser.setSelectionMode(DesignObjectGallery::e_single_selection);
    browser.updateFromArchive(true, false, false);
    // The asterisk sorts before the letters, so the library's own "Active Models" category, marked
    // with it, comes right after "All"; the unmarked entry is the special one.
    EXPECT_EQ(boxItems(browser),
              (std::vector<std::string>{"All", "*Active Models", "Active Models", "Pipes", "Uncategorized", "Valves"}));
    EXPECT_EQ(visible(browser), set({valve, gate, pipe, loose, odd})) << "All";

    browser.setCategory("*Active Models");
    EXPECT_EQ(visible(browser), set({odd})) << "a library category of that name shows library objects";
    browser.setCategory("Active Models");
    std::set<UUID, decltype(&QTModelManager::IDLess)> const active = visible(browser);
    EXPECT_EQ(active.count(project_model.uuid()), 1u) << "the special category shows the project's models";
    EXPECT_EQ(active.count(valve), 1u) << "and the library's objects after them";
    browser.setCategory("Nothing");
    EXPECT_TRUE(browser.gallery()->objects().isEmpty());

    // A user's pick in the box and a search in the field.
    browser.show();
    QCustomComboBox* box = browser.categoryBox();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(box->getValue(), String("Valves"));
    EXPECT_EQ(visible(browser), set({valve, gate}));
    QCustomLineEdit* search = browser.searchField();
    // The "DN" case expects a pipe, so the "Valves" choice is taken back first.
    browser.setCategory("All");
    struct Case
    {
        char const* text;
        std::set<UUID, decltype(&QTModelManager::IDLess)> shown;
    };
    // A search in small letters ignores case: "val" finds "Valve DN50" and "Gate valve". A capital
    // makes the case count, so "Val" leaves out "Gate valve". "DN" finds "Valve DN50" and "Pipe
    // DN100".
    for (Case const& test :
         {Case{"val", set({valve, gate})}, Case{"Val", set({valve})}, Case{"DN", set({valve, pipe})}})
    {
        // The old text is selected and erased first, or "Val" would be typed onto the "val" of the
        // case before.
        search->setFocus();
        search->selectAll();
        QTest::keyClick(search, Qt::Key_Backspace);
        if (*test.text != 0)
            QTest::keyClicks(search, test.text);
        QTest::keyClick(search, Qt::Key_Return);
        EXPECT_EQ(visible(browser), test.shown) << "search \"" << test.text << '"';
    }
    browser.filter("");
    EXPECT_EQ(visible(browser), set({valve, gate, pipe, loose, odd})) << "an empty search shows everything again";
    browser.filter("Val");
    EXPECT_TRUE(SaveScreenshot(browser, "library_browser.png"));
}

TEST_F(DesignObjectChooserTest, SettingsMenuFollowsTheSelectionForExportMode)
{
    DesignObjectChooser browser(manager.get());
    browser.resize(446, 360);
    browser.updateFromArchive(true, false, false);
    browser.show();
    QSignalSpy reported(&browser, &DesignObjectChooser::onSelectedSignal);
    QStringList const normal{"Export Entire Library", "Save All Images", "Select Specific Models", "Import Library"};
    EXPECT_EQ(menuTexts(browser), normal);
    EXPECT_EQ(browser.settingsButton()->popupMode(), QToolButton::InstantPopup);

    trigger(browser, "Select Specific Models");
    PumpFor(10);
    EXPECT_TRUE(browser.isSaveSelection());
    EXPECT_EQ(menuTexts(browser), QStringList{"Import Library"}) << "nothing selected yet";
    QTest::mouseClick(browser.gallery()->button(gate), Qt::LeftButton);
    EXPECT_EQ(menuTexts(browser),
              (QStringList{"Export Selected", "Save Selected Images", "Cancel Selection", "Import Library"}));
    EXPECT_EQ(reported.count(), 0) << "selections for export are not reported";

    trigger(browser, "Cancel Selection");
    PumpFor(10);
    EXPECT_FALSE(browser.isSaveSelection());
    EXPECT_EQ(menuTexts(browser), normal);
    QTest::mouseClick(browser.gallery()->button(valve), Qt::LeftButton);
    // The count is exactly 1 and the report holds only the valve, so the earlier click on the gate
    // was neither delivered late nor carried over.
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(reported[0][0].value<Buffer<UUID>>(), Buffer<UUID>{valve});
}

TEST_F(DesignObjectChooserTest, ArchiveExportEmptyingAndImportGiveTheSameObjects)
{
    DesignObjectChooser browser(manager.get());
    browser.updateFromArchive(true, false, false);
    browser.show();
    Buffer<UUID> before = library->getIDs();
    std::sort(before.begin(), before.end(), &QTModelManager::IDLess);
    // The archive lies above the library directory, which is emptied below; inside it the file
    // would be deleted before the import.
    std::string const archive = std::filesystem::path(path).parent_path().parent_path() / "library_test.lkto";
    // A file left by an earlier run would make the check for the export pass by itself.
    std::filesystem::remove(archive);

    trigger(browser, "Export Entire Library");
    ASSERT_TRUE(answerChooser(browser, archive));
    // The export runs on a worker, so the file can be expected only after this wait.
    browser.waitForWorker();
    ASSERT_TRUE(std::filesystem::exists(archive));
    RunDeferredDeletes();
    EXPECT_TRUE(browser.findChildren<FileChooserDialog*>().isEmpty()) << "each chooser goes after use";

    // The files go without the library being told; the update that follows has to read the
    // directory again to notice.
    for (auto const& entry : std::filesystem::directory_iterator(path))
        std::filesystem::remove_all(entry.path());
    browser.updateFromArchive(true);
    EXPECT_TRUE(library->getIDs().isEmpty());
    EXPECT_TRUE(browser.gallery()->objects().isEmpty());

    trigger(browser, "Import Library");
    ASSERT_TRUE(answerChooser(browser, archive));
    browser.waitForWorker();
    // The worker being done does not mean the gallery is filled: the refresh comes through the
    // event loop, so events are pumped for up to 3 seconds.
    EXPECT_TRUE(PumpUntil([&]() { return browser.gallery()->objects().size() == before.size(); }, 3000));
    Buffer<UUID> after = library->getIDs();
    std::sort(after.begin(), after.end(), &QTModelManager::IDLess);
    EXPECT_EQ(after, before);
    std::filesystem::remove(archive);
}

TEST_F(DesignObjectChooserTest, AFailedImportIsShownAndTheBrowserStaysUsable)
{
    // The switch is static and outlives the browser, so it is turned back below once the boxes are
    // closed.
    QTErrorDialog::SetForceGuiForTesting(true);
    DesignObjectChooser browser(manager.get());
    browser.updateFromArchive(true, false, false);
    browser.show();
    std::string const broken = std::filesystem::path(path).parent_path().parent_path() / "broken.lkto";
    {
        // The block closes the stream, so the text is written out before the import reads it.
        std::ofstream out(broken, std::ios::binary);
        out << "no archive at all";
    }
    trigger(browser, "Import Library");
    ASSERT_TRUE(answerChooser(browser, broken));
    browser.waitForWorker();
    EXPECT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000)) << "the error reaches the user";
    // More than one box may be open. Each is closed and events are pumped, so that OpenBox() moves
    // on to the next or returns null.
    while (QMessageBox* box = OpenBox())
    {
        box->done(QMessageBox::Ok);
        PumpFor(10);
    }
    QTErrorDialog::SetForceGuiForTesting(false);
    EXPECT_TRUE(PumpUntil([&]() { return browser.gallery()->objects().size() == 5u; }, 3000))
        << "the browser is refreshed after the failure too";
    std::filesystem::remove(broken);
}
