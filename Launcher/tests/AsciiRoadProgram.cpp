// Points in a delimited text file taken through the program's own Import and Export the way a user does it, in
// the program's own process on a real X server:
//   kalto-ascii-road <work folder> <screenshot folder> [failing|stations|sight|nosurface]     (under road-xvfb.sh)
// The whole road: New; Import, "Points ASCII" picked in the chooser's type list, a file of 20 survey points
// (x, y, z, name) typed; the dialog checked (its title, its format, the columns it proposes, nothing in the
// project yet) and Import clicked; the 20 points under the project item where the file has them, drawn in the
// 3D view; Export, "Points ASCII" picked, a file name typed, the preview checked and Export clicked; the written
// file compared number by number with the first; that file imported again, giving the same 20 points.
// With "failing" the road, after one file read well, sets the x column of the next to a column of names
// instead: Import says in a box why nothing was read, the log tells the read failed (never that it
// succeeded), and the project is as it was.
// With "stations" a file of 20 stations (name, x, y, z) is imported as "Station ASCII": the 20 stations under
// the project item where the file has them, each drawn in the 3D view.
// With "sight" a LandXML terrain and two stations above it are imported, Settings › Station › Show Line Of
// Sight is switched on, and Calculate on a station's Line of Sight tab gives it a line of sight on the terrain,
// drawn about the station.
// With "nosurface" a LandXML file that reads no surface is imported: one box tells so, nothing is added.
// It passes ("ascii-road: passed", status 0); otherwise a line says what went wrong and the status is 1.
#include "Base/Colors/ColorOptions.h"
#include "Base/Logging/LogManager.h"
#include "Base/Logging/LogStream.h"
#include "Base/Units/UnitManager.h"
#include "KALTO/ImportExport/AsciiModelFileDialog.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Properties/DesignObjectDialog.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Launcher/tests/ReplaySupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Options/StationOptions.h"
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomTableWidget.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace KALTO::Replay;
using KALTO::Testing::PumpFor;
using KALTO::Testing::PumpUntil;

namespace
{
struct SurveyPoint
{
    std::string name;
    std::array<double, 3> position;
};

std::string g_work;
std::string g_mode;
std::vector<SurveyPoint> g_points;

/// Keeps the texts of every message the program's logs get, from any thread.
class LogRecorder : public KALTO::LogStream
{
  public:
    ~LogRecorder() override { detachFromAllPipes(); }
    void setProgress(float) override {}
    void addMessage(KALTO::LogMessage const& message) override
    {
        std::lock_guard lock(m_mutex);
        m_texts.emplace_back(message.displayText().c_str());
    }
    [[nodiscard]] bool holds(std::string const& text) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_texts.begin(), m_texts.end(),
                           [&](std::string const& kept) { return kept.find(text) != std::string::npos; });
    }
    [[nodiscard]] std::string all() const
    {
        std::lock_guard lock(m_mutex);
        std::string joined;
        for (std::string const& text : m_texts)
            joined += "\n  " + text;
        return joined;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

/// 20 points of a survey on a UTM grid (a northing past 4 300 000 m), three decimals, "x,y,z,name" (or
/// "name,x,y,z" with the name first), named with the prefix and their number.
void WriteSurvey(std::string const& path, char const* prefix = "P", bool name_first = false)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 20; ++i)
    {
        SurveyPoint point;
        point.name = prefix + std::to_string(i + 1);
        point.position = {512345.125 + 7.25 * (i % 5), 4300012.375 + 6.5 * (i / 5), 50.0 + 0.125 * i};
        char line[128];
        if (name_first)
            std::snprintf(line, sizeof(line), "%s,%.3f,%.3f,%.3f\n", point.name.c_str(), point.position[0],
                          point.position[1], point.position[2]);
        else
            std::snprintf(line, sizeof(line), "%.3f,%.3f,%.3f,%s\n", point.position[0], point.position[1],
                          point.position[2], point.name.c_str());
        out << line;
        g_points.push_back(point);
    }
    Check(out.good(), "could not write " + path);
}

/// The numbers of a written line, in order (the cells that read as numbers).
std::vector<double> NumbersOf(std::string const& line, char delimiter)
{
    std::vector<double> numbers;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, delimiter))
    {
        char* end = nullptr;
        double const value = std::strtod(cell.c_str(), &end);
        if (end != cell.c_str() && *end == 0)
            numbers.push_back(value);
    }
    return numbers;
}

QFileDialog* ChooserDialog()
{
    return Windows()->fileChooser()->fileDialog();
}

/// Picks the type in the chooser's type list with the keys, as a user steps through it; checks every entry
/// of the list is there once.
void PickType(QString const& type)
{
    Check(PumpUntil([]() { return Windows()->fileChooser()->isVisible(); }, 3000), "no file chooser shows");
    QStringList const filters = ChooserDialog()->nameFilters();
    for (QString const& filter : filters)
        Check(filters.count(filter) == 1, "the type list holds \"" + filter.toStdString() + "\" more than once");
    auto* const combo = ChooserDialog()->findChild<QComboBox*>("fileTypeCombo");
    Check(combo != nullptr && combo->isVisible(), "the chooser shows no type list");
    QApplication::setActiveWindow(combo->window());
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && !combo->currentText().startsWith(type); ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    Check(combo->currentText().startsWith(type), "the type list offers no " + type.toStdString());
    PumpFor(100);
}

