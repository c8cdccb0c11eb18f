// Undo and redo of a saved project's whole history, in the program's own process on a real X server under a window
// manager. New and Save As taken as proposed (the title loses its change mark); Polygon on the ribbon and Polygon
// again leave the title unmarked. Then a polygon of four clicks and Finish, saved; Ctrl+Z until the project's
// creation is undone: the window is as with no project open (its title the program's name, the home page below the
// ribbon, no views, no project in the tree) and Redo is offered. The ribbon's Redo, then Ctrl+Y, until there is
// nothing more to redo: the project is open again under its name with no properties to confirm, the polygon drawn in
// the view and listed under the project. Undone again, a New project then opens laid out as the first one did. Its
// creation undone in turn, Home › Open of the saved file opens it with nothing to undo or redo: Ctrl+Y then changes
// nothing (one project in the scene and the tree, the title unmarked, the polygon drawn).
//   kalto-undo-road <work folder> <screenshot folder>       (under road-xvfb.sh)
// It passes ("undo-road: passed") when every step passes.
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/Commands/DrawCommandsWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Ribbon/KALTORibbon.h"
#include "KALTO/Startup/GettingStartedDialog.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Controllers/GeometryMaker.h"
#include "Outside/Design/Objects/Project.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <string>

using namespace KALTO::Replay;

namespace
{
/// The main window's title as it shows, the change mark in place of its placeholder.
QString ShownTitle()
{
    return Main()->windowTitle().replace(QLatin1String("[*]"), Main()->isWindowModified() ? "*" : "");
}

/// The main window's title shows no change mark ("*").
void CheckTitleUnmarked(std::string const& when)
{
    KALTO::Testing::PumpFor(600);
    Say("the title reads \"" + ShownTitle().toStdString() + "\" " + when);
    Check(!Main()->isWindowModified(), "the title marks the project as changed " + when);
}

/// The ribbon's button with that icon ("undo", "redo").
KALTO::Button* IconButton(char const* icon)
{
    for (auto* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->iconName() == KALTO::String(icon))
            return button;
    Fail(std::string("the ribbon shows no ") + icon + " button");
}

/// The shown button of that text in any window, or null.
QAbstractButton* ShownAnywhere(QString const& text)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            if (QAbstractButton* button = ShownButton(top, text))
                return button;
    return nullptr;
}

/// Presses Ctrl and the key where the keyboard's keys go now.
void CtrlKey(Qt::Key key)
{
    QWindow* const focus = QGuiApplication::focusWindow();
    Check(focus != nullptr, "no window has the keyboard's focus");
    QTest::keyClick(focus, key, Qt::ControlModifier);
    KALTO::Testing::PumpFor(700);
}

/// Ctrl+Z until no project is open (a dozen at the most); gives how many were pressed.
int UndoUntilNoProject()
{
    int undone = 0;
    while (Models()->activeProject() != KALTO::UUID() && undone < 12)
    {
        CtrlKey(Qt::Key_Z);
        ++undone;
    }
    return undone;
}

/// Whether a project other than that one opens within the time.
bool OpensOtherThan(KALTO::UUID const& other, int milliseconds)
{
    return KALTO::Testing::PumpUntil(
        [&]()
        {
            KALTO::UUID const now = Models()->activeProject();
            return now != KALTO::UUID() && now != other;
        },
        milliseconds);
}

/// The pixels of the view in the blue of drawn shapes.
int DrawnPixels()
{
    QImage const view = GrabView();
    int drawn = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
        {
            QColor const colour(view.pixel(x, y));
            if (colour.blue() > colour.red() + 80 && colour.blue() > colour.green() + 40)
                ++drawn;
        }
    return drawn;
}

/// The main window as with no project open: the program's name alone in the title, the home page below the ribbon
/// over the window's width, no views, no project in the tree.
void CheckNoProject(QString const& program, std::string const& when)
{
    auto* const window = static_cast<KALTO::MainWindow*>(Main());
    KALTO::Testing::PumpFor(800);
    Say("the title reads \"" + ShownTitle().toStdString() + "\" " + when);
    Check(Models()->activeProject() == KALTO::UUID(), "a project is still open " + when);
    Check(ShownTitle() == program, "the title is not the program's name alone " + when);
    QWidget* const home = window->gettingStartedDock();
    QWidget* const ribbon = window->ribbon();
    Check(home != nullptr && home->isVisible(), "the home page does not show " + when);
    Check(window->cameraPaneDock() == nullptr || !window->cameraPaneDock()->isVisible(), "the views show " + when);
    QRect const home_at(home->mapTo(window, QPoint()), home->size());
    QRect const ribbon_at(ribbon->mapTo(window, QPoint()), ribbon->size());
    Say("home page at " + std::to_string(home_at.x()) + "," + std::to_string(home_at.y()) + " " +
        std::to_string(home_at.width()) + "x" + std::to_string(home_at.height()) + ", ribbon " +
        std::to_string(ribbon_at.width()) + "x" + std::to_string(ribbon_at.height()));
    Check(home_at.top() >= ribbon_at.bottom() && home_at.width() > window->width() * 9 / 10 &&
              ribbon_at.width() > window->width() * 9 / 10,
          "the home page is not below the ribbon over the window's width " + when);
}

