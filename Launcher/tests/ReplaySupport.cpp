/*
 * Runs the whole program inside a test process and drives its windows with synthetic clicks and
 * keys. RunRoad launches the start-up with one extra module, whose hook stores the two managers in
 * globals and later calls the drive function on the event loop. The helpers reach the main window
 * through those globals, so they work once the hook has run. Widgets are looked up afresh and
 * waited for by pumping events, and a failed Check ends the process, so code after a Check can
 * rely on its condition.
 */
#include "Launcher/tests/ReplaySupport.h"

#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Startup/ApplicationSetup.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace KALTO::Replay
{
namespace
{
std::string g_name = "road";
std::string g_shots = ".";
QTWindowManager* g_windows = nullptr;
QTModelManager* g_models = nullptr;
// Kept in a global because the module entry point is a plain function pointer and cannot carry a
// capture.
std::function<void()> g_drive;
bool g_passed = false;

// Stores the managers before anything else, since Main() gives null until g_windows is set. The
// drive is deferred to a timer so that this hook returns and the start-up can go on to its event
// loop.
void UIHook(QTModelManager* models, QTWindowManager* windows)
{
    g_models = models;
    g_windows = windows;
    QTimer::singleShot(300,
                       []()
                       {
                           Check(Testing::PumpUntil([]() { return Main() != nullptr && Main()->isVisible(); }, 10000),
                                 "no main window");
                           g_drive();
                           // Pass() never comes back, so this line is reached when drive returned
                           // by itself; the road then counts as passed if it called MarkPassed().
                           Check(g_passed, "the road ended without passing");
                       });
}

class RoadSetup : public ApplicationSetup
{
  public:
    using ApplicationSetup::ApplicationSetup;

    void setupModules() override
    {
        ApplicationSetup::setupModules();
        Module road(String(g_name.c_str()));
        // The cast to void* drops the signature: the compiler will not notice if the parameters of
        // UIHook stop matching what the caller of this entry point passes.
        road.loaded_functions.add(String(ModuleEntryPoints::SetupUI), reinterpret_cast<void*>(&UIHook));
        ModuleManager::AddModule(road);
    }
};
} // namespace

std::string const& RoadName()
{
    return g_name;
}

void Fail(std::string const& why)
{
    std::fprintf(stderr, "%s: %s\n", g_name.c_str(), why.c_str());
    std::fflush(stderr);
    // _exit skips destructors, atexit handlers and the flushing of stdio, so a half-driven program
    // cannot hang or crash on its way out and hide the reason. Output has to be flushed by hand
    // first.
    _exit(1);
}

void Check(bool condition, std::string const& why)
{
    if (!condition)
        Fail(why);
}

void Pass()
{
    std::printf("%s: passed\n", g_name.c_str());
    // Into a pipe or file stdout is fully buffered, and _exit would drop the line without this
    // flush.
    std::fflush(stdout);
    _exit(0);
}

// Sets the flag that both the end of drive and the end of RunRoad test. A second call prints
// nothing more.
void MarkPassed()
{
    if (!g_passed)
        std::printf("%s: passed\n", g_name.c_str());
    std::fflush(stdout);
    g_passed = true;
}

void Say(std::string const& text)
{
    std::printf("%s: %s\n", g_name.c_str(), text.c_str());
    std::fflush(stdout);
}

void WriteSlopedTerrain(std::string const& path)
{
    WriteTinGrid(path, "Terrain", 10,
                 [](int row, int column, double point[3])
                 {
                     point[0] = column * 10.0;
                     point[1] = row * 10.0;
                     // row + column runs from 0 to 18 and is divided by 18, so corner (0, 0) gets
                     // 99.5, a point with row + column = 9 gets 101.5 and corner (9, 9) gets
                     // 103.5.
                     point[2] = 99.5 + 4.0 * (row + column) / (2.0 * (10 - 1));
                 });
}

void WriteCheckerPicture(std::string const& path)
{
    QImage picture(256, 256, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            painter.fillRect(column * 32, row * 32, 32, 32,
                             (row + column) % 2 ? QColor(220, 30, 30) : QColor(250, 220, 40));
    // The painter must let go of the image before it is saved.
    painter.end();
    Check(picture.save(QString::fromStdString(path), "PNG"), "could not write " + path);
}

// The limits are looser than the painted colours, so a shaded checker still counts. Yellow (250,
// 220, 40) dimmed to 60 % is (150, 132, 24) and passes; at 50 % it is (125, 110, 20), too dark for
// yellow and too green for red.
double CheckerShare(QImage const& picture)
{
    long found = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            QColor const c = picture.pixelColor(x, y);
            bool const red = c.red() > 120 && c.green() < 90 && c.blue() < 90;
            bool const yellow = c.red() > 140 && c.green() > 120 && c.blue() < 90;
            found += red || yellow ? 1 : 0;
        }
    // A null picture has no pixels, and the division would be 0 / 0.
    return picture.isNull() ? 0.0 : double(found) / (double(picture.width()) * picture.height());
}

QTWindowManager* Windows()
{
    return g_windows;
}

QTModelManager* Models()
{
    return g_models;
}

// Null before UIHook has run. Most helpers use the result without a test, so they belong inside a
// drive function.
QWidget* Main()
{
    return g_windows != nullptr ? g_windows->mainWindow() : nullptr;
}

int RunRoad(char const* name, char* argv0, QStringList const& program_arguments, std::function<void()> drive)
{
    g_name = name;
    g_drive = std::move(drive);
    // The start-up keeps the argument vector: it lives as long as the program.
    static std::vector<std::string> texts;
    static std::vector<char*> arguments;
    texts.clear();
    for (QString const& argument : program_arguments)
        texts.push_back(argument.toStdString());
    arguments.push_back(argv0);
    // Pointers are taken after every string is in place: a vector that grows moves its strings and
    // would leave the earlier pointers dangling.
    for (std::string& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    // The closing null is part of the vector but not of the count: with "--open" and a path the
    // vector holds four entries and the count is 3.
    RoadSetup setup(int(arguments.size()) - 1, arguments.data());
    int const status = setup.launch();
    // Reached when the program ends its own way. Without MarkPassed() the road fails with status
    // 1, whatever status launch gave.
    Check(g_passed, "the program ended before the road did");
    return status;
}

QStringList OpenSavedProject(std::string const& marker)
{
    std::ifstream lines(marker);
    std::string file;
    std::getline(lines, file);
    return {"--open", QString::fromStdString(file)};
}

// The same executable plays three parts: the parent that forks, the child that runs the first
// road, and the process image that execv puts in the parent's place for the second road. The
// caller's main is therefore entered again with "--reopen" as argv[3]. The reopened function is
// called in that last part, when the files of the first run exist.
int RunThenReopen(int argc, char** argv, char const* name, std::function<void()> first, char const* reopened_name,
                  std::function<QStringList()> const& reopened, std::function<void()> second)
{
    if (argc > 3 && std::strcmp(argv[3], "--reopen") == 0)
        return RunRoad(reopened_name, argv[0], reopened(), std::move(second));
    // The fork comes before any start-up code has run here, so the child starts the program from a
    // clean state and the parent never holds windows of its own.
    pid_t const child = fork();
    // The child returns through the caller's main like the parent, so code after this call in main
    // can run in the child too.
    if (child == 0)
        return RunRoad(name, argv[0], {}, std::move(first));
    int status = 0;
    // Passing means a normal exit with status 0; a crash by signal and any other status stop the
    // road before the second run.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        // Uses the name parameter because g_name is set in the child's copy of memory, not here.
        // "status 0" in this message means that fork or waitpid itself failed.
        std::fprintf(stderr, "%s: the first run ended with %s %d\n", name, WIFSIGNALED(status) ? "signal" : "status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        return 1;
    }
    // A writable array, because execv takes char* entries and a string literal does not convert to
    // one.
    char reopen[] = "--reopen";
    char* const again[] = {argv[0], argv[1], argv[2], reopen, nullptr};
    // On success this does not return: the process keeps its id, so whoever started the road gets
    // the status of the second run.
    execv(argv[0], again);
    std::perror("execv");
    return 1;
}

QStringList ShownTexts()
{
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets())
    {
        if (!top->isVisible())
            continue;
        texts << top->windowTitle();
        for (QWidget* widget : top->findChildren<QWidget*>())
        {
            // Asks about visibility relative to the window, so pages and panels that are hidden
            // inside a shown window are left out.
            if (!widget->isVisibleTo(top))
                continue;
            QString const where =
                QString::fromLatin1(widget->metaObject()->className()) + " " + widget->objectName() + ": ";
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << where + label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << where + button->text();
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                texts << where + edit->text() << where + edit->placeholderText();
            else if (auto* combo = qobject_cast<QComboBox*>(widget))
                texts << where + combo->currentText();
            else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            {
                for (int i = 0; i < tabs->count(); ++i)
                    texts << where + tabs->tabText(i);
            }
            else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view != nullptr && view->model())
            {
                QAbstractItemModel const* const model = view->model();
                // Walks the model and not the painted rows, so collapsed or scrolled-away entries
                // are included. Each parent gives at most 200 rows, which bounds long lists.
                // Children are looked for under column 0, where Qt models keep them by convention.
                // A std::function is used so that the lambda can call itself.
                std::function<void(QModelIndex const&)> walk = [&](QModelIndex const& parent)
                {
                    for (int row = 0; row < model->rowCount(parent) && row < 200; ++row)
                        for (int column = 0; column < model->columnCount(parent); ++column)
                        {
                            QModelIndex const at = model->index(row, column, parent);
                            texts << where + at.data(Qt::DisplayRole).toString();
                            if (column == 0 && model->hasChildren(at))
                                walk(at);
                        }
                };
                walk(QModelIndex());
            }
        }
    }
    return texts;
}

