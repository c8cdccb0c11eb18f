// The delimited-text dialogs on the roads a person takes: the ribbon's Import with a typed points file,
// confirmed into the scene, then the ribbon's Export of that model into a text file.
#include "Base/Application/ApplicationResource.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/ExchangeFormats.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/Project/KTOFactory.h"
#include "KALTO/ImportExport/AsciiModelFileDialog.h"
#include "KALTO/ImportExport/FieldChooser.h"
#include "KALTO/Projects/ProjectFileManager.h"
#include "KALTO/Startup/WindowOptions.h"
#include "KALTO/Windows/MainWindow.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "KALTO/tests/AsciiDialogTestSupport.h"
#include "KALTO/tests/ProjectTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "KALTO/tests/support/EndWindowManager.h"
#include "KALTO/tests/support/RealWindowTest.h"
#include "KALTO/tests/support/WindowManagerTestSupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Logs/LogView.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomTableWidget.h"

#include <QApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
// Drives the main window as a person would, with clicks on ribbon buttons, choosers and docks
// found by title or object name. The fixture builds a sandbox, plain units and an empty project
// before each test, and undoes them in reverse afterwards. Both tests run importThenExport, which
// checks every stage of the road and hands back the path of the written file. One test then looks
// at that file's header and line count, the other compares its whole text with an expected
// fixture. Work in the window finishes after the click that started it, so each step waits for its
// visible result before the next.
std::string RoadFixture(char const* name)
{
    return std::string(KALTO_TEST_DATA) + "/ascii/" + name;
}

// A file that is missing and one that is empty both give an empty string, because inserting a
// stream buffer that yields no characters leaves the text untouched. The export wait below relies
// on this when it polls for content.
std::string RoadReadAll(std::string const& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// The match is on the English source text, so the language shown does not matter. Hidden buttons
// are passed over, since a click needs one that is on screen. Null comes back when none fits, and
// the callers assert on that.
Button* RibbonButton(QWidget& window, char const* english)
{
    for (Button* const button : window.findChildren<Button*>())
        if (button->title().englishTranslation() == String(english) && button->isVisible())
            return button;
    return nullptr;
}

/// Picks the chooser's name filter that names the format.
void PickFormat(FileChooserDialog* chooser, char const* name)
{
    // A filter text carries its file patterns after the name, hence the prefix test. With several
    // matches the last one stays selected; with none the chooser keeps the filter it had.
    for (QString const& filter : chooser->fileDialog()->nameFilters())
        if (filter.startsWith(QString(name)))
            chooser->fileDialog()->selectNameFilter(filter);
}

// Two process-wide things are changed for a test, the user settings and the default units. The
// sandbox and m_units hold what is needed to put them back.
class AsciiDialogRoadTest : public RealWindowTest
{
  protected:
    // Settings and units are in place before the window starts, so nothing the window reads at
    // start comes from an earlier test.
    void SetUp() override
    {
        // Fresh user settings: option files that earlier uses saved for the points format would change the read.
        sandbox = std::make_unique<StartupSandbox>();
        // Plain metres: a coordinate unit of another axis order, left by earlier uses, would place the columns
        // elsewhere.
        m_units = UnitManager::DefaultManager();
        // The copy in m_units has to be taken before these two calls, or TearDown would restore
        // the metres set here instead of the former units.
        UnitManager::DefaultManager().setUnit(UnitCategory::COORDINATE, UnitDefinitions::Meters());
        UnitManager::DefaultManager().setUnit(UnitCategory::DISTANCE, UnitDefinitions::Meters());
        RealWindowTest::SetUp();
        ExchangeFormats::EnableAll();
        Buffer<FileFormat> readers;
        // SetUp runs once per test while the default factory outlives it, so the KTO factory is
        // added just when the look-up for its extension comes back empty.
        ModelFactory::DefaultFactory().getSupportedFormatsForExtension(readers, true, ".kto");
        if (readers.isEmpty())
            ModelFactory::DefaultFactory().addFactory(&KTOFactory::DefaultFactory());
        start();
        qt->onNewProjectSelected(false, PopupInfo());
        // Creating the project finishes later than the call, and a null UUID means there is no
        // active project yet. A fatal failure here makes gtest skip the test body, but TearDown
        // still runs.
        ASSERT_TRUE(runUntil([&]() { return manager->activeProject() != UUID(); }));
    }

    void TearDown() override
    {
        // Project files still being written must be finished before the window and then the
        // sandbox go away.
        if (ProjectFileManager* const files = manager->projectFileManager())
            files->waitForWriters();
        RealWindowTest::TearDown();
        // Units and sandbox are put back after the window is down, so it closes under the same
        // settings it ran with.
        UnitManager::DefaultManager() = m_units;
        sandbox.reset();
    }

    // Returns void and hands the path out by reference because gtest's ASSERT macros leave the
    // function with a plain return.
    void importThenExport(std::string& written);

    // Held by pointer so that SetUp and TearDown choose the moments it begins and ends.
    std::unique_ptr<StartupSandbox> sandbox;

  private:
    UnitManager m_units;
};
} // namespace

