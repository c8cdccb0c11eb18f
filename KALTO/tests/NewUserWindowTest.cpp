// The main window as a new user meets it, through the real window manager: names, log lines and choosers
// read as a person expects, and nothing the user asks for ends in silence.
#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Projects/SaveOptions.h"
#include "KALTO/Properties/DesignObjectStringWidget.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/SceneTree/SceneTree.h"
#include "KALTO/Windows/NewModelCommand.h"
#include "KALTO/tests/CommandPanelTestSupport.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/support/RealWindowTest.h"
#include "Outside/Design/Controllers/ControllerCommands.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/ContainerWidget.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Docks/SectionWidget.h"
#include "Outside/Widgets/Logs/LogManagerDialog.h"
#include "Outside/Widgets/Ribbon/Ribbon.h"
#include "Outside/Widgets/Ribbon/RibbonGroup.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/tests/ClickShownTab.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// The texts of every line edit shown in the application's windows.
QStringList ShownLineEdits()
{
    // findChildren searches the whole tree below each window, so a line edit on a hidden page is
    // found too; isVisibleTo(top) drops those. The text of an edit inside a child window may be
    // listed twice, which does no harm to a search for raw keys.
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            for (QLineEdit* edit : top->findChildren<QLineEdit*>())
                if (edit->isVisibleTo(top))
                    texts << edit->text();
    return texts;
}

// Matches a translation key that was left unresolved, braces included: "{start_read_message}"
// matches, while "{Run}" does not, because capitals are outside the set.
QRegularExpression const RawKey(QStringLiteral("\\{[a-z0-9_]+\\}"));
} // namespace

// The fixture shared by the tests below. Each test does its own setup of options and files, calls
// start() and then drives the window. User actions mostly queue commands, so run() has to come
// between an action and the checks on its result.
class NewUserWindowTest : public RealWindowTest
{
  protected:
    /// Runs the queued commands and lets the window follow them, its delayed layout steps included.
    void run()
    {
        // Commands go first, because the layout reacts to what they change. The fixed wait of 1200
        // ms lets timers fire that settle() may not wait for, and the second settle() handles what
        // those timers set off.
        manager->commandManager().runQueued({});
        settle();
        PumpFor(1200);
        settle();
    }

    /// The ribbon's button with that icon ("undo", "redo"), null when there is none.
    [[nodiscard]] Button* iconButton(char const* icon) const
    {
        // Searching by icon name does not depend on the button's text or language. The first match
        // wins, and callers have to check for null before they use the result.
        for (Button* button : qt->ribbon()->findChildren<Button*>())
            if (button->iconName() == String(icon))
                return button;
        return nullptr;
    }
};

TEST_F(NewUserWindowTest, NamesGivenByDefaultReadAsWordsInTheNameField)
{
    start();
    UUID const project = newProject();
    ASSERT_NE(project, UUID());
    // The expected name is built from the clock just after the project was made, to the minute, so
    // creation and this line have to fall in the same minute for the comparison below to hold.
    std::string const expected = "Project " + std::string(Time::SystemTime().toString(true, "YY-MM-DD HH mm").c_str());
    // A child named by default, as new workflow actions are.
    Model child = manager->activeProjectModel().createChild();
    // The name is a key with a default text rather than a plain string, which is the case where a
    // field could show the raw key instead of "Run".
    child.setProperty(DesignProperty::NAME, TranslatedString("run", "Run"));
    settle();

    // The name fields of the properties pane, in the main window.
    QWidget pane(main());
    // The pane is a local object with a parent: at the end of the test it is destroyed first,
    // takes itself out of the main window's children and deletes the layout and the fields made
    // below.
    auto* const layout = new QVBoxLayout(&pane);
    struct Case
    {
        UUID id;
        std::string shown;
    };
    // One name the program gave by itself and one set through the model, so both ways to a default
    // name go through the same kind of field.
    std::vector<Case> const cases{{project, expected}, {child.uuid(), "Run"}};
    std::vector<DesignObjectStringWidget*> fields;
    for (Case const& each : cases)
    {
        auto* const field = new DesignObjectStringWidget(&pane);
        layout->addWidget(field);
        field->setTarget(DesignProperty::NAME, manager->getQTObject(each.id));
        fields.push_back(field);
    }
    pane.show();
    // Leaves the fields a moment to take up the names of their targets before their texts are
    // read.
    PumpFor(50);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(fields[i]->text().toStdString(), cases[i].shown);
    // Looks beyond the two fields: a raw key in a line edit of any shown window fails the test.
    for (QString const& text : ShownLineEdits())
        EXPECT_FALSE(text.contains(RawKey)) << text.toStdString();

    // Left as they are, the fields keep the stored names and change nothing.
    Time const changed = manager->change_time.get();
    // Focus followed by Return confirms a field without editing it. The change time was read
    // before this loop, so a confirmation that writes anything shows up as a later time.
    for (DesignObjectStringWidget* field : fields)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Needed before the comparison: a change that a field had only queued would otherwise not have
    // run yet, and the times would agree for the wrong reason.
    manager->commandManager().runQueued({});
    settle();
    EXPECT_EQ(manager->change_time.get(), changed);
    // An equal text is not enough. Had the shown text been written back as a plain string, the
    // name would look the same but could no longer follow the language.
    EXPECT_TRUE(manager->activeProjectModel().getProperty<TranslatedString>(DesignProperty::NAME).isTranslatable());

    // A typed name is the user's own.
    fields[1]->setFocus();
    // Selecting everything makes the typed text replace "Run"; without it the letters would be
    // added to the old name.
    fields[1]->selectAll();
    QTest::keyClicks(fields[1], "Build");
    QTest::keyClick(fields[1], Qt::Key_Return);
    manager->commandManager().runQueued({});
    settle();
    EXPECT_EQ(std::string(manager->model(child.uuid()).displayName().c_str()), "Build");
}

