// The program as a new user meets it, replayed in its own process on a real X server (under a window
// manager): the program's own start-up with its modules, driven through its windows with clicks and keys.
//   kalto-replay first <project folder> <screenshot folder>
//       first run: New, Add Workflow with a Run of `echo hi`, Run, Create, Ctrl+S (Save As into the folder
//       offered), quit
//   kalto-replay open <project file> <screenshot folder>
//       a start with --open: Ctrl+S saves, closing asks nothing
//   kalto-replay tablet <project folder> <screenshot folder>
//       New, Tablet: the views fill the window beside the ribbon's column; four times + Add View, Desktop:
//       every view is docked in the main window
// Every step checks that no text on screen is a translation key; each ends with "replay: passed" and
// status 0, or a line saying what went wrong and status 1.
#include "Base/Application/ApplicationResource.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/tests/ClickShownTab.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using namespace KALTO::Replay;

namespace
{
std::string g_mode;
std::string g_target;
bool g_quitting = false;

/// Closes whatever set-up window the first start shows, as its close button does.
void CloseSetupWindows()
{
    KALTO::Testing::PumpFor(500);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != Main() && top->isWindow() && top->windowType() != Qt::ToolTip)
            top->close();
    KALTO::Testing::PumpFor(200);
}

/// Closes the main window as the window manager's close button does; fails when a question comes.
[[noreturn]] void Quit()
{
    g_quitting = true;
    QTimer::singleShot(0, []() { Main()->close(); });
    KALTO::Testing::PumpUntil([]() { return ShownBox() != nullptr; }, 3000);
    if (QMessageBox* box = ShownBox())
        Fail("closing asked: " + box->text().toStdString());
    Fail("the program did not end when its window closed");
}

/// In the workflow's dialog: the Run kind chosen in the kinds tree, Insert, and in the action's own dialog a
/// command `echo` with the argument `hi`, then Create.
void AddRunAction(QWidget* dialog)
{
    QTreeWidget* kinds = nullptr;
    QList<QTreeWidgetItem*> found;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (QTreeWidget* tree : dialog->findChildren<QTreeWidget*>())
                      if (tree->isVisible())
                      {
                          found = tree->findItems("Run", Qt::MatchExactly | Qt::MatchRecursive);
                          if (!found.isEmpty())
                              kinds = tree;
                      }
                  return kinds != nullptr;
              },
              3000),
          "the workflow dialog lists no Run kind");
    kinds->scrollToItem(found.first());
    KALTO::Testing::PumpFor(50);
    QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(found.first()).center());
    QAbstractButton* insert = nullptr;
    // The button grows into its place: clicked once it has its width.
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  insert = ShownButton(dialog, "Insert Run");
                  return insert != nullptr && insert->width() >= insert->sizeHint().width();
              },
              3000),
          "choosing Run offered no Insert Run");
    QTest::mouseClick(insert, Qt::LeftButton);
    QWidget* run_dialog = nullptr;
    QLineEdit* command = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (QWidget* top : QApplication::topLevelWidgets())
                      if (top->isVisible() && top != dialog)
                          if (auto* field = top->findChild<QLineEdit*>("command"); field != nullptr)
                          {
                              run_dialog = top;
                              command = field;
                          }
                  return command != nullptr;
              },
              5000),
          "Insert Run showed no properties with a command field");
    auto* const args = run_dialog->findChild<QLineEdit*>("args");
    Check(args != nullptr, "the Run dialog has no arguments field");
    TypeInto(command, "echo");
    TypeInto(args, "hi");
    CheckNoRawKey("run action dialog");
    Shot(run_dialog, "replay-run-action.png");
    // The Create of the Run action's own properties: the nearest one around its fields.
    QAbstractButton* create = nullptr;
    for (QWidget* up = command->parentWidget(); up != nullptr && create == nullptr; up = up->parentWidget())
        create = ShownButton(up, "Create");
    Check(create != nullptr, "the Run action's properties have no Create");
    QTest::mouseClick(create, Qt::LeftButton);
    KALTO::Testing::PumpFor(300);
}

