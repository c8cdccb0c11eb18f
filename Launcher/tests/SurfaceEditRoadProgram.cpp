// A surface edited the way a user does it, in the program's own process on a real X server under a window
// manager: New, Import of a LandXML TIN of 36 points and 50 faces, its row picked and zoomed to; the selection
// panel's figures read, Fill Holes clicked, the ribbon's Translate dragged over the 3D view; the ribbon's Rotate and
// then the Rotate handle dragged a quarter circle about the surface's centre; the surface picked in the view, Wireframe
// and Two-Sided toggled; its Properties, Add to Library, a category typed and Update Library Object; the Library's
// category box and search.
//   kalto-surface-edit-road <work folder> <screenshot folder>       (under road-xvfb.sh)
// It passes ("surface-edit: passed", status 0) when the panel shows the surface's own area and vertex count,
// Fill Holes leaves the surface (no hole) as it was, the dragged point ends under the pointer, each quarter circle
// turns the surface a quarter the way the pointer went (turning while dragged, the handle left under the pointer,
// the checked buttons the tool that ran), the surface is drawn
// as lines and one-sided with no box told, its properties are the one Properties pane, and the library offers the
// category typed with the surface in it and a search for "zzz" lists nothing.
#include "KALTO/Library/DesignObjectChooser.h"
#include "KALTO/Library/DesignObjectGallery.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Controllers/ModelEditController.h"
#include "Outside/Design/Models/GripsModel.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Objects/Material.h"
#include "Outside/Design/Snaps/SnapController.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Ribbon/RibbonSubGroup.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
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
    WriteTinGrid(path, "Terrain", 6,
                 [](int row, int column, double point[3])
                 {
                     point[0] = 500000.0 + 10 * column;
                     point[1] = 4300000.0 + 10 * row;
                     point[2] = 99.5 + 0.08 * (row * row + column * column);
                 });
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

/// The button of that title in the Edit ribbon's sub-group of that title (the Grips and Transform sub-groups
/// both have a Rotate).
KALTO::Button* EditButton(char const* sub_group, char const* title)
{
    for (auto* group : Main()->findChildren<KALTO::RibbonSubGroup*>())
        if (group->isVisible() && group->title().translation() == KALTO::String(sub_group))
            for (KALTO::Button* button : group->buttons())
                if (button->isVisible() && button->text().remove(QLatin1Char('&')) == QLatin1String(title))
                    return button;
    Fail(std::string("no ") + sub_group + " › " + title + " button on the ribbon");
    return nullptr;
}

void ClickEdit(char const* sub_group, char const* title)
{
    QApplication::setActiveWindow(Main());
    QTest::mouseClick(EditButton(sub_group, title), Qt::LeftButton);
    KALTO::Testing::PumpFor(500);
}

/// The surface's turn about the vertical, in degrees.
double Heading(KALTO::Model const& model)
{
    auto const lock = Models()->readLock();
    KALTO::Matrix<double, 4, 4> const m = model.getCompleteTransform();
    return std::atan2(m(1, 0), m(0, 0)) * 180.0 / M_PI;
}

double ScreenAngle(QPointF const& from, QPointF const& to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / M_PI;
}

double AngleBetween(double a, double b)
{
    return std::fabs(std::remainder(a - b, 360.0));
}

/// The point under that pixel of the view on the level plane through a world point.
KALTO::Vector<3, double> OnLevelOf(QPointF const& at, KALTO::Vector<3, double> const& level)
{
    QWindow* const window = ViewWindow();
    for (auto const& camera : Models()->cameraManager().cameras())
    {
        KALTO::Vector<2, std::uint32_t> const size = camera->getWindowSize();
        KALTO::Vector<2, double> const pixel{at.x() * size[0] / window->width(), at.y() * size[1] / window->height()};
        return KALTO::SnapController::PixelOnPlane(*camera, pixel, level, KALTO::Vector<3, double>(0.0, 0.0, 1.0));
    }
    return KALTO::Vector<3, double>::Filled(std::nan(""));
}

/// A turn of a drag about a centre: how far the model turned, and how far on screen the point first under the
/// pointer is from the pointer's direction (degrees).
struct Turn
{
    double turned = 0.0;
    double off = 360.0;
};

