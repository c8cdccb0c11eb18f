// The program's windows as a new user opens them, on a real X server under a window manager: every window opens
// whole on the screen (its frame and title bar included) at a size where its texts and columns are whole, and
// closes by its frame's close button; message boxes take Return and their close button; the Log view and the
// project's text logs read in words; the ribbon keeps its groups in place after tablet mode.
//   kalto-windows-whole <work folder> <screenshot folder> [dialogs]       (under road-xvfb.sh)
// New, Settings and each of its pages, the camera's settings from the 3D view's right-click menu (its rows
// labelled, its dials drawn), the Layers window and its Add Layer, a small LandXML surface imported, Save, the
// Model dock's Gridlines, Smooth, Export (twice, with its "File Saved" box) and Geo-Reference, the surface's
// material (opened twice, then its Diffuse channel given a picture from its chooser, laid planar), the Measure
// dock after Distance and Annotation, the Log, tablet
// mode and back, and Add Workflow with each of its tabs and the Run action's editor of the new workflow. With
// "dialogs" only Settings, the camera's settings, the surface imported, the Model dock's Gridlines, Smooth, Export
// (once), Geo-Reference, the material and the Measure dock, and Add Workflow, their pictures named with the screen's
// width. Where a window stands is read from the X server too (the program's own idea of it may be only what it asked
// for). Each window's picture of the screen goes to the screenshot folder; the road ends with every window that was not
// whole listed.
#include "Base/Files/File.h"
#include "KALTO/Commands/MeasurementCommandsWidget.h"
#include "KALTO/Editors/CameraEditor.h"
#include "KALTO/Editors/MaterialWidget.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Properties/PropertiesButton.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Inputs/QCustomDial.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Inputs/SunDial.h"
#include "Outside/Widgets/Logs/LogManagerDialog.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"
#include "Outside/Widgets/tests/WidgetsTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace KALTO::Replay;

namespace
{
std::string g_work;
/// The project file the road saved.
std::string g_project_file;
std::vector<std::string> g_faults;
/// Only the dialogs (Settings and its pages, the camera's settings, Add Workflow), their pictures named apart.
bool g_dialogs_only = false;

void Fault(std::string const& what)
{
    Say("FAULT " + what);
    g_faults.push_back(what);
}

/// A small terrain: four triangles around a raised middle, as a LandXML surface.
void WriteTerrain(std::string const& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\">\n"
           "<Surfaces>\n<Surface name=\"Terrain\">\n<Definition surfType=\"TIN\">\n<Pnts>\n"
           "<P id=\"1\">4300000 500000 100</P>\n<P id=\"2\">4300000 500040 101</P>\n"
           "<P id=\"3\">4300040 500040 102</P>\n<P id=\"4\">4300040 500000 101</P>\n"
           "<P id=\"5\">4300020 500020 108</P>\n"
           "</Pnts>\n<Faces>\n<F>1 2 5</F>\n<F>2 3 5</F>\n<F>3 4 5</F>\n<F>4 1 5</F>\n"
           "</Faces>\n</Definition>\n</Surface>\n</Surfaces>\n</LandXML>\n";
    Check(out.good(), "could not write " + path);
}

/// The picture of the whole screen, as a person sees it (window frames included).
void ScreenPicture(char const* name)
{
    QDir().mkpath(QString::fromStdString(ShotFolder()));
    QImage const picture = Main()->screen()->grabWindow(0).toImage();
    QSize const screen = Main()->screen()->size();
    std::string const file = ShotFolder() + "/" + name;
    std::string const sized =
        g_dialogs_only ? file.substr(0, file.size() - 4) + "-" + std::to_string(screen.width()) + ".png" : file;
    Check(!picture.isNull() && picture.save(QString::fromStdString(sized)), std::string("no screenshot ") + name);
}

/// The main window's shown button whose English title is the text (icon-only buttons included), or null.
KALTO::Button* PanelButton(QWidget* root, char const* title)
{
    for (auto* button : root->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->title().englishTranslation() == KALTO::String(title))
            return button;
    return nullptr;
}

/// Clicks the main window's shown button of that text that opens no menu of its own (a chooser may share its
/// text); fails when there is none.
void ClickButton(char const* text)
{
    for (auto* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->menu() == nullptr && button->text().remove('&') == QLatin1String(text))
        {
            QApplication::setActiveWindow(Main());
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    Fail(std::string("no button ") + text);
}

/// Waits for a new shown top-level window (not among the ones before), other than message boxes and pop-ups.
QWidget* AwaitNewWindow(std::vector<QWidget*> const& before, char const* step, int milliseconds = 5000)
{
    QWidget* found = nullptr;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != Main() && top->windowType() != Qt::ToolTip &&
                    top->windowType() != Qt::Popup && std::find(before.begin(), before.end(), top) == before.end())
                    found = top;
            return found != nullptr;
        },
        milliseconds);
    Check(found != nullptr, std::string(step) + " showed no window");
    return found;
}

std::vector<QWidget*> ShownWindows()
{
    std::vector<QWidget*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            shown.push_back(top);
    return shown;
}

bool InFileChooser(QWidget const* widget)
{
    for (QWidget const* up = widget; up != nullptr; up = up->parentWidget())
        if (qobject_cast<QFileDialog const*>(up) != nullptr)
            return true;
    return false;
}

/// Where the X server has the window's inside, in the screen's coordinates (as xwininfo reads it), or an
/// invalid rectangle when it cannot be read: the program's own idea of its place may be only what it asked for.
QRect ServerGeometry(QWidget const* window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return {};
    QString const text = QString::fromLocal8Bit(info.readAllStandardOutput());
    auto const value = [&text](char const* label)
    {
        QRegularExpressionMatch const match =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)")).match(text);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")};
}

