// A surface imported into a new project the way a user does it, in the program's own process on a real X server:
// New, Import with the LandXML file typed into the chooser (its import dock confirmed when it asks), the surface
// picked in the scene tree, its Zoom To and a few turns of the wheel over the 3D view, then the window grabbed
// from the screen.
//   kalto-import-surface <surface file to write> <screenshot>
// The surface is a hill of a few hundred triangles written by this program. It passes ("import-surface:
// passed", status 0) when the grab shows the surface over at least 30 % of the 3D view, shaded (its pixels
// range over many shades); otherwise a line says what went wrong and the status is 1.
#include "Base/Application/Module.h"
#include "Base/Application/ModuleEntryPoints.h"
#include "Base/Application/ModuleManager.h"
#include "KALTO/Cameras/CameraPane.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Startup/ApplicationSetup.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
KALTO::QTWindowManager* g_windows = nullptr;
KALTO::QTModelManager* g_models = nullptr;
std::string g_surface;
std::string g_screenshot;
bool g_passed = false;

[[noreturn]] void Fail(std::string const& why)
{
    std::fprintf(stderr, "import-surface: %s\n", why.c_str());
    std::fflush(stderr);
    _exit(1);
}

void Check(bool condition, std::string const& why)
{
    if (!condition)
        Fail(why);
}

/// A hill with a shoulder and a hollow on a 100 m square, 18 × 18 points (578 triangles), as a LandXML
/// surface: each point and face on a line of its own.
void WriteHill(std::string const& path)
{
    constexpr int n = 18;
    constexpr double step = 100.0 / (n - 1);
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
           "<Surfaces>\n<Surface name=\"Hill\" desc=\"Ground survey\">\n<Definition surfType=\"TIN\">\n<Pnts>\n";
    auto const id = [](int row, int column) { return row * n + column + 1; };
    char line[128];
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
        {
            double const x = column * step;
            double const y = row * step;
            auto const bump = [&](double cx, double cy, double radius, double height)
            { return height * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (radius * radius)); };
            double const z = 120.0 + bump(45, 55, 28, 30) + bump(78, 25, 16, 12) - bump(20, 20, 14, 6);
            // Northing, easting, elevation, as LandXML orders a point.
            std::snprintf(line, sizeof(line), "<P id=\"%d\">%.3f %.3f %.3f</P>\n", id(row, column), 2000.0 + y,
                          5000.0 + x, z);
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

QWidget* Main()
{
    return g_windows->mainWindow();
}

KALTO::Button* RibbonButton(char const* title)
{
    for (auto* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == QLatin1String(title))
            return button;
    return nullptr;
}

QMessageBox* ShownBox()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

/// Closes the windows other than the main one, as their close buttons do (the first start's set-up pages,
/// a new project's properties).
void CloseOtherWindows()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != Main() && qobject_cast<QMessageBox*>(top) == nullptr &&
            top->windowType() != Qt::ToolTip && top->windowType() != Qt::Popup)
            top->close();
    KALTO::Testing::PumpFor(200);
}

/// The import dock's confirm button once it waits for the user; null while there is none.
QAbstractButton* ShownConfirm()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == "confirm_button" && widget->isVisible() && widget->isEnabled())
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                return button;
    return nullptr;
}

/// The 3D view's area in global coordinates: the largest shown native window the camera pane holds.
QRect ViewArea()
{
    KALTO::DockWidget<KALTO::CameraPane>* const pane = g_windows->cameraPane();
    if (pane == nullptr || pane->widget() == nullptr || !pane->widget()->isVisible())
        return {};
    QRect best;
    for (QWidget* child : pane->widget()->findChildren<QWidget*>())
    {
        if (!child->isVisible() || std::strcmp(child->metaObject()->className(), "QWindowContainer") != 0)
            continue;
        QRect const area(child->mapToGlobal(QPoint(0, 0)), child->size());
        if (area.width() * area.height() > best.width() * best.height())
            best = area;
    }
    return best;
}

