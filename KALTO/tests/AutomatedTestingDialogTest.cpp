/*
 * Drives the testing bench through its own buttons and step functions and checks what reaches the
 * window manager. Tests are put into a process-wide registry or into a single dialog; a click
 * starts one, and a looped test then gets numbered steps from a timer until a second click. Timed
 * cases pump the event loop until enough steps have come, while the open-and-close case calls the
 * step function by hand, with a recording window manager in place of the real flows. The last case
 * answers the folder chooser by emitting its signal.
 */
#include "KALTO/Startup/AutomatedTestingDialog.h"

#include "Base/Application/FileResource.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTest>
#include <cstdio>
#include <vector>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// The bench's buttons, in order.
std::vector<Button*> Buttons(AutomatedTestingDialog const& dialog)
{
    return dialog.buttons();
}

/// The visible folder chooser, or null.
FileChooserDialog* OpenChooser()
{
    // Hidden choosers are passed over because a closed one stays in Qt's list until its deferred
    // deletion has run.
    for (QWidget* widget : QApplication::topLevelWidgets())
    {
        if (auto* chooser = qobject_cast<FileChooserDialog*>(widget); chooser != nullptr && chooser->isVisible())
            return chooser;
    }
    return nullptr;
}

/// One call of a step function: the step, the dialog and when it came.
struct Step
{
    // Counts from 1: the first step after a start carries 1, while the test's own index reads 0
    // until then.
    unsigned int index;
    AutomatedTestingDialog* dialog;
    // Milliseconds on the clock the test starts just before its click.
    qint64 at;
};

/// An open-and-close test whose steps the test runs itself, without waiting for the timer.
class SteppedOpenClose : public OpenCloseTest
{
  public:
    using OpenCloseTest::OpenCloseTest;
    // Goes straight to the step function, so the caller picks the index and hundreds of steps run
    // without a second's wait for each.
    void step(unsigned int index, AutomatedTestingDialog* dialog) { m_step_function(index, dialog); }
};

/// Records the files opened and the new projects asked for instead of running the flows.
class RecordingWindowManager : public TestWindowManager
{
  public:
    using TestWindowManager::TestWindowManager;
    void openUserFiles(Buffer<FileRequest> const& requests, PopupInfo) override { opened.push_back(requests); }
    void onNewProjectSelected(bool show_properties, PopupInfo const&) override
    {
        new_projects.push_back(show_properties);
    }

    // One entry for each call, not for each file, so its size counts the actions that opened
    // something.
    std::vector<Buffer<FileRequest>> opened;
    std::vector<bool> new_projects;
};

/// Records the keys pressed in a widget.
class KeyRecorder : public QObject
{
  public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        // False lets the key travel on to the widget, so recording does not change what it does.
        return false;
    }
    std::vector<int> keys;
};

class AutomatedTestingDialogTest : public WindowManagerTest
{
  protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        // The option outlives a single test, so its value is kept here and put back in TearDown
        // before the base fixture is taken down.
        m_dialog_option = WindowOptions::show_new_project_dialog.value.get();
        WindowOptions::show_new_project_dialog.value.set(false);
    }
    void TearDown() override
    {
        WindowOptions::show_new_project_dialog.value.set(m_dialog_option);
        WindowManagerTest::TearDown();
    }

  private:
    bool m_dialog_option = true;
};
} // namespace

TEST_F(AutomatedTestingDialogTest, RegisteredTestsGetButtonsInDialogsMadeAfterwards)
{
    // The registry is process-wide and only grows: counts are taken relative to what is there.
    AutomatedTestingDialog before;
    std::size_t const registered = Buttons(before).size();

    // Never started here, so they never call the window manager they were given.
    static NewProjectTest new_project(nullptr);
    static OpenCloseTest open_close(nullptr);
    static GrabNetworkInfo network(nullptr);
    // The registry is handed addresses and outlasts this test body, which is why the three tests
    // are static.
    AutomatedTestingDialog::AddTest(&new_project);
    AutomatedTestingDialog::AddTest(&open_close);
    AutomatedTestingDialog::AddTest(&network);

    EXPECT_EQ(Buttons(before).size(), registered) << "a dialog made earlier keeps its buttons";
    EXPECT_EQ(before.tests().size(), registered);

    AutomatedTestingDialog after;
    EXPECT_EQ(after.windowTitle(), QStringLiteral("Testing"));
    EXPECT_EQ(after.title().translation(), String("Testing"));
    std::vector<Button*> const buttons = Buttons(after);
    // Stops here on a wrong count, since the next line indexes up to registered + 2. With 2 tests
    // registered before, the new buttons are 2, 3 and 4 of 5.
    ASSERT_EQ(buttons.size(), registered + 3);
    Button* const made[] = {buttons[registered], buttons[registered + 1], buttons[registered + 2]};
    EXPECT_EQ(made[0]->title().translation(), String("New Project"));
    EXPECT_EQ(made[0]->iconName(), String("new"));
    EXPECT_TRUE(made[0]->isCheckable());
    EXPECT_EQ(made[1]->title().translation(), String("Open/Close"));
    EXPECT_EQ(made[1]->iconName(), String("open"));
    EXPECT_TRUE(made[1]->isCheckable());
    EXPECT_EQ(made[2]->title().translation(), String("Network Info"));
    EXPECT_EQ(made[2]->iconName(), String("information"));
    EXPECT_FALSE(made[2]->isCheckable());
    // Tests and buttons share one order, so the same offset finds the test behind a button.
    EXPECT_EQ(after.tests()[static_cast<std::uint32_t>(registered) + 2], &network);
    EXPECT_EQ(after.testFolder().getPath(), Project::DefaultFolder().getPath());

    after.resize(after.sizeHint());
    after.show();
    PumpFor(50);
    EXPECT_TRUE(SaveScreenshot(after, "automated-testing.png"));

    // The test without steps only reports success; its button stays unchecked.
    QTest::mouseClick(made[2], Qt::LeftButton);
    EXPECT_FALSE(made[2]->isChecked());
    EXPECT_TRUE(network.performTest(&after));

    // A test added to one dialog appears in that dialog only.
    GrabNetworkInfo own(nullptr);
    after.addTest(&own);
    EXPECT_EQ(Buttons(after).size(), registered + 4);
    // The fresh dialog is built from the registry alone: with nothing registered before, it has 3
    // buttons while the dialog above has 4.
    EXPECT_EQ(AutomatedTestingDialog().buttons().size(), registered + 3);
}