/// Checks that the window stands whole on the screen, frame and title bar included, and that what it shows is
/// whole: no text cut short, no column or page that needs a sideways scroll.
void CheckWhole(QWidget* window, char const* step)
{
    // The window manager frames the window a moment after it shows (later on a loaded machine).
    KALTO::Testing::PumpUntil(
        [window]() { return window->windowHandle() != nullptr && !window->windowHandle()->frameMargins().isNull(); },
        8000);
    KALTO::Testing::PumpFor(300);
    QRect const screen = window->screen()->availableGeometry();
    QRect const frame = window->frameGeometry();
    char where[160];
    std::snprintf(where, sizeof(where), "%d,%d %dx%d (frame %d,%d %dx%d) on %dx%d", window->x(), window->y(),
                  window->width(), window->height(), frame.x(), frame.y(), frame.width(), frame.height(),
                  screen.width(), screen.height());
    Say(std::string(step) + " \"" + window->windowTitle().toStdString() + "\" at " + where);
    if (!screen.contains(frame))
        Fault(std::string(step) + ": the window leaves the screen: " + where);
    // Where the window really stands, its frame around it.
    if (QRect const inside = ServerGeometry(window); !inside.isValid() || window->windowHandle() == nullptr)
        Fault(std::string(step) + ": the X server tells nothing of the window");
    else
    {
        QRect const real = inside.marginsAdded(window->windowHandle()->frameMargins());
        std::string const told = std::to_string(real.x()) + "," + std::to_string(real.y()) + " " +
                                 std::to_string(real.width()) + "x" + std::to_string(real.height());
        Say(std::string(step) + ": its frame as the X server has it: " + told);
        if (!screen.contains(real))
            Fault(std::string(step) + ": the window leaves the screen as the X server has it: " + told);
    }
    if (window->windowHandle() == nullptr || window->windowHandle()->frameMargins().top() <= 0)
        Fault(std::string(step) + ": the window has no title bar");
    else
    {
        // The title bar shows the title whole beside the window's icon and the frame's three buttons, each
        // about as wide as the bar is high (the window manager draws the title in bold).
        QString title = window->windowTitle();
        title.remove(QLatin1String("[*]"));
        QFont bold = window->font();
        bold.setBold(true);
        int const bar = window->windowHandle()->frameMargins().top();
        if (!title.isEmpty() && window->width() < QFontMetrics(bold).horizontalAdvance(title) + 4 * bar)
            Fault(std::string(step) + ": the title \"" + title.toStdString() + "\" is cut in its title bar");
    }
    for (QScrollBar* bar : window->findChildren<QScrollBar*>())
        // A file chooser's list may scroll sideways for a long name, as any file chooser does.
        if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(window) && bar->maximum() > 0 &&
            !InFileChooser(bar))
        {
            Fault(std::string(step) + ": a part scrolls sideways (" +
                  bar->parentWidget()->parentWidget()->metaObject()->className() + " " +
                  bar->parentWidget()->parentWidget()->objectName().toStdString() + ")");
        }
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && !label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull() &&
            label->width() + 2 < label->minimumSizeHint().width())
            Fault(std::string(step) + ": the text \"" + label->text().toStdString() + "\" is cut");
    // A word-wrapped text is cut when it gets less height than its lines need at its width.
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && label->wordWrap() && !label->text().isEmpty() &&
            label->height() + 2 < label->heightForWidth(label->width()))
            Fault(std::string(step) + ": the wrapped text \"" + label->text().left(60).toStdString() + "\" is cut");
    // A field whose text is longer than it (a path) shows the text's start while nobody types in it.
    for (auto* field : window->findChildren<KALTO::QCustomLineEdit*>())
        if (field->isVisibleTo(window) && !field->hasFocus() && field->cursorPosition() != 0 &&
            field->fontMetrics().horizontalAdvance(field->text()) > field->width() - 8)
            Fault(std::string(step) + ": the field of \"" + field->text().toStdString() + "\" shows its end only");
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
    {
        auto* const table = qobject_cast<QTableView*>(view);
        if (table == nullptr || !view->isVisibleTo(window) || table->horizontalHeader()->isHidden())
            continue;
        if (table->horizontalHeader()->length() > view->viewport()->width() + 2)
            Fault(std::string(step) + ": the columns of a table are cut");
        QHeaderView const* const header = table->horizontalHeader();
        for (int column = 0; column < header->count(); ++column)
        {
            QString const title = table->model()->headerData(column, Qt::Horizontal).toString();
            if (!header->isSectionHidden(column) &&
                header->sectionSize(column) < header->fontMetrics().horizontalAdvance(title))
                Fault(std::string(step) + ": the column title \"" + title.toStdString() + "\" is cut");
        }
    }
}

/// Closes the window by its frame's close button (the window manager asks it to close).
void CloseByFrame(QWidget* window)
{
    QPointer<QWidget> const shown(window);
    QCloseEvent close;
    QApplication::sendEvent(window->windowHandle(), &close);
    // A loaded machine may take a moment to hide it; a window that stays is the caller's to tell.
    KALTO::Testing::PumpUntil([&shown]() { return shown.isNull() || !shown->isVisible(); }, 3000);
    KALTO::Testing::PumpFor(100);
}

/// The file name a page's title gives its picture ("Mouse Controls" -> "mouse-controls").
std::string PictureName(QString const& title)
{
    QString name = title.toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return name.toStdString();
}

