#pragma once

// What every road program shares: a road is the built program's own start-up (with its modules) in this
// process, on a real X server, driven through its windows with QTest clicks and keys as a user drives it.
// A road program's drive function runs once the main window exists; it ends with Pass(), or a Check or Fail
// ends the process at once with a line saying what went wrong (status 1).

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QAction;
class QAbstractItemView;
class QImage;
class QLineEdit;
class QMenu;
class QMessageBox;
class QModelIndex;
class QWidget;
class QWindow;

namespace KALTO
{
class Button;
class QTModelManager;
class QTWindowManager;
} // namespace KALTO

namespace KALTO::Replay
{
// ---- Outcome -------------------------------------------------------------------------------------------------

/// The prefix of every line the road prints ("<name>: passed", "<name>: <why it failed>").
[[nodiscard]] std::string const& RoadName();
/// Prints why and ends the process with status 1.
[[noreturn]] void Fail(std::string const& why);
/// Fails with why unless the condition holds.
void Check(bool condition, std::string const& why);
/// Prints "<name>: passed" and ends the process with status 0.
[[noreturn]] void Pass();
/// Prints "<name>: passed" (once) and lets the program end its own way: RunRoad then gives its status.
void MarkPassed();
/// Prints "<name>: <text>" (a figure the road measured, a file it saved).
void Say(std::string const& text);

// ---- Files a road imports -------------------------------------------------------------------------------------

/// A LandXML surface "Terrain": a TIN of 10 × 10 points on a 90 m square at easting and northing 0 to 90, its
/// heights running from 99.5 (south-west) to 103.5 (north-east).
void WriteSlopedTerrain(std::string const& path);
/// A PNG picture of 256 × 256 pixels: a red and yellow checker of 8 × 8 squares.
void WriteCheckerPicture(std::string const& path);
/// The share of the picture's pixels in the checker's red or yellow.
[[nodiscard]] double CheckerShare(QImage const& picture);

// ---- The program -----------------------------------------------------------------------------------------------

[[nodiscard]] QTWindowManager* Windows();
[[nodiscard]] QTModelManager* Models();
[[nodiscard]] QWidget* Main();

/// Runs the program's start-up with argv[0] and the program arguments, calling drive on the user-interface
/// thread once the main window shows. Gives the status the program ended with once the road passed; a road that
/// returns from drive or ends the program without passing fails.
int RunRoad(char const* name, char* argv0, QStringList const& program_arguments, std::function<void()> drive);
/// A road in two runs of the program, as a user closes it and starts it again: the first (RunRoad with no program
/// arguments) in a process of its own; once it passed, this road program starts anew with "--reopen" after its two
/// folders (argv[1] and argv[2]) and runs the second with the program arguments that reopened gives (read then).
/// Call it from main with argc and argv as given; gives the status to end with.
int RunThenReopen(int argc, char** argv, char const* name, std::function<void()> first, char const* reopened_name,
                  std::function<QStringList()> const& reopened, std::function<void()> second);
/// The program arguments that open the project file named on the first line of the marker file the first run
/// wrote ("--open" and that path).
[[nodiscard]] QStringList OpenSavedProject(std::string const& marker);

// ---- What a person reads -----------------------------------------------------------------------------------

/// The texts a person reads in the shown windows (titles, labels, buttons, fields, tabs, lists and trees), each
/// after the class and object name of the widget that shows it.
[[nodiscard]] QStringList ShownTexts();
/// Fails when any shown text holds a translation key ("{some_key}").
void CheckNoRawKey(char const* step);
/// Saves the widget's picture as the file of that name in the screenshot folder.
void Shot(QWidget* widget, char const* name);
/// Saves the screen's picture of the main window (what the X server shows, the 3D views included).
void ScreenShot(char const* name);
/// The folder road programs keep their pictures in (set by RunRoad's caller through SetShotFolder).
void SetShotFolder(std::string folder);
[[nodiscard]] std::string const& ShotFolder();

// ---- Finding and using controls --------------------------------------------------------------------------------

/// The shown message box, or null.
[[nodiscard]] QMessageBox* ShownBox();
/// The main window's shown ribbon button with that title (without its "&"), or null.
[[nodiscard]] KALTO::Button* RibbonButton(char const* title);
/// Clicks the ribbon button of that title; fails when there is none.
void ClickRibbon(char const* title);
/// Clicks the ribbon's page tab of that title (the topmost tab of that title: a dock below may have one too);
/// fails when there is none.
void ClickRibbonTab(QString const& title);
/// Presses and lets go of the key where the keyboard's keys go now: the window that has the focus.
void PressKey(Qt::Key key);
/// The shown button of that text (without its "&") in the window, or null.
[[nodiscard]] QAbstractButton* ShownButton(QWidget* window, QString const& text);
/// The first shown top-level window other than the main one whose title starts with the text, or null.
[[nodiscard]] QWidget* ShownWindow(QString const& title_start);
/// The menu's entry of that text (without its "&"), or null.
[[nodiscard]] QAction* MenuEntry(QMenu* menu, QString const& text);
/// Runs the action on the next pop-up menu that shows (while its own event loop runs).
void OnNextMenu(std::function<void(QMenu*)> action);
/// Chooses the entry of that layout ("2-Panel", "4-Panel", …) from the layout button's menu; waits until the
/// camera pane shows that many views.
void ChooseLayout(char const* entry, std::size_t views);
/// Types the text into the field as a user does (all of it replaced) and leaves it with Tab.
void TypeInto(QLineEdit* field, QString const& text);
/// The import dock's confirm button once it waits for the user and is enabled; null while there is none.
[[nodiscard]] QAbstractButton* ShownConfirm();
/// Ctrl+S as fingers type it: Ctrl let go first.
void CtrlS();
/// Closes every shown window other than the main one and message boxes, as their close buttons do.
void CloseOtherWindows();
/// New on the ribbon: waits for the project and closes the new project's properties.
void NewProject();
/// Import on the ribbon with the file typed into the chooser (the import dock confirmed when it asks): gives the
/// ids the import added; fails when it added nothing or a box asked something.
KALTO::Buffer<KALTO::UUID> ImportFile(std::string const& path);
/// Ctrl+S on a project never saved: the Save As chooser taken as it proposes; waits for the save and gives the
/// project file's path.
std::string SaveAsProposed();

// ---- Files a road reads ---------------------------------------------------------------------------------------

/// Writes a LandXML TIN surface of that name: n × n points, point(row, column) giving easting, northing and height,
/// each square of four neighbours in two faces.
void WriteTinGrid(std::string const& path, char const* name, int n,
                  std::function<void(int row, int column, double point[3])> const& point);

// ---- The scene tree --------------------------------------------------------------------------------------------

/// The main window's shown item view that lists a row of that name, with the row (when row is not null); fails
/// within the time.
QAbstractItemView* FindTreeRow(QString const& name, QModelIndex* row, int milliseconds = 5000);
/// Clicks the named row of the scene tree; gives the tree.
QAbstractItemView* ClickTreeRow(QString const& name);
/// Clicks the named row of the scene tree and the Zoom To of the panel that opens under it.
void ZoomTo(QString const& name);

// ---- The 3D view -----------------------------------------------------------------------------------------------

/// The 3D view's area in global coordinates: the largest shown native window the camera pane holds.
[[nodiscard]] QRect ViewArea();
/// The 3D view's own window (its renderer draws into it), or null.
[[nodiscard]] QWindow* ViewWindow();
/// What the screen shows of the 3D view.
[[nodiscard]] QImage GrabView();
/// What the screen shows of the area (global coordinates) of the main window.
[[nodiscard]] QImage GrabArea(QRect const& area);

/// A shown 3D view of the camera pane: its area on screen, its title and its own window (null while none shows).
struct ShownView
{
    QRect area;
    QString title;
    QWindow* window = nullptr;
};
/// Every shown 3D view of the camera pane.
[[nodiscard]] std::vector<ShownView> ShownViews();

struct Coverage
{
    double share = 0;    // of the view's pixels that differ from its background
    int shade_range = 0; // between the 5th and 95th percentile of those pixels' lightness
};

/// How much of the picture differs from its background (its most common colour) by more than 30 in a channel.
[[nodiscard]] Coverage Measure(QImage const& picture);
/// Clicks (press and release, no move between) at the point of the 3D view's window.
void ClickInView(QPoint const& at, Qt::MouseButton button = Qt::LeftButton);
/// Turns the wheel over the middle of the 3D view by the notches (forward brings the camera closer).
void TurnWheel(int notches);
} // namespace KALTO::Replay
