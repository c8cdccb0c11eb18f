// A view's camera settings through a save and a reopen, in the program's own process on a real X server under a
// window manager: New, Import of a LandXML surface, Zoom To; View Settings from the view's right-click menu, a
// background colour typed into its colour chooser and the sun moved on its dial; Save. Then the program started
// again with --open: the view shows the saved background around the surface, its camera keeps the saved light
// and the surface is shaded as it was when saved.
//   kalto-camera-reopen-road <work folder> <screenshot folder> [--reopen]       (under road-xvfb.sh)
// It passes ("camera-reopen: passed", then "camera-reopen-reopened: passed") when both runs pass.
#include "KALTO/Editors/CameraEditor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/Buttons/ColorChooserButton.h"
#include "Outside/Widgets/Inputs/SunDial.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace KALTO::Replay;

namespace
{
std::string g_work;
QColor const g_background(32, 64, 96);

std::string Marker()
{
    return g_work + "/camera-project.txt";
}

/// The camera of the view the user works in.
KALTO::DynamicPointer<KALTO::Camera> ViewCamera()
{
    KALTO::ViewportLayout const layout = Models()->cameraManager().layout();
    Check(!layout.formats.isEmpty(), "the program lays out no view");
    KALTO::DynamicPointer<KALTO::Camera> camera = Models()->cameraManager().getCamera(layout.formats[0].camera);
    Check(bool(camera), "the view shows no camera");
    return camera;
}

std::string Text(KALTO::Vector<3, double> const& v)
{
    std::ostringstream out;
    out << v[0] << " " << v[1] << " " << v[2];
    return out.str();
}

/// The colour most pixels of the picture's border show: the view's background around what it draws.
QColor BorderColour(QImage const& picture)
{
    std::map<QRgb, int> counts;
    for (int x = 0; x < picture.width(); x += 3)
    {
        ++counts[picture.pixel(x, 2) & 0xffffffu];
        ++counts[picture.pixel(x, picture.height() - 3) & 0xffffffu];
    }
    for (int y = 0; y < picture.height(); y += 3)
    {
        ++counts[picture.pixel(2, y) & 0xffffffu];
        ++counts[picture.pixel(picture.width() - 3, y) & 0xffffffu];
    }
    if (counts.empty())
        return {};
    return QColor(
        std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) { return a.second < b.second; })
            ->first);
}

bool Near(QColor const& a, QColor const& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Text(QColor const& c)
{
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

/// The mean colour of the pixels that are not the background: the shaded surface; how many there are.
QColor SurfaceColour(QImage const& picture, QColor const& background, int* count)
{
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
        {
            QColor const c(picture.pixel(x, y));
            if (Near(c, background, 30))
                continue;
            sum[0] += c.red();
            sum[1] += c.green();
            sum[2] += c.blue();
            ++n;
        }
    *count = n;
    return n == 0 ? QColor() : QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
}

/// The shown window of the camera editor (View Settings).
QWidget* AwaitCameraEditorWindow()
{
    QWidget* window = nullptr;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != Main())
                    if (auto* editor = top->findChild<KALTO::CameraEditor*>(); editor != nullptr && editor->isVisible())
                        window = top;
            return window != nullptr;
        },
        5000);
    Check(window != nullptr, "View Settings showed no window with the camera's editor");
    return window;
}

void CloseByFrame(QWidget* window)
{
    QCloseEvent close;
    QApplication::sendEvent(window->windowHandle(), &close);
    KALTO::Testing::PumpFor(300);
}