/// Settings, and each of its pages chosen by a click on its tab: the window and every page whole.
void Settings()
{
    std::vector<QWidget*> const before = ShownWindows();
    ClickButton("Settings");
    QWidget* const window = AwaitNewWindow(before, "Settings");
    CheckWhole(window, "Settings");
    ScreenPicture("windows-settings.png");
    // The pages' titles stand in a list beside them (or as tabs).
    QTabBar* tabs = nullptr;
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        if (bar->isVisible() && bar->count() > 1)
            tabs = bar;
    QListWidget* list = nullptr;
    for (QListWidget* titles : window->findChildren<QListWidget*>())
        if (titles->isVisible() && titles->count() > 1)
            list = titles;
    Check(tabs != nullptr || list != nullptr, "Settings shows no titles of its pages");
    int const pages = tabs != nullptr ? tabs->count() : list->count();
    for (int page = 0; page < pages; ++page)
    {
        QString const title = tabs != nullptr ? tabs->tabText(page) : list->item(page)->text();
        if (tabs != nullptr)
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        else
        {
            list->scrollToItem(list->item(page));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(page)).center());
        }
        KALTO::Testing::PumpFor(300);
        Check((tabs != nullptr ? tabs->currentIndex() : list->currentRow()) == page,
              "a click on the title " + title.toStdString() + " shows another page");
        CheckWhole(window, ("Settings page " + title.toStdString()).c_str());
        CheckNoRawKey("Settings");
        ScreenPicture(("windows-settings-" + PictureName(title) + ".png").c_str());
    }
    CloseByFrame(window);
}

void Layers()
{
    KALTO::Button* const list = PanelButton(Main(), "List");
    Check(list != nullptr, "the ribbon's Current Layer group has no List");
    std::vector<QWidget*> before = ShownWindows();
    QTest::mouseClick(list, Qt::LeftButton);
    QWidget* const layers = AwaitNewWindow(before, "the layer List");
    CheckWhole(layers, "Layers");
    ScreenPicture("windows-layers.png");
    KALTO::Button* const add = PanelButton(layers, "Add Layer");
    Check(add != nullptr, "the Layers window has no Add Layer");
    before = ShownWindows();
    QTest::mouseClick(add, Qt::LeftButton);
    KALTO::Testing::PumpFor(800);
    // The new row's name is open for typing: the user names the layer.
    if (QWidget* const editor = QApplication::focusWidget())
    {
        Say(std::string("typing into ") + editor->metaObject()->className());
        QTest::keyClicks(editor, "Survey");
        QTest::keyClick(editor, Qt::Key_Return);
    }
    KALTO::Testing::PumpFor(1500);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            Say("shown: " + top->windowTitle().toStdString() + " " + top->metaObject()->className() + " " +
                std::to_string(top->x()) + "," + std::to_string(top->y()) + " " + std::to_string(top->width()) + "x" +
                std::to_string(top->height()));
    ScreenPicture("windows-layer-added.png");
    CloseByFrame(layers);
}

/// Imports the small terrain through Import and the chooser, confirming the import dock when it asks.
void ImportTerrain()
{
    std::string const path = g_work + "/terrain.xml";
    WriteTerrain(path);
    bool added = false;
    QObject::connect(Windows(), &KALTO::WindowManager::userDataAdded, Windows(),
                     [&added](KALTO::Buffer<KALTO::UUID>) { added = true; });
    ClickButton("Import");
    Check(KALTO::Testing::ChooseInChooser(Windows()->fileChooser(), QString::fromStdString(path)),
          "Import showed no chooser with a name field");
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  if (QAbstractButton* confirm = ShownConfirm())
                      QTest::mouseClick(confirm, Qt::LeftButton);
                  return added || ShownBox() != nullptr;
              },
              15000),
          "the import added nothing");
    if (QMessageBox* box = ShownBox())
        Fail("the import asked: " + box->text().toStdString());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    ScreenPicture("windows-imported.png");
}

/// Opens one of the Model dock's windows by its button, checks it is whole and closes it by its frame.
/// Selects the surface in the scene tree: its file's row clicked, opened with Right and the surface below it
/// taken with Down, as keys do it.
void SelectSurface()
{
    QAbstractItemView* const tree = ClickTreeRow("terrain");
    QTest::keyClick(tree, Qt::Key_Right);
    QTest::keyClick(tree, Qt::Key_Down);
    KALTO::Testing::PumpFor(300);
    Check(tree->currentIndex().data().toString() == "Terrain",
          "the row below the file is " + tree->currentIndex().data().toString().toStdString());
}

QWidget* ModelDockWindow(char const* button_title, char const* shot, bool close = true)
{
    SelectSurface();
    KALTO::Button* button = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  button = PanelButton(Main(), button_title);
                  return button != nullptr && button->width() > 4;
              },
              3000),
          std::string("the Model dock offers no ") + button_title);
    std::vector<QWidget*> const before = ShownWindows();
    QApplication::setActiveWindow(Main());
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* const window = AwaitNewWindow(before, button_title);
    CheckWhole(window, button_title);
    CheckNoRawKey(button_title);
    ScreenPicture(shot);
    if (close)
    {
        CloseByFrame(window);
        if (window->isVisible())
            Fault(std::string(button_title) + ": its close button leaves it open");
    }
    return window;
}