/// The shown delimited-text dialog of the direction.
KALTO::AsciiModelFileDialog* ShownAsciiDialog(bool import)
{
    KALTO::AsciiModelFileDialog* shown = nullptr;
    PumpUntil(
        [&]()
        {
            for (QWidget* widget : QApplication::allWidgets())
                if (auto* dialog = qobject_cast<KALTO::AsciiModelFileDialog*>(widget);
                    dialog != nullptr && dialog->isVisible() &&
                    dialog->windowTitle().endsWith(import ? "Import Properties" : "Export Properties"))
                    shown = dialog;
            return shown != nullptr;
        },
        5000);
    return shown;
}

/// The dialog's window title as the dock shows it, and its format box.
void CheckDialogFormat(KALTO::AsciiModelFileDialog& dialog, bool import, QString const& kind = "Points ASCII")
{
    QString const title = kind + (import ? " Import Properties" : " Export Properties");
    Check(dialog.windowTitle() == title, "the dialog is titled \"" + dialog.windowTitle().toStdString() + "\"");
    auto* const box = dialog.findChild<KALTO::QCustomComboBox*>("file_format_combo");
    Check(box != nullptr, "the dialog has no format box");
    QString const format = box->currentText();
    Check(format == kind, "the dialog's format box shows \"" + format.toStdString() + "\"");
}

/// The scene models of the registry, by name.
std::map<std::string, KALTO::Model> NamedModels()
{
    std::map<std::string, KALTO::Model> named;
    KALTO::RLock const guard = Models()->readLock();
    for (KALTO::UUID const& root : Models()->getRootObjectIDs(false))
    {
        KALTO::Model const top = Models()->model(root, false);
        if (!top.isValid())
            continue;
        for (KALTO::Model const& model : top.getDescendents(true, false))
            named[model.displayName().c_str()] = model;
    }
    return named;
}

/// The world positions of the points under the scene, model after model, each model's in vertex order; in the
/// coordinate unit unless said otherwise.
std::vector<std::array<double, 3>> PointsUnder(KALTO::Model const& scene, bool in_unit = true)
{
    std::vector<std::array<double, 3>> points;
    KALTO::ConstPointer<KALTO::Unit> const unit =
        in_unit ? KALTO::UnitManager::DefaultManager().unit(KALTO::UnitCategory::COORDINATE)
                : KALTO::ConstPointer<KALTO::Unit>();
    KALTO::RLock const guard = Models()->readLock();
    for (KALTO::Model const& model : scene.getDescendents(true, false))
    {
        KALTO::Geometry const geometry = model.getGeometry();
        if (!geometry.isValid() || !geometry.hasVertexProperty(KALTO::VertexProperty::POSITION))
            continue;
        KALTO::Matrix<double, 4, 4> const world = model.getCompleteTransform() * geometry.getTransform();
        KALTO::TableColumn const& column = geometry.column(KALTO::VertexProperty::POSITION);
        for (std::uint32_t i = 0; i < geometry.vertexCount(); ++i)
        {
            double local[3] = {};
            for (std::uint32_t c = 0; c < 3; ++c)
                (void)column.get(geometry.vertexOffset() + i, c, local[c]);
            // In the coordinate unit the file's columns are read in (its axes may be ordered otherwise).
            KALTO::Vertex<3, double> point = world * KALTO::Vertex<3, double>(local[0], local[1], local[2]);
            if (unit)
                point = unit->convertToUnit(point);
            points.push_back({point[0], point[1], point[2]});
        }
    }
    return points;
}

/// The survey's points as read under the scene: the file's 20 points in its order, where the file has them (to
/// a micrometre).
void CheckSurveyUnder(KALTO::Model const& scene, char const* step)
{
    std::vector<std::array<double, 3>> const read = PointsUnder(scene);
    Check(read.size() == g_points.size(), std::string(step) + ": " + std::to_string(read.size()) + " points under " +
                                              scene.displayName().c_str() + ", not 20");
    for (std::size_t i = 0; i < read.size(); ++i)
        for (int c = 0; c < 3; ++c)
            Check(std::abs(read[i][c] - g_points[i].position[c]) < 1e-6,
                  std::string(step) + ": point " + std::to_string(i + 1) + " stands at " + std::to_string(read[i][c]) +
                      " on axis " + std::to_string(c) + ", the file has " + std::to_string(g_points[i].position[c]));
}

/// Imports the file through the ribbon as the kind (Points ASCII unless said) up to the shown dialog (nothing
/// confirmed).
KALTO::AsciiModelFileDialog& OpenImport(std::string const& path, QString const& kind = "Points ASCII")
{
    ClickRibbon("Import");
    PickType(kind);
    Check(KALTO::Testing::ChooseInChooser(Windows()->fileChooser(), QString::fromStdString(path)),
          "the chooser has no name field");
    KALTO::AsciiModelFileDialog* const dialog = ShownAsciiDialog(true);
    Check(dialog != nullptr, "no delimited-text import dialog opened");
    PumpFor(500);
    CheckDialogFormat(*dialog, true, kind);
    return *dialog;
}

