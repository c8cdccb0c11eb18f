#include "Launcher/InstanceRaise.h"

#include "Base/Platform/InstanceLock.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace KALTO
{
namespace
{
constexpr char kRaiseRequest[] = "raise\n";
constexpr qint64 kMaxRequestBytes = 16;
constexpr int kConnectionLifeMs = 1000;

/// Makes the missing parts of the socket's folder for the user alone, then accepts the folder only when
/// it is the user's own and nobody else may write into it (so nobody else can put a socket in its place).
bool PrepareFolder(std::string const& folder)
{
    std::string const path = folder + "/";
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    struct stat info
    {
    };
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// Whether the peer runs as this user (the socket file already keeps others out; this guards a socket
/// that was opened up afterwards).
bool PeerIsSameUser(QLocalSocket const* socket)
{
    struct ucred credentials
    {
    };
    socklen_t length = sizeof(credentials);
    int const fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

InstanceRaiseServer::InstanceRaiseServer(QObject* parent) : QObject(parent) {}

InstanceRaiseServer::~InstanceRaiseServer()
{
    if (m_server != nullptr)
        m_server->close();
}

std::string InstanceRaiseServer::RaiseSocketPath()
{
    std::string folder = Platform::InstanceLockFolder();
    if (folder.empty())
        return folder;
    if (folder.back() != '/')
        folder += '/';
    return folder + "kalto-KALTO_Workbench.sock";
}

bool InstanceRaiseServer::isListening() const
{
    return m_server != nullptr && m_server->isListening();
}

void InstanceRaiseServer::setWindow(QWidget* window)
{
    m_window = window;
    if (window == nullptr)
    {
        if (m_server != nullptr)
            m_server->close();
        return;
    }
    if (!isListening())
        listen();
}

void InstanceRaiseServer::listen()
{
    std::string const path = RaiseSocketPath();
    if (path.empty())
        return;
    if (!PrepareFolder(path.substr(0, path.rfind('/'))))
    {
        qWarning("The folder of %s is not the user's own; a later start cannot raise this window.", path.c_str());
        return;
    }
    if (m_server == nullptr)
    {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceRaiseServer::accept);
    }
    // The socket of an instance that ended without closing it (or of one still running) is taken over.
    QString const name = QString::fromStdString(path);
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        qWarning("Cannot listen on %s: %s", path.c_str(), qPrintable(m_server->errorString()));
}

void InstanceRaiseServer::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection())
    {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket))
        {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(kMaxRequestBytes);
        // A peer that says nothing, or too little, does not keep the connection.
        QTimer::singleShot(kConnectionLifeMs, socket,
                           [socket]()
                           {
                               socket->abort();
                               socket->deleteLater();
                           });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { read(socket); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void InstanceRaiseServer::read(QLocalSocket* socket)
{
    QByteArray received = socket->property("kalto_request").toByteArray();
    received += socket->read(kMaxRequestBytes - received.size());
    socket->setProperty("kalto_request", received);
    bool const line_ended = received.contains('\n');
    if (!line_ended && received.size() < kMaxRequestBytes)
        return; // wait for the rest of the line (or the deadline)
    bool const is_request = received == kRaiseRequest;
    socket->abort();
    socket->deleteLater();
    if (is_request)
        raiseWindow();
}

void InstanceRaiseServer::raiseWindow()
{
    if (m_window == nullptr)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    ++m_raise_count;
    emit raised();
}

bool RequestRaise(std::string const& socket_path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.empty() || socket_path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);

    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    Clock::time_point const deadline = Clock::now() + std::chrono::milliseconds(kConnectionLifeMs);
    bool sent = false;
    // A full backlog (EAGAIN) means the instance is not answering: give up rather than wait.
    if (connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) == 0)
    {
        std::size_t written = 0;
        std::size_t const length = sizeof(kRaiseRequest) - 1;
        while (written < length)
        {
            ssize_t const n = send(fd, kRaiseRequest + written, length - written, MSG_NOSIGNAL);
            if (n > 0)
            {
                written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            pollfd waiting{fd, POLLOUT, 0};
            if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || poll(&waiting, 1, RemainingMs(deadline)) <= 0)
                break;
        }
        sent = written == length;
    }
    if (sent)
    {
        // The instance closes the connection once it has acted; wait for that, but not for long.
        shutdown(fd, SHUT_WR);
        char sink[64];
        for (;;)
        {
            pollfd waiting{fd, POLLIN, 0};
            int const ready = poll(&waiting, 1, RemainingMs(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            ssize_t const n = recv(fd, sink, sizeof(sink), 0);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break;
        }
    }
    close(fd);
    return sent;
}
} // namespace KALTO
