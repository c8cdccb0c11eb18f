/*
 * Routes what a build run asks of its host either to the Qt services or to the BuildToolsHost
 * base. Errors and program exit fall back to the base or the log during a command-line run, and
 * downloads fall back when there is no Qt application. A network download blocks its caller in a
 * local event loop until a signal or a cancel request ends it. The window manager is the only
 * state kept between calls, and exit requests reach it through a task posted to its thread.
 */
#include "Modules/KALTOBuildTools/module/BuildToolsModuleHost.h"

#include "Base/Errors/Exception.h"
#include "Base/Logging/InfoPipe.h"
#include "KALTO/Windows/QTWindowManager.h"
#include "Modules/KALTOBuildTools/engine/StartupOptions.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Dialogs/QTErrorDialog.h"
#include "Outside/Widgets/Services/ItemDownloader.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstring>

namespace KALTO
{
namespace
{
/// How long one download may take at most.
constexpr double DownloadSeconds = 60000.0;
/// How often a waiting download looks at the log's cancel request.
constexpr int CancelPollMilliseconds = 100;
} // namespace

void BuildToolsModuleHost::reportError(Exception const& error, InfoPipe* log)
{
    // A dialog needs a Qt application, so its absence is handled like a command-line run even when
    // no such run is active.
    if (HeadlessRunActive() || QCoreApplication::instance() == nullptr)
    {
        // The console log carries the run's output; a dialog would never be seen.
        if (log)
            log->addMessage(ErrorText(error), 150);
        else
            BuildToolsHost::reportError(error, nullptr);
        return;
    }
    QTErrorDialog::CreateErrorDialog(error, log);
}

bool BuildToolsModuleHost::playSound(String const& name)
{
    return SoundManager::PlaySound(name);
}

bool BuildToolsModuleHost::textToSpeech(String const& text)
{
    SoundManager::TextToSpeech(TextToSpeechRequest(text));
    // The sound manager has no speech output on this platform: the run says so in its log.
    return false;
}

bool BuildToolsModuleHost::download(String const& address, InfoPipe* log, unsigned int progress_id,
                                    Buffer<unsigned char>& bytes)
{
    // Local files need no network; without a Qt application there is no network either.
    if (address.beginsWith(String("file://")) || QCoreApplication::instance() == nullptr)
        return BuildToolsHost::download(address, log, progress_id, bytes);

    ItemDownloader downloader(address);
    // Declared after the downloader, so it is destroyed first and takes the connections below with
    // it. A signal sent while the downloader is torn down can then no longer reach lambdas whose
    // captured locals are gone.
    QEventLoop loop;
    bool finished = false;
    bool succeeded = false;
    int failure = 0;
    QObject::connect(&downloader, &ItemDownloader::downloadedSignal, &loop,
                     [&]
                     {
                         finished = true;
                         succeeded = true;
                         loop.quit();
                     });
    QObject::connect(&downloader, &ItemDownloader::downloadFailedSignal, &loop,
                     [&](int code)
                     {
                         finished = true;
                         failure = code;
                         loop.quit();
                     });
    QObject::connect(&downloader, &ItemDownloader::percentChangedSignal, &loop,
                     [&]
                     {
                         // NaN is not passed on, so the progress entry keeps its last value.
                         double const percent = downloader.downloadPercent();
                         if (log && !std::isnan(percent))
                             log->setProgress(progress_id, static_cast<float>(percent));
                     });
    bool cancelled = false;
    QTimer cancel_poll;
    cancel_poll.setInterval(CancelPollMilliseconds);
    QObject::connect(&cancel_poll, &QTimer::timeout, &loop,
                     [&]
                     {
                         // Either a cancel of the whole log or one of this progress entry alone
                         // stops the wait.
                         if (log && (log->cancelRequested() || log->cancelRequested(progress_id)))
                         {
                             cancelled = true;
                             loop.quit();
                         }
                     });
    downloader.start(TimeSpan(DownloadSeconds));
    // A signal may already have arrived during start(). Calling quit() on a loop that is not yet
    // running has no effect, so entering exec() then would wait for a signal that has already
    // passed.
    if (!finished)
    {
        cancel_poll.start();
        loop.exec();
    }
    // Success is tested rather than cancellation: a download that completed counts even if a
    // cancel was noticed too. After a cancel alone, succeeded is still false and bytes stays
    // untouched.
    if (!succeeded)
    {
        if (log)
        {
            if (cancelled)
                log->addMessage("Download cancelled", 150);
            else
                log->addMessage(String("Download failed (error ").append(failure).append(")"), 150);
        }
        return false;
    }
    QByteArray const data = downloader.downloadedData();
    bytes.setSize(static_cast<unsigned int>(data.size()));
    // An empty download still succeeds and leaves bytes with size 0; only the copy is skipped.
    if (!data.isEmpty())
        std::memcpy(bytes.data(), data.constData(), static_cast<std::size_t>(data.size()));
    if (log)
        log->setProgress(progress_id, 1.0f);
    return true;
}

void BuildToolsModuleHost::exitSoftware(int status)
{
    QPointer<QTWindowManager> const window_manager = m_window_manager;
    if (HeadlessRunActive() || window_manager.isNull())
    {
        BuildToolsHost::exitSoftware(status);
        return;
    }
    // The window manager's exit flow asks about unsaved work and ends the program from its own thread.
    QTTools::postToThread(
        [window_manager]
        {
            if (!window_manager.isNull())
                window_manager->requestExit(PopupInfo());
        });
}

void BuildToolsModuleHost::setWindowManager(QTWindowManager* window_manager)
{
    // Held through a QPointer, so the host does not own the window manager, and exitSoftware falls
    // back to the base once it is destroyed.
    m_window_manager = window_manager;
}

BuildToolsModuleHost* BuildToolsModuleHost::Installed()
{
    // Casting a pointer yields null for another kind of host, where a reference cast would throw.
    // The module's initialisation relies on that null to decide whether to install this host.
    return dynamic_cast<BuildToolsModuleHost*>(&BuildToolsHost::Current());
}
} // namespace KALTO