QTableWidget* Table(KALTO::AsciiModelFileDialog& dialog)
{
    auto* const table = dialog.findChild<QTableWidget*>("file_preview_grid");
    Check(table != nullptr, "the dialog has no table");
    return table;
}

/// The header texts of the dialog's table.
QStringList Headers(KALTO::AsciiModelFileDialog& dialog)
{
    QStringList headers;
    QTableWidget* const table = Table(dialog);
    for (int c = 0; c < table->columnCount(); ++c)
        headers << (table->horizontalHeaderItem(c) != nullptr ? table->horizontalHeaderItem(c)->text() : QString());
    return headers;
}

/// Confirms the import and waits for the objects; the ids of what it added.
KALTO::Buffer<KALTO::UUID> ConfirmImportAdding(KALTO::AsciiModelFileDialog& dialog)
{
    KALTO::Buffer<KALTO::UUID> added;
    QMetaObject::Connection const listening =
        QObject::connect(Windows(), &KALTO::WindowManager::userDataAdded, Windows(),
                         [&added](KALTO::Buffer<KALTO::UUID> ids) { added = ids; });
    QAbstractButton* const confirm = ShownConfirm();
    Check(confirm != nullptr && confirm->window() == dialog.window(), "the dialog's Import is not enabled");
    QTest::mouseClick(confirm, Qt::LeftButton);
    Check(PumpUntil([&]() { return !added.isEmpty() || ShownBox() != nullptr; }, 15000), "the import added nothing");
    QObject::disconnect(listening);
    if (QMessageBox* box = ShownBox())
        Fail("the import said: " + box->text().toStdString());
    PumpFor(500);
    return added;
}

/// Confirms the import and waits for the objects; the scene the import made.
KALTO::Model ConfirmImport(KALTO::AsciiModelFileDialog& dialog, std::string const& name)
{
    KALTO::Model const scene = Models()->model(ConfirmImportAdding(dialog)[0], false);
    Check(scene.isValid() && scene.displayName() == KALTO::String(name.c_str()),
          "no object " + name + " after the import");
    return scene;
}

/// The written file's rows as numbers.
std::vector<std::vector<double>> ReadRows(std::string const& path)
{
    std::vector<std::vector<double>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            rows.push_back(NumbersOf(line, '\t'));
    return rows;
}

/// Opens the row's branch in the scene tree with a click on its arrow, as a user does.
void ExpandTreeRow(QString const& name)
{
    QModelIndex row;
    QAbstractItemView* const view = FindTreeRow(name, &row);
    auto* const tree = qobject_cast<QTreeView*>(view);
    Check(tree != nullptr, "the scene tree is no tree");
    if (tree->isExpanded(row))
        return;
    QRect const place = tree->visualRect(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(place.left() - tree->indentation() / 2, place.center().y()));
    Check(PumpUntil([&]() { return tree->isExpanded(row); }, 3000), "the row " + name.toStdString() + " does not open");
    // The next click is one of its own, not the second of a double click.
    PumpFor(QApplication::doubleClickInterval() + 200);
}

/// The pixels of the picture drawn in the points' grey (the views' background and frames are lighter).
int PointPixels(QImage const& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            QColor const colour(picture.pixel(x, y));
            if (std::max({colour.red(), colour.green(), colour.blue()}) < 200)
                ++count;
        }
    return count;
}

/// The 3D view, zoomed to the object, shows it: once the camera has come, at least that many pixels count
/// (each of the 20 points or stations drawn); the view's picture is kept under the name.
void CheckDrawn(QString const& name, int (*count)(QImage const&), int least, char const* picture, char const* what)
{
    ZoomTo(name);
    int pixels = 0;
    bool const shown = PumpUntil(
        [&]()
        {
            pixels = count(GrabView());
            return pixels >= least;
        },
        20000);
    PumpFor(1500);
    QImage const view = GrabView();
    pixels = count(view);
    view.save(QString::fromStdString(ShotFolder() + "/" + picture));
    Say(std::string("the view shows the ") + what + " in " + std::to_string(pixels) + " pixels");
    Check(shown, "the 3D view, zoomed to " + name.toStdString() + ", shows nothing of it");
}

/// Exports the project as Points ASCII into the file through the ribbon (the columns and the tab the dialog
/// proposes): the preview holds the 20 rows, and a box says the file was saved.
void Export(std::string const& path)
{
    ClickRibbon("Export");
    PickType("Points ASCII");
    Check(KALTO::Testing::ChooseInChooser(Windows()->fileChooser(), QString::fromStdString(path)),
          "the chooser has no name field");
    KALTO::AsciiModelFileDialog* const exporter = ShownAsciiDialog(false);
    Check(exporter != nullptr, "no delimited-text export dialog opened");
    PumpFor(800);
    CheckDialogFormat(*exporter, false);
    QTableWidget* const table = Table(*exporter);
    int rows = 0;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0) != nullptr && !table->item(r, 0)->text().isEmpty())
            ++rows;
    Check(rows == 20, "the export preview shows " + std::to_string(rows) + " rows, not 20");
    for (int c = 0; c < 3; ++c)
    {
        double const shown = table->item(0, c)->text().toDouble();
        Check(std::abs(shown - g_points[0].position[c]) < 1e-6,
              "the preview's first row shows " + table->item(0, c)->text().toStdString());
    }
    Shot(exporter->window(), "ascii-road-export-dialog.png");
    QAbstractButton* const confirm = ShownConfirm();
    Check(confirm != nullptr && confirm->window() == exporter->window(), "the dialog's Export is not enabled");
    QTest::mouseClick(confirm, Qt::LeftButton);
    Check(PumpUntil([]() { return ShownBox() != nullptr; }, 15000), "the export said nothing");
    QMessageBox* const box = ShownBox();
    Check(box->windowTitle() == "File Saved",
          "the export said \"" + box->windowTitle().toStdString() + ": " + box->text().toStdString() + "\"");
    Say("the export said: " + box->text().toStdString());
    QAbstractButton* const ok = box->button(QMessageBox::Ok);
    Check(ok != nullptr, "the saved box has no OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    Check(PumpUntil([]() { return ShownBox() == nullptr; }, 3000), "the saved box stays after OK");
}

