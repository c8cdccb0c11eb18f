// The delimited-text dialog on its own: the layout found in a file, the form and the options, cell
// colours, validity, the column menu, the export preview and the column templates.
#include "KALTO/ImportExport/AsciiModelFileDialog.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Text/StringStream.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/ExchangeFormats.h"
#include "KALTO/ImportExport/FieldChooser.h"
#include "KALTO/tests/AsciiDialogTestSupport.h"
#include "KALTO/tests/ModelManagerTestSupport.h"
#include "KALTO/tests/StartupTestSupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Design/Types/VertexProperty.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomTableWidget.h"
#include "Outside/Widgets/tests/FileChooserTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace KALTO;
using namespace KALTO::Testing;

namespace
{
/// The dialog with its option entry open to the test.
class OpenAsciiDialog : public AsciiModelFileDialog
{
  public:
    using AsciiModelFileDialog::AsciiModelFileDialog;
    using AsciiModelFileDialog::updateOptions;
};

/// The widgets of the dialog's forms, found by their object names.
struct Form
{
    // Looks every widget up once, so the dialog must outlive the form. A name that is not found
    // gives a null pointer here and shows up at the first use, not in the constructor.
    explicit Form(QWidget& d)
        : column_del_combo(AsciiDialogWidget<QCustomComboBox>(d, "column_del_combo")),
          start_line(AsciiDialogWidget<QCustomLineEdit>(d, "start_line")),
          end_line(AsciiDialogWidget<QCustomLineEdit>(d, "end_line")),
          file_preview_grid(AsciiDialogWidget<QCustomTableWidget>(d, "file_preview_grid")),
          bottom_preview(AsciiDialogWidget<QCustomTabWidget>(d, "bottom_preview")),
          export_data_preview(AsciiDialogWidget<QGroupBox>(d, "export_data_preview")),
          use_headers(AsciiDialogWidget<Toggle>(d, "use_headers")),
          use_partial_file_widget(AsciiDialogWidget<QWidget>(d, "use_partial_file_widget")),
          custom_precision(AsciiDialogWidget<QCheckBox>(d, "custom_precision")),
          decimal_precision(AsciiDialogWidget<QSpinBox>(d, "decimal_precision")),
          options_stack(AsciiDialogWidget<QCustomStackedWidget>(d, "options_stack")),
          field_chooser(AsciiDialogWidget<FieldChooser>(d, "field_chooser")),
          insert_column_button(AsciiDialogWidget<Button>(d, "insert_column_button")),
          file_browser(AsciiDialogWidget<QPlainTextEdit>(d, "file_browser")),
          top_tab(AsciiDialogWidget<QCustomTabWidget>(d, "top_tab")),
          confirm_button(AsciiDialogWidget<Button>(d, "confirm_button")),
          show_on_each_import_button(AsciiDialogWidget<Button>(d, "show_on_each_import_button"))
    {
    }
    QCustomComboBox* column_del_combo;
    // Counts lines from one, while the option behind it counts from zero.
    QCustomLineEdit* start_line;
    // Also counted from one; an empty text stands for reading to the end of the file.
    QCustomLineEdit* end_line;
    QCustomTableWidget* file_preview_grid;
    // Has one tab in an import and gains the text preview as a second tab, index 1, in an export.
    QCustomTabWidget* bottom_preview;
    QGroupBox* export_data_preview;
    Toggle* use_headers;
    QWidget* use_partial_file_widget;
    QCheckBox* custom_precision;
    // Its value reaches the options while custom_precision is ticked.
    QSpinBox* decimal_precision;
    // Turns to page 1 when a column is selected, which is where the tests expect the field
    // chooser.
    QCustomStackedWidget* options_stack;
    FieldChooser* field_chooser;
    Button* insert_column_button;
    QPlainTextEdit* file_browser;
    QCustomTabWidget* top_tab;
    // Its tooltip carries the reason when the layout cannot be run.
    Button* confirm_button;
    Button* show_on_each_import_button;
};

std::string FixturePath(char const* name)
{
    return std::string(KALTO_TEST_DATA) + "/ascii/" + name;
}

// A section without a header item gives an empty string, so a wrong column count fails the
// comparison instead of dereferencing null.
std::string Header(QTableWidget const& table, int column)
{
    QTableWidgetItem const* const item = table.horizontalHeaderItem(column);
    return item != nullptr ? item->text().toStdString() : std::string();
}

// Builds the expected text from the translation id and the English wording, then puts the column's
// name in for the placeholder, so the checks do not depend on the language. Without a name the
// text is used as it stands.
std::string Tooltip(char const* id, char const* english, char const* name = nullptr)
{
    TranslatedString text(id, english);
    if (name != nullptr)
        text.replace("[column_name]", String(name));
    return text.translation().c_str();
}

// Tests the dialog without a main window, against the model manager that the base fixture
// provides.
class AsciiModelFileDialogTest : public ModelManagerTest
{
  protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        ExchangeFormats::EnableAll();
    }

