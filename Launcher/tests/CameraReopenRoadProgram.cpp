// The views' camera settings through a save and a reopen, in the program's own process on a real X server under
// a window manager: New, Import of a LandXML surface, Zoom To; View Settings from the view's right-click menu, a
// background colour typed into its colour chooser and the sun moved on its dial; then "2-Panel" from the layout
// button and another background chosen in the second (Top) view's View Settings; Save, and the program ended
// without its exit (as when killed). Then the program started again with --open: one panel (the layout is kept only
// by the program's exit); "2-Panel" shows each view with its saved background, the first view's camera keeps the
// saved light (opening its View Settings moves it not) and the surface is shaded as it was when saved.
//   kalto-camera-reopen-road <work folder> <screenshot folder> [--reopen]       (under road-xvfb.sh)
// It passes ("camera-reopen: passed", then "camera-reopen-reopened: passed") when both runs pass.
#include "KALTO/Editors/CameraEditor.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/Buttons/Button.h"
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
QColor const g_top_background(96, 48, 32);

std::string Marker()
{
    return g_work + "/camera-project.txt";
}

/// The camera of the layout's slot (0: the view the user works in).
KALTO::DynamicPointer<KALTO::Camera> ViewCamera(std::uint32_t slot = 0)
{
    KALTO::ViewportLayout const layout = Models()->cameraManager().layout();
    Check(layout.formats.size() > slot, "the program lays out no view " + std::to_string(slot + 1));
    KALTO::DynamicPointer<KALTO::Camera> camera = Models()->cameraManager().getCamera(layout.formats[slot].camera);
    Check(bool(camera), "the view " + std::to_string(slot + 1) + " shows no camera");
    return camera;
}

/// The shown 3D view of that title.
ShownView ViewNamed(QString const& title)
{
    for (ShownView const& shown : ShownViews())
        if (shown.title == title && shown.window != nullptr)
            return shown;
    Fail("no view is named " + title.toStdString());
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

/// View Settings from the right-click menu of the view's corner: gives its window.
QWidget* OpenViewSettings(QWindow* view)
{
    bool found = false;
    OnNextMenu(
        [&found](QMenu* menu)
        {
            if (QAction* const action = MenuEntry(menu, "View Settings"); action != nullptr && action->isVisible())
            {
                found = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
            menu->close();
        });
    QApplication::setActiveWindow(Main());
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(24, 24));
    KALTO::Testing::PumpUntil([&found]() { return found; }, 5000);
    Check(found, "the view's right-click menu offers no View Settings");
    QWidget* const window = AwaitCameraEditorWindow();
    Say("View Settings opens the window \"" + window->windowTitle().toStdString() + "\"");
    return window;
}

/// The colour typed into the #-field of the background's colour chooser, OK.
void ChooseBackground(KALTO::CameraEditor* editor, QColor const& colour)
{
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
    TypeInto(html, colour.name());
    QAbstractButton* const ok = ShownButton(dialog, "OK");
    Check(ok != nullptr, "the colour chooser has no OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    KALTO::Testing::PumpFor(500);
}

/// View Settings of the first view: the background chosen, a click on the sun dial.
void SetBackgroundAndLight()
{
    Check(ViewWindow() != nullptr, "no 3D view");
    QWidget* const window = OpenViewSettings(ViewWindow());
    auto* const editor = window->findChild<KALTO::CameraEditor*>();
    ChooseBackground(editor, g_background);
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

/// The Top view's background chosen in its View Settings.
void SetTopBackground()
{
    ShownView const top = ViewNamed("Top");
    QWidget* const window = OpenViewSettings(top.window);
    ChooseBackground(window->findChild<KALTO::CameraEditor*>(), g_top_background);
    Check(KALTO::Testing::PumpUntil([]() { return ViewCamera(1)->backgroundColor() == KALTO::RGBColor(96, 48, 32); },
                                    3000),
          "the colour chosen is not the Top view's background");
    Check(ViewCamera()->backgroundColor() == KALTO::RGBColor(32, 64, 96),
          "the Top view's background reached the first view too");
    CloseByFrame(window);
    KALTO::Testing::PumpFor(1500);
}

/// Each view's background (the colour around what it draws) must be the one chosen for it.
void CheckBackgrounds(char const* when)
{
    for (auto const& [title, colour] :
         {std::pair<QString, QColor>("Perspective", g_background), std::pair<QString, QColor>("Top", g_top_background)})
    {
        QColor const border = BorderColour(GrabArea(ViewNamed(title).area));
        Say(std::string(when) + ": the view " + title.toStdString() + " shows the background " + Text(border));
        Check(Near(border, colour, 6), std::string(when) + ": the view " + title.toStdString() +
                                           " shows the background " + Text(border) + ", not " + Text(colour));
    }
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

    ChooseLayout("2-Panel", 2);
    SetTopBackground();
    ScreenShot("camera-reopen-two-panels.png");
    CheckBackgrounds("saved");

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
    // Ended without the program's exit, as when it is killed: the layout is not kept, the project is.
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

    ScreenShot("camera-reopen-opened.png");
    // The layout is the user's, kept when the program closes through its exit: ended otherwise, it starts with
    // one panel; the second view, shown again, takes the settings saved for it.
    Say("the program starts with " + std::to_string(ShownViews().size()) + " views");
    Check(ShownViews().size() == 1, "the program starts with " + std::to_string(ShownViews().size()) + " views");
    ChooseLayout("2-Panel", 2);
    ScreenShot("camera-reopen-two-panels-reopened.png");
    CheckBackgrounds("reopened");

    QImage const view = GrabArea(ViewNamed("Perspective").area);
    QColor const border = BorderColour(view);
    int count = 0;
    QColor const surface = SurfaceColour(view, border, &count);
    Say("the reopened view shows " + std::to_string(count) + " pixels of surface of mean " + Text(surface) +
        " (saved: " + Text(saved_surface) + ")");
    KALTO::Vector<3, double> const restored = ViewCamera()->lightPosition();
    std::string const light = Text(restored);
    Say("the reopened view's light is at " + light);
    Check(light == light_text, "the reopened view's light is at " + light + ", not at the saved " + light_text);
    Check(count > 500, "the reopened view shows no surface");
    Check(Near(surface, saved_surface, 12),
          "the reopened surface is shaded " + Text(surface) + ", not as saved " + Text(saved_surface));

    // Opening View Settings moves no light (its dial is not set from the camera).
    QWidget* const window = OpenViewSettings(ViewNamed("Perspective").window);
    auto* const sun = window->findChild<KALTO::SunDial*>("lighting_position");
    Check(sun != nullptr && sun->isVisible(), "View Settings shows no sun dial");
    KALTO::Testing::PumpFor(300);
    Shot(window, "camera-reopen-settings-reopened.png");
    Check(Text(ViewCamera()->lightPosition()) == light_text, "opening View Settings moved the light");
    CloseByFrame(window);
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