void WholeRoad()
{
    std::string const survey = g_work + "/pts20.csv";
    WriteSurvey(survey);
    std::size_t const before = NamedModels().size();

    KALTO::AsciiModelFileDialog& importer = OpenImport(survey);
    QStringList const headers = Headers(importer);
    Check(headers.size() >= 4 && headers[0] == "Position X" && headers[1] == "Position Y" && headers[2] == "Position Z",
          "the dialog proposes the columns " + headers.join(", ").toStdString());
    Check(NamedModels().size() == before, "the project holds new objects before Import is clicked");
    Shot(importer.window(), "ascii-road-import-dialog.png");
    KALTO::Model const scene = ConfirmImport(importer, "pts20");
    Check(scene.getParent().isValid() && scene.getParent().uuid() == Models()->activeProject(),
          "the imported points are not under the project");
    CheckSurveyUnder(scene, "the import");
    ExpandTreeRow(QString::fromUtf8(Models()->activeProjectModel().displayName().c_str()));
    CheckDrawn("pts20", PointPixels, 20 * 16, "ascii-road-view.png", "points");
    ScreenShot("ascii-road-imported.png");

    std::string const written = g_work + "/exp.csv";
    Export(written);
    std::vector<std::vector<double>> const rows = ReadRows(written);
    Check(rows.size() == g_points.size(), "the written file holds " + std::to_string(rows.size()) + " rows");
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        Check(rows[i].size() == 3, "row " + std::to_string(i + 1) + " of the written file holds " +
                                       std::to_string(rows[i].size()) + " numbers");
        for (int c = 0; c < 3; ++c)
            Check(std::abs(rows[i][c] - g_points[i].position[c]) < 1e-6,
                  "row " + std::to_string(i + 1) + " of the written file has " + std::to_string(rows[i][c]) +
                      ", the survey " + std::to_string(g_points[i].position[c]));
    }

    KALTO::AsciiModelFileDialog& again = OpenImport(written);
    KALTO::Model const reread = ConfirmImport(again, "exp");
    Check(reread.getParent().isValid() && reread.getParent().uuid() == Models()->activeProject(),
          "the points read back are not under the project");
    CheckSurveyUnder(reread, "the import of the written file");
    ScreenShot("ascii-road-read-back.png");
}

/// Clicks the header of the dialog's table column, as a user picks a column to set its field.
void ClickColumnHeader(KALTO::AsciiModelFileDialog& dialog, int column)
{
    QTableWidget* const table = Table(dialog);
    QHeaderView* const header = table->horizontalHeader();
    int const x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    PumpFor(500);
}

/// The field chooser's button of that title, once it shows.
QAbstractButton* ChooserButton(KALTO::AsciiModelFileDialog& dialog, QString const& title)
{
    QAbstractButton* found = nullptr;
    PumpUntil(
        [&]()
        {
            auto* const chooser = dialog.findChild<QWidget*>("field_chooser");
            found = chooser != nullptr ? ShownButton(chooser, title) : nullptr;
            return found != nullptr;
        },
        3000);
    Check(found != nullptr, "the field chooser shows no " + title.toStdString());
    return found;
}

/// Gives the dialog's table column the field, picked in the field chooser with the keys, and confirms it.
void ChooseField(KALTO::AsciiModelFileDialog& dialog, int column, QString const& name)
{
    ClickColumnHeader(dialog, column);
    auto* const field = dialog.findChild<QWidget*>("field_chooser")->findChild<QComboBox*>("field_name");
    Check(field != nullptr && field->isVisible(), "the field chooser shows no field list");
    QApplication::setActiveWindow(field->window());
    field->setFocus();
    // The arrow keys step through the list (the box also takes a typed name, so Home stays in its text).
    for (int i = 0; i < field->count() && field->currentText() != name; ++i)
        QTest::keyClick(field, Qt::Key_Up);
    for (int i = 0; i < field->count() && field->currentText() != name; ++i)
        QTest::keyClick(field, Qt::Key_Down);
    QStringList offered;
    for (int i = 0; i < field->count(); ++i)
        offered << field->itemText(i);
    Check(field->currentText() == name,
          "the field list offers no " + name.toStdString() + ": " + offered.join(", ").toStdString());
    PumpFor(300);
    QTest::mouseClick(ChooserButton(dialog, "Confirm"), Qt::LeftButton);
    PumpFor(600);
}