/// The Model dock's Geo-Reference: its reference table titles each of its columns, its buttons' "Delete".
void GeoReferenceWindow()
{
    QWidget* const window = ModelDockWindow("Geo-Reference", "windows-geo-reference.png", false);
    QTableView* references = nullptr;
    for (QTableView* table : window->findChildren<QTableView*>())
        if (table->isVisible() && !table->horizontalHeader()->isHidden())
            references = table;
    Check(references != nullptr, "Geo-Reference shows no reference table");
    int const last = references->horizontalHeader()->count() - 1;
    QString const title = references->model()->headerData(last, Qt::Horizontal).toString();
    Say("Geo-Reference: its last column is titled \"" + title.toStdString() + "\"");
    if (title != QLatin1String("Delete"))
        Fault("Geo-Reference: the reference table's last column is titled \"" + title.toStdString() + "\"");
    CloseByFrame(window);
    if (window->isVisible())
        Fault("Geo-Reference: its close button leaves it open");
}

/// Brings the ribbon's page of that title to the front by a click on its tab.
void ShowRibbonPage(char const* title)
{
    for (QTabBar* tabs : Main()->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isVisible() && tabs->tabText(i).remove(QLatin1Char('&')) == QLatin1String(title))
            {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                KALTO::Testing::PumpFor(300);
                return;
            }
    Fail(std::string("the ribbon has no page ") + title);
}

/// The ribbon's Measure page, then each of its tools: the Measure dock beside the view opens as wide as its open
/// page needs (nothing on it scrolls sideways) and leaves the view half of its room at the least. A page opened
/// later in the dock (Annotation opens the measurement options) widens it within that half: on a screen of
/// 1600 px across that is enough, on a smaller one it is told of, not checked.
void MeasureDock()
{
    CloseOtherWindows();
    ShowRibbonPage("Measure");
    KALTO::Testing::PumpFor(500);
    for (char const* tool : {"Distance", "Annotation"})
    {
        KALTO::Button* button = nullptr;
        KALTO::Testing::PumpUntil([&]() { return (button = PanelButton(Main(), tool)) != nullptr; }, 3000);
        Check(button != nullptr, std::string("the Measure page has no ") + tool);
        QWidget const* const view = Windows()->largestCameraView(true);
        int const before = view != nullptr ? view->width() : 0;
        QApplication::setActiveWindow(Main());
        QTest::mouseClick(button, Qt::LeftButton);
        KALTO::DockWidget<KALTO::MeasurementCommandsWidget>* const dock = Windows()->measureEditor();
        Check(dock != nullptr && KALTO::Testing::PumpUntil([dock]() { return dock->isDockVisible(); }, 5000),
              std::string(tool) + " showed no Measure dock");
        KALTO::Testing::PumpFor(800);
        std::string const step = std::string("the Measure dock after ") + tool;
        Say(step + " is " + std::to_string(dock->width()) + " px wide, the view " +
            std::to_string(view != nullptr ? view->width() : 0) + " px (before " + std::to_string(before) + ")");
        bool const checked = tool == std::string("Distance") || Main()->screen()->availableGeometry().width() >= 1600;
        for (QScrollBar* bar : dock->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(dock) && bar->maximum() > 0)
            {
                std::string const what =
                    step + ": a part scrolls sideways by " + std::to_string(bar->maximum()) + " px";
                if (checked)
                    Fault(what);
                else
                    Say(what);
            }
        for (QLabel* label : dock->findChildren<QLabel*>())
            if (checked && label->isVisibleTo(dock) && !label->wordWrap() && !label->text().isEmpty() &&
                label->pixmap().isNull() && label->width() + 2 < label->minimumSizeHint().width())
                Fault(step + ": the text \"" + label->text().toStdString() + "\" is cut");
        if (view != nullptr && view->width() < before / 2 - 10)
            Fault(step + ": the view is left " + std::to_string(view->width()) + " px of " + std::to_string(before));
        ScreenPicture(tool == std::string("Distance") ? "windows-measure-distance.png"
                                                      : "windows-measure-annotation.png");
        CheckNoRawKey(step.c_str());
        // The tool off again.
        QTest::mouseClick(button, Qt::LeftButton);
        KALTO::Testing::PumpFor(300);
    }
    // Annotation waits for a click that places its text: Escape gives it up.
    QApplication::setActiveWindow(Main());
    QTest::keyClick(Main(), Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    ShowRibbonPage("Home");
}

/// Chooses the entry of the combo box as a hand does: its list opened by a click, the entry's row clicked.
void ChooseEntry(QComboBox* combo, QString const& entry)
{
    QApplication::setActiveWindow(combo->window());
    // The pointer comes over the box from elsewhere first (a box may refill its entries then).
    QTest::mouseMove(combo->window(), QPoint(2, 2));
    KALTO::Testing::PumpFor(300);
    QTest::mouseMove(combo);
    KALTO::Testing::PumpFor(300);
    int const index = combo->findText(entry);
    Check(index >= 0, "the box offers no " + entry.toStdString());
    QAbstractItemView* const list = combo->view();
    QTest::mouseClick(combo, Qt::LeftButton);
    Check(KALTO::Testing::PumpUntil([list]() { return list->isVisible(); }, 1500), "the box's list did not open");
    // The open list takes no click sooner than a double click's time after it opened.
    KALTO::Testing::PumpFor(QApplication::doubleClickInterval() + 300);
    QModelIndex const row = list->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    KALTO::Testing::PumpUntil([list]() { return !list->isVisible(); }, 1500);
    Check(combo->currentText() == entry,
          "the box shows " + combo->currentText().toStdString() + ", not " + entry.toStdString());
}

/// The surface's material window, opened from the Model dock's material section.
QWidget* OpenMaterial(char const* step)
{
    KALTO::PropertiesButton* open = nullptr;
    // The Model dock shows the chosen surface's material a moment after the click in the tree.
    KALTO::Testing::PumpUntil(
        [&open]()
        {
            for (auto* section : Main()->findChildren<KALTO::MaterialWidget*>(QStringLiteral("material_widget")))
                if (section->isVisible())
                    for (auto* button : section->findChildren<KALTO::PropertiesButton*>())
                        if (button->isVisible() && button->isEnabled())
                            open = button;
            return open != nullptr;
        },
        5000);
    Check(open != nullptr, "the Model dock's material has no button to its editor");
    std::vector<QWidget*> const before = ShownWindows();
    QApplication::setActiveWindow(Main());
    QTest::mouseClick(open, Qt::LeftButton);
    QWidget* const window = AwaitNewWindow(before, step, 15000);
    CheckWhole(window, step);
    return window;
}

/// The surface's material from the Model dock: its window whole, closed, and opened again where it stood; whole
/// again once Diffuse shows a picture chosen in its file chooser (the picture's preview and texture settings
/// appear on the page).
void MaterialWithPicture()
{
    std::string const picture = g_work + "/checker.png";
    WriteCheckerPicture(picture);
    ClickTreeRow(QStringLiteral("Terrain"));
    KALTO::Testing::PumpFor(500);
    CloseByFrame(OpenMaterial("Material"));
    KALTO::Testing::PumpFor(300);
    QWidget* const window = OpenMaterial("Material again");
    ScreenPicture("windows-material.png");
    QComboBox* diffuse = nullptr;
    for (auto* box : window->findChildren<QComboBox*>())
        if (diffuse == nullptr && box->isVisible() && box->objectName() == QLatin1String("lighting_mode"))
            diffuse = box;
    Check(diffuse != nullptr, "the Material window shows no Diffuse channel");
    // Its box offers Image once it refills, after a change, when the pointer comes back over it.
    ChooseEntry(diffuse, diffuse->itemText(diffuse->currentIndex() == 0 ? 1 : 0));
    ChooseEntry(diffuse, QStringLiteral("Image"));
    KALTO::FileChooserDialog* chooser = nullptr;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            for (auto* shown : window->findChildren<KALTO::FileChooserDialog*>())
                if (shown->isVisible())
                    chooser = shown;
            return chooser != nullptr;
        },
        5000);
    Check(chooser != nullptr, "Image in the Diffuse channel opened no chooser");
    Check(KALTO::Testing::ChooseInChooser(chooser, QString::fromStdString(picture)),
          "the picture's chooser has no name field");
    QGroupBox* texture = nullptr;
    KALTO::Testing::PumpUntil(
        [&]()
        {
            texture = window->findChild<QGroupBox*>(QStringLiteral("texture_settings_group"));
            return texture != nullptr && texture->isVisible();
        },
        5000);
    Check(texture != nullptr && texture->isVisible(), "the chosen picture shows no texture settings");
    KALTO::Testing::PumpFor(1000);
    CheckWhole(window, "Material with a picture");
    QComboBox* coordinates = nullptr;
    for (auto* box : window->findChildren<QComboBox*>(QStringLiteral("coordinate_mode_dropdown")))
        if (box->isVisible())
            coordinates = box;
    Check(coordinates != nullptr, "the Material window shows no Coordinate Mode for the picture");
    ChooseEntry(coordinates, QStringLiteral("Planar"));
    KALTO::Testing::PumpFor(1000);
    CheckWhole(window, "Material with a picture laid planar");
    CheckNoRawKey("Material with a picture");
    ScreenPicture("windows-material-picture.png");
    CloseByFrame(window);
}