    // The request's lookup is the test's own manager, so what a read brings in can be found there
    // afterwards.
    FactoryParameters request(std::string const& path, FileFormat const& format = AsciiFactory::PointFormat())
    {
        FactoryParameters params(File(String(path.c_str())), format, String("default"));
        params.lookup = manager.get();
        return params;
    }

    /// Lets the posted form update run.
    static void settleForm() { QTest::qWait(5); }

    // As a member it exists before SetUp and lasts until after TearDown, so the settings and
    // template folders stay in place for the whole test.
    StartupSandbox sandbox;
};
} // namespace

// Follows one file from detection to the form, the column list, the grid and the confirm button,
// then checks which parts an import hides.
TEST_F(AsciiModelFileDialogTest, OpenedFileGivesLayoutAxesAndCellColours)
{
    OpenAsciiDialog dialog(true, nullptr);
    // Handing over the request is what starts the detection. The form is filled by a posted
    // update, so it is read after settleForm.
    dialog.setRequests({request(FixturePath("points_semicolon.txt"))});
    settleForm();
    Form ui(dialog);

    EXPECT_EQ(ui.top_tab->currentIndex(), 0);
    EXPECT_EQ(dialog.options().delimiter, ';');
    EXPECT_EQ(ui.column_del_combo->getValue(), String(";"));
    EXPECT_EQ(ui.start_line->text().toStdString(), "2");
    // Four columns in the file: the ids, left ignored, and the three axes, which is why the loop
    // below compares column c + 1 with axis c.
    ASSERT_EQ(dialog.columns().size(), 4u);
    EXPECT_TRUE(dialog.columns()[0].field.isIgnored());
    for (std::uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(dialog.columns()[c + 1].field, DesignParameter(VertexProperty::POSITION, c));
    EXPECT_EQ(Header(*ui.file_preview_grid, 0), "Ignore");
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(Header(*ui.file_preview_grid, c),
                  DesignParameter(VertexProperty::POSITION, c - 1).displayName().translation().c_str());
    // The header row is dark, data cells of the axes in the valid colour, ids dark (ignored).
    QColor const valid = QTTools::convert(ColorOptions::valid_color.get());
    // Black marks both a line before the data and a column that is ignored, so cell (0, 1) is dark
    // although its column is X.
    EXPECT_EQ(ui.file_preview_grid->item(0, 1)->background().color(), QColor(0, 0, 0, 255));
    EXPECT_EQ(ui.file_preview_grid->item(1, 0)->background().color(), QColor(0, 0, 0, 255));
    // Rows 1 to 4 and columns 1 to 3 are the twelve coordinates of the four points.
    for (int r = 1; r < 5; ++r)
        for (int c = 1; c < 4; ++c)
            EXPECT_EQ(ui.file_preview_grid->item(r, c)->background().color(), valid) << r << "," << c;
    EXPECT_TRUE(dialog.isValid());
    EXPECT_TRUE(ui.confirm_button->isEnabled());
    // The detected layout is no change against the defaults.
    EXPECT_FALSE(dialog.canRevertOptions());

    // Import mode: no Preview tab, no exported fields, no header toggle.
    EXPECT_EQ(ui.bottom_preview->count(), 1);
    EXPECT_TRUE(ui.export_data_preview->isHidden());
    EXPECT_TRUE(ui.use_headers->isHidden());
    EXPECT_TRUE(ui.show_on_each_import_button->isHidden());
    dialog.resize(1000, 640);
    dialog.show();
    settleForm();
    EXPECT_TRUE(Screenshot(dialog, "ascii_import_dialog.png"));
}

// Goes both ways: text typed into the form must reach the options, and options set from code must
// show in the form.
TEST_F(AsciiModelFileDialogTest, FormFieldsBecomeOptionsAndBack)
{
    OpenAsciiDialog dialog(true, nullptr);
    dialog.setRequests({request(FixturePath("comma_plain.txt"))});
    settleForm();
    Form ui(dialog);
    dialog.show();

    // Clears the field with a key of its own, because typing an empty text sends no keys and would
    // leave the old value. Return then commits the entry, and the posted update is given time to
    // run.
    auto type_into = [&](QCustomLineEdit* field, char const* text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settleForm();
    };
    type_into(ui.end_line, "");
    // The largest 32-bit value, which the dialog uses when the end line is left empty.
    EXPECT_EQ(dialog.options().end_line, 4294967295u);
    type_into(ui.start_line, "1");
    EXPECT_EQ(dialog.options().start_line, 0u);
    type_into(ui.end_line, "10");
    EXPECT_EQ(dialog.options().end_line, 9u);
    settleForm();
    // With start 0 and end 9 the grid holds 9 - 0 = 9 rows.
    EXPECT_EQ(ui.file_preview_grid->rowCount(), 9);

    // The options' end line shows empty for the values that mean no end.
    for (std::uint32_t none : {0u, 4294967294u, 4294967295u})
    {
        // Works on a copy of the current options, so the end line is the one value that changes on
        // each pass.
        FactoryOptions options = dialog.options();
        options.end_line = none;
        dialog.updateOptions(options);
        // Moves the focus off the end line, so its text is read while it is not being edited.
        ui.start_line->setFocus();
        settleForm();
        EXPECT_TRUE(ui.end_line->text().isEmpty()) << none;
    }
    FactoryOptions options = dialog.options();
    options.end_line = 41;
    dialog.updateOptions(options);
    settleForm();
    // The option 41 counts from zero and shows as 41 + 1.
    EXPECT_EQ(ui.end_line->text().toStdString(), "42");

    // A typed "|" and a picked "Tab".
    QCustomComboBox& delimiter = *ui.column_del_combo;
    delimiter.setFocus();
    // Replaces the whole text, so the delimiter typed is the single character "|" and not an
    // addition to the old one.
    delimiter.lineEdit()->selectAll();
    QTest::keyClicks(delimiter.lineEdit(), "|");
    QTest::keyClick(delimiter.lineEdit(), Qt::Key_Return);
    settleForm();
    EXPECT_EQ(dialog.options().delimiter, '|');
    delimiter.setCurrentIndex(delimiter.findText("Tab"));
    // Setting the index from code does not emit activated in Qt, which reports a person's choice,
    // so the test sends the signal itself.
    emit delimiter.activated(delimiter.currentIndex());
    settleForm();
    EXPECT_EQ(dialog.options().delimiter, '\t');
}

// An export dialog has no file to detect a layout from, so decimals and header are tested on an
// output path alone.
TEST_F(AsciiModelFileDialogTest, DecimalsAndHeadersOfAnExport)
{
    // The first argument chooses the direction: true for an import, false for an export.
    OpenAsciiDialog dialog(false, nullptr);
    dialog.setRequests({request(std::string("/tmp/never_written.txt"))});
    settleForm();
    Form ui(dialog);
    dialog.show();
    // Choosing a range of lines belongs to reading, so that part is hidden here, while the text
    // preview adds a second tab.
    EXPECT_TRUE(ui.use_partial_file_widget->isHidden());
    EXPECT_EQ(ui.bottom_preview->count(), 2);

    QTest::mouseClick(ui.custom_precision, Qt::LeftButton);
    ui.decimal_precision->setValue(3);
    settleForm();
    // One number in the form sets both limits: 3 means at least and at most three decimals, so
    // every value gets exactly three.
    EXPECT_EQ(dialog.options().min_decimals, 3u);
    EXPECT_EQ(dialog.options().max_decimals, 3u);
    // The second click unticks the box and brings back the open range, from 0 to 4294967294. That
    // upper value is one below the largest 32-bit number.
    QTest::mouseClick(ui.custom_precision, Qt::LeftButton);
    settleForm();
    EXPECT_EQ(dialog.options().min_decimals, 0u);
    EXPECT_EQ(dialog.options().max_decimals, 4294967294u);

    QTest::mouseClick(ui.use_headers, Qt::LeftButton);
    settleForm();
    EXPECT_TRUE(dialog.options().write_header);
    EXPECT_TRUE(ui.use_headers->isChecked());
}

// Sets three layouts on the same file: X given twice, every column ignored, and a field its cells
// do not suit. The first two block confirmation, each with its own reason.
TEST_F(AsciiModelFileDialogTest, DuplicateAndMissingFieldsBlockConfirmation)
{
    OpenAsciiDialog dialog(true, nullptr);
    dialog.setRequests({request(FixturePath("comma_plain.txt"))});
    settleForm();
    Form ui(dialog);
    DesignParameter const x(VertexProperty::POSITION, 0);
    FactoryOptions options = dialog.options();
    // X stands in columns 0 and 1, and the tooltip must name that very column. Y is missing as
    // well, but the duplicate is the reason shown.
    options.parameters = {x, x, DesignParameter(VertexProperty::POSITION, 2)};
    dialog.updateOptions(options);
    settleForm();
    EXPECT_FALSE(dialog.isValid());
    EXPECT_FALSE(ui.confirm_button->isEnabled());
    EXPECT_EQ(ui.confirm_button->toolTip().toStdString(),
              Tooltip("invalid_ascii_duplicate_column", "[column_name] has duplicate definition",
                      x.displayName().translation().c_str()));

    // Three ignored columns leave nothing to import, which is a different reason from the
    // duplicate one.
    options.parameters = {AsciiFactory::NoneParameter(), AsciiFactory::NoneParameter(), AsciiFactory::NoneParameter()};
    dialog.updateOptions(options);
    settleForm();
    EXPECT_FALSE(dialog.isValid());
    EXPECT_EQ(ui.confirm_button->toolTip().toStdString(),
              Tooltip("invalid_ascii_no_data", "There is no data to perform a function"));

    // A field no cell suits is coloured as an error, yet the layout stays valid.
    options.parameters = {DesignParameter(String("scan_time")), x, AsciiFactory::NoneParameter()};
    dialog.updateOptions(options);
    settleForm();
    // Colours and validity are separate: the cells of column 0 turn red, but one field is used
    // once and another is X, so no rule of the layout is broken.
    EXPECT_TRUE(dialog.isValid());
    // Row 0 can be checked here because this file has no header line and its data begin at once.
    EXPECT_EQ(Form(dialog).file_preview_grid->item(0, 0)->background().color(),
              QTTools::convert(ColorOptions::error_color.get()));
}

// Clearing a field in an import must keep the column, since the columns have to go on matching the
// values in the file.
TEST_F(AsciiModelFileDialogTest, DeletingAFieldIgnoresItOnImport)
{
    OpenAsciiDialog dialog(true, nullptr);
    dialog.setRequests({request(FixturePath("comma_plain.txt"))});
    settleForm();
    dialog.show();
    Form ui(dialog);
    // Item views take mouse events on their viewport, and visualItemRect gives the cell's place in
    // the viewport's coordinates. The dialog is shown beforehand so that the grid is laid out.
    QTest::mouseClick(ui.file_preview_grid->viewport(), Qt::LeftButton, {},
                      ui.file_preview_grid->visualItemRect(ui.file_preview_grid->item(1, 1)).center());
    // Clicking any cell selects its whole column, and the options area turns to the page of the
    // field chooser.
    EXPECT_EQ(dialog.selectedColumn(), 1u);
    EXPECT_EQ(ui.options_stack->currentIndex(), 1);
    emit ui.field_chooser->cleared();
    settleForm();
    // Still three columns: the field at index 1 became ignored, and X and Z keep their places on
    // either side.
    ASSERT_EQ(dialog.columns().size(), 3u);
    EXPECT_TRUE(dialog.columns()[1].field.isIgnored());
    EXPECT_EQ(Header(*ui.file_preview_grid, 1), "Ignore");
    // Clearing also ends the selection, so later field choices cannot land on this column.
    EXPECT_EQ(dialog.selectedColumn(), AsciiModelFileDialog::NoColumn);
}

// Takes the column list through adding, inserting, deleting and a click beyond its end, checking
// the count and the selected index after each. The steps build on one another: 3 columns, then 4,
// 5, 4 and 5.
TEST_F(AsciiModelFileDialogTest, ExportColumnsMenuAndPreview)
{
    // 200 points read into the scene, then offered to the export dialog.
    StartupSandbox const& files = sandbox;
    std::string const path = files.path("points200.txt");
    {
        std::ofstream out(path);
        // Line i = 1 reads "1.5,2.25,3.75". The fractions .5, .25 and .75 are exact in binary.
        for (int i = 0; i < 200; ++i)
            out << i << ".5," << (2 * i) << ".25," << (3 * i) << ".75\n";
    }
    FactoryParameters read = request(path);
    // The factory is called directly, without the dialog's detection, so delimiter and columns
    // have to be given by hand.
    read.options.delimiter = ',';
    read.options.parameters = {DesignParameter(VertexProperty::POSITION, 0),
                               DesignParameter(VertexProperty::POSITION, 1),
                               DesignParameter(VertexProperty::POSITION, 2)};
    ASSERT_TRUE(AsciiFactory().readFile(read));
    ASSERT_FALSE(read.ids.isEmpty());
    settle();

    OpenAsciiDialog dialog(false, nullptr);
    FactoryParameters write = request(files.path("out.txt"));
    // The models go to the dialog twice, as ids of the request and through setUUIDs below.
    write.ids = read.ids;
    dialog.setRequests({write});
    dialog.setUUIDs(read.ids);
    settleForm();
    Form ui(dialog);
    dialog.show();
    // The factory's default columns: X, Y and Z.
    ASSERT_EQ(dialog.columns().size(), 3u);
    EXPECT_TRUE(dialog.isValid());
    std::string const text = ui.file_browser->toPlainText().toStdString();
    // The preview is shortened: 200 points would need at least 200 lines, but it holds 63 line
    // ends, and a line of dots marks the place of the rows left out.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 60 + 3);
    EXPECT_NE(text.find("\n...\n"), std::string::npos);
    // The grid shows one column more than the layout has. Index 3 is no field yet but the place to
    // click for a new one.
    EXPECT_EQ(Header(*ui.file_preview_grid, 3), "Click to Add");

    // "Add Field" appends a spacer column and selects it.
    QTest::mouseClick(ui.insert_column_button, Qt::LeftButton);
    settleForm();
    // The new column takes index 3, where the grid offered "Click to Add", and is selected at once
    // so its field can be chosen.
    ASSERT_EQ(dialog.columns().size(), 4u);
    EXPECT_EQ(dialog.selectedColumn(), 3u);
    EXPECT_EQ(ui.options_stack->currentIndex(), 1);
    // An ignored field is titled "Spacer" in an export, where it writes a column of its own, and
    // "Ignore" in an import.
    EXPECT_EQ(Header(*ui.file_preview_grid, 3), "Spacer");
    emit ui.field_chooser->accepted();
    settleForm();
    // Accepting the chooser ends the selection but keeps the column.
    EXPECT_EQ(dialog.selectedColumn(), AsciiModelFileDialog::NoColumn);

    // "Insert New Field Before" with column 2 selected: the new column is 2 and selected, old 2 is 3.
    emit ui.file_preview_grid->horizontalHeader()->sectionClicked(2);
    // The menu acts on the selected column, so the selection must be in place before an action is
    // triggered.
    ASSERT_EQ(dialog.selectedColumn(), 2u);
    // The menu is handed to the caller, who deletes it below. Its actions are taken by position: 0
    // inserts before the column, 2 deletes it.
    QMenu* const menu = dialog.createColumnMenu();
    menu->actions()[0]->trigger();
    QTest::qWait(5);
    ASSERT_EQ(dialog.columns().size(), 5u);
    EXPECT_EQ(dialog.selectedColumn(), 2u);
    // The inserted column starts out ignored, and Z has moved from 2 to 3.
    EXPECT_TRUE(dialog.columns()[2].field.isIgnored());
    EXPECT_EQ(dialog.columns()[3].field, DesignParameter(VertexProperty::POSITION, 2));
    // Deleting on export removes the column.
    menu->actions()[2]->trigger();
    QTest::qWait(5);
    // The selected column was the inserted one, so 5 - 1 = 4 remain and Z is back at index 2.
    EXPECT_EQ(dialog.columns().size(), 4u);
    EXPECT_EQ(dialog.columns()[2].field, DesignParameter(VertexProperty::POSITION, 2));
    delete menu;

    // A click far past the last column appends one at the end.
    ui.file_preview_grid->setColumnCount(9);
    // Section 8 lies well past the four fields. The new column must get index 4, the next free
    // one, not the index clicked.
    emit ui.file_preview_grid->horizontalHeader()->sectionClicked(8);
    EXPECT_EQ(dialog.columns().size(), 5u);
    EXPECT_EQ(dialog.selectedColumn(), 4u);
    // The exported fields slide in beside the text preview.
    emit ui.field_chooser->accepted();
    ui.bottom_preview->setCurrentIndex(1);
    dialog.resize(1000, 640);
    // The panel becomes visible some time after the tab is changed, so this waits for it, and the
    // pause after it lets the movement end before the screenshot.
    EXPECT_TRUE(PumpUntil([&]() { return ui.export_data_preview->isVisible(); }, 2000));
    QTest::qWait(300);
    EXPECT_TRUE(Screenshot(dialog, "ascii_export_dialog.png"));
}

// Covers the proposed name, what a template file holds, a template opened for another format and a
// save that fails.
TEST_F(AsciiModelFileDialogTest, TemplatesSaveOpenAndCheckTheirPattern)
{
    File const folder = AsciiModelFileDialog::TemplateFolder();
    EXPECT_TRUE(folder.exists());
    EXPECT_EQ(AsciiModelFileDialog::ProposedTemplateName().translation(), String("Import Format 1"));
    // None of these files is named like a proposal, so the number comes from how many templates
    // there are: three files give 4. File names are joined directly to the folder's path, which
    // must therefore end in a separator.
    for (char const* name : {"a.ascii_temp", "b.ascii_temp", "c.ascii_temp"})
        std::ofstream(std::string(folder.getPath().c_str()) + name) << "";
    EXPECT_EQ(AsciiModelFileDialog::ProposedTemplateName().translation(), String("Import Format 4"));

    // A station layout with a typed name holding separators, saved with a password set.
    OpenAsciiDialog stations(true, nullptr);
    stations.setRequests({request(FixturePath("comma_plain.txt"), AsciiFactory::StationFormat(true))});
    settleForm();
    FactoryOptions options = stations.options();
    // The typed name contains "|" and "," on purpose: after saving and opening it must come back
    // as one field and not be split into several.
    options.parameters = {DesignParameter(String("a|b,c")),
                          DesignParameter(DesignParameter::SpecialParameter::POSITION, 0),
                          AsciiFactory::NoneParameter()};
    options.user_password = String("secret");
    stations.updateOptions(options);
    settleForm();
    File const saved(folder.getPath() + String("stations.ascii_temp"));
    ASSERT_TRUE(stations.saveTemplateTo(saved));
    std::stringstream content;
    content << std::ifstream(saved.getPath().c_str()).rdbuf();
    // The key for the password stays in the file, but its value must not be written there.
    EXPECT_NE(content.str().find("parameters"), std::string::npos);
    EXPECT_EQ(content.str().find("secret"), std::string::npos);
    EXPECT_NE(content.str().find("user_password"), std::string::npos);

    // Opened for points: the station field does not fit (the last such column names the reason) and
    // confirmation is blocked.
    OpenAsciiDialog points(true, nullptr);
    points.setRequests({request(FixturePath("comma_plain.txt"))});
    settleForm();
    points.openTemplateFrom(saved);
    settleForm();
    ASSERT_EQ(points.columns().size(), 3u);
    // The opened template is taken over even though it does not fit, so the columns can be looked
    // at and corrected while confirmation is blocked.
    EXPECT_EQ(points.columns()[0].field, DesignParameter(String("a|b,c")));
    EXPECT_FALSE(points.isValid());
    DesignParameter const station_x(DesignParameter::SpecialParameter::POSITION, 0);
    EXPECT_EQ(Form(points).confirm_button->toolTip().toStdString(),
              Tooltip("invalid_ascii_invalid_column", "[column_name] has data that does not fit the expected pattern",
                      station_x.displayName().translation().c_str()));

    // A write that fails is shown and leaves the options file as it was.
    File const unwritable(String("/proc/no_such_folder/t.ascii_temp"));
    {
        ShownBoxes boxes;
        // Linux allows no folders to be created under /proc, so this write fails whatever rights
        // the test runs with.
        EXPECT_FALSE(points.saveTemplateTo(unwritable));
        // The message box may open after saveTemplateTo has returned, so it is waited for before
        // being closed.
        EXPECT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }, 3000));
        OpenBox()->close();
    }
}

