/*
 * Runs a queue of map image requests on one worker thread and keeps track of the image files
 * written for them. getImage files a request under its UUID and wakes the worker, which composes
 * it and hands the result to the request's function. The mutex guards the queue, the stop flag and
 * the file list, but is released while composing and calling back. Stopping is final: later
 * requests are dropped.
 */
#include "Outside/Design/Maps/MercatorImageManager.h"

#include "Base/Application/FileResource.h"
#include "Base/Threads/Thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cmath>

namespace KALTO
{
MercatorImageManager* MercatorImageManager::s_manager = nullptr;

MercatorImageManager::~MercatorImageManager()
{
    // Does little when a derived destructor has already stopped the worker, as the thread handle
    // was moved out then.
    stopProcessing();
    std::vector<String> files;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        files.swap(m_files);
    }
    for (String const& file : files)
        QFile::remove(QString::fromUtf8(file.c_str(), static_cast<qsizetype>(file.size())));
}

// Zero, negative, infinite and NaN ratios are ignored and the previous value stays.
void MercatorImageManager::setDevicePixelRatio(double ratio)
{
    if (std::isfinite(ratio) && ratio > 0.0)
        m_pixel_ratio.store(ratio);
}

DynamicPointer<MercatorTileService> MercatorImageManager::tileService(AerialImageMode) const
{
    return DynamicPointer<MercatorTileService>();
}

// Returns true even when stopping, where the function is dropped uncalled, so the result does not
// promise a callback.
bool MercatorImageManager::getImage(MercatorImageRequest const& request, ResultFunction function)
{
    ResultFunction replaced;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_stopping)
            return true;
        auto found = m_pending.find(request.getUUID());
        if (found != m_pending.end())
        {
            // The replaced function is released outside the lock: it may own things whose destruction locks.
            replaced = std::move(found->second.function);
            // The id is already in m_order and keeps its place. With A and B queued, a new A is
            // still composed before B. Each queued id thus has exactly one pending entry, which
            // processRequests relies on.
            found->second = Pending{request, std::move(function)};
        }
        else
        {
            m_pending.emplace(request.getUUID(), Pending{request, std::move(function)});
            m_order.push_back(request.getUUID());
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { processRequests(); });
    }
    m_wake.notify_one();
    return true;
}

void MercatorImageManager::processRequests()
{
    Thread::SetCurrentThreadName("Mercator Images");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_wake.wait(lock, [this] { return m_stopping || !m_order.empty(); });
        if (m_stopping)
            return;
        UUID const id = m_order.front();
        m_order.pop_front();
        auto found = m_pending.find(id);
        Pending next = std::move(found->second);
        // Removed before composing, so a request with the same UUID arriving meanwhile is queued
        // anew instead of replacing the running one.
        m_pending.erase(found);
        lock.unlock();
        MercatorImage const image = compose(next.request);
        lock.lock();
        if (m_stopping)
        {
            lock.unlock();
            return;
        }
        // The function runs unlocked and may therefore call getImage itself.
        lock.unlock();
        if (next.function)
            next.function(image);
        // Releases the function and what it captured before the mutex is taken again.
        next = Pending();
        lock.lock();
    }
}

void MercatorImageManager::stopProcessing()
{
    std::thread worker;
    // Declared outside the locked block so that the dropped functions are destroyed without the
    // mutex held.
    std::unordered_map<UUID, Pending> dropped;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
        m_order.clear();
        dropped.swap(m_pending);
        worker = std::move(m_thread);
    }
    m_wake.notify_all();
    processingStopping();
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
        worker.join();
    else if (worker.joinable())
        worker.detach();
}

String MercatorImageManager::StoreComposedImage(QImage const& image)
{
    static std::atomic<unsigned long long> s_counter{0};
    File const folder = FileResource::ProgramTempPath();
    QString const folder_path = QString::fromUtf8(folder.c_str());
    if (!QDir().mkpath(folder_path))
        return String();
    UUID const unique = UUID::CreateUUID();
    // Joins a hexadecimal hash, the process id and a counter shared by all managers: hash 255,
    // process 1200 and the first image give mercator_ff_1200_1.png.
    QString const name = QStringLiteral("mercator_%1_%2_%3.png")
                             .arg(QString::number(static_cast<qulonglong>(unique.hash()), 16))
                             .arg(static_cast<qulonglong>(QCoreApplication::applicationPid()))
                             .arg(static_cast<qulonglong>(++s_counter));
    QString const path = QDir(folder_path).absoluteFilePath(name);
    if (!image.save(path, "PNG"))
        return String();
    QByteArray const bytes = path.toUtf8();
    String stored(bytes.constData(), static_cast<unsigned int>(bytes.size()));
    // Locked only now, so encoding and writing do not block getImage. Just files that were saved
    // are listed for deletion.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_files.push_back(stored);
    return stored;
}
} // namespace KALTO
