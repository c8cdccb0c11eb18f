/*
 * Runs the window manager through its user flows: close, exit, new, open, import, export, delete,
 * save image and opening a linked file. A request returns while its box or chooser is still open,
 * so the tests pump the event loop, inspect the widget, answer it and then look at the result. The
 * fixture's windows object counts clears and records closes with their arguments, which lets exits
 * and restarts be checked without ending the test program. Changes to the project pass through the
 * command queue, so a test calls runQueued or settle before it looks at the models.
 */
#include "Base/Application/FileResource.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Models/FileResourceModel.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QImage>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// The close, exit, new and open flows share this text; their boxes differ in the title alone.
QString const Question = QStringLiteral("Do you want to save changes?\nAll unsaved edits will be lost.");

/// Checks the open box's title, text and buttons and keeps its picture.
void ExpectBox(QString const& title, QString const& text, QMessageBox::StandardButtons buttons, char const* picture)
{
    // Waits because the box may appear some events after the request. A failed ASSERT leaves this
    // helper but not the test that called it, which is why the callers assert on Answer next.
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000)) << title.toStdString();
    QMessageBox* box = OpenBox();
    EXPECT_EQ(box->windowTitle().toStdString(), title.toStdString());
    EXPECT_EQ(box->text().toStdString(), text.toStdString());
    // Compares the whole set of buttons, so an additional button fails just as a missing one does.
    EXPECT_EQ(box->standardButtons(), buttons);
    EXPECT_TRUE(SaveScreenshot(*box, picture));
}

QMessageBox::StandardButtons const SaveDiscardCancel = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;

/// The file the chooser suggests (folder and name).
QString Suggested(FileChooserDialog* chooser)
{
    QStringList const files = chooser->fileDialog()->selectedFiles();
    // With nothing selected the result is an empty string, which keeps first() from being called
    // on an empty list.
    return files.isEmpty() ? QString() : files.first();
}

// Builds a made-up format that can be both read and written, so it fits the import chooser as well
// as the export chooser. The extension is given with its dot.
FileFormat Format(char const* id, char const* name, char const* extension)
{
    FileFormat format(UUID::CreateUUID(id));
    format.name = TranslatedString(String(name));
    format.extension = extension;
    format.read_supported = true;
    format.write_supported = true;
    return format;
}
} // namespace

// --- Close and exit ---------------------------------------------------------------------------------

TEST_F(WindowManagerTest, CloseAskesOnlyAboutChanges)
{
    addProject("Site");
    windows->closeAll(PopupInfo());
    EXPECT_EQ(windows->clears, 1) << "nothing changed: closed at once";

    addProject("Site");
    // Marks the project as changed, which is what makes the next closeAll ask instead of clearing
    // at once.
    modify();
    windows->closeAll(PopupInfo());
    ExpectBox("Close Project", Question, SaveDiscardCancel, "close_project.png");
    ASSERT_TRUE(Answer(QMessageBox::Cancel));
    // The count runs on over the whole test: it is still 1 from the first project, so Cancel
    // cleared nothing. The project also stays changed, and the next request has to ask again.
    EXPECT_EQ(windows->clears, 1);
    windows->closeAll(PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Discard));
    EXPECT_EQ(windows->clears, 2);
}

TEST_F(WindowManagerTest, ExitWithoutChangesEndsWithoutRestart)
{
    addProject("Site");
    QCloseEvent event;
    // Accepted beforehand, so that the refusal checked below can only come from requestExit.
    event.accept();
    windows->requestExit(&event, PopupInfo());
    EXPECT_FALSE(event.isAccepted()) << "the window stays; the exit flow ends the program";
    EXPECT_EQ(OpenBox(), nullptr);
    ASSERT_TRUE(PumpUntil([this]() { return !windows->closes.empty(); }, 3000));
    ASSERT_EQ(windows->closes.size(), 1u);
    EXPECT_FALSE(windows->closes[0].relaunch);
    // The argument list holds "--relaunch" even for a plain exit. What tells an exit from a
    // restart is the relaunch flag, so a caller must not judge by the arguments.
    EXPECT_EQ(windows->closes[0].arguments, Buffer<String>{"--relaunch"});
}

