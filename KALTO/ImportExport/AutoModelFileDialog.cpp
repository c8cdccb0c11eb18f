/*
 * Runs an import or export of model files on a background thread and reports how it ended.
 * Requests take the dialog's current options, go to the IO thread through prepareRequests or
 * filterModelsToExport, and run after beginProcess; onAccepted, called by the user's confirmation
 * or by beginProcess itself when the dialog need not show, passes the consent to the thread. When
 * the thread finishes, its requests are copied back to the dialog's own thread, which then shows
 * warnings, failure or success. An export narrows the ticked models to those each format can
 * write. A static registrar puts the functions that create and drive the dialog and its docks into
 * the slots of WindowContent.
 */
#include "KALTO/ImportExport/AutoModelFileDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "KALTO/SceneTree/ModelSelectionTree.h"
#include "KALTO/SceneTree/ProxyModelViewFilter.h"
#include "KALTO/Windows/WindowContent.h"
#include "KALTO/Windows/WindowManager.h"
#include "Outside/Design/Objects/Model.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Buttons/TooltipTextManager.h"
#include "Outside/Widgets/Containers/QCustomTabWidget.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Docks/DockWidget.h"
#include "Outside/Widgets/Logs/LogView.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_ImportSettings.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace KALTO
{
namespace
{
// The English text serves as the fallback wording and as the source of the translation label, so
// rewording it here can also change the label.
TranslatedString AutoDialogText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), english);
}

// The number is cast unchecked, so the numbers passed by the constructor must stay in step with
// the TooltipType enumeration.
TooltipType AutoDialogTooltip(int kind)
{
    return static_cast<TooltipType>(kind);
}

// Null when the request has no lookup or when the lookup is some other kind of object, so callers
// must be ready for a null manager.
QTModelManager* AutoDialogManagerOf(FactoryParameters const& request)
{
    return dynamic_cast<QTModelManager*>(request.lookup);
}

/// The automatic dialog a dock holds; null for any other dock.
AutoModelFileDialog* AutoDialogOfDock(QCustomDockWidget const& dock)
{
    // The cast also matches derived dialogs, so the dock functions below drive an
    // AsciiModelFileDialog as well and reach its overrides of setRequests and setUUIDs.
    return qobject_cast<AutoModelFileDialog*>(dock.mainWidget());
}

/// The dock's thread reads into the window manager's registry: the dock, unless its container took it
/// already, goes with the window manager.
void EndDockWithWindowManager(WindowManager& manager, QCustomDockWidget* dock)
{
    // The dock is the connection's context object: if it is destroyed first, the connection goes
    // with it and the dock is not deleted twice. The direct connection deletes it during the
    // manager's destruction instead of waiting for an event loop.
    QObject::connect(
        &manager, &QObject::destroyed, dock, [dock]() { delete dock; }, Qt::DirectConnection);
}

