// Drawing, measuring and a text in a new project the way a user does it, in the program's own process on a real
// X server: a polyline of three clicks in the 3D view from the ribbon's Polyline and Finish, two points, a Lines
// shape of four points, a distance measured twice between the two points, the angle at the polyline's middle point,
// a polygon whose corner grip (Edit › Vertex) is dragged and whose grips come and go with its selection and with
// Vertex (and come back after a distance measured between), Distance armed and then Polygon (the clicks draw a polygon,
// clockwise, drawn filled), the ribbon's Clear and a Ctrl+Z that brings every drawn shape back, an annotation whose
// text is typed into its properties, and a distance clicked on an imported surface; the view's pixels are checked
// after each drawing and again after the polyline's Zoom To.
//   kalto-draw-road <work folder> <screenshot folder> <LandXML surface>      (under road-xvfb.sh)
// It passes ("draw-road: passed", status 0) when every step shows what it made; otherwise a line says what went
// wrong and the status is 1.
#include "KALTO/Commands/DrawCommandsWidget.h"
#include "KALTO/Commands/MeasurementCommandsWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Controllers/GeometryMaker.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Models/AngleMeasureModel.h"
#include "Outside/Design/Models/DistanceMeasureModel.h"
#include "Outside/Design/Models/GripsModel.h"
#include "Outside/Design/Models/Text.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Snaps/SnapController.h"
#include "Outside/Design/Types/PrimitiveProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace KALTO::Replay;

namespace
{
std::string g_terrain;

/// Whether the pixel has a colour of what the tools draw: the blue of drawn shapes and the red of
/// measurements (their smoothed edges included). The background, the grid and texts are white, greys and black.
bool IsDrawnColour(QColor const& colour)
{
    int const r = colour.red(), g = colour.green(), b = colour.blue();
    return (b > r + 80 && b > g + 40) || (r > g + 90 && r > b + 90);
}

/// The blue of drawn shapes alone.
bool IsShapeColour(QColor const& colour)
{
    return IsDrawnColour(colour) && colour.blue() > colour.red();
}

/// The pixels of the view in those colours.
int DrawnPixels(QImage const& view, bool (*drawn_colour)(QColor const&) = IsDrawnColour)
{
    int drawn = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            if (drawn_colour(QColor(view.pixel(x, y))))
                ++drawn;
    return drawn;
}

/// Brings the ribbon's page of that title forward, as a click on its tab does (the ribbon's tabs are the topmost;
/// docks below may have a tab of the same title).
void ShowRibbonPage(QString const& title)
{
    QTabBar* top = nullptr;
    int index = -1;
    for (QTabBar* tabs : Main()->findChildren<QTabBar*>())
        if (tabs->isVisible() && (top == nullptr || tabs->mapToGlobal(QPoint()).y() < top->mapToGlobal(QPoint()).y()))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).remove(QLatin1Char('&')) == title)
                {
                    top = tabs;
                    index = i;
                }
    if (top != nullptr)
    {
        QTest::mouseClick(top, Qt::LeftButton, {}, top->tabRect(index).center());
        KALTO::Testing::PumpFor(300);
        return;
    }
    for (QWidget* widget : Main()->findChildren<QWidget*>())
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && button->isVisible() &&
                                                                   button->text().remove(QLatin1Char('&')) == title &&
                                                                   !button->inherits("KALTO::Button"))
        {
            QTest::mouseClick(button, Qt::LeftButton);
            KALTO::Testing::PumpFor(300);
            return;
        }
    Fail("the ribbon has no page " + title.toStdString());
}

/// Clicks the ribbon's tool button of that title: the leftmost one, as the shown page's own tools come before
/// the snaps on the right (which have a Point too).
void ClickTool(char const* title)
{
    KALTO::Button* leftmost = nullptr;
    for (auto* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == QLatin1String(title) &&
            (leftmost == nullptr || button->mapToGlobal(QPoint()).x() < leftmost->mapToGlobal(QPoint()).x()))
            leftmost = button;
    Check(leftmost != nullptr, std::string("the ribbon shows no ") + title);
    QTest::mouseClick(leftmost, Qt::LeftButton);
}

/// Moves the pointer to the point of the 3D view and clicks there, once the view shows (a dock that opens
/// lays the window out anew).
void ClickViewAt(QPoint const& at)
{
    Check(KALTO::Testing::PumpUntil([]() { return ViewWindow() != nullptr; }, 3000), "no 3D view to click in");
    QTest::mouseMove(ViewWindow(), at);
    KALTO::Testing::PumpFor(80);
    Check(KALTO::Testing::PumpUntil([]() { return ViewWindow() != nullptr; }, 3000), "no 3D view to click in");
    ClickInView(at);
    KALTO::Testing::PumpFor(250);
}

/// Where the world point shows in the 3D view's window, by the camera of that window.
QPoint PixelOf(KALTO::Vector<3, double> const& world)
{
    QPoint pixel;
    // A window laid out anew tells its camera its size a moment later.
    bool const found = KALTO::Testing::PumpUntil(
        [&]()
        {
            QWindow* const view = ViewWindow();
            for (auto const& camera : Models()->cameraManager().cameras())
            {
                KALTO::Vector<2, std::uint32_t> const size = camera->getWindowSize();
                if (view == nullptr || int(size[0]) != view->width() || int(size[1]) != view->height())
                    continue;
                KALTO::Vector<2, double> at;
                if (KALTO::SnapController::WorldToPixel(camera->getLookatTransform(),
                                                        KALTO::Vector<2, double>{double(size[0]), double(size[1])},
                                                        world, at))
                {
                    pixel = QPoint(int(std::lround(at[0])), int(std::lround(at[1])));
                    return true;
                }
            }
            return false;
        },
        3000);
    Check(found, "no camera shows the view's window");
    return pixel;
}

