#pragma once

#include "Base/Containers/Buffer.h"
#include "Base/Text/UUID.h"
#include "FormatHub/IO/CachedFactoryIOThread.h"
#include "FormatHub/Options/FactoryOptionEnumerations.h"
#include "KALTO/ImportExport/ModelFileDialog.h"

#include <atomic>
#include <functional>

namespace KALTO
{
class LogView;
class ModelFactory;
class ModelSelectionTree;
class QTModelManager;

/// The dialog through which files are opened, imported or exported with a format factory. It keeps one
/// request per file and hands them to its own cached import/export thread, which prepares the operation
/// while the user adjusts options and carries it out on confirmation. The outcome is reported on the
/// user-interface thread: one error box per arming of the report-errors flag, the factories' warnings
/// (a few boxes, all of them in the log page), a "File Saved" box after an export, the geo-referencing
/// step after an import at a placed position, and loaded() after success. In export mode a "Selection"
/// page lists the models to tick.
///
/// Threads: the thread's exception handler and finished callback run on the I/O thread; the handler only
/// shows the error (any thread may) and the callback only copies the thread's last requests and posts the
/// rest to the user-interface thread with the dialog as target, so a deleted dialog receives nothing. All
/// other members run on the user-interface thread.
class AutoModelFileDialog : public ModelFileDialog
{
    Q_OBJECT

  public:
    using Requests = CachedFactoryIOThread::Requests;
    /// The geo-referencing step after an import that ends at a placed position: the behaviour of the last
    /// request's options, its registry and the ids it read. Filled once by the geo-referencing dialog;
    /// while empty the step does nothing.
    using GeoReferenceStep = std::function<void(GeoReferenceProperties, QTModelManager*, Buffer<UUID> const&)>;
    /// Filled through WindowContent::Fill, which aborts on a second fill.
    static GeoReferenceStep GeoReferenceImport;

    AutoModelFileDialog(bool import, InfoPipe* log, QWidget* parent = nullptr);
    ~AutoModelFileDialog() override;

    virtual void setRequests(Requests const& requests);
    /// Export: the models to offer, ticked.
    virtual void setUUIDs(Buffer<UUID> ids);
    /// Export: recomputes per request the models its format writes.
    virtual void filterModelsToExport();
    /// Stops any work of the thread and returns to the unconfirmed state.
    virtual void reset();
    /// Starts the thread; accepts at once when the dialog is not to be shown.
    virtual void beginProcess();

    void setIsValid(bool valid);
    [[nodiscard]] bool isValid() const { return m_valid; }
    /// Import: whether the files are read while the person still edits the options (true at construction).
    /// Off, nothing reaches the registry before the import is confirmed.
    void setReadBeforeConfirm(bool on) { m_read_before_confirm = on; }
    void setPositionOnEnd(bool on) { m_position_on_end = on; }
    void selectAllVisible();
    void selectDefaultToExport();
    /// The model ids of all requests, request after request, duplicates kept.
    [[nodiscard]] Buffer<UUID> IDs() const;
    [[nodiscard]] ModelFactory* factory() const;
    /// Runs every request now, without the thread; true without requests.
    bool loadOrSaveFile();

    [[nodiscard]] Requests const& requests() const { return m_requests; }
    [[nodiscard]] ModelSelectionTree* selectionTree() const { return m_selection_tree; }
    [[nodiscard]] LogView* logView() const { return m_log_view; }

    /// Warning boxes shown per operation; the rest are counted in one box and listed in the log.
    static constexpr int MaxWarningBoxes = 10;

  signals:
    void loaded();

  protected:
    void onCancelled() override;
    void onAccepted() override;
    void updateOptions(FactoryOptions& options) override;

    CachedFactoryIOThread m_io_thread;
    Requests m_requests;
    ModelSelectionTree* m_selection_tree = nullptr;
    std::atomic<bool> m_report_errors{true};
    bool m_valid = true;
    bool m_position_on_end = false;

  private:
    /// Hands the requests to the thread, unless an import waits for its confirmation.
    void prepareRequests();
    /// One box telling that the confirmed operation failed, unless an error box told it already.
    void reportFailure();
    /// On the user-interface thread, once the requests hold the thread's last ones.
    void onOperationFinished(bool success);
    void processWarnings();
    void onSuccessfulImport();
    void onSuccessfulSave();
    void handleThreadException(Exception const& error);

    LogView* m_log_view = nullptr;
    bool m_read_before_confirm = true;
};
} // namespace KALTO
