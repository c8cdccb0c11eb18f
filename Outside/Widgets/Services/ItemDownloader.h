#pragma once

#include "Base/Text/String.h"
#include "Base/Time/TimeSpan.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <mutex>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace KALTO
{
/// Downloads one item (an http, https or file address) into memory on the thread that owns it, which
/// must run a Qt event loop.
///
/// After start() returned, exactly one of downloadedSignal() and downloadFailedSignal(code) follows. The
/// code is the QNetworkReply error, or e_timed_out when the whole transfer took longer than allowed, or
/// e_too_large when the body grew beyond the size cap. An HTTP error status, a body shorter than its
/// announced length and an address of another scheme fail too. Redirects are followed only when they are
/// no less safe. The object never deletes itself.
class ItemDownloader : public QObject
{
    Q_OBJECT

  public:
    /// Failure codes of this class, beside those of QNetworkReply.
    enum FailureCode : int
    {
        e_timed_out = 10001,
        e_too_large = 10002
    };
    /// The default size cap: 2 GiB.
    static constexpr std::int64_t c_default_maximum_size = std::int64_t(2) << 30;

    /// An address with a scheme, or an absolute local path.
    ItemDownloader(String const& address, QObject* parent = nullptr);
    ~ItemDownloader() override;

    /// Starts the transfer, which must end within the time-out (an invalid or non-positive span sets no
    /// limit). A second call is ignored.
    void start(TimeSpan const& timeout);
    /// The size cap in bytes; set before start().
    void setMaximumSize(std::int64_t bytes) { m_maximum_size = bytes; }
    [[nodiscard]] std::int64_t maximumSize() const { return m_maximum_size; }

    // Progress and result: any thread --------------------------------------------------------

    /// From 0 to 1; NaN while the size is unknown; 1 once downloaded.
    [[nodiscard]] double downloadPercent() const { return m_percent.load(std::memory_order_acquire); }
    [[nodiscard]] bool isDownloaded() const { return m_downloaded.load(std::memory_order_acquire); }
    /// The downloaded bytes; empty until the download succeeded.
    [[nodiscard]] QByteArray downloadedData() const;
    [[nodiscard]] String const& address() const { return m_address; }

  signals:
    void downloadedSignal();
    void downloadFailedSignal(int code);
    void percentChangedSignal();

  private:
    void readAvailable();
    void progress(qint64 received, qint64 total);
    void finish();
    void fail(int code);
    void setPercent(double percent);

    String m_address;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer* m_timer = nullptr;
    QByteArray m_buffer;
    QByteArray m_result;
    mutable std::mutex m_result_lock;
    std::int64_t m_maximum_size = c_default_maximum_size;
    std::atomic<double> m_percent;
    std::atomic<bool> m_downloaded{false};
    int m_own_failure = 0;
    bool m_started = false;
    bool m_finished = false;
};
} // namespace KALTO