/// The dialog and its import and export docks for the window manager, from this class's own source.
struct AutoModelFileDialogRegistrar
{
    AutoModelFileDialogRegistrar()
    {
        WindowContent::FileDialogs& dialog_slots = WindowContent::Get().file_dialogs;
        WindowContent::Fill(dialog_slots.createAutoModelFileDialog,
                            std::function<AutoModelFileDialog*(WindowManager&, bool)>(
                                [](WindowManager& manager, bool import)
                                {
                                    // The log is found through the model manager and its log
                                    // manager; if either is absent, the dialog is constructed with
                                    // a null log.
                                    InfoPipe* log = nullptr;
                                    if (QTModelManager* const models = manager.modelManager())
                                        if (LogManager* const logs = models->logManager())
                                            log = logs->defaultLog();
                                    return new AutoModelFileDialog(import, log, nullptr);
                                }));
        WindowContent::Fill(
            dialog_slots.importerWindow,
            std::function<DockWidget<AutoModelFileDialog>*(WindowManager&, AutoModelFileDialog*)>(
                [](WindowManager& manager, AutoModelFileDialog* dialog) -> DockWidget<AutoModelFileDialog>*
                {
                    if (dialog == nullptr)
                        return nullptr;
                    auto* const dock = new DockWidget<AutoModelFileDialog>(dialog, manager.container());
                    // The handler below lives as long as the dialog, which may outlast the window
                    // manager. The QPointer turns null by itself when the manager is destroyed, so
                    // a late signal is dropped.
                    QPointer<WindowManager> const owner(&manager);
                    // By the time loaded is emitted, the dialog's requests have been replaced by
                    // the thread's, so IDs() gives the ids that the finished run left in them. The
                    // direct connection reads them before another reset or setRequests can change
                    // them.
                    QObject::connect(
                        dialog, &AutoModelFileDialog::loaded, dialog,
                        [owner, dialog]()
                        {
                            if (!owner.isNull())
                                emit owner->userDataAdded(dialog->IDs());
                        },
                        Qt::DirectConnection);
                    // The signal's flag is ignored: the dock is hidden whichever way the dialog
                    // ended.
                    QObject::connect(
                        dialog, &ModelFileDialog::dialogEnded, dialog, [dock](bool) { dock->showDock(false); },
                        Qt::DirectConnection);
                    dock->setClosable(false);
                    dock->setHidable(false);
                    EndDockWithWindowManager(manager, dock);
                    return dock;
                }));
        // Built like the importer's dock, but loaded is not connected to userDataAdded, because an
        // export adds no models to the project.
        WindowContent::Fill(
            dialog_slots.exporterWindow,
            std::function<DockWidget<AutoModelFileDialog>*(WindowManager&, AutoModelFileDialog*)>(
                [](WindowManager& manager, AutoModelFileDialog* dialog) -> DockWidget<AutoModelFileDialog>*
                {
                    if (dialog == nullptr)
                        return nullptr;
                    auto* const dock = new DockWidget<AutoModelFileDialog>(dialog, manager.container());
                    QObject::connect(
                        dialog, &ModelFileDialog::dialogEnded, dialog, [dock](bool) { dock->showDock(false); },
                        Qt::DirectConnection);
                    dock->setClosable(false);
                    dock->setHidable(false);
                    EndDockWithWindowManager(manager, dock);
                    return dock;
                }));
        WindowContent::Fill(
            dialog_slots.prepareImport,
            std::function<void(QCustomDockWidget&, std::vector<FactoryParameters> const&, bool)>(
                [](QCustomDockWidget& dock, std::vector<FactoryParameters> const& requests, bool position_on_end)
                {
                    if (AutoModelFileDialog* const dialog = AutoDialogOfDock(dock))
                    {
                        // The reset comes first because it ends and joins an earlier run before
                        // the requests that run was started for are replaced.
                        dialog->reset();
                        dialog->setPositionOnEnd(position_on_end);
                        dialog->setRequests(requests);
                    }
                }));
        WindowContent::Fill(
            dialog_slots.setupExporterWindow,
            std::function<void(QCustomDockWidget&, Buffer<UUID> const&, std::vector<FactoryParameters> const&)>(
                [](QCustomDockWidget& dock, Buffer<UUID> const& ids, std::vector<FactoryParameters> const& requests)
                {
                    if (AutoModelFileDialog* const dialog = AutoDialogOfDock(dock))
                    {
                        // The order matters: setRequests gives the selection tree its model
                        // manager and visibility filter, and ticks the first request's ids. Only
                        // then can the ids passed in, or the default selection when there are
                        // none, replace those ticks.
                        dialog->reset();
                        dialog->setRequests(requests);
                        if (ids.isEmpty())
                            dialog->selectDefaultToExport();
                        else
                            dialog->setUUIDs(ids);
                    }
                }));
        WindowContent::Fill(dialog_slots.needsUser, std::function<bool(QCustomDockWidget const&)>(
                                                        [](QCustomDockWidget const& dock)
                                                        {
                                                            // A dock that holds no automatic dialog needs no
                                                            // user. For one that does, the answer agrees with
                                                            // beginProcess, which accepts at once when
                                                            // shouldShow is false.
                                                            AutoModelFileDialog const* const dialog =
                                                                AutoDialogOfDock(dock);
                                                            return dialog != nullptr && dialog->shouldShow();
                                                        }));
        WindowContent::Fill(dialog_slots.beginProcess,
                            std::function<void(QCustomDockWidget&)>(
                                [](QCustomDockWidget& dock)
                                {
                                    if (AutoModelFileDialog* const dialog = AutoDialogOfDock(dock))
                                        dialog->beginProcess();
                                }));
    }
};
// Constructing this object during static initialization is what fills the slots; it carries no
// data and is not referred to again.
AutoModelFileDialogRegistrar const auto_model_file_dialog_registrar;
} // namespace