/// Waits until the 3D view has kept its size a while and its camera has taken that size: a dock that opens lays
/// the window out anew, a moment after the click that opens it.
void WaitForSteadyView()
{
    QSize last;
    QElapsedTimer steady;
    steady.start();
    (void)KALTO::Testing::PumpUntil(
        [&]()
        {
            QWindow* const view = ViewWindow();
            QSize const now = view != nullptr ? view->size() : QSize();
            bool taken = false;
            for (auto const& camera : Models()->cameraManager().cameras())
            {
                KALTO::Vector<2, std::uint32_t> const size = camera->getWindowSize();
                taken = taken || (int(size[0]) == now.width() && int(size[1]) == now.height());
            }
            if (now != last || !taken)
            {
                last = now;
                steady.restart();
                return false;
            }
            return steady.elapsed() >= 800;
        },
        6000);
}

/// Presses Ctrl and the key where the keyboard's keys go now.
void CtrlKey(Qt::Key key)
{
    QWindow* const focus = QGuiApplication::focusWindow();
    Check(focus != nullptr, "no window has the keyboard's focus");
    QTest::keyClick(focus, key, Qt::ControlModifier);
    KALTO::Testing::PumpFor(700);
}

KALTO::DrawCommandsWidget* DrawPanel()
{
    KALTO::DockWidget<KALTO::DrawCommandsWidget>* const dock = Windows()->drawEditor();
    Check(dock != nullptr && dock->widget() != nullptr, "the window has no draw panel");
    return dock->widget();
}

/// Picks the tool on the ribbon, clicks the points into the view (the pointer moving from one to the next as a
/// hand moves it) and finishes on the ribbon; gives the model made.
KALTO::Model Draw(char const* tool, KALTO::GeometryMaker::GeometryCreateMode mode, std::initializer_list<QPoint> points)
{
    KALTO::GeometryMaker& maker = DrawPanel()->geometryMaker();
    std::uint32_t const before = maker.createdModels().size();
    if (maker.mode() != mode)
        ClickTool(tool);
    Check(KALTO::Testing::PumpUntil([&]() { return maker.mode() == mode; }, 4000), std::string(tool) + " does not arm");
    KALTO::Testing::PumpFor(300);
    for (QPoint const& at : points)
    {
        ClickViewAt(at);
        if (maker.mode() == KALTO::GeometryMaker::NO_TOOL)
            ScreenShot("draw-road-failed.png");
        Check(maker.mode() != KALTO::GeometryMaker::NO_TOOL,
              std::string(tool) + " ended before its last point was placed");
    }
    ClickRibbon("Finish");
    Check(KALTO::Testing::PumpUntil([&]() { return maker.createdModels().size() == before + 1; }, 3000),
          std::string(tool) + " made no model");
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    return Models()->model(maker.createdModels()[before]);
}

/// Waits until the view shows more drawn pixels than the count given; gives how many it shows.
int WaitForDrawn(int more_than, char const* what)
{
    // Nothing of another window over the view.
    CloseOtherWindows();
    int drawn = 0;
    bool const shown = KALTO::Testing::PumpUntil(
        [&]()
        {
            drawn = DrawnPixels(GrabView());
            return drawn > more_than;
        },
        8000);
    Say(std::string(what) + ": " + std::to_string(drawn) + " drawn pixels in the view");
    if (!shown)
        ScreenShot("draw-road-failed.png");
    Check(shown, std::string("the view does not show ") + what);
    return drawn;
}

/// The dark pixels of the view: a text's glyphs (the grid and the background are light).
int DarkPixels(QImage const& view)
{
    int dark = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            if (QColor(view.pixel(x, y)).lightness() < 90)
                ++dark;
    return dark;
}

/// The share of the pixels well inside the outline of those world points (drawn as the view shows them) that
/// show the drawn shapes' colour.
double FilledShare(QImage const& view, KALTO::Buffer<KALTO::Vector<3, double>> const& outline)
{
    QPolygonF shown;
    QPointF centre;
    for (KALTO::Vector<3, double> const& corner : outline)
    {
        shown << QPointF(PixelOf(corner));
        centre += shown.back() / double(outline.size());
    }
    // Shrunk toward its centre, away from the smoothed edges.
    for (QPointF& corner : shown)
        corner = centre + (corner - centre) * 0.7;
    int inside = 0, drawn = 0;
    QRect const box = shown.boundingRect().toAlignedRect().intersected(view.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (shown.containsPoint(QPointF(x, y), Qt::OddEvenFill))
            {
                ++inside;
                drawn += IsDrawnColour(QColor(view.pixel(x, y))) ? 1 : 0;
            }
    return inside == 0 ? 0.0 : double(drawn) / inside;
}

/// The text of the cell of the column titled so in the last row of the item view (the newest measurement).
QString Cell(QAbstractItemView* view, QString const& title)
{
    QAbstractItemModel* const model = view->model();
    for (int column = 0; model != nullptr && column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == title && model->rowCount() > 0)
            return model->index(model->rowCount() - 1, column).data().toString();
    return {};
}

QAbstractItemView* DistanceTable()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == "distance_property_table" && widget->isVisible())
            for (QAbstractItemView* view : widget->findChildren<QAbstractItemView*>())
                if (view->isVisible())
                    return view;
    return nullptr;
}

KALTO::MeasurementManager& Measuring()
{
    KALTO::DockWidget<KALTO::MeasurementCommandsWidget>* const dock = Windows()->measureEditor();
    Check(dock != nullptr && dock->widget() != nullptr, "the window has no measure panel");
    return dock->widget()->measurementManager();
}