/// The x column cleared and the column of names taken for x: its cells turn red, and Import says in a box that
/// no line is a point; the project keeps what it had.
void FailingColumn()
{
    // A file read well first: the import dialog that fails next has succeeded before.
    std::string const good = g_work + "/good.csv";
    WriteSurvey(good);
    (void)ConfirmImport(OpenImport(good), "good");
    std::string const survey = g_work + "/pts20.csv";
    WriteSurvey(survey);
    std::size_t const before = NamedModels().size();
    KALTO::AsciiModelFileDialog& importer = OpenImport(survey);

    ClickColumnHeader(importer, 0);
    QTest::mouseClick(ChooserButton(importer, "Clear"), Qt::LeftButton);
    PumpFor(600);
    ChooseField(importer, 3, "Position X");
    QStringList const headers = Headers(importer);
    Check(headers.size() >= 4 && headers[0] == "Ignore" && headers[3] == "Position X",
          "the columns are " + headers.join(", ").toStdString());
    QTableWidgetItem const* const name = Table(importer)->item(0, 3);
    Check(name != nullptr &&
              name->background().color() == KALTO::QTTools::convert(KALTO::ColorOptions::error_color.get()),
          "the x column of names is not marked red");
    Shot(importer.window(), "ascii-road-failing-column.png");

    LogRecorder log;
    Models()->logManager()->addStream(&log, false);
    QAbstractButton* const confirm = ShownConfirm();
    Check(confirm != nullptr && confirm->window() == importer.window(), "the dialog's Import is not enabled");
    QTest::mouseClick(confirm, Qt::LeftButton);
    Check(PumpUntil([]() { return ShownBox() != nullptr; }, 15000), "the failed import said nothing");
    QMessageBox* const box = ShownBox();
    Say("the import said: " + box->windowTitle().toStdString() + ": " + box->text().toStdString());
    Check(box->text().contains("Position X"), "the box does not name the column");
    PumpFor(300);
    ScreenShot("ascii-road-failing-box.png");
    QAbstractButton* const ok = box->button(QMessageBox::Ok);
    if (ok != nullptr)
        QTest::mouseClick(ok, Qt::LeftButton);
    PumpFor(500);
    Check(NamedModels().size() == before, "the project changed");
    Check(PumpUntil([&]() { return log.holds("An Error Occured While Reading pts20.csv"); }, 5000),
          "the log does not tell the read failed; it holds:" + log.all());
    Check(!log.holds("Successfully Read pts20.csv"), "the log tells the failed read succeeded");
    Models()->logManager()->removeStream(&log);
}

bool StationRed(QColor const& colour)
{
    return colour.red() > 150 && colour.green() < 110 && colour.blue() < 110;
}

/// The points of the picture in the colour.
std::vector<QPoint> PixelsWhere(QImage const& picture, bool (*in_colour)(QColor const&))
{
    std::vector<QPoint> found;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (in_colour(QColor(picture.pixel(x, y))))
                found.emplace_back(x, y);
    return found;
}

/// The pixels of the picture in the stations' red.
int StationPixels(QImage const& picture)
{
    return int(PixelsWhere(picture, StationRed).size());
}

/// The properties of the scene tree's row, opened by the Properties button of its row.
KALTO::DesignObjectDialog* OpenProperties(QString const& name)
{
    QAbstractItemView* const tree = ClickTreeRow(name);
    KALTO::Button* properties = nullptr;
    Check(PumpUntil(
              [&]()
              {
                  for (auto* button : tree->findChildren<KALTO::Button*>())
                      if (button->isVisible() && button->title().englishTranslation() == KALTO::String("Properties"))
                          properties = button;
                  return properties != nullptr && properties->width() > 4;
              },
              3000),
          "the row " + name.toStdString() + " offers no Properties");
    QTest::mouseClick(properties, Qt::LeftButton);
    KALTO::DesignObjectDialog* dialog = nullptr;
    Check(PumpUntil(
              [&]()
              {
                  for (QWidget* widget : QApplication::allWidgets())
                      if (auto* shown = qobject_cast<KALTO::DesignObjectDialog*>(widget);
                          shown != nullptr && shown->isVisible())
                          dialog = shown;
                  return dialog != nullptr;
              },
              5000),
          "no properties of " + name.toStdString() + " open");
    PumpFor(500);
    return dialog;
}

QStringList TabsOf(KALTO::DesignObjectDialog const& dialog)
{
    QStringList tabs;
    for (int i = 0; i < dialog.tabs()->count(); ++i)
        tabs << dialog.tabs()->tabText(i);
    return tabs;
}