TEST_F(NewUserWindowTest, TheLogViewShowsALineOfATranslatedMessageResolved)
{
    start();
    DockWidget<LogManagerDialog>* const log = qt->logView();
    ASSERT_NE(log, nullptr);
    // The dock is opened before the message is logged, so the test covers a line that arrives
    // while the user is looking at the view.
    log->showDock(true, PopupInfo(main()), nullptr);
    PumpFor(50);
    TranslatedString message("start_read_message", "[reading_or_saving] [file]");
    // One placeholder gets a text that is itself translated, the other a plain file name. Both
    // levels have to be resolved to give "Reading site.kto".
    message.replace("[reading_or_saving]", TranslatedString("reading", "Reading"));
    message.replace("[file]", String("site.kto"));
    manager->logManager()->addMessage(message, 10);
    QPlainTextEdit* const view = log->widget()->view();
    // Waits only for the file name, which needs no translation. A badly resolved line therefore
    // ends the wait and fails in the next check with its text printed, not as a bare timeout.
    ASSERT_TRUE(PumpUntil([&]() { return view->toPlainText().contains("site.kto"); }, 3000));
    EXPECT_TRUE(view->toPlainText().contains("Reading site.kto")) << view->toPlainText().toStdString();
    for (QString const& line : view->toPlainText().split('\n'))
    {
        // Only the lines about this file count; whatever else was logged while the window started
        // is left out of the check.
        if (line.contains("site.kto"))
        {
            EXPECT_FALSE(line.contains(RawKey)) << line.toStdString();
        }
    }
}

TEST_F(NewUserWindowTest, SaveAsKeepsItsOwnFaceAfterAnOpen)
{
    EnableProjectFormat();
    start();
    FileChooserDialog* const chooser = qt->fileChooser();
    // Files saved earlier of other kinds, and a project.
    for (char const* name : {"shot.png", "table.csv", "site.kto"})
    {
        // The content does not matter, since the test only looks at how the chooser lists these
        // files and opens none of them.
        WriteText(folder / name, "x");
        chooser->addToRecents(File((folder / name).c_str()));
    }
    auto const recents = [chooser]()
    {
        // A hidden list and a visible list without entries both give an empty result, so the last
        // check on the recents accepts either.
        QStringList listed;
        if (auto* list = chooser->findChild<QListWidget*>(); list != nullptr && list->isVisibleTo(chooser))
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
        return listed;
    };
    auto const accept = [chooser]()
    {
        // Joins the texts of the visible buttons, each followed by a bar: buttons "Save" and
        // "Cancel" give "Save|Cancel|". The bar keeps a search from matching across two
        // neighbours.
        QString texts;
        for (QPushButton* button : chooser->fileDialog()->findChildren<QPushButton*>())
            if (button->isVisibleTo(chooser))
                texts += button->text() + "|";
        return texts.toStdString();
    };

    // The open chooser has to come first. Both commands use the same chooser object, so a title,
    // button text or filter that opening leaves behind would turn up in Save As.
    qt->userOpenProject(PopupInfo(main()));
    ASSERT_TRUE(PumpUntil([&]() { return chooser->isVisible(); }, 3000));
    EXPECT_EQ(chooser->windowTitle().toStdString(), "Open Project");
    EXPECT_EQ(recents(), QStringList{"site.kto"}) << "an open chooser for projects lists projects only";
    // Escape cancels without choosing a file, so no project is opened and the chooser is free for
    // the second use.
    QTest::keyClick(chooser->fileDialog(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&]() { return !chooser->isVisible(); }, 3000));

    ASSERT_NE(newProject(), UUID());
    Button* const save_as = ribbonButton("Save As");
    ASSERT_NE(save_as, nullptr);
    // The button becomes usable some time after the project is made; a click on a disabled button
    // would do nothing and the chooser would not come.
    ASSERT_TRUE(PumpUntil([&]() { return save_as->isEnabled(); }, 3000));
    QTest::mouseClick(save_as, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&]() { return chooser->isVisible(); }, 3000));
    EXPECT_EQ(chooser->windowTitle().toStdString(), "Save As");
    // Searches all visible buttons, because the label left over from opening could stand on any of
    // them.
    EXPECT_EQ(accept().find("Open Project"), std::string::npos) << accept();
    EXPECT_TRUE(chooser->isSaveMode());
    EXPECT_TRUE(recents().isEmpty()) << recents().join(",").toStdString();
    EXPECT_TRUE(SaveScreenshot(*chooser, "save-as-after-open.png"));
}

TEST_F(NewUserWindowTest, AFormatWhoseImportDialogIsMissingSaysSoInOneBox)
{
    // A build without the template dialog: its slots empty for this test.
    auto& dialogs = WindowContent::Get().file_dialogs;
    // Puts the shared dialog slots back when the test ends, also when an ASSERT returns early. The
    // first member refers to the live slots and the second is a copy, so the object has to be made
    // before the slots are cleared below.
    struct Restore
    {
        WindowContent::FileDialogs& dialogs;
        WindowContent::FileDialogs kept;
        ~Restore() { dialogs = kept; }
    } const restore{dialogs, dialogs};
    // Cleared before start(), so the window is without these two dialogs from its first moment.
    dialogs.createAsciiModelFileDialog = nullptr;
    dialogs.asciiImporterWindow = nullptr;
    start();
    ASSERT_NE(newProject(), UUID());
    std::string const file = folder / "stations.csv";
    WriteText(file, "a,1,2,3\n");
    // A format put together by hand: it can read .csv files and is flagged as using a template,
    // while the slots for the template dialog are the ones emptied above.
    FileFormat stations(UUID::CreateUUID("Station ASCII"));
    stations.name = TranslatedString(String("Station ASCII"));
    stations.extension = ".csv";
    stations.read_supported = true;
    stations.uses_template = true;
    qt->importUserFiles(Buffer<FileRequest>{FileRequest{File(file.c_str()), stations}}, PopupInfo(main()));
    // The box may come only after some event handling, so the test polls for it. Running out of
    // time is the failure this test is about: an import that tells the user nothing.
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000)) << "the import ended in silence";
    QMessageBox* const box = OpenBox();
    // The text has to name both the file and its format, so that a user who imports several files
    // knows which one is meant.
    EXPECT_TRUE(box->text().contains("stations.csv")) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("Station ASCII")) << box->text().toStdString();
    EXPECT_TRUE(Answer(QMessageBox::Ok));
    // Gives a second box time to appear once the first is answered; checking at once could miss
    // it.
    PumpFor(50);
    EXPECT_EQ(OpenBox(), nullptr) << "one box only";
}