/// Clicks where the 3D view shows the point (its own window's coordinates), the pointer moved there first.
void ClickViewAt(QPoint const& at)
{
    Check(KALTO::Testing::PumpUntil([]() { return ViewWindow() != nullptr; }, 3000), "no 3D view to click in");
    QTest::mouseMove(ViewWindow(), at);
    KALTO::Testing::PumpFor(80);
    ClickInView(at);
    KALTO::Testing::PumpFor(250);
}

/// The views stand across the window as they did (their height follows the ribbon page's).
void CheckViewsAcross(QRect const& first, std::string const& when)
{
    QRect const now = ViewArea();
    Say("the views stand at x " + std::to_string(now.left()) + " to " + std::to_string(now.right()) + " " + when);
    Check(now.left() == first.left() && now.right() == first.right(),
          "the views stand elsewhere across the window than when the project was made " + when);
}

/// The projects in the scene.
int Projects()
{
    int projects = 0;
    for (KALTO::Model const& root : Models()->getRootObjects())
        if (root.isOfType(KALTO::Project::TypeName()))
            ++projects;
    return projects;
}

/// The rows of that text in the scene tree that lists it.
int TreeRows(QString const& name)
{
    QAbstractItemView* const tree = FindTreeRow(name, nullptr);
    return static_cast<int>(
        tree->model()
            ->match(tree->model()->index(0, 0), Qt::DisplayRole, name, -1, Qt::MatchExactly | Qt::MatchRecursive)
            .size());
}

/// The row's parent text in the tree that lists it.
QString ParentRow(QString const& name)
{
    QModelIndex row;
    (void)FindTreeRow(name, &row);
    return row.parent().data().toString();
}

