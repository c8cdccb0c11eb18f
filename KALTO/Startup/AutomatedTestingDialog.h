#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"

#include <cstdint>
#include <functional>

class QTimer;

namespace KALTO
{
class AutomatedTestingDialog;
class WindowManager;

/// One test of the in-application test bench: a button title and icon, and what the button starts and
/// stops. Looped tests have a checkable button that turns them on and off. Tests are registered by
/// pointer and never copied or deleted by the bench. User-interface thread only.
class AutomatedTest
{
  public:
    AutomatedTest() = default;
    AutomatedTest(AutomatedTest const&) = delete;
    AutomatedTest& operator=(AutomatedTest const&) = delete;
    virtual ~AutomatedTest() = default;

    /// Starts the test for the dialog; the result is success.
    virtual bool performTest(AutomatedTestingDialog* dialog) = 0;
    virtual void stopTest() = 0;

    [[nodiscard]] String const& icon() const { return m_icon; }
    [[nodiscard]] TranslatedString const& title() const { return m_title; }
    [[nodiscard]] bool isLooped() const { return m_is_looped; }

  protected:
    String m_icon;
    TranslatedString m_title;
    bool m_is_looped = false;
};

/// A test that calls its step function once a second, with the step number (1 first) and the dialog that
/// started it, until it is stopped. Starting again restarts the count; starting while it runs resets the
/// count but keeps the timer's phase.
class LoopedAutomatedTest : public AutomatedTest
{
  public:
    explicit LoopedAutomatedTest(std::function<void(unsigned int, AutomatedTestingDialog*)> const& step_function);
    ~LoopedAutomatedTest() override;

    bool performTest(AutomatedTestingDialog* dialog) override;
    /// Stops the timer; the step count keeps its value.
    void stopTest() override;
    [[nodiscard]] std::uint32_t testStepIndex() const { return m_step_index; }

    /// Milliseconds between two steps.
    static constexpr int c_step_interval = 1000;

  protected:
    /// Steps that are no multiple of this answer whatever dialog is up; the others act.
    static constexpr unsigned int c_action_period = 5;
    /// Whether a step acts; otherwise it presses Return and D in the main window and does nothing else.
    static bool AnswerOrAct(unsigned int step, WindowManager* window_manager);

    std::function<void(unsigned int, AutomatedTestingDialog*)> m_step_function;
    QTimer* m_timer;
    AutomatedTestingDialog* m_dialog = nullptr;
    std::uint32_t m_step_index = 0;

  private:
    void tick();
};

/// Starts a new project every five seconds, answering the questions in between.
class NewProjectTest : public LoopedAutomatedTest
{
  public:
    explicit NewProjectTest(WindowManager* window_manager);
};

/// Every five seconds opens a file of the testing folder that some format reads, or, with the same chance
/// as each file, starts a new project; answers the questions in between.
class OpenCloseTest : public LoopedAutomatedTest
{
  public:
    explicit OpenCloseTest(WindowManager* window_manager);
};

/// A test without steps: it reports success.
class GrabNetworkInfo : public AutomatedTest
{
  public:
    explicit GrabNetworkInfo(WindowManager* window_manager);

    bool performTest(AutomatedTestingDialog* dialog) override;
    void stopTest() override;
};

/// The test bench: a ribbon sub-group "Testing" with one button per test, in order, and the testing folder
/// the tests read. Tests registered with AddTest get a button in every dialog made afterwards.
class AutomatedTestingDialog : public RibbonSubGroup
{
    Q_OBJECT

  public:
    /// Starts with the default project folder as the testing folder and a button per registered test.
    explicit AutomatedTestingDialog(QWidget* parent = nullptr);
    ~AutomatedTestingDialog() override;

    /// Registers a test for the dialogs made from now on (duplicates are kept).
    static void AddTest(AutomatedTest* test);
    /// Adds the test's button at the end; a looped test's button is checkable.
    void addTest(AutomatedTest* test);
    /// Shows a folder chooser whose single choice becomes the testing folder.
    void chooseTestFolder();
    [[nodiscard]] File testFolder() const { return m_test_folder; }
    [[nodiscard]] Buffer<AutomatedTest*> const& tests() const { return m_tests; }

  private:
    File m_test_folder;
    Buffer<AutomatedTest*> m_tests;

    static Buffer<AutomatedTest*> s_application_tests;
};
} // namespace KALTO