void CheckNoRawKey(char const* step)
{
    // Matches braces around a lower-case letter followed by lower-case letters, digits or
    // underscores: "{save_as}" is caught, while "{0}", "{}" and "{Name}" are not.
    static QRegularExpression const raw(QStringLiteral("\\{[a-z][a-z0-9_]*\\}"));
    for (QString const& text : ShownTexts())
        Check(!text.contains(raw), std::string(step) + ": a translation key is on screen: " + text.toStdString());
}

void SetShotFolder(std::string folder)
{
    g_shots = std::move(folder);
}

std::string const& ShotFolder()
{
    return g_shots;
}

// The name needs a suffix such as ".png", because Qt picks the image format from it.
void Shot(QWidget* widget, char const* name)
{
    QDir().mkpath(QString::fromStdString(g_shots));
    Check(widget->grab().save(QString::fromStdString(g_shots + "/" + name)), std::string("no screenshot ") + name);
}

void ScreenShot(char const* name)
{
    QDir().mkpath(QString::fromStdString(g_shots));
    // Reads the window's pixels from the screen instead of asking widgets to paint, which is how
    // content drawn by native child windows gets into the picture.
    QImage const picture = Main()->screen()->grabWindow(Main()->winId()).toImage();
    Check(!picture.isNull() && picture.save(QString::fromStdString(g_shots + "/" + name)),
          std::string("no screenshot ") + name);
}