/// Imports the points fixture through the ribbon and exports the model again with "Write Headers" and one
/// added spacer column; the written file's path.
void AsciiDialogRoadTest::importThenExport(std::string& written)
{
    QWidget& window = *qt->window(0);
    // The spy is connected before anything is clicked, so the signal of the import cannot be
    // missed.
    QSignalSpy added(qt.get(), &WindowManager::userDataAdded);

    // Import: the ribbon, the chooser with the typed fixture, the ASCII dock.
    Button* const import = RibbonButton(window, "Import");
    ASSERT_NE(import, nullptr);
    QTest::mouseClick(import, Qt::LeftButton);
    // This same chooser is waited for again in the export half, so the pointer is kept for the
    // whole function.
    FileChooserDialog* const chooser = qt->fileChooser();
    ASSERT_TRUE(PumpUntil([chooser]() { return chooser->isVisible(); }, 3000));
    PickFormat(chooser, "Points ASCII");
    ASSERT_TRUE(ChooseInChooser(chooser, QString::fromStdString(RoadFixture("points_semicolon.txt"))));
    // Asked for anew on each poll, since it may be null until the importer is made. The capture by
    // reference keeps the last answer for the lines below.
    DockWidget<AsciiModelFileDialog>* dock = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            dock = qt->asciiImporterWindow();
            return dock != nullptr && dock->isVisible();
        },
        3000));
    AsciiModelFileDialog& importer = *qobject_cast<AsciiModelFileDialog*>(dock->mainWidget());
    QCustomTabWidget* const top = AsciiDialogWidget<QCustomTabWidget>(importer, "top_tab");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->currentIndex(), 0);
    EXPECT_EQ(AsciiDialogWidget<QCustomComboBox>(importer, "column_del_combo")->getValue(), String(";"));
    // The form counts lines from one: the option value 1, which skips the header line, shows as 2.
    EXPECT_EQ(AsciiDialogWidget<QCustomLineEdit>(importer, "start_line")->text().toStdString(), "2");
    QCustomTableWidget* const grid = AsciiDialogWidget<QCustomTableWidget>(importer, "file_preview_grid");
    ASSERT_GE(grid->columnCount(), 4);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text().toStdString(), "Ignore");
    // Grid column 0 holds the ids, so the axes are shifted by one: c = 1 checks component 0 and c
    // = 3 checks component 2.
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(grid->horizontalHeaderItem(c)->text().toStdString(),
                  DesignParameter(VertexProperty::POSITION, static_cast<std::uint32_t>(c - 1))
                      .displayName()
                      .translation()
                      .c_str());
    // Grid row 0 is the file's header line, so row 1, column 1 is the first X value.
    EXPECT_EQ(grid->item(1, 1)->background().color(), QTTools::convert(ColorOptions::valid_color.get()));

    Button* const confirm = AsciiDialogWidget<Button>(importer, "confirm_button");
    ASSERT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&]() { return added.count() > 0; }));
    // The signal's first argument carries the ids of all models added together; one file of points
    // must give exactly one.
    Buffer<UUID> const ids = added.takeFirst().at(0).value<Buffer<UUID>>();
    ASSERT_EQ(ids.size(), 1u);
    Model const model = manager->model(ids[0]);
    ASSERT_TRUE(model.isValid());
    Geometry const geometry = model.shownGeometry();
    ASSERT_EQ(geometry.vertexCount(), 4u);
    std::array<std::array<double, 3>, 4> const expected = {
        {{10.5, 20.25, 3.75}, {11.5, 21.25, 4.75}, {12.5, 22.25, 5.75}, {13.5, 23.25, 6.75}}};
    // Where the points stand in the world: through the geometry's transform and every ancestor's (the
    // project the import went into may be placed and turned).
    Matrix<double, 4, 4> const world = model.getParentTransform() * geometry.getTransform();
    TableColumn const& column = geometry.column(VertexProperty::POSITION);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        // Vertices of this geometry start at vertexOffset in the column: with an offset of 8, the
        // four points would sit in rows 8 to 11.
        double local[3] = {};
        for (std::uint32_t c = 0; c < 3; ++c)
            (void)column.get(geometry.vertexOffset() + i, c, local[c]);
        // The matrix product applies the geometry's own transform first and the parents' after it.
        // The comparison is made on the result because the stored local values may differ from
        // those in the file.
        Vertex<3, double> const point = world * Vertex<3, double>(local[0], local[1], local[2]);
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(point[c], expected[i][c], 1e-9) << i << "," << c;
    }
    // The importer has to be off the screen before the export half looks for a visible dialog.
    EXPECT_TRUE(runUntil([&]() { return !dock->isVisible(); }, 3000));

    // Export: the ribbon, the chooser saving as Points ASCII, the ASCII export dock.
    Button* const exporting = RibbonButton(window, "Export");
    ASSERT_NE(exporting, nullptr);
    QTest::mouseClick(exporting, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([chooser]() { return chooser->isVisible(); }, 3000));
    PickFormat(chooser, "Points ASCII");
    // Set before the export runs, so the caller holds the path even when a later check fails.
    written = folder / "points_out.txt";
    ASSERT_TRUE(ChooseInChooser(chooser, QString::fromStdString(written)));
    AsciiModelFileDialog* shown = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&]()
        {
            // The import dialog is of the same class and still exists, so it is excluded by
            // address as well as by the visibility test.
            for (QWidget* const widget : QApplication::allWidgets())
                if (auto* const dialog = qobject_cast<AsciiModelFileDialog*>(widget);
                    dialog != nullptr && dialog != &importer && dialog->isVisible())
                    shown = dialog;
            return shown != nullptr;
        },
        3000));
    AsciiModelFileDialog& exporter = *shown;
    Toggle* const headers = AsciiDialogWidget<Toggle>(exporter, "use_headers");
    ASSERT_NE(headers, nullptr);
    // One click turns the toggle over, so the check on write_header also shows that it started
    // switched off.
    QTest::mouseClick(headers, Qt::LeftButton);
    PumpFor(20);
    EXPECT_TRUE(exporter.options().write_header);
    std::uint32_t const before = exporter.columns().size();
    QTest::mouseClick(AsciiDialogWidget<Button>(exporter, "insert_column_button"), Qt::LeftButton);
    PumpFor(20);
    EXPECT_EQ(exporter.columns().size(), before + 1);
    // Emitting the signal stands in for confirming the field chooser, which leaves the new column
    // as the spacer it was created as.
    emit AsciiDialogWidget<FieldChooser>(exporter, "field_chooser")->accepted();
    AsciiDialogWidget<QCustomTabWidget>(exporter, "bottom_preview")->setCurrentIndex(1);
    PumpFor(20);
    std::string const preview =
        AsciiDialogWidget<QPlainTextEdit>(exporter, "file_browser")->toPlainText().toStdString();
    // Searching backwards from position 0 can match nowhere but at the start, so this is a "starts
    // with" test. The preview pads each tab with three spaces; the saved file has bare tabs.
    EXPECT_EQ(preview.rfind("Position X\t   Position Y\t   Position Z\t   ", 0), 0u) << preview;
    // One header line and four points, each ended by a newline, make 5.
    EXPECT_EQ(std::count(preview.begin(), preview.end(), '\n'), 5) << preview;

    Button* const save = AsciiDialogWidget<Button>(exporter, "confirm_button");
    QTest::mouseClick(save, Qt::LeftButton);
    // The file can exist before its content does, so an empty file counts as not written yet. On a
    // timeout the folder's listing goes into the message.
    EXPECT_TRUE(PumpUntil([&]() { return std::ifstream(written).good() && !RoadReadAll(written).empty(); }, 20000))
        << Listing(folder / "");
    CloseBoxes();
}

TEST_F(AsciiDialogRoadTest, PointsFileImportedThroughTheRibbonThenExported)
{
    std::string written;
    importThenExport(written);
    // An ASSERT inside importThenExport leaves that function alone, so the test has to stop itself
    // before it reads a file that may not exist.
    if (HasFatalFailure())
        return;
    std::string const text = RoadReadAll(written);
    // The text after the third tab is left open, as the heading of the added column follows there.
    EXPECT_EQ(text.rfind("Position X\tPosition Y\tPosition Z\t", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}

// The file holds the points where the imported file had them (the group's origin and the model's place both
// applied) and the added column's constant text on every row.
TEST_F(AsciiDialogRoadTest, ExportedFileEqualsTheExpectedFixture)
{
    std::string written;
    importThenExport(written);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(RoadReadAll(written), RoadReadAll(RoadFixture("points_export_expected.txt")));
}
