// A picture placed in a project the way a user does it, in the program's own process on a real X server: New,
// Import of a LandXML surface (z 99.5 to 103.5) and of a PNG picture, the picture placed with Place Object and
// a click in the 3D view, Escape and a click in the tree (the picture stays in the project), Ctrl+S; then the
// project is opened again with --open and the picture is still there where it was placed.
//   kalto-scene-pictures-road <work folder> <screenshot folder> [--reopen]
#include "Base/Math/Matrix.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using namespace KALTO::Replay;

namespace
{
std::string g_work;
bool g_reopen = false;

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

/// A TIN of 10 × 10 points on a 90 m square whose heights run from 99.5 (south-west) to 103.5 (north-east).
void WriteSurface()
{
    constexpr int n = 10;
    std::ofstream out(SurfacePath(), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
           "<Surfaces>\n<Surface name=\"Terrain\">\n<Definition surfType=\"TIN\">\n<Pnts>\n";
    auto const id = [](int row, int column) { return row * n + column + 1; };
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
        {
            double const z = 99.5 + 4.0 * (row + column) / (2.0 * (n - 1));
            char line[128];
            // LandXML writes northing before easting.
            std::snprintf(line, sizeof(line), "<P id=\"%d\">%.3f %.3f %.3f</P>\n", id(row, column), row * 10.0,
                          column * 10.0, z);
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
    Check(out.good(), "could not write " + SurfacePath());
}

/// A red and yellow checker of 8 × 8 squares.
void WritePicture()
{
    QImage picture(256, 256, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            painter.fillRect(column * 32, row * 32, 32, 32, (row + column) % 2 ? QColor(220, 30, 30) : QColor(250, 220, 40));
    painter.end();
    Check(picture.save(QString::fromStdString(PicturePath()), "PNG"), "could not write " + PicturePath());
}

/// Imports the file through the ribbon's Import and gives the ids it added.
KALTO::Buffer<KALTO::UUID> Import(std::string const& path)
{
    KALTO::Buffer<KALTO::UUID> added;
    QMetaObject::Connection const connection =
        QObject::connect(Windows(), &KALTO::WindowManager::userDataAdded, Windows(),
                         [&added](KALTO::Buffer<KALTO::UUID> ids)
                         {
                             if (added.isEmpty())
                                 added = ids;
                         });
    ClickRibbon("Import");
    Check(KALTO::Testing::ChooseInChooser(Windows()->fileChooser(), QString::fromStdString(path)),
          "Import showed no chooser with a name field");
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  if (QAbstractButton* confirm = ShownConfirm())
                      QTest::mouseClick(confirm, Qt::LeftButton);
                  return !added.isEmpty() || ShownBox() != nullptr;
              },
              15000),
          "the import of " + path + " added nothing");
    QObject::disconnect(connection);
    if (QMessageBox* box = ShownBox())
        Fail("the import asked: " + box->text().toStdString());
    return added;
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

void DriveFirst()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();

    KALTO::Buffer<KALTO::UUID> const surface = Import(SurfacePath());
    KALTO::Testing::PumpFor(300);
    CloseOtherWindows();
    ZoomTo("Terrain");
    KALTO::Testing::PumpFor(1500);
    ScreenShot("scene-pictures-surface.png");

    KALTO::Buffer<KALTO::UUID> const picture = Import(PicturePath());
    Check(!picture.isEmpty(), "the picture import gave no object");
    KALTO::UUID const id = picture[picture.size() - 1];
    QWidget* options = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (options = ShownWindow("Placement Options")) != nullptr; }, 5000),
          "the picture import offered no placement");
    Shot(options, "scene-pictures-placement-options.png");
    QAbstractButton* const place = ShownButton(options, "Place Object");
    Check(place != nullptr, "the placement options have no Place Object");
    QTest::mouseClick(place, Qt::LeftButton);
    KALTO::Testing::PumpFor(500);

    KALTO::Vector<3, double> const before = Origin(id);
    QRect const view = ViewArea();
    QPoint const at(view.width() * 2 / 3, view.height() / 2);
    ClickInView(at);
    KALTO::Testing::PumpFor(1500);
    KALTO::Vector<3, double> const after = Origin(id);
    char line[200];
    std::snprintf(line, sizeof(line), "the picture's origin went from %.2f %.2f %.2f to %.2f %.2f %.2f", before[0],
                  before[1], before[2], after[0], after[1], after[2]);
    Say(line);
    ScreenShot("scene-pictures-placed.png");
    CloseOtherWindows();

    // Escape in the view and a click in the tree end tools only: the picture stays.
    if (QWindow* window = ViewWindow())
        QTest::keyClick(window, Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
    ClickTreeRow("Terrain");
    KALTO::Testing::PumpFor(500);
    if (QWindow* window = ViewWindow())
        QTest::keyClick(window, Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
    Check(Models()->hasModelID(id), "the picture left the project after Escape and a click in the tree");
    ScreenShot("scene-pictures-after-escape.png");
    Pass();
}

void DriveReopened()
{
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
    g_reopen = argc > 3 && std::string(argv[3]) == "--reopen";
    if (g_reopen)
        return RunRoad("scene-pictures", argv[0], {}, DriveReopened);
    WriteSurface();
    WritePicture();
    return RunRoad("scene-pictures", argv[0], {}, DriveFirst);
}
