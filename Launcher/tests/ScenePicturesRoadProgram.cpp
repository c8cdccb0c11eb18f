// A picture placed in a project the way a user does it, in the program's own process on a real X server: New,
// Import of a LandXML surface (z 99.5 to 103.5) and of a PNG picture, the picture placed with Place Object and
// a click on the surface in the 3D view (the picture lands on the surface where the click was), Escape and a click
// in the tree (the picture stays in the project, where it was placed), Zoom To the picture, Ctrl+S; then the project
// is opened again with --open: the picture is there where it was placed, and a click in the tree with its Zoom To
// leaves the project unmodified.
//   kalto-scene-pictures-road <work folder> <screenshot folder> [--reopen]
#include "Base/Math/Matrix.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace KALTO::Replay;

namespace
{
std::string g_work;

std::string SurfacePath()
{
    return g_work + "/Terrain.xml";
}

std::string PicturePath()
{
    return g_work + "/Checker.png";
}

std::string ProjectMarker()
{
    return g_work + "/project-path.txt";
}

KALTO::Vector<3, double> Origin(KALTO::UUID const& id)
{
    KALTO::RLock const guard = Models()->readLock();
    KALTO::Model const model = Models()->model(id);
    Check(model.isValid(), "the picture left the project");
    KALTO::Vertex<3, double> const origin =
        model.getCompleteTransform() * KALTO::Vertex<3, double>(KALTO::Vector<3, double>(0, 0, 0));
    return KALTO::Vector<3, double>(origin[0], origin[1], origin[2]);
}

std::string Text(KALTO::Vector<3, double> const& point)
{
    char line[96];
    std::snprintf(line, sizeof(line), "%.2f %.2f %.2f", point[0], point[1], point[2]);
    return line;
}

/// The share of the view's pixels that are not its white background.
double DrawnShare(QImage const& picture)
{
    long found = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            QColor const c = picture.pixelColor(x, y);
            found += c.red() < 230 || c.green() < 230 || c.blue() < 230 ? 1 : 0;
        }
    return picture.isNull() ? 0.0 : double(found) / (double(picture.width()) * picture.height());
}

KALTO::UUID ModelNamed(char const* name)
{
    KALTO::RLock const guard = Models()->readLock();
    for (KALTO::Model const& model : Models()->getDescendentsOf(Models()->getRootObjectIDs(false), true))
        if (model.displayName() == KALTO::String(name))
            return model.uuid();
    return KALTO::UUID();
}

void SaveAndRecord(KALTO::UUID const& picture)
{
    std::string const file = SaveAsProposed();
    std::ofstream marker(ProjectMarker(), std::ios::binary);
    KALTO::Vector<3, double> const at = Origin(picture);
    marker << file << "\n" << at[0] << ' ' << at[1] << ' ' << at[2] << "\n";
    Check(marker.good(), "could not write " + ProjectMarker());
    Say("saved " + file);
}

