// Drawing, measuring and a text in a new project the way a user does it, in the program's own process on a real
// X server: a polyline of three clicks in the 3D view from the ribbon's Polyline and Finish, two points, a Lines
// shape of four points, a distance measured between the two points, and an annotation whose text is typed into
// its properties; the view's pixels are checked after each drawing and again after the polyline's Zoom To.
//   kalto-draw-road <work folder> <screenshot folder>       (under road-xvfb.sh)
// It passes ("draw-road: passed", status 0) when every step shows what it made; otherwise a line says what went
// wrong and the status is 1.
#include "KALTO/Commands/DrawCommandsWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Controllers/ControllerGeometry.h"
#include "Outside/Design/Controllers/GeometryMaker.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Models/DistanceMeasureModel.h"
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
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <string>

using namespace KALTO::Replay;

namespace
{
/// The pixels of the view in the colours of what the tools draw: the blue of drawn shapes and the red of
/// measurements (their smoothed edges included). The background, the grid and texts are white, greys and black.
int DrawnPixels(QImage const& view)
{
    int drawn = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
        {
            QColor const colour(view.pixel(x, y));
            int const r = colour.red(), g = colour.green(), b = colour.blue();
            if ((b > r + 80 && b > g + 40) || (r > g + 90 && r > b + 90))
                ++drawn;
        }
    return drawn;
}

/// Brings the ribbon's page of that title forward, as a click on its tab does.
void ShowRibbonPage(QString const& title)
{
    for (QWidget* widget : Main()->findChildren<QWidget*>())
    {
        if (!widget->isVisible())
            continue;
        if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).remove(QLatin1Char('&')) == title)
                {
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                    KALTO::Testing::PumpFor(300);
                    return;
                }
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button != nullptr && button->text().remove(QLatin1Char('&')) == title && !button->inherits("KALTO::Button"))
        {
            QTest::mouseClick(button, Qt::LeftButton);
            KALTO::Testing::PumpFor(300);
            return;
        }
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
    QWindow* const view = ViewWindow();
    Check(view != nullptr, "no 3D view");
    for (auto const& camera : Models()->cameraManager().cameras())
    {
        KALTO::Vector<2, std::uint32_t> const size = camera->getWindowSize();
        if (int(size[0]) != view->width() || int(size[1]) != view->height())
            continue;
        KALTO::Vector<2, double> at;
        if (KALTO::SnapController::WorldToPixel(camera->getLookatTransform(),
                                                KALTO::Vector<2, double>{double(size[0]), double(size[1])}, world, at))
            return QPoint(int(std::lround(at[0])), int(std::lround(at[1])));
    }
    Fail("no camera shows the view's window");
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

/// The text of the cell of the column titled so in the first row of the item view.
QString Cell(QAbstractItemView* view, QString const& title)
{
    QAbstractItemModel* const model = view->model();
    for (int column = 0; model != nullptr && column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == title && model->rowCount() > 0)
            return model->index(0, column).data().toString();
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
    ClickTool("Distance");
    KALTO::Testing::PumpFor(800);
    KALTO::Buffer<KALTO::Vector<3, double>> ends;
    KALTO::ControllerGeometry::ReadPositions(points.getGeometry(), points.getCompleteTransform(), ends);
    Check(ends.size() == 2, "the point model lost its points");
    int const before_measure = DrawnPixels(GrabView());
    for (KALTO::Vector<3, double> const& end : ends)
        ClickViewAt(PixelOf(end));
    QAbstractItemView* table = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  table = DistanceTable();
                  return table != nullptr && table->model() != nullptr && table->model()->rowCount() > 0;
              },
              4000),
          "the distance table shows no row");
    KALTO::Testing::PumpFor(300);
    QString const dist = Cell(table, "DIST"), horizontal = Cell(table, "H DIST"), vertical = Cell(table, "V DIST");
    KALTO::Vector<3, double> const d = ends[1] - ends[0];
    char expected[3][32];
    std::snprintf(expected[0], sizeof expected[0], "%.2fm", d.length());
    std::snprintf(expected[1], sizeof expected[1], "%.2fm", std::hypot(d[0], d[1]));
    std::snprintf(expected[2], sizeof expected[2], "%.2fm", std::fabs(d[2]));
    Say("the distance table reads DIST " + dist.toStdString() + ", H DIST " + horizontal.toStdString() + ", V DIST " +
        vertical.toStdString() + " between points " + expected[0] + " apart");
    ScreenShot("draw-road-distance.png");
    Check(dist == QLatin1String(expected[0]) && horizontal == QLatin1String(expected[1]) &&
              vertical == QLatin1String(expected[2]),
          "the distance table does not read the points' distance");
    // The measurement's properties open over the view; closed, the line between the points shows.
    CloseOtherWindows();
    WaitForDrawn(before_measure + 20, "the distance");
    ScreenShot("draw-road-distance-drawn.png");
    // Distance is clicked again to end measuring.
    ClickTool("Distance");
    KALTO::Testing::PumpFor(400);

    // An annotation placed in the view, its text typed into its properties.
    int const dark_before = DarkPixels(GrabView());
    ClickTool("Annotation");
    KALTO::Testing::PumpFor(300);
    KALTO::UUID const placed = Models()->editManager()->activeModel();
    ClickViewAt(QPoint(w * 45 / 100, h * 80 / 100));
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
    return RunRoad("draw-road", argv[0], {}, Drive);
}