namespace
{
/// A key command as fingers type it on a real keyboard: Ctrl goes down first and is let go before the key.
void TypeWithCtrlLetGoFirst(QWidget* target, Qt::Key key)
{
    // The order is the point. Because Ctrl is already up, the release of the letter arrives
    // without a modifier, and code that waits for the release of the whole combination would not
    // see it and could leave its button down.
    QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
    QTest::keyRelease(target, key, Qt::NoModifier);
}

std::filesystem::file_time_type Written(std::string const& file)
{
    // The overload with an error code does not throw. When the time can't be read it returns the
    // smallest file time, so the function can be polled while a save is running.
    std::error_code error;
    return std::filesystem::last_write_time(file, error);
}
} // namespace

TEST_F(NewUserWindowTest, KeyCommandsActAndLeaveNoButtonDownWhenCtrlIsLetGoFirst)
{
    EnableProjectFormat();
    FileAndFolderOptions::use_project_folders.value.set(true);
    start();
    ASSERT_NE(newProject(), UUID());
    SaveOptions save_as;
    // The trailing slash names a folder and not a file; the project file inside takes the folder's
    // name, as the path "Keys/Keys.kto" below shows.
    save_as.file = File((folder / "Keys/").c_str());
    save_as.is_project_folder = true;
    save_as.save_now = true;
    save_as.save_preview = false;
    ASSERT_TRUE(manager->projectFileManager()->moveProject(save_as));
    // Writing goes on after moveProject() has returned, so the file can be relied on only after
    // this wait.
    manager->projectFileManager()->waitForWriters();
    std::string const file = folder / "Keys/Keys.kto";
    ASSERT_TRUE(Exists(file));
    DockWidget<LogManagerDialog>* const log = qt->logView();
    log->showDock(true, PopupInfo(main()), nullptr);
    // The log has to float in a window of its own, because one case below types into its view to
    // show that key commands work from outside the main window too.
    ASSERT_TRUE(PumpUntil([&]() { return log->floatingWidget() != nullptr && log->isDockVisible(); }, 3000));

    // One key command: the ribbon button it acts through, the key pressed with Ctrl, the widget
    // that has the focus, and the test for whether it took effect.
    struct Case
    {
        char const* button;
        Qt::Key key;
        QWidget* target;
        std::function<bool()> acted;
    };
    FileChooserDialog* const chooser = qt->fileChooser();
    QCustomDockWidget* const about = qt->aboutDialog();
    QCustomDockWidget* const settings = qt->settingsDialog();
    // The Save case is set up before the file time it compares with is known. Its check looks
    // through this pointer when it is called, and the loop stores the time just before the key is
    // pressed.
    auto const saved_before = std::make_shared<std::filesystem::file_time_type>();
    // The cases run in this order and depend on it: the second Ctrl+H closes what the first one
    // opened, and likewise for Settings. Open stands last because its chooser stays up and would
    // be in the way of later keys.
    std::vector<Case> const cases{
        {"About", Qt::Key_H, main(), [&]() { return about->isDockVisible(); }},
        {"About", Qt::Key_H, main(), [&]() { return !about->isDockVisible(); }},
        {"Settings", Qt::Key_Escape, main(), [&]() { return settings->isDockVisible(); }},
        {"Settings", Qt::Key_Escape, main(), [&]() { return !settings->isDockVisible(); }},
        // From a dock of its own window as well.
        {"About", Qt::Key_H, log->widget()->view(), [&]() { return about->isDockVisible(); }},
        {"About", Qt::Key_H, main(), [&]() { return !about->isDockVisible(); }},
        {"Save", Qt::Key_S, main(), [&]() { return Written(file) != *saved_before; }},
        {"Open", Qt::Key_O, main(), [&]() { return chooser->isVisible(); }},
    };
    for (Case const& each : cases)
    {
        // The reference points into the vector, so subtracting the start gives the index. This
        // tells cases with the same button apart: the second row reads "About #1".
        SCOPED_TRACE(std::string(each.button) + " #" + std::to_string(&each - cases.data()));
        if (each.key == Qt::Key_S)
        {
            // Makes an unsaved change first, so that the save has something to write and the final
            // check on the modified state means something.
            modify();
            *saved_before = Written(file);
            // Puts some time between the stored file time and the new save, so that the two can be
            // told apart by their stamps.
            PumpFor(20);
        }
        // A key acts through its ribbon button, which is off while a save still runs.
        Button* const ready = ribbonButton(each.button);
        ASSERT_NE(ready, nullptr);
        ASSERT_TRUE(PumpUntil([&]() { return ready->isEnabled(); }, 3000));
        // Shortcuts depend on the active window, and the case before may have left another one
        // active, so both window and focus are set anew each time.
        QApplication::setActiveWindow(each.target->window());
        each.target->setFocus();
        TypeWithCtrlLetGoFirst(each.target, each.key);
        EXPECT_TRUE(PumpUntil(
            [&]()
            {
                // A key may do no more than queue a command. Running the queue at every poll lets
                // the command finish, and the check then sees its effect.
                manager->commandManager().runQueued({});
                return each.acted();
            },
            3000));
        // The button is looked up again after the command, so the check is made on the one the
        // ribbon has now and not on a pointer from before.
        Button* const button = ribbonButton(each.button);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isDown()) << "drawn pressed after its key was let go";
    }
    // Holds only if the save really took in the change made in the loop; a new file time alone
    // would not prove that.
    EXPECT_FALSE(manager->hasBeenModified()) << "Ctrl+S saved the project";
}

