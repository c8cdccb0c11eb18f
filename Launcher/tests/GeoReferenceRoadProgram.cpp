// A picture geo-referenced against the project the way a user does it, in the program's own process on a real X
// server: New, Import of a LandXML surface, Ctrl+S (Save As), Import of a PNG picture and Placement Options ›
// Geo-Reference Object. The dialog's left view shows the picture, its right view the project's surface; Add
// Reference 1 from the left view's menu and Map Reference 1 from the right one each make a row of the references.
// The dialog is closed by its frame's close button; Ctrl+S then writes the project file, Save As writes it into
// another folder, and that copy is opened again with --open in a new process.
//   kalto-geo-reference-road <work folder> <screenshot folder> [--reopen]
#include "Base/Threads/RLock.h"
#include "KALTO/Commands/GeoReferenceDialog.h"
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
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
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
    return g_work + "/Plan.png";
}

std::string ProjectMarker()
{
    return g_work + "/project-path.txt";
}

/// The graphics window of a dialog's view: the exposed 3D window that stands within the named container.
QWindow* SideWindow(QWidget* dialog, char const* container_name)
{
    auto* const container = dialog->findChild<QWidget*>(container_name);
    Check(container != nullptr, std::string("the dialog has no ") + container_name);
    QRect const area(container->mapToGlobal(QPoint(0, 0)), container->size());
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->isExposed() && std::strcmp(window->metaObject()->className(), "KALTO::QTGraphicsWindow") == 0 &&
            area.contains(window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2))))
            return window;
    return nullptr;
}

/// What the screen shows of the window.
QImage ScreenOf(QWindow* window)
{
    if (window == nullptr)
        return {};
    QScreen* const screen = window->screen();
    QImage const whole = screen->grabWindow(0).toImage();
    return whole.copy(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

/// Saves what the screen shows of the dialog, its frame included.
void ShotOfDialog(QWidget* dialog, char const* name)
{
    QImage const whole = dialog->screen()->grabWindow(0).toImage();
    QString const path = QString::fromStdString(ShotFolder() + "/" + name);
    Check(whole.copy(dialog->frameGeometry()).save(path, "PNG"), "could not save " + path.toStdString());
}

/// Right-clicks the middle of the side's view and chooses the menu entry that starts with the text; gives the
/// texts the menu offered.
QStringList ChooseFromViewMenu(QWindow* view, QString const& entry, char const* shot)
{
    QPoint const middle(view->width() / 2, view->height() / 2);
    // The view finds what stands under the pointer while it moves.
    for (int step = 0; step <= 4; ++step)
    {
        QTest::mouseMove(view, middle + QPoint(4 - 2 * step, 0));
        KALTO::Testing::PumpFor(150);
    }
    KALTO::Testing::PumpFor(600);
    QStringList offered;
    bool chosen = false;
    int ticks_shown = 0;
    QPointer<QTimer> const finder = new QTimer();
    finder->setInterval(100);
    QObject::connect(finder, &QTimer::timeout, finder,
                     [&, finder]()
                     {
                         auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         if (menu == nullptr || !menu->isVisible())
                             return;
                         // Shown for a few ticks: the screen holds its picture.
                         if (++ticks_shown < 4)
                             return;
                         finder->stop();
                         for (QAction* action : menu->actions())
                             if (!action->text().isEmpty())
                                 offered << action->text();
                         ScreenShot(shot);
                         for (QAction* action : menu->actions())
                             if (action->text().startsWith(entry))
                             {
                                 QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                                 chosen = true;
                                 return;
                             }
                         menu->close();
                     });
    finder->start();
    QTest::mousePress(view, Qt::RightButton, {}, middle);
    QTest::mouseRelease(view, Qt::RightButton, {}, middle);
    KALTO::Testing::PumpUntil([&]() { return !finder->isActive(); }, 5000);
    delete finder.data();
    KALTO::Testing::PumpFor(500);
    Check(!offered.isEmpty(), "a right click in the view showed no menu");
    Check(chosen, "the view's menu offers no " + entry.toStdString() + ": " + offered.join(", ").toStdString());
    return offered;
}

KALTO::Vector<3, double> WorldPosition(KALTO::UUID const& id)
{
    KALTO::RLock const guard = Models()->readLock();
    KALTO::Matrix<double, 4, 4> const m = Models()->model(id).getCompleteTransform();
    return KALTO::Vector<3, double>(m[12], m[13], m[14]);
}

std::string Text(KALTO::Vector<3, double> const& point)
{
    char line[96];
    std::snprintf(line, sizeof(line), "%.2f %.2f %.2f", point[0], point[1], point[2]);
    return line;
}

/// The rows the dialog's list of references shows.
int ReferenceRows(QWidget* dialog)
{
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        if (view->isVisible() && view->model() != nullptr && view->model()->columnCount() >= 4)
            return view->model()->rowCount();
    return -1;
}

QWidget* AwaitGeoReference()
{
    QWidget* dialog = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (dialog = ShownWindow("Geo-Reference")) != nullptr; }, 5000),
          "Geo-Reference Object opened no Geo-Reference window");
    // The window manager frames it, the views show their first pictures.
    KALTO::Testing::PumpFor(1500);
    return dialog;
}