// Goes through the buttons and the file chooser instead of calling the save and open methods,
// using one dialog to write the template and a second to read it.
TEST_F(AsciiModelFileDialogTest, TemplateButtonsSaveAndOpenThroughTheChooser)
{
    // The dialog does not hand out its chooser, so the application's top-level windows are
    // searched for one that is visible. Null comes back after three seconds without one, and each
    // call asserts on it.
    auto shown_chooser = []() -> FileChooserDialog*
    {
        FileChooserDialog* shown = nullptr;
        PumpUntil(
            [&shown]()
            {
                for (QWidget* const widget : QApplication::topLevelWidgets())
                    if (auto* const chooser = qobject_cast<FileChooserDialog*>(widget);
                        chooser != nullptr && chooser->isVisible())
                        shown = chooser;
                return shown != nullptr;
            },
            3000);
        return shown;
    };
    OpenAsciiDialog saving(true, nullptr);
    saving.setRequests({request(FixturePath("points_semicolon.txt"))});
    settleForm();
    FactoryOptions layout = saving.options();
    // Detection leaves column 0 ignored in this file. Setting it to another field makes the
    // template differ from the layout that the second dialog would find by itself.
    layout.parameters[0] = DesignParameter(String("code"));
    saving.updateOptions(layout);
    settleForm();
    saving.show();
    QTest::mouseClick(AsciiDialogWidget<Button>(saving, "save_ascii_template"), Qt::LeftButton);
    FileChooserDialog* const save_chooser = shown_chooser();
    ASSERT_NE(save_chooser, nullptr);
    // This is the object name Qt gives the name field in its own, non-native file dialog.
    auto* const name = save_chooser->fileDialog()->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // A prefix test, so that an extension after the proposed name is accepted too.
    EXPECT_TRUE(name->text().startsWith("Import Format 1")) << name->text().toStdString();
    std::string const path = std::string(AsciiModelFileDialog::TemplateFolder().getPath().c_str()) + "Mine";
    ASSERT_TRUE(ChooseInChooser(save_chooser, QString::fromStdString(path)));
    // The path was entered without an extension, so finding this file shows that it was added on
    // saving.
    ASSERT_TRUE(PumpUntil([&]() { return std::ifstream(path + ".ascii_temp").good(); }, 3000));

    OpenAsciiDialog opening(true, nullptr);
    opening.setRequests({request(FixturePath("points_semicolon.txt"))});
    settleForm();
    // Checked before the template is opened, so the match at the end can come from the template
    // alone.
    ASSERT_TRUE(opening.columns()[0].field.isIgnored());
    opening.show();
    QTest::mouseClick(AsciiDialogWidget<Button>(opening, "open_ascii_template"), Qt::LeftButton);
    FileChooserDialog* const open_chooser = shown_chooser();
    ASSERT_NE(open_chooser, nullptr);
    ASSERT_TRUE(ChooseInChooser(open_chooser, QString::fromStdString(path + ".ascii_temp")));
    settleForm();
    // The sizes are asserted first because the loop below indexes both lists with the same c.
    ASSERT_EQ(opening.columns().size(), saving.columns().size());
    for (std::uint32_t c = 0; c < saving.columns().size(); ++c)
        EXPECT_EQ(opening.columns()[c].field, saving.columns()[c].field) << c;
    EXPECT_EQ(opening.options().delimiter, ';');
}