TEST_F(NewUserWindowTest, TheSceneTreeFollowsAddDeleteUndoAndRedoAtOnce)
{
    // Without this the delete below could stop at a question that nobody in the test answers.
    WindowOptions::warn_on_delete.value.set(false);
    start();
    UUID const project = newProject();
    ASSERT_NE(project, UUID());
    DockWidget<SceneTreeWidget>* const dock = qt->sceneTree();
    ASSERT_NE(dock, nullptr);
    SceneTree* const tree = dock->widget()->tree();
    // The testers listen to both models until the test ends and check their signals and indexes at
    // every change. In this mode a broken rule is written as a warning and does not stop the run.
    QAbstractItemModelTester proxy_check(tree->proxy(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester source_check(tree->proxy()->sourceModel(),
                                          QAbstractItemModelTester::FailureReportingMode::Warning);
    // An object counts as shown when the filtered model has an index for it, so one that is in the
    // source model but filtered out counts as missing.
    auto const shown = [tree](UUID const& id) { return tree->proxy()->getIndex(id).isValid(); };
    // Stands in for the fixture's run() on purpose: it waits 20 ms instead of 1200, because the
    // tree has to follow at once and a long wait would hide a late update.
    auto const run = [&]()
    {
        manager->commandManager().runQueued({});
        settle();
        PumpFor(20);
    };

    // A new root object beside the project, as Add Workflow makes one, and a child of the project.
    auto* command = new NewModelCommand(TranslatedString("workflow", "Workflow"), {}, {});
    command->groupable = false;
    command->combinable = false;
    manager->postCommand(DynamicPointer<DesignCommand>(command));
    run();
    // Posting the command gives no id back, so the new object is searched for among the roots by
    // its name. An id that stays empty means none was found, and the ASSERT below catches that.
    UUID added;
    for (Model const& root : manager->getRootObjects())
    {
        if (root.uuid() != project && root.displayName() == String("Workflow"))
            added = root.uuid();
    }
    ASSERT_NE(added, UUID());
    EXPECT_TRUE(shown(project)) << "the project stays in the tree after an add";
    EXPECT_TRUE(shown(added));

    qt->userDeleteObjects(Buffer<UUID>{added});
    run();
    // Model and tree are checked separately: the object may be gone from the project while its row
    // still stands in the tree.
    EXPECT_FALSE(manager->model(added, false).isValid());
    EXPECT_FALSE(shown(added));
    EXPECT_TRUE(shown(project));

    QApplication::setActiveWindow(main());
    // The delete is the newest step, so one undo brings back the object and leaves its creation
    // alone. The redo further down repeats the delete, and the last undo reverses it again.
    QTest::keyClick(main(), Qt::Key_Z, Qt::ControlModifier);
    run();
    ASSERT_TRUE(manager->model(added, false).isValid()) << "undo brings the object back";
    EXPECT_TRUE(PumpUntil([&]() { return shown(added); }, 1000)) << "and the tree shows it at once";
    EXPECT_TRUE(shown(project));

    QTest::keyClick(main(), Qt::Key_Y, Qt::ControlModifier);
    run();
    EXPECT_FALSE(manager->model(added, false).isValid());
    EXPECT_FALSE(shown(added));
    EXPECT_TRUE(shown(project));

    // A second undo after the redo shows that the tree still follows once the same object has come
    // and gone several times.
    QTest::keyClick(main(), Qt::Key_Z, Qt::ControlModifier);
    run();
    EXPECT_TRUE(PumpUntil([&]() { return shown(added); }, 1000));
}

TEST_F(NewUserWindowTest, AProjectOpenedWithARootObjectBesideItIsUnmodifiedUntilAnEdit)
{
    EnableProjectFormat();
    FileAndFolderOptions::use_project_folders.value.set(true);
    // Saved as the program saves it: in its own folder, with a root object of its own beside the project
    // (a workflow is one) written after it.
    std::string const file = folder / "Projects/Site/Site.kto";
    std::filesystem::create_directories(folder / "Projects/Site");
    {
        // The lookup and the scenes live only in this block. They are gone before the window
        // starts, so what it shows can come only from the file.
        DesignObjectLookup lookup;
        Scene scene{TranslatedString(String("Site"))};
        Project const project(scene);
        Scene beside{TranslatedString("workflow", "Workflow")};
        beside.createChild().setProperty(DesignProperty::NAME, TranslatedString("run", "Run"));
        // Both scenes have to be in the lookup before writing, because the writer is given only
        // their ids and a pointer to this lookup. The lookup is borrowed, so it has to outlive the
        // call to writeFile().
        lookup.addScene(scene, false);
        lookup.addScene(beside, false);
        FactoryParameters writing(File(file.c_str()), KTOFactory::KTOFormat(), "default");
        writing.lookup = &lookup;
        writing.ids = Buffer<UUID>{scene.uuid(), beside.uuid()};
        ASSERT_TRUE(KTOFactory::DefaultFactory().writeFile(writing));
    }

    // The project is opened by command line arguments, so loading belongs to the start of the
    // program and no click or chooser is involved.
    start(Buffer<String>{"--open", String(file.c_str())});
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            // Loading needs the command queue to run. The wait asks for the active project and for
            // two root objects, since the project alone could be there before the workflow is.
            manager->commandManager().runQueued({});
            return manager->activeProject() != UUID() && manager->getRootObjects().size() >= 2;
        },
        5000));
    // Leaves time for late work after loading. A step that wrongly marks the project as modified
    // would otherwise come after the checks and go unnoticed.
    PumpFor(800);
    EXPECT_FALSE(manager->hasBeenModified());
    EXPECT_FALSE(main()->isWindowModified());

    // Closing asks nothing.
    main()->close();
    // A question would need a moment to appear; looking right after close() could pass too early.
    PumpFor(300);
    EXPECT_EQ(OpenBox(), nullptr) << "a question came for a project nobody changed";
    // If a box did come, the check above has already failed, and closing it here keeps it from
    // standing in the way of the tests that follow.
    CloseBoxes();
}