// Empty until other code assigns a step to it; onSuccessfulImport tests it before the call. It is
// static, so one assignment serves every dialog.
AutoModelFileDialog::GeoReferenceStep AutoModelFileDialog::GeoReferenceImport;

// The IO thread is told the direction once and keeps it for the dialog's life. Both directions get
// a log tab, while only an export gets a selection tree.
AutoModelFileDialog::AutoModelFileDialog(bool import, InfoPipe* log, QWidget* parent)
    : ModelFileDialog(import, log, parent), m_io_thread(import)
{
    // An import has no selection tree, which is why the selection methods test the pointer before
    // using it.
    if (!m_import)
    {
        m_selection_tree = new ModelSelectionTree(static_cast<QWidget*>(nullptr));
        m_ui->top_tab->insertTab(0, m_selection_tree, AutoDialogText("Selection"));
        m_ui->top_tab->setCurrentIndex(0);
        // The slot is virtual, so a derived dialog's override of filterModelsToExport answers the
        // tick changes too.
        connect(m_selection_tree, &ModelSelectionTree::checkStateChanged, this,
                &AutoModelFileDialog::filterModelsToExport);
    }
    m_io_thread.setExceptionHandler([this](Exception const& error) { handleThreadException(error); });
    m_io_thread.setFinishedCallback(
        [this](bool success)
        {
            // Only the thread's own data is read here; the dialog's state changes on its own thread.
            Requests last = m_io_thread.lastRequests();
            // The copy of the requests is moved into the posted function, so the dialog never
            // shares them with the IO thread.
            QTTools::postToThread(
                [this, success, last = std::move(last)]()
                {
                    // The requests must be replaced before the outcome is handled, since the
                    // warnings, ids and file names reported there are read from m_requests.
                    m_requests = last;
                    onOperationFinished(success);
                },
                static_cast<QObject*>(this));
        });

    m_log_view = new LogView(nullptr);
    // With both policies ignored, the log's own size hint does not influence the size of the
    // dialog.
    m_log_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_log->addStream(m_log_view, false);
    m_ui->top_tab->addTab(m_log_view, AutoDialogText(m_import ? "Import Log" : "Export Log"));

    m_ui->show_on_each_import_button->setToolTip(AutoDialogTooltip(m_import ? 21 : 22));
    m_ui->read_points_button->setTitle(AutoDialogText(m_import ? "Import Points" : "Export Points"));
    m_ui->read_points_button->setToolTip(AutoDialogTooltip(m_import ? 16 : 19));
    m_ui->read_lines_button->setTitle(AutoDialogText(m_import ? "Import Lines" : "Export Lines"));
    m_ui->read_lines_button->setToolTip(AutoDialogTooltip(m_import ? 15 : 18));
    m_ui->read_meshes_button->setTitle(AutoDialogText(m_import ? "Import Meshes" : "Export Meshes"));
    m_ui->read_meshes_button->setToolTip(AutoDialogTooltip(m_import ? 17 : 20));
    m_ui->preserve_high_precision_button->setToolTip(AutoDialogTooltip(14));
}

AutoModelFileDialog::~AutoModelFileDialog()
{
    // The thread ends before the requests and flags it reports into go, and the log stops feeding the
    // view before the view goes with the tabs.
    reset();
    if (m_log != nullptr && m_log_view != nullptr)
        m_log->removeStream(m_log_view);
}

// --- Requests and selection ------------------------------------------------------------------------