// A first line of column names is a header: the data start on the next line and X, Y and Z are proposed for the
// columns of decimal numbers, whichever way round the file has them.
TEST_F(AsciiModelFileDialogTest, AHeaderLineOfNamesIsSkippedAndTheAxesProposed)
{
    struct Case
    {
        char const* text;
        std::uint32_t start_line;
        int x_column;
    };
    std::vector<Case> const cases = {
        {"Name,X,Y,Z\nP1,1000.000,2000.000,50.000\nP2,1001.500,2002.250,51.000\n", 1, 1},
        {"x,y,z,name\n512345.125,4300012.375,50.000,P1\n512352.375,4300012.375,50.125,P2\n", 1, 0},
        {"512345.125,4300012.375,50.000,P1\n512352.375,4300012.375,50.125,P2\n", 0, 0},
        {"Name,X,Y,Z\nP1,1000,2000,50\nP2,1001,2002,51\n", 1, 1},
    };
    for (Case const& each : cases)
    {
        // Each case writes over the same path; the truncating open removes the longer text of the
        // case before it.
        std::string const path = sandbox.path("layout.csv");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << each.text;
        OpenAsciiDialog dialog(true, nullptr);
        dialog.setRequests({request(path)});
        settleForm();
        Form ui(dialog);
        EXPECT_EQ(dialog.options().delimiter, ',') << each.text;
        EXPECT_EQ(dialog.options().start_line, each.start_line) << each.text;
        ASSERT_EQ(dialog.columns().size(), 4u) << each.text;
        // The axes have to stand side by side: with x_column 1, columns 1, 2 and 3 are X, Y and Z.
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(dialog.columns()[static_cast<std::uint32_t>(each.x_column) + c].field,
                      DesignParameter(VertexProperty::POSITION, c))
                << each.text << " column " << each.x_column + static_cast<int>(c);
        EXPECT_TRUE(ui.confirm_button->isEnabled()) << each.text;
    }
}