TEST_F(NewUserWindowTest, TheImportChoosersPathCompleterGoesWithTheChooser)
{
    start();
    // Folders: the chooser lists them whatever format is chosen.
    for (char const* name : {"survey_a", "survey_b"})
        std::filesystem::create_directories(folder / name);
    FileChooserDialog* const chooser = qt->fileChooser();
    // Appending an empty name ends the path with a separator, which marks it as a folder. The
    // chooser then starts where the two survey folders are.
    chooser->setCurrentDirectory(File(String((folder / "").c_str())));
    qt->userImportFile(PopupInfo(main()));
    ASSERT_TRUE(PumpUntil([&]() { return chooser->isVisible(); }, 3000));
    // This is the object name that Qt's own file dialog gives its name field. It is found only
    // while that dialog is used and not the platform's native one.
    auto* const name = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    QApplication::setActiveWindow(chooser);
    name->setFocus();
    // Kept outside the polling function, because the list has to be looked at again after the
    // chooser is gone.
    QWidget* popup = nullptr;
    // The completer lists the folder once the chooser's file model has read it.
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            // Every attempt starts afresh. Letters typed before the folder was read find no
            // matches, and the list comes up only for a field that has the focus, so the window is
            // activated and the text cleared and typed again.
            chooser->activateWindow();
            QApplication::setActiveWindow(chooser);
            name->setFocus();
            name->clear();
            QTest::keyClicks(name, "surv");
            PumpFor(200);
            if (name->completer() != nullptr && name->completer()->popup() != nullptr)
                popup = name->completer()->popup();
            return popup != nullptr && popup->isVisible();
        },
        5000))
        << "no completion list came";
    // The key goes to the dialog and not to the list. The list is a popup window of its own, so
    // hiding the chooser does not by itself take it off the screen.
    QTest::keyClick(chooser->fileDialog(), Qt::Key_Escape);
    chooser->autoHideDialog(PopupInfo());
    PumpFor(50);
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_FALSE(popup->isVisible()) << "the completion list stayed on screen";
}

namespace
{
/// Makes views that draw nothing and fill whatever room their docks give them.
class RoomViewFactory : public SwitchedViewFactory<RoomViewFactory>
{
  public:
    CameraView* createCameraView(DynamicPointer<Camera> const& camera, DesignObjectLookup*, bool, QWidget*) override
    {
        // The other arguments are not used; the stub needs only its camera. The new view is handed
        // to the caller.
        return new StubCameraView(camera);
    }
};

/// Switches the plain views on for one test.
struct RoomViewsOn
{
    // The switch sits on one shared factory, so it has to be turned off again after the test. The
    // destructor does this even when an ASSERT leaves the test early.
    RoomViewsOn() { RoomViewFactory::Instance().on = true; }
    ~RoomViewsOn() { RoomViewFactory::Instance().on = false; }
};

} // namespace

