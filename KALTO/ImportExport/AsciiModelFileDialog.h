#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "FormatHub/Formats/FileFormat.h"
#include "KALTO/ImportExport/AsciiColumn.h"
#include "KALTO/ImportExport/AutoModelFileDialog.h"

#include <QPoint>
#include <cstdint>
#include <memory>

class QLabel;
class QMenu;

namespace Ui
{
class AsciiImportUI;
}

namespace KALTO
{
class Button;

/// The import and export dialog of delimited text files of points and stations. It is an automatic dialog
/// with an "Ascii Settings" page on which the user describes the layout: the field of each column, the
/// delimiter, the first and last line, headers and decimals. An import guesses the layout of the opened
/// file and shows its first lines coloured by whether each cell suits its column's field; an export shows
/// the first lines the factory will write. A layout is saved to and opened from ".ascii_temp" templates.
///
/// Invariants: the columns and the options' "parameters" are kept in step through updateOptions; the form
/// only reads the options (the updating flag keeps updateUINow from feeding back); confirmation is disabled,
/// with the reason as the confirm button's disabled tooltip, while the layout is invalid. A preview reads
/// at most the preview rows plus one line of the file, each line held to a bounded size. User-interface
/// thread only.
class AsciiModelFileDialog : public AutoModelFileDialog
{
    Q_OBJECT

  public:
    static constexpr std::uint32_t NoColumn = 0xFFFFFFFFu;

    AsciiModelFileDialog(bool import, InfoPipe* log, QWidget* parent = nullptr);
    ~AsciiModelFileDialog() override;

    // Overrides ---------------------------------------------------------------------------------------

    void setRequests(Requests const& requests) override;
    void setUUIDs(Buffer<UUID> ids) override;
    void filterModelsToExport() override;
    void updateUINow() override;
    [[nodiscard]] QSize sizeHint() const override;

    // Columns and validity ----------------------------------------------------------------------------

    /// Whether the layout may run; enables or disables confirmation and sets the reason.
    bool checkValidity();
    /// The fields offered for the current format (points or stations), "Ignored" last.
    [[nodiscard]] Buffer<DesignParameter> availableFields() const;
    [[nodiscard]] Buffer<AsciiColumn> const& columns() const { return m_columns; }
    [[nodiscard]] std::uint32_t selectedColumn() const { return m_selected_column; }
    [[nodiscard]] Ui::AsciiImportUI* form() const { return m_form; }
    /// A new menu of the column actions (no parent).
    [[nodiscard]] QMenu* createColumnMenu();

    // Templates ---------------------------------------------------------------------------------------

    [[nodiscard]] static FileFormat TemplateFormat();
    /// "<user settings>/ASCII Templates/", created when missing.
    [[nodiscard]] static File TemplateFolder();
    /// The name proposed for a new template: "Import Format <children of the folder + 1>".
    [[nodiscard]] static TranslatedString ProposedTemplateName();
    /// Writes the options into the file (passwords left empty), which becomes the options file; an error is
    /// shown and changes nothing. True when written.
    bool saveTemplateTo(File const& file);
    /// Reads the options file's layout from the file, which becomes the options file.
    void openTemplateFrom(File const& file);

  public slots:
    void updateFromUISlot();
    void showColumnContextMenu(QPoint point);
    void selectColumn(uint column);
    void onFieldChooserEdited();
    void onFieldChooserAccepted();
    void onFieldChooserDeleted();

  protected:
    void updateOptions(FactoryOptions& options) override;
    void setupColumnHeaders();

  private:
    void setupDelimiterCombo();
    void setupFormatCombo();
    void onFormatChanged();
    [[nodiscard]] AsciiOptions asciiOptionsFromUI() const;
    [[nodiscard]] String chosenFormatId() const;
    [[nodiscard]] bool isStation() const;

    void insertColumn(std::uint32_t index);
    void setColumnField(std::uint32_t index, DesignParameter const& field);
    void updateColumnsFromOptions();
    void assignDefaultAxes(AsciiOptions& fields);
    void removeAllColumns();

    void detectFileLayout(AsciiOptions& fields);
    void fillImportPreview(AsciiOptions const& fields);
    void fillExportPreview();
    void slideToOptions();

    void saveTemplate(Button* origin);
    void openTemplate(Button* origin);

    Ui::AsciiImportUI* m_form = nullptr;
    Buffer<AsciiColumn> m_columns;
    std::uint32_t const m_preview_rows = 60;
    std::uint32_t m_selected_column = NoColumn;
    QMenu* m_column_menu = nullptr;
    bool m_updating = false;
    /// The first request's file, read for the detection and the import preview.
    File m_preview_file;
    bool m_has_preview_file = false;
    /// One log line per file whose lines or columns the preview had to cut.
    bool m_clip_reported = false;
    /// The cells of the file's header line, when the detection found one (empty otherwise).
    Buffer<String> m_header_cells;
    /// Beside the buttons, why confirmation is blocked (hidden while the layout is valid).
    QLabel* m_invalid_reason = nullptr;
};
} // namespace KALTO
