// Escape ending a running tool the way a user meets it, in the program's own process on a real X server: Draw ›
// Polygon with two clicks in the 3D view, then Escape: the polygon tool is off, nothing was made, and Polygon with
// three clicks then draws a polygon; Polygon started with that polygon selected, then Escape from the ribbon's
// window; Polygon with four clicks low in the view, aimed before the first, makes a polygon of four corners;
// Measure › Distance with one click, then Escape: Distance is off and the next click measures nothing; three
// wheel notches away over the view, then Polygon with four corners: each corner lands under its click, the
// outline's moving corner follows the pointer, and Finish makes a filled polygon; five notches farther, a click
// above the horizon places no corner while the clicks below it make a polygon.
//   kalto-escape-road <work folder> <screenshot folder>      (under road-xvfb.sh)
// It passes ("escape-road: passed", status 0) when every step shows what it should; otherwise a line says what
// went wrong and the status is 1.
#include "KALTO/Commands/DrawCommandsWidget.h"
#include "KALTO/Commands/MeasurementCommandsWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Controllers/GeometryMaker.h"
#include "Outside/Design/Controllers/MeasurementManager.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Snaps/SnapController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <string>

using namespace KALTO::Replay;

namespace
{
KALTO::GeometryMaker& Maker()
{
    KALTO::DockWidget<KALTO::DrawCommandsWidget>* const dock = Windows()->drawEditor();
    Check(dock != nullptr && dock->widget() != nullptr, "the window has no draw panel");
    return dock->widget()->geometryMaker();
}

KALTO::MeasurementManager& Measuring()
{
    KALTO::DockWidget<KALTO::MeasurementCommandsWidget>* const dock = Windows()->measureEditor();
    Check(dock != nullptr && dock->widget() != nullptr, "the window has no measure panel");
    return dock->widget()->measurementManager();
}

/// Whether the ribbon shows the tool of that title checked.
bool ToolShownOn(char const* title)
{
    KALTO::Button* const button = RibbonButton(title);
    Check(button != nullptr, std::string("the ribbon shows no ") + title);
    return button->isChecked();
}

/// The view's pixels in the blue of drawn shapes.
int BluePixels()
{
    QImage const view = GrabView();
    int blue = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
        {
            QColor const c(view.pixel(x, y));
            blue += c.blue() > c.red() + 80 && c.blue() > c.green() + 40 ? 1 : 0;
        }
    return blue;
}

/// Clicks the view at the share of its width and height, as the view is laid out now (a dock that opens narrows
/// it); a press in the view gives it the keyboard's focus, as the window system does.
void ClickViewShare(double x, double y)
{
    // A dock that opened or closed lays the window out anew: the view is found again once it has settled.
    auto const settled = []() { return KALTO::Testing::PumpUntil([]() { return ViewWindow() != nullptr; }, 3000); };
    KALTO::Testing::PumpFor(200);
    Check(settled(), "no 3D view to click in");
    QPoint const at(int(ViewWindow()->width() * x), int(ViewWindow()->height() * y));
    QTest::mouseMove(ViewWindow(), at);
    KALTO::Testing::PumpFor(80);
    Check(settled(), "no 3D view to click in");
    QWindow* const view = ViewWindow();
    ClickInView(at);
    view->requestActivate();
    KALTO::Testing::PumpUntil([view]() { return QGuiApplication::focusWindow() == view; }, 1000);
    KALTO::Testing::PumpFor(250);
}

/// Escape where the keyboard's keys go now; says which window that is.
void PressEscape(char const* step)
{
    QWindow* const focus = QGuiApplication::focusWindow();
    Say(std::string(step) + ": Escape goes to " +
        (focus == ViewWindow() ? std::string("the 3D view") : "the window \"" + focus->title().toStdString() + "\""));
    PressKey(Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
}

/// Whether a click at the screen point lands in the 3D view: inside its area and under no other window.
bool LandsInView(QPoint const& global)
{
    if (!ViewArea().contains(global))
        return false;
    for (QWidget* const top : QApplication::topLevelWidgets())
        if (top != Main() && top->isVisible() && !top->inherits("QMenu") && top->frameGeometry().contains(global))
            return false;
    return true;
}

/// Moves the pointer over the view to the screen point, when it is over the view.
void MovePointerTo(QPoint const& global)
{
    if (LandsInView(global))
        QTest::mouseMove(ViewWindow(), ViewWindow()->mapFromGlobal(global));
    KALTO::Testing::PumpFor(200);
}

/// Where the world point shows in the 3D view's window, by the camera that has the window's size; false while no
/// camera has it.
bool PixelOf(KALTO::Vector<3, double> const& world, QPoint& pixel)
{
    QWindow* const view = ViewWindow();
    if (view == nullptr)
        return false;
    for (auto const& camera : Models()->cameraManager().cameras())
    {
        KALTO::Vector<2, std::uint32_t> const size = camera->getWindowSize();
        if (int(size[0]) != view->width() || int(size[1]) != view->height())
            continue;
        KALTO::Vector<2, double> at;
        if (!KALTO::SnapController::WorldToPixel(camera->getLookatTransform(),
                                                 KALTO::Vector<2, double>{double(size[0]), double(size[1])}, world, at))
            return false;
        pixel = QPoint(int(std::lround(at[0])), int(std::lround(at[1])));
        return true;
    }
    return false;
}

std::string PointText(QPoint const& p)
{
    return std::to_string(p.x()) + "," + std::to_string(p.y());
}

/// The last vertex of the shape the maker is drawing, in the world: the corner that follows the pointer.
bool MovingCorner(KALTO::GeometryMaker const& maker, KALTO::Vector<3, double>& corner)
{
    auto const lock = Models()->readLock();
    KALTO::Model const model = Models()->model(maker.modelUnderConstruction());
    if (!model.isValid() || !model.getGeometry().isValid())
        return false;
    KALTO::Geometry const geometry = model.getGeometry();
    KALTO::Buffer<KALTO::Vector<3, double>> world;
    KALTO::ControllerGeometry::ReadPositions(geometry, model.getCompleteTransform() * geometry.getTransform(), world);
    if (world.isEmpty())
        return false;
    corner = world[world.size() - 1];
    return true;
}

/// Whether the ray of the 3D view's pixel runs down to the ground in front of the camera, by the camera that has
/// the window's size; true while no camera has it.
bool LooksDownAt(QPoint const& pixel)
{
    QWindow* const view = ViewWindow();
    if (view == nullptr)
        return true;
    for (auto const& camera : Models()->cameraManager().cameras())
    {
        KALTO::Vector<2, std::uint32_t> const size = camera->getWindowSize();
        if (int(size[0]) != view->width() || int(size[1]) != view->height())
            continue;
        KALTO::Matrix<double, 4, 4> const inverse = camera->getLookatTransform().invert();
        double const x = (pixel.x() + 0.5) / size[0] * 2.0 - 1.0, y = 1.0 - (pixel.y() + 0.5) / size[1] * 2.0;
        KALTO::Vector<4, double> const near = inverse * KALTO::Vector<4, double>(x, y, 0.0, 1.0);
        KALTO::Vector<4, double> const far = inverse * KALTO::Vector<4, double>(x, y, 0.5, 1.0);
        return far[2] / far[3] < near[2] / near[3] && camera->getPosition()[2] > 0.0;
    }
    return true;
}

/// Finish on the ribbon: the drawing makes one more model than the tool had made before it, a filled shape of that
/// many corners.
void FinishMakesFilled(KALTO::GeometryMaker const& maker, std::size_t before, std::uint32_t corners,
                       std::string const& what)
{
    ClickRibbon("Finish");
    Check(KALTO::Testing::PumpUntil([&]() { return maker.createdModels().size() == before + 1; }, 3000),
          what + " made no model");
    auto const lock = Models()->readLock();
    KALTO::Geometry const made = Models()->model(maker.createdModels()[before]).getGeometry();
    Check(made.vertexCount() == corners && made.getGeometryType() == KALTO::GeometryType::TRIANGLES,
          what + " is not a filled shape of " + std::to_string(corners) + " corners");
}

void Drive()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();
    ClickRibbonTab("Draw");
    KALTO::GeometryMaker& maker = Maker();

    // Polygon, two clicks, Escape: the drawing ends with nothing made and the tool is off.
    ClickRibbon("Polygon");
    Check(KALTO::Testing::PumpUntil([]() { return !ViewArea().isEmpty() && ViewWindow() != nullptr; }, 5000),
          "no 3D view");
    KALTO::Testing::PumpFor(800);
    Check(maker.mode() == KALTO::GeometryMaker::POLYGON && ToolShownOn("Polygon"), "Polygon does not arm");
    ClickViewShare(0.3, 0.7);
    ClickViewShare(0.6, 0.7);
    Check(maker.pointCount() == 2, "the polygon did not take its two clicks");
    ScreenShot("escape-road-polygon-two-clicks.png");
    PressEscape("Polygon after two clicks");
    ScreenShot("escape-road-polygon-escaped.png");
    Check(maker.mode() == KALTO::GeometryMaker::NO_TOOL, "Escape left the polygon tool running");
    Check(!ToolShownOn("Polygon"), "Escape left Polygon shown on");
    Check(!Windows()->drawEditor()->isDockVisible(), "Escape left the draw panel open");
    Check(maker.pointCount() == 0 && maker.createdModels().isEmpty(), "Escape kept what was clicked");
    Check(!Models()->isCommandLocked(), "Escape left the command lock taken");
    ClickViewShare(0.5, 0.4);
    Check(maker.pointCount() == 0 && maker.createdModels().isEmpty(), "a click after Escape still drew");

    // Polygon again: three clicks make a polygon, drawn in the view.
    int const blue_before = BluePixels();
    ClickRibbon("Polygon");
    KALTO::Testing::PumpFor(500);
    Check(maker.mode() == KALTO::GeometryMaker::POLYGON, "Polygon does not arm again after Escape");
    ClickViewShare(0.35, 0.7);
    ClickViewShare(0.65, 0.7);
    ClickViewShare(0.5, 0.35);
    Check(maker.pointCount() == 3, "the polygon after Escape did not take its three clicks");
    ClickRibbon("Finish");
    Check(KALTO::Testing::PumpUntil([&]() { return maker.createdModels().size() == 1u; }, 3000),
          "Polygon after Escape made no model");
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    KALTO::Model const polygon = Models()->model(maker.createdModels()[0]);
    {
        auto const lock = Models()->readLock();
        Check(polygon.getGeometry().vertexCount() == 3, "the polygon does not hold its three corners");
    }
    int blue = 0;
    bool const drawn = KALTO::Testing::PumpUntil(
        [&]()
        {
            blue = BluePixels();
            return blue > blue_before + 500;
        },
        8000);
    Say("the polygon drawn after Escape: " + std::to_string(blue) + " blue pixels in the view");
    ScreenShot("escape-road-polygon-drawn.png");
    Check(drawn, "the view does not show the polygon drawn after Escape");

    // Polygon started with the polygon selected, then Escape from the ribbon (the last click was there).
    Models()->setSelected(KALTO::Buffer<KALTO::UUID>{polygon.uuid()});
    KALTO::Testing::PumpFor(500);
    ClickRibbon("Polygon");
    KALTO::Testing::PumpFor(800);
    ScreenShot("escape-road-polygon-with-selection.png");
    Check(maker.mode() == KALTO::GeometryMaker::POLYGON, "Polygon does not arm with a model selected");
    QApplication::setActiveWindow(Main());
    KALTO::Testing::PumpFor(200);
    PressEscape("Polygon from the ribbon");
    Check(maker.mode() == KALTO::GeometryMaker::NO_TOOL && !ToolShownOn("Polygon"),
          "Escape from the ribbon's window left Polygon on");
    Check(maker.createdModels().size() == 1u && Models()->model(polygon.uuid()).isValid(),
          "Escape with nothing clicked changed the drawn models");

    // Polygon with four corners low in the view, aimed where the view stands once the tool is on, the pointer
    // moving between the clicks as a hand does: every click lands in the view, and the polygon has four corners.
    ClickRibbon("Polygon");
    KALTO::Testing::PumpFor(1000);
    Check(maker.mode() == KALTO::GeometryMaker::POLYGON, "Polygon does not arm after Escape from the ribbon");
    QRect const aimed = ViewArea();
    int const blue_before_low = BluePixels();
    int const w = aimed.width(), h = aimed.height();
    QPoint const corners[] = {
        aimed.topLeft() + QPoint(w * 3 / 10, h - 30), aimed.topLeft() + QPoint(w * 7 / 10, h - 30),
        aimed.topLeft() + QPoint(w * 7 / 10, h * 3 / 4), aimed.topLeft() + QPoint(w * 3 / 10, h * 3 / 4)};
    std::uint32_t placed = 0;
    for (QPoint const& corner : corners)
    {
        std::string const which = "corner " + std::to_string(placed + 1);
        MovePointerTo((corner + aimed.center()) / 2);
        MovePointerTo(corner);
        if (placed == 2)
            ScreenShot("escape-road-polygon-low-before-third.png");
        QRect const now = ViewArea();
        auto const text = [](QRect const& r)
        {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                   std::to_string(r.height());
        };
        Check(now == aimed, "the view moved on the screen before the polygon's " + which + ": from " + text(aimed) +
                                " to " + text(now));
        Check(LandsInView(corner), "the click on the polygon's " + which + " would not land in the view");
        ClickInView(ViewWindow()->mapFromGlobal(corner));
        KALTO::Testing::PumpFor(300);
        Check(maker.pointCount() == ++placed, "the polygon did not take its " + which);
    }
    // The outline through the clicked corners shows while it is drawn.
    int outline = 0;
    bool const previewed = KALTO::Testing::PumpUntil(
        [&]()
        {
            outline = BluePixels() - blue_before_low;
            return outline > 300;
        },
        5000);
    ScreenShot("escape-road-polygon-low-four-clicks.png");
    Say("the polygon's outline while it is drawn: " + std::to_string(outline) + " more blue pixels");
    Check(previewed, "the view does not show the polygon's outline while it is drawn");
    ClickRibbon("Finish");
    Check(KALTO::Testing::PumpUntil([&]() { return maker.createdModels().size() == 2u; }, 3000),
          "the polygon clicked low in the view made no model");
    {
        auto const lock = Models()->readLock();
        Check(Models()->model(maker.createdModels()[1]).getGeometry().vertexCount() == 4,
              "the polygon clicked low in the view does not hold its four corners");
    }
    KALTO::Testing::PumpFor(800);
    ScreenShot("escape-road-polygon-low-drawn.png");
    Say("a polygon of four corners clicked low in the view is drawn");

    // Three wheel notches away over the view, then Polygon with four corners, the pointer moving between them:
    // each corner lands under its click and the outline's moving corner follows the pointer.
    PressEscape("Polygon after its Finish");
    Check(maker.mode() == KALTO::GeometryMaker::NO_TOOL, "Escape after Finish left the polygon tool running");
    TurnWheel(-3);
    KALTO::Testing::PumpFor(500);
    ClickRibbon("Polygon");
    KALTO::Testing::PumpFor(1000);
    Check(maker.mode() == KALTO::GeometryMaker::POLYGON, "Polygon does not arm after the wheel zoom");
    std::size_t const made_before_wheel = maker.createdModels().size();
    QRect const zoomed = ViewArea();
    QPoint const wheel_corners[] = {zoomed.topLeft() + QPoint(zoomed.width() * 3 / 10, zoomed.height() / 5),
                                    zoomed.topLeft() + QPoint(zoomed.width() * 7 / 10, zoomed.height() / 4),
                                    zoomed.topLeft() + QPoint(zoomed.width() * 3 / 4, zoomed.height() * 4 / 5),
                                    zoomed.topLeft() + QPoint(zoomed.width() / 4, zoomed.height() * 3 / 4)};
    std::uint32_t corners_placed = 0;
    auto const follows = [&](QPoint const& global, char const* shot)
    {
        MovePointerTo(global);
        QPoint const pointer = ViewWindow()->mapFromGlobal(global);
        QPoint shown;
        bool const near = KALTO::Testing::PumpUntil(
            [&]()
            {
                KALTO::Vector<3, double> corner;
                return MovingCorner(maker, corner) && PixelOf(corner, shown) &&
                       (shown - pointer).manhattanLength() <= 24;
            },
            3000);
        Say("the outline's moving corner with the pointer at " + PointText(pointer) + " shows at " + PointText(shown));
        if (shot != nullptr)
            ScreenShot(shot);
        Check(near, "the outline's moving corner does not follow the pointer after the wheel zoom");
    };
    for (QPoint const& corner : wheel_corners)
    {
        std::string const which = "corner " + std::to_string(corners_placed + 1);
        QPoint const between = (corner + zoomed.center()) / 2;
        if (corners_placed >= 2)
            follows(between, corners_placed == 2 ? "escape-road-wheel-polygon-rubber-band.png" : nullptr);
        else
            MovePointerTo(between);
        MovePointerTo(corner);
        QRect const now = ViewArea();
        Check(now == zoomed, "the view moved on the screen before the wheel polygon's " + which + ": from " +
                                 PointText(zoomed.topLeft()) + " " +
                                 PointText(QPoint(zoomed.width(), zoomed.height())) + " to " +
                                 PointText(now.topLeft()) + " " + PointText(QPoint(now.width(), now.height())));
        Check(LandsInView(corner), "the click on the wheel polygon's " + which + " would not land in the view");
        QPoint const clicked = ViewWindow()->mapFromGlobal(corner);
        ClickInView(clicked);
        KALTO::Testing::PumpFor(300);
        Check(maker.pointCount() == ++corners_placed, "the polygon after the wheel zoom did not take its " + which);
        QPoint shown;
        Check(PixelOf(maker.placedPoints()[corners_placed - 1].location, shown), "no camera shows the 3D view");
        if (corners_placed == 1)
            ScreenShot("escape-road-wheel-polygon-first-corner.png");
        Say("the wheel polygon's " + which + " clicked at " + PointText(clicked) + " shows at " + PointText(shown));
        Check((shown - clicked).manhattanLength() <= 24,
              "the wheel polygon's " + which + " does not land under its click");
    }
    follows(zoomed.center() + QPoint(zoomed.width() / 10, zoomed.height() / 10), nullptr);
    ScreenShot("escape-road-wheel-polygon-four-corners.png");
    FinishMakesFilled(maker, made_before_wheel, 4, "the polygon clicked after the wheel zoom");
    KALTO::Testing::PumpFor(800);
    ScreenShot("escape-road-wheel-polygon-drawn.png");
    Say("a polygon of four corners clicked after the wheel zoom is filled");

    // Five more notches away: the top of the view looks above the horizon. A click there places no corner and the
    // outline's moving corner stays where the ground was last under the pointer; the clicks below land as usual.
    PressEscape("Polygon after the wheel polygon's Finish");
    TurnWheel(-5);
    KALTO::Testing::PumpFor(500);
    ClickRibbon("Polygon");
    KALTO::Testing::PumpFor(1000);
    Check(maker.mode() == KALTO::GeometryMaker::POLYGON, "Polygon does not arm after the wheel zoom far away");
    std::size_t const made_before_sky = maker.createdModels().size();
    QRect const far_view = ViewArea();
    QPoint const sky = far_view.topLeft() + QPoint(far_view.width() / 2, 20);
    QPoint const low_corners[] = {far_view.topLeft() + QPoint(far_view.width() * 3 / 10, far_view.height() * 3 / 5),
                                  far_view.topLeft() + QPoint(far_view.width() * 7 / 10, far_view.height() * 3 / 5),
                                  far_view.topLeft() + QPoint(far_view.width() / 2, far_view.height() * 17 / 20)};
    auto const click_sky = [&](char const* when)
    {
        std::uint32_t const before = maker.pointCount();
        MovePointerTo(sky);
        QPoint const sky_pixel = ViewWindow()->mapFromGlobal(sky);
        Check(LandsInView(sky) && !LooksDownAt(sky_pixel),
              "the view zoomed far away does not look above the horizon at " + PointText(sky_pixel) + " " + when +
                  ": the step shows nothing");
        ClickInView(sky_pixel);
        KALTO::Testing::PumpFor(300);
        Say(std::string("a click above the horizon ") + when + " at " + PointText(sky_pixel) + ": " +
            std::to_string(maker.pointCount() - before) + " corner(s) placed");
        Check(maker.pointCount() == before, std::string("a click above the horizon ") + when + " placed a corner");
    };
    click_sky("before the first corner");
    ScreenShot("escape-road-sky-click-first.png");
    std::uint32_t low_placed = 0;
    for (QPoint const& corner : low_corners)
    {
        std::string const which = "corner " + std::to_string(low_placed + 1);
        MovePointerTo(corner);
        QPoint const clicked = ViewWindow()->mapFromGlobal(corner);
        ClickInView(clicked);
        KALTO::Testing::PumpFor(300);
        Check(maker.pointCount() == ++low_placed, "the polygon under the horizon did not take its " + which);
        QPoint shown;
        Check(PixelOf(maker.placedPoints()[low_placed - 1].location, shown),
              "the polygon's " + which + " under the horizon is not in front of the camera");
        Say("the polygon's " + which + " under the horizon clicked at " + PointText(clicked) + " shows at " +
            PointText(shown));
        Check((shown - clicked).manhattanLength() <= 24, "the polygon's " + which + " does not land under its click");
        if (low_placed == 2)
        {
            // The pointer goes on below the horizon, then up past it: the moving corner stays where the ground
            // was last under the pointer, in front of the camera.
            QPoint const below = far_view.center();
            MovePointerTo(below);
            MovePointerTo(sky);
            QPoint const below_pixel = ViewWindow()->mapFromGlobal(below);
            KALTO::Vector<3, double> moving;
            QPoint moving_shown;
            Check(MovingCorner(maker, moving) && PixelOf(moving, moving_shown),
                  "the outline's moving corner went behind the camera with the pointer above the horizon");
            Say("the outline's moving corner, the pointer last under the horizon at " + PointText(below_pixel) +
                " and now above it, shows at " + PointText(moving_shown));
            Check((moving_shown - below_pixel).manhattanLength() <= 24,
                  "the outline's moving corner left its last place under the horizon");
            click_sky("after two corners");
            ScreenShot("escape-road-sky-click-after-two.png");
        }
    }
    FinishMakesFilled(maker, made_before_sky, 3, "the polygon clicked under the horizon");
    KALTO::Testing::PumpFor(800);
    ScreenShot("escape-road-sky-polygon-drawn.png");
    Say("clicks above the horizon placed nothing; the three under it make the polygon");
    PressEscape("Polygon after the polygon under the horizon");
    TurnWheel(5);
    KALTO::Testing::PumpFor(500);

    // Distance, one click, Escape: measuring ends and the next click measures nothing.
    ClickRibbonTab("Measure");
    ClickRibbon("Distance");
    KALTO::Testing::PumpFor(800);
    Check(Measuring().mode() == KALTO::MeasurementManager::DISTANCE && ToolShownOn("Distance"),
          "Distance does not arm");
    ClickViewShare(0.4, 0.5);
    Check(Measuring().pointCount() == 1, "Distance did not take its first click");
    ScreenShot("escape-road-distance-one-click.png");
    PressEscape("Distance after one click");
    ScreenShot("escape-road-distance-escaped.png");
    Check(Measuring().mode() == KALTO::MeasurementManager::NO_MEASURE, "Escape left Distance running");
    Check(!ToolShownOn("Distance"), "Escape left Distance shown on");
    Check(Measuring().pointCount() == 0 && !Models()->isCommandLocked(), "Escape kept the distance's first point");
    ClickViewShare(0.6, 0.5);
    Check(Measuring().pointCount() == 0 && Measuring().measurementModelIDs().isEmpty(),
          "a click after Escape still measured");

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
    return RunRoad("escape-road", argv[0], {}, Drive);
}