// Station columns shown under a name of their own (the name, the inclination, the heading, the length) take the
// cells they read: the cells are marked valid, not red.
TEST_F(AsciiModelFileDialogTest, StationColumnsOfTheirOwnTitlesMarkTheirCellsValid)
{
    std::string const path = sandbox.path("stations.csv");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "S1,1.5,2.5,3.5,10,45,12\nS2,4.5,5.5,6.5,20,90,8\n";
    OpenAsciiDialog dialog(true, nullptr);
    dialog.setRequests({request(path, AsciiFactory::StationFormat(true))});
    settleForm();
    Buffer<DesignParameter> const offered = AsciiFactory::StationColumns();
    // Name, the three position axes, inclination, heading and length, in the file's order.
    FactoryOptions options = dialog.options();
    // Delimiter, start and columns are all set by hand, so the colours checked do not depend on
    // what detection made of this file.
    options.delimiter = ',';
    options.start_line = 0;
    // Entries 1 and 2 of the offered list are left out, so the seven chosen ones line up with the
    // seven values on each line.
    options.parameters = {offered[0], offered[3], offered[4], offered[5], offered[6], offered[7], offered[8]};
    dialog.updateOptions(options);
    settleForm();
    Form ui(dialog);
    QColor const valid = QTTools::convert(ColorOptions::valid_color.get());
    ASSERT_GE(ui.file_preview_grid->columnCount(), 7);
    // Two rows of seven cells, and a failure names the column by its header text.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(ui.file_preview_grid->item(r, c)->background().color(), valid)
                << Header(*ui.file_preview_grid, c) << " row " << r;
}