void AutoModelFileDialog::setRequests(Requests const& requests)
{
    // Arms the reporting of one error. The first error shown by handleThreadException clears the
    // flag, and a later failure then stays quiet until it is armed again.
    m_report_errors.store(true);
    m_requests = requests;
    // Every request receives the dialog's options in place of those it arrived with, so all files
    // of one run share the same settings.
    FactoryOptions const current = options();
    for (FactoryParameters& request : m_requests)
        request.options = current;
    m_io_thread.reset();
    prepareRequests();

    if (!m_import && m_selection_tree != nullptr && !m_requests.empty())
    {
        // One tree serves all requests, so the first request's model manager stands for all of
        // them.
        if (QTModelManager* const manager = AutoDialogManagerOf(m_requests.front()))
        {
            m_selection_tree->setModelManager(manager);
            if (ProxyModelViewFilter* const filter = m_selection_tree->filter())
            {
                filter->setCustomHeader(AutoDialogText("Models to Export"), String("edit_tree"));
                // The requests as they are now: a later change of them brings a new filter with them. The
                // writer of each format is looked up once here, not once per listed model.
                struct VisibleExport
                {
                    Buffer<String> ignored;
                    FileFormat format;
                    FormatHub* writer = nullptr;
                };
                std::vector<VisibleExport> exports;
                ModelFactory* const factory = m_io_thread.factory();
                Buffer<FormatHub*> const writers = factory->activeFactories();
                for (FactoryParameters const& request : m_requests)
                {
                    VisibleExport each;
                    // Despite its name, this list excludes: a model whose type appears in it is
                    // hidden from the tree.
                    each.ignored = request.options.model_types;
                    each.format = request.format(String("default"));
                    // The first active factory able to write the format wins, so the order of
                    // activeFactories decides between several candidates.
                    for (FormatHub* const writer : writers)
                        if (writer->canWrite(each.format))
                        {
                            each.writer = writer;
                            break;
                        }
                    exports.push_back(std::move(each));
                }
                // The filter keeps the factory and manager as plain pointers, so both must outlive
                // it or be replaced together with it.
                filter->setVisibleFilter(
                    [exports = std::move(exports), factory, manager](Model const& model)
                    {
                        String const type = model.type();
                        for (VisibleExport const& each : exports)
                        {
                            // Refusing at the first match does not depend on the order of the
                            // requests, because they were all given the same options above and
                            // therefore carry equal lists.
                            if (each.ignored.contains(type))
                                return false;
                            // The writer is asked about a list holding just this model; a
                            // non-empty answer means it would be exported. The tree thus applies
                            // the same test as filterModelsToExport, and one willing format is
                            // enough to show the model.
                            Buffer<UUID> const one{model.uuid()};
                            // Without a writer of its own the registry answers (its fallback).
                            Buffer<UUID> const kept = each.writer != nullptr
                                                          ? each.writer->filterModelsToExport(one, manager, each.format)
                                                          : factory->filterModelsToExport(one, manager, each.format);
                            if (!kept.isEmpty())
                                return true;
                        }
                        return false;
                    });
            }
        }
    }

    if (!m_requests.empty())
    {
        // The dialog shows a single format, so the first request's format represents them all.
        setFormat(m_requests.front());
        // Project files are never held for confirmation.
        if (m_requests.front().format(String("default")).extension == String(".kto"))
            setShouldShow(false);
        // An export needs no call here, since setUUIDs refreshes the features itself after
        // filtering the first request's ids.
        if (m_import)
            updateFeatures();
        else
            setUUIDs(m_requests.front().ids);
    }
    else if (m_import)
        updateFeatures();
}

void AutoModelFileDialog::setUUIDs(Buffer<UUID> ids)
{
    // An import, or a tree without a filter, leaves here with nothing changed. Otherwise the ids
    // become the ticks, and filterModelsToExport then derives each request's ids from those ticks
    // rather than from the argument.
    ProxyModelViewFilter* const filter = m_selection_tree != nullptr ? m_selection_tree->filter() : nullptr;
    if (filter == nullptr)
        return;
    filter->setSelectedModelRoots(ids, true);
    filterModelsToExport();
    updateFeatures();
}