TEST_F(WindowManagerTest, ExitQuestionCancelKeepsRunningAndAsksAgain)
{
    addProject("Site");
    modify();
    windows->requestExit(PopupInfo());
    ExpectBox("Exit Workbench", Question, SaveDiscardCancel, "exit.png");
    ASSERT_TRUE(Answer(QMessageBox::Cancel));
    // Gives a close that was wrongly scheduled time to arrive; an immediate check for an empty
    // list would prove little.
    PumpFor(200);
    EXPECT_TRUE(windows->closes.empty());

    // A cancelled exit must leave nothing pending behind, or this second request would be
    // swallowed without a question.
    windows->requestExit(PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Discard));
    ASSERT_TRUE(PumpUntil([this]() { return !windows->closes.empty(); }, 3000));
    EXPECT_FALSE(windows->closes[0].relaunch);
}

TEST_F(WindowManagerTest, WidgetExitRequestRestartsWithRelaunch)
{
    addProject("Site");
    // The widgets reach the window manager through this static hook, so it has to be set before it
    // can be called.
    ASSERT_TRUE(bool(WidgetOptions::request_exit_function));
    // The first argument asks for a restart and comes back as the relaunch flag. The close is
    // recorded before the call returns, so no pumping is needed here, unlike in the plain exit
    // test.
    WidgetOptions::request_exit_function(true, PopupInfo());
    ASSERT_EQ(windows->closes.size(), 1u);
    EXPECT_TRUE(windows->closes[0].relaunch);
    EXPECT_EQ(windows->closes[0].arguments, Buffer<String>{"--relaunch"});
}

// --- New project ------------------------------------------------------------------------------------

TEST_F(WindowManagerTest, NewProjectWithoutOpenProjectIsMadeAtOnce)
{
    // Both spies must exist before the request, since a QSignalSpy records only what is emitted
    // after it was made.
    QSignalSpy added(windows.get(), &WindowManager::userDataAdded);
    QSignalSpy announced(windows.get(), &WindowManager::onNewProjectSignal);
    windows->onNewProjectSelected(false, PopupInfo());
    // A second request before the first project arrived makes no second project.
    windows->createNewProject(false, PopupInfo());
    // The request has only queued the command that adds the project. Running the queue makes the
    // project, and the pumping after it lets the announcing signal arrive.
    manager->commandManager().runQueued({});
    PumpUntil([&]() { return announced.count() > 0; }, 3000);
    UUID const project = manager->activeProject();
    ASSERT_NE(project, UUID());
    EXPECT_EQ(OpenBox(), nullptr);
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(announced.count(), 1);
    // Reads the first argument of the first emission: a list that holds just the new project.
    EXPECT_EQ(added[0][0].value<Buffer<UUID>>(), Buffer<UUID>{project});
    String const name = manager->model(project).getProperty<TranslatedString>(DesignProperty::NAME).translation();
    EXPECT_TRUE(name.beginsWith("Project ")) << name.c_str();
    EXPECT_TRUE(Project(manager->model(project)).isValid());
    EXPECT_TRUE(manager->model(project).isOfType(Project::TypeName()));
    // Lets late work finish before the root objects are counted, so that a second project from the
    // repeated request would show up here.
    settle();
    EXPECT_EQ(manager->getRootObjects().size(), 1u);
}

TEST_F(WindowManagerTest, NewProjectAsksAboutChangesAndClearsFirst)
{
    addProject("Site");
    modify();
    windows->onNewProjectSelected(false, PopupInfo());
    ExpectBox("Create New Project", Question, SaveDiscardCancel, "create_new_project.png");
    ASSERT_TRUE(Answer(QMessageBox::Cancel));
    EXPECT_EQ(windows->clears, 0);

    windows->onNewProjectSelected(false, PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Discard));
    // Discard clears the old project at once, but the new one is not there yet. For that moment
    // there is no active project, and code that runs in between has to cope with an empty UUID.
    EXPECT_EQ(windows->clears, 1);
    EXPECT_EQ(manager->activeProject(), UUID());
    // The command that adds the project is queued some events later, so each poll runs the queue
    // again before it looks.
    ASSERT_TRUE(PumpUntil(
        [this]()
        {
            manager->commandManager().runQueued({});
            return manager->activeProject() != UUID();
        },
        3000));

    // With a new process per project the program restarts with "--new" instead.
    manager->change_time.set(Time(0));
    // With this option the new project is left to the restarted program. The close is recorded
    // straight away, and no question comes up because the change time was set back to zero.
    WindowOptions::spawn_new_process_on_new.value.set(true);
    windows->onNewProjectSelected(false, PopupInfo());
    ASSERT_EQ(windows->closes.size(), 1u);
    EXPECT_TRUE(windows->closes[0].relaunch);
    EXPECT_EQ(windows->closes[0].arguments, Buffer<String>{"--new"});
}