// The dialog reads the file only when Import is clicked: while the person sets the columns nothing reaches the
// registry, Cancel leaves it as it was, and Import brings the points in once.
TEST_F(AsciiModelFileDialogTest, NothingIsReadBeforeImportAndCancelLeavesTheRegistryAsItWas)
{
    std::string const path = sandbox.path("twenty.csv");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        char line[96];
        for (int i = 0; i < 20; ++i)
        {
            // The longest line, for i = 19, is "512364.125,4300031.375,50.500,P20" with its
            // newline, 34 characters, well inside the buffer.
            std::snprintf(line, sizeof(line), "%.3f,%.3f,50.500,P%d\n", 512345.125 + i, 4300012.375 + i, i + 1);
            out << line;
        }
    }
    // Counted before the dialog exists, so anything it adds at any later moment shows as a
    // difference.
    std::size_t const before = manager->getRootObjectIDs(false).size();
    OpenAsciiDialog dialog(true, nullptr);
    QSignalSpy loaded(&dialog, &AutoModelFileDialog::loaded);
    dialog.resize(1000, 640);
    dialog.show();
    dialog.setRequests({request(path)});
    dialog.beginProcess();
    settleForm();
    Form ui(dialog);
    // That nothing happens cannot be polled for, so a fixed pause gives an early read the time to
    // show itself.
    QTest::qWait(400);
    EXPECT_EQ(manager->getRootObjectIDs(false).size(), before);
    QTest::mouseClick(AsciiDialogWidget<Button>(dialog, "cancel_button"), Qt::LeftButton);
    QTest::qWait(400);
    EXPECT_EQ(manager->getRootObjectIDs(false).size(), before);
    EXPECT_EQ(loaded.count(), 0);

    // The same dialog is used for a second round after Cancel. Its widgets survive the reset, as
    // the form found earlier is still used for the click below.
    dialog.reset();
    dialog.setRequests({request(path)});
    dialog.beginProcess();
    settleForm();
    QTest::qWait(300);
    EXPECT_EQ(manager->getRootObjectIDs(false).size(), before);
    QTest::mouseClick(ui.confirm_button, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&]() { return loaded.count() > 0; }, 10000));
    // The wait ends at the first signal, and this then makes sure that there was no second one.
    EXPECT_EQ(loaded.count(), 1);
    // All twenty points belong to one model, so there is one id and not twenty.
    ASSERT_EQ(dialog.IDs().size(), 1u);
    EXPECT_TRUE(manager->model(dialog.IDs()[0]).isValid());
}