/// Station ASCII through the dialog: the 20 stations under the project item, named and placed as the file has
/// them, and drawn: zoomed to the project, the view shows the 20 markers in the stations' red.
void StationRoad()
{
    std::string const file = g_work + "/stations20.csv";
    WriteSurvey(file, "S", true);
    std::size_t const before = NamedModels().size();
    KALTO::AsciiModelFileDialog& importer = OpenImport(file, "Station ASCII");
    Say("the dialog proposes the columns " + Headers(importer).join(", ").toStdString());
    // The first column holds the stations' names.
    if (Headers(importer).value(0) != "Station Name")
        ChooseField(importer, 0, "Station Name");
    QStringList const headers = Headers(importer);
    Check(headers.size() >= 4 && headers[0] == "Station Name" && headers[1] == "Position X" &&
              headers[2] == "Position Y" && headers[3] == "Position Z",
          "the columns are " + headers.join(", ").toStdString());
    QTableWidgetItem const* const name = Table(importer)->item(0, 0);
    Check(name != nullptr &&
              name->background().color() == KALTO::QTTools::convert(KALTO::ColorOptions::valid_color.get()),
          "the column of station names is not marked valid");
    Check(NamedModels().size() == before, "the project holds new objects before Import is clicked");
    Shot(importer.window(), "ascii-road-stations-dialog.png");
    (void)ConfirmImportAdding(importer);

    std::map<std::string, std::array<double, 3>> read;
    {
        KALTO::RLock const guard = Models()->readLock();
        for (KALTO::Model const& model : Models()->activeProjectModel().getDescendents(false, false))
        {
            if (!model.isOfType(KALTO::StationModel::TypeName()))
                continue;
            Check(model.getParent().uuid() == Models()->activeProject(),
                  std::string("the station ") + model.displayName().c_str() + " is not under the project");
            KALTO::Matrix<double, 4, 4> const world = model.getCompleteTransform();
            read[model.displayName().c_str()] = {world(0, 3), world(1, 3), world(2, 3)};
        }
    }
    Check(read.size() == g_points.size(), std::to_string(read.size()) + " stations under the project, not 20");
    KALTO::ConstPointer<KALTO::Unit> const unit =
        KALTO::UnitManager::DefaultManager().unit(KALTO::UnitCategory::COORDINATE);
    for (SurveyPoint const& station : g_points)
    {
        auto const found = read.find(station.name);
        Check(found != read.end(), "no station " + station.name + " under the project");
        KALTO::Vertex<3, double> at(found->second[0], found->second[1], found->second[2]);
        if (unit)
            at = unit->convertToUnit(at);
        for (int c = 0; c < 3; ++c)
            Check(std::abs(at[c] - station.position[c]) < 1e-6,
                  "the station " + station.name + " stands at " + std::to_string(at[c]) + " on axis " +
                      std::to_string(c) + ", the file has " + std::to_string(station.position[c]));
    }
    QString const project = QString::fromUtf8(Models()->activeProjectModel().displayName().c_str());
    ExpandTreeRow(project);
    CheckDrawn(project, StationPixels, 20 * 40, "ascii-road-stations-view.png", "stations");
    ScreenShot("ascii-road-stations-imported.png");

    // A station read from the file opens with the panes of a station as the options have them: by default the
    // station, its deployments and the properties.
    KALTO::DesignObjectDialog* const dialog = OpenProperties("S1");
    QStringList const tabs = TabsOf(*dialog);
    Say("the station's properties show the tabs " + tabs.join(", ").toStdString());
    Check(tabs == QStringList({"Station", "Deployments", "Properties"}),
          "the station's properties show the tabs " + tabs.join(", ").toStdString());
    CheckNoRawKey("the station's properties");
    ScreenShot("ascii-road-station-properties.png");
}

/// Clicks the tab of that title among the window's shown tabs (or its list of page titles).
void ClickTab(QWidget* window, QString const& title)
{
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        for (int tab = 0; bar->isVisible() && tab < bar->count(); ++tab)
            if (bar->tabText(tab) == title)
            {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
                PumpFor(400);
                Check(bar->currentIndex() == tab, "a click on the tab " + title.toStdString() + " shows another page");
                return;
            }
    for (QListWidget* list : window->findChildren<QListWidget*>())
        for (int row = 0; list->isVisible() && row < list->count(); ++row)
            if (list->item(row)->text() == title)
            {
                list->scrollToItem(list->item(row));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
                PumpFor(400);
                Check(list->currentRow() == row, "a click on the title " + title.toStdString() + " shows another page");
                return;
            }
    Fail(window->windowTitle().toStdString() + " shows no tab " + title.toStdString());
}

/// Settings on the ribbon, its Station page, Show Line Of Sight switched on with a click; closed by its frame.
void ShowLineOfSight()
{
    KALTO::Button* settings = nullptr;
    // The ribbon's Settings opens the window; the view strip's button of that name opens a menu.
    for (auto* button : Main()->findChildren<KALTO::Button*>())
        if (button->isVisible() && button->menu() == nullptr && button->text().remove('&') == "Settings")
            settings = button;
    Check(settings != nullptr, "no Settings on the ribbon");
    QApplication::setActiveWindow(Main());
    QTest::mouseClick(settings, Qt::LeftButton);
    QWidget* window = nullptr;
    Check(PumpUntil(
              [&]()
              {
                  window = ShownWindow("Settings");
                  return window != nullptr;
              },
              5000),
          "Settings does not open");
    PumpFor(500);
    ClickTab(window, "Station");
    auto* const toggle = window->findChild<KALTO::Toggle*>("show_line_of_sight");
    Check(toggle != nullptr && toggle->isVisible(), "the Station page shows no Show Line Of Sight");
    // Scrolled to, as a user scrolls the page down to it.
    for (QWidget* up = toggle->parentWidget(); up != nullptr; up = up->parentWidget())
        if (auto* scroller = qobject_cast<QScrollArea*>(up))
            scroller->ensureWidgetVisible(toggle);
    PumpFor(300);
    Check(!KALTO::StationOptions::station_line_of_sight.value.get(),
          "the line of sight is on before it is switched on");
    QTest::mouseClick(toggle, Qt::LeftButton);
    Check(PumpUntil([]() { return KALTO::StationOptions::station_line_of_sight.value.get(); }, 3000),
          "a click on Show Line Of Sight leaves it off");
    CheckNoRawKey("Settings' Station page");
    ScreenShot("sight-road-settings.png");
    QAbstractButton* const accept = ShownButton(window, "Accept");
    Check(accept != nullptr, "Settings shows no Accept");
    QTest::mouseClick(accept, Qt::LeftButton);
    Check(PumpUntil([]() { return ShownWindow("Settings") == nullptr; }, 3000), "Settings stays open after Accept");
    Check(KALTO::StationOptions::station_line_of_sight.value.get(), "Accept switched the line of sight off again");
}