Turn TurnSeen(KALTO::Model const& surface, double before, KALTO::Vector<3, double> const& centre,
              KALTO::Vector<3, double> const& grabbed, QPointF const& pointer)
{
    Turn turn;
    turn.turned = Heading(surface) - before;
    double const a = turn.turned * M_PI / 180.0, x = grabbed[0] - centre[0], y = grabbed[1] - centre[1];
    KALTO::Vector<3, double> const now(centre[0] + x * std::cos(a) - y * std::sin(a),
                                       centre[1] + x * std::sin(a) + y * std::cos(a), grabbed[2]);
    QPointF const middle = PixelOf(centre);
    turn.off = AngleBetween(ScreenAngle(middle, PixelOf(now)), ScreenAngle(middle, pointer));
    return turn;
}

/// Drags a quarter circle from the pixel about the centre's pixel, counter-clockwise on screen, in small steps:
/// the turn half way (the surface turns while it is dragged) and at the end.
std::pair<Turn, Turn> DragQuarter(KALTO::Vector<3, double> const& centre, QPointF const& start,
                                  KALTO::Model const& surface, char const* half_shot)
{
    QWindow* const window = ViewWindow();
    QPointF const middle = PixelOf(centre);
    double const radius = std::hypot(start.x() - middle.x(), start.y() - middle.y());
    double const first = ScreenAngle(middle, start);
    double const before = Heading(surface);
    KALTO::Vector<3, double> const grabbed = OnLevelOf(start, centre);
    auto at = [&](double degrees)
    {
        double const a = (first - degrees) * M_PI / 180.0;
        return (middle + QPointF(radius * std::cos(a), radius * std::sin(a))).toPoint();
    };
    Turn half;
    QTest::mousePress(window, Qt::LeftButton, {}, start.toPoint());
    KALTO::Testing::PumpFor(200);
    for (int step = 1; step <= 18; ++step)
    {
        QTest::mouseMove(window, at(5.0 * step));
        KALTO::Testing::PumpFor(80);
        if (step == 9)
        {
            KALTO::Testing::PumpFor(400);
            ScreenShot(half_shot);
            half = TurnSeen(surface, before, centre, grabbed, at(45.0));
        }
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(90.0));
    KALTO::Testing::PumpFor(800);
    return {half, TurnSeen(surface, before, centre, grabbed, at(90.0))};
}

void SayTurn(char const* what, std::pair<Turn, Turn> const& turn)
{
    char line[240];
    std::snprintf(line, sizeof(line),
                  "%s dragged a quarter circle on screen: turned %.1f° (half way %.1f°); the point grabbed %.1f° from "
                  "the pointer's direction (half way %.1f°)",
                  what, turn.second.turned, turn.first.turned, turn.second.off, turn.first.off);
    Say(line);
    // A view looking down at a slant shows a quarter of the level plane as about a quarter circle.
    Check(std::fabs(std::fabs(turn.second.turned) - 90.0) <= 5.0,
          std::string(what) + ": a quarter circle of the pointer did not turn the surface a quarter");
    Check(turn.second.off <= 3.0, std::string(what) + ": the surface did not turn the way the pointer went");
    Check(std::fabs(turn.first.turned) > 10.0 && turn.first.off <= 3.0,
          std::string(what) + ": the surface did not turn with the pointer while it was dragged");
}

KALTO::Vector<3, double> RotateHandle()
{
    for (auto const& grip : Models()->editManager()->grips())
        if (grip.mode == KALTO::GripsModel::ROTATE)
            return grip.location;
    return KALTO::Vector<3, double>::Filled(std::nan(""));
}