QMessageBox* ShownBox()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

KALTO::Button* RibbonButton(char const* title)
{
    // The "&" marks a keyboard mnemonic, so a button with the text "&New" answers to "New". Every
    // "&" is removed, so the title must be given without one.
    for (auto* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == QLatin1String(title))
            return button;
    return nullptr;
}

void ClickRibbon(char const* title)
{
    KALTO::Button* const button = RibbonButton(title);
    Check(button != nullptr, std::string("no ") + title + " button on the ribbon");
    QApplication::setActiveWindow(Main());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Compares the global height of each shown bar that has the tab and keeps the smallest: with one
// bar at y 40 and another at y 700, the one at 40 is clicked.
void ClickRibbonTab(QString const& title)
{
    QTabBar* top = nullptr;
    int tab = -1;
    for (QTabBar* bar : Main()->findChildren<QTabBar*>())
    {
        int const at = bar->isVisible() ? bar->mapToGlobal(QPoint()).y() : 0;
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i)
            if (bar->tabText(i).remove('&').trimmed() == title &&
                (top == nullptr || at < top->mapToGlobal(QPoint()).y()))
            {
                top = bar;
                tab = i;
            }
    }
    Check(top != nullptr, "the ribbon has no " + title.toStdString() + " tab");
    QTest::mouseClick(top, Qt::LeftButton, {}, top->tabRect(tab).center());
    Testing::PumpFor(300);
}