TEST_F(WindowManagerTest, NewProjectCommandUndoes)
{
    windows->createNewProject(false, PopupInfo());
    manager->commandManager().runQueued({});
    // Kept because undo and redo must work on the same identity: the redo at the end has to bring
    // the project back under this UUID, not under a fresh one.
    UUID const first = manager->activeProject();
    ASSERT_NE(first, UUID());
    // Lets the events that follow the creation run first, so that the undo meets a finished
    // project.
    PumpFor(20);
    manager->commandManager().undo();
    settle();
    EXPECT_FALSE(manager->model(first).isValid());
    // Removing the open project closes it, without clearing the history: a redo opens it again.
    EXPECT_EQ(manager->activeProject(), UUID());
    EXPECT_EQ(windows->clears, 0);
    ASSERT_TRUE(manager->commandManager().canRedo());
    manager->commandManager().redo();
    settle();
    EXPECT_EQ(manager->activeProject(), first);
    EXPECT_TRUE(manager->model(first).isValid());
}

TEST_F(WindowManagerTest, NewProjectFolderThatCannotBeMadeIsReported)
{
    // A plain file stands where the path needs a folder, so making "blocker/Projects/" fails
    // whatever rights the user has.
    std::string const blocker = folder / "blocker";
    std::ofstream(blocker) << "x";
    FileAndFolderOptions::default_project_path.value.set(String((blocker + "/Projects/").c_str()));
    // Sends the error to stderr instead of a dialog, where the test can read it. The capture has
    // to begin before the request that fails.
    QTErrorDialog::SetForceGuiForTesting(false);
    testing::internal::CaptureStderr();
    windows->createNewProject(false, PopupInfo());
    PumpFor(50);
    std::string const shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Could Not Create Project Folder"), std::string::npos) << shown;
    // Runs whatever is in the queue to show that the failed request left no command behind that
    // would still make a project.
    manager->commandManager().runQueued({});
    EXPECT_EQ(manager->activeProject(), UUID());
    // The failure did not block later requests.
    FileAndFolderOptions::default_project_path.value.set(String((folder / "Projects/").c_str()));
    windows->createNewProject(false, PopupInfo());
    manager->commandManager().runQueued({});
    EXPECT_NE(manager->activeProject(), UUID());
}

// --- Open and import ----------------------------------------------------------------------------------

TEST_F(WindowManagerTest, OpenAndImportChoosers)
{
    std::string const projects = folder / "Projects/";
    mkdir(projects.c_str(), 0700);
    windows->userOpenProject(PopupInfo());
    // Open and import share this one chooser, so the pointer stays good for both halves of the
    // test. Title and filters must be set anew for each use; a filter left over from opening would
    // spoil the count of two below.
    FileChooserDialog* chooser = windows->fileChooser();
    ASSERT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->actionName().translation(), String("Open Project"));
    EXPECT_FALSE(chooser->isSaveMode());
    QStringList const filters = chooser->fileDialog()->nameFilters();
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].contains("*.kto")) << filters[0].toStdString();
    EXPECT_TRUE(SaveScreenshot(*chooser, "open_project_chooser.png"));
    // Closes the chooser as the user would by leaving it, before the next request takes it over.
    chooser->autoHideDialog(PopupInfo());

    FileFormat const csv = Format("Test CSV", "Points", ".csv");
    // Each format gives one name filter, hence two here against the single one for opening a
    // project.
    windows->userImportFile(PopupInfo(), Buffer<FileFormat>{csv, KTOFactory::KTOFormat()});
    EXPECT_EQ(chooser->actionName().translation(), String("Import File"));
    EXPECT_EQ(chooser->fileDialog()->nameFilters().size(), 2);
    EXPECT_TRUE(SaveScreenshot(*chooser, "import_file_chooser.png"));
    chooser->autoHideDialog(PopupInfo());
}