/// The ribbon's Rotate, then the Rotate handle: each quarter circle the pointer sweeps about the surface's centre
/// turns it about a quarter, the point grabbed following the pointer's direction while it is dragged; the handle
/// ends under the pointer. The buttons show the tool the drag runs.
void RotateByDrag()
{
    KALTO::Model const surface = Surface();
    ClickEdit("Transform", "Rotate");
    Check(Models()->editManager()->mode() == KALTO::ModelEditController::ROTATE, "Rotate runs no turn");
    KALTO::Vector<3, double> const centre = BoxCentre(surface);
    SayTurn("the surface", DragQuarter(centre, PixelOf(centre) + QPointF(120, 0), surface, "surface-edit-turning.png"));
    ScreenShot("surface-edit-turned.png");

    // The Rotate handle while Rotate runs: the command ends, its button goes out, the handle's comes on.
    ClickEdit("Grips", "Rotate");
    Check(Models()->editManager()->mode() == KALTO::ModelEditController::NO_EDIT,
          "the ribbon's Rotate still runs with the Rotate handle on");
    Check(!EditButton("Transform", "Rotate")->isChecked() && EditButton("Grips", "Rotate")->isChecked(),
          "the buttons do not show the handle as the tool");
    QWindow* const window = ViewWindow();
    QTest::mouseMove(window, (PixelOf(centre) + QPointF(-40, 40)).toPoint());
    KALTO::Testing::PumpFor(500);
    KALTO::Vector<3, double> const handle = RotateHandle();
    Check(std::isfinite(handle[0]), "no Rotate handle on the surface");
    ScreenShot("surface-edit-handle.png");
    // Along the handle's own circle (seen at a slant, an ellipse), so that the handle can stay under the pointer.
    KALTO::Vector<3, double> const pivot = BoxCentre(surface);
    auto turned = [&](double degrees)
    {
        double const a = -degrees * M_PI / 180.0, x = handle[0] - pivot[0], y = handle[1] - pivot[1];
        return PixelOf(KALTO::Vector<3, double>(pivot[0] + x * std::cos(a) - y * std::sin(a),
                                                pivot[1] + x * std::sin(a) + y * std::cos(a), handle[2]))
            .toPoint();
    };
    // Counter-clockwise on screen is clockwise seen from above when the view's up is north.
    double const sense = ScreenAngle(PixelOf(pivot), turned(10.0)) < ScreenAngle(PixelOf(pivot), turned(0.0)) ? 1 : -1;
    double const before = Heading(surface);
    QTest::mousePress(window, Qt::LeftButton, {}, turned(0.0));
    KALTO::Testing::PumpFor(200);
    for (int step = 1; step <= 18; ++step)
    {
        QTest::mouseMove(window, turned(sense * 5.0 * step));
        KALTO::Testing::PumpFor(80);
    }
    QPoint const released = turned(sense * 90.0);
    QTest::mouseRelease(window, Qt::LeftButton, {}, released);
    KALTO::Testing::PumpFor(800);
    double const handle_turn = Heading(surface) - before;
    QTest::mouseMove(window, (PixelOf(pivot) + QPointF(-40, 40)).toPoint());
    KALTO::Testing::PumpFor(500);
    ScreenShot("surface-edit-handle-turned.png");
    QPointF const left = PixelOf(RotateHandle());
    double const apart = std::hypot(left.x() - released.x(), left.y() - released.y());
    char line[200];
    std::snprintf(line, sizeof(line),
                  "the Rotate handle dragged a quarter round its circle: turned %.1f°, left %.1f px "
                  "from where the pointer let go",
                  handle_turn, apart);
    Say(line);
    Check(std::fabs(std::fabs(handle_turn) - 90.0) <= 3.0,
          "a quarter round the handle's circle did not turn a quarter");
    Check(apart <= 6.0, "the handle did not stay under the pointer");
    ClickEdit("Grips", "Rotate");
}

/// Fails when a message box shows (a drawing error told every frame shows one after the other).
void CheckNoBox(std::string const& step)
{
    if (QMessageBox* const box = ShownBox())
        Fail(step + ": a box shows \"" + box->windowTitle().toStdString() + "\": " + box->text().toStdString());
}

/// The surface's material flag, as the renderer reads it.
bool SurfaceFlag(KALTO::Material::MaterialProperties property)
{
    auto const lock = Models()->readLock();
    KALTO::Material const material = Surface().getRootMaterial(KALTO::PrimitiveProperty::SOLID);
    return material.isValid() && material.getProperty<bool>(KALTO::Material::PropertyCell(property));
}