void PressKey(Qt::Key key)
{
    // The key goes to the window and not to a widget, so Qt routes it to the focus widget as it
    // does for a real key.
    QWindow* const focus = QGuiApplication::focusWindow();
    Check(focus != nullptr, "no window has the keyboard's focus");
    QTest::keyClick(focus, key);
}

QAbstractButton* ShownButton(QWidget* window, QString const& text)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().remove('&') == text)
            return button;
    return nullptr;
}

QWidget* ShownWindow(QString const& title_start)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != Main() && top->windowType() != Qt::ToolTip &&
            top->windowTitle().startsWith(title_start))
            return top;
    return nullptr;
}

QAction* MenuEntry(QMenu* menu, QString const& text)
{
    for (QAction* action : menu->actions())
        if (action->text().remove('&') == text)
            return action;
    return nullptr;
}

// Must be called before the click that opens the menu: a menu run with exec() holds the caller in
// its own event loop, where this timer still fires. The timer has no limit and keeps polling until
// a pop-up menu shows, so the caller needs its own time-out.
void OnNextMenu(std::function<void(QMenu*)> action)
{
    auto* const poll = new QTimer(QApplication::instance());
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout,
                     [poll, action]()
                     {
                         auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         if (menu == nullptr || !menu->isVisible())
                             return;
                         // Stopped before the action runs, because the action may process events
                         // and a further timeout would run it twice. deleteLater is needed since
                         // the timer is still emitting its signal.
                         poll->stop();
                         poll->deleteLater();
                         action(menu);
                     });
    poll->start();
}

void ChooseLayout(char const* entry, std::size_t views)
{
    KALTO::Button* layout = nullptr;
    // Recognises the button by what its menu offers, not by its own title. If several match, the
    // last one found is used.
    for (KALTO::Button* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->menu() != nullptr && MenuEntry(button->menu(), entry) != nullptr)
            layout = button;
    Check(layout != nullptr, std::string("the ribbon has no layout button offering ") + entry);
    bool chosen = false;
    // The action refers to locals of this function. That holds because the Check on chosen below
    // either sees the action finished or ends the process.
    OnNextMenu(
        [&](QMenu* menu)
        {
            QAction* const action = MenuEntry(menu, entry);
            if (action == nullptr)
            {
                // The menu has to be closed here, or its event loop could hold the click below
                // forever; chosen stays false and the Check reports the missing entry.
                menu->close();
                return;
            }
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            chosen = true;
        });
    QTest::mouseClick(layout, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([&]() { return chosen; }, 5000), std::string("the layout menu offers no ") + entry);
    Check(KALTO::Testing::PumpUntil([&]() { return ShownViews().size() == views; }, 8000),
          std::string(entry) + " shows no " + std::to_string(views) + " views");
    KALTO::Testing::PumpFor(2000);
}

// The old text is deleted separately, so an empty text leaves the field empty. Tab takes the focus
// away, which makes QLineEdit emit editingFinished.
void TypeInto(QLineEdit* field, QString const& text)
{
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
}

// Searches all widgets of the application, so the button is found whether its dock is docked or
// floating.
QAbstractButton* ShownConfirm()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == "confirm_button" && widget->isVisible() && widget->isEnabled())
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                return button;
    return nullptr;
}

void CtrlS()
{
    QWidget* const window = Main();
    QApplication::setActiveWindow(window);
    // Picked once for all four events: the shortcut may open a chooser and move the focus before
    // the keys are released.
    QWidget* const target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(target, Qt::Key_S, Qt::ControlModifier);
    // With Ctrl released first, the release of S arrives without a modifier, so a handler that
    // looks at key releases sees a plain S.
    QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
    QTest::keyRelease(target, Qt::Key_S, Qt::NoModifier);
}

// Message boxes stay open so that a question the program asks is still there for ShownBox() to
// find.
void CloseOtherWindows()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != Main() && qobject_cast<QMessageBox*>(top) == nullptr &&
            top->windowType() != Qt::ToolTip && top->windowType() != Qt::Popup)
            top->close();
    Testing::PumpFor(200);
}