/// The workflow's Run from its dialog: the terminal shows the command's output and the rows their status.
/// Gives the window that shows the workflow's properties.
QWidget* RunWorkflow()
{
    QWidget* dialog = nullptr;
    QWidget* workflow_editor = nullptr;
    QAbstractButton* run = nullptr;
    // The workflow's properties may have moved to another window (docked beside the action's) meanwhile: the
    // shown action editor whose kind reads Workflow.
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (QWidget* top : QApplication::topLevelWidgets())
                  {
                      if (!top->isVisible())
                          continue;
                      for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
                      {
                          if (!button->isVisible() || button->text().remove('&') != "Run Using KALTO")
                              continue;
                          // The editor holding the button: its first ancestor that shows the kind.
                          for (QWidget* up = button->parentWidget(); up != nullptr; up = up->parentWidget())
                          {
                              QComboBox* kind = nullptr;
                              for (QComboBox* combo : up->findChildren<QComboBox*>())
                                  if (combo->isVisible() && kind == nullptr)
                                      kind = combo;
                              if (kind == nullptr)
                                  continue;
                              if (kind->currentText() != "Workflow")
                                  break;
                              run = button;
                              workflow_editor = up;
                              return true;
                          }
                      }
                  }
                  return false;
              },
              3000),
          "no workflow shows Run Using KALTO");
    dialog = run->window();
    QApplication::setActiveWindow(dialog);
    QTest::mouseClick(run, Qt::LeftButton);
    auto terminal_says_hi = [workflow_editor]()
    {
        for (QPlainTextEdit* text : workflow_editor->findChildren<QPlainTextEdit*>())
            if (text->isVisible() && text->toPlainText().split('\n').contains("hi"))
                return true;
        for (QTextEdit* text : workflow_editor->findChildren<QTextEdit*>())
            if (text->isVisible() && text->toPlainText().split('\n').contains("hi"))
                return true;
        return false;
    };
    Check(KALTO::Testing::PumpUntil(terminal_says_hi, 15000), "the run's terminal never showed hi");
    Check(KALTO::Testing::PumpUntil([&]() { return ShownButton(workflow_editor, "Finish") != nullptr; }, 15000),
          "the run did not end");
    KALTO::Testing::PumpFor(300);
    CheckNoRawKey("workflow run");
    QPixmap const terminal = dialog->grab();
    if (QAbstractButton* finish = ShownButton(workflow_editor, "Finish"))
        QTest::mouseClick(finish, Qt::LeftButton);
    KALTO::Testing::PumpFor(600);
    // A click on the empty part of the rows' table, so that the status shows unselected.
    for (QAbstractItemView* view : workflow_editor->findChildren<QAbstractItemView*>())
        if (view->isVisible() && qobject_cast<QTreeWidget*>(view) == nullptr && view->model() != nullptr &&
            view->model()->rowCount() > 0)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 5));
    KALTO::Testing::PumpFor(200);
    CheckNoRawKey("workflow after its run");
    // One picture of the run: its terminal beside the rows with their status.
    QPixmap const rows = dialog->grab();
    QPixmap both(terminal.width() + rows.width(), std::max(terminal.height(), rows.height()));
    both.fill(dialog->palette().color(QPalette::Window));
    {
        QPainter painter(&both);
        painter.drawPixmap(0, 0, terminal);
        painter.drawPixmap(terminal.width(), 0, rows);
    }
    QDir().mkpath(QString::fromStdString(ShotFolder()));
    Check(both.save(QString::fromStdString(ShotFolder() + "/replay-workflow-run.png")), "no screenshot of the run");
    return dialog;
}

void First()
{
    CloseSetupWindows();
    Shot(Main(), "replay-start.png");
    CheckNoRawKey("start page");

    KALTO::Button* const create = RibbonButton("New");
    Check(create != nullptr, "no New button");
    QTest::mouseClick(create, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([]() { return Models()->activeProject() != KALTO::UUID(); }, 5000),
          "New made no project");
    KALTO::Testing::PumpFor(800);
    CheckNoRawKey("new project");
    // The new project's properties show first: closed as a user leaves them.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != Main() && qobject_cast<QMessageBox*>(top) == nullptr &&
            top->windowTitle().startsWith("Project"))
            top->close();
    KALTO::Testing::PumpFor(200);

    KALTO::Button* const add = RibbonButton("Add Workflow");
    Check(add != nullptr, "no Add Workflow button");
    QTest::mouseClick(add, Qt::LeftButton);
    QAbstractButton* confirm = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (QWidget* top : QApplication::topLevelWidgets())
                      if (top->isVisible() && top->windowTitle() == "Workflow")
                          for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
                              if (button->isVisible() && button->text().remove('&') == "Create")
                                  confirm = button;
                  return confirm != nullptr;
              },
              5000),
          "Add Workflow showed no Create button");
    CheckNoRawKey("workflow dialog");
    Shot(confirm->window(), "replay-workflow-dialog.png");
    QWidget* const workflow_dialog = confirm->window();
    AddRunAction(workflow_dialog);
    confirm = ShownButton(RunWorkflow(), "Create");
    Check(confirm != nullptr, "the workflow's Create is gone");
    QTest::mouseClick(confirm, Qt::LeftButton);
    KALTO::Testing::PumpFor(800);
    CheckNoRawKey("workflow created");
    Shot(Main(), "replay-workflow.png");

    std::string const file = SaveAsProposed();
    std::printf("replay: saved %s\n", file.c_str());
    std::fflush(stdout);
    Quit();
}

