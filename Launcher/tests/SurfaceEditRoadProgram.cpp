// A surface edited the way a user does it, in the program's own process on a real X server under a window
// manager: New, Import of a LandXML TIN of 36 points and 50 faces, its row picked and zoomed to; the selection
// panel's figures read, Fill Holes clicked, the ribbon's Translate dragged over the 3D view.
//   kalto-surface-edit-road <work folder> <screenshot folder>       (under road-xvfb.sh)
// It passes ("surface-edit: passed", status 0) when the panel shows the surface's own area and vertex count,
// Fill Holes leaves the surface (no hole) as it was and the dragged point ends under the pointer.
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Snaps/SnapController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using namespace KALTO::Replay;

namespace
{
std::string g_surface;
KALTO::UUID g_scene;

/// A gentle TIN of 6 × 6 points 10 m apart (E 500000–500050, N 4300000–4300050, z 99.5–103.5) and 50 faces:
/// its faces' area is 2505.27 m² (plan 2500 m²). Each point and face on a line of its own, northing first.
void WriteTerrain(std::string const& path)
{
    constexpr int n = 6;
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
           "<Surfaces>\n<Surface name=\"Terrain\" desc=\"Site survey\">\n<Definition surfType=\"TIN\">\n<Pnts>\n";
    auto const id = [](int row, int column) { return row * n + column + 1; };
    char line[128];
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
        {
            std::snprintf(line, sizeof(line), "<P id=\"%d\">%.3f %.3f %.3f</P>\n", id(row, column),
                          4300000.0 + 10 * row, 500000.0 + 10 * column, 99.5 + 0.08 * (row * row + column * column));
            out << line;
        }
    out << "</Pnts>\n<Faces>\n";
    for (int row = 0; row + 1 < n; ++row)
        for (int column = 0; column + 1 < n; ++column)
        {
            out << "<F>" << id(row, column) << ' ' << id(row, column + 1) << ' ' << id(row + 1, column + 1) << "</F>\n";
            out << "<F>" << id(row, column) << ' ' << id(row + 1, column + 1) << ' ' << id(row + 1, column) << "</F>\n";
        }
    out << "</Faces>\n</Definition>\n</Surface>\n</Surfaces>\n</LandXML>\n";
    Check(out.good(), "could not write " + path);
}

/// The shown label of that object name in the main window, or null.
QLabel* ShownLabel(char const* name)
{
    for (QLabel* label : Main()->findChildren<QLabel*>(name))
        if (label->isVisible())
            return label;
    return nullptr;
}

/// The shown button of the selection panel (or any other of the main window) with that title.
KALTO::Button* PanelButton(char const* title)
{
    for (auto* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->title().englishTranslation() == KALTO::String(title))
            return button;
    return nullptr;
}

/// The imported surface: the one child of the scene the import added.
KALTO::Model Surface()
{
    auto const lock = Models()->readLock();
    KALTO::Model const scene = Models()->model(g_scene);
    return scene.isValid() && scene.childCount() > 0 ? scene.getChildren()[0] : KALTO::Model();
}

/// The figures of the selection panel once it has worked them out.
void CheckFigures(char const* step)
{
    QString area;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  QLabel* const label = ShownLabel("surface_area_value");
                  area = label != nullptr ? label->text() : QString();
                  return area.contains(QLatin1String("2,505")) || area.contains(QLatin1String("5,010"));
              },
              10000),
          std::string(step) + ": the panel shows no area (" + area.toStdString() + ")");
    QLabel* const vertices = ShownLabel("vertex_count_value");
    Say(std::string(step) + ": area " + area.toStdString() + ", vertices " +
        (vertices != nullptr ? vertices->text().toStdString() : std::string("?")));
    Check(area.contains(QLatin1String("2,505.27")), std::string(step) + ": the area counts faces twice");
    Check(vertices != nullptr && vertices->text() == QLatin1String("36"),
          std::string(step) + ": the panel's vertex count is not the surface's 36");
}

/// Where a world point is in the 3D view's window.
QPointF PixelOf(KALTO::Vector<3, double> const& world)
{
    QWindow* const window = ViewWindow();
    KALTO::DynamicPointer<KALTO::Camera> camera;
    for (auto const& candidate : Models()->cameraManager().cameras())
        if (!camera)
            camera = candidate;
    KALTO::Vector<2, double> pixel{std::nan(""), std::nan("")};
    if (camera && window != nullptr)
    {
        KALTO::Vector<2, std::uint32_t> const size = camera->getWindowSize();
        if (!KALTO::SnapController::WorldToPixel(
                camera->getLookatTransform(), KALTO::Vector<2, double>{double(size[0]), double(size[1])}, world, pixel))
            return QPointF(std::nan(""), std::nan(""));
        // The camera's window may be measured in device pixels.
        pixel[0] *= double(window->width()) / size[0];
        pixel[1] *= double(window->height()) / size[1];
    }
    return QPointF(pixel[0], pixel[1]);
}