struct Coverage
{
    double share = 0;    // of the view's pixels that differ from its background
    int shade_range = 0; // between the 5th and 95th percentile of those pixels' lightness
};

/// How much of the view's part of the picture the surface covers: the background is the view's most common
/// colour (a shaded surface spreads over many).
Coverage Measure(QImage const& picture, QRect const& view)
{
    std::map<QRgb, int> counts;
    for (int y = view.top(); y <= view.bottom(); y += 2)
        for (int x = view.left(); x <= view.right(); x += 2)
            ++counts[picture.pixel(x, y) & 0xffffffu];
    if (counts.empty())
        return {};
    QColor const ground(
        std::max_element(counts.begin(), counts.end(), [](auto const& a, auto const& b) { return a.second < b.second; })
            ->first);
    std::vector<int> lightness;
    int all = 0;
    for (int y = view.top(); y <= view.bottom(); y += 2)
        for (int x = view.left(); x <= view.right(); x += 2)
        {
            ++all;
            QColor const colour(picture.pixel(x, y));
            int const differs =
                std::max({std::abs(colour.red() - ground.red()), std::abs(colour.green() - ground.green()),
                          std::abs(colour.blue() - ground.blue())});
            if (differs > 30)
                lightness.push_back(colour.lightness());
        }
    Coverage coverage;
    coverage.share = double(lightness.size()) / all;
    if (lightness.size() > 20)
    {
        std::sort(lightness.begin(), lightness.end());
        coverage.shade_range = lightness[lightness.size() * 95 / 100] - lightness[lightness.size() * 5 / 100];
    }
    return coverage;
}

/// The 3D view's own window (its renderer draws into it).
QWindow* ViewWindow()
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->isExposed() && std::strcmp(window->metaObject()->className(), "KALTO::QTGraphicsWindow") == 0)
            return window;
    return nullptr;
}

/// Turns the mouse wheel over the middle of the 3D view by the notches (forward brings the camera closer).
void TurnWheel(int notches)
{
    QWindow* const window = ViewWindow();
    Check(window != nullptr, "no 3D view window to turn the wheel over");
    QPointF const middle(window->width() / 2.0, window->height() / 2.0);
    for (int i = 0; i < std::abs(notches); ++i)
    {
        QWheelEvent wheel(middle, window->mapToGlobal(middle), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
        KALTO::Testing::PumpFor(150);
    }
}

/// The surface's row in the scene tree, clicked, and the Zoom To of the panel that opens under it.
void ZoomToSurface()
{
    QAbstractItemView* tree = nullptr;
    QModelIndex row;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (QAbstractItemView* view : Main()->findChildren<QAbstractItemView*>())
                  {
                      if (!view->isVisible() || view->model() == nullptr)
                          continue;
                      QModelIndexList const found =
                          view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, "Hill", 1,
                                               Qt::MatchExactly | Qt::MatchRecursive);
                      if (!found.isEmpty())
                      {
                          tree = view;
                          row = found.first();
                          return true;
                      }
                  }
                  return false;
              },
              5000),
          "the scene tree shows no Hill");
    tree->scrollTo(row);
    KALTO::Testing::PumpFor(100);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
    KALTO::Button* zoom = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (auto* button : tree->findChildren<KALTO::Button*>())
                      if (button->isVisible() && button->title().englishTranslation() == KALTO::String("Zoom To"))
                          zoom = button;
                  return zoom != nullptr && zoom->width() > 4;
              },
              3000),
          "the surface's row offers no Zoom To");
    QTest::mouseClick(zoom, Qt::LeftButton);
}

