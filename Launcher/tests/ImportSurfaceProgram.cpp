// A surface imported into a new project the way a user does it, in the program's own process on a real X server:
// New, Import with the LandXML file typed into the chooser (its import dock confirmed when it asks), the surface
// picked in the scene tree, its Zoom To and a few turns of the wheel over the 3D view, then the window grabbed
// from the screen.
//   kalto-import-surface <work folder> <screenshot folder>       (under road-xvfb.sh)
// The surface is a hill of a few hundred triangles written by this program. It passes ("import-surface:
// passed", status 0) when the grab shows the surface over at least 30 % of the 3D view, shaded (its pixels
// range over many shades); otherwise a line says what went wrong and the status is 1.
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using namespace KALTO::Replay;

namespace
{
std::string g_surface;

/// A hill with a shoulder and a hollow on a 100 m square, 18 × 18 points (578 triangles), as a LandXML
/// surface: each point and face on a line of its own.
void WriteHill(std::string const& path)
{
    constexpr int n = 18;
    constexpr double step = 100.0 / (n - 1);
    WriteTinGrid(path, "Hill", n,
                 [](int row, int column, double point[3])
                 {
                     double const x = column * step;
                     double const y = row * step;
                     auto const bump = [&](double cx, double cy, double radius, double height)
                     { return height * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (radius * radius)); };
                     point[0] = 5000.0 + x;
                     point[1] = 2000.0 + y;
                     point[2] = 120.0 + bump(45, 55, 28, 30) + bump(78, 25, 16, 12) - bump(20, 20, 14, 6);
                 });
}

void Drive()
{
    // The whole screen, as a window manager gives a maximised window (the bare X server places nothing).
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();

    NewProject();

    (void)ImportFile(g_surface);
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();

    ZoomTo("Hill");

    // The view's own light turns around the scene and spends half its turn below the ground; the picture is
    // lit from above and behind the viewer's left, as the lighting editor places a light (relative to the camera).
    for (auto const& camera : Models()->cameraManager().cameras())
        camera->setLightPosition(KALTO::Vector<3, double>(-4000.0, -6000.0, 10000.0));
    KALTO::Testing::PumpFor(1500);
    TurnWheel(5);
    // The zoom moves the camera over a moment; the picture is taken once the surface fills the view.
    Coverage coverage;
    bool const shown = KALTO::Testing::PumpUntil(
        [&]()
        {
            coverage = Measure(GrabView());
            return coverage.share >= 0.3 && coverage.shade_range >= 25;
        },
        20000);
    KALTO::Testing::PumpFor(600);
    coverage = Measure(GrabView());
    ScreenShot("import-surface-3d.png");
    QRect const view = ViewArea();
    char line[160];
    std::snprintf(line, sizeof(line), "the surface covers %.0f %% of the %d×%d view, lightness over %d levels",
                  coverage.share * 100, view.width(), view.height(), coverage.shade_range);
    Say(line);
    Check(shown && coverage.share >= 0.3, "the 3D view shows the surface over less than 30 % of its area");
    Check(coverage.shade_range >= 25, "the surface is drawn in one flat shade");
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
    g_surface = std::string(argv[1]) + "/Hill.xml";
    SetShotFolder(argv[2]);
    WriteHill(g_surface);
    return RunRoad("import-surface", argv[0], {}, Drive);
}