/// The line of sight's green.
bool SightGreen(QColor const& colour)
{
    return colour.green() > 110 && colour.green() > colour.red() + 60 && colour.green() > colour.blue() + 40;
}

/// A LandXML TIN of 36 points (E 500000–500050, N 4300000–4300050, z 99.5–103.5) and a station 6 m above its
/// middle are imported; with Show Line Of Sight on, Calculate on the station's Line of Sight tab gives the
/// station a line of sight whose points lie on the terrain, drawn in its green around the station.
void SightRoad()
{
    std::string const terrain = g_work + "/terrain.xml";
    // Written northing first, as LandXML gives its points.
    WriteTinGrid(terrain, "Terrain", 6,
                 [](int row, int column, double point[3])
                 {
                     point[0] = 500000.0 + 10 * column;
                     point[1] = 4300000.0 + 10 * row;
                     point[2] = 99.5 + 0.08 * (row * row + column * column);
                 });
    (void)ImportFile(terrain);

    // The LandXML reader keeps the file's numbers as the scene's x, y, z as they stand, while a station file is
    // read as easting, northing and elevation into x north, y west, z up: a station over the surface's points
    // (N, E) has the easting −E in its file.
    std::string const file = g_work + "/stations.csv";
    g_points = {{"S1", {-500025.0, 4300025.0, 107.0}}, {"S2", {-500045.0, 4300005.0, 106.0}}};
    {
        std::ofstream out(file, std::ios::binary);
        for (SurveyPoint const& station : g_points)
        {
            char line[128];
            std::snprintf(line, sizeof(line), "%s,%.3f,%.3f,%.3f\n", station.name.c_str(), station.position[0],
                          station.position[1], station.position[2]);
            out << line;
        }
    }
    KALTO::AsciiModelFileDialog& importer = OpenImport(file, "Station ASCII");
    if (Headers(importer).value(0) != "Station Name")
        ChooseField(importer, 0, "Station Name");
    (void)ConfirmImportAdding(importer);
    ShowLineOfSight();

    QString const project = QString::fromUtf8(Models()->activeProjectModel().displayName().c_str());
    ExpandTreeRow(project);
    CheckDrawn(project, StationPixels, 2 * 40, "sight-road-before.png", "stations over the terrain");
    Check(PixelsWhere(GrabView(), SightGreen).size() < 20,
          "the view shows the line of sight's green before it is calculated");

    KALTO::DesignObjectDialog* const dialog = OpenProperties("S1");
    QStringList const tabs = TabsOf(*dialog);
    Say("the station's properties show the tabs " + tabs.join(", ").toStdString());
    Check(tabs.contains("Line of Sight"), "the station's properties show no Line of Sight");
    ClickTab(dialog->window(), "Line of Sight");
    QAbstractButton* const calculate = ShownButton(dialog->window(), "Calculate");
    Check(calculate != nullptr, "the Line of Sight tab shows no Calculate");
    CheckNoRawKey("the Line of Sight tab");
    ScreenShot("sight-road-tab.png");
    QTest::mouseClick(calculate, Qt::LeftButton);

    // The line of sight: a child of S1 whose points lie on the terrain.
    std::vector<std::array<double, 3>> seen;
    Check(PumpUntil(
              [&]()
              {
                  KALTO::Model sight;
                  {
                      KALTO::RLock const guard = Models()->readLock();
                      for (KALTO::Model const& model : Models()->activeProjectModel().getDescendents(true, false))
                          if (model.isOfType("line_of_sight"))
                              sight = model;
                  }
                  seen = sight.isValid() ? PointsUnder(sight, false) : std::vector<std::array<double, 3>>();
                  return !seen.empty() && calculate->isEnabled();
              },
              20000),
          "Calculate gives S1 no line of sight with points");
    Say("the line of sight holds " + std::to_string(seen.size()) + " points");
    for (std::array<double, 3> const& point : seen)
        Check(point[0] > 4300000.0 - 1e-3 && point[0] < 4300050.0 + 1e-3 && point[1] > 500000.0 - 1e-3 &&
                  point[1] < 500050.0 + 1e-3 && point[2] > 99.5 - 1e-3 && point[2] < 103.5 + 1e-3,
              "a point of the line of sight stands off the terrain: " + std::to_string(point[0]) + ", " +
                  std::to_string(point[1]) + ", " + std::to_string(point[2]));
    CloseOtherWindows();
    PumpFor(500);

    // Drawn in its green, all about the station's red marker.
    int green = 0;
    Check(PumpUntil(
              [&]()
              {
                  green = int(PixelsWhere(GrabView(), SightGreen).size());
                  return green >= 300;
              },
              15000),
          "the view shows the line of sight in " + std::to_string(green) + " pixels of its green");
    PumpFor(1000);
    QImage const view = GrabView();
    view.save(QString::fromStdString(ShotFolder() + "/sight-road-drawn.png"));
    ScreenShot("sight-road-calculated.png");
    std::vector<QPoint> const greens = PixelsWhere(view, SightGreen);
    std::vector<QPoint> const reds = PixelsWhere(view, StationRed);
    Say("the view shows the line of sight in " + std::to_string(greens.size()) + " pixels, the stations in " +
        std::to_string(reds.size()));
    // The seen points crowd about the station they were seen from: their middle is at a station's marker.
    double sum_x = 0, sum_y = 0;
    for (QPoint const& at : greens)
    {
        sum_x += at.x();
        sum_y += at.y();
    }
    QPointF const middle(sum_x / double(greens.size()), sum_y / double(greens.size()));
    double nearest = 1e9;
    for (QPoint const& at : reds)
        nearest = std::min(nearest, std::hypot(at.x() - middle.x(), at.y() - middle.y()));
    Say("the middle of the line of sight lies " + std::to_string(int(nearest)) + " pixels from a station's marker");
    Check(nearest < 60, "the line of sight is not drawn about a station");
}