TEST_F(WindowManagerTest, OpenReplacesAnUnchangedProjectAfterASecond)
{
    addProject("Site");
    FileRequest request;
    // Writes a real project file, so that the request points at something that can be opened.
    WriteSmallProject(folder / "other.kto", "Other");
    request.file = File(String((folder / "other.kto").c_str()));
    request.format = KTOFactory::KTOFormat();
    windows->openUserFiles(Buffer<FileRequest>{request}, PopupInfo());
    // The clear is delayed when nothing was changed: after 300 ms the count must still be 0, and
    // it has to reach 1 within the next three seconds. The empty list of closes then shows that
    // the file is opened in this program and not through a restart.
    PumpFor(300);
    EXPECT_EQ(windows->clears, 0);
    ASSERT_TRUE(PumpUntil([this]() { return windows->clears == 1; }, 3000));
    EXPECT_TRUE(windows->closes.empty());
}

TEST_F(WindowManagerTest, OpenAsksToSaveChangedProject)
{
    addProject("Site");
    modify();
    FileRequest request;
    WriteSmallProject(folder / "other.kto", "Other");
    request.file = File(String((folder / "other.kto").c_str()));
    request.format = KTOFactory::KTOFormat();
    windows->openUserFiles(Buffer<FileRequest>{request}, PopupInfo());
    ExpectBox("Save Changes to Current Project?", Question, SaveDiscardCancel, "save_changes.png");
    ASSERT_TRUE(Answer(QMessageBox::Cancel));
    EXPECT_EQ(windows->clears, 0);
    // The same request can be sent again after Cancel, since the refused one changed nothing. This
    // time Discard skips the delay of the unchanged case, and the count is checked without
    // pumping.
    windows->openUserFiles(Buffer<FileRequest>{request}, PopupInfo());
    ASSERT_TRUE(Answer(QMessageBox::Discard));
    EXPECT_EQ(windows->clears, 1) << "discarding clears at once";
}

// --- Export, Save As and delete ---------------------------------------------------------------------

TEST_F(WindowManagerTest, ExportWithoutDataSaysSo)
{
    // An empty list of ids stands for nothing to export. The box has just an Ok button, and the
    // chooser must not open after it.
    windows->exportFile(ExportRequest(Buffer<UUID>(), PopupInfo()));
    ExpectBox("No Data to Export", "This project does not yet contain data that can be exported", QMessageBox::Ok,
              "no_data_to_export.png");
    ASSERT_TRUE(Answer(QMessageBox::Ok));
    EXPECT_EQ(windows->fileChooser()->isVisible(), false);
}

TEST_F(WindowManagerTest, ExportSuggestsASafeNameInTheFolder)
{
    Scene pit{TranslatedString(String("Pit 3.2"))};
    manager->addScene(pit, false);
    settle();
    FileFormat const csv = Format("Test CSV", "Points", ".csv");
    ExportRequest request(Buffer<UUID>{pit.uuid()}, PopupInfo());
    request.format = csv;
    // The preferred format is put second on purpose, so that finding it first among the filters
    // shows it was moved there.
    request.formats = Buffer<FileFormat>{Format("Test TXT", "Text", ".txt"), csv};
    windows->exportFile(request);
    FileChooserDialog* chooser = windows->fileChooser();
    ASSERT_TRUE(chooser->isVisible());
    EXPECT_TRUE(chooser->isSaveMode());
    EXPECT_EQ(chooser->saveContent(), Buffer<UUID>{pit.uuid()});
    QStringList const filters = chooser->fileDialog()->nameFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].contains("*.csv")) << "the preferred format stands first";
    // The dot in "Pit 3.2" becomes an underscore, which leaves one dot in the file name, the one
    // before the extension. Otherwise ".2" could be taken for an extension.
    EXPECT_TRUE(Suggested(chooser).endsWith("/Pit 3_2.csv")) << Suggested(chooser).toStdString();
    EXPECT_TRUE(SaveScreenshot(*chooser, "export_chooser.png"));
    chooser->autoHideDialog(PopupInfo());

    // A name that would leave the folder stays inside it.
    Scene odd{TranslatedString(String("../up"))};
    manager->addScene(odd, false);
    settle();
    // Only the ids change; the formats of the request carry over to this second export.
    request.ids = Buffer<UUID>{odd.uuid()};
    windows->exportFile(request);
    QString const suggested = Suggested(chooser);
    EXPECT_FALSE(suggested.contains("/../")) << suggested.toStdString();
    chooser->autoHideDialog(PopupInfo());
}

