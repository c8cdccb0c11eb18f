/*
 * Fetches one data set over the web and puts it on disk, showing the progress on a bar.
 * startDownload sets up a fresh downloader whose signals come back to the three slots; the
 * finished slot writes the bytes through ReplaceDownloadedFile, hands the file to loadFile and
 * then announces it. m_downloader marks the current transfer: the slots ask fromCurrent before
 * acting, and dropDownloader empties the pointer to end a transfer. A static registrar offers the
 * widget to the window manager as a creation function.
 */
#include "KALTO/Library/DownloadDatasetWidget.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/LogManager.h"
#include "Base/Text/Translator.h"
#include "Base/Time/TimeSpan.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "KALTO/Windows/WindowContent.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Widgets/Services/ItemDownloader.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"

#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

namespace KALTO
{
namespace
{
QString const c_download_failed_format = QStringLiteral("Download\nFailed");

/// Only web addresses are fetched: the downloader also reads local files, which a data-set address must
/// never reach.
bool IsDatasetWebAddress(String const& url)
{
    QUrl const address(StringStream<QString>::fromString(url), QUrl::StrictMode);
    // A bare file name or a local path has no host and stops here; an ftp address has one and is
    // turned away by the scheme test below.
    if (!address.isValid() || address.host().isEmpty())
        return false;
    QString const scheme = address.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

/// Writes the bytes over the file only once they are all on disk; false when any step failed, the file
/// then as it was.
bool ReplaceDownloadedFile(File file, QByteArray const& data)
{
    try
    {
        // The parameter is a copy, so opening, closing or discarding it leaves the caller's File
        // object alone. Empty data skips the write but still goes through close, giving an empty
        // file and true.
        file.getParentDirectory().create(false);
        std::FILE* const stream = file.open(File::WRITE_BINARY_REPLACE);
        if (!data.isEmpty() &&
            std::fwrite(data.constData(), 1, std::size_t(data.size()), stream) != std::size_t(data.size()))
        {
            file.discard();
            return false;
        }
        // The C library buffers writes, so a full disk may show only at the flush. It has to be
        // checked before close, which puts the new file in place.
        if (std::fflush(stream) != 0)
        {
            file.discard();
            return false;
        }
        file.close();
        return true;
    }
    catch (Exception const&)
    {
        // Errors from creating the directory, opening and closing all end here as false, so no
        // exception leaves a Qt slot through this function.
        file.discard();
        return false;
    }
}

/// The download dock's widget for the window manager, from this class's own source.
struct DownloadDatasetWidgetRegistrar
{
    DownloadDatasetWidgetRegistrar()
    {
        WindowContent::Fill(
            WindowContent::Get().library.createDownloadDatabaseWidget,
            std::function<QWidget*(QTWindowManager&, std::function<void(bool)>, std::function<void(File)>)>(
                [](QTWindowManager&, std::function<void(bool)> download_active, std::function<void(File)> on_finished)
                {
                    // No update target: the window manager imports the finished file itself, once.
                    auto* const widget = new DownloadDatasetWidget(nullptr);
                    // The widget is also the context object, so the connection and the callback it
                    // holds end with the widget. An empty std::function would throw when called,
                    // hence the test inside.
                    QObject::connect(widget, &DownloadDatasetWidget::downloadActiveSignal, widget,
                                     [download_active = std::move(download_active)](bool active)
                                     {
                                         if (download_active)
                                             download_active(active);
                                     });
                    QObject::connect(widget, &DownloadDatasetWidget::onFinishedSignal, widget,
                                     [on_finished = std::move(on_finished)](File file)
                                     {
                                         if (on_finished)
                                             on_finished(file);
                                     });
                    // Made without a parent: whoever calls the creation function has to take
                    // ownership.
                    return widget;
                }));
    }
};
DownloadDatasetWidgetRegistrar const download_dataset_widget_registrar;
} // namespace

DownloadDatasetWidget::DownloadDatasetWidget(QWidget* parent) : QWidget(parent), m_progress(new ProgressWidget(this))
{
    auto* const layout = new QVBoxLayout(this);
    layout->addWidget(m_progress);
    m_progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_progress->setMessage(_t("Downloading"));
    // NaN stands for "no percentage known yet"; startDownload returns to it for each transfer.
    m_progress->setPercent(std::nan(""));
    // Room for the two lines of "Download\nFailed".
    QCustomProgressBar* const bar = m_progress->progressBar();
    // With a font height of 16 the minimum is 2 * 16 + 6 = 38 pixels.
    bar->setMinimumHeight(2 * bar->fontMetrics().height() + 6);
}

DownloadDatasetWidget::~DownloadDatasetWidget()
{
    // The downloader has no parent, so Qt would not delete it together with the widget.
    dropDownloader();
}

void DownloadDatasetWidget::setUpdateTarget(DesignObjectLookup* target)
{
    m_update_target = target;
}

void DownloadDatasetWidget::startDownload(String const& url, File const& file)
{
    // The transfer under way ends here: its data must never reach the new file.
    dropDownloader();
    m_file = file;
    auto* const downloader = new ItemDownloader(url, nullptr);
    // Set before the signals are connected and the transfer starts, because fromCurrent rejects
    // signals while the pointer is empty.
    m_downloader = downloader;
    connect(downloader, &ItemDownloader::downloadedSignal, this, &DownloadDatasetWidget::downloadFinishedSlot);
    connect(downloader, &ItemDownloader::percentChangedSignal, this, &DownloadDatasetWidget::updatePercentSlot);
    connect(downloader, &ItemDownloader::downloadFailedSignal, this, &DownloadDatasetWidget::downloadFailedSlot);
    m_progress->setMessage(_t("Downloading"));
    // Clears the "Success" or failure text that an earlier download left on the bar.
    m_progress->setFormat(QString());
    m_progress->setPercent(std::nan(""));
    if (IsDatasetWebAddress(url))
        downloader->start(TimeSpan(10.0));
    else
    {
        // Refused without a transfer, and reported like one that failed, after the start is announced.
        QPointer<ItemDownloader> const refused(downloader);
        // Queued, so the downloadActiveSignal(true) at the end of this function goes out before
        // the failure. With the widget as context, the call is dropped if the widget is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this, refused]()
            {
                // A newer startDownload may have replaced this downloader in the meantime. The
                // null test comes first because two empty pointers would otherwise compare equal
                // and report a failure for nothing.
                if (refused.isNull() || refused.data() != m_downloader.data())
                    return;
                showFailed();
                dropDownloader();
                emit onFailureSignal();
            },
            Qt::QueuedConnection);
    }
    emit downloadActiveSignal(true);
}

bool DownloadDatasetWidget::fromCurrent() const
{
    QObject const* const origin = sender();
    if (m_downloader.isNull())
        return false;
    // sender() is null when a slot is called as a plain function; that counts as current while a
    // transfer exists. A signal queued before the disconnect can still arrive, and its origin then
    // differs from m_downloader.
    return origin == nullptr || origin == m_downloader.data();
}

void DownloadDatasetWidget::updatePercentSlot()
{
    // A true result also means that m_downloader is not null, which the next line relies on.
    if (fromCurrent())
        m_progress->setPercent(m_downloader->downloadPercent());
}

void DownloadDatasetWidget::downloadFinishedSlot()
{
    if (!fromCurrent())
        return;
    QByteArray const data = m_downloader->downloadedData();
    // The data is held locally by now. Dropping the downloader before any signal goes out lets a
    // receiver call startDownload without its new transfer being dropped here.
    dropDownloader();
    if (!ReplaceDownloadedFile(m_file, data))
    {
        showFailed();
        return;
    }
    m_progress->setPercent(1.0);
    m_progress->setFormat(QStringLiteral("Success"));
    // A receiver of loadFile's downloadActiveSignal(false) may start another download and so
    // change m_file; the copy keeps onFinishedSignal on the file that was finished. "Success" is
    // set earlier so that loadFile can overwrite it when reading fails.
    File const file = m_file;
    loadFile(file);
    emit onFinishedSignal(file);
}

void DownloadDatasetWidget::downloadFailedSlot()
{
    if (!fromCurrent())
        return;
    showFailed();
    // Dropped before the signal, so a receiver may retry at once with startDownload; the other
    // order would end the retry.
    dropDownloader();
    emit onFailureSignal();
}

void DownloadDatasetWidget::loadFile(File const& file)
{
    if (m_update_target != nullptr)
    {
        // Starts as false, so an exception and a plain refusal by the reader lead to the same
        // failure text. Neither holds back the signal at the end.
        bool read = false;
        try
        {
            read = ModelFactory::DefaultFactory().readFileWithDefaultSettings(file, m_update_target);
        }
        catch (Exception const& error)
        {
            if (LogManager* const logs = m_update_target->logManager())
                if (InfoPipe* const log = logs->defaultLog())
                    log->addMessage(error.message(), 50);
        }
        if (!read)
            showFailed();
    }
    emit downloadActiveSignal(false);
}

// Changes the bar only; which signal follows, if any, is up to the caller.
void DownloadDatasetWidget::showFailed()
{
    // A busy bar draws no text: the end is shown on an empty one.
    m_progress->setPercent(0.0);
    m_progress->setFormat(c_download_failed_format);
}

void DownloadDatasetWidget::dropDownloader()
{
    if (m_downloader.isNull())
        return;
    ItemDownloader* const downloader = m_downloader.data();
    // Emptied first, so fromCurrent is false from here on. Deletion has to wait because this also
    // runs inside the downloader's own signals, where deleting the sender at once would pull it
    // from under its running emit. A second call finds the pointer empty and does nothing.
    m_downloader.clear();
    downloader->disconnect(this);
    downloader->deleteLater();
}
} // namespace KALTO