/// A LandXML file whose surface tags stand on one line with the rest reads no surface: Import tells so in one box,
/// adds nothing to the tree and never logs the read as a success.
void NoSurfaceRoad()
{
    std::string const path = g_work + "/flat.xml";
    {
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\">\n"
               "<Surfaces><Surface name=\"s\"><Definition><Pnts><P id=\"1\">0 0 0</P><P id=\"2\">2 0 0</P>"
               "<P id=\"3\">0 2 1</P></Pnts></Definition></Surface></Surfaces>\n</LandXML>\n";
    }
    std::size_t const roots = Models()->getRootObjectIDs(false).size();
    LogRecorder log;
    Models()->logManager()->addStream(&log, false);
    ClickRibbon("Import");
    Check(KALTO::Testing::ChooseInChooser(Windows()->fileChooser(), QString::fromStdString(path)),
          "the chooser has no name field");
    Check(PumpUntil(
              []()
              {
                  if (QAbstractButton* confirm = ShownConfirm())
                      QTest::mouseClick(confirm, Qt::LeftButton);
                  return ShownBox() != nullptr;
              },
              15000),
          "the import of a file without a surface says nothing");
    QMessageBox* const box = ShownBox();
    Say("the import said: " + box->windowTitle().toStdString() + ": " + box->text().toStdString());
    Check(box->text().contains("No surface found"), "the box does not say no surface was found");
    PumpFor(300);
    ScreenShot("landxml-no-surface-box.png");
    QTest::keyClick(box, Qt::Key_Return);
    Check(PumpUntil([]() { return ShownBox() == nullptr; }, 3000), "the box stays after Return");
    // Told once: no second box follows, and nothing asks for a confirmation any more.
    PumpFor(1500);
    Check(ShownBox() == nullptr, "a second box follows: " + (ShownBox() ? ShownBox()->text().toStdString() : ""));
    Check(ShownConfirm() == nullptr, "the import still asks to be confirmed");
    Check(Models()->getRootObjectIDs(false).size() == roots, "the failed import left an item in the tree");
    Check(PumpUntil([&]() { return log.holds("An Error Occured While Reading flat.xml"); }, 5000),
          "the log does not tell the read failed; it holds:" + log.all());
    Check(!log.holds("Successfully Read flat.xml"), "the log tells the failed read succeeded");
    Models()->logManager()->removeStream(&log);
    ScreenShot("landxml-no-surface-after.png");
}

void Drive()
{
    Main()->setGeometry(Main()->screen()->availableGeometry());
    PumpFor(500);
    CloseOtherWindows();
    NewProject();
    CheckNoRawKey("the new project");
    if (g_mode == "failing")
        FailingColumn();
    else if (g_mode == "stations")
        StationRoad();
    else if (g_mode == "sight")
        SightRoad();
    else if (g_mode == "nosurface")
        NoSurfaceRoad();
    else
        WholeRoad();
    Pass();
}
} // namespace

int main(int argc, char** argv)
{
    std::string const mode = argc == 4 ? argv[3] : "";
    if (argc < 3 || argc > 4 ||
        (argc == 4 && mode != "failing" && mode != "stations" && mode != "sight" && mode != "nosurface"))
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder> [failing|stations|sight|nosurface]\n",
                     argv[0]);
        return 2;
    }
    g_work = argv[1];
    g_mode = mode;
    SetShotFolder(argv[2]);
    return RunRoad("ascii-road", argv[0], {}, Drive);
}