TEST_F(WindowManagerTest, DeleteAsksFirst)
{
    Scene scene = addProject("Site");
    Model pit = scene.createChild();
    pit.setProperty(DesignProperty::NAME, TranslatedString(String("Pit")));
    settle();
    windows->userDeleteObjects(Buffer<UUID>{pit.uuid()});
    ExpectBox("Delete", "Do you want to delete Pit?", QMessageBox::Yes | QMessageBox::No, "delete.png");
    ASSERT_TRUE(Answer(QMessageBox::No));
    // Runs the queue after No as well. A delete command queued in spite of the answer would remove
    // the model here and fail the next check.
    manager->commandManager().runQueued({});
    EXPECT_TRUE(manager->model(pit.uuid()).isValid());
    windows->userDeleteObjects(Buffer<UUID>{pit.uuid()});
    ASSERT_TRUE(Answer(QMessageBox::Yes));
    // Yes merely queues the deletion, so the model is looked up after the queue has run.
    manager->commandManager().runQueued({});
    EXPECT_FALSE(manager->model(pit.uuid()).isValid());

    // Without the warning the same call deletes with no box, and it takes the scene itself as
    // readily as a child.
    WindowOptions::warn_on_delete.value.set(false);
    windows->userDeleteObjects(Buffer<UUID>{scene.uuid()});
    EXPECT_EQ(OpenBox(), nullptr);
    manager->commandManager().runQueued({});
    EXPECT_FALSE(manager->model(scene.uuid()).isValid());
}

TEST_F(WindowManagerTest, ExportAndDeleteBoxesAreTranslatedUnderTheirIds)
{
    // A German table in the scratch folder, made the main translator for this test.
    std::string const shipped = folder / "const/Translations/";
    File(String(shipped.c_str())).create();
    Testing::WriteText(shipped + "de_DE.ini", "translation_id=de_DE\nlanguage_name=Deutsch\n");
    // The key for a text without an id of its own is derived from the text. Asking the Translator
    // for it keeps the table in step with that rule instead of repeating the rule here.
    std::string const question = Translator::DefaultLabel(String("Do you want to delete [model_name]?")).c_str();
    // The table covers both ways of looking up a text: a fixed id for the export message and the
    // derived key for the question. The placeholder is filled in after translation and may move,
    // so "[model_name] wirklich entfernen?" becomes "Pit wirklich entfernen?".
    Testing::WriteText(shipped + "de_DE.tr", "no_data_to_export_message=Keine Daten zum Exportieren\n" + question +
                                                 "=[model_name] wirklich entfernen?\n");
    // The resource folder and the main translator are global, so both are kept and put back at the
    // end. The folder is switched before the translator is made, so that "de_DE" is found in the
    // scratch folder.
    File const kept_resources = FileResource::PathToConstResources();
    FileResource::setPathToConstResources(File(String((folder / "const/").c_str())));
    Translator* const kept = Translator::main_translator.get();
    auto* german = new Translator(String("de_DE"));
    Translator::SetMainTranslator(german);

    windows->exportFile(ExportRequest(Buffer<UUID>(), PopupInfo()));
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000));
    EXPECT_EQ(OpenBox()->text().toStdString(), "Keine Daten zum Exportieren");
    EXPECT_TRUE(Answer(QMessageBox::Ok));

    Scene scene = addProject("Site");
    Model pit = scene.createChild();
    pit.setProperty(DesignProperty::NAME, TranslatedString(String("Pit")));
    settle();
    windows->userDeleteObjects(Buffer<UUID>{pit.uuid()});
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000));
    EXPECT_EQ(OpenBox()->text().toStdString(), "Pit wirklich entfernen?");
    EXPECT_TRUE(Answer(QMessageBox::No));

    // Must come before the delete, or the main translator would point to freed memory. The test
    // made the German translator and also frees it.
    Translator::SetMainTranslator(kept);
    delete german;
    FileResource::setPathToConstResources(kept_resources);
}