void NewProject()
{
    ClickRibbon("New");
    // A default UUID stands for no project, so the wait is meaningful when no project was active
    // before the click.
    Check(Testing::PumpUntil([]() { return g_models->activeProject() != UUID(); }, 5000), "New made no project");
    Testing::PumpFor(500);
    CloseOtherWindows();
}

Buffer<UUID> ImportFile(std::string const& path)
{
    Buffer<UUID> added;
    // Connected before the click so that no signal is missed. The first non-empty batch of ids is
    // kept and later ones are ignored.
    QMetaObject::Connection const connection = QObject::connect(g_windows, &WindowManager::userDataAdded, g_windows,
                                                                [&added](Buffer<UUID> ids)
                                                                {
                                                                    if (added.isEmpty())
                                                                        added = ids;
                                                                });
    ClickRibbon("Import");
    Check(Testing::ChooseInChooser(g_windows->fileChooser(), QString::fromStdString(path)),
          "Import showed no chooser with a name field");
    // The condition also acts: on each poll it clicks the confirm button if one is shown and
    // enabled, since an import may or may not ask. It ends when ids arrived or a message box
    // appeared.
    bool const ended = Testing::PumpUntil(
        [&]()
        {
            if (QAbstractButton* confirm = ShownConfirm())
                QTest::mouseClick(confirm, Qt::LeftButton);
            return !added.isEmpty() || ShownBox() != nullptr;
        },
        15000);
    // The slot writes to the local variable added, so it must be gone before this function
    // returns.
    QObject::disconnect(connection);
    // Tested before ended, because a box also ends the wait with true; its text says more than a
    // missing import would.
    if (QMessageBox* box = ShownBox())
        Fail("the import asked: " + box->text().toStdString());
    Check(ended, "the import of " + path + " added nothing");
    return added;
}

std::string SaveAsProposed()
{
    CtrlS();
    FileChooserDialog* const chooser = g_windows->fileChooser();
    Check(Testing::PumpUntil([chooser]() { return chooser->isVisible(); }, 5000), "Ctrl+S showed no chooser");
    CheckNoRawKey("save chooser");
    // Expects the English title, and a project without a file yet, for which Ctrl+S opens this
    // chooser.
    Check(chooser->windowTitle() == "Save As", "the chooser reads " + chooser->windowTitle().toStdString());
    // "fileNameEdit" is the object name Qt gives the name field in its own, non-native file
    // dialog. Return in that field accepts the proposed name.
    auto* const name = chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
    Check(name != nullptr, "the chooser has no name field");
    QApplication::setActiveWindow(chooser);
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    Check(Testing::PumpUntil([]() { return !g_models->hasBeenModified(); }, 8000), "the save did not end");
    // The cleared modified flag is not taken as proof that the data is on disk: the writers are
    // waited for before the file is looked up.
    g_models->projectFileManager()->waitForWriters();
    std::string const file = g_models->projectFileManager()->projectFile().getPath().c_str();
    Check(std::filesystem::exists(file), "no project file at " + file);
    return file;
}

// The name goes into an XML attribute as it is, so it must not contain quotes, "&" or "<". An n
// below 2 gives points but no faces.
void WriteTinGrid(std::string const& path, char const* name, int n,
                  std::function<void(int row, int column, double point[3])> const& point)
{
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
           "<Surfaces>\n<Surface name=\""
        << name << "\">\n<Definition surfType=\"TIN\">\n<Pnts>\n";
    // Ids count from 1, row by row: with n = 10, row 2 and column 3 give 24. Points and faces must
    // share this numbering, or the faces would join the wrong points.
    auto const id = [n](int row, int column) { return row * n + column + 1; };
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
        {
            double p[3] = {0, 0, 0};
            point(row, column, p);
            char line[128];
            // LandXML writes northing before easting.
            std::snprintf(line, sizeof(line), "<P id=\"%d\">%.3f %.3f %.3f</P>\n", id(row, column), p[1], p[0], p[2]);
            out << line;
        }
    out << "</Pnts>\n<Faces>\n";
    for (int row = 0; row + 1 < n; ++row)
        for (int column = 0; column + 1 < n; ++column)
        {
            // Both faces share the diagonal and turn the same way. With n = 10 the first square
            // gives 1 2 12 and 1 12 11, and the whole grid gives 9 × 9 × 2 = 162 faces.
            out << "<F>" << id(row, column) << ' ' << id(row, column + 1) << ' ' << id(row + 1, column + 1) << "</F>\n";
            out << "<F>" << id(row, column) << ' ' << id(row + 1, column + 1) << ' ' << id(row + 1, column) << "</F>\n";
        }
    out << "</Faces>\n</Definition>\n</Surface>\n</Surfaces>\n</LandXML>\n";
    // A stream that failed to open stays failed through all writes, so this one check covers the
    // opening too.
    Check(out.good(), "could not write " + path);
}