void AutoModelFileDialog::filterModelsToExport()
{
    ProxyModelViewFilter* const filter = m_selection_tree != nullptr ? m_selection_tree->filter() : nullptr;
    if (filter == nullptr)
        return;
    // The ticks are read once before the loop, so each request filters the same selection and no
    // format's refusal reduces what the next one is offered.
    Buffer<UUID> const ticked = filter->getSelectedModelRoots();
    QTModelManager* const manager = filter->manager();
    std::vector<UUID> all;
    for (FactoryParameters& request : m_requests)
    {
        request.ids = m_io_thread.factory()->filterModelsToExport(ticked, manager, request.format(String("default")));
        all.insert(all.end(), request.ids.begin(), request.ids.end());
    }
    // The byte order has no meaning of its own; it brings equal ids together, because std::unique
    // removes only adjacent duplicates. If two requests keep A, B and B, C, the list A, B, B, C
    // becomes A, B, C.
    std::sort(all.begin(), all.end(),
              [](UUID const& a, UUID const& b) { return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) < 0; });
    all.erase(std::unique(all.begin(), all.end()), all.end());
    Buffer<UUID> checked;
    for (UUID const& id : all)
        checked.add(id);
    // Writing the union back clears the tick of any model that no request's format accepts, so the
    // tree shows what will be exported.
    filter->setSelectedModelRoots(checked, false);
    // The ids have changed, so the thread is reset and given the requests again, here without the
    // conditions that prepareRequests applies.
    m_io_thread.reset();
    m_io_thread.setFiles(m_requests);
}

void AutoModelFileDialog::selectAllVisible()
{
    if (m_selection_tree != nullptr && m_selection_tree->filter() != nullptr)
        m_selection_tree->filter()->selectAllVisible();
    filterModelsToExport();
}

void AutoModelFileDialog::selectDefaultToExport()
{
    ProxyModelViewFilter* const filter = m_selection_tree != nullptr ? m_selection_tree->filter() : nullptr;
    if (filter != nullptr)
    {
        // Either choice may tick models a format cannot write; the filtering below takes those out
        // again.
        if (FactoryOptions::DefaultExportOnlyVisible.value.get())
            filter->selectAllVisible();
        else
            filter->setCheckStateAll(Qt::Checked);
    }
    filterModelsToExport();
}

Buffer<UUID> AutoModelFileDialog::IDs() const
{
    // Ids are joined in request order and duplicates are kept: a model exported to two files
    // appears twice.
    Buffer<UUID> ids;
    for (FactoryParameters const& request : m_requests)
        for (UUID const& id : request.ids)
            ids.add(id);
    return ids;
}

ModelFactory* AutoModelFileDialog::factory() const
{
    return m_io_thread.factory();
}

// --- Options and validity --------------------------------------------------------------------------

void AutoModelFileDialog::updateOptions(FactoryOptions& options)
{
    // The comparison must precede the base call, which receives the new options. Unchanged options
    // leave the requests and the thread alone.
    if (options != this->options())
    {
        for (FactoryParameters& request : m_requests)
            request.options = options;
        // While the layout is invalid, the requests take the new options but are not handed to the
        // thread; setIsValid hands them over once it becomes valid.
        if (m_valid)
            prepareRequests();
        // Changed options are a new attempt, so an error may be shown again even if the previous
        // attempt already reported one.
        m_report_errors.store(true);
    }
    ModelFileDialog::updateOptions(options);
}

void AutoModelFileDialog::setIsValid(bool valid)
{
    // Derived dialogs can call this after every check: a repeated value neither touches the button
    // nor hands the files to the thread again.
    if (valid == m_valid)
        return;
    m_valid = valid;
    m_ui->confirm_button->setEnabled(valid);
    if (valid)
        prepareRequests();
}

void AutoModelFileDialog::prepareRequests()
{
    // An import that must not read before its confirmation keeps its files back here, and
    // onAccepted hands them over. An export always passes.
    if (m_import && !m_read_before_confirm && !m_accepted)
        return;
    m_io_thread.setFiles(m_requests);
}