/// Waits until the view shows what the measure finds there; gives the measure's last value.
template <class Measured> double AwaitDrawn(QWindow* view, Measured measure, double enough)
{
    double found = 0;
    KALTO::Testing::PumpUntil([&]() { return (found = measure(ScreenOf(view))) > enough; }, 8000);
    return found;
}

double Drawn(QImage const& picture)
{
    return Measure(picture).share;
}

std::filesystem::file_time_type WrittenAt(std::string const& file)
{
    std::error_code error;
    auto const at = std::filesystem::last_write_time(file, error);
    return error ? std::filesystem::file_time_type() : at;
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
    std::string const project = SaveAsProposed();
    Say("saved " + project);

    Check(!ImportFile(PicturePath()).isEmpty(), "the picture import gave no object");
    QWidget* options = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (options = ShownWindow("Placement Options")) != nullptr; }, 5000),
          "the picture import offered no placement");
    QAbstractButton* const geo_reference = ShownButton(options, "Geo-Reference Object");
    Check(geo_reference != nullptr, "the placement options have no Geo-Reference Object");
    QTest::mouseClick(geo_reference, Qt::LeftButton);
    QWidget* const dialog = AwaitGeoReference();
    CheckNoRawKey("Geo-Reference");
    {
        // Sized by its content: whole on the screen, not the whole screen.
        QRect const frame = dialog->frameGeometry();
        QRect const screen = dialog->screen()->availableGeometry();
        char placed[160];
        std::snprintf(placed, sizeof(placed), "the Geo-Reference window stands at %d,%d, %dx%d", frame.x(), frame.y(),
                      frame.width(), frame.height());
        Say(placed);
        Check(screen.contains(frame), std::string(placed) + ", not whole on the screen");
        Check(frame.height() < screen.height() && frame.width() < screen.width(),
              std::string(placed) + ": it takes the whole screen");
    }

    // Dataset A, the picture, on the left; dataset B, the rest of the project, on the right.
    QWindow* const left = SideWindow(dialog, "camera_container_a");
    QWindow* const right = SideWindow(dialog, "camera_container_b");
    Check(left != nullptr && right != nullptr, "the Geo-Reference window shows no two 3D views");
    double const picture = AwaitDrawn(left, CheckerShare, 0.2);
    double const surface = AwaitDrawn(right, Drawn, 0.2);
    ShotOfDialog(dialog, "geo-reference-views.png");
    char line[160];
    std::snprintf(line, sizeof(line),
                  "the left view shows the picture over %.0f %%, the right view the project over %.0f %%",
                  picture * 100, surface * 100);
    Say(line);
    Check(picture > 0.2, "the left view does not show the picture");
    Check(surface > 0.2, "the right view does not show the project");
    Check(CheckerShare(ScreenOf(right)) < 0.05, "the right view shows the picture, not the project");

    // A station marked in each view: one row each in the list of references.
    Check(ReferenceRows(dialog) == 0, "the references list rows before any was added");
    QStringList const first = ChooseFromViewMenu(left, "Add Reference 1", "geo-reference-menu-a.png");
    Say("the left view's menu: " + first.join(", ").toStdString());
    Check(KALTO::Testing::PumpUntil([&]() { return ReferenceRows(dialog) == 1; }, 3000),
          "Add Reference 1 made no row (" + std::to_string(ReferenceRows(dialog)) + ")");
    QStringList const second = ChooseFromViewMenu(right, "Map Reference 1", "geo-reference-menu-b.png");
    Say("the right view's menu: " + second.join(", ").toStdString());
    Check(KALTO::Testing::PumpUntil([&]() { return ReferenceRows(dialog) == 2; }, 3000),
          "Map Reference 1 made no row (" + std::to_string(ReferenceRows(dialog)) + ")");
    // The project's station stands where the click met the surface: the middle of the view, the surface's middle.
    KALTO::GeoReferenceDialog* const shared = KALTO::GeoReferenceDialog::SharedDialog();
    Check(shared != nullptr && shared->referencePairs().size() == 1, "the two references make no one pair");
    KALTO::Vector<3, double> const mapped = WorldPosition(shared->referencePairs()[0].second);
    Say("Map Reference 1 stands at " + Text(mapped));
    Check((mapped - KALTO::Vector<3, double>(45, 45, 101.5)).length() < 3.0,
          "Map Reference 1 does not stand where the click met the surface: " + Text(mapped));
    KALTO::Testing::PumpFor(800);
    ShotOfDialog(dialog, "geo-reference-rows.png");
    CheckNoRawKey("Geo-Reference with references");

    // Closed by its frame's close button, as the window manager asks.
    QCloseEvent close;
    QApplication::sendEvent(dialog->windowHandle(), &close);
    Check(KALTO::Testing::PumpUntil([&]() { return !dialog->isVisible(); }, 3000),
          "the close button leaves the Geo-Reference window open");
    KALTO::Testing::PumpFor(500);

    // The project is saved where it is.
    Check(Models()->hasBeenModified(), "the import left the project unmodified");
    auto const before = WrittenAt(project);
    CtrlS();
    bool const saved =
        KALTO::Testing::PumpUntil([&]() { return !Models()->hasBeenModified() && WrittenAt(project) != before; }, 8000);
    ScreenShot("geo-reference-saved.png");
    if (QMessageBox* box = ShownBox())
        Fail("the save asked: " + box->text().toStdString());
    Check(saved, "Ctrl+S after the Geo-Reference window did not write " + project);
    Models()->projectFileManager()->waitForWriters();

    // Save As into another folder writes the project there too.
    std::string const copies = g_work + "/Copies";
    std::filesystem::create_directories(copies);
    ClickRibbon("Save As");
    KALTO::FileChooserDialog* const chooser = Windows()->fileChooser();
    Check(KALTO::Testing::PumpUntil([chooser]() { return chooser->isVisible(); }, 5000), "Save As showed no chooser");
    Check(KALTO::Testing::ChooseInChooser(chooser, QString::fromStdString(copies + "/Site")),
          "the Save As chooser has no name field");
    std::string copy;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            std::error_code error;
            // The project folder is copied first and its file renamed after: only the chosen name counts.
            for (auto const& entry : std::filesystem::recursive_directory_iterator(copies, error))
                if (entry.path().filename() == "Site.kto")
                    copy = entry.path().string();
            return !copy.empty() || ShownBox() != nullptr;
        },
        8000);
    if (QMessageBox* box = ShownBox())
        Fail("Save As asked: " + box->text().toStdString());
    Check(!copy.empty(), "Save As wrote no project file under " + copies);
    Models()->projectFileManager()->waitForWriters();
    Say("saved as " + copy);

    // The picture imported once more and geo-referenced from Placement Options again, a reference marked, and
    // one click on Cancel closes the window with the references gone.
    Check(!ImportFile(PicturePath()).isEmpty(), "the second picture import gave no object");
    QWidget* options_again = nullptr;
    Check(KALTO::Testing::PumpUntil([&]() { return (options_again = ShownWindow("Placement Options")) != nullptr; },
                                    5000),
          "the second picture import offered no placement");
    QAbstractButton* const geo_reference_again = ShownButton(options_again, "Geo-Reference Object");
    Check(geo_reference_again != nullptr, "the placement options have no Geo-Reference Object");
    QTest::mouseClick(geo_reference_again, Qt::LeftButton);
    QWidget* const again = AwaitGeoReference();
    QWindow* const left_again = SideWindow(again, "camera_container_a");
    Check(left_again != nullptr, "the Geo-Reference window opened again shows no picture view");
    Check(AwaitDrawn(left_again, CheckerShare, 0.2) > 0.2, "the window opened again does not show the picture");
    // The window closed by its frame kept its references: the next number is offered.
    int const rows_before = ReferenceRows(again);
    (void)ChooseFromViewMenu(left_again, "Add Reference", "geo-reference-again-menu.png");
    Check(KALTO::Testing::PumpUntil([&]() { return ReferenceRows(again) == rows_before + 1; }, 3000),
          "Add Reference made no row in the window opened again");
    KALTO::UUID const pair_scene = shared->pairSceneID(0);
    QAbstractButton* const cancel = ShownButton(again, "Cancel");
    Check(cancel != nullptr, "the Geo-Reference window has no Cancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
    bool const closed = KALTO::Testing::PumpUntil([&]() { return !again->isVisible(); }, 3000);
    ScreenShot("geo-reference-cancelled.png");
    Check(closed, "one click on Cancel leaves the Geo-Reference window open");
    Check(!Models()->hasModelID(pair_scene), "Cancel left the picture's reference in the project");
    {
        std::ofstream marker(ProjectMarker(), std::ios::binary);
        marker << copy << "\n";
        marker.close();
        Check(marker.good(), "could not write " + ProjectMarker());
    }
    Pass();
}

void DriveReopened()
{
    Check(KALTO::Testing::PumpUntil([]() { return Models()->activeProject() != KALTO::UUID(); }, 8000),
          "--open read nothing");
    KALTO::Testing::PumpFor(1500);
    CloseOtherWindows();
    QModelIndex row;
    FindTreeRow("Terrain", &row);
    FindTreeRow("Plan", &row);
    ScreenShot("geo-reference-reopened.png");
    Check(!Models()->hasBeenModified(), "the project reads as changed as soon as it opens");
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
    return RunThenReopen(
        argc, argv, "geo-reference", DriveFirst, "geo-reference-reopened",
        []() { return OpenSavedProject(ProjectMarker()); }, DriveReopened);
}