void Drive()
{
    Check(KALTO::Testing::PumpUntil([]() { return Main() != nullptr && Main()->isVisible(); }, 10000),
          "no main window");
    // The whole screen, as a window manager gives a maximised window (the bare X server places nothing).
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();

    KALTO::Button* const create = RibbonButton("New");
    Check(create != nullptr, "no New button");
    QTest::mouseClick(create, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([]() { return g_models->activeProject() != KALTO::UUID(); }, 5000),
          "New made no project");
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();

    KALTO::Buffer<KALTO::UUID> added;
    QObject::connect(g_windows, &KALTO::WindowManager::userDataAdded, g_windows,
                     [&added](KALTO::Buffer<KALTO::UUID> ids)
                     {
                         if (added.isEmpty())
                             added = ids;
                     });
    KALTO::Button* const import = RibbonButton("Import");
    Check(import != nullptr, "no Import button");
    QTest::mouseClick(import, Qt::LeftButton);
    Check(KALTO::Testing::ChooseInChooser(g_windows->fileChooser(), QString::fromStdString(g_surface)),
          "Import showed no chooser with a name field");
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  if (QAbstractButton* confirm = ShownConfirm())
                      QTest::mouseClick(confirm, Qt::LeftButton);
                  return !added.isEmpty() || ShownBox() != nullptr;
              },
              15000),
          "the import added nothing");
    if (QMessageBox* box = ShownBox())
        Fail("the import asked: " + box->text().toStdString());
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();

    ZoomToSurface();

    // The view's own light turns around the scene and spends half its turn below the ground; the picture is
    // lit from above and behind the viewer's left, as the lighting editor places a light (relative to the camera).
    for (auto const& camera : g_models->cameraManager().cameras())
        camera->setLightPosition(KALTO::Vector<3, double>(-4000.0, -6000.0, 10000.0));
    KALTO::Testing::PumpFor(1500);
    TurnWheel(5);
    // The zoom moves the camera over a moment; the picture is taken once the surface fills the view.
    QRect view;
    QImage picture;
    Coverage coverage;
    bool const shown = KALTO::Testing::PumpUntil(
        [&]()
        {
            view = ViewArea();
            if (view.isEmpty())
                return false;
            picture = Main()->screen()->grabWindow(Main()->winId()).toImage();
            coverage =
                Measure(picture, view.translated(-Main()->mapToGlobal(QPoint(0, 0))).intersected(picture.rect()));
            return coverage.share >= 0.3 && coverage.shade_range >= 25;
        },
        20000);
    KALTO::Testing::PumpFor(600);
    picture = Main()->screen()->grabWindow(Main()->winId()).toImage();
    coverage = Measure(picture, view.translated(-Main()->mapToGlobal(QPoint(0, 0))).intersected(picture.rect()));
    Check(!picture.isNull() && picture.save(QString::fromStdString(g_screenshot)), "no screenshot " + g_screenshot);
    std::printf("import-surface: the surface covers %.0f %% of the %d×%d view, lightness over %d levels\n",
                coverage.share * 100, view.width(), view.height(), coverage.shade_range);
    std::fflush(stdout);
    Check(shown && coverage.share >= 0.3, "the 3D view shows the surface over less than 30 % of its area");
    Check(coverage.shade_range >= 25, "the surface is drawn in one flat shade");

    g_passed = true;
    std::printf("import-surface: passed\n");
    std::fflush(stdout);
    _exit(0);
}

void UIHook(KALTO::QTModelManager* models, KALTO::QTWindowManager* windows)
{
    g_models = models;
    g_windows = windows;
    QTimer::singleShot(300, []() { Drive(); });
}

class ImportSurfaceSetup : public KALTO::ApplicationSetup
{
  public:
    using ApplicationSetup::ApplicationSetup;

    void setupModules() override
    {
        ApplicationSetup::setupModules();
        KALTO::Module driver(KALTO::String("ImportSurface"));
        driver.loaded_functions.add(KALTO::String(KALTO::ModuleEntryPoints::SetupUI), reinterpret_cast<void*>(&UIHook));
        KALTO::ModuleManager::AddModule(driver);
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <surface file to write> <screenshot>\n", argv[0]);
        return 2;
    }
    g_surface = argv[1];
    g_screenshot = argv[2];
    WriteHill(g_surface);
    char* program_args[] = {argv[0], nullptr};
    ImportSurfaceSetup setup(1, program_args);
    setup.launch();
    Check(g_passed, "the program ended before the surface was shown");
    return 0;
}