TEST_F(NewUserWindowTest, TabletAndBackToDesktopGivesTheDockedLayoutBack)
{
    // Has to stand before start(), so that the views made while the window comes up are already
    // the plain ones.
    RoomViewsOn const views;
    start();
    ASSERT_NE(newProject(), UUID());
    ASSERT_TRUE(PumpUntil([&]() { return !qt->cameraViews().isEmpty() && qt->cameraViews()[0]->isVisible(); }, 3000));
    PumpFor(50);
    auto const state = [&]()
    {
        // Gives the place of each view in the main window's coordinates and checks on the way that
        // each is docked and visible. The call at the end of the test therefore covers the view
        // added in tablet mode too.
        std::vector<QRect> rects;
        for (DockWidget<CameraView>* view : qt->cameraViews())
        {
            EXPECT_EQ(view->window(), main()) << "every view is docked in the main window";
            EXPECT_TRUE(view->isVisible());
            rects.push_back(QRect(view->mapTo(main(), QPoint(0, 0)), view->size()));
        }
        return rects;
    };
    std::vector<QRect> const before = state();
    ASSERT_FALSE(before.empty());
    // The ribbon's height, the pane and the window size are all taken before the extra group is
    // added and the mode is switched, as the desktop state to compare with.
    int const ribbon_height = qt->ribbon()->height();
    QWidget* const pane = qt->window(0)->cameraPaneDock();
    ASSERT_NE(pane, nullptr);
    QRect const pane_before(pane->mapTo(main(), QPoint(0, 0)), pane->size());
    QSize const window_before = main()->size();
    EXPECT_TRUE(SaveScreenshot(*main(), "layout_desktop_before.png"));

    // A group of a module on a tab of its own, beside Home: laid out in rows it is wide.
    RibbonGroup* const wide = qt->ribbon()->ribbon()->addGroup(TranslatedString(String("Wide")));
    // Four parts of six buttons make 24 touch buttons, enough to ask for a lot of width if the
    // ribbon's column did not limit it.
    for (int sub = 0; sub < 4; ++sub)
    {
        RibbonSubGroup* const part =
            wide->addSubGroup(TranslatedString(String(("Part " + std::to_string(sub)).c_str())));
        for (int i = 0; i < 6; ++i)
            part->addButton(new Button(TranslatedString(String(("Action " + std::to_string(i)).c_str())), "touch"),
                            0xFFFFFFFFu, false);
    }
    settle();
    // Read again because the new group may have changed the window. The limit on the tablet width
    // is measured from here, not from the size taken at the start.
    QSize const desktop_window = main()->size();

    Button* const tablet = ribbonButton("Tablet");
    ASSERT_NE(tablet, nullptr);
    QTest::mouseClick(tablet, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([]() { return WidgetOptions::IsTouchOptimized(); }, 1000));
    settle();
    PumpFor(100);
    EXPECT_TRUE(SaveScreenshot(*main(), "layout_tablet.png"));
    // The tablet layout: the ribbon's column, given half the screen, and the touch docks beside it on one
    // side; the views take the rest at the full height.
    auto const tablet_layout = [&](char const* when)
    {
        // The function runs twice, before and after a view is added; the trace tells which of the
        // two calls failed.
        SCOPED_TRACE(when);
        QWidget* const docks = qt->container();
        QRect const views(pane->mapTo(docks, QPoint(0, 0)), pane->size());
        EXPECT_GE(views.height(), 0.9 * docks->height()) << "the views are a strip";
        int column = 0;
        int least = 0;
        int count = 0;
        for (SectionWidget* section : docks->findChildren<SectionWidget*>())
        {
            // What is left after this are the docks beside the views: it skips hidden sections,
            // those around or inside the pane, and those in other windows. Counting a section that
            // contains the pane would add the views' own width to the column.
            if (!section->isVisible() || section->isAncestorOf(pane) || pane->isAncestorOf(section) ||
                section->window() != main())
                continue;
            // QRect::right() is the last column inside the rectangle: a dock at 0 with width 500
            // ends at 499, so views that start at 500 just touch it and pass.
            EXPECT_LE(QRect(section->mapTo(docks, QPoint(0, 0)), section->size()).right(), views.left())
                << "a dock stands beside the views, not above or below them";
            column += section->width();
            least += section->minimumSizeHint().width();
            ++count;
        }
        int const half = QGuiApplication::primaryScreen()->size().width() / 2;
        // Each dock gets 4 pixels of slack. On a screen 1920 wide, two docks whose smallest widths
        // add up to 700 may take max(960, 700) + 8 = 968; if they need 1000, the limit is 1008.
        EXPECT_LE(column, std::max(half, least) + 4 * count) << "the docks took the views' room";
        // Only what the docks and the views cannot do without may widen the window (on a small screen the
        // docks' smallest widths and the views' own may be more than the desktop window takes).
        int const needed = least + pane->minimumSizeHint().width() + 4 * (count + 1);
        // With smallest dock widths of 700, a pane that needs 400 and two docks, needed is 700 +
        // 400 + 12 = 1112. A desktop window of 1280 then sets the limit; one of 1024 may grow to
        // 1112.
        EXPECT_LE(main()->width(), std::max(desktop_window.width(), needed)) << "the tablet layout widened the window";
        // The views shown (a tab of several shows one) share the room.
        qint64 covered = 0;
        // Hidden tabs are left out, so their remembered sizes can't make up for an empty area. The
        // sum is 64 bit, with the width converted before it is multiplied.
        for (DockWidget<CameraView>* view : qt->cameraViews())
        {
            EXPECT_EQ(view->window(), main()) << "every view is docked in the main window";
            if (view->isVisible())
                covered += qint64(view->width()) * view->height();
        }
        EXPECT_GE(double(covered), 0.8 * double(views.width()) * views.height());
    };
    tablet_layout("tablet");
    ASSERT_TRUE(ClickShownTab(main(), QStringLiteral("+ Add View")));
    // The views are counted against the desktop state, and the wait is needed because the new view
    // is made after the click has returned.
    ASSERT_TRUE(PumpUntil([&]() { return qt->cameraViews().size() == before.size() + 1; }, 2000));
    settle();
    PumpFor(100);
    EXPECT_TRUE(SaveScreenshot(*main(), "layout_tablet_added.png"));
    tablet_layout("view added");

    // The ribbon is a strip again in desktop mode; its button goes back by its new title.
    Button* const desktop = ribbonButton("Desktop");
    ASSERT_NE(desktop, nullptr);
    QTest::mouseClick(desktop, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([]() { return !WidgetOptions::IsTouchOptimized(); }, 1000));
    settle();
    PumpFor(200);
    EXPECT_TRUE(SaveScreenshot(*main(), "layout_desktop_after.png"));

    std::vector<QRect> const after = state();
    // The view added in tablet mode has to survive the switch, so one more than before is expected
    // here.
    ASSERT_EQ(after.size(), before.size() + 1);
    // Searches from the windows down instead of from the list of views, so a view left in a
    // floating window is found even if the list no longer holds it.
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        if (top != main() && top->isVisible())
        {
            EXPECT_EQ(top->findChild<CameraView*>(), nullptr) << "no view is a window of its own";
        }
    }
    EXPECT_NEAR(qt->ribbon()->height(), ribbon_height, 8) << "the ribbon is its desktop strip again";
    // The pane takes the share of the window it had (the window itself may have grown in tablet mode), and
    // the views share its room: together they cover most of it.
    QRect const pane_after(pane->mapTo(main(), QPoint(0, 0)), pane->size());
    // Shares are compared and not pixels. A pane 600 high in a window of 800 has 0.75; 690 in a
    // window grown to 900 has about 0.77, which is within 0.05.
    EXPECT_NEAR(double(pane_after.height()) / main()->height(), double(pane_before.height()) / window_before.height(),
                0.05);
    EXPECT_NEAR(double(pane_after.width()) / main()->width(), double(pane_before.width()) / window_before.width(),
                0.05);
    qint64 covered = 0;
    for (QRect const& rect : after)
        covered += qint64(rect.width()) * rect.height();
    // Overlapping or collapsed views would not be seen by the docking checks alone; a pane of 1000
    // by 800 needs at least 640000 pixels covered.
    EXPECT_GE(double(covered), 0.8 * double(pane_after.width()) * pane_after.height());
}

