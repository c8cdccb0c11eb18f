/*
 * Drives the running program through its own window manager, to exercise opening and creating
 * projects without a user. The bench turns each registered test into a button; pressing it calls
 * performTest with the bench itself, and releasing a looped test's button calls stopTest. A looped
 * test owns a timer whose ticks count steps and pass them to a step function, which either presses
 * keys to answer dialogs or performs the action. The open-and-close test reads the testing folder
 * back from the bench at each action, so a newly chosen folder takes effect while it runs.
 */
#include "KALTO/Startup/AutomatedTestingDialog.h"

#include "Base/Application/FileResource.h"
#include "Base/Text/Translator.h"
#include "Base/Text/UUID.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Formats/FileFormat.h"
#include "FormatHub/Formats/FileRequest.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QTimer>
#include <cstdlib>
#include <limits>
#include <random>

namespace KALTO
{
namespace
{
TranslatedString Label(char const* english)
{
    // The English text serves both as the source of the label's key and as its default wording.
    return TranslatedString(Translator::DefaultLabel(english), english);
}

/// Shared by every open-and-close test; seeded once, on first use.
std::mt19937& OpenCloseGenerator()
{
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(std::rand()));
    return generator;
}

/// The formats that read the file.
Buffer<FileFormat> ReadingFormats(File const& file)
{
    Buffer<FileFormat> formats;
    ModelFactory::DefaultFactory().getSupportedFormats(formats, file);
    return formats;
}

/// Opens a readable file of the testing folder or, with the same chance as each file, starts a new project.
void OpenOrCreate(WindowManager* window_manager, AutomatedTestingDialog* dialog)
{
    if (dialog == nullptr)
        return;
    // Without a usable testing folder the step does nothing at all; it does not fall back to a new
    // project.
    File const folder = dialog->testFolder();
    if (!folder.exists() || !folder.isDirectory())
        return;
    Buffer<File> readable;
    for (File const& child : folder.getChildren())
    {
        if (!ReadingFormats(child).isEmpty())
            readable.add(child);
    }
    // Both bounds are included, so the range has one value more than there are files. With 3
    // readable files it gives 0 to 3: 0, 1 and 2 open a file and 3 starts a project, each with
    // chance 1/4. With no readable file the result must be 0, which equals the size, and a new
    // project is started.
    std::uniform_int_distribution<std::uint32_t> pick(0, readable.size());
    std::uint32_t const index = pick(OpenCloseGenerator());
    if (index == readable.size())
    {
        window_manager->onNewProjectSelected(true, PopupInfo());
        return;
    }
    // The formats are asked for again because only the files were collected above; the test for
    // empty guards formats[0].
    Buffer<FileFormat> const formats = ReadingFormats(readable[index]);
    if (formats.isEmpty())
        return;
    window_manager->openUserFiles(Buffer<FileRequest>{FileRequest{readable[index], formats[0]}}, PopupInfo());
}
} // namespace

// --- Looped tests ---------------------------------------------------------------------------------------

LoopedAutomatedTest::LoopedAutomatedTest(
    std::function<void(unsigned int, AutomatedTestingDialog*)> const& step_function)
    : m_step_function(step_function), m_timer(new QTimer())
{
    // The flag belongs to the base class, so it is set in the body and not in the initialiser
    // list.
    m_is_looped = true;
    m_timer->setSingleShot(false);
    m_timer->setInterval(c_step_interval);
    // The timer is also the connection's context object, so deleting it in the destructor ends the
    // connection and tick cannot reach a destroyed test.
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this]() { tick(); });
}

LoopedAutomatedTest::~LoopedAutomatedTest()
{
    delete m_timer;
}

bool LoopedAutomatedTest::performTest(AutomatedTestingDialog* dialog)
{
    m_step_index = 0;
    m_dialog = dialog;
    // Calling start on a running timer would begin its interval anew, so only a stopped one is
    // started.
    if (!m_timer->isActive())
        m_timer->start();
    return true;
}

void LoopedAutomatedTest::stopTest()
{
    m_timer->stop();
}

void LoopedAutomatedTest::tick()
{
    // Counting before the call makes the first step 1, since performTest resets the index to 0.
    ++m_step_index;
    if (m_step_function)
        m_step_function(m_step_index, m_dialog);
}