/// Arms the ribbon's measuring tool of that title (clicked when it is not on) and checks it is on.
void ArmMeasure(char const* tool, KALTO::MeasurementManager::MeasureMode mode)
{
    CloseOtherWindows();
    if (Measuring().mode() != mode)
        ClickTool(tool);
    bool const armed = KALTO::Testing::PumpUntil([&]() { return Measuring().mode() == mode; }, 5000);
    if (!armed)
        ScreenShot("draw-road-failed.png");
    Check(armed, std::string(tool) + " does not arm");
    // The measure panel's dock lays the window out anew.
    WaitForSteadyView();
}

/// Text of a length as the distance table shows it.
QString Metres(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2fm", value);
    return QString::fromLatin1(text);
}

/// Clicks the two pixels with Distance armed and checks the table's newest row reads the distance between the
/// points the measurement took, with its horizontal and vertical parts; gives those points.
KALTO::Buffer<KALTO::Vector<3, double>> MeasureDistance(QPoint const& first, QPoint const& second, char const* what)
{
    Check(Measuring().mode() == KALTO::MeasurementManager::DISTANCE, std::string(what) + ": Distance is not on");
    KALTO::UUID const before = Measuring().currentObject();
    ClickViewAt(first);
    ClickViewAt(second);
    QAbstractItemView* table = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  table = DistanceTable();
                  return Measuring().currentObject() != before && Measuring().currentObject() != KALTO::UUID() &&
                         table != nullptr && table->model() != nullptr && table->model()->rowCount() > 0;
              },
              4000),
          std::string(what) + ": the distance table shows no row");
    KALTO::Testing::PumpFor(300);
    KALTO::Buffer<KALTO::Vector<3, double>> ends;
    {
        auto const lock = Models()->readLock();
        ends = KALTO::DistanceMeasureModel(Models()->model(Measuring().currentObject())).measurementLine();
    }
    Check(ends.size() == 2, std::string(what) + ": the measurement holds no line");
    QString const dist = Cell(table, "DIST"), horizontal = Cell(table, "H DIST"), vertical = Cell(table, "V DIST");
    KALTO::Vector<3, double> const d = ends[1] - ends[0];
    Say(std::string(what) + ": the distance table reads DIST " + dist.toStdString() + ", H DIST " +
        horizontal.toStdString() + ", V DIST " + vertical.toStdString() + " for ends " +
        Metres(d.length()).toStdString() + " apart");
    Check(dist == Metres(d.length()) && horizontal == Metres(std::hypot(d[0], d[1])) &&
              vertical == Metres(std::fabs(d[2])),
          std::string(what) + ": the distance table does not read the distance of the measured ends");
    return ends;
}

/// The world positions of the model's vertices, as the views place them.
KALTO::Buffer<KALTO::Vector<3, double>> WorldVertices(KALTO::Model const& model)
{
    auto const lock = Models()->readLock();
    KALTO::Geometry const geometry = model.getGeometry();
    KALTO::Buffer<KALTO::Vector<3, double>> world;
    KALTO::ControllerGeometry::ReadPositions(geometry, model.getCompleteTransform() * geometry.getTransform(), world);
    return world;
}

/// The surface's height at the plan position (through the face over it); NaN off the surface.
double HeightAt(KALTO::Model const& surface, double x, double y)
{
    KALTO::Buffer<KALTO::Vector<3, double>> const world = WorldVertices(surface);
    KALTO::Buffer<std::uint32_t> indices;
    {
        auto const lock = Models()->readLock();
        indices = KALTO::ControllerGeometry::ElementIndices(surface.getGeometry());
    }
    for (std::uint32_t i = 0; i + 3 <= indices.size(); i += 3)
    {
        if (indices[i] >= world.size() || indices[i + 1] >= world.size() || indices[i + 2] >= world.size())
            continue;
        KALTO::Vector<3, double> const &a = world[indices[i]], &b = world[indices[i + 1]], &c = world[indices[i + 2]];
        double const det = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
        if (std::fabs(det) < 1e-12)
            continue;
        double const u = ((b[1] - c[1]) * (x - c[0]) + (c[0] - b[0]) * (y - c[1])) / det;
        double const v = ((c[1] - a[1]) * (x - c[0]) + (a[0] - c[0]) * (y - c[1])) / det;
        if (u >= -1e-9 && v >= -1e-9 && u + v <= 1 + 1e-9)
            return u * a[2] + v * b[2] + (1 - u - v) * c[2];
    }
    return std::nan("");
}

/// The centre of the surface's face of that number, in the world.
KALTO::Vector<3, double> FaceCentre(KALTO::Model const& surface, std::uint32_t face)
{
    KALTO::Buffer<KALTO::Vector<3, double>> const world = WorldVertices(surface);
    KALTO::Buffer<std::uint32_t> indices;
    {
        auto const lock = Models()->readLock();
        indices = KALTO::ControllerGeometry::ElementIndices(surface.getGeometry());
    }
    Check(3 * face + 2 < indices.size(), "the surface has too few faces");
    return (world[indices[3 * face]] + world[indices[3 * face + 1]] + world[indices[3 * face + 2]]) * (1.0 / 3.0);
}