// --- Running ---------------------------------------------------------------------------------------

void AutoModelFileDialog::reset()
{
    // The run is asked to stop and then joined, and only after that are the flags and the thread's
    // state restored for the next requests. Clearing them earlier would let the old run go on
    // beside the new state.
    m_io_thread.cancel();
    m_io_thread.kill(false);
    m_io_thread.join();
    m_accepted = false;
    m_cancelled = false;
    m_valid = true;
    m_io_thread.reset();
}

void AutoModelFileDialog::beginProcess()
{
    // A run already under way is not started a second time.
    if (!m_io_thread.isRunning())
        m_io_thread.start();
    // With no dialog to show, nobody can confirm, so the acceptance is given here.
    if (!shouldShow())
        onAccepted();
}

void AutoModelFileDialog::onAccepted()
{
    ModelFileDialog::onAccepted();
    // An import that waited for its confirmation is read now.
    if (m_import && !m_read_before_confirm)
    {
        m_report_errors.store(true);
        m_io_thread.setFiles(m_requests);
    }
    // A change of the options after beginProcess ends the thread's run; the confirmed requests need one.
    if (!m_io_thread.isRunning())
        m_io_thread.start();
    // The acceptance comes last, when the thread has its files and is running, so that it applies
    // to the confirmed requests.
    m_io_thread.accept();
}

void AutoModelFileDialog::onCancelled()
{
    ModelFileDialog::onCancelled();
    // The thread is told to stop but not joined here; reset does the waiting before the dialog is
    // used again or destroyed.
    m_io_thread.cancel();
}

bool AutoModelFileDialog::loadOrSaveFile()
{
    bool all = true;
    // Runs the requests one after another on the calling thread, without the IO thread's run. The
    // try block sits inside the loop, so a file that throws does not keep the remaining ones from
    // being processed.
    for (FactoryParameters& request : m_requests)
    {
        InfoPipe* const pipe = request.progress.pipe();
        try
        {
            // The result is stored before it is combined, so an earlier false cannot short-circuit
            // the call for a later file.
            bool const done =
                m_import ? m_io_thread.factory()->readFile(request) : m_io_thread.factory()->writeFile(request);
            all = all && done;
        }
        catch (Exception const& error)
        {
            QTErrorDialog::CreateErrorDialog(error, pipe);
        }
        catch (...)
        {
            QTErrorDialog::CreateErrorDialog(
                Exception(AutoDialogText("Model IO Error"),
                          AutoDialogText("An unexpected error occured while operating on model file"), true),
                pipe);
        }
    }
    return all;
}

// The exchange tests and clears the flag in one atomic step, so two threads failing together
// cannot both show a box. The cleared flag also tells reportFailure that the user has been
// informed.
void AutoModelFileDialog::handleThreadException(Exception const& error)
{
    // Any thread: only the first error of an armed run is shown.
    if (m_report_errors.exchange(false))
        QTErrorDialog::CreateErrorDialog(Exception(error));
}

void AutoModelFileDialog::onOperationFinished(bool success)
{
    // Warnings are shown whatever the outcome, because a failed run may have collected some too.
    processWarnings();
    if (!success)
    {
        reportFailure();
        return;
    }
    if (m_import)
        onSuccessfulImport();
    else
        onSuccessfulSave();
    // Emitted after a success only, and last, so listeners run once the georeferencing step or the
    // saved message has been started.
    emit loaded();
}

void AutoModelFileDialog::reportFailure()
{
    // A cancel the person asked for, or a run never confirmed, is no failure; an error box said it already.
    if (!m_accepted || m_cancelled || !m_report_errors.exchange(false))
        return;
    // Builds a list such as "a.txt, b.txt" from names and extensions alone, whereas
    // onSuccessfulSave gives whole paths.
    String files;
    for (FactoryParameters const& request : m_requests)
    {
        if (!files.isEmpty())
            files += String(", ");
        files += request.file(String("default")).getPath(File::NAME | File::EXTENSION);
    }
    String const format = m_requests.empty() ? String() : m_requests.front().format(String("default")).name.translation();
    // The bracketed names must match those passed to replace below, in this text as well as in its
    // translations.
    TranslatedString message =
        m_import ? TranslatedString("import_failed_message",
                                    "[files] could not be read as [format]; nothing was added to the project.")
                 : TranslatedString("export_failed_message", "[files] could not be written as [format].");
    message.replace("[files]", files);
    message.replace("[format]", format);
    QTErrorDialog::CreateErrorDialog(
        Exception(AutoDialogText(m_import ? "Import Failed" : "Export Failed"), message));
}

