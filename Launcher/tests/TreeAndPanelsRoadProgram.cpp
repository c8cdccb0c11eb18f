// The project tree and the views the way a user works them, in the program's own process on a real X server:
// New, Import of two LandXML surfaces ("Terrain" and "Pit"); the "Pit" row dragged with the mouse onto the
// "Terrain" row (the pit goes into the terrain; Undo on the ribbon puts it back); a click on the terrain in the
// 3D view, a click on the "Pit" row and a right click on empty view space (the menu names no object that is not
// selected); then "4-Panel" from the layout button: four views, three of them named Top, Front and Right, each
// showing the surfaces.
//   kalto-tree-panels-road <work folder> <screenshot folder>
#include "Base/Threads/RLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace KALTO::Replay;

namespace
{
std::string g_work;

/// A TIN of n × n points 10 m apart from (x0, y0), its heights rising from z0 by 4 m over the square.
void WriteSurface(std::string const& path, char const* name, double x0, double y0, double z0, int n)
{
    WriteTinGrid(path, name, n,
                 [&](int row, int column, double point[3])
                 {
                     point[0] = x0 + column * 10.0;
                     point[1] = y0 + row * 10.0;
                     point[2] = z0 + 4.0 * (row + column) / (2.0 * (n - 1));
                 });
}

KALTO::Model ModelNamed(char const* name)
{
    KALTO::RLock const guard = Models()->readLock();
    for (KALTO::Model const& model : Models()->getDescendentsOf(Models()->getRootObjectIDs(false), true))
        if (model.displayName() == KALTO::String(name))
            return model;
    return KALTO::Model();
}

std::string ParentName(KALTO::Model const& model)
{
    KALTO::RLock const guard = Models()->readLock();
    KALTO::Model const parent = model.getParent();
    return parent.isValid() ? std::string(parent.displayName().c_str()) : std::string("(none)");
}

void DragRow(QString const& from, QString const& onto)
{
    QModelIndex source, target;
    QAbstractItemView* const tree = FindTreeRow(from, &source);
    (void)FindTreeRow(onto, &target);
    QPoint const start = tree->visualRect(source).center();
    QPoint const end = tree->visualRect(target).center();
    QWidget* const viewport = tree->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    KALTO::Testing::PumpFor(300);
    for (int step = 1; step <= 8; ++step)
    {
        QTest::mouseMove(viewport, start + (end - start) * step / 8);
        KALTO::Testing::PumpFor(60);
    }
    Shot(tree, "tree-drag-over-terrain.png");
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
    KALTO::Testing::PumpFor(300);
}

void Drive()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();
    (void)ImportFile(g_work + "/Terrain.xml");
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    (void)ImportFile(g_work + "/Pit.xml");
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(1500);
    KALTO::Model const terrain = ModelNamed("Terrain");
    KALTO::Model const pit = ModelNamed("Pit");
    Check(terrain.isValid() && pit.isValid(), "the two surfaces are not in the project");
    std::string const first_parent = ParentName(pit);

    // The view's own controls (its settings, direction, ruler or compass) stand in the strip below the views.
    QStringList controls;
    for (QWidget* bar : Main()->findChildren<QWidget*>())
        if (bar->inherits("KALTO::CameraToolbar") && bar->isVisible() && bar->width() > 200)
            for (KALTO::Button* button : bar->findChildren<KALTO::Button*>())
                if (button->isVisible() && button->width() > 8)
                    controls << QString::fromUtf8(button->title().translation().c_str()) + "/" +
                                    QString::fromUtf8(button->iconName().c_str());
    Say("the view's strip shows: " + controls.join(" | ").toStdString());
    Check(controls.size() >= 3, "the strip below the view shows none of the view's controls");
    ScreenShot("view-strip.png");

