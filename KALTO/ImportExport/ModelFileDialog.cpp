/*
 * Edits one format's options by always replacing them as a whole: a change is made on a copy,
 * updateOptions stores the copy, and a posted refresh later brings the form up to date. setFormat
 * is the entry point and loads the request, its option file, the saved defaults, the features and
 * the group editors in that order, each step using the results of earlier ones. Accepting or
 * cancelling sets a flag and emits dialogEnded, which closeEvent consults so that closing the
 * window counts as a cancel. A hook registered at start-up lets the settings dialog open the same
 * window as a pop-up.
 */
#include "KALTO/ImportExport/ModelFileDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Application/FileResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/Log.h"
#include "Base/Text/StringStream.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Settings/SettingsDialog.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Dialogs/UnitsDialog.h"
#include "Outside/Widgets/Editors/GenericOptionsGroup.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_ImportSettings.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

namespace KALTO
{
namespace
{
/// Deletes a folder of saved option files: only inside the program's own tree, never through a link.
void DeleteFormatOptionFolder(File const& folder)
{
    // Failures end in the log and go no further, so a reset that cannot delete its files does not
    // throw at the caller.
    try
    {
        if (!ApplicationResource::IsInsideOwnTree(folder))
        {
            if (InfoPipe* const log = QTTools::log())
                log->addMessage(String("Settings: not deleting ") + folder.getPath() +
                                    String(", which lies outside the program's own folders"),
                                100);
            return;
        }
        File(folder).deleteFile();
    }
    catch (Exception const& e)
    {
        if (InfoPipe* const log = QTTools::log())
            log->addMessage(e.message(), 100);
    }
}

/// The settings dialog's format buttons open the shared import or export options dialog as a pop-up.
void ShowFormatOptions(SettingsDialog& settings, bool import, FileFormat const& format, Button* origin)
{
    // A reference to the settings dialog's own pointer: the assignment below stores the new dialog
    // there, so later calls reuse it. Import and export have one each.
    ModelFileDialog*& dialog = import ? settings.importOptionsDialog() : settings.exportOptionsDialog();
    if (dialog == nullptr)
    {
        dialog = new ModelFileDialog(import, nullptr, nullptr);
        // Ends with the settings dialog, though the pop-up may hang on another window.
        QPointer<ModelFileDialog> const guard(dialog);
        // The guard turns null if the dialog has been deleted before the settings dialog, and
        // deleting null does nothing.
        QObject::connect(&settings, &QObject::destroyed, [guard]() { delete guard.data(); });
    }
    if (import)
        dialog->isOptionMode(true);
    // Runs on every opening, so a reused dialog starts from the saved defaults and drops changes
    // that were not saved.
    dialog->setFormat(FactoryParameters(File(), format, String("default")));
    PopupInfo from(origin);
    from.setFlag(PopupInfo::e_first, WidgetOptions::IsTouchOptimized());
    from.setFlag(PopupInfo::e_second, true);
    QTTools::ShowDialog(dialog, PopupInfo(origin), from);
}

// Initialising this constant is what registers the function; the value true is only there to give
// the lambda a result.
[[maybe_unused]] bool const c_format_options_registered = []
{
    WindowContent::Fill(WindowContent::Get().model_file_options.showModelFileOptions,
                        std::function<void(SettingsDialog&, bool, FileFormat const&, Button*)>(&ShowFormatOptions));
    return true;
}();
} // namespace

ModelFileDialog::ModelFileDialog(bool import, InfoPipe* log, QWidget* parent)
    : QWidget(parent), m_import(import), m_log(log), m_ui(std::make_unique<Ui::ImportSettings>()),
      m_parameters(File(), FileFormat(UUID()), String("default"))
{
    // m_log only points at a log; m_own_log owns one just when the caller gave none, so a caller's
    // log must outlive the dialog.
    if (m_log == nullptr)
    {
        m_own_log = std::make_unique<Log>(0);
        m_log = m_own_log.get();
    }
    m_ui->setupUi(this);
    m_units = UnitManager::DefaultManager();
    currentOptions().units = m_units;
    setupControls();
    // Posted rather than called: inside this constructor a virtual updateUINow would run the base
    // version, while the posted call arrives in the event loop and reaches a derived class's
    // override.
    postUpdateUIRequest();
}

// Defined here because the header only declares Ui::ImportSettings, and unique_ptr needs the
// complete type to delete it.
ModelFileDialog::~ModelFileDialog() = default;

// --- Format and option files ---------------------------------------------------------------------------

void ModelFileDialog::setFormat(FactoryParameters const& parameters)
{
    m_parameters = parameters;
    // Derived from the format id just stored, and needed by setOptionsToDefault, which reads the
    // file. The editors come after that because they are built from the loaded option groups.
    m_option_file = iniFile();
    setOptionsToDefault();
    updateFeatures();
    rebuildOptionGroupEditors();
    postUpdateUIRequest();
}

void ModelFileDialog::rebuildOptionGroupEditors()
{
    for (GenericOptionsGroup* const editor : m_option_group_editors)
        delete editor;
    m_option_group_editors.clear();
    for (auto const& [name, group] : currentOptions().option_groups)
    {
        auto* const editor = new GenericOptionsGroup(group, nullptr);
        m_option_group_editors.add(editor);
        // Each editor is inserted at position 1, so the item at 0 stays on top and later groups
        // stand above earlier ones: groups A, B, C appear as C, B, A.
        m_ui->quick_settings_scroll_layout->insertWidget(1, editor);
        // A copy for the lambda, which outlives this loop and the map entry that the name refers
        // to.
        String const group_name = name;
        // The whole edited group replaces its namesake in the options. Deleting the editor ends
        // the connection, so the captured pointer is not used afterwards.
        connect(
            editor, &GenericOptionsGroup::editingFinished, this,
            [this, editor, group_name]()
            { changeOptions([&](FactoryOptions& options) { options.option_groups[group_name] = editor->group(); }); });
    }
}

FactoryOptions ModelFileDialog::options() const
{
    return currentOptions();
}

File ModelFileDialog::iniFile() const
{
    String id;
    StringStream<UUID>::toString(m_parameters.format(String("default")).id, id);
    return File(INISettingsFolder(m_import).getPath() + id + String(".ini"));
}

File ModelFileDialog::INISettingsFolder(bool import)
{
    File folder = FileResource::PathToUserSettings();
    // The trailing separator lets iniFile append the file name directly.
    folder.appendPath(String("Files") + File::PathSepS + String(import ? "Imports" : "Exports") + File::PathSepS);
    return folder;
}

void ModelFileDialog::ResetAllImportOptionsToDefaults()
{
    DeleteFormatOptionFolder(INISettingsFolder(true));
}

void ModelFileDialog::ResetAllExportOptionsToDefaults()
{
    DeleteFormatOptionFolder(INISettingsFolder(false));
}

FactoryOptions ModelFileDialog::factoryDefaultOptions() const
{
    ModelFactory& factory = ModelFactory::DefaultFactory();
    return m_import ? factory.defaultReadOptions(m_parameters) : factory.defaultWriteOptions(m_parameters);
}

FactoryOptions& ModelFileDialog::defaultOptions()
{
    m_default_options = factoryDefaultOptions();
    File file = m_option_file;
    // Without a file the factory's values stand; with one, they are loaded first so that the
    // file's values are read over them.
    if (file.exists())
        m_default_options.readINIOptions(file);
    return m_default_options;
}

void ModelFileDialog::setOptionsToDefault()
{
    // The show flag goes back to its saved value together with the options.
    m_show_on_each_import = m_saved_show_on_each_import;
    // A copy, because updateOptions is virtual and takes a changeable reference; an override could
    // otherwise alter the saved defaults.
    FactoryOptions copy = defaultOptions();
    m_units = copy.units;
    updateOptions(copy);
}

void ModelFileDialog::saveOptionsAsDefault()
{
    m_saved_show_on_each_import = m_show_on_each_import;
    // The passwords are blanked in this copy only, so the current options keep them for the import
    // or export at hand.
    FactoryOptions written = currentOptions();
    // Passwords never reach the option file.
    written.user_password = String();
    written.owner_password = String();
    File file = m_option_file;
    try
    {
        written.saveINIOptions(file, false);
    }
    catch (Exception const&)
    {
        // Saving defaults is a convenience: a failed write leaves the dialog as it is.
    }
    postUpdateUIRequest();
}

void ModelFileDialog::revertOptionsToFactoryDefault()
{
    File file = m_option_file;
    // The path is empty until a format or an option file is set. The file must be gone before
    // setOptionsToDefault, which would otherwise read the old values back in.
    if (!file.getPath().isEmpty() && file.exists())
        file.deleteFile(LogPtr());
    setOptionsToDefault();
}

void ModelFileDialog::setShowOnEachImport()
{
    // Changes the current flag only: with a saved value of true, unchecking the button makes
    // canRevertOptions return true.
    m_show_on_each_import = m_ui->show_on_each_import_button->isChecked();
    postUpdateUIRequest();
}

bool ModelFileDialog::canRevertOptions() const
{
    return m_show_on_each_import != m_saved_show_on_each_import || currentOptions() != m_default_options;
}

bool ModelFileDialog::canResetOptions() const
{
    // Asks the factory anew on each call and, unlike canRevertOptions, leaves the show flag out.
    return currentOptions() != factoryDefaultOptions();
}

// --- Changes and refreshes ---------------------------------------------------------------------------

void ModelFileDialog::updateOptions(FactoryOptions& options)
{
    m_parameters.options = options;
    // The units widget may not exist, in which case only the form refresh is posted.
    if (m_units_widget != nullptr)
        m_units_widget->refreshUnitsDialog();
    postUpdateUIRequest();
}

void ModelFileDialog::postUpdateUIRequest()
{
    if (m_update_pending)
        return;
    // Three updateOptions calls in a row thus start one timer and lead to one updateUINow. Passing
    // this as the context object cancels the call if the dialog is deleted first.
    m_update_pending = true;
    QTimer::singleShot(0, Qt::PreciseTimer, this,
                       [this]()
                       {
                           // Cleared before the refresh, so that a change made during updateUINow
                           // can post another one instead of being lost.
                           m_update_pending = false;
                           updateUINow();
                       });
}

void ModelFileDialog::setWindingCalculation(WindingMode mode)
{
    changeOptions([mode](FactoryOptions& options) { options.wind_triangles = mode; });
}

void ModelFileDialog::updateFeatures()
{
    setFeatures(ModelFactory::DefaultFactory().factoryFeatures(m_parameters, m_import));
}

// --- Ending --------------------------------------------------------------------------------------------

void ModelFileDialog::onAccepted()
{
    // Both flags are set before the signal, so a listener that closes the window does not make
    // closeEvent report a cancel as well.
    m_accepted = true;
    m_cancelled = false;
    emit dialogEnded(true);
    m_ui->top_tab->setCurrentIndex(0);
}

void ModelFileDialog::onCancelled()
{
    m_accepted = false;
    m_cancelled = true;
    emit dialogEnded(false);
    // The form is used after the signal, so a directly connected slot must not delete the dialog
    // at once. Going back to the first tab makes the next showing start there.
    m_ui->top_tab->setCurrentIndex(0);
}

void ModelFileDialog::closeEvent(QCloseEvent* event)
{
    // Closing without a choice is reported as a cancel; after an accept or a cancel nothing is
    // emitted a second time.
    if (!m_accepted && !m_cancelled)
        onCancelled();
    QWidget::closeEvent(event);
}

void ModelFileDialog::isOptionMode(bool on)
{
    m_ui->confirm_button->setVisible(!on);
    m_ui->cancel_button->setVisible(!on);
}
} // namespace KALTO