void Drive()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    QString const program = ShownTitle();

    // New › Create.
    ClickRibbon("New");
    Check(KALTO::Testing::PumpUntil([]() { return ShownAnywhere("Create") != nullptr; }, 5000),
          "New shows no properties to confirm with Create");
    QTest::mouseClick(ShownAnywhere("Create"), Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([]() { return Models()->activeProject() != KALTO::UUID(); }, 5000),
          "New › Create made no project");
    KALTO::Testing::PumpFor(1500);
    CloseOtherWindows();
    KALTO::UUID const project = Models()->activeProject();
    QString const project_name = QString::fromUtf8(Models()->activeProjectModel().displayName().c_str());
    QRect const views = ViewArea();
    Say("the views stand at x " + std::to_string(views.left()) + " to " + std::to_string(views.right()));
    std::string const file = SaveAsProposed();
    Say("saved as " + file);
    CheckTitleUnmarked("after Save As");
    QString const title = ShownTitle();

    // A draw tool on and off changes nothing.
    ClickRibbonTab("Draw");
    ClickRibbon("Polygon");
    CheckTitleUnmarked("with Polygon on");
    ScreenShot("undo-road-polygon-on.png");
    ClickRibbon("Polygon");
    CheckTitleUnmarked("after Polygon on and off");
    ScreenShot("undo-road-polygon-off.png");

    // A polygon of four clicks, saved.
    KALTO::DockWidget<KALTO::DrawCommandsWidget>* const draw = Windows()->drawEditor();
    Check(draw != nullptr && draw->widget() != nullptr, "the window has no draw panel");
    KALTO::GeometryMaker& maker = draw->widget()->geometryMaker();
    ClickRibbon("Polygon");
    Check(KALTO::Testing::PumpUntil([&]() { return maker.mode() == KALTO::GeometryMaker::POLYGON; }, 4000),
          "Polygon does not arm");
    KALTO::Testing::PumpFor(800);
    QWindow* const view = ViewWindow();
    Check(view != nullptr, "no 3D view to draw in");
    int const w = view->width(), h = view->height();
    for (QPoint const& at : {QPoint(w * 3 / 10, h * 3 / 10), QPoint(w * 7 / 10, h * 3 / 10),
                             QPoint(w * 7 / 10, h * 7 / 10), QPoint(w * 3 / 10, h * 7 / 10)})
        ClickViewAt(at);
    ClickRibbon("Finish");
    Check(KALTO::Testing::PumpUntil([&]() { return maker.createdModels().size() == 1; }, 3000),
          "Polygon made no model");
    KALTO::UUID const polygon = maker.createdModels()[0];
    QString const polygon_name = QString::fromUtf8(Models()->model(polygon).displayName().c_str());
    KALTO::Testing::PumpFor(800);
    CloseOtherWindows();
    CtrlS();
    KALTO::Testing::PumpFor(1500);
    CheckTitleUnmarked("after the polygon was saved");
    int const drawn = DrawnPixels();
    Say("the polygon: " + std::to_string(drawn) + " drawn pixels in the view");
    Check(drawn > 2000, "the view does not show the polygon");
    Check(ParentRow(polygon_name) == project_name, "the polygon is not listed under the project");
    ScreenShot("undo-road-drawn.png");

    // Ctrl+Z until the project's creation is undone.
    int const undone = UndoUntilNoProject();
    Say("the project went with Ctrl+Z number " + std::to_string(undone));
    ScreenShot("undo-road-undone.png");
    CheckNoProject(program, "once the project's creation is undone");
    Check(!Models()->model(project).isValid(), "the project is still in the scene after its creation is undone");
    Check(IconButton("redo")->isEnabled(), "Redo is not offered once the project's creation is undone");
    Check(!IconButton("undo")->isEnabled(), "Undo is offered with nothing left to undo");

    // The ribbon's Redo once, then Ctrl+Y until there is nothing left to redo.
    QTest::mouseClick(IconButton("redo"), Qt::LeftButton);
    KALTO::Testing::PumpFor(1500);
    Check(Models()->activeProject() == project, "Redo does not open the project again");
    Check(ShownAnywhere("Create") == nullptr, "Redo asks for the project's properties again");
    ScreenShot("undo-road-project-redone.png");
    int redone = 1;
    while (IconButton("redo")->isEnabled() && redone < 12)
    {
        CtrlKey(Qt::Key_Y);
        ++redone;
    }
    Say(std::to_string(redone) + " steps redone");
    Check(redone == undone, "Redo brings back another number of steps than were undone");
    KALTO::Testing::PumpFor(1500);
    CloseOtherWindows();
    Say("the title reads \"" + ShownTitle().toStdString() + "\" once every step is redone");
    Check(ShownTitle().remove('*') == title, "the title does not name the project once every step is redone");
    Check(Models()->model(polygon).isValid(), "the polygon is not back once every step is redone");
    Check(ParentRow(polygon_name) == project_name, "the redone polygon is not listed under the project");
    CheckViewsAcross(views, "once every step is redone");
    int const drawn_again = DrawnPixels();
    Say("the redone polygon: " + std::to_string(drawn_again) + " drawn pixels in the view");
    ScreenShot("undo-road-redone.png");
    Check(drawn_again > drawn / 2, "the view does not show the redone polygon");

    // Undone again to no project: a New project made then opens laid out as the first one.
    (void)UndoUntilNoProject();
    CheckNoProject(program, "once the project's creation is undone again");
    ClickRibbonTab("Home");
    ClickRibbon("New");
    Check(KALTO::Testing::PumpUntil([]() { return ShownAnywhere("Create") != nullptr; }, 5000),
          "New shows no properties to confirm with Create");
    QTest::mouseClick(ShownAnywhere("Create"), Qt::LeftButton);
    Check(OpensOtherThan(project, 5000), "New › Create made no new project");
    KALTO::Testing::PumpFor(2000);
    CloseOtherWindows();
    Check(!IconButton("redo")->isEnabled(), "Redo is still offered after a new project");
    ScreenShot("undo-road-new-after.png");
    CheckViewsAcross(views, "in the new project");
    KALTO::UUID const second = Models()->activeProject();

    // The new project's creation undone, then the saved project opened with Home › Open: it starts with nothing to
    // undo or redo, and Ctrl+Y brings nothing from before the open into it.
    (void)UndoUntilNoProject();
    CheckNoProject(program, "once the new project's creation is undone");
    Check(IconButton("redo")->isEnabled(), "Redo is not offered once the new project's creation is undone");
    ClickRibbon("Open");
    Check(KALTO::Testing::ChooseInChooser(Windows()->fileChooser(), QString::fromStdString(file)),
          "Open showed no chooser with a name field");
    Check(OpensOtherThan(second, 8000), "Open did not open the saved project");
    KALTO::Testing::PumpFor(2000);
    CloseOtherWindows();
    KALTO::UUID const opened = Models()->activeProject();
    ScreenShot("undo-road-opened.png");
    Check(!IconButton("redo")->isEnabled(), "Redo is still offered once the saved project is open");
    Check(!IconButton("undo")->isEnabled(), "Undo is offered once the saved project is open");
    CtrlKey(Qt::Key_Y);
    KALTO::Testing::PumpFor(1500);
    ScreenShot("undo-road-opened-redo.png");
    Say("the title reads \"" + ShownTitle().toStdString() + "\" after Ctrl+Y in the opened project");
    Check(Models()->activeProject() == opened, "Ctrl+Y in the opened project opened another one");
    Check(Projects() == 1, "the scene holds " + std::to_string(Projects()) + " projects after Ctrl+Y");
    Check(TreeRows(project_name) == 1,
          "the tree lists " + std::to_string(TreeRows(project_name)) + " projects after Ctrl+Y");
    Check(ShownTitle() == title, "the title does not name the opened project unchanged after Ctrl+Y");
    Check(ParentRow(polygon_name) == project_name, "the opened polygon is not listed under the project");
    int const drawn_opened = DrawnPixels();
    Say("the opened polygon: " + std::to_string(drawn_opened) + " drawn pixels in the view");
    Check(drawn_opened > drawn / 2, "the view does not show the opened polygon");
    Pass();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder>\n", argv[0]);
        return 2;
    }
    SetShotFolder(argv[2]);
    return RunRoad("undo-road", argv[0], {}, Drive);
}
