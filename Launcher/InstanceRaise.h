#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace KALTO
{
/// The running instance's end of "bring the window forward": a local socket, for the user alone, at
/// RaiseSocketPath(). A later start of the program connects and sends "raise\n"; the window given last
/// is then restored when minimised, raised and activated.
///
/// What a peer sends is only compared with "raise\n": at most 16 bytes are read from a connection, every
/// connection is closed within a second, and peers of another user are turned away.
class InstanceRaiseServer : public QObject
{
    Q_OBJECT

  public:
    explicit InstanceRaiseServer(QObject* parent = nullptr);
    ~InstanceRaiseServer() override;

    /// Keeps the window. The first window makes this process the one that is asked to raise (the socket
    /// of an earlier instance is taken over); null closes the socket.
    void setWindow(QWidget* window);
    [[nodiscard]] QWidget* window() const { return m_window; }
    /// Whether the socket is open.
    [[nodiscard]] bool isListening() const;
    /// Raise requests acted on since construction.
    [[nodiscard]] int raiseCount() const { return m_raise_count; }

    /// The socket's path: the instance-lock folder and "kalto-KALTO_Workbench.sock"; empty when there is
    /// no such folder.
    [[nodiscard]] static std::string RaiseSocketPath();

  signals:
    /// A request was acted on.
    void raised();

  private:
    void listen();
    void accept();
    void read(QLocalSocket* socket);
    void raiseWindow();

    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
    int m_raise_count = 0;
};

/// Asks the running instance to bring its window forward: connects to the socket at the path (plain
/// AF_UNIX, usable before any Qt object exists), writes "raise\n" and waits at most a second for the
/// instance to close the connection. False when nothing listens or the request could not be sent.
bool RequestRaise(std::string const& socket_path = InstanceRaiseServer::RaiseSocketPath());
} // namespace KALTO