/// Clicks the selection panel's toggle and lets the views draw a good many frames.
void Toggle(char const* title, KALTO::Material::MaterialProperties property, bool on)
{
    KALTO::Button* const button = PanelButton(title);
    Check(button != nullptr && button->isEnabled(), std::string("the selection panel offers no ") + title);
    QTest::mouseClick(button, Qt::LeftButton);
    std::string const step = std::string(title) + (on ? " on" : " off");
    Check(KALTO::Testing::PumpUntil([&]() { return SurfaceFlag(property) == on || ShownBox() != nullptr; }, 3000),
          step + ": the surface's material did not follow");
    CheckNoBox(step);
    KALTO::Testing::PumpFor(2000);
    CheckNoBox(step + ", two seconds on");
}

/// Wireframe and Two-Sided on the selection panel: the surface is drawn edge by edge, then one-sided, and back,
/// with no error told.
void WireframeAndOneSided()
{
    // The surface itself picked in the view (its tree row above is the file's scene).
    ClickInView(PixelOf(BoxCentre(Surface())).toPoint());
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  KALTO::Buffer<KALTO::UUID> const selected = Models()->selected();
                  return selected.size() == 1 && selected[0] == Surface().uuid();
              },
              3000),
          "a click on the surface does not select it");
    KALTO::Testing::PumpFor(500);
    Coverage const solid = Measure(GrabView());
    Toggle("Wireframe", KALTO::Material::WIREFRAME, true);
    ScreenShot("surface-edit-wireframe.png");
    Coverage const wire = Measure(GrabView());
    char line[200];
    std::snprintf(line, sizeof(line), "view covered: %.1f %% filled, %.1f %% as wireframe", 100 * solid.share,
                  100 * wire.share);
    Say(line);
    Check(wire.share > 0.002, "the wireframe surface is not drawn");
    Check(wire.share < 0.6 * solid.share, "the wireframe surface is drawn filled");
    Toggle("Wireframe", KALTO::Material::WIREFRAME, false);
    Coverage const again = Measure(GrabView());
    Check(again.share > 0.8 * solid.share, "the surface is not filled again after Wireframe off");

    Check(SurfaceFlag(KALTO::Material::TWO_SIDED), "the imported surface is not two-sided");
    Toggle("Two-Sided", KALTO::Material::TWO_SIDED, false);
    ScreenShot("surface-edit-one-sided.png");
    Coverage const one = Measure(GrabView());
    std::snprintf(line, sizeof(line), "view covered one-sided: %.1f %%", 100 * one.share);
    Say(line);
    Check(one.share > 0.8 * solid.share, "the one-sided surface seen from above is not drawn");
    Toggle("Two-Sided", KALTO::Material::TWO_SIDED, true);
}

/// The shown properties dialog, or null.
KALTO::DesignObjectDialog* ShownProperties()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<KALTO::DesignObjectDialog*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

/// The shown widget of that object name inside the widget, or null.
template <class T> T* ShownChild(QWidget* parent, char const* name)
{
    for (T* child : parent->findChildren<T*>(name))
        if (child->isVisible())
            return child;
    return nullptr;
}

