// Points in a delimited text file taken through the program's own Import and Export the way a user does it, in
// the program's own process on a real X server:
//   kalto-ascii-road <work folder> <screenshot folder> [failing|stations]     (under road-xvfb.sh)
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
#include "Outside/Design/Survey/StationModel.h"
#include "Outside/Widgets/Buttons/Button.h"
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
#include <QMessageBox>
#include <QScreen>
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

/// The world positions of the points under the scene, model after model, each model's in vertex order.
std::vector<std::array<double, 3>> PointsUnder(KALTO::Model const& scene)
{
    std::vector<std::array<double, 3>> points;
    KALTO::ConstPointer<KALTO::Unit> const unit =
        KALTO::UnitManager::DefaultManager().unit(KALTO::UnitCategory::COORDINATE);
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

/// The pixels of the picture in the stations' red.
int StationPixels(QImage const& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
        {
            QColor const colour(picture.pixel(x, y));
            if (colour.red() > 150 && colour.green() < 110 && colour.blue() < 110)
                ++count;
        }
    return count;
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
    QAbstractItemView* const tree = ClickTreeRow("S1");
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
          "the row S1 offers no Properties");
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
          "no properties of S1 open");
    PumpFor(500);
    QStringList tabs;
    for (int i = 0; i < dialog->tabs()->count(); ++i)
        tabs << dialog->tabs()->tabText(i);
    Say("the station's properties show the tabs " + tabs.join(", ").toStdString());
    Check(tabs == QStringList({"Station", "Deployments", "Properties"}),
          "the station's properties show the tabs " + tabs.join(", ").toStdString());
    CheckNoRawKey("the station's properties");
    ScreenShot("ascii-road-station-properties.png");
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
    else
        WholeRoad();
    Pass();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "failing" && std::string(argv[3]) != "stations"))
    {
        std::fprintf(stderr, "usage: %s <work folder> <screenshot folder> [failing|stations]\n", argv[0]);
        return 2;
    }
    g_work = argv[1];
    g_mode = argc == 4 ? argv[3] : "";
    SetShotFolder(argv[2]);
    return RunRoad("ascii-road", argv[0], {}, Drive);
}