/// The Model dock's Export of the surface: the dialog whole, a name typed and Return; the "File Saved" box that
/// follows is answered by the key (Return), or by its frame's close button when none is given.
void ExportAndAnswer(int key)
{
    static int round = 0;
    ++round;
    QWidget* const dialog =
        ModelDockWindow("Export", round == 1 ? "windows-export.png" : "windows-export-2.png", false);
    auto* const name = dialog->findChild<QLineEdit*>("fileNameEdit");
    Check(name != nullptr, "the Export dialog has no name field");
    std::string const target = g_work + "/export-" + std::to_string(round) + ".xml";
    QApplication::setActiveWindow(dialog);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QString::fromStdString(target));
    QTest::keyClick(name, Qt::Key_Return);
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  if (QAbstractButton* confirm = ShownConfirm())
                      QTest::mouseClick(confirm, Qt::LeftButton);
                  return ShownBox() != nullptr;
              },
              15000),
          "the export told nothing");
    QMessageBox* const box = ShownBox();
    CheckWhole(box, "the export's box");
    ScreenPicture(round == 1 ? "windows-file-saved.png" : "windows-file-saved-2.png");
    Say("the export's box: " + box->windowTitle().toStdString() + ": " + box->text().toStdString());
    // The chosen kind of file adds its own ending.
    bool written = false;
    for (auto const& entry : std::filesystem::directory_iterator(g_work))
        written = written || entry.path().filename().string().rfind("export-" + std::to_string(round) + ".", 0) == 0;
    Check(written, "the export wrote no " + target);
    QPointer<QMessageBox> const guard(box);
    if (key != Qt::Key_unknown)
    {
        // The key goes where the keyboard's focus is, as the X server sends it.
        QWidget* const focus = QApplication::focusWidget();
        Check(focus != nullptr, "no window has the keyboard after the box showed");
        Say(std::string("the keyboard is in ") + focus->window()->windowTitle().toStdString());
        QTest::keyClick(focus, Qt::Key(key));
    }
    else
        CloseByFrame(box);
    KALTO::Testing::PumpFor(500);
    if (!guard.isNull() && guard->isVisible())
        Fault(std::string("the \"") + box->windowTitle().toStdString() + "\" box stays after " +
              (key != Qt::Key_unknown ? "Return" : "its close button"));
    CloseOtherWindows();
}