void DriveFirst()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();

    (void)ImportFile(SurfacePath());
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(1500);
    ScreenShot("scene-pictures-surface.png");

    KALTO::Buffer<KALTO::UUID> const pictures = ImportFile(PicturePath());
    Check(!pictures.isEmpty(), "the picture import gave no object");
    KALTO::UUID const picture = pictures[pictures.size() - 1];
    QWidget* options = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (options = ShownWindow("Placement Options")) != nullptr; }, 5000),
          "the picture import offered no placement");
    Shot(options, "scene-pictures-placement-options.png");
    CheckNoRawKey("placement options");
    QAbstractButton* const place = ShownButton(options, "Place Object");
    Check(place != nullptr, "the placement options have no Place Object");
    QTest::mouseClick(place, Qt::LeftButton);
    KALTO::Testing::PumpFor(500);

    // A click in the middle of the surface (the surface stays selected from its Zoom To), once the view keeps its
    // size (the edit panel that the placement opens takes its share of the window).
    QRect view = ViewArea();
    KALTO::Testing::PumpUntil(
        [&]()
        {
            QRect const before = ViewArea();
            KALTO::Testing::PumpFor(400);
            view = ViewArea();
            return view == before;
        },
        5000);
    ClickInView(QPoint(view.width() / 2, view.height() * 55 / 100));
    KALTO::Testing::PumpFor(1000);
    KALTO::Vector<3, double> const placed = Origin(picture);
    Say("the picture was placed at " + Text(placed));
    Check(placed[0] > 5 && placed[0] < 85 && placed[1] > 5 && placed[1] < 85 && placed[2] > 99.4 && placed[2] < 103.6,
          "the picture was not placed on the surface where the click was: " + Text(placed));
    ScreenShot("scene-pictures-placed.png");
    CloseOtherWindows();

    // Escape in the view and a click in the tree end tools only: the picture stays, where it was placed.
    if (QWindow* window = ViewWindow())
        QTest::keyClick(window, Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
    ClickTreeRow("Terrain");
    KALTO::Testing::PumpFor(500);
    if (QWindow* window = ViewWindow())
        QTest::keyClick(window, Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
    Check(Models()->hasModelID(picture), "the picture left the project after Escape and a click in the tree");
    Check((Origin(picture) - placed).length() < 1e-6, "Escape moved the placed picture");
    {
        QModelIndex row;
        FindTreeRow("Checker", &row);
    }

    // Drawn where it was placed: zoomed to, it fills the view.
    ZoomTo("Checker");
    double covered = 0;
    KALTO::Testing::PumpUntil([&]() { return (covered = DrawnShare(GrabView())) > 0.5; }, 8000);
    ScreenShot("scene-pictures-picture.png");
    char line[160];
    std::snprintf(line, sizeof(line), "zoomed to, the picture covers %.0f %% of the view (its checker colours %.0f %%)",
                  covered * 100, CheckerShare(GrabView()) * 100);
    Say(line);
    Check(covered > 0.5, "the placed picture is not drawn where it was placed");

    SaveAndRecord(picture);
    Pass();
}

/// --open with the project file the first run saved.
QStringList ReopenArguments()
{
    std::ifstream marker(ProjectMarker());
    std::string file;
    std::getline(marker, file);
    return {"--open", QString::fromStdString(file)};
}

void DriveReopened()
{
    std::ifstream marker(ProjectMarker());
    std::string file;
    KALTO::Vector<3, double> placed;
    std::getline(marker, file);
    marker >> placed[0] >> placed[1] >> placed[2];
    Check(KALTO::Testing::PumpUntil([]() { return Models()->activeProject() != KALTO::UUID(); }, 8000),
          "--open read nothing");
    KALTO::Testing::PumpFor(1500);
    CloseOtherWindows();
    KALTO::UUID const picture = ModelNamed("Checker");
    Check(picture != KALTO::UUID(), "the reopened project has no picture");
    Check((Origin(picture) - placed).length() < 1e-3, "the picture came back at " + Text(Origin(picture)));
    {
        QModelIndex row;
        FindTreeRow("Checker", &row);
    }
    Check(!Models()->hasBeenModified(), "the project reads as changed as soon as it opens");
    ZoomTo("Checker");
    double covered = 0;
    KALTO::Testing::PumpUntil([&]() { return (covered = DrawnShare(GrabView())) > 0.5; }, 8000);
    ScreenShot("scene-pictures-reopened.png");
    Check(covered > 0.5, "the reopened picture is not drawn where it was placed");
    Check(!Models()->hasBeenModified(), "a click in the tree and a Zoom To marked the opened project as changed");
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
    // The second run reads what the first wrote.
    if (argc == 3)
    {
        WriteSlopedTerrain(SurfacePath());
        WriteCheckerPicture(PicturePath());
    }
    return RunThenReopen(argc, argv, "scene-pictures", DriveFirst, "scene-pictures-reopened", ReopenArguments,
                         DriveReopened);
}
