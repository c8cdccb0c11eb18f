#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Files/File.h"
#include "Base/Units/UnitManager.h"
#include "FormatHub/Factories/FactoryFeatures.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Options/FactoryOptions.h"
#include "Outside/Design/Types/WindingMode.h"

#include <QWidget>
#include <memory>

namespace Ui
{
class ImportSettings;
}

namespace KALTO
{
class GenericOptionsGroup;
class InfoPipe;
class QTResourceListener;
class Scene;
class UnitsDialog;

/// The options window of one file format for one direction (import or export): it shows and edits the
/// FactoryOptions a format factory applies, keeps saved defaults per format and direction in
/// "<user settings>/Files/Imports|Exports/<format id>.ini", offers Save and Reset of those defaults and
/// ends with accept or cancel. The automatic and column-template import and export dialogs derive from it.
///
/// Invariants: the form only reads the options; every change goes through the virtual updateOptions, which
/// stores it and asks for one refresh, so any number of changes in one pass of the event loop cost one
/// updateUINow. The option file never holds the user or owner password. User-interface thread only.
class ModelFileDialog : public QWidget
{
    Q_OBJECT

  public:
    /// Without a log the dialog makes one of its own, which it deletes with itself.
    ModelFileDialog(bool import, InfoPipe* log, QWidget* parent = nullptr);
    ~ModelFileDialog() override;
    ModelFileDialog(ModelFileDialog const&) = delete;
    ModelFileDialog& operator=(ModelFileDialog const&) = delete;

    // Format and options --------------------------------------------------------------------------

    /// Shows the options of these parameters; the request named "default" gives the format.
    void setFormat(FactoryParameters const& parameters);
    [[nodiscard]] FactoryOptions options() const;
    /// Whether the dialog is to be shown before each import.
    [[nodiscard]] bool shouldShow() const { return m_show_on_each_import; }
    /// The option file of the current format and direction.
    [[nodiscard]] File iniFile() const;
    /// "<user settings>/Files/Imports/" or ".../Exports/".
    [[nodiscard]] static File INISettingsFolder(bool import);
    /// Delete the saved option files of every format; only inside the program's own folders and never
    /// through a link. An open dialog keeps its options until its next setOptionsToDefault.
    static void ResetAllImportOptionsToDefaults();
    static void ResetAllExportOptionsToDefaults();

    /// INCLUDE_HP / GENERATE_HP while Preserve Precision is on, INCLUDE / GENERATE otherwise.
    [[nodiscard]] IncludeProperties getReadPrecision() const;
    [[nodiscard]] IncludeProperties getGenerationPrecision() const;
    void setWindingCalculation(WindingMode mode);
    /// Asks for one refresh (a precise 0 ms single shot); does nothing while one is pending.
    void postUpdateUIRequest();
    /// Save is useful: the options or the show flag differ from the saved defaults.
    [[nodiscard]] bool canRevertOptions() const;
    /// Reset is useful: the options differ from the factory's own defaults.
    [[nodiscard]] bool canResetOptions() const;

    // Virtual operations ------------------------------------------------------------------------------

    /// Sets every control from the current options; never changes them.
    virtual void updateUINow();
    /// Hides (true) or shows Import/Export and Cancel: only Save, Reset and the options stay.
    virtual void isOptionMode(bool on);
    /// Asks the registry for the features of the parameters and applies them.
    virtual void updateFeatures();
    /// Shows and hides controls and tabs by what the format supports.
    virtual void setFeatures(FactoryFeatures const& features);

  signals:
    void dialogEnded(bool accepted);
    void ModelLoaded(const KALTO::Scene* object);

  protected slots:
    void saveOptionsAsDefault();
    void setShowOnEachImport();
    void setOptionsToDefault();
    void revertOptionsToFactoryDefault();

  protected:
    virtual void onCancelled();
    virtual void onAccepted();
    /// Stores the options, refreshes the units widget and asks for a refresh.
    virtual void updateOptions(FactoryOptions& options);
    void closeEvent(QCloseEvent* event) override;

    /// The factory's defaults of the format overlaid by the option file; kept as the saved defaults.
    FactoryOptions& defaultOptions();
    /// The factory's defaults of the format without the option file.
    [[nodiscard]] FactoryOptions factoryDefaultOptions() const;
    /// Sets the show-on-each-import flag for the current use only (its saved copy stays).
    void setShouldShow(bool show) { m_show_on_each_import = show; }
    /// Makes the file the option file: defaults are read from it and Save writes into it.
    void setOptionFile(File const& file) { m_option_file = file; }
    /// The delimited-text fields of the saved defaults, so that a layout found in a file is no change.
    void setDefaultAsciiOptions(AsciiOptions const& fields) { static_cast<AsciiOptions&>(m_default_options) = fields; }
    /// The saved copy of the show-on-each-import flag takes the current value.
    void keepShowOnEachImport() { m_saved_show_on_each_import = m_show_on_each_import; }

    bool m_import;
    InfoPipe* m_log;
    std::unique_ptr<Ui::ImportSettings> m_ui;
    FactoryParameters m_parameters;
    bool m_accepted = false;
    bool m_cancelled = false;

  private:
    void setupControls();
    void rebuildOptionGroupEditors();
    void showWidgetModeDependents();
    [[nodiscard]] FactoryOptions& currentOptions() { return m_parameters.options; }
    [[nodiscard]] FactoryOptions const& currentOptions() const { return m_parameters.options; }
    /// Runs the change on a copy of the options and hands the copy to updateOptions.
    template <class Change> void changeOptions(Change const& change)
    {
        FactoryOptions copy = m_parameters.options;
        change(copy);
        updateOptions(copy);
    }

    std::unique_ptr<InfoPipe> m_own_log;
    FactoryOptions m_default_options;
    File m_option_file;
    UnitManager m_units;
    UnitsDialog* m_units_widget = nullptr;
    QTResourceListener* m_widget_mode_listener = nullptr;
    Buffer<GenericOptionsGroup*> m_option_group_editors;
    bool m_show_on_each_import = true;
    bool m_saved_show_on_each_import = true;
    bool m_update_pending = false;
};
} // namespace KALTO