/// Closes the other windows (the window of that title among them) and checks the view repaints where that
/// window stood over it: a moment later none of its face colour is left there (while it showed, much was).
void CloseAndCheckTheViewRepaints(QString const& title)
{
    QWidget* const window = ShownWindow(title);
    Check(window != nullptr, "no window " + title.toStdString() + " shows");
    // Where the window manager put it depends on the room left beside the docks: drawn over the view's middle,
    // as a user drags it there.
    window->move(ViewArea().center() - QPoint(window->frameGeometry().width(), window->frameGeometry().height()) / 2);
    KALTO::Testing::PumpFor(500);
    QRect const over = window->frameGeometry().intersected(ViewArea());
    Check(!over.isEmpty(), "the window " + title.toStdString() + " does not stand over the view");
    QColor const face = window->palette().window().color();
    auto const faceShare = [&]()
    {
        QImage const view = GrabView();
        QRect const inside = over.translated(-ViewArea().topLeft()).intersected(view.rect());
        int shown = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
            {
                QColor const colour(view.pixel(x, y));
                if (std::abs(colour.red() - face.red()) <= 2 && std::abs(colour.green() - face.green()) <= 2 &&
                    std::abs(colour.blue() - face.blue()) <= 2)
                    ++shown;
            }
        return double(shown) / std::max(1, inside.width() * inside.height());
    };
    double const open = faceShare();
    CloseOtherWindows();
    KALTO::Testing::PumpFor(500);
    double const closed = faceShare();
    Say("where " + title.toStdString() + " stood over the view, its face colour: " + std::to_string(int(open * 100)) +
        "% while open, " + std::to_string(int(closed * 100)) + "% once closed");
    Check(open > 0.3, "the window " + title.toStdString() + " is not seen over the view");
    if (closed > 0.1)
        ScreenShot("draw-road-failed.png");
    Check(closed <= 0.1, "the view still shows the closed window " + title.toStdString());
}