/// Whether the text holds a translation key ("{some_key}") where words should be.
bool HoldsKey(QString const& text)
{
    static QRegularExpression const key(QStringLiteral("\\{[a-z][a-z0-9_\\[\\]]*\\}"));
    return text.contains(key);
}

/// Looks at the status line: a text it shows is whole. Gives the text, empty when it shows none.
QString StatusTextSeen(std::string const& step, std::vector<QString>& cut)
{
    for (auto* bar : Main()->findChildren<KALTO::QCustomProgressBar*>())
        if (bar->isVisible() && bar->isTextVisible() && !bar->text().trimmed().isEmpty())
        {
            QString const text = bar->text();
            if (bar->width() < bar->fontMetrics().horizontalAdvance(text) &&
                std::find(cut.begin(), cut.end(), text) == cut.end())
            {
                cut.push_back(text);
                Fault(step + ": the status text \"" + text.toStdString() + "\" is cut (" +
                      std::to_string(bar->width()) + " px)");
            }
            return text;
        }
    return {};
}

/// Open with the project changed: the box asking to save the changes is whole; Escape keeps the project.
void SaveChangesBox()
{
    Check(Models()->hasBeenModified(), "the project is not changed: Open would not ask to save it");
    ClickButton("Open");
    Check(KALTO::Testing::ChooseInChooser(Windows()->fileChooser(), QString::fromStdString(g_project_file)),
          "Open showed no chooser with a name field");
    Check(KALTO::Testing::PumpUntil([]() { return ShownBox() != nullptr; }, 8000),
          "Open of a changed project asked nothing");
    QMessageBox* const box = ShownBox();
    CheckWhole(box, "the Save Changes box");
    ScreenPicture("windows-save-changes.png");
    QPointer<QMessageBox> const guard(box);
    QApplication::setActiveWindow(box);
    QTest::keyClick(box, Qt::Key_Escape);
    KALTO::Testing::PumpFor(500);
    if (!guard.isNull() && guard->isVisible())
        Fault("the Save Changes box stays after Escape");
    Check(Models()->hasBeenModified(), "Escape on the Save Changes box gave the project up");
}

/// Saves the project into the work folder (it keeps its text logs in its folder); gives that folder.
std::string SaveProject()
{
    CtrlS();
    KALTO::FileChooserDialog* const chooser = Windows()->fileChooser();
    Check(KALTO::Testing::PumpUntil([chooser]() { return chooser->isVisible(); }, 5000), "Ctrl+S showed no chooser");
    std::string const project = g_work + "/site.kto";
    Check(KALTO::Testing::ChooseInChooser(chooser, QString::fromStdString(project)), "Save As has no name field");
    std::string const file = Models()->projectFileManager()->projectFile().getPath().c_str();
    // The status line tells of the save as it goes: each of its texts whole.
    std::vector<QString> cut;
    QString told;
    auto const look = [&]()
    {
        if (QString const text = StatusTextSeen("the save", cut); !text.isEmpty())
            told = text;
    };
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  look();
                  return std::filesystem::is_regular_file(file) || ShownBox() != nullptr;
              },
              8000),
          "no project file at " + file);
    KALTO::Testing::PumpUntil(
        [&]()
        {
            look();
            return false;
        },
        1000);
    Say("the save: the status line last read \"" + told.toStdString() + "\"");
    if (QMessageBox* box = ShownBox())
        Fail("the save asked: " + box->text().toStdString());
    Models()->projectFileManager()->waitForWriters();
    Say("saved " + file);
    g_project_file = file;
    // The project's folder is the one the program named (the typed ending is no part of its name).
    return std::filesystem::path(file).parent_path().string();
}

/// Reads every log in the Log view and the project's text logs: every line in words, with its values.
void ReadTheLogs(std::string const& project_folder)
{
    std::vector<QWidget*> const before = ShownWindows();
    ClickButton("Log");
    // The Log opens over the main window's whole area.
    AwaitNewWindow(before, "Log");
    KALTO::LogManagerDialog* dialog = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (QWidget* widget : QApplication::allWidgets())
                      if (auto* shown = qobject_cast<KALTO::LogManagerDialog*>(widget); shown && shown->isVisible())
                          dialog = shown;
                  return dialog != nullptr;
              },
              3000),
          "the Log shows no log");
    auto* const logs = dialog->findChild<QComboBox*>();
    Check(logs != nullptr, "the Log has no choice of logs");
    // Each log in turn, chosen with the keys: every line in words.
    bool told = false;
    QApplication::setActiveWindow(dialog->window());
    KALTO::Testing::PumpFor(300);
    logs->setFocus();
    while (logs->currentIndex() > 0)
        QTest::keyClick(logs, Qt::Key_Up);
    for (int shown = 0; shown < logs->count(); ++shown)
    {
        KALTO::Testing::PumpFor(300);
        QString const text = dialog->view()->toPlainText();
        Say("the log " + logs->currentText().toStdString() + " shows " + std::to_string(text.count('\n')) + " lines");
        told = told || text.contains("Successfully Read terrain.xml");
        for (QString const& line : text.split('\n'))
            if (HoldsKey(line))
                Fault("the Log view's " + logs->currentText().toStdString() + " shows a key: " + line.toStdString());
        if (logs->currentText() == "DEFAULT")
            ScreenPicture("windows-log.png");
        QTest::keyClick(logs, Qt::Key_Down);
    }
    Check(told, "no log tells the surface was read");
    CheckNoRawKey("Log");
    CloseOtherWindows();

    // The text logs the project keeps beside it; they are written a moment after the messages.
    KALTO::Testing::PumpFor(1500);
    int files = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(project_folder))
    {
        if (entry.path().extension() != ".txt")
            continue;
        ++files;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (HoldsKey(QString::fromStdString(line)))
                Fault(entry.path().filename().string() + " holds a key: " + line);
    }
    Say(std::to_string(files) + " text logs read");
    Check(files > 0, "the project keeps no text logs");
}