// Polls because a row may appear some time after the step that adds it. The result is never null,
// since a time-out ends the process. The index put in row is a plain QModelIndex and should be
// used before the model changes.
QAbstractItemView* FindTreeRow(QString const& name, QModelIndex* row, int milliseconds)
{
    QAbstractItemView* tree = nullptr;
    Check(Testing::PumpUntil(
              [&]()
              {
                  for (QAbstractItemView* view : Main()->findChildren<QAbstractItemView*>())
                  {
                      if (!view->isVisible() || view->model() == nullptr)
                          continue;
                      // Searches column 0 from the first row down through all levels, for the
                      // exact text, and stops at the first hit.
                      QModelIndexList const found = view->model()->match(
                          view->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
                      if (!found.isEmpty())
                      {
                          tree = view;
                          if (row != nullptr)
                              *row = found.first();
                          return true;
                      }
                  }
                  return false;
              },
              milliseconds),
          "the scene tree shows no " + name.toStdString());
    return tree;
}

QAbstractItemView* ClickTreeRow(QString const& name)
{
    QModelIndex row;
    QAbstractItemView* const tree = FindTreeRow(name, &row);
    // The row must be scrolled into view first, because the click goes to a position inside the
    // viewport.
    tree->scrollTo(row);
    Testing::PumpFor(100);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
    return tree;
}

void ZoomTo(QString const& name)
{
    QAbstractItemView* const tree = ClickTreeRow(name);
    QModelIndex row;
    // Looked up again because the click opens a panel and may change the model, which would make
    // an earlier index stale.
    FindTreeRow(name, &row);
    KALTO::Button* zoom = nullptr;
    // The panel of the row opens under it; another row's panel may still show.
    Check(Testing::PumpUntil(
              [&]()
              {
                  // Measured on each poll, since an opening or closing panel can shift the row.
                  int const top = tree->viewport()->mapToGlobal(tree->visualRect(row).topLeft()).y();
                  zoom = nullptr;
                  for (auto* button : tree->findChildren<KALTO::Button*>())
                  {
                      if (!button->isVisible() || button->title().englishTranslation() != String("Zoom To"))
                          continue;
                      int const at = button->mapToGlobal(QPoint()).y();
                      // Takes the nearest button at or below the row's top: for a row at y 300 and
                      // buttons at 180, 340 and 520, the one at 340.
                      if (at >= top && (zoom == nullptr || at < zoom->mapToGlobal(QPoint()).y()))
                          zoom = button;
                  }
                  // Waits until the button has a real width, so that a click at its centre lands
                  // on it.
                  return zoom != nullptr && zoom->width() > 4;
              },
              3000),
          "the row " + name.toStdString() + " offers no Zoom To");
    QTest::mouseClick(zoom, Qt::LeftButton);
}

// Gives an empty rectangle while the pane is missing or hidden; GrabArea turns that into a null
// image, for which CheckerShare and Measure give 0.
QRect ViewArea()
{
    DockWidget<CameraPane>* const pane = g_windows->cameraPane();
    if (pane == nullptr || pane->widget() == nullptr || !pane->widget()->isVisible())
        return {};
    QRect best;
    for (QWidget* child : pane->widget()->findChildren<QWidget*>())
    {
        // QWindowContainer is a private class of Qt, so it is recognised by its class name and not
        // by a cast.
        if (!child->isVisible() || std::strcmp(child->metaObject()->className(), "QWindowContainer") != 0)
            continue;
        QRect const area(child->mapToGlobal(QPoint(0, 0)), child->size());
        if (area.width() * area.height() > best.width() * best.height())
            best = area;
    }
    return best;
}

// Takes the first exposed window of that class. With several views shown, ShownViews() tells which
// window belongs to which view.
QWindow* ViewWindow()
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->isExposed() && std::strcmp(window->metaObject()->className(), "KALTO::QTGraphicsWindow") == 0)
            return window;
    return nullptr;
}