void Drive()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();
    ShowRibbonPage("Draw");
    ScreenShot("draw-road-new.png");
    // The project's 3D view opens with the first tool.
    ClickTool("Polyline");
    QRect area;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  area = ViewArea();
                  return !area.isEmpty() && ViewWindow() != nullptr;
              },
              5000),
          "no 3D view");
    KALTO::Testing::PumpFor(1000);
    area = ViewArea();
    int const empty = DrawnPixels(GrabView());
    Say("the new project's view: " + std::to_string(empty) + " drawn pixels");
    int const w = area.width(), h = area.height();

    // A polyline of three clicks.
    KALTO::Model const polyline =
        Draw("Polyline", KALTO::GeometryMaker::POLYLINE,
             {QPoint(w * 3 / 10, h * 7 / 10), QPoint(w / 2, h * 3 / 10), QPoint(w * 7 / 10, h * 7 / 10)});
    Check(polyline.getGeometry().vertexCount() == 3, "the polyline does not hold its three points");
    int const with_polyline = WaitForDrawn(empty + 100, "the polyline");
    ScreenShot("draw-road-polyline.png");

    // Two points, the ends of the distance measured next.
    // Right of the middle, where the view still shows them once the measure panel narrows it from the left.
    QPoint const a(w * 55 / 100, h * 55 / 100), b(w * 65 / 100, h * 45 / 100);
    KALTO::Model const points = Draw("Point", KALTO::GeometryMaker::POINT, {a, b});
    Check(points.getGeometry().vertexCount() == 2, "the point model does not hold its two points");
    int const with_points = WaitForDrawn(with_polyline + 20, "the points");

    // A Lines shape of four points: three segments.
    KALTO::Model const lines = Draw("Lines", KALTO::GeometryMaker::LINES,
                                    {QPoint(w * 6 / 10, h * 2 / 10), QPoint(w * 8 / 10, h * 2 / 10),
                                     QPoint(w * 8 / 10, h * 4 / 10), QPoint(w * 6 / 10, h * 4 / 10)});
    std::uint32_t const segments = lines.getGeometry().primitiveIndexCount(KALTO::PrimitiveProperty::LINES) / 2;
    Say("the Lines shape of four points has " + std::to_string(segments) + " segments");
    Check(segments == 3, "the Lines shape of four points does not have three segments");
    WaitForDrawn(with_points + 20, "the lines");
    ScreenShot("draw-road-shapes.png");

    // The distance between the two points, clicked where the view shows them once the measure panel is open.
    ShowRibbonPage("Measure");
    ArmMeasure("Distance", KALTO::MeasurementManager::DISTANCE);
    KALTO::Buffer<KALTO::Vector<3, double>> ends;
    KALTO::ControllerGeometry::ReadPositions(points.getGeometry(), points.getCompleteTransform(), ends);
    Check(ends.size() == 2, "the point model lost its points");
    int const before_measure = DrawnPixels(GrabView());
    KALTO::Buffer<KALTO::Vector<3, double>> measured = MeasureDistance(PixelOf(ends[0]), PixelOf(ends[1]), "points");
    ScreenShot("draw-road-distance.png");
    Check((measured[0] - ends[0]).length() < 1e-9 && (measured[1] - ends[1]).length() < 1e-9,
          "the distance is not measured between the two points");
    // The measurement's properties open over the view; closed, the line between the points shows.
    CloseOtherWindows();
    WaitForDrawn(before_measure + 20, "the distance");
    ScreenShot("draw-road-distance-drawn.png");
    // Distance clicked again ends measuring and empties the table; clicked once more it measures as before.
    ClickTool("Distance");
    Check(KALTO::Testing::PumpUntil([]() { return Measuring().mode() == KALTO::MeasurementManager::NO_MEASURE; }, 4000),
          "Distance clicked again does not end");
    ArmMeasure("Distance", KALTO::MeasurementManager::DISTANCE);
    measured = MeasureDistance(PixelOf(ends[1]), PixelOf(ends[0]), "points again");
    Check((measured[0] - ends[1]).length() < 1e-9 && (measured[1] - ends[0]).length() < 1e-9,
          "the second distance is not measured between the two points");
    ClickTool("Distance");
    KALTO::Testing::PumpFor(400);

    // The angle at the polyline's middle point, from three clicks on its points.
    ArmMeasure("Angle", KALTO::MeasurementManager::ANGLE);
    KALTO::Buffer<KALTO::Vector<3, double>> corners;
    KALTO::ControllerGeometry::ReadPositions(polyline.getGeometry(), polyline.getCompleteTransform(), corners);
    Check(corners.size() == 3, "the polyline lost its points");
    KALTO::UUID const before_angle = Measuring().currentObject();
    for (KALTO::Vector<3, double> const& corner : corners)
        ClickViewAt(PixelOf(corner));
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  KALTO::UUID const made = Measuring().currentObject();
                  return made != before_angle && made != KALTO::UUID() &&
                         Models()->model(made).isOfType(KALTO::AngleMeasureModel::TypeName());
              },
              4000),
          "three clicks with Angle make no angle");
    KALTO::Testing::PumpFor(500);
    ScreenShot("draw-road-angle.png");
    double angle = 0;
    {
        auto const lock = Models()->readLock();
        angle =
            KALTO::AngleMeasureModel(Models()->model(Measuring().currentObject())).measurementAngle() * 180.0 / 32768.0;
    }
    KALTO::Vector<3, double> const arm_a = (corners[0] - corners[1]).normalized(),
                                   arm_b = (corners[2] - corners[1]).normalized();
    double const expected_angle = std::acos(std::clamp(arm_a.dot(arm_b), -1.0, 1.0)) * 180.0 / M_PI;
    char angle_text[96];
    std::snprintf(angle_text, sizeof angle_text, "the angle at the polyline's middle point: %.2f degrees (%.2f)", angle,
                  expected_angle);
    Say(angle_text);
    Check(std::fabs(angle - expected_angle) < 0.01, "the angle measured is not the polyline's");
    // The angle's properties opened over the view.
    CloseAndCheckTheViewRepaints(QStringLiteral("A1"));
    ClickTool("Angle");
    KALTO::Testing::PumpFor(400);

    // A polygon drawn (well away from the polyline's middle point, which a corner would snap to), then Edit › Vertex
    // with it selected: its corners get grips, drawn, and a corner dragged moves under the pointer while the camera
    // stays.
    ShowRibbonPage("Draw");
    // In the view as it is now, narrowed by the measure panel beside it.
    int const now_w = ViewWindow()->width(), now_h = ViewWindow()->height();
    KALTO::Model const polygon =
        Draw("Polygon", KALTO::GeometryMaker::POLYGON,
             {QPoint(now_w * 8 / 100, now_h * 40 / 100), QPoint(now_w * 30 / 100, now_h * 40 / 100),
              QPoint(now_w * 30 / 100, now_h * 12 / 100), QPoint(now_w * 8 / 100, now_h * 12 / 100)});
    // A click on it selects it.
    ClickViewAt(QPoint(now_w * 22 / 100, now_h * 30 / 100));
    Check(KALTO::Testing::PumpUntil([&]() { return Models()->selectedIDs().contains(polygon.uuid()); }, 4000),
          "a click on the polygon does not select it");
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    ShowRibbonPage("Edit");
    // At each corner, the view shows the colour of a vertex grip (its button's) once Vertex is on, and not before.
    KALTO::RGBColor const vertex_colour = KALTO::GripsModel::GripColor(KALTO::GripsModel::VERTEX);
    KALTO::DynamicPointer<KALTO::ModelEditController> const editor = Models()->editManager();
    auto const colouredCorners = [&]()
    {
        QImage const view = GrabView();
        int coloured = 0;
        for (KALTO::Vector<3, double> const& corner : WorldVertices(polygon))
        {
            QPoint const at = PixelOf(corner);
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx)
                {
                    QColor const colour(view.pixel(std::clamp(at.x() + dx, 0, view.width() - 1),
                                                   std::clamp(at.y() + dy, 0, view.height() - 1)));
                    found = std::abs(colour.red() - vertex_colour.r) <= 40 &&
                            std::abs(colour.green() - vertex_colour.g) <= 40 &&
                            std::abs(colour.blue() - vertex_colour.b) <= 40;
                }
            coloured += found ? 1 : 0;
        }
        return coloured;
    };
    Check(colouredCorners() == 0, "the polygon's corners show grips before Vertex is on");
    ScreenShot("draw-road-selected.png");
    ClickTool("Vertex");
    KALTO::Testing::PumpFor(600);
    CloseOtherWindows();
    // The grips show at once, without a move of the pointer over the view.
    std::uint32_t vertex_grips = 0;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  vertex_grips = 0;
                  for (KALTO::ModelGripPoint const& grip : editor->grips())
                      if (grip.mode == KALTO::GripsModel::VERTEX && grip.model == polygon.uuid())
                          ++vertex_grips;
                  return vertex_grips == polygon.getGeometry().vertexCount();
              },
              4000),
          "Edit › Vertex gives the selected polygon no grip at each corner (" + std::to_string(vertex_grips) + ")");
    int corners_drawn = 0;
    bool const grips_drawn = KALTO::Testing::PumpUntil(
        [&]()
        {
            corners_drawn = colouredCorners();
            return corners_drawn == int(vertex_grips);
        },
        6000);
    Say("the polygon's grips: " + std::to_string(vertex_grips) + ", drawn at " + std::to_string(corners_drawn) +
        " corners");
    if (!grips_drawn)
        ScreenShot("draw-road-failed.png");
    Check(grips_drawn, "the view does not draw the grips");
    ScreenShot("draw-road-grips.png");
    {
        KALTO::Buffer<KALTO::Vector<3, double>> const before = WorldVertices(polygon);
        KALTO::Matrix<double, 4, 4> camera_before;
        for (auto const& camera : Models()->cameraManager().cameras())
            camera_before = camera->getLookatTransform();
        QPoint const from = PixelOf(before[0]);
        QPoint const to = from + QPoint(-40, -30);
        QWindow* const window = ViewWindow();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        KALTO::Testing::PumpFor(200);
        for (int step = 1; step <= 10; ++step)
        {
            QTest::mouseMove(window, from + (to - from) * step / 10);
            KALTO::Testing::PumpFor(60);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        KALTO::Testing::PumpFor(800);
        ScreenShot("draw-road-grip-dragged.png");
        KALTO::Matrix<double, 4, 4> camera_after;
        for (auto const& camera : Models()->cameraManager().cameras())
            camera_after = camera->getLookatTransform();
        bool same_camera = true;
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c)
                same_camera = same_camera && camera_before(r, c) == camera_after(r, c);
        Check(same_camera, "dragging a grip moved the camera");
        KALTO::Buffer<KALTO::Vector<3, double>> const after = WorldVertices(polygon);
        QPoint const landed = PixelOf(after[0]);
        Say("the dragged corner ends at (" + std::to_string(landed.x() - to.x()) + ", " +
            std::to_string(landed.y() - to.y()) + ") px from the pointer");
        Check((after[0] - before[0]).length() > 1e-6, "dragging the corner's grip did not move the corner");
        for (std::uint32_t v = 1; v < after.size(); ++v)
            Check((after[v] - before[v]).length() < 1e-9, "dragging one corner's grip moved another");
        // Grid snaps take the pointer's place to the nearest grid point.
        double tolerance = 4.0;
        for (auto const& camera : Models()->cameraManager().cameras())
        {
            double const spacing = camera->getGridSpacing();
            if (std::isfinite(spacing) && spacing > 0.0)
            {
                QPoint const cell = PixelOf(after[0] + KALTO::Vector<3, double>(spacing, spacing, 0.0)) - landed;
                tolerance = std::max(tolerance, 0.5 * std::hypot(cell.x(), cell.y()) + 3.0);
            }
        }
        Check(std::hypot(landed.x() - to.x(), landed.y() - to.y()) <= tolerance,
              "the dragged corner did not end under the pointer");
    }
    // A click beside the polygon drops the selection and its grips; a click on it gives them back at once.
    QPoint const beside_polygon(now_w * 60 / 100, now_h * 80 / 100), on_polygon(now_w * 22 / 100, now_h * 30 / 100);
    ClickViewAt(beside_polygon);
    CloseOtherWindows();
    Check(KALTO::Testing::PumpUntil([&]() { return colouredCorners() == 0; }, 4000),
          "the grips stay drawn once the polygon is no longer selected");
    ClickViewAt(on_polygon);
    CloseOtherWindows();
    bool const grips_back = KALTO::Testing::PumpUntil([&]() { return colouredCorners() == int(vertex_grips); }, 4000);
    if (!grips_back)
        ScreenShot("draw-road-failed.png");
    Check(grips_back, "one click on the polygon with Vertex on does not draw its grips");
    Say("a click on the polygon with Vertex on draws its grips");
    // Vertex clicked off: the grips are gone from the view, the pointer kept still.
    ClickTool("Vertex");
    bool const grips_gone = KALTO::Testing::PumpUntil([&]() { return colouredCorners() == 0; }, 4000);
    ScreenShot("draw-road-grips-off.png");
    Check(grips_gone, "the grips stay drawn after Vertex is clicked off");
    Say("Vertex clicked off: no grip drawn");

    // Vertex on, then a distance measured, then the polygon selected again and Vertex on: its grips are drawn at
    // its corners again.
    auto const polygonCentre = [&]()
    {
        KALTO::Buffer<KALTO::Vector<3, double>> const corners = WorldVertices(polygon);
        KALTO::Vector<3, double> centre(0.0, 0.0, 0.0);
        for (KALTO::Vector<3, double> const& corner : corners)
            centre += corner / double(corners.size());
        return PixelOf(centre);
    };
    ClickTool("Vertex");
    Check(KALTO::Testing::PumpUntil([&]() { return colouredCorners() == int(vertex_grips); }, 4000),
          "Vertex clicked on again does not draw the selected polygon's grips");
    ShowRibbonPage("Measure");
    ArmMeasure("Distance", KALTO::MeasurementManager::DISTANCE);
    Check(KALTO::Testing::PumpUntil([&]() { return colouredCorners() == 0; }, 4000),
          "the grips stay drawn while Distance measures");
    MeasureDistance(PixelOf(ends[0]), PixelOf(ends[1]), "with Vertex on before");
    CloseOtherWindows();
    ClickTool("Distance");
    Check(
        KALTO::Testing::PumpUntil([&]() { return Measuring().mode() == KALTO::MeasurementManager::NO_MEASURE; }, 4000),
        "Distance clicked again does not end");
    ClickViewAt(polygonCentre());
    CloseOtherWindows();
    Check(KALTO::Testing::PumpUntil([&]() { return Models()->selectedIDs().contains(polygon.uuid()); }, 4000),
          "a click on the polygon after the distance does not select it");
    ShowRibbonPage("Edit");
    ClickTool("Vertex");
    std::uint32_t grips_again = 0;
    int drawn_again = 0;
    bool const grips_after_distance = KALTO::Testing::PumpUntil(
        [&]()
        {
            grips_again = 0;
            for (KALTO::ModelGripPoint const& grip : editor->grips())
                if (grip.mode == KALTO::GripsModel::VERTEX && grip.model == polygon.uuid())
                    ++grips_again;
            drawn_again = colouredCorners();
            return grips_again == vertex_grips && drawn_again == int(vertex_grips);
        },
        6000);
    ScreenShot("draw-road-grips-after-distance.png");
    Say("Vertex after a distance, the polygon selected again: " + std::to_string(grips_again) + " grips, drawn at " +
        std::to_string(drawn_again) + " corners");
    Check(grips_after_distance, "Vertex after a finished distance does not draw the polygon's grips at its corners");
    ClickTool("Vertex");
    Check(KALTO::Testing::PumpUntil([&]() { return colouredCorners() == 0; }, 4000),
          "the grips stay drawn after Vertex is clicked off");

    // Distance armed, then Polygon, the polygon still selected: the clicks draw a polygon, Distance is off.
    Check(Models()->selectedIDs().contains(polygon.uuid()), "the polygon is no longer selected");
    ShowRibbonPage("Measure");
    ArmMeasure("Distance", KALTO::MeasurementManager::DISTANCE);
    ShowRibbonPage("Draw");
    ClickTool("Polygon");
    KALTO::Testing::PumpFor(500);
    ScreenShot("draw-road-distance-then-polygon.png");
    Check(Measuring().mode() == KALTO::MeasurementManager::NO_MEASURE,
          "Polygon armed after Distance leaves Distance on");
    for (auto* button : Main()->findChildren<KALTO::Button*>())
        Check(!(button->text().remove(QLatin1Char('&')) == QLatin1String("Distance") && button->isChecked()),
              "Distance shows on while Polygon is armed");
    {
        KALTO::UUID const measured = Measuring().currentObject();
        int const view_w = ViewWindow()->width(), view_h = ViewWindow()->height();
        // The first click on the selected polygon itself.
        KALTO::Model const second =
            Draw("Polygon", KALTO::GeometryMaker::POLYGON,
                 {PixelOf(WorldVertices(polygon)[2]), QPoint(view_w * 55 / 100, view_h * 20 / 100),
                  QPoint(view_w * 55 / 100, view_h * 45 / 100)});
        Check(second.getGeometry().vertexCount() == 3, "the clicks after Distance and Polygon make no polygon");
        Check(Measuring().currentObject() == measured, "the clicks after Distance and Polygon measured a distance");
        Say("Distance, then Polygon: the three clicks make a polygon of " +
            std::to_string(second.getGeometry().vertexCount()) + " corners, no distance");
        // Its corners were clicked clockwise as the view shows them: it is drawn filled all the same.
        double filled = 0.0;
        bool const shown = KALTO::Testing::PumpUntil(
            [&]()
            {
                filled = FilledShare(GrabView(), WorldVertices(second));
                return filled > 0.9;
            },
            6000);
        ScreenShot("draw-road-clockwise-polygon.png");
        Say("the polygon clicked clockwise: " + std::to_string(int(filled * 100)) + "% of its inside drawn");
        Check(shown, "the polygon clicked clockwise is not drawn filled");
    }

    // The ribbon's Clear deletes every drawn shape at once; Ctrl+Z brings them all back into the view.
    {
        KALTO::Buffer<KALTO::UUID> const made = DrawPanel()->geometryMaker().createdModels();
        auto const blue = []() { return DrawnPixels(GrabView(), IsShapeColour); };
        auto const held = [&made]()
        {
            std::uint32_t count = 0;
            for (KALTO::UUID const& id : made)
                count += Models()->hasModelID(id, false) ? 1 : 0;
            return count;
        };
        // The scene tree's rows of the drawn shapes' name.
        QString const name = QString::fromUtf8(Models()->model(made[0]).displayName().c_str());
        QAbstractItemView* const tree = FindTreeRow(name, nullptr);
        auto const listed = [tree, &name]()
        {
            return int(tree->model()
                           ->match(tree->model()->index(0, 0), Qt::DisplayRole, name, -1,
                                   Qt::MatchExactly | Qt::MatchRecursive)
                           .size());
        };
        CloseOtherWindows();
        int const shown = blue();
        int const rows = listed();
        // The draw tools' Clear, beside their Finish (the measure panel has a Clear of its own).
        KALTO::Button* finish = nullptr;
        KALTO::Button* clear = nullptr;
        for (auto* button : Main()->findChildren<KALTO::Button*>())
            if (button->isVisible() && button->text().remove(QLatin1Char('&')) == QLatin1String("Finish") &&
                (finish == nullptr || button->mapToGlobal(QPoint()).y() < finish->mapToGlobal(QPoint()).y()))
                finish = button;
        Check(finish != nullptr, "the ribbon shows no Finish");
        QPoint const beside = finish->mapToGlobal(finish->rect().center());
        auto const away = [&beside](KALTO::Button* button)
        { return (button->mapToGlobal(button->rect().center()) - beside).manhattanLength(); };
        for (auto* button : Main()->findChildren<KALTO::Button*>())
            if (button->isVisible() && button->text().remove(QLatin1Char('&')) == QLatin1String("Clear") &&
                (clear == nullptr || away(button) < away(clear)))
                clear = button;
        Check(clear != nullptr && clear->isEnabled(), "the draw tools show no Clear to click");
        QApplication::setActiveWindow(Main());
        QTest::mouseClick(clear, Qt::LeftButton);
        Check(KALTO::Testing::PumpUntil([&]() { return held() == 0; }, 4000), "Clear leaves drawn shapes");
        int cleared = shown;
        (void)KALTO::Testing::PumpUntil(
            [&]()
            {
                cleared = blue();
                return cleared < shown / 10;
            },
            6000);
        bool const unlisted = KALTO::Testing::PumpUntil([&]() { return listed() == rows - int(made.size()); }, 4000);
        ScreenShot("draw-road-cleared.png");
        Say("Clear: the tree lists " + std::to_string(listed()) + " rows \"" + name.toStdString() + "\", " +
            std::to_string(rows) + " before");
        Check(unlisted, "the tree still lists the cleared shapes");
        Say("Clear: " + std::to_string(made.size()) + " drawn shapes gone, " + std::to_string(shown) + " -> " +
            std::to_string(cleared) + " blue pixels in the view");
        Check(cleared < shown / 10, "the view still shows the cleared shapes");
        CtrlKey(Qt::Key_Z);
        Check(KALTO::Testing::PumpUntil([&]() { return held() == made.size(); }, 4000),
              "Ctrl+Z after Clear does not bring every drawn shape back");
        int back = 0;
        bool const redrawn = KALTO::Testing::PumpUntil(
            [&]()
            {
                back = blue();
                return back > shown * 9 / 10;
            },
            6000);
        bool const relisted = KALTO::Testing::PumpUntil([&]() { return listed() == rows; }, 4000);
        ScreenShot("draw-road-clear-undone.png");
        Check(relisted, "the tree does not list the shapes Ctrl+Z brought back");
        Say("Ctrl+Z after Clear: " + std::to_string(back) + " blue pixels in the view");
        Check(redrawn, "the view does not show the shapes Ctrl+Z brought back");
    }
    ShowRibbonPage("Measure");

    // An annotation placed in the view, its text typed into its properties.
    int const dark_before = DarkPixels(GrabView());
    ClickTool("Annotation");
    KALTO::Testing::PumpFor(300);
    KALTO::UUID const placed = Models()->editManager()->activeModel();
    // Low in the view as it is now, away from the drawn shapes.
    ClickViewAt(QPoint(ViewWindow()->width() * 20 / 100, ViewWindow()->height() * 85 / 100));
    QTextEdit* field = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (QWidget* widget : QApplication::allWidgets())
                      if (widget->objectName() == "text_edit" && widget->isVisible())
                          field = qobject_cast<QTextEdit*>(widget);
                  return field != nullptr;
              },
              4000),
          "the placed annotation shows no field for its text");
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "Survey mark");
    KALTO::Testing::PumpFor(500);
    ScreenShot("draw-road-annotation-pane.png");
    KALTO::Text const text(Models()->model(placed));
    Check(text.isValid() && text.getParent().uuid() == Models()->activeProject(),
          "the annotation is not an object of the project");
    Say("the annotation holds the text \"" + std::string(text.plainText().c_str()) + "\"");
    Check(text.plainText() == KALTO::String("Survey mark"), "the annotation does not hold the typed text");
    CloseOtherWindows();
    int dark = 0;
    bool const drawn = KALTO::Testing::PumpUntil(
        [&]()
        {
            dark = DarkPixels(GrabView());
            return dark > dark_before + 50;
        },
        6000);
    ScreenShot("draw-road-annotation.png");
    Say("the annotation: " + std::to_string(dark - dark_before) + " more dark pixels in the view");
    Check(drawn, "the view does not show the annotation's text");

    // The polyline's Zoom To in the scene tree: the view then frames it, drawn.
    QString const polyline_name = QString::fromUtf8(polyline.displayName().c_str());
    Say("the polyline is listed as \"" + polyline_name.toStdString() + "\"");
    // The project's row opens with the Right key, as in any tree, to show the drawn objects under it.
    QString const project_name = QString::fromUtf8(Models()->model(Models()->activeProject()).displayName().c_str());
    QAbstractItemView* const tree = ClickTreeRow(project_name);
    KALTO::Testing::PumpFor(200);
    QTest::keyClick(tree, Qt::Key_Right);
    KALTO::Testing::PumpFor(300);
    ZoomTo(polyline_name);
    KALTO::Testing::PumpFor(1500);
    WaitForDrawn(50, "the polyline after its Zoom To");
    ScreenShot("draw-road-zoom-to.png");

    // Two clicks on an imported surface: the distance between the points of its faces under the pointer, with
    // their heights.
    ShowRibbonPage("Home");
    KALTO::Buffer<KALTO::UUID> const imported = ImportFile(g_terrain);
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    // The first click on its row closes the panel still open under the polyline's row.
    ClickTreeRow("Terrain");
    KALTO::Testing::PumpFor(1000);
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(2500);
    KALTO::Model surface;
    {
        auto const lock = Models()->readLock();
        for (KALTO::Model const& model : Models()->getDescendentsOf(imported, true))
            if (model.getGeometry().isValid() &&
                model.getGeometry().getGeometryType() == KALTO::GeometryType::TRIANGLES)
                surface = model;
    }
    Check(surface.isValid(), "the imported terrain holds no surface");
    ShowRibbonPage("Measure");
    ArmMeasure("Distance", KALTO::MeasurementManager::DISTANCE);
    std::uint32_t const faces = [&]()
    {
        auto const lock = Models()->readLock();
        return KALTO::ControllerGeometry::ElementIndices(surface.getGeometry()).size() / 3;
    }();
    QPoint const on_first = PixelOf(FaceCentre(surface, 2)), on_second = PixelOf(FaceCentre(surface, faces - 3));
    KALTO::Buffer<KALTO::Vector<3, double>> const on_surface = MeasureDistance(on_first, on_second, "surface");
    ScreenShot("draw-road-surface-distance.png");
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        KALTO::Vector<3, double> const& end = on_surface[i];
        double const height = HeightAt(surface, end[0], end[1]);
        QPoint const shown = PixelOf(end), clicked = i == 0 ? on_first : on_second;
        char line[160];
        std::snprintf(line, sizeof line, "surface end %u: height %.3f, the surface's there %.3f, %d px from the click",
                      i + 1, end[2], height, int(std::hypot(shown.x() - clicked.x(), shown.y() - clicked.y())));
        Say(line);
        Check(std::fabs(end[2] - height) < 0.01, "a distance end clicked on the surface is not on it");
        Check(std::hypot(shown.x() - clicked.x(), shown.y() - clicked.y()) <= KALTO::SnapController::SnapPixels + 2,
              "a distance end clicked on the surface is not where it was clicked");
    }
    CloseOtherWindows();
    ClickTool("Distance");
    KALTO::Testing::PumpFor(400);
    Pass();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder> <LandXML surface>\n", argv[0]);
        return 2;
    }
    g_terrain = argv[3];
    SetShotFolder(argv[2]);
    return RunRoad("draw-road", argv[0], {}, Drive);
}
