/*
 * Fetches one address through QNetworkAccessManager, gathering chunks in m_buffer and publishing
 * them as m_result on success. The time-out and the size cap end a transfer by noting their code
 * in m_own_failure and aborting the reply, which leads to finish(). There the outcome is chosen,
 * and m_finished keeps a second one from being reported. What other threads may read is atomic,
 * guarded by m_result_lock or set once in the constructor.
 */
#include "Outside/Widgets/Services/ItemDownloader.h"

#include "Outside/Widgets/Text/StringStreamQString.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
// A leading slash marks a local path. Other text is parsed strictly, so a malformed address
// becomes an invalid URL, which IsAllowedScheme() refuses.
QUrl AddressToUrl(String const& address)
{
    QString const text = StringStream<QString>::fromString(address);
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    return QUrl(text, QUrl::StrictMode);
}

bool IsAllowedScheme(QUrl const& url)
{
    QString const scheme = url.scheme().toLower();
    return url.isValid() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file"));
}
} // namespace

ItemDownloader::ItemDownloader(String const& address, QObject* parent)
    : QObject(parent), m_address(address), m_percent(std::numeric_limits<double>::quiet_NaN())
{
}

ItemDownloader::~ItemDownloader()
{
    // Finishing now must not reach the half-destroyed object.
    m_finished = true;
    if (m_reply)
    {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply.data();
    }
}

QByteArray ItemDownloader::downloadedData() const
{
    // This acquire load pairs with the release store in finish(), made after m_result was filled:
    // once it reads true, the bytes are there.
    if (!isDownloaded())
        return QByteArray();
    std::lock_guard<std::mutex> guard(m_result_lock);
    return m_result;
}

void ItemDownloader::start(TimeSpan const& timeout)
{
    if (m_started)
        return;
    m_started = true;
    QUrl const url = AddressToUrl(m_address);
    if (!IsAllowedScheme(url))
    {
        // Reported later, as every other outcome, never inside start().
        QMetaObject::invokeMethod(
            this, [this] { fail(QNetworkReply::ProtocolUnknownError); }, Qt::QueuedConnection);
        return;
    }
    m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &ItemDownloader::readAvailable);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &ItemDownloader::progress);
    connect(m_reply, &QNetworkReply::finished, this, &ItemDownloader::finish);
    double const milliseconds = timeout.milliseconds();
    if (std::isfinite(milliseconds) && milliseconds > 0)
    {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        // Capped to the int range of the timer, about 24.8 days; converting a larger double to int
        // would be undefined.
        m_timer->setInterval(static_cast<int>(std::min(milliseconds, double(std::numeric_limits<int>::max()))));
        connect(m_timer, &QTimer::timeout, this,
                [this]
                {
                    if (m_finished || !m_reply)
                        return;
                    // Noted before abort(), which can run finish() before it returns; finish()
                    // would otherwise report the reply's own cancellation error.
                    m_own_failure = e_timed_out;
                    m_reply->abort();
                });
        m_timer->start();
    }
}

void ItemDownloader::readAvailable()
{
    if (m_finished || !m_reply)
        return;
    QByteArray const chunk = m_reply->readAll();
    // Checked before appending, so the buffer stays within the cap: with a cap of 100 and 80 bytes
    // held, a chunk of 20 is taken and one of 21 fails.
    if (m_buffer.size() + chunk.size() > m_maximum_size)
    {
        m_own_failure = e_too_large;
        m_buffer.clear();
        m_reply->abort();
        return;
    }
    m_buffer.append(chunk);
}

void ItemDownloader::progress(qint64 received, qint64 total)
{
    if (m_finished)
        return;
    if (total > m_maximum_size)
    {
        // Announced as larger than allowed: no need to wait for the bytes.
        m_own_failure = e_too_large;
        if (m_reply)
            m_reply->abort();
        return;
    }
    // An unknown total arrives as -1 and leaves the percentage at NaN.
    if (total > 0)
        setPercent(std::min(1.0, double(received) / double(total)));
}

void ItemDownloader::setPercent(double percent)
{
    double const old = m_percent.exchange(percent, std::memory_order_acq_rel);
    // NaN equals nothing, so the first real value after the initial NaN is signalled, while a
    // repeated value is not.
    if (!(old == percent))
        emit percentChangedSignal();
}

void ItemDownloader::finish()
{
    if (m_finished || !m_reply)
        return;
    if (m_timer)
        m_timer->stop();
    QNetworkReply* const reply = m_reply;
    // Takes the bytes still waiting in the reply. This can exceed the cap and set m_own_failure,
    // so the code is read only afterwards.
    if (m_own_failure == 0 && reply->error() == QNetworkReply::NoError)
        readAvailable();
    int code = m_own_failure;
    if (code == 0)
        code = reply->error();
    if (code == 0)
    {
        // A file address has no HTTP status: the missing attribute converts to 0 and passes the
        // check below.
        int const status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QVariant const length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (status >= 400)
            code = QNetworkReply::UnknownContentError;
        else if (length.isValid() && length.toLongLong() != m_buffer.size())
            code = QNetworkReply::RemoteHostClosedError;
    }
    // Deletion is deferred because this runs inside the reply's own finished signal.
    reply->deleteLater();
    if (code != 0)
    {
        fail(code);
        return;
    }
    m_finished = true;
    {
        std::lock_guard<std::mutex> guard(m_result_lock);
        m_result = m_buffer;
    }
    m_buffer.clear();
    // Set after m_result is filled and before the signals, so that their slots can already fetch
    // the data.
    m_downloaded.store(true, std::memory_order_release);
    setPercent(1.0);
    emit downloadedSignal();
}

void ItemDownloader::fail(int code)
{
    if (m_finished)
        return;
    m_finished = true;
    m_buffer.clear();
    emit downloadFailedSignal(code);
}
} // namespace KALTO