void AutoModelFileDialog::processWarnings()
{
    std::vector<FileFactoryWarning> warnings;
    for (FactoryParameters const& request : m_requests)
    {
        for (FileFactoryWarning const& warning : request.warnings)
        {
            warnings.push_back(warning);
            // A request without a pipe of its own has not logged them yet.
            if (request.progress.pipe() == nullptr && m_log != nullptr)
            {
                m_log->addMessage(warning.title, 50);
                m_log->addMessage(warning.message, 50);
            }
        }
    }
    if (warnings.empty())
        return;
    // The warnings are moved into the function, so they survive a change of the requests during
    // the half second. With the dialog as context, nothing is shown if it is destroyed first.
    QTimer::singleShot(
        500, Qt::PreciseTimer, this,
        [warnings = std::move(warnings)]()
        {
            // Caps the number of boxes and sums up the rest in one more. If the limit were 3, 8
            // warnings would give three boxes and a fourth that counts 5 further ones.
            std::size_t const shown = std::min<std::size_t>(warnings.size(), static_cast<std::size_t>(MaxWarningBoxes));
            for (std::size_t i = 0; i < shown; ++i)
                QTErrorDialog::CreateErrorDialog(Exception(warnings[i].title, warnings[i].message));
            if (warnings.size() > shown)
            {
                TranslatedString more("further_warnings_message", "[count] further warnings are listed in the log");
                more.replace("[count]", String(std::to_string(warnings.size() - shown).c_str()));
                QTErrorDialog::CreateErrorDialog(Exception(AutoDialogText("More Warnings"), more));
            }
        });
}

void AutoModelFileDialog::onSuccessfulImport()
{
    if (!m_position_on_end || m_requests.empty() || !GeoReferenceImport)
        return;
    // Only the last request is positioned: its options choose the behaviour and its ids name the
    // models, so earlier files of the same run are not passed on.
    FactoryParameters const& last = m_requests.back();
    GeoReferenceImport(last.options.geo_reference_behavior, AutoDialogManagerOf(last), last.ids);
}

void AutoModelFileDialog::onSuccessfulSave()
{
    // The singular text also covers an empty list of requests, in which case the location is left
    // blank.
    TranslatedString message =
        m_requests.size() < 2
            ? TranslatedString("file_saved_message", "File successfully saved to [file_location]")
            : TranslatedString("files_saved_message", "The following have been successfully saved: [file_location]");
    String files;
    for (FactoryParameters const& request : m_requests)
    {
        if (!files.isEmpty())
            files += String(", ");
        files += request.file(String("default")).getPath();
    }
    message.replace("[file_location]", files);
    // Copied by value into the answer's function, which therefore does not depend on the requests
    // still being there. With several files, Open leads to the last one.
    String const last_file = m_requests.empty() ? String() : m_requests.back().file(String("default")).getPath();
    PopupInfo popup;
    // The dialog's rectangle in screen coordinates is passed along only while it is visible; a
    // hidden dialog, as in an unattended export, leaves the default placement.
    if (isVisible())
        popup = PopupInfo(QRect(mapToGlobal(QPoint(0, 0)), size()));
    QTTools::ShowMessageBox(
        AutoDialogText("File Saved"), message, QFlags<QTTools::StandardButton>(QMessageBox::Ok | QMessageBox::Open),
        [last_file](QTTools::StandardButton answer, PopupInfo)
        {
            if (answer == QMessageBox::Open && !last_file.isEmpty())
                QTTools::RunGuarded([&]() { ApplicationResource::OpenExplorerWindow(last_file); });
        },
        popup);
}
} // namespace KALTO