TEST_F(AutomatedTestingDialogTest, ClicksStartAndStopALoopedTestStepsComeASecondApart)
{
    QElapsedTimer clock;
    std::vector<Step> steps;
    LoopedAutomatedTest looped(
        [&](unsigned int index, AutomatedTestingDialog* dialog) {
            steps.push_back(Step{index, dialog, clock.elapsed()});
        });
    EXPECT_TRUE(looped.isLooped());
    AutomatedTestingDialog dialog;
    dialog.addTest(&looped);
    // A test added to a dialog gets its button at the end.
    Button* const button = Buttons(dialog).back();
    ASSERT_TRUE(button->isCheckable());

    // Started before the click, because the step function reads it and the first step's delay is
    // measured from here.
    clock.start();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->isChecked());
    // The click itself runs no step; the first one waits for the timer.
    EXPECT_EQ(looped.testStepIndex(), 0u);
    // Three steps need about three seconds; the rest of the eight is slack. It must be an ASSERT
    // because steps[0] is read below.
    ASSERT_TRUE(PumpUntil([&]() { return steps.size() >= 3; }, 8000));
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ(steps[i].index, i + 1);
        EXPECT_EQ(steps[i].dialog, &dialog);
    }
    // About a second apart, the first a second after the click; loose bounds for a busy machine.
    EXPECT_GE(steps[0].at, 800);
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i].at - steps[i - 1].at, 500) << i;

    // Starting again while it runs restarts the count.
    EXPECT_TRUE(looped.performTest(&dialog));
    EXPECT_EQ(looped.testStepIndex(), 0u);
    // Taken before events are pumped again, so it is also the position of the first step after the
    // restart. With 3 steps recorded, steps[3] must carry index 1.
    std::size_t const restarted = steps.size();
    ASSERT_TRUE(PumpUntil([&]() { return steps.size() > restarted; }, 4000));
    EXPECT_EQ(steps[restarted].index, 1u);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isChecked());
    std::size_t const stopped = steps.size();
    std::uint32_t const kept = looped.testStepIndex();
    // Longer than the one-second interval, so a timer still running would have time to add a step.
    // Stopping also leaves the index where it was; only a new start sets it back to 0.
    PumpFor(1600);
    EXPECT_EQ(steps.size(), stopped) << "no step after the second click";
    EXPECT_EQ(looped.testStepIndex(), kept);
}

TEST_F(AutomatedTestingDialogTest, NewProjectTestMakesAProjectAtStepFive)
{
    NewProjectTest test(windows.get());
    AutomatedTestingDialog dialog;
    dialog.addTest(&test);
    Button* const button = Buttons(dialog).back();
    QTest::mouseClick(button, Qt::LeftButton);
    // A default UUID means that no project is active, so the project found below must come from
    // the test's steps.
    ASSERT_EQ(manager->activeProject(), UUID());

    bool early = false;
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            // Queued commands are run by hand on each pass, before the active project is looked
            // at.
            manager->commandManager().runQueued({});
            bool const made = manager->activeProject() != UUID();
            // Remembers a project that appears too soon: one made at index 3 sets the flag, one
            // made at index 5 leaves it false. Nine seconds leave room for five steps about a
            // second apart.
            early = early || (made && test.testStepIndex() < 5);
            return made;
        },
        9000));
    EXPECT_FALSE(early);
    EXPECT_EQ(test.testStepIndex(), 5u);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(OpenBox(), nullptr);
    settle();
}