QImage GrabArea(QRect const& area)
{
    if (area.isEmpty())
        return {};
    QImage const picture = Main()->screen()->grabWindow(Main()->winId()).toImage();
    // Moves the area from global to window coordinates: with the window at (100, 50), an area at
    // (300, 250) is copied from (200, 200). Widget coordinates are used as image pixels, which
    // holds at a device pixel ratio of 1.
    return picture.copy(area.translated(-Main()->mapToGlobal(QPoint(0, 0))).intersected(picture.rect()));
}

QImage GrabView()
{
    return GrabArea(ViewArea());
}

std::vector<ShownView> ShownViews()
{
    std::vector<ShownView> views;
    for (QWidget* child : Main()->findChildren<QWidget*>())
    {
        if (!child->isVisible() || std::strcmp(child->metaObject()->className(), "QWindowContainer") != 0)
            continue;
        QWidget* view = child->parentWidget();
        // Climbs from the native container to the camera view around it, which has the title;
        // containers outside a camera view are skipped.
        while (view != nullptr && !view->inherits("KALTO::CameraView"))
            view = view->parentWidget();
        if (view == nullptr)
            continue;
        ShownView shown{QRect(child->mapToGlobal(QPoint(0, 0)), child->size()), view->windowTitle(), nullptr};
        // Pairs a container with its window by their shared top-left corner on screen. The window
        // stays null when no exposed one lies there.
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->isExposed() && std::strcmp(window->metaObject()->className(), "KALTO::QTGraphicsWindow") == 0 &&
                window->mapToGlobal(QPoint(0, 0)) == shown.area.topLeft())
                shown.window = window;
        views.push_back(shown);
    }
    return views;
}

// Looks at every second pixel in both directions, a quarter of the picture. The first pass finds
// the background colour, the second compares each sample with it.
Coverage Measure(QImage const& picture)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            ++counts[picture.pixel(x, y) & 0xffffffu];
    if (counts.empty())
        return {};
    QColor const ground(
        std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) { return a.second < b.second; })
            ->first);
    std::vector<int> lightness;
    int all = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
        {
            ++all;
            QColor const colour(picture.pixel(x, y));
            // The largest difference in a single channel decides; a difference of exactly 30 still
            // counts as background.
            int const differs =
                std::max({std::abs(colour.red() - ground.red()), std::abs(colour.green() - ground.green()),
                          std::abs(colour.blue() - ground.blue())});
            if (differs > 30)
                lightness.push_back(colour.lightness());
        }
    Coverage coverage;
    coverage.share = double(lightness.size()) / all;
    if (lightness.size() > 20)
    {
        std::sort(lightness.begin(), lightness.end());
        // Leaving out the outer 5 % on each side keeps a few stray pixels from widening the range:
        // with 200 samples it is entry 190 minus entry 10. With 20 samples or fewer the range
        // stays 0.
        coverage.shade_range = lightness[lightness.size() * 95 / 100] - lightness[lightness.size() * 5 / 100];
    }
    return coverage;
}

// The point is relative to the view's own window, not to the screen or the main window.
void ClickInView(QPoint const& at, Qt::MouseButton button)
{
    QWindow* const window = ViewWindow();
    Check(window != nullptr, "no 3D view window to click in");
    QTest::mouseClick(window, button, Qt::NoModifier, at);
}

void TurnWheel(int notches)
{
    QWindow* const window = ViewWindow();
    Check(window != nullptr, "no 3D view window to turn the wheel over");
    QPointF const middle(window->width() / 2.0, window->height() / 2.0);
    for (int i = 0; i < std::abs(notches); ++i)
    {
        // One event per notch, as a real wheel sends them: Qt counts 120 units for a usual notch,
        // so -3 sends three events of -120.
        QWheelEvent wheel(middle, window->mapToGlobal(middle), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
        Testing::PumpFor(150);
    }
}
} // namespace KALTO::Replay