/// Where the ribbon's group of that title stands (its left edge on the screen); -1 when it is not shown.
int GroupPlace(char const* title)
{
    for (QLabel* label : Main()->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QLatin1String(title))
            return label->mapToGlobal(QPoint(0, 0)).x();
    return -1;
}

/// Tablet mode and back with the ribbon's mode button: the Current Layer and Snaps groups stand where they stood.
void TabletAndBack()
{
    int const layers = GroupPlace("Current Layer");
    int const snaps = GroupPlace("Snaps");
    Check(layers >= 0 && snaps >= 0, "the ribbon shows no Current Layer or Snaps group");
    for (auto [title, touch] : {std::pair<char const*, bool>{"Tablet", true}, {"Desktop", false}})
    {
        ClickButton(title);
        Check(KALTO::Testing::PumpUntil([touch = touch]() { return KALTO::WidgetOptions::IsTouchOptimized() == touch; },
                                        3000),
              std::string(title) + " changed no mode");
        KALTO::Testing::PumpFor(1500);
        CloseOtherWindows();
    }
    ScreenPicture("windows-after-tablet.png");
    int const layers_after = GroupPlace("Current Layer");
    int const snaps_after = GroupPlace("Snaps");
    Say("Current Layer at " + std::to_string(layers) + " -> " + std::to_string(layers_after) + ", Snaps at " +
        std::to_string(snaps) + " -> " + std::to_string(snaps_after));
    if ((layers < snaps) != (layers_after < snaps_after))
        Fault("after tablet mode the Current Layer and Snaps groups have swapped places");
}

/// Add Workflow, its Run kind and Insert Run: the Run action's editor opens whole on the screen.
void RunActionEditor()
{
    std::vector<QWidget*> const before = ShownWindows();
    ClickButton("Add Workflow");
    QWidget* const workflow = AwaitNewWindow(before, "Add Workflow");
    CheckWhole(workflow, "Add Workflow");
    CheckNoRawKey("Add Workflow");
    ScreenPicture("windows-workflow.png");
    // Each of its tabs in turn, then back to the first.
    for (QTabBar* tabs : workflow->findChildren<QTabBar*>())
        if (tabs->isVisible() && tabs->count() > 1)
        {
            for (int tab = tabs->count(); tab-- > 0;)
            {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
                KALTO::Testing::PumpFor(300);
                std::string const title = tabs->tabText(tab).toStdString();
                CheckWhole(workflow, ("Add Workflow, its tab " + title).c_str());
                ScreenPicture(("windows-workflow-" + PictureName(tabs->tabText(tab)) + ".png").c_str());
            }
            break;
        }
    QTreeWidget* kinds = nullptr;
    QTreeWidgetItem* run = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  for (QTreeWidget* tree : workflow->findChildren<QTreeWidget*>())
                      if (QList<QTreeWidgetItem*> const found =
                              tree->findItems("Run", Qt::MatchExactly | Qt::MatchRecursive);
                          tree->isVisible() && !found.isEmpty())
                      {
                          kinds = tree;
                          run = found.first();
                      }
                  return kinds != nullptr;
              },
              3000),
          "the workflow lists no Run kind");
    kinds->scrollToItem(run);
    KALTO::Testing::PumpFor(50);
    QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(run).center());
    QAbstractButton* insert = nullptr;
    Check(KALTO::Testing::PumpUntil(
              [&]()
              {
                  insert = ShownButton(workflow, "Insert Run");
                  return insert != nullptr && insert->width() >= insert->sizeHint().width();
              },
              3000),
          "choosing Run offered no Insert Run");
    std::vector<QWidget*> const with_workflow = ShownWindows();
    QTest::mouseClick(insert, Qt::LeftButton);
    QWidget* const editor = AwaitNewWindow(with_workflow, "Insert Run");
    CheckWhole(editor, "Run action");
    CheckNoRawKey("Run action");
    ScreenPicture("windows-run-action.png");
    CloseOtherWindows();
}

/// Whether the widget's own picture shows something drawn: more than its background colour.
bool Drawn(QWidget* widget)
{
    return widget->width() > 8 && widget->height() > 8 && Measure(widget->grab().toImage()).share > 0.05;
}

/// Clicks the entry of that text in the pop-up menu once it shows (the menu runs its own loop, so the click is
/// made from a timer); gives whether it was found through the flag.
void ClickMenuEntryWhenShown(QString const& text, bool* found)
{
    auto* const timer = new QTimer(Main());
    auto const started = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, text, found, started]()
                     {
                         auto* const menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                         if (menu == nullptr)
                         {
                             if (++*started > 100)
                                 timer->deleteLater();
                             return;
                         }
                         for (QAction* action : menu->actions())
                             if (action->isVisible() && action->text().remove('&') == text)
                             {
                                 *found = true;
                                 Shot(menu, "windows-view-menu.png");
                                 QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                                 timer->deleteLater();
                                 return;
                             }
                         menu->close();
                         timer->deleteLater();
                     });
    timer->start(50);
}

