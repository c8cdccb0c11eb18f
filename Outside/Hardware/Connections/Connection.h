#pragma once
#include "Base/Text/String.h"
#include "Outside/Hardware/Connections/ConnectionInfo.h"
#include "Outside/Hardware/Connections/ConnectionState.h"
#include "Outside/Hardware/Devices/Device.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace KALTO
{
class ConnectionBackend;
class Log;

/// A device that carries bytes to and from an instrument through a transport of a registered factory.
/// Received data is gathered on the connection's thread (the thread it lives on), written to the traffic log as
/// "Rx: " + data and announced with dataAvailableSignal(); sent data is logged as "Tx: " + data (both level 10).
/// Every change of state emits connectionStateChangedSignal once. Used on the connection's thread.
class Connection : public Device
{
    Q_OBJECT

  public:
    /// The traffic log is not owned; without one the connection keeps a log of its own, so a terminal can always
    /// attach to trafficLog().
    Connection(ConnectionInfo const& info, Model const& model, InfoPipe* device_log, InfoPipe* traffic_log,
               QObject* parent);
    ~Connection() override;

    /// Opens through the first registered factory that can connect to the record: ATTEMPTING while opening,
    /// VALID when open, NO_SERVICE when no factory takes the record, the transport's refusal otherwise. True
    /// when open (also when it was open already).
    bool open();
    /// Closes the transport; the state becomes NO_CONNECTION.
    void close();
    [[nodiscard]] bool isOpen() const;
    /// Sends the bytes; false, and nothing sent, while closed.
    bool tx(String const& data);
    /// Takes up to count bytes of the received data (4294967295: all of it).
    String rx(unsigned count);
    [[nodiscard]] ConnectionState connectionState() const { return m_state; }
    [[nodiscard]] ConnectionInfo const& connectionInfo() const { return m_info; }
    [[nodiscard]] InfoPipe* trafficLog() const { return m_traffic_log; }

  signals:
    void dataAvailableSignal();
    void connectionStateChangedSignal(KALTO::ConnectionState state);

  private:
    void setState(ConnectionState state);
    /// On the connection's thread: takes what the transport received. Invoked by name, so a transport thread
    /// posts nothing of this library's own: Qt makes and hands over the call.
    Q_INVOKABLE void gatherReceived();
    void postGatherReceived();

    ConnectionInfo m_info;
    InfoPipe* m_traffic_log = nullptr;
    std::unique_ptr<Log> m_own_traffic_log;
    std::unique_ptr<ConnectionBackend> m_backend;
    ConnectionState m_state = ConnectionState::NO_CONNECTION;
    mutable std::mutex m_received_mutex;
    String m_received;
};
} // namespace KALTO