TEST_F(NewUserWindowTest, ViewsAddedInTabletModeStayDockedBackOnTheDesktop)
{
    RoomViewsOn const views;
    start();
    ASSERT_NE(newProject(), UUID());
    ASSERT_TRUE(PumpUntil([&]() { return !qt->cameraViews().isEmpty() && qt->cameraViews()[0]->isVisible(); }, 3000));
    Button* const tablet = ribbonButton("Tablet");
    ASSERT_NE(tablet, nullptr);
    QTest::mouseClick(tablet, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([]() { return WidgetOptions::IsTouchOptimized(); }, 1000));
    settle();
    // Tabs take any number of views; the desktop panels show four.
    int const count = int(qt->cameraViews().size());
    // One view at a time, waiting for each: the next click needs the tab where the new layout has
    // put it.
    for (int added = 1; added <= 4; ++added)
    {
        ASSERT_TRUE(ClickShownTab(main(), QStringLiteral("+ Add View")));
        ASSERT_TRUE(PumpUntil([&]() { return int(qt->cameraViews().size()) == count + added; }, 2000));
        settle();
    }
    QTest::mouseClick(ribbonButton("Desktop"), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([]() { return !WidgetOptions::IsTouchOptimized(); }, 1000));
    settle();
    PumpFor(200);
    EXPECT_TRUE(SaveScreenshot(*main(), "layout_desktop_five_views.png"));
    // Going back to the desktop must not drop a view, although there are now more of them than its
    // panels show.
    ASSERT_EQ(int(qt->cameraViews().size()), count + 4);
    for (DockWidget<CameraView>* view : qt->cameraViews())
    {
        EXPECT_EQ(view->window(), main()) << view->title().translation().c_str() << " is a window of its own";
    }
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        if (top != main() && top->isVisible())
        {
            EXPECT_EQ(top->findChild<CameraView*>(), nullptr) << "a view is a window of its own";
        }
    }
}

namespace
{
/// Where the main window's home page, views, ribbon and project tree stand, as one line (hidden ones as "-").
std::string Layout(MainWindow* window, QWidget* tree)
{
    // The order of the parts is fixed, so two lines can be compared as text. With the home page
    // hidden a line may read "- 300,120 900x600 0,0 1200x120 0,120 300x600 ".
    std::string line;
    for (QWidget* part :
         {static_cast<QWidget*>(window->gettingStartedDock()), static_cast<QWidget*>(window->cameraPaneDock()),
          static_cast<QWidget*>(window->ribbon()), tree})
    {
        if (part == nullptr || !part->isVisible())
        {
            line += "- ";
            continue;
        }
        // Positions are relative to the window, so moving the window changes nothing. mapTo()
        // needs the window to be an ancestor of the part, which means a visible part has to be
        // docked in it.
        QRect const at(part->mapTo(window, QPoint()), part->size());
        line += std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" +
                std::to_string(at.height()) + " ";
    }
    return line;
}

/// The shown button of that text in any window, or null.
QAbstractButton* ShownButton(QString const& text)
{
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        if (!top->isVisible())
            continue;
        for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
        {
            // Qt marks a shortcut letter with an ampersand, so "&Create" has to match "Create".
            // text() returns a copy, and removing the sign there leaves the button as it is.
            if (button->isVisibleTo(top) && button->text().remove(QLatin1Char('&')) == text)
                return button;
        }
    }
    return nullptr;
}
} // namespace

TEST_F(NewUserWindowTest, ClosingTheProjectBringsTheHomePageBackAsAtStart)
{
    start();
    DockWidget<SceneTreeWidget>* const tree = qt->sceneTree();
    ASSERT_NE(tree, nullptr);
    // Taken before there is any project: this is the state that every closing has to bring back
    // exactly.
    std::string const home = Layout(main(), tree);
    newProject();
    run();
    std::string const project = Layout(main(), tree);
    // If both layouts were the same, the comparisons in the loop would pass without proving
    // anything.
    ASSERT_NE(project, home);
    // The second round starts from a layout that was itself restored, so a small shift left by
    // each closing or opening shows up.
    for (int round = 0; round < 2; ++round)
    {
        qt->closeAll(PopupInfo());
        PumpFor(50);
        // Whether closing asks about unsaved work is not what this test checks, so the box is
        // answered only if it is there. Left open, it would hold up the closing.
        if (OpenBox() != nullptr)
        {
            ASSERT_TRUE(Answer(QMessageBox::Discard));
        }
        run();
        ASSERT_EQ(manager->activeProject(), UUID());
        EXPECT_EQ(Layout(main(), tree), home) << "round " << round;
        newProject();
        run();
        EXPECT_EQ(Layout(main(), tree), project) << "round " << round;
    }
}