KALTO::Vector<3, double> BoxCentre(KALTO::Model const& model)
{
    auto const lock = Models()->readLock();
    auto const bounds = model.globalBounds();
    return (KALTO::Vector<3, double>(bounds.minimum()) + KALTO::Vector<3, double>(bounds.maximum())) * 0.5;
}

/// Clicks the ribbon's tab of that title.
void ClickRibbonTab(QString const& title)
{
    for (QTabBar* bar : Main()->findChildren<QTabBar*>())
        if (bar->isVisible())
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabText(i).remove(QLatin1Char('&')).trimmed() == title)
                {
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                    KALTO::Testing::PumpFor(300);
                    return;
                }
    Fail("the ribbon has no " + title.toStdString() + " tab");
}

void TranslateByDrag()
{
    KALTO::Model const surface = Surface();
    ClickRibbonTab("Edit");
    ClickRibbon("Translate");
    KALTO::Testing::PumpFor(500);
    QWindow* const window = ViewWindow();
    Check(window != nullptr, "no 3D view to drag in");
    KALTO::Vector<3, double> const before = BoxCentre(surface);
    QPoint const from = PixelOf(before).toPoint();
    QPoint const to = from + QPoint(100, 20);
    Check(QRect(QPoint(0, 0), window->size()).contains(from) && QRect(QPoint(0, 0), window->size()).contains(to),
          "the surface is not in the view to drag");
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    KALTO::Testing::PumpFor(200);
    // The point the press took hold of (a snap near the pointer, or the surface under it).
    KALTO::Vector<3, double> const grabbed = Models()->editManager()->currentLocation().location;
    for (int step = 1; step <= 10; ++step)
    {
        QTest::mouseMove(window, from + (to - from) * step / 10);
        KALTO::Testing::PumpFor(60);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    KALTO::Testing::PumpFor(800);
    ScreenShot("surface-edit-translated.png");
    KALTO::Vector<3, double> const after = BoxCentre(surface);
    QPointF const start = PixelOf(grabbed);
    QPointF const landed = PixelOf(grabbed + (after - before));
    char line[200];
    std::snprintf(line, sizeof(line), "dragged (%d, %d) px: the grabbed point moved (%.1f, %.1f) px", to.x() - from.x(),
                  to.y() - from.y(), landed.x() - start.x(), landed.y() - start.y());
    Say(line);
    Check((after - before).length() > 1.0, "the drag moved nothing");
    // With grid snaps on, the pointer's place is taken to the nearest grid point of the level it moves on: the
    // grabbed point ends within half a grid cell of the pointer.
    double tolerance = 3.0;
    for (auto const& camera : Models()->cameraManager().cameras())
    {
        double const spacing = camera->getGridSpacing();
        if (std::isfinite(spacing) && spacing > 0.0)
        {
            QPointF const cell = PixelOf(grabbed + KALTO::Vector<3, double>(spacing, spacing, 0.0)) - start;
            tolerance = std::max(tolerance, 0.5 * std::hypot(cell.x(), cell.y()) + 3.0);
            std::snprintf(line, sizeof(line), "grid %.2f m, %.1f px", spacing, std::hypot(cell.x(), cell.y()));
            Say(line);
        }
        break;
    }
    Check(std::hypot(landed.x() - start.x() - (to.x() - from.x()), landed.y() - start.y() - (to.y() - from.y())) <=
              tolerance,
          "the grabbed point did not end under the pointer");
    QTest::keyClick(window, Qt::Key_Escape);
    KALTO::Testing::PumpFor(300);
}

void Drive()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();

    g_scene = ImportFile(g_surface)[0];
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(2500);
    Check(Surface().isValid(), "no Terrain in the project");

    CheckFigures("imported");
    ScreenShot("surface-edit-selected.png");

    KALTO::Button* const fill = PanelButton("Fill Holes");
    Check(fill != nullptr && fill->isEnabled(), "the selection panel offers no Fill Holes");
    QTest::mouseClick(fill, Qt::LeftButton);
    KALTO::Testing::PumpFor(1500);
    {
        auto const lock = Models()->readLock();
        KALTO::Geometry const mesh = Surface().getGeometry();
        Say("after Fill Holes: " + std::to_string(mesh.vertexCount()) + " vertices, " +
            std::to_string(mesh.primitiveCount(KALTO::PrimitiveProperty::SOLID)) + " faces");
        Check(mesh.vertexCount() == 36 && mesh.primitiveCount(KALTO::PrimitiveProperty::SOLID) == 50,
              "Fill Holes capped the surface's outer edge");
    }
    CheckFigures("after Fill Holes");
    ScreenShot("surface-edit-filled.png");

    TranslateByDrag();
    CheckNoRawKey("the end");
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
    g_surface = std::string(argv[1]) + "/Terrain.xml";
    SetShotFolder(argv[2]);
    WriteTerrain(g_surface);
    return RunRoad("surface-edit", argv[0], {}, Drive);
}