// A layout that cannot run says why beside the buttons, and the words go once it can.
TEST_F(AsciiModelFileDialogTest, TheReasonImportIsBlockedStandsBesideTheButtons)
{
    OpenAsciiDialog dialog(true, nullptr);
    dialog.resize(1000, 640);
    // The dialog must be on screen from here on, since isVisible is false for any child of a
    // hidden window and the label checks would say nothing.
    dialog.show();
    dialog.setRequests({request(FixturePath("comma_plain.txt"))});
    settleForm();
    auto* const reason = dialog.findChild<QLabel*>("invalid_reason_label");
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->isVisible());
    DesignParameter const x(VertexProperty::POSITION, 0);
    FactoryOptions options = dialog.options();
    // Keeps the detected layout, so the last step can go back to one known to be valid.
    FactoryOptions const valid = options;
    options.parameters = {x, x, DesignParameter(VertexProperty::POSITION, 2)};
    dialog.updateOptions(options);
    settleForm();
    EXPECT_TRUE(reason->isVisible());
    // The label shows the same words that the confirm button carries as its tooltip for a
    // duplicate column.
    EXPECT_EQ(reason->text().toStdString(),
              Tooltip("invalid_ascii_duplicate_column", "[column_name] has duplicate definition",
                      x.displayName().translation().c_str()));
    EXPECT_TRUE(Screenshot(dialog, "ascii_import_blocked.png"));
    FactoryOptions back = valid;
    dialog.updateOptions(back);
    settleForm();
    // Going back to the valid layout must hide the label, not merely change its text.
    EXPECT_FALSE(reason->isVisible());
}
