/*
 * Runs the dialog that lays delimited text out in columns, for reading a file into the project and
 * for writing models out, and registers its factories with the window content at start-up. The
 * layout is held twice: in the options (delimiter, line range, parameters) and in m_columns, which
 * adds the offered fields and value type. An edit goes through updateFromUISlot, which rebuilds
 * the options from controls and columns, then updateOptions, which copies parameters back into the
 * columns and requests a refresh. updateUINow writes the options into the controls under
 * m_updating, fills one preview and ends in checkValidity, which enables the confirm button.
 */
#include "KALTO/ImportExport/AsciiModelFileDialog.h"

#include "Base/Application/FileResource.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/ImportExport/AsciiLayoutDetection.h"
#include "KALTO/ImportExport/FieldChooser.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Design/Projections/CoordinateProjectionManager.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/Toggle.h"
#include "Outside/Widgets/Containers/QCustomStackedWidget.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/FileChooserDialog.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Layout/ResizeVisibleAnimation.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/QCustomTableWidget.h"
#include "ui_AsciiImportUI.h"
#include "ui_FieldChooserUI.h"
#include "ui_ImportSettings.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace KALTO
{
namespace
{
// The label is derived from the English wording itself, so callers in this file give one string
// for both.
TranslatedString AsciiText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// Goes through UTF-8 with an explicit byte count, so the result does not depend on the local code
// page or on where the first zero byte stands. ToQt is the reverse.
String FromQt(QString const& text)
{
    QByteArray const bytes = text.toUtf8();
    return String(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

QString ToQt(String const& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<qsizetype>(text.size()));
}

/// A combo's value: the current entry's, else the typed text.
String ComboValue(QCustomComboBox const& combo)
{
    return combo.getValue();
}

/// The pattern rule's equality: the name text, kind, number and component; display names aside.
bool SameField(DesignParameter const& a, DesignParameter const& b)
{
    return a.name() == b.name() && a.kind() == b.kind() && a.number() == b.number() && a.component() == b.component();
}

// Uses the full equality of DesignParameter, where SameField compares four properties. The axis
// assignment relies on this one, the pattern rule in checkValidity on the other.
bool Contains(Buffer<DesignParameter> const& fields, DesignParameter const& field)
{
    for (DesignParameter const& each : fields)
        if (each == field)
            return true;
    return false;
}

// Ties the dock's life to the manager's.
void AsciiDockEndsWithWindowManager(WindowManager& manager, QCustomDockWidget* dock)
{
    // The dock is also the connection's context object: if it is deleted earlier by other means,
    // Qt drops the connection and the lambda cannot delete it twice. The direct connection makes
    // the deletion happen while the manager is being destroyed, not in a later event.
    QObject::connect(
        &manager, &QObject::destroyed, dock, [dock]() { delete dock; }, Qt::DirectConnection);
}

/// The delimited-text dialog and its import and export docks for the window manager.
struct AsciiModelFileDialogRegistrar
{
    AsciiModelFileDialogRegistrar()
    {
        WindowContent::FileDialogs& dialog_slots = WindowContent::Get().file_dialogs;
        WindowContent::Fill(dialog_slots.createAsciiModelFileDialog,
                            std::function<AsciiModelFileDialog*(WindowManager&, bool)>(
                                [](WindowManager& manager, bool import)
                                {
                                    // The log stays null when the manager has no model manager or
                                    // no log manager; fillImportPreview tests for that before it
                                    // reports clipped lines.
                                    InfoPipe* log = nullptr;
                                    if (QTModelManager* const models = manager.modelManager())
                                        if (LogManager* const logs = models->logManager())
                                            log = logs->defaultLog();
                                    return new AsciiModelFileDialog(import, log, nullptr);
                                }));
        WindowContent::Fill(
            dialog_slots.asciiImporterWindow,
            std::function<DockWidget<AsciiModelFileDialog>*(WindowManager&, AsciiModelFileDialog*)>(
                [](WindowManager& manager, AsciiModelFileDialog* dialog) -> DockWidget<AsciiModelFileDialog>*
                {
                    if (dialog == nullptr)
                        return nullptr;
                    auto* const dock = new DockWidget<AsciiModelFileDialog>(dialog, manager.container());
                    // The lambda holds the manager weakly and looks at it again when the load has
                    // finished, since loading can end long after the dock was made.
                    QPointer<WindowManager> const owner(&manager);
                    QObject::connect(dialog, &AutoModelFileDialog::loaded, &manager,
                                     [owner, dialog]()
                                     {
                                         if (!owner.isNull())
                                             emit owner->userDataAdded(dialog->IDs());
                                     });
                    // The outcome passed with dialogEnded is ignored: the dock is put away
                    // whichever way the dialog ended.
                    QObject::connect(dialog, &ModelFileDialog::dialogEnded, &manager,
                                     [dock](bool) { dock->showDock(false); });
                    AsciiDockEndsWithWindowManager(manager, dock);
                    return dock;
                }));
        WindowContent::Fill(
            dialog_slots.asciiExporterWindow,
            std::function<DockWidget<AsciiModelFileDialog>*(WindowManager&, AsciiModelFileDialog*)>(
                [](WindowManager& manager, AsciiModelFileDialog* dialog) -> DockWidget<AsciiModelFileDialog>*
                {
                    if (dialog == nullptr)
                        return nullptr;
                    auto* const dock = new DockWidget<AsciiModelFileDialog>(dialog, manager.container());
                    QObject::connect(dialog, &ModelFileDialog::dialogEnded, &manager,
                                     [dock](bool) { dock->showDock(false); });
                    dock->setClosable(false);
                    dock->setHidable(false);
                    AsciiDockEndsWithWindowManager(manager, dock);
                    return dock;
                }));
    }
};
// Constructing this object during static initialization is what fills the three dialog slots;
// nothing else refers to it.
AsciiModelFileDialogRegistrar const ascii_model_file_dialog_registrar;
} // namespace

// --- Construction ------------------------------------------------------------------------------------

AsciiModelFileDialog::AsciiModelFileDialog(bool import, InfoPipe* log, QWidget* parent)
    : AutoModelFileDialog(import, log, parent), m_form(new Ui::AsciiImportUI())
{
    // The preview reads the file's first lines itself: the file is read into the project only on Import.
    setReadBeforeConfirm(false);
    // The page starts without a parent; inserting it as the first tab of the base dialog hands it
    // over to that tab widget.
    auto* const page = new QWidget(nullptr);
    m_form->setupUi(page);
    Ui::AsciiImportUI& ui = *m_form;
    ui.bottom_preview->addTab(ui.table_view, AsciiText("Table"));
    ui.bottom_preview->addTab(ui.file_tab, AsciiText("Preview"));
    ui.bottom_preview->setTabPosition(QTabWidget::West);
    m_ui->top_tab->insertTab(0, page, AsciiText("Ascii Settings"));
    m_ui->top_tab->setCurrentIndex(0);

    setupFormatCombo();
    m_ui->show_on_each_import_button->hide();
    connect(ui.file_format_combo, &QCustomComboBox::edited, this, &AsciiModelFileDialog::onFormatChanged);

    ui.start_line->setup<unsigned int>(AsciiText("Start Line"));
    // The boxes count lines from 1 while the options count from 0; updateUINow adds the 1 and
    // asciiOptionsFromUI takes it off.
    ui.start_line->customValidator()->minimum = 1.0;
    ui.end_line->setup<unsigned int>(AsciiText("End Line"));
    ui.end_line->customValidator()->minimum = 1.0;
    // An empty end box is a valid entry: it stands for no end line.
    ui.end_line->customValidator()->allow_empty = true;
    // After the set-up, which makes the title the placeholder.
    ui.end_line->setPlaceholderText(ToQt(AsciiText("Unused").translation()));

    connect(ui.start_line, &QCustomLineEdit::editingFinishedSignal, this, &AsciiModelFileDialog::updateFromUISlot);
    connect(ui.end_line, &QCustomLineEdit::editingFinishedSignal, this, &AsciiModelFileDialog::updateFromUISlot);
    connect(ui.decimal_precision, &QSpinBox::valueChanged, this, &AsciiModelFileDialog::updateFromUISlot);
    connect(ui.custom_precision, &QCheckBox::toggled, this, &AsciiModelFileDialog::updateFromUISlot);
    connect(ui.column_del_combo, &QCustomComboBox::edited, this, &AsciiModelFileDialog::updateFromUISlot);

    connect(ui.file_preview_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { selectColumn(static_cast<uint>(column)); });
    connect(ui.file_preview_grid, &QTableWidget::cellClicked, this,
            [this](int, int column) { selectColumn(static_cast<uint>(column)); });
    // The list and the grid both lead to selectColumn. The row is tested here because clearing the
    // list reports row -1, and because an unknown number would make selectColumn append a column
    // on export.
    connect(ui.export_list, &QListWidget::currentRowChanged, this,
            [this](int row)
            {
                if (row >= 0 && static_cast<std::uint32_t>(row) < m_columns.size())
                    selectColumn(static_cast<uint>(row));
            });
    ui.export_list->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.export_list->setSelectionBehavior(QAbstractItemView::SelectRows);

    ui.use_partial_file_widget->setVisible(m_import);
    ui.export_list->setVisible(!m_import);
    ui.custom_precision->setVisible(!m_import);
    ui.decimal_precision->setVisible(!m_import);
    FieldChooser& chooser = *ui.field_chooser;
    // The type widgets are rebuilt only when the chooser's mode differs from the dialog's
    // direction. Custom field names are for import only.
    if (chooser.custom_fields != m_import)
    {
        chooser.custom_fields = m_import;
        chooser.ui->field_name->setAllowCustom(m_import);
        chooser.updateTypeWidgets();
    }

    ui.bottom_preview->setCurrentIndex(0);
    // The export data preview shows only while a tab other than the table is in front.
    connect(ui.bottom_preview, &QCustomTabWidget::currentTabChangedSignal, this,
            [this](int index) { ResizeVisibleAnimation::run(m_form->export_data_preview, index != 0, false, -1, 0); });

    setupDelimiterCombo();

    ui.use_headers->setup(AsciiText(m_import ? "Has Headers" : "Write Headers"), String(),
                          [this](Button*) { updateFromUISlot(); });
    ui.use_headers->setCheckable(true);
    ui.use_headers->setVisible(!m_import);
    chooser.ui->clear_button->setTitle(AsciiText(m_import ? "Clear" : "Delete"));

    // Import works from the table alone, so the text tab goes. Export gets the column menu twice:
    // here on the chooser's button, and as a context menu on the grid and the list.
    if (m_import)
    {
        ui.bottom_preview->removeTab(1);
        ui.export_data_preview->hide();
    }
    else
    {
        QMenu* const menu = createColumnMenu();
        // QWidget::setParent without flags would reset the window flags and turn the popup into a
        // plain child widget, so the menu's own flags are passed along.
        menu->setParent(this, menu->windowFlags());
        chooser.ui->extra_options->setMenu(menu);
        chooser.ui->extra_options->setVisible(true);
        for (QWidget* const widget :
             {static_cast<QWidget*>(ui.file_preview_grid), static_cast<QWidget*>(ui.export_list)})
        {
            widget->setContextMenuPolicy(Qt::CustomContextMenu);
            // The point arrives in the widget's own coordinates, while QMenu::exec wants screen
            // coordinates.
            connect(widget, &QWidget::customContextMenuRequested, this,
                    [this, widget](QPoint point) { showColumnContextMenu(widget->mapToGlobal(point)); });
        }
    }

    connect(&chooser, &FieldChooser::accepted, this, &AsciiModelFileDialog::onFieldChooserAccepted);
    connect(&chooser, &FieldChooser::cleared, this, &AsciiModelFileDialog::onFieldChooserDeleted);
    connect(&chooser, &FieldChooser::edited, this, &AsciiModelFileDialog::onFieldChooserEdited);

    ui.save_ascii_template->setup(AsciiText("Save Template"), String("save_ascii"),
                                  [this](Button* origin) { saveTemplate(origin); });
    ui.open_ascii_template->setup(AsciiText("Open Template"), String("open_ascii"),
                                  [this](Button* origin) { openTemplate(origin); });
    ui.save_ascii_template->setButtonState(Button::e_text_beside_icon_full_width);
    ui.open_ascii_template->setButtonState(Button::e_text_beside_icon_full_width);

    ui.file_preview_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->file_setting_box->hide();
    m_ui->cancel_button->setButtonState(Button::e_text_beside_icon_full_width);
    m_ui->confirm_button->setButtonState(Button::e_text_beside_icon_full_width);
    m_ui->confirm_button->setToolTip(AsciiText("Load File Into Project"));
    // The reason a layout cannot run stands beside the buttons, not only in the disabled button's tooltip.
    m_invalid_reason = new QLabel(this);
    m_invalid_reason->setObjectName("invalid_reason_label");
    m_invalid_reason->setWordWrap(true);
    m_invalid_reason->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_invalid_reason->hide();
    // Placed at position 1 with a stretch of 1, so the label takes the spare width in the button
    // row.
    m_ui->action_button_layout->insertWidget(1, m_invalid_reason, 1);

    InterfaceOrientationController::Default().run(ui.top_options_layout, QBoxLayout::LeftToRight,
                                                  QBoxLayout::TopToBottom);
}

AsciiModelFileDialog::~AsciiModelFileDialog()
{
    // The context menu is created on demand without a parent, so it is deleted here; it is null if
    // it was never opened. The menu on the chooser's button is a child of the dialog and goes with
    // it.
    delete m_column_menu;
    delete m_form;
}

void AsciiModelFileDialog::setupDelimiterCombo()
{
    QCustomComboBox& combo = *m_form->column_del_combo;
    combo.setAllowCustom(true);
    // Keeps the mode and pattern of the combo's present validator and changes only the maximum.
    // Custom text is allowed, so delimiters outside the four listed ones can be typed.
    QCustomValidator validator(nullptr);
    validator.mode = combo.customValidator()->mode;
    validator.setRegex(combo.customValidator()->regex());
    validator.maximum = 1.0;
    combo.setCustomValidator(validator);
    combo.setup(
        AsciiText("Deliminator"), Buffer<String>({String(","), String(" "), String("\t"), String(";")}),
        Buffer<TranslatedString>({AsciiText("Comma"), AsciiText("Space"), AsciiText("Tab"), AsciiText("Semi-Colon")}));
    combo.setValue(String(","));
}

void AsciiModelFileDialog::setupFormatCombo()
{
    QCustomComboBox& combo = *m_form->file_format_combo;
    combo.setVisible(true);
    Buffer<FileFormat> formats;
    ModelFactory::DefaultFactory().getSupportedFormats(formats, m_import);
    Buffer<String> ids;
    Buffer<TranslatedString> labels;
    for (FileFormat const& format : formats)
    {
        // Only formats laid out by a template belong in this dialog. An id that was already added
        // is passed over, so ids and labels stay in step, one entry for each format.
        if (!format.uses_template)
            continue;
        String id;
        StringStream<UUID>::toString(format.id, id);
        if (ids.contains(id))
            continue;
        ids.add(id);
        labels.add(format.name);
    }
    combo.setup(AsciiText("Format"), ids, labels);
}

String AsciiModelFileDialog::chosenFormatId() const
{
    return ComboValue(*m_form->file_format_combo);
}

// The first request decides for all of them. It selects the kind of position parameter in
// assignDefaultAxes and the fields accepted in the preview. Without requests the data counts as
// points.
bool AsciiModelFileDialog::isStation() const
{
    return !m_requests.empty() && AsciiFactory::IsStationRequest(m_requests.front());
}

// --- Requests ----------------------------------------------------------------------------------------

void AsciiModelFileDialog::onFormatChanged()
{
    UUID chosen;
    StringStream<UUID>::fromString(chosenFormatId(), chosen);
    Buffer<FileFormat> formats;
    ModelFactory::DefaultFactory().getSupportedFormats(formats, m_import);
    FileFormat const* found = nullptr;
    for (FileFormat const& format : formats)
        if (format.uses_template && format.id == chosen)
        {
            found = &format;
            break;
        }
    // An id that matches no template format, such as one from an empty combo, leaves requests and
    // columns untouched.
    if (found == nullptr)
        return;
    Requests copies = m_requests;
    // Every request gets the new format, not only the first, so the whole batch goes through the
    // same one.
    for (FactoryParameters& request : copies)
        request.format(String("default")) = *found;
    // Cleared here because setRequests compares the combo with the requests, and by now both name
    // the new format: it would see no change and keep the old columns on export.
    m_columns.clear();
    setRequests(copies);
}

void AsciiModelFileDialog::removeAllColumns()
{
    m_columns.clear();
}

// Export keeps its columns as long as the format stays the same. Import starts over for each set
// of requests: it forgets the columns and preview file, detects the layout, guesses the axes and
// makes the result the default as well as the current options. Exceptions end in an error dialog.
void AsciiModelFileDialog::setRequests(Requests const& requests)
{
    try
    {
        m_form->options_stack->setCurrentIdx(0);
        m_form->file_preview_grid->clearSelection();
        String first_id;
        if (!requests.empty())
            StringStream<UUID>::toString(requests.front().format(String("default")).id, first_id);
        // Must come before the combo is set to the new id below, or the two would always agree.
        if (chosenFormatId() != first_id)
            removeAllColumns();
        m_form->file_format_combo->setValue(first_id);
        // A column number from the earlier requests could lie outside the new columns.
        m_selected_column = NoColumn;
        if (!m_import)
        {
            AutoModelFileDialog::setRequests(requests);
            return;
        }
        removeAllColumns();
        // Also reset when there are no requests, so that the preview cannot go on showing the
        // earlier file. The clip report is allowed once more for each new set.
        m_has_preview_file = false;
        m_clip_reported = false;
        if (requests.empty())
        {
            // Nothing to detect or preview.
            AutoModelFileDialog::setRequests(requests);
            return;
        }
        m_preview_file = requests.front().file(String("default"));
        m_has_preview_file = true;
        // The base takes the requests before anything is detected, since isStation and
        // availableFields read m_requests in the steps that follow.
        AutoModelFileDialog::setRequests(requests);

        FactoryOptions copy = options();
        detectFileLayout(copy);
        // assignDefaultAxes inserts columns instead of overwriting them, so any that the calls
        // above created would be pushed behind the new ones and counted twice.
        removeAllColumns();
        assignDefaultAxes(copy);
        setupColumnHeaders();
        setDefaultAsciiOptions(static_cast<AsciiOptions const&>(copy));
        updateOptions(copy);
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error);
    }
}

// The way by which changed options reach the screen. The columns are brought in line at once, so
// code that follows can use them; the controls and preview follow with the requested refresh.
void AsciiModelFileDialog::updateOptions(FactoryOptions& options)
{
    AutoModelFileDialog::updateOptions(options);
    updateColumnsFromOptions();
    postUpdateUIRequest();
}

void AsciiModelFileDialog::setUUIDs(Buffer<UUID> ids)
{
    AutoModelFileDialog::setUUIDs(ids);
    if (!m_import)
    {
        // On export the fields on offer depend on the chosen models. Without a request or a model
        // the list is empty, the same condition insertColumn uses for new columns.
        Buffer<DesignParameter> const fields =
            !m_requests.empty() && !IDs().isEmpty() ? availableFields() : Buffer<DesignParameter>();
        for (AsciiColumn& column : m_columns)
            column.field_list = fields;
    }
    postUpdateUIRequest();
}

void AsciiModelFileDialog::filterModelsToExport()
{
    AutoModelFileDialog::filterModelsToExport();
    postUpdateUIRequest();
}

// --- Form ----------------------------------------------------------------------------------------------

void AsciiModelFileDialog::updateUINow()
{
    bool const was_updating = m_updating;
    // Setting values below makes the controls emit their change signals; updateFromUISlot returns
    // while this is set, so a half-filled form is not read back into the options.
    m_updating = true;
    ModelFileDialog::updateUINow();
    // The layout is the template's, never a per-import question.
    m_ui->show_on_each_import_button->hide();
    Ui::AsciiImportUI& ui = *m_form;
    FactoryOptions const current = options();

    QCustomComboBox& delimiter = *ui.column_del_combo;
    // A typed delimiter that matches no entry is left alone, so a refresh does not replace what
    // the user is entering.
    bool const custom = delimiter.currentIndex() < 0 && !delimiter.currentText().isEmpty();
    if (!custom)
    {
        String text;
        StringStream<char>::toString(current.delimiter, text);
        delimiter.setValue(text);
    }
    ui.custom_precision->setChecked(current.min_decimals != 0);
    ui.use_headers->setChecked(current.write_header);

    // Stored from 0 and shown from 1: a start_line of 4 reads as 5.
    ui.start_line->setValue(String(current.start_line + 1u));
    // Zero and the two highest values are shown as an empty box, so the placeholder appears.
    // Others are shown one higher: 9 reads as 10.
    if (current.end_line == 0 || current.end_line == 4294967294u || current.end_line == 4294967295u)
        ui.end_line->setValue(String());
    else
        ui.end_line->setValue(String(current.end_line + 1u));
    ui.delimiter_option->setChecked(true);

    FieldChooser& chooser = *ui.field_chooser;
    chooser.position_unit = current.units.unit(UnitCategory::COORDINATE);
    // The unit is always handed on, but the type widgets are rebuilt only when the chooser
    // currently shows a position, as they are the ones that depend on it. Rotation works the same
    // way.
    if (FromQt(chooser.ui->field_name->currentText()).toLower() == String("position"))
        chooser.updateTypeWidgets();
    chooser.rotation_unit = current.units.unit(UnitCategory::ORIENTATION);
    if (FromQt(chooser.ui->field_name->currentText()).toLower() == String("rotation"))
        chooser.updateTypeWidgets();

    if (ui.custom_precision->isChecked())
        ui.decimal_precision->setValue(static_cast<int>(std::min<std::uint32_t>(current.max_decimals, 1000)));

    ui.file_preview_grid->clearContents();
    ui.file_preview_grid->setRowCount(static_cast<int>(m_preview_rows));
    // Both fill functions work on the cleared grid. The import one can also add or remove columns,
    // so the headers are set up only afterwards.
    if (m_import)
        fillImportPreview(current);
    else
        fillExportPreview();

    if (!m_requests.empty())
    {
        String id;
        StringStream<UUID>::toString(m_requests.front().format(String("default")).id, id);
        ui.file_format_combo->setValue(id);
    }
    setupColumnHeaders();
    if (m_selected_column != NoColumn)
        ui.file_preview_grid->selectColumn(static_cast<int>(m_selected_column));
    else
        ui.file_preview_grid->clearSelection();
    // The earlier value is put back instead of false, so a nested call does not lift the block of
    // the outer one. The validity check comes last, on the final columns and headers.
    m_updating = was_updating;
    checkValidity();
}

// Controls and m_columns are the source here, the options the target. Code that changes a column
// has to do so before calling this, or the old columns are written back.
void AsciiModelFileDialog::updateFromUISlot()
{
    if (m_updating)
        return;
    FactoryOptions copy = options();
    // Assigns only the AsciiOptions part; what FactoryOptions adds keeps its current value. The
    // form has no control for extra_ids, so the next line restores them.
    static_cast<AsciiOptions&>(copy) = asciiOptionsFromUI();
    copy.extra_ids = options().extra_ids;
    updateOptions(copy);
}

AsciiOptions AsciiModelFileDialog::asciiOptionsFromUI() const
{
    Ui::AsciiImportUI const& ui = *m_form;
    AsciiOptions fields;
    fields.start_line = 0;
    fields.end_line = 4294967294u;
    fields.max_decimals = 8;
    fields.min_decimals = 0;
    fields.delimiter = '\t';
    fields.write_header = false;
    fields.ignore_white_space = true;
    fields.remove_delimiter_data = false;

    StringStream<char>::fromString(ComboValue(*ui.column_del_combo), fields.delimiter);
    fields.ignore_white_space = true;
    fields.write_header = ui.use_headers->isChecked();
    fields.remove_delimiter_data = true;

    unsigned int start = 0;
    StringStream<unsigned int>::fromString(FromQt(ui.start_line->text()), start);
    // From the shown count to the stored one: 1 becomes 0, the first line of the file.
    fields.start_line = start - 1u;
    unsigned int end = 0;
    StringStream<unsigned int>::fromString(FromQt(ui.end_line->text()), end);
    // An end of 0 wraps to 4294967295, one of the values updateUINow shows as an empty box. The
    // highest value is kept as it is; 10 becomes 9.
    fields.end_line = end == 4294967295u ? end : end - 1u;

    // A custom precision pins both limits: 3 in the box gives at least and at most 3 decimals.
    // Otherwise the minimum is 0 and the maximum is practically unlimited.
    if (ui.custom_precision->isChecked())
        fields.min_decimals = fields.max_decimals = static_cast<std::uint32_t>(ui.decimal_precision->value());
    else
    {
        fields.min_decimals = 0;
        fields.max_decimals = 4294967294u;
    }
    // Both lists are filled in the same pass, so parameter_types[i] belongs to parameters[i].
    // Ignored columns are written too, because a parameter's position is its column number.
    for (AsciiColumn const& column : m_columns)
    {
        fields.parameters.add(column.field);
        fields.parameter_types.add(column.value_type);
    }
    return fields;
}

// Two thirds of the screen the dialog is on: 1920 by 1080 gives 1280 by 720. Without a screen the
// base decides.
QSize AsciiModelFileDialog::sizeHint() const
{
    QScreen const* const screen = QTTools::ScreenForWidget(this);
    if (screen == nullptr)
        return AutoModelFileDialog::sizeHint();
    QSize const size = screen->size();
    return QSize(static_cast<int>(size.width() / 1.5), static_cast<int>(size.height() / 1.5));
}

// --- Columns -------------------------------------------------------------------------------------------

Buffer<DesignParameter> AsciiModelFileDialog::availableFields() const
{
    FactoryParameters const request = m_requests.empty()
                                          ? FactoryParameters(File(), AsciiFactory::PointFormat(), String("default"))
                                          : m_requests.front();
    return AsciiFactory().factoryFeatures(request, m_import).parameters;
}

// Adds a column without a field before `index`. It changes only m_columns and the selection; the
// caller follows with updateFromUISlot when the options are to know of it.
void AsciiModelFileDialog::insertColumn(std::uint32_t index)
{
    AsciiColumn column;
    column.field = AsciiFactory::NoneParameter();
    if (m_import || (!m_requests.empty() && !IDs().isEmpty()))
        column.field_list = availableFields();
    // An index past the end means append.
    if (index > m_columns.size())
        index = m_columns.size();
    m_columns.insert(index, column);
    // Keeps the selection on the same column when it moves right. With column 2 selected,
    // inserting at 1 or 2 makes it 3, while inserting at 3 leaves it.
    if (m_selected_column != NoColumn && m_selected_column >= index)
        ++m_selected_column;
}

void AsciiModelFileDialog::setColumnField(std::uint32_t index, DesignParameter const& field)
{
    if (index == NoColumn || index >= m_columns.size())
        return;
    AsciiColumn& column = m_columns[index];
    // The value type falls back to the field's default only on a real change. The repeated calls
    // from updateColumnsFromOptions therefore keep a type the user has picked.
    if (column.field != field)
    {
        column.field = field;
        column.value_type = field.defaultType();
    }
}

// Creates missing columns and sets the field of each one named in the options. Columns past the
// end of the parameter list are left as they are.
void AsciiModelFileDialog::updateColumnsFromOptions()
{
    FactoryOptions const current = options();
    for (std::uint32_t i = 0; i < current.parameters.size(); ++i)
    {
        if (m_columns.size() <= i)
            insertColumn(i);
        setColumnField(i, current.parameters[i]);
    }
    setupColumnHeaders();
    checkValidity();
}

// Opens the field chooser on a column. The chooser is loaded from the column before the stack
// slides to it, so it does not appear with the previous column's field.
void AsciiModelFileDialog::selectColumn(uint column)
{
    // Only a different column does anything. To reopen the same one, the selection must first go
    // back to NoColumn, as the accept and delete handlers do.
    if (column == m_selected_column)
        return;
    // On import the file fixes the number of columns, so a click past them is ignored. On export,
    // with 3 columns, a click on any later one appends column 3 and selects it.
    if (column >= m_columns.size())
    {
        if (m_import)
            return;
        // "Click to Add" past the end appends one column at the end.
        column = m_columns.size();
        insertColumn(column);
        updateFromUISlot();
    }
    std::uint32_t const previous = m_selected_column;
    m_selected_column = column;
    Ui::AsciiImportUI& ui = *m_form;
    ui.file_preview_grid->selectColumn(static_cast<int>(column));

    FieldChooser& chooser = *ui.field_chooser;
    // This reference is taken only after a column may have been appended, since an insertion can
    // move the buffer's elements.
    AsciiColumn const& selected = m_columns[column];
    chooser.available_fields = selected.field_list;
    chooser.updateFieldLists();
    chooser.setField(selected.field, selected.value_type);

    {
        // The list's row signal leads back into this method, so it is silenced while the row
        // follows the selection.
        QSignalBlocker const block(ui.export_list);
        ui.export_list->setCurrentRow(static_cast<int>(column));
    }
    bool const preview_tab = ui.bottom_preview->currentIndex() != 0;
    // The first opening slides in from the side of the active tab. When the chooser is already
    // open, the direction shows whether the new column lies left or right of the previous one.
    if (ui.options_stack->currentIndex() != 1)
        ui.options_stack->slideInIdx(1, 0, preview_tab ? e_right_to_left : e_top_to_bottom);
    else
    {
        bool const from_right = previous == NoColumn || previous > column;
        StackAnimationDirection direction = preview_tab ? static_cast<StackAnimationDirection>(2 + (from_right ? 1 : 0))
                                                        : (from_right ? e_left_to_right : e_right_to_left);
        ui.options_stack->slideInIdx(1, 0, direction);
    }
    checkValidity();
}

// Leaves m_selected_column alone: onFieldChooserDeleted still needs it after the slide.
void AsciiModelFileDialog::slideToOptions()
{
    Ui::AsciiImportUI& ui = *m_form;
    ui.options_stack->slideInIdx(0, 0, ui.bottom_preview->currentIndex() != 0 ? e_left_to_right : e_bottom_to_top);
    ui.file_preview_grid->clearSelection();
}

void AsciiModelFileDialog::onFieldChooserEdited()
{
    if (m_selected_column != NoColumn && m_selected_column < m_columns.size())
    {
        FieldChooser const& chooser = *m_form->field_chooser;
        setColumnField(m_selected_column, chooser.field);
        // Comes after setColumnField, which resets the type to the field's default when the field
        // changes; the other order would lose the chosen type.
        m_columns[m_selected_column].value_type = chooser.value_type;
    }
    updateFromUISlot();
    postUpdateUIRequest();
}

void AsciiModelFileDialog::onFieldChooserAccepted()
{
    // Without this, clicking the same column again would be taken as no change by selectColumn,
    // and the chooser would not open.
    m_selected_column = NoColumn;
    slideToOptions();
    postUpdateUIRequest();
}

// Serves the chooser's clear button and the menu's delete action.
void AsciiModelFileDialog::onFieldChooserDeleted()
{
    slideToOptions();
    if (m_selected_column < m_columns.size())
    {
        // An imported file keeps its column, which merely loses its field, so the later columns
        // still match the file. On export the column itself goes and the later ones move left.
        if (m_import)
            setColumnField(m_selected_column, AsciiFactory::NoneParameter());
        else
            m_columns.removeAt(m_selected_column);
    }
    // Reset before the options are rebuilt, because after removing the last column its number
    // would point past the end while the headers are set up.
    m_selected_column = NoColumn;
    updateFromUISlot();
    postUpdateUIRequest();
}

// The actions work on the column selected when they run, not when the menu was built, and do
// nothing without one. They are queued, so the menu has finished with the click before columns
// change.
QMenu* AsciiModelFileDialog::createColumnMenu()
{
    auto* const menu = new QMenu(nullptr);
    QAction* const before = menu->addAction(ToQt(AsciiText("Insert New Field Before").translation()));
    QAction* const after = menu->addAction(ToQt(AsciiText("Insert New Field After").translation()));
    QAction* const remove = menu->addAction(ToQt(AsciiText("Delete Field").translation()));
    connect(
        before, &QAction::triggered, this,
        [this]()
        {
            if (m_selected_column == NoColumn)
                return;
            // With column 2 selected, the insertion at 2 moves the selection to 3; 3 - 1 is then
            // the new column, and it differs from the selection, so selectColumn opens it.
            insertColumn(m_selected_column);
            selectColumn(m_selected_column - 1);
            updateFromUISlot();
        },
        Qt::QueuedConnection);
    connect(
        after, &QAction::triggered, this,
        [this]()
        {
            if (m_selected_column == NoColumn)
                return;
            // Inserting behind the selection does not move it, so the new column is selected by
            // the number worked out beforehand.
            std::uint32_t const next = m_selected_column + 1;
            insertColumn(next);
            selectColumn(next);
            updateFromUISlot();
        },
        Qt::QueuedConnection);
    connect(
        remove, &QAction::triggered, this,
        [this]()
        {
            if (m_selected_column != NoColumn)
                onFieldChooserDeleted();
        },
        Qt::QueuedConnection);
    return menu;
}

// The menu is built on first use and kept for later calls.
void AsciiModelFileDialog::showColumnContextMenu(QPoint point)
{
    if (m_column_menu == nullptr)
        m_column_menu = createColumnMenu();
    m_column_menu->exec(point);
}

// Rewrites the grid's headers and the export list from m_columns. checkValidity colours the
// headers, so it is run after this by the methods that refresh them.
void AsciiModelFileDialog::setupColumnHeaders()
{
    Ui::AsciiImportUI& ui = *m_form;
    {
        // The list's row signal is wired to selectColumn; emptying the list is not a choice by the
        // user.
        QSignalBlocker const block(ui.export_list);
        ui.export_list->clear();
    }
    QCustomTableWidget& table = *ui.file_preview_grid;
    // The grid is only widened here. Narrowing is left to fillImportPreview, which starts again
    // from no columns.
    if (table.columnCount() < static_cast<int>(m_columns.size()))
        table.setColumnCount(static_cast<int>(m_columns.size()));
    for (std::uint32_t i = 0; i < m_columns.size(); ++i)
    {
        DesignParameter const& field = m_columns[i].field;
        QString const text = ToQt(field.isIgnored() ? (m_import ? TranslatedString("import_empty_field", "Ignore")
                                                                : TranslatedString("export_empty_field", "Spacer"))
                                                          .translation()
                                                    : field.displayName().translation());
        table.setHorizontalHeaderItem(static_cast<int>(i), new QTableWidgetItem(text));
        QSignalBlocker const block(ui.export_list);
        ui.export_list->addItem(text);
    }
    // Grid columns without a field behind them invite a click, which selectColumn turns into a new
    // column.
    if (!m_import)
        for (int i = static_cast<int>(m_columns.size()); i < table.columnCount(); ++i)
            table.setHorizontalHeaderItem(i, new QTableWidgetItem(ToQt(AsciiText("Click to Add").translation())));

    Button& add = *ui.insert_column_button;
    add.setup(AsciiText("Add Field"), String("plus"),
              [this](Button*)
              {
                  // Counted at the time of the click, so the new column goes to the current end.
                  // The options are brought up to date before the chooser opens on it.
                  std::uint32_t const n = m_columns.size();
                  insertColumn(n);
                  updateFromUISlot();
                  selectColumn(n);
              });
    add.setIconSizeMultiplier(0.5f);
    add.setFixedHeight(static_cast<int>(0.7 * add.sizeHint().height()));
    add.setButtonState(Button::e_text_beside_icon_framed);
    if (m_selected_column != NoColumn)
    {
        QSignalBlocker const block(ui.export_list);
        ui.export_list->setCurrentRow(static_cast<int>(m_selected_column));
    }
}

// Decides whether the dialog can be confirmed and colours the headers on import. At least one
// column must have a field; on import each such column must also hold an offered field and be the
// only one with it. With several bad columns, the reason shown is that of the last.
bool AsciiModelFileDialog::checkValidity()
{
    bool valid = true;
    bool any = false;
    Button& confirm = *m_ui->confirm_button;
    TranslatedString why;
    QCustomTableWidget& table = *m_form->file_preview_grid;
    for (std::uint32_t i = 0; i < m_columns.size(); ++i)
    {
        AsciiColumn const& column = m_columns[i];
        // Ignored columns are left out of every test, so any number of them can stand side by
        // side.
        if (column.field.isIgnored())
            continue;
        any = true;
        // One used field is enough on export; fit and duplicates are not tested there.
        if (!m_import)
            break;
        bool fits = false;
        for (DesignParameter const& each : column.field_list)
            if (SameField(each, column.field))
            {
                fits = true;
                break;
            }
        if (!fits)
        {
            table.setColumnHeaderColor(static_cast<int>(i), ColorOptions::warning_color.get());
            TranslatedString reason("invalid_ascii_invalid_column",
                                    "[column_name] has data that does not fit the expected pattern");
            reason.replace("[column_name]", column.field.displayName().translation());
            why = reason;
            valid = false;
            continue;
        }
        bool duplicate = false;
        // Looks at all columns, not only the later ones, so both partners of a duplicate get the
        // error colour.
        for (std::uint32_t j = 0; j < m_columns.size() && !duplicate; ++j)
            duplicate = j != i && m_columns[j].field == column.field;
        if (duplicate)
        {
            table.setColumnHeaderColor(static_cast<int>(i), ColorOptions::error_color.get());
            TranslatedString reason("invalid_ascii_duplicate_column", "[column_name] has duplicate definition");
            reason.replace("[column_name]", column.field.displayName().translation());
            why = reason;
            valid = false;
            continue;
        }
        table.setColumnHeaderColor(static_cast<int>(i), ColorOptions::valid_color.get());
    }
    // Overrides nothing: without a used column, no other reason can have been set.
    if (!any)
    {
        why = TranslatedString("invalid_ascii_no_data", "There is no data to perform a function");
        valid = false;
    }
    setIsValid(valid);
    // The base only acts on a change; a reset dialog starts valid with the button as it was.
    confirm.setEnabled(valid);
    // Shown at once only on a disabled button.
    confirm.setDisabledToolTip(why);
    // The label is made near the end of the constructor, after the controls whose signals can lead
    // here are connected.
    if (m_invalid_reason != nullptr)
    {
        m_invalid_reason->setText(valid ? QString() : ToQt(why.translation()));
        m_invalid_reason->setVisible(!valid);
    }
    return valid;
}

// Gives the x, y and z positions to columns of a freshly detected file. Header names have the
// first say; failing those, the first column with decimals is taken as x and the next columns as y
// and z. Columns that fit neither way keep no field.
void AsciiModelFileDialog::assignDefaultAxes(AsciiOptions& fields)
{
    for (std::uint32_t i = 0; i < fields.parameters.size(); ++i)
        insertColumn(i);
    // Run for its side effects: it notes which columns contain a decimal point and gives each its
    // field list, both of which are read below.
    fillImportPreview(fields);
    bool const station = isStation();
    DesignParameter const axes[3] = {station ? DesignParameter(DesignParameter::SpecialParameter::POSITION, 0)
                                             : DesignParameter(VertexProperty::POSITION, 0),
                                     station ? DesignParameter(DesignParameter::SpecialParameter::POSITION, 1)
                                             : DesignParameter(VertexProperty::POSITION, 1),
                                     station ? DesignParameter(DesignParameter::SpecialParameter::POSITION, 2)
                                             : DesignParameter(VertexProperty::POSITION, 2)};
    // Tells whether a column left of `i` already has this field. This is how the walk below knows
    // which axis is due next.
    auto earlier = [this](std::uint32_t i, DesignParameter const& field)
    {
        for (std::uint32_t j = 0; j < i; ++j)
            if (m_columns[j].field == field)
                return true;
        return false;
    };
    auto take = [&](std::uint32_t i, DesignParameter const& field)
    {
        // The preview can find more columns than the detection counted, so a column may have no
        // entry in the parameters; its field is then set in m_columns alone.
        if (i < fields.parameters.size())
            fields.parameters[i] = field;
        setColumnField(i, field);
    };
    // A header that names the columns x, y and z says which they are, decimals or not.
    std::uint32_t named[3] = {NoColumn, NoColumn, NoColumn};
    // Case and surrounding blanks do not matter. A header "Y, X, Z" gives named = {1, 0, 2}. When
    // a name occurs twice, the first column keeps it.
    for (std::uint32_t i = 0; i < m_header_cells.size() && i < m_columns.size(); ++i)
    {
        String cell = m_header_cells[i];
        cell.trimWhiteSpace();
        String const name = cell.toLower();
        for (std::uint32_t a = 0; a < 3; ++a)
            if (name == String(a == 0   ? "x"
                               : a == 1 ? "y"
                                        : "z") &&
                named[a] == NoColumn && Contains(m_columns[i].field_list, axes[a]))
                named[a] = i;
    }
    // x and y together are enough, and z is added if it was found. A header with just one of the
    // two is not relied on, and the decimals decide instead.
    if (named[0] != NoColumn && named[1] != NoColumn)
    {
        for (std::uint32_t a = 0; a < 3; ++a)
            if (named[a] != NoColumn)
                take(named[a], axes[a]);
        return;
    }
    // Example with the values 7, 12.5, 3, 8.25: column 0 has no decimal point and is passed over
    // as a likely number or code, column 1 becomes x, column 2 becomes y although it is whole, and
    // column 3 becomes z.
    for (std::uint32_t i = 0; i < m_columns.size(); ++i)
    {
        Buffer<DesignParameter> const& list = m_columns[i].field_list;
        if (Contains(list, axes[0]))
        {
            if (!earlier(i, axes[0]))
            {
                if (m_columns[i].has_decimals)
                    take(i, axes[0]);
                // Until x is given, a column is never considered for y or z, even when it was
                // passed over for lack of decimals.
                continue;
            }
        }
        if (Contains(list, axes[1]))
        {
            if (earlier(i, axes[0]) && !earlier(i, axes[1]))
            {
                take(i, axes[1]);
                continue;
            }
        }
        // z needs y to its left, so the three axes are always given in order from left to right.
        if (Contains(list, axes[2]) && earlier(i, axes[1]) && !earlier(i, axes[2]))
            take(i, axes[2]);
    }
}

// --- Previews ------------------------------------------------------------------------------------------

void AsciiModelFileDialog::detectFileLayout(AsciiOptions& fields)
{
    if (!m_has_preview_file)
        return;
    // This sets the delimiter, the start line and the number of parameters; the header test below
    // needs the first two.
    Buffer<String> const lines = AsciiLayoutDetection::ReadLines(m_preview_file, 0, m_preview_rows + 1);
    AsciiLayoutDetection::DetectFileLayout(lines, fields, m_preview_rows);
    // The header test looks at the first line of the detected run, not at a title line before it.
    Buffer<String> const head = AsciiLayoutDetection::ReadLines(m_preview_file, fields.start_line, m_preview_rows + 2);
    // Cleared whether or not a header is found, so the names of an earlier file cannot steer
    // assignDefaultAxes.
    m_header_cells.clear();
    if (AsciiLayoutDetection::HasHeaderLine(head, 0, fields.delimiter, m_preview_rows))
    {
        ++fields.start_line;
        m_header_cells = AsciiLayoutDetection::SplitLine(head[0], fields.delimiter, true);
    }
}

// Does more than draw: it renews the field lists and decimal flags, and fits the number of columns
// to the widest line shown. Without a file or lines, m_columns ends up empty.
void AsciiModelFileDialog::fillImportPreview(AsciiOptions const& fields)
{
    Buffer<DesignParameter> const available = availableFields();
    for (AsciiColumn& column : m_columns)
    {
        // Found anew on each run, because another delimiter or start line changes which text falls
        // into a column.
        column.has_decimals = false;
        column.field_list = available;
    }
    QCustomTableWidget& table = *m_form->file_preview_grid;
    std::uint32_t rows = m_preview_rows;
    // An end line inside the preview shortens it: an end_line of 5 leaves 5 rows. The subtler case
    // of an end at or before the start is taken as no limit.
    if (fields.start_line < fields.end_line)
        rows = std::min(fields.end_line, m_preview_rows);
    table.setRowCount(static_cast<int>(rows));
    table.setColumnCount(0);
    // Covers requests that arrived without setRequests having noted their file.
    if (!m_has_preview_file && !m_requests.empty())
    {
        m_preview_file = m_requests.front().file(String("default"));
        m_has_preview_file = true;
    }
    bool clipped = false;
    Buffer<String> const lines =
        m_has_preview_file ? AsciiLayoutDetection::ReadLines(m_preview_file, 0, rows, &clipped) : Buffer<String>();

    bool const station = isStation();
    UUID const projection = CoordinateOptions::current_projection.value.get();
    ConstPointer<Unit> wgs84;
    // Without a current projection the unit stays null, and latitude and longitude are not among
    // the accepted fields.
    if (projection != UUID())
        wgs84 = CoordinateProjectionManager::DefaultInstance().wGS84Unit(projection);
    QColor const dark_back(0, 0, 0, 255);
    QColor const dark_text(50, 50, 50, 255);
    QColor const valid = QTTools::convert(ColorOptions::valid_color.get());
    QColor const error = QTTools::convert(ColorOptions::error_color.get());

    std::uint32_t widest = 0;
    for (std::uint32_t r = 0; r < lines.size(); ++r)
    {
        Buffer<String> const values = AsciiLayoutDetection::SplitLine(
            lines[r], fields.delimiter, fields.ignore_white_space, AsciiLayoutDetection::MaxColumns, &clipped);
        for (std::uint32_t c = 0; c < values.size(); ++c)
        {
            String const& text = values[c];
            // The cells run from left to right, so at most one column is missing at a time.
            if (m_columns.size() <= c)
                insertColumn(c);
            if (table.columnCount() < static_cast<int>(c + 1))
                table.setColumnCount(static_cast<int>(c + 1));
            auto* const item = new QTableWidgetItem(ToQt(text));
            AsciiColumn& column = m_columns[c];
            // Skipped lines do not count: a point in a title or header says nothing about the
            // numbers below it.
            if (r >= fields.start_line && text.indexOf('.') != String::npos)
                column.has_decimals = true;
            // Dark cells are text that will not be used, either because its line lies before the
            // start or because its column has no field.
            if (r < fields.start_line || column.field.isIgnored())
            {
                item->setBackground(dark_back);
                item->setForeground(dark_text);
            }
            else
            {
                Buffer<DesignParameter> const accepted =
                    AsciiLayoutDetection::FieldsAcceptingValue(text, station, wgs84 ? &wgs84 : nullptr);
                // A column offered under a title of its own takes what its field takes.
                bool const takes =
                    std::any_of(accepted.begin(), accepted.end(),
                                [&](DesignParameter const& each) { return SameField(each, column.field); });
                // Colours the single cell, so one bad value shows up in an otherwise fitting
                // column. It does not affect checkValidity, which looks only at the fields.
                item->setBackground(takes ? valid : error);
            }
            // The table takes ownership of the item.
            table.setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
        widest = std::max(widest, values.size());
    }
    // Columns left over from a wider layout go, for example after a change of delimiter turns five
    // values into one.
    while (m_columns.size() > widest)
        m_columns.removeLast();
    while (m_columns.size() < widest)
        m_columns.add(AsciiColumn());
    // Clipping can come from an overlong line or from too many values. It is reported once for
    // each set of requests, as this runs on every refresh.
    if (clipped && !m_clip_reported && m_log != nullptr)
    {
        m_clip_reported = true;
        m_log->addMessage(TranslatedString("ascii_preview_clipped",
                                           "The preview shows only the first part of lines that are very long"),
                          50);
    }
}

// Lets the real writer produce the first lines as text, then splits that text for the table and
// shows it in the text tab. The preview therefore follows the same rules as the export.
void AsciiModelFileDialog::fillExportPreview()
{
    String text;
    if (!m_requests.empty())
    {
        FactoryParameters copy = m_requests.front();
        // The preview is written again on each refresh; without a pipe on the copy, those runs do
        // not send messages to the request's log.
        copy.setInfoPipe(nullptr);
        AsciiFactory().writeToString(text, copy, m_preview_rows);
    }
    QCustomTableWidget& table = *m_form->file_preview_grid;
    char const delimiter = options().delimiter;
    std::uint32_t line_breaks = 0;
    std::uint32_t row = 0;
    std::uint32_t start = 0;
    // A final line break does not produce an empty row: after "a" and a break, start equals the
    // size and the loop ends.
    while (start < text.size() && row <= m_preview_rows)
    {
        std::uint32_t end = start;
        while (end < text.size() && text[end] != '\n')
            ++end;
        String line(text.c_str() + start, end - start);
        if (!line.isEmpty() && line[line.size() - 1] == '\r')
            line.removeRange(line.size() - 1, line.size());
        Buffer<String> const values = AsciiLayoutDetection::SplitLine(line, delimiter, false);
        // Values beyond the known columns are not shown; without any columns the first value still
        // is.
        for (std::uint32_t c = 0; c < values.size() && c < std::max<std::uint32_t>(m_columns.size(), 1u); ++c)
        {
            // Keeps one column more than the values need, as the place for "Click to Add": the
            // third value, c = 2, asks for 4 columns.
            if (table.columnCount() < static_cast<int>(c + 2))
                table.setColumnCount(static_cast<int>(c + 2));
            if (table.rowCount() <= static_cast<int>(row))
                table.setRowCount(static_cast<int>(row + 1));
            table.setItem(static_cast<int>(row), static_cast<int>(c), new QTableWidgetItem(ToQt(values[c])));
        }
        ++row;
        start = end + 1;
    }
    for (std::uint32_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            ++line_breaks;
    // As many breaks as preview rows suggest that the output was cut there, so the text ends in an
    // ellipsis. The table was filled before this and does not show it.
    if (line_breaks >= m_preview_rows)
        text.append("\n...\n\n");
    String shown;
    for (std::uint32_t i = 0; i < text.size(); ++i)
    {
        // The tab stays in the text and is followed by blanks, so it stands out as a gap even
        // right before a tab stop.
        if (text[i] == '\t')
            shown.append("\t   ");
        else
            shown.append(text[i]);
    }
    // Ensures the spare column also when nothing was written, so that a first field can be added
    // by a click.
    if (table.columnCount() < static_cast<int>(m_columns.size()) + 1)
        table.setColumnCount(static_cast<int>(m_columns.size()) + 1);
    m_form->file_browser->setPlainText(ToQt(shown));
}

// --- Templates -----------------------------------------------------------------------------------------

FileFormat AsciiModelFileDialog::TemplateFormat()
{
    FileFormat format(UUID::CreateUUID("ascii_template_file"));
    format.name = AsciiText("Ascii File Template");
    format.extension = String(".ascii_temp");
    format.read_supported = true;
    format.write_supported = true;
    format.uses_template = false;
    return format;
}

// Creates the folder on first use. If that fails, the user is told and the path is returned all
// the same, so a caller that needs the folder must test that it exists.
File AsciiModelFileDialog::TemplateFolder()
{
    File folder = FileResource::PathToUserSettings();
    folder.appendPath(String("ASCII Templates") + File::PathSepS);
    try
    {
        if (!folder.exists())
            folder.create();
    }
    catch (Exception const& error)
    {
        QTErrorDialog::CreateErrorDialog(error);
    }
    return folder;
}

TranslatedString AsciiModelFileDialog::ProposedTemplateName()
{
    unsigned int n = 1;
    File const folder = TemplateFolder();
    // One more than the number of entries in the folder: three entries propose "Import Format 4".
    // Without the folder it stays at 1.
    if (folder.exists())
        n = folder.getChildren().size() + 1;
    TranslatedString name("default_ascii_template_name", "Import Format [import_format_number]");
    name.replace("[import_format_number]", String(n));
    return name;
}

// Works on a copy of the options, so the passwords are blanked in the file and not in the dialog.
bool AsciiModelFileDialog::saveTemplateTo(File const& file)
{
    FactoryOptions written = options();
    // Templates are shared between people: no password leaves the dialog in one.
    written.user_password = String();
    written.owner_password = String();
    File target = file;
    if (!written.saveINIOptions(target, false))
    {
        TranslatedString message("ascii_template_not_saved", "The template could not be written to [file]");
        message.replace("[file]", file.getPath());
        QTErrorDialog::CreateErrorDialog(Exception(AsciiText("Template Not Saved"), message));
        return false;
    }
    // Reached only after a successful write, so a failed save leaves the dialog attached to its
    // previous option file.
    setOptionFile(file);
    keepShowOnEachImport();
    postUpdateUIRequest();
    return true;
}

// The file is named first because setOptionsToDefault is given none. The columns then follow the
// loaded parameters before updateOptions spreads the result to the form.
void AsciiModelFileDialog::openTemplateFrom(File const& file)
{
    setOptionFile(file);
    setOptionsToDefault();
    updateColumnsFromOptions();
    FactoryOptions current = options();
    updateOptions(current);
}

void AsciiModelFileDialog::saveTemplate(Button* origin)
{
    String settings = FileResource::PathToUserSettings().getPath();
    // A separator is added only if it is absent, since the file name is simply appended to the
    // path.
    if (!settings.isEmpty() && !settings.endsWith(File::PathSepS))
        settings += File::PathSepS;
    auto* const chooser = new FileChooserDialog(File(settings + String("ascii_files.ini")), true, nullptr);
    chooser->delete_on_hide = true;
    // The chooser has no parent and can outlive this dialog, so the handler holds the dialog
    // weakly and skips the save when it is gone.
    QPointer<AsciiModelFileDialog> const guard(this);
    // Queued, because hiding the chooser also deletes it (delete_on_hide), which must not happen
    // while it is still emitting its signal.
    connect(
        chooser, &FileChooserDialog::finishedSignal, chooser,
        [guard, chooser]()
        {
            Buffer<File> const selected = chooser->getSelected();
            // A file joins the recent ones only once the template has really been written to it.
            if (!guard.isNull() && selected.size() == 1 && guard->saveTemplateTo(selected[0]))
                chooser->addToRecents(selected[0]);
            QTTools::HideDialog(chooser);
        },
        Qt::QueuedConnection);
    chooser->setOptions(Buffer<FileFormat>({TemplateFormat()}), true);
    chooser->setCurrentDirectory(TemplateFolder());
    chooser->setCurrentFileName(ProposedTemplateName().translation());
    chooser->setShowRecents(false);
    chooser->autoShowDialog(PopupInfo(origin));
}

void AsciiModelFileDialog::openTemplate(Button* origin)
{
    String settings = FileResource::PathToUserSettings().getPath();
    if (!settings.isEmpty() && !settings.endsWith(File::PathSepS))
        settings += File::PathSepS;
    auto* const chooser = new FileChooserDialog(File(settings + String("ascii_files.ini")), false, nullptr);
    chooser->delete_on_hide = true;
    chooser->setOptions(Buffer<FileFormat>({TemplateFormat()}), false);
    chooser->setCurrentDirectory(TemplateFolder());
    QPointer<AsciiModelFileDialog> const guard(this);
    // Same arrangement as in saveTemplate: the chooser is its own context, the dialog is held
    // weakly, and the chooser is put away whether or not a single file was selected.
    connect(
        chooser, &FileChooserDialog::finishedSignal, chooser,
        [guard, chooser]()
        {
            Buffer<File> const selected = chooser->getSelected();
            if (!guard.isNull() && selected.size() == 1)
                guard->openTemplateFrom(selected[0]);
            QTTools::HideDialog(chooser);
        },
        Qt::QueuedConnection);
    chooser->autoShowDialog(PopupInfo(origin));
}
} // namespace KALTO