/// The camera's settings from the 3D view's right-click menu: the window whole, every row of its form
/// labelled, its values the camera's own and its dials drawn.
void CameraSettings()
{
    std::vector<QWidget*> const before = ShownWindows();
    QRect const area = ViewArea();
    Check(area.isValid(), "no 3D view");
    bool found = false;
    ClickMenuEntryWhenShown("View Settings", &found);
    QApplication::setActiveWindow(Main());
    ClickInView(QPoint(area.width() / 2, area.height() / 2), Qt::RightButton);
    KALTO::Testing::PumpUntil([&found]() { return found; }, 5000);
    Check(found, "the view's right-click menu offers no View Settings");
    QWidget* const window = AwaitNewWindow(before, "View Settings");
    CheckWhole(window, "View Settings");
    CheckNoRawKey("View Settings");
    ScreenPicture("windows-camera-settings.png");
    auto* const editor = window->findChild<KALTO::CameraEditor*>();
    Check(editor != nullptr && editor->isVisible(), "View Settings shows no camera editor");
    if (editor->height() + 2 < editor->minimumSizeHint().height() ||
        editor->width() + 2 < editor->minimumSizeHint().width())
        Fault("View Settings: the camera editor is squeezed");
    // Every control of the form has its label beside it.
    for (auto* form : editor->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row)
        {
            QLayoutItem* const field = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* const label = form->itemAt(row, QFormLayout::LabelRole);
            auto const* const text = label != nullptr ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            if (field != nullptr && field->widget() != nullptr && field->widget()->isVisibleTo(editor) &&
                (text == nullptr || !text->isVisibleTo(editor) || text->text().trimmed().isEmpty()))
                Fault("View Settings: the row of " + field->widget()->objectName().toStdString() + " has no label");
        }
    auto* const far_plane = editor->findChild<QDoubleSpinBox*>("far_plane");
    auto* const near_plane = editor->findChild<QDoubleSpinBox*>("near_plane");
    Check(far_plane != nullptr && near_plane != nullptr, "the camera editor has no planes");
    Say("near plane " + near_plane->text().toStdString() + ", far plane " + far_plane->text().toStdString());
    if (!(far_plane->value() > near_plane->value()))
        Fault("View Settings: the far plane " + far_plane->text().toStdString() + " is not beyond the near plane");
    int dials = 0;
    for (QWidget* dial : editor->findChildren<QWidget*>())
        if (qobject_cast<KALTO::SunDial*>(dial) != nullptr || qobject_cast<KALTO::QCustomDial*>(dial) != nullptr)
        {
            ++dials;
            if (!dial->isVisibleTo(editor) || !Drawn(dial))
                Fault("View Settings: the dial " + dial->objectName().toStdString() + " is not drawn (" +
                      std::to_string(dial->width()) + "x" + std::to_string(dial->height()) + ")");
        }
    Check(dials == 4, "the camera editor has " + std::to_string(dials) + " dials");
    // Each of its tabs in turn, whole.
    for (QTabBar* tabs : window->findChildren<QTabBar*>())
        if (tabs->isVisible() && tabs->count() > 1)
            for (int tab = 0; tab < tabs->count(); ++tab)
            {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
                KALTO::Testing::PumpFor(300);
                CheckWhole(window, ("View Settings, its tab " + tabs->tabText(tab).toStdString()).c_str());
                ScreenPicture(("windows-camera-settings-" + PictureName(tabs->tabText(tab)) + ".png").c_str());
            }
    CloseByFrame(window);
    if (window->isVisible())
        Fault("View Settings: its close button leaves it open");
}

/// Passes, or fails with every window that was not whole listed.
[[noreturn]] void EndRoad()
{
    if (!g_faults.empty())
    {
        std::string all;
        for (std::string const& fault : g_faults)
            all += "\n  " + fault;
        Fail(std::to_string(g_faults.size()) + " windows are not whole:" + all);
    }
    Pass();
}

void Drive()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    KALTO::Testing::PumpFor(500);
    CloseOtherWindows();
    NewProject();

    Settings();
    CameraSettings();
    if (g_dialogs_only)
    {
        ImportTerrain();
        ModelDockWindow("Gridlines", "windows-gridlines.png");
        ModelDockWindow("Smooth", "windows-smooth.png");
        ExportAndAnswer(Qt::Key_Return);
        GeoReferenceWindow();
        MaterialWithPicture();
        MeasureDock();
        RunActionEditor();
        EndRoad();
    }
    Layers();
    ImportTerrain();
    std::string const project = SaveProject();
    ModelDockWindow("Gridlines", "windows-gridlines.png");
    ModelDockWindow("Smooth", "windows-smooth.png");
    ExportAndAnswer(Qt::Key_Return);
    ExportAndAnswer(Qt::Key_unknown);
    GeoReferenceWindow();
    MaterialWithPicture();
    MeasureDock();
    ReadTheLogs(project);
    TabletAndBack();
    RunActionEditor();
    SaveChangesBox();
    EndRoad();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "dialogs"))
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder> [dialogs]\n", argv[0]);
        return 2;
    }
    g_dialogs_only = argc == 4;
    g_work = argv[1];
    SetShotFolder(argv[2]);
    return RunRoad("windows-whole", argv[0], {}, Drive);
}