/// The surface's Properties: its panes; then Add to Library, a category typed (no Return) and
/// Update Library Object.
void PropertiesAndLibraryEntry()
{
    // The surface is the one selected (picked in the view): its tree row shows the row's buttons.
    KALTO::Button* properties = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (auto* tree : Main()->findChildren<QAbstractItemView*>())
                      if (tree->isVisible())
                          for (auto* button : tree->findChildren<KALTO::Button*>())
                              if (button->isVisible() &&
                                  button->title().englishTranslation() == KALTO::String("Properties"))
                                  properties = button;
                  return properties != nullptr && properties->width() > 4;
              },
              3000),
          "the surface's row offers no Properties");
    QTest::mouseClick(properties, Qt::LeftButton);
    KALTO::DesignObjectDialog* dialog = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (dialog = ShownProperties()) != nullptr; }, 3000),
          "Properties shows no dialog");
    KALTO::Testing::PumpFor(500);
    KALTO::QCustomTabWidget* const tabs = dialog->tabs();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    Say("the surface's properties: " + titles.join(", ").toStdString());
    Shot(dialog->window(), "surface-edit-properties.png");
    Check(titles == QStringList{"Properties"}, "a surface's properties are not the one Properties pane");

    QAbstractButton* const add = ShownButton(dialog->window(), "Add to Library");
    Check(add != nullptr, "the properties offer no Add to Library");
    Check(KALTO::Testing::PumpUntil([&]() { return add->isEnabled(); }, 5000), "Add to Library stays disabled");
    QTest::mouseClick(add, Qt::LeftButton);
    // The dialog follows the object at the next update pass, which a loaded machine may hold back a while.
    Check(KALTO::Testing::PumpUntil([&]() { return ShownButton(dialog->window(), "Update Library Object") != nullptr; },
                                    15000),
          "Add to Library offers no Update Library Object");
    auto* const category = ShownChild<QLineEdit>(dialog, "category_line_edit");
    Check(category != nullptr, "the properties show no category field");
    // The dock's window first becomes the active one; then a click puts the caret in the field.
    category->window()->activateWindow();
    QApplication::setActiveWindow(category->window());
    KALTO::Testing::PumpFor(500);
    QTest::mouseClick(category, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([&]() { return category->hasFocus(); }, 3000),
          "a click in the category field gives it no keyboard focus");
    QTest::keyClicks(category, "Terrain");
    KALTO::Testing::PumpFor(200);
    Shot(dialog->window(), "surface-edit-category.png");
    QTest::mouseClick(ShownButton(dialog->window(), "Update Library Object"), Qt::LeftButton);
    KALTO::Testing::PumpFor(1500);
    {
        auto const lock = Models()->readLock();
        Check(Surface().getProperty<KALTO::String>(KALTO::DesignProperty::CATEGORY) == KALTO::String("Terrain"),
              "the category typed is not the surface's");
    }
    CloseOtherWindows();
    KALTO::Testing::PumpFor(300);
}

/// The library dock: the category typed is offered and holds the surface; a search for "zzz" shows nothing.
void LibraryCategoryAndSearch()
{
    ClickRibbonTab("Library");
    KALTO::DesignObjectChooser* browser = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (auto* chooser : Main()->findChildren<KALTO::DesignObjectChooser*>())
                      if (chooser->isVisible())
                          browser = chooser;
                  return browser != nullptr;
              },
              3000),
          "the Library tab shows no library");
    KALTO::QCustomComboBox* const box = browser->categoryBox();
    QStringList items;
    int terrain = -1;
    for (int i = 0; i < box->count(); ++i)
    {
        items << box->itemText(i).trimmed();
        if (box->itemText(i).trimmed() == QLatin1String("Terrain"))
            terrain = i;
    }
    Say("library categories: " + items.join(", ").toStdString());
    Check(terrain >= 0, "the library offers no category Terrain");
    QApplication::setActiveWindow(Main());
    box->setFocus();
    while (box->currentIndex() != terrain)
    {
        int const before = box->currentIndex();
        QTest::keyClick(box, before < terrain ? Qt::Key_Down : Qt::Key_Up);
        Check(box->currentIndex() != before, "the category box does not move to Terrain");
    }
    KALTO::Testing::PumpFor(300);
    auto const shown = [&]()
    {
        int count = 0;
        for (KALTO::UUID const& id : browser->gallery()->objects())
            if (auto* button = browser->gallery()->button(id); button != nullptr && !button->isHidden())
                ++count;
        return count;
    };
    Check(shown() == 1, "the category Terrain does not show the surface alone");
    ScreenShot("surface-edit-library.png");
    KALTO::QCustomLineEdit* const search = browser->searchField();
    search->setFocus();
    QTest::keyClicks(search, "zzz");
    QTest::keyClick(search, Qt::Key_Return);
    KALTO::Testing::PumpFor(300);
    ScreenShot("surface-edit-library-search.png");
    Check(shown() == 0, "a search for zzz still lists the surface");
    search->setFocus();
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClicks(search, "Terr");
    QTest::keyClick(search, Qt::Key_Return);
    KALTO::Testing::PumpFor(300);
    Check(shown() == 1, "a search for Terr does not list the surface");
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
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(1500);
    RotateByDrag();
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(1500);
    WireframeAndOneSided();
    PropertiesAndLibraryEntry();
    LibraryCategoryAndSearch();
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