TEST_F(WindowManagerTest, SaveImageWritesThePictureToTheChosenFile)
{
    // Four bytes for each of the 2 * 3 pixels, 24 in total, in the order red, green, blue, alpha.
    // The picture is not square, so swapped width and height would show in the size check.
    Buffer<std::uint8_t> pixels;
    for (int i = 0; i < 2 * 3; ++i)
        for (std::uint8_t const channel : {std::uint8_t(200), std::uint8_t(10), std::uint8_t(30), std::uint8_t(255)})
            pixels.add(channel);
    ASSERT_TRUE(ImageFactory::DefaultFactory().addImageUncompressed(String("saved_picture_test"), pixels,
                                                                    Vector<2, std::uint32_t>(2u, 3u), true));
    std::string const suggested = folder / "suggested.png";
    windows->saveImage(String("saved_picture_test"), File(String(suggested.c_str())), PopupInfo());
    FileChooserDialog* images = nullptr;
    // The image chooser is not handed out by the window manager, so it is looked for among the
    // visible top-level widgets, leaving out the shared one.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* chooser = qobject_cast<FileChooserDialog*>(top);
            chooser != nullptr && chooser != windows->fileChooser() && chooser->isVisible())
            images = chooser;
    ASSERT_NE(images, nullptr) << "its own chooser, apart from the shared one";
    EXPECT_TRUE(Suggested(images).endsWith("/suggested.png")) << Suggested(images).toStdString();

    std::string const chosen = folder / "chosen.png";
    // Stands in for the user's choice by emitting the dialog's own signal. The path differs from
    // the suggestion, which shows that the chosen one is used.
    emit images->fileDialog()->filesSelected(QStringList{QString::fromStdString(chosen)});
    EXPECT_TRUE(PumpUntil([&]() { return !images->isVisible(); }, 2000));
    QImage const written(QString::fromStdString(chosen));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(2, 3));
    // Reads the last pixel, at the far corner. A QColor made from a pixel value ignores alpha, so
    // this compares the colour alone.
    EXPECT_EQ(QColor(written.pixel(1, 2)), QColor(200, 10, 30));
    EXPECT_FALSE(std::filesystem::exists(suggested)) << "only the chosen file is written";
}

// --- Files that the project names ---------------------------------------------------------------------

TEST_F(WindowManagerTest, OnlyPlainDocumentsOpenWithoutAQuestion)
{
    // An opener that records what it was asked to open.
    std::string const bin = folder / "bin/";
    mkdir(bin.c_str(), 0700);
    std::string const record = folder / "opened.txt";
    {
        // The inner block closes the stream, so the script is completely written, and no longer
        // open for writing, before it is run.
        std::ofstream script(bin + "xdg-open");
        // Appends one line for each argument it gets, so the number of lines in the record tells
        // how much was opened.
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record << "'\n";
    }
    chmod((bin + "xdg-open").c_str(), 0700);
    char const* old_path = std::getenv("PATH");
    // Copies the value, because the pointer from getenv may no longer hold once setenv has changed
    // the variable.
    std::string const saved_path = old_path != nullptr ? old_path : "";
    // The scratch folder comes first, so "xdg-open" finds the script above and no real program is
    // started.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);

    Scene scene = addProject("Site");
    std::string const document = folder / "notes.pdf";
    std::ofstream(document) << "x";
    std::string const program = folder / "tool.sh";
    std::ofstream(program) << "#!/bin/sh\n";
    // The execute right and the script content set this file apart from the document, which gets
    // neither.
    chmod(program.c_str(), 0700);
    FileResourceModel plain(scene.createChild());
    plain.setFile(File(String(document.c_str())));
    FileResourceModel runnable(scene.createChild());
    runnable.setFile(File(String(program.c_str())));
    settle();

    windows->showModelProperties(ShowPropertiesSettings(plain.uuid(), PopupInfo()));
    EXPECT_EQ(OpenBox(), nullptr);
    // The opener is a process of its own, so its record appears some time after the call. This
    // waits up to 100 * 20 ms, two seconds, and stops as soon as there is text.
    for (int i = 0; i < 100 && ReadText(record).empty(); ++i)
        PumpFor(20);
    std::string const opened = ReadText(record);
    EXPECT_NE(opened.find("notes.pdf"), std::string::npos) << opened;
    EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 1);

    windows->showModelProperties(ShowPropertiesSettings(runnable.uuid(), PopupInfo()));
    ASSERT_TRUE(PumpUntil([]() { return OpenBox() != nullptr; }, 3000));
    // The question has to name the full path, so that the user can see which file would be run.
    EXPECT_TRUE(OpenBox()->text().contains(QString::fromStdString(program)));
    ASSERT_TRUE(Answer(QMessageBox::No));
    // Gives an opener started in spite of No time to write its line before the record is compared
    // with the earlier text.
    PumpFor(200);
    EXPECT_EQ(ReadText(record), opened) << "nothing more was opened";
    // The environment belongs to the whole test program, so later tests need the old search path
    // back.
    setenv("PATH", saved_path.c_str(), 1);
}