    // The pit dragged onto the terrain goes into it; Undo puts it back.
    DragRow("Pit", "Terrain");
    Check(KALTO::Testing::PumpUntil([&]() { return ParentName(pit) == "Terrain"; }, 5000),
          "the pit dragged onto the terrain stayed under " + ParentName(pit));
    {
        QModelIndex row;
        QAbstractItemView* const tree = FindTreeRow("Pit", &row);
        Check(row.parent().data().toString() == "Terrain", "the tree does not show the pit under the terrain");
        KALTO::Testing::PumpFor(300);
        Shot(tree, "tree-dropped-into-terrain.png");
    }
    ScreenShot("tree-drag-window.png");
    // The ribbon's Undo shows its arrow only.
    KALTO::Button* undo = nullptr;
    for (KALTO::Button* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->iconName() == KALTO::String("undo"))
            undo = button;
    Check(undo != nullptr && undo->isEnabled(), "the ribbon offers no Undo after the drop");
    QTest::mouseClick(undo, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([&]() { return ParentName(pit) == first_parent; }, 5000),
          "Undo left the pit under " + ParentName(pit));
    Say("dragged onto the terrain, the pit went into it; Undo put it back under " + first_parent);

    // A pick in the view, another object chosen in the tree, then a right click on empty view space.
    QRect const view = ViewArea();
    ClickInView(QPoint(view.width() / 2, view.height() / 2));
    KALTO::Testing::PumpFor(800);
    ClickTreeRow("Pit");
    KALTO::Testing::PumpFor(800);
    QStringList entries;
    OnNextMenu(
        [&](QMenu* menu)
        {
            for (QAction* action : menu->actions())
                entries << action->text();
            Shot(menu, "view-menu-on-empty-space.png");
            menu->close();
        });
    ClickInView(QPoint(8, 8), Qt::RightButton);
    Check(KALTO::Testing::PumpUntil([&]() { return !entries.isEmpty(); }, 5000),
          "a right click in the view showed no menu");
    Say("the menu on empty view space: " + entries.join(" | ").toStdString());
    Check(!entries.contains("Terrain Options"), "a right click on empty space offers the unselected terrain's options");
    CheckNoRawKey("view menu");

    // Four panels from the layout button's menu.
    ChooseLayout("4-Panel", 4);
    KALTO::Testing::PumpFor(2500);
    ScreenShot("four-panels.png");
    if (QMessageBox* const box = ShownBox())
    {
        Shot(box, "four-panels-box.png");
        Fail("4-Panel showed the box \"" + box->windowTitle().toStdString() + "\": " + box->text().toStdString());
    }
    QStringList titles;
    for (ShownView const& shown : ShownViews())
    {
        Coverage const drawn = Measure(GrabArea(shown.area));
        char line[160];
        std::snprintf(line, sizeof(line), "view \"%s\" %dx%d: %.2f %% drawn", shown.title.toUtf8().constData(),
                      shown.area.width(), shown.area.height(), drawn.share * 100);
        Say(line);
        // Seen from the side the flat surfaces are a line: a few pixels, but drawn.
        Check(drawn.share > 0.0005, "the view \"" + shown.title.toStdString() + "\" draws nothing of the scene");
        titles << shown.title;
    }
    for (char const* name : {"Perspective", "Top", "Front", "Right"})
        Check(titles.contains(name), std::string("no view is named ") + name);
    // Each direction's camera looks at the middle of the surfaces, from where all of them are in sight.
    KALTO::Bounds<3, double> const scene = Models()->boundsOfVisible();
    KALTO::Vector<3, double> const middle = (scene.minimum() + scene.maximum()) * 0.5;
    double const size = (scene.maximum() - scene.minimum()).length();
    for (KALTO::DynamicPointer<KALTO::Camera> const& camera : Models()->cameraManager().cameras())
    {
        std::string const name = camera->displayName().c_str();
        if (name != "Top" && name != "Front" && name != "Right")
            continue;
        double const off = (camera->getLookat() - middle).length();
        char line[160];
        std::snprintf(line, sizeof(line), "camera %s: %s, looks at %.1f m from the middle, %.0f m away", name.c_str(),
                      camera->isOrthographic() ? "orthographic" : "perspective", off,
                      (camera->getPosition() - camera->getLookat()).length());
        Say(line);
        Check(off < size * 0.05, "the camera " + name + " does not look at the surfaces");
        Check(camera->isOrthographic(), "the camera " + name + " is not orthographic");
    }
    CheckNoRawKey("four panels");
    Pass();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder>\n", argv[0]);
        return 2;
    }
    g_work = argv[1];
    SetShotFolder(argv[2]);
    WriteSurface(g_work + "/Terrain.xml", "Terrain", 0.0, 0.0, 99.5, 10);
    WriteSurface(g_work + "/Pit.xml", "Pit", 30.0, 30.0, 95.0, 4);
    return RunRoad("tree-panels", argv[0], {}, Drive);
}
