#pragma once
#include "Outside/Hardware/Connections/ConnectionInfo.h"
#include "Outside/Hardware/Devices/Device.h"

#include <memory>

namespace KALTO
{
class Connection;

/// A relay between two connections A and B with one switch per direction: data received on a side goes to the
/// other side when that direction is on; with it off it is read and dropped, so nothing piles up. Opens both sides
/// or neither. Its model is a scene "Connection Forwarding", which gives it its id. Used on its own thread.
class ConnectionForwarding : public Device
{
    Q_OBJECT

  public:
    /// Default records on both sides.
    explicit ConnectionForwarding(InfoPipe* log);
    ConnectionForwarding(ConnectionInfo const& a, ConnectionInfo const& b, InfoPipe* log);
    ~ConnectionForwarding() override;

    [[nodiscard]] ConnectionInfo const& aConnectionInfo() const { return m_a_info; }
    [[nodiscard]] ConnectionInfo const& bConnectionInfo() const { return m_b_info; }
    /// An open forwarding reopens that side with the new record (closing both when that fails).
    void setAConnectionInfo(ConnectionInfo const& info);
    void setBConnectionInfo(ConnectionInfo const& info);
    [[nodiscard]] bool forwardAToB() const { return m_a_to_b; }
    void setForwardAToB(bool forward) { m_a_to_b = forward; }
    [[nodiscard]] bool forwardBToA() const { return m_b_to_a; }
    void setForwardBToA(bool forward) { m_b_to_a = forward; }

    /// Opens both sides; when one fails, closes what it opened, logs the failure at level 50 and answers false.
    /// The flag is accepted for callers that pass it and changes nothing.
    bool open(bool flag = false);
    void close();
    [[nodiscard]] bool isOpen() const;
    /// The side's connection while open; null otherwise.
    [[nodiscard]] Connection* aConnection() const { return m_a.get(); }
    [[nodiscard]] Connection* bConnection() const { return m_b.get(); }

  private:
    std::unique_ptr<Connection> openSide(ConnectionInfo const& info, bool& opened);
    void relay(Connection* from, Connection* to, bool forward);
    /// Relays what the side receives to the other side.
    void relayFrom(bool a_side);
    void reopenSide(bool a_side);

    ConnectionInfo m_a_info;
    ConnectionInfo m_b_info;
    bool m_a_to_b = true;
    bool m_b_to_a = true;
    std::unique_ptr<Connection> m_a;
    std::unique_ptr<Connection> m_b;
};
} // namespace KALTO