/// View Settings from the right-click menu of the view's corner: the colour typed into the background's chooser,
/// a click on the sun dial.
void SetBackgroundAndLight()
{
    QRect const area = ViewArea();
    Check(area.isValid(), "no 3D view");
    bool found = false;
    OnNextMenu(
        [&found](QMenu* menu)
        {
            for (QAction* action : menu->actions())
                if (action->isVisible() && action->text().remove('&') == QLatin1String("View Settings"))
                {
                    found = true;
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            menu->close();
        });
    QApplication::setActiveWindow(Main());
    ClickInView(QPoint(24, 24), Qt::RightButton);
    KALTO::Testing::PumpUntil([&found]() { return found; }, 5000);
    Check(found, "the view's right-click menu offers no View Settings");
    QWidget* const window = AwaitCameraEditorWindow();
    auto* const editor = window->findChild<KALTO::CameraEditor*>();
    Say("View Settings opens the window \"" + window->windowTitle().toStdString() + "\"");

    auto* const chooser = editor->findChild<KALTO::ColorChooserButton*>("background_color_chooser");
    Check(chooser != nullptr && chooser->isVisible(), "View Settings shows no background colour");
    QTest::mouseClick(chooser, Qt::LeftButton);
    QColorDialog* dialog = nullptr;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QColorDialog*>(top); shown != nullptr && shown->isVisible())
                    dialog = shown;
            return dialog != nullptr;
        },
        5000);
    Check(dialog != nullptr, "the background colour opens no colour chooser");
    QLineEdit* html = nullptr;
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        if (field->isVisible() && field->text().startsWith('#'))
            html = field;
    Check(html != nullptr, "the colour chooser has no field for the colour's #-code");
    TypeInto(html, g_background.name());
    QAbstractButton* const ok = ShownButton(dialog, "OK");
    Check(ok != nullptr, "the colour chooser has no OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    KALTO::Testing::PumpFor(500);
    Check(KALTO::Testing::PumpUntil([]() { return ViewCamera()->backgroundColor() == KALTO::RGBColor(32, 64, 96); },
                                    3000),
          "the colour chosen is not the view's background");

    auto* const sun = editor->findChild<KALTO::SunDial*>("lighting_position");
    Check(sun != nullptr && sun->isVisible(), "View Settings shows no sun dial");
    KALTO::Vector<3, double> const light_before = ViewCamera()->lightPosition();
    QPoint const at(sun->width() * 3 / 10, sun->height() * 3 / 10);
    QTest::mousePress(sun, Qt::LeftButton, {}, at);
    QTest::mouseRelease(sun, Qt::LeftButton, {}, at);
    KALTO::Testing::PumpFor(500);
    KALTO::Vector<3, double> const light = ViewCamera()->lightPosition();
    Check(!(light == light_before) && std::isfinite(light[0]), "a click on the sun dial does not move the light");
    Shot(window, "camera-reopen-settings.png");
    CloseByFrame(window);
}

void DriveFirst()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();
    std::string const terrain = g_work + "/Terrain.xml";
    WriteSlopedTerrain(terrain);
    (void)ImportFile(terrain);
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    ScreenShot("camera-reopen-imported.png");
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(1500);

    SetBackgroundAndLight();
    KALTO::Testing::PumpFor(1500);
    QImage const view = GrabView();
    QColor const border = BorderColour(view);
    int count = 0;
    QColor const surface = SurfaceColour(view, border, &count);
    Say("the view shows the background " + Text(border) + " around " + std::to_string(count) +
        " pixels of surface of mean " + Text(surface));
    ScreenShot("camera-reopen-saved.png");
    Check(Near(border, g_background, 6),
          "the view's background is " + Text(border) + ", not the chosen " + Text(g_background));
    Check(count > 500, "the view shows no surface");

    KALTO::DynamicPointer<KALTO::Camera> const camera = ViewCamera();
    std::string const file = SaveAsProposed();
    {
        std::ofstream marker(Marker(), std::ios::binary);
        marker << file << "\n"
               << Text(camera->lightPosition()) << "\n"
               << surface.red() << " " << surface.green() << " " << surface.blue() << "\n";
        Check(marker.good(), "could not write " + Marker());
    }
    Say("saved " + file + " with the light at " + Text(camera->lightPosition()));
    Pass();
}

void DriveReopened()
{
    if (!KALTO::Testing::PumpUntil([]() { return Models()->activeProject() != KALTO::UUID(); }, 8000))
    {
        ScreenShot("camera-reopen-not-opened.png");
        QMessageBox* const box = ShownBox();
        Fail("--open read nothing" + (box != nullptr ? ": a box says " + box->text().toStdString() : std::string()));
    }
    KALTO::Testing::PumpFor(2500);
    CloseOtherWindows();
    std::ifstream marker(Marker());
    std::string file, light_text;
    int r = 0, g = 0, b = 0;
    std::getline(marker, file);
    std::getline(marker, light_text);
    marker >> r >> g >> b;
    QColor const saved_surface(r, g, b);

    QImage const view = GrabView();
    QColor const border = BorderColour(view);
    int count = 0;
    QColor const surface = SurfaceColour(view, border, &count);
    ScreenShot("camera-reopen-opened.png");
    Say("the reopened view shows the background " + Text(border) + " around " + std::to_string(count) +
        " pixels of surface of mean " + Text(surface) + " (saved: " + Text(saved_surface) + ")");
    Check(Near(border, g_background, 6),
          "the reopened view's background is " + Text(border) + ", not the saved " + Text(g_background));
    std::string const light = Text(ViewCamera()->lightPosition());
    Say("the reopened view's light is at " + light);
    Check(light == light_text, "the reopened view's light is at " + light + ", not at the saved " + light_text);
    Check(count > 500, "the reopened view shows no surface");
    Check(Near(surface, saved_surface, 12),
          "the reopened surface is shaded " + Text(surface) + ", not as saved " + Text(saved_surface));
    CheckNoRawKey("the end");
    Pass();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder> [--reopen]\n", argv[0]);
        return 2;
    }
    g_work = argv[1];
    SetShotFolder(argv[2]);
    return RunThenReopen(
        argc, argv, "camera-reopen", DriveFirst, "camera-reopen-reopened", []() { return OpenSavedProject(Marker()); },
        DriveReopened);
}
