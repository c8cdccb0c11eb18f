#pragma once

#include "Base/Files/File.h"
#include "Base/Text/String.h"

#include <QPointer>
#include <QWidget>

namespace KALTO
{
class DesignObjectLookup;
class ItemDownloader;
class ProgressWidget;

/// Downloads one data file from an http or https address, writes it to the file its owner gives and reads
/// it into the update target (when one is set) with the format registry's default settings. Its only
/// visible part is a progress bar.
///
/// One download at a time: a new startDownload drops the transfer under way, whose end then changes
/// nothing. The file is replaced only when the whole download was written (a temporary beside it, synced
/// and renamed), so a failed write leaves an earlier file at that path whole. After downloadActiveSignal
/// (true) exactly one of these follows: the file written (downloadActiveSignal(false), then
/// onFinishedSignal), the transfer failed (onFailureSignal), or the file could not be written (only the
/// bar's text changes). User-interface thread only.
class DownloadDatasetWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit DownloadDatasetWidget(QWidget* parent = nullptr);
    ~DownloadDatasetWidget() override;

    /// The lookup that downloaded files are read into; null: none (the file is only written).
    void setUpdateTarget(DesignObjectLookup* target);
    /// Starts fetching the address into the file. Only http and https addresses are fetched: any other
    /// fails at once, as a failed transfer.
    void startDownload(String const& url, File const& file);
    /// Reads the file into the update target, then emits downloadActiveSignal(false). A file the registry
    /// cannot read shows "Download\nFailed"; its error goes to the target's "DEFAULT" log.
    void loadFile(File const& file);

    [[nodiscard]] ProgressWidget* progressWidget() const { return m_progress; }
    [[nodiscard]] File const& file() const { return m_file; }

  signals:
    void downloadActiveSignal(bool is_downloading);
    void onFinishedSignal(File file);
    void onFailureSignal();

  public slots:
    void downloadFinishedSlot();
    void downloadFailedSlot();
    void updatePercentSlot();

  private:
    /// Disconnects the downloader and deletes it once control is back in the event loop.
    void dropDownloader();
    /// Whether the signal comes from the downloader of the current transfer.
    [[nodiscard]] bool fromCurrent() const;
    void showFailed();

    File m_file;
    QPointer<ItemDownloader> m_downloader;
    ProgressWidget* m_progress;
    DesignObjectLookup* m_update_target = nullptr;
};
} // namespace KALTO