TEST_F(AutomatedTestingDialogTest, OpenCloseOpensOnlyFilesAFormatReads)
{
    // Makes .kto a readable format, so that of the three files written below just site.kto
    // qualifies.
    ModelFactory::DefaultFactory().enableFactory(&KTOFactory::DefaultFactory());
    // The recording window manager stands in for the fixture's.
    windows.reset();
    RecordingWindowManager recording(manager.get());
    KeyRecorder keys;
    recording.mainWindow()->installEventFilter(&keys);

    std::string const projects = folder / "Projects/";
    File(String(projects.c_str())).create();
    WriteText(projects + "site.kto", "not read by this test");
    WriteText(projects + "notes.unknownformat", "no format reads this");
    WriteText(projects + "README", "nor this");

    AutomatedTestingDialog dialog;
    // The dialog takes the project folder as its testing folder when it is built, so the folder
    // and its files are made first.
    ASSERT_EQ(dialog.testFolder().getPath(), String(projects.c_str()));
    SteppedOpenClose test(&recording);
    // Started and stopped with no event loop in between, so no timer step can slip in among those
    // called by hand.
    test.performTest(&dialog);
    test.stopTest();

    // Steps that are no multiple of five answer with Return and D and do nothing else.
    test.step(1, &dialog);
    EXPECT_EQ(keys.keys, (std::vector<int>{Qt::Key_Return, Qt::Key_D}));
    EXPECT_TRUE(recording.opened.empty());
    EXPECT_TRUE(recording.new_projects.empty());

    // Steps 1 to 300 hold 60 multiples of five, and each of those must leave exactly one record in
    // one of the two lists. At one half each, all 60 going the same way has a chance of 2 in 2^60,
    // so both lists can be expected to be filled.
    unsigned int const actions = 60;
    for (unsigned int step = 1; step <= actions * 5; ++step)
        test.step(step, &dialog);
    EXPECT_EQ(recording.opened.size() + recording.new_projects.size(), actions);
    // One readable file: each action opens it or starts a new project, each with chance one half.
    EXPECT_FALSE(recording.opened.empty());
    EXPECT_FALSE(recording.new_projects.empty());
    for (Buffer<FileRequest> const& requests : recording.opened)
    {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].file.getPath(), String((projects + "site.kto").c_str()));
        EXPECT_EQ(requests[0].format.extension, KTOFactory::KTOFormat().extension);
    }
    for (bool const show_properties : recording.new_projects)
        EXPECT_TRUE(show_properties);

    // Without a readable file every action starts a new project.
    std::remove((projects + "site.kto").c_str());
    recording.opened.clear();
    recording.new_projects.clear();
    for (unsigned int step = 5; step <= 50; step += 5)
        test.step(step, &dialog);
    EXPECT_TRUE(recording.opened.empty());
    EXPECT_EQ(recording.new_projects.size(), 10u);

    // A testing folder that is not there does nothing.
    FileAndFolderOptions::default_project_path.value.set(String((folder / "Missing/").c_str()));
    // A new dialog is needed because the earlier one keeps the folder it was built with; the step
    // works on the dialog it is given. The ten projects recorded above are cleared first so that
    // an empty list means something.
    AutomatedTestingDialog elsewhere;
    recording.new_projects.clear();
    test.step(5, &elsewhere);
    EXPECT_TRUE(recording.new_projects.empty());
    EXPECT_TRUE(recording.opened.empty());
}

TEST_F(AutomatedTestingDialogTest, OnlyASingleChosenFolderBecomesTheTestingFolder)
{
    std::string const first = folder / "First/";
    std::string const second = folder / "Second/";
    File(String(first.c_str())).create();
    File(String(second.c_str())).create();
    AutomatedTestingDialog dialog;
    File const initial = dialog.testFolder();

    dialog.chooseTestFolder();
    FileChooserDialog* chooser = OpenChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isFolderMode());
    EXPECT_EQ(chooser->actionName().translation(), String("Choose Testing Folder"));
    // Turns null when the chooser is destroyed, which the raw pointer could not show.
    QPointer<FileChooserDialog> gone(chooser);
    // Emitted directly, as if the user had accepted two folders, so no native or modal dialog has
    // to be operated.
    emit chooser->fileDialog()->filesSelected(
        {QString::fromStdString(folder / "First"), QString::fromStdString(folder / "Second")});
    EXPECT_EQ(dialog.testFolder(), initial) << "two folders keep the folder";
    EXPECT_TRUE(PumpUntil(
        [&]()
        {
            // Deferred deletions wait for control to return to the right event loop level, so they
            // are sent explicitly here. The first chooser must be gone before the second is looked
            // up.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gone.isNull();
        },
        3000))
        << "the chooser goes when hidden";

    dialog.chooseTestFolder();
    chooser = OpenChooser();
    ASSERT_NE(chooser, nullptr);
    emit chooser->fileDialog()->filesSelected({QString::fromStdString(folder / "Second")});
    // The chooser hands over the path without a final slash, and the testing folder ends with one:
    // "Second" becomes "Second/".
    EXPECT_EQ(dialog.testFolder().getPath(), String(second.c_str()));

    // The chooser keeps its recent folders in its own file.
    File memory = FileResource::PathToUserDynamicResources();
    memory.appendPath(String("recent_testing_folders.ini"));
    EXPECT_TRUE(memory.exists()) << memory.getPath().c_str();
}