bool LoopedAutomatedTest::AnswerOrAct(unsigned int step, WindowManager* window_manager)
{
    // With a period of 5, steps 1 to 4 press the keys and step 5 acts, then 6 to 9 and 10. A
    // dialog raised by an action thus gets four rounds of answers before the next action.
    if (step % c_action_period == 0)
        return true;
    window_manager->simulateKeyPress(Qt::Key_Return);
    window_manager->simulateKeyPress(Qt::Key_D);
    return false;
}

NewProjectTest::NewProjectTest(WindowManager* window_manager)
    : LoopedAutomatedTest(
          [window_manager](unsigned int step, AutomatedTestingDialog*)
          {
              if (AnswerOrAct(step, window_manager))
                  window_manager->onNewProjectSelected(true, PopupInfo());
          })
{
    m_icon = "new";
    m_title = Label("New Project");
}

OpenCloseTest::OpenCloseTest(WindowManager* window_manager)
    : LoopedAutomatedTest(
          [window_manager](unsigned int step, AutomatedTestingDialog* dialog)
          {
              if (AnswerOrAct(step, window_manager))
                  OpenOrCreate(window_manager, dialog);
          })
{
    m_icon = "open";
    m_title = Label("Open/Close");
}

// --- Network information ----------------------------------------------------------------------------------

GrabNetworkInfo::GrabNetworkInfo(WindowManager*)
{
    m_icon = "information";
    m_title = Label("Network Info");
}

bool GrabNetworkInfo::performTest(AutomatedTestingDialog*)
{
    return true;
}

void GrabNetworkInfo::stopTest() {}

// --- The bench ----------------------------------------------------------------------------------------------

Buffer<AutomatedTest*> AutomatedTestingDialog::s_application_tests;

AutomatedTestingDialog::AutomatedTestingDialog(QWidget* parent)
    : RibbonSubGroup(Label("Testing"), parent), m_test_folder(Project::DefaultFolder())
{
    setWindowTitle(QString::fromUtf8(title().translation().c_str()));
    // Walks the shared list once; a test registered later does not reach this dialog.
    for (AutomatedTest* test : s_application_tests)
        addTest(test);
}

AutomatedTestingDialog::~AutomatedTestingDialog() = default;

void AutomatedTestingDialog::AddTest(AutomatedTest* test)
{
    s_application_tests.add(test);
}

void AutomatedTestingDialog::addTest(AutomatedTest* test)
{
    // Only the pointer is kept, here and in the button's callback, so the test must outlive the
    // dialog.
    m_tests.add(test);
    auto* button = new Button(test->title(), test->icon(),
                              [this, test](Button* pressed)
                              {
                                  // A plain test runs at each press. A looped one follows the
                                  // button's new state, which is already up to date when the
                                  // callback runs: checked starts it, unchecked stops it.
                                  if (!test->isLooped())
                                      test->performTest(this);
                                  else if (pressed->isChecked())
                                      test->performTest(this);
                                  else
                                      test->stopTest();
                              });
    button->setCheckable(test->isLooped());
    addButton(button, std::numeric_limits<std::uint32_t>::max(), false);
}

void AutomatedTestingDialog::chooseTestFolder()
{
    File memory = FileResource::PathToUserDynamicResources();
    memory.appendPath(String("recent_testing_folders.ini"));
    auto* chooser = new FileChooserDialog(memory, true, nullptr);
    FileFormat folder(UUID::CreateUUID("Folder"));
    folder.name = Label("Testing Folder");
    folder.extension = File::PathSepS;
    chooser->setOptions(Buffer<FileFormat>{folder}, false);
    chooser->setActionName(Label("Choose Testing Folder"));
    chooser->setCurrentFile(m_test_folder);
    connect(chooser, &FileChooserDialog::finishedSignal, this,
            [this, chooser]()
            {
                Buffer<File> const selected = chooser->getSelected();
                // Anything but exactly one selected folder leaves the testing folder as it was;
                // the chooser is hidden in either case.
                if (selected.size() == 1)
                    m_test_folder = selected[0];
                chooser->autoHideDialog(PopupInfo());
            });
    // The chooser has no parent widget: it goes with the bench, or when it is hidden, since each call makes
    // its own.
    connect(this, &QObject::destroyed, chooser, &QObject::deleteLater);
    chooser->delete_on_hide = true;
    chooser->autoShowDialog(PopupInfo());
}
} // namespace KALTO