void Open()
{
    CloseSetupWindows();
    Check(KALTO::Testing::PumpUntil([]() { return Models()->activeProject() != KALTO::UUID(); }, 8000),
          "--open read nothing");
    KALTO::Testing::PumpFor(1500);
    Check(!Models()->hasBeenModified(), "the project reads as changed as soon as it opens");
    CheckNoRawKey("opened project");
    Shot(Main(), "replay-opened.png");
    auto const before = std::filesystem::last_write_time(g_target);
    KALTO::Testing::PumpFor(20);
    CtrlS();
    Check(KALTO::Testing::PumpUntil([&]() { return std::filesystem::last_write_time(g_target) != before; }, 5000),
          "Ctrl+S did not save");
    Models()->projectFileManager()->waitForWriters();
    KALTO::Button* const save = RibbonButton("Save");
    Check(save == nullptr || !save->isDown(), "the Save button stays drawn pressed");
    Check(!Models()->hasBeenModified(), "the project reads as changed after Ctrl+S");
    Quit();
}

/// The ribbon's mode button, once it reads the title.
void ClickModeButton(char const* title, bool touch)
{
    KALTO::Button* const button = RibbonButton(title);
    Check(button != nullptr, std::string("no ") + title + " button");
    QTest::mouseClick(button, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([touch]() { return KALTO::WidgetOptions::IsTouchOptimized() == touch; }, 3000),
          std::string(title) + " changed no mode");
    KALTO::Testing::PumpFor(1500);
}

void Tablet()
{
    // A mode change before the set-up is finished restarts the program.
    KALTO::ApplicationResource::has_finished_initial_setup.value.set(true);
    CloseSetupWindows();
    KALTO::Button* const create = RibbonButton("New");
    Check(create != nullptr, "no New button");
    QTest::mouseClick(create, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([]() { return Windows()->cameraViews().size() == 1; }, 5000), "New showed no view");
    KALTO::Testing::PumpFor(800);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != Main() && top->windowTitle().startsWith("Project"))
            top->close();

    ClickModeButton("Tablet", true);
    Shot(Main(), "replay-tablet.png");
    CheckNoRawKey("tablet");
    QRect const screen = Main()->screen()->availableGeometry();
    Check(Main()->width() <= screen.width() + 2, "the tablet layout is " + std::to_string(Main()->width()) +
                                                     " px wide on a screen of " + std::to_string(screen.width()));
    QWidget const* const view = Windows()->cameraViews()[0];
    Check(view->height() >= 0.8 * Main()->height() && view->width() >= 0.4 * Main()->width(),
          "in tablet mode the view is " + std::to_string(view->width()) + "x" + std::to_string(view->height()) +
              " in a window of " + std::to_string(Main()->width()) + "x" + std::to_string(Main()->height()));

    // Tabs take any number of views; the desktop has four panels.
    for (int added = 1; added <= 4; ++added)
    {
        Check(KALTO::Testing::ClickShownTab(Main(), "+ Add View"), "no + Add View tab");
        Check(KALTO::Testing::PumpUntil([added]() { return int(Windows()->cameraViews().size()) == 1 + added; }, 3000),
              "+ Add View added no view");
    }
    KALTO::Testing::PumpFor(500);
    ClickModeButton("Desktop", false);
    Shot(Main(), "replay-tablet-desktop.png");
    CheckNoRawKey("back on the desktop");
    for (auto* shown : Windows()->cameraViews())
        Check(shown != nullptr && shown->window() == Main(),
              "back on the desktop a view is a window of its own: " + shown->window()->windowTitle().toStdString());
    MarkPassed();
    g_quitting = true;
    KALTO::ApplicationResource::CloseApp(false, KALTO::Buffer<KALTO::String>());
}

void Drive()
{
    // The exit flow ends the process once it asked what it had to: a replay that got there passed (a failure
    // ends the process at once, before).
    KALTO::WindowManager::SetCloseFunction(
        [](bool relaunch, KALTO::Buffer<KALTO::String> const& arguments)
        {
            if (g_quitting)
                MarkPassed();
            KALTO::ApplicationResource::CloseApp(relaunch, arguments);
        });
    if (g_mode == "first")
        First();
    else if (g_mode == "tablet")
        Tablet();
    else
        Open();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "first") != 0 && std::strcmp(argv[1], "open") != 0 &&
                      std::strcmp(argv[1], "tablet") != 0))
    {
        std::fprintf(stderr,
                     "usage: %s first <project folder> | open <project file> | tablet <folder>  <screenshot folder>\n",
                     argv[0]);
        return 2;
    }
    g_mode = argv[1];
    g_target = argv[2];
    SetShotFolder(argv[3]);
    QStringList arguments;
    if (g_mode == "open")
        arguments << "--open" << QString::fromStdString(g_target);
    return RunRoad("replay", argv[0], arguments, Drive);
}