TEST_F(NewUserWindowTest, UndoingTheProjectsCreationClosesItAndRedoBringsItBackWithItsObjects)
{
    start();
    DockWidget<SceneTreeWidget>* const dock = qt->sceneTree();
    ASSERT_NE(dock, nullptr);
    SceneTree* const tree = dock->widget()->tree();
    // Returns the index and not just whether it is valid, because the last part of the test also
    // needs the row's parent.
    auto const shown = [tree](UUID const& id) { return tree->proxy()->getIndex(id); };
    Button* const undo = iconButton("undo");
    Button* const redo = iconButton("redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    std::string const home = Layout(main(), dock);
    // Qt keeps "[*]" in the title as the place for the modified mark and windowTitle() returns it
    // as written. It is removed on both sides so that only the words are compared.
    QString const home_title = main()->windowTitle().remove(QLatin1String("[*]"));

    // New with its properties, confirmed with Create.
    qt->onNewProjectSelected(true, PopupInfo());
    manager->commandManager().runQueued({});
    // The project waits for its properties to be confirmed, so the test has to find and click the
    // button before a project becomes active.
    ASSERT_TRUE(PumpUntil([]() { return ShownButton("Create") != nullptr; }, 3000));
    QTest::mouseClick(ShownButton("Create"), Qt::LeftButton);
    run();
    UUID const project = manager->activeProject();
    ASSERT_NE(project, UUID());
    ASSERT_EQ(ShownButton("Create"), nullptr);
    std::string const laid_out = Layout(main(), dock);
    QString const title = main()->windowTitle();
    ASSERT_TRUE(title.contains(QString::fromUtf8(manager->activeProjectModel().displayName().c_str())));

    // An object drawn in it, recorded as the draw tools record theirs.
    Model outline = manager->createModel();
    outline.setProperty(DesignProperty::NAME, TranslatedString(String("Outline")));
    manager->addModel(outline);
    // The object is already in the project when the step is recorded: Record() gets its id and
    // makes the undo step for it. An empty id as the result would mean that there is nothing to
    // undo.
    ASSERT_NE(MadeModelsCommand::Record(manager.get(), Buffer<UUID>{outline.uuid()}, TranslatedString("Polygon")),
              UUID());
    run();
    ASSERT_TRUE(shown(outline.uuid()).isValid());

    QApplication::setActiveWindow(main());
    // Two steps lie in the history. The first undo takes back the outline and the second the
    // creation of the project, so the order of the checks follows from the order of the work.
    QTest::keyClick(main(), Qt::Key_Z, Qt::ControlModifier);
    run();
    ASSERT_FALSE(manager->model(outline.uuid()).isValid());
    QTest::keyClick(main(), Qt::Key_Z, Qt::ControlModifier);
    run();
    // Closed as Close Project leaves the window, the title and the tree agreeing, and every step kept.
    EXPECT_EQ(manager->activeProject(), UUID());
    EXPECT_FALSE(manager->model(project).isValid());
    EXPECT_EQ(main()->windowTitle().remove(QLatin1String("[*]")), home_title);
    EXPECT_FALSE(shown(project).isValid());
    EXPECT_EQ(Layout(main(), dock), home);
    EXPECT_FALSE(manager->hasBeenModified());
    // Both steps are undone, so nothing is left to undo, and the history has to outlive the closed
    // project for redo to be offered.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());

    // Redo: the project opens again as it was, with no properties to confirm, and without the object undone
    // before it.
    QTest::keyClick(main(), Qt::Key_Y, Qt::ControlModifier);
    // Redo goes one step at a time: this one brings back only the project. The outline still waits
    // in the history, which is why redo has to stay enabled below.
    run();
    EXPECT_EQ(manager->activeProject(), project);
    EXPECT_EQ(main()->windowTitle(), title);
    EXPECT_EQ(ShownButton("Create"), nullptr);
    EXPECT_EQ(Layout(main(), dock), laid_out);
    EXPECT_TRUE(shown(project).isValid());
    EXPECT_FALSE(manager->model(outline.uuid()).isValid());
    EXPECT_FALSE(shown(outline.uuid()).isValid());
    EXPECT_TRUE(undo->isEnabled());
    ASSERT_TRUE(redo->isEnabled());

    // The first redo used the key and this one uses the ribbon button, so both ways are covered.
    QTest::mouseClick(redo, Qt::LeftButton);
    run();
    Model const back = manager->model(outline.uuid());
    ASSERT_TRUE(back.isValid());
    // The id alone would not show that the object came back in its old place; it also has to hang
    // under the same project, in the model here and in the tree below.
    EXPECT_EQ(back.getParent().uuid(), project);
    QModelIndex const row = shown(outline.uuid());
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.parent(), shown(project)) << "under the project item";
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
}

TEST_F(NewUserWindowTest, AProjectOpenedAfterTheCreationOfAnotherWasUndoneStartsWithAnEmptyHistory)
{
    EnableProjectFormat();
    std::string const file = folder / "Site.kto";
    // Written before the window starts, so the file is ready when the chooser looks for it.
    WriteSmallProject(file, "Site");
    start();
    DockWidget<SceneTreeWidget>* const dock = qt->sceneTree();
    ASSERT_NE(dock, nullptr);
    SceneTree* const tree = dock->widget()->tree();
    Button* const undo = iconButton("undo");
    Button* const redo = iconButton("redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    auto const projects = [this]()
    {
        // Collects only root objects that are projects, so other roots do not matter. Comparing
        // with a list of one id also fails when a second project is left over.
        Buffer<UUID> found;
        for (Model const& root : manager->getRootObjects())
            if (root.isOfType(Project::TypeName()))
                found.add(root.uuid());
        return found;
    };

    UUID const made = newProject();
    ASSERT_NE(made, UUID());
    run();
    QApplication::setActiveWindow(main());
    QTest::keyClick(main(), Qt::Key_Z, Qt::ControlModifier);
    run();
    ASSERT_EQ(manager->activeProject(), UUID());
    // This has to hold for the test to mean anything: there is a step that could be redone, and
    // opening the file has to remove it.
    ASSERT_TRUE(redo->isEnabled());

    // Home › Open, the saved file typed into the chooser.
    Button* const open = ribbonButton("Open");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(ChooseInChooser(qt->fileChooser(), QString::fromStdString(file)));
    // Waits for the name and not just for an active project, since the name shows that it is the
    // one from the file.
    ASSERT_TRUE(runUntil([&]() { return manager->activeProjectModel().displayName() == String("Site"); }));
    run();
    UUID const saved = manager->activeProject();
    EXPECT_EQ(projects(), Buffer<UUID>{saved});
    // The command manager is asked first and the buttons after it, so a failure tells whether the
    // history was kept or only the buttons lag behind.
    EXPECT_FALSE(manager->commandManager().canRedo());
    EXPECT_FALSE(manager->commandManager().canUndo());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_FALSE(undo->isEnabled());

    // Nothing from before the open comes back into it.
    QApplication::setActiveWindow(main());
    // The key is pressed although redo is disabled, to show that the shortcut can't bring back the
    // earlier project past the button.
    QTest::keyClick(main(), Qt::Key_Y, Qt::ControlModifier);
    run();
    EXPECT_EQ(manager->activeProject(), saved);
    EXPECT_EQ(projects(), Buffer<UUID>{saved});
    // The earlier project has to be gone from the manager as well as from the tree; a row without
    // its object, or an object without a row, fails one of these checks.
    EXPECT_FALSE(manager->model(made).isValid());
    EXPECT_TRUE(tree->proxy()->getIndex(saved).isValid());
    EXPECT_FALSE(tree->proxy()->getIndex(made).isValid()) << "the tree lists the project made before the open";
    EXPECT_TRUE(main()->windowTitle().contains(QLatin1String("Site"))) << main()->windowTitle().toStdString();
}
