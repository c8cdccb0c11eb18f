#pragma once
#include "Base/Text/String.h"
#include "Outside/Hardware/Connections/ConnectionFactory.h"
#include "Outside/Hardware/Connections/ConnectionState.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace KALTO
{
class LoopbackBackend;

/// The device side of in-process loopback connections (type "LOOP"; the address names an endpoint). What the
/// device sends arrives at the connection open on that endpoint (kept until one opens); what the connection sends
/// waits here to be taken, or comes straight back with echo on. Every call from any thread; the hub must outlive
/// the connections opened through it.
class LoopbackHub
{
  public:
    LoopbackHub();
    ~LoopbackHub();
    LoopbackHub(LoopbackHub const&) = delete;
    LoopbackHub& operator=(LoopbackHub const&) = delete;

    /// Data for the connection of the endpoint, announced on that connection's thread.
    void send(String const& endpoint, String const& bytes);
    /// What the connection of the endpoint sent, taken out.
    String take(String const& endpoint);
    /// With echo on, what the connection sends comes back to it as received data.
    void setEcho(String const& endpoint, bool echo);
    /// A later open of the endpoint fails in that state; VALID or NO_CONNECTION lets it open again.
    void setRefusal(String const& endpoint, ConnectionState state);
    /// Whether a connection holds the endpoint open.
    [[nodiscard]] bool isAttached(String const& endpoint) const;

  private:
    friend class LoopbackBackend;
    struct Endpoint
    {
        String to_connection;
        String from_connection;
        bool echo = false;
        ConnectionState refusal = ConnectionState::VALID;
        LoopbackBackend* attached = nullptr;
    };

    ConnectionState attach(String const& endpoint, LoopbackBackend* backend);
    void detach(String const& endpoint, LoopbackBackend* backend);
    String received(String const& endpoint, std::uint32_t count, bool take);
    void transmitted(String const& endpoint, String const& bytes);
    bool waitForData(String const& endpoint, std::int64_t nanoseconds);
    Endpoint& endpointOf(String const& endpoint);

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<std::string, Endpoint> m_endpoints;
};

/// Makes loopback transports on a hub for records of type "LOOP" with an endpoint address.
class LoopbackConnectionFactory : public ConnectionFactory
{
  public:
    static constexpr char const* LoopbackType = "LOOP";

    explicit LoopbackConnectionFactory(LoopbackHub& hub) : m_hub(hub) {}

    [[nodiscard]] bool handlesType(String const& type) const override;
    /// The type is "LOOP" and the address names an endpoint.
    [[nodiscard]] bool canConnectTo(ConnectionInfo const& info) const override;
    [[nodiscard]] std::unique_ptr<ConnectionBackend> createBackend(ConnectionInfo const& info) override;

  private:
    LoopbackHub& m_hub;
};
} // namespace KALTO
