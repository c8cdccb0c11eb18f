/*
 * Connects program code that plays a device with connections in the same process, through named
 * endpoints in memory. Each endpoint holds two byte queues: send() fills the one the backend reads
 * through received(), and transmitted() fills the one take() empties, or the first one when echo
 * is on. A backend must attach before it can transmit, and one backend at a time holds an
 * endpoint. One hub mutex guards all endpoints, and arrivals are announced while it is held, so a
 * data handler must post its work and not call back into the hub.
 */
#include "Outside/Hardware/Connections/LoopbackConnection.h"

#include "Base/Time/TimeSpan.h"
#include "Outside/Hardware/Connections/ConnectionBackend.h"
#include "Outside/Hardware/Connections/ConnectionInfo.h"

#include <algorithm>
#include <chrono>

namespace KALTO
{
/// One connection's end of a hub endpoint.
class LoopbackBackend : public ConnectionBackend
{
  public:
    LoopbackBackend(LoopbackHub& hub, String const& endpoint) : m_hub(hub), m_endpoint(endpoint) {}
    // Detaches on destruction, so the hub is not left with a pointer to a dead backend; the hub
    // must therefore still exist.
    ~LoopbackBackend() override { close(); }

    ConnectionState open() override
    {
        ConnectionState const state = m_hub.attach(m_endpoint, this);
        // Stays false after a refusal, so close() then has nothing to detach and transmit()
        // answers false.
        m_open = state == ConnectionState::VALID;
        return state;
    }
    void close() override
    {
        if (m_open)
            m_hub.detach(m_endpoint, this);
        m_open = false;
    }
    [[nodiscard]] String peek() const override { return m_hub.received(m_endpoint, 4294967295u, false); }
    String receive(std::uint32_t count) override { return m_hub.received(m_endpoint, count, true); }
    bool transmit(String const& data) override
    {
        if (!m_open)
            return false;
        m_hub.transmitted(m_endpoint, data);
        return true;
    }
    bool waitForData(TimeSpan const& wait) override
    {
        // An invalid wait becomes 0, which only checks whether data is there already.
        return m_hub.waitForData(m_endpoint, wait.isValid() ? wait.duration : 0);
    }

    /// Called by the hub under its lock.
    void arrived() { notifyDataArrived(); }

  private:
    LoopbackHub& m_hub;
    String m_endpoint;
    bool m_open = false;
};

namespace
{
std::string LoopbackKey(String const& endpoint)
{
    // The size is passed along, so a zero byte inside the name does not cut the key short.
    return std::string(endpoint.c_str(), endpoint.size());
}
} // namespace

LoopbackHub::LoopbackHub() = default;

LoopbackHub::~LoopbackHub() = default;

LoopbackHub::Endpoint& LoopbackHub::endpointOf(String const& endpoint)
{
    // Creates the endpoint with its defaults on first use, which lets send() queue bytes or
    // setEcho() act before a connection opens. The caller must hold m_mutex.
    return m_endpoints[LoopbackKey(endpoint)];
}

void LoopbackHub::send(String const& endpoint, String const& bytes)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    Endpoint& end = endpointOf(endpoint);
    end.to_connection.append(bytes);
    // Wakes all waiters, because endpoints share one condition variable; each waiter then checks
    // its own queue.
    m_arrived.notify_all();
    // Under the lock, so a connection closing meanwhile waits until the announcement is posted.
    if (end.attached != nullptr && !bytes.isEmpty())
        end.attached->arrived();
}

String LoopbackHub::take(String const& endpoint)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    Endpoint& end = endpointOf(endpoint);
    String taken = end.from_connection;
    end.from_connection.clear();
    return taken;
}

void LoopbackHub::setEcho(String const& endpoint, bool echo)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    endpointOf(endpoint).echo = echo;
}

void LoopbackHub::setRefusal(String const& endpoint, ConnectionState state)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    // attach() lets only VALID through, so NO_CONNECTION is stored as VALID. A connection already
    // attached is not affected.
    endpointOf(endpoint).refusal = state == ConnectionState::NO_CONNECTION ? ConnectionState::VALID : state;
}

bool LoopbackHub::isAttached(String const& endpoint) const
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    // Uses find() because the map's index operator would add an endpoint merely by asking about
    // it.
    auto const found = m_endpoints.find(LoopbackKey(endpoint));
    return found != m_endpoints.end() && found->second.attached != nullptr;
}

ConnectionState LoopbackHub::attach(String const& endpoint, LoopbackBackend* backend)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    Endpoint& end = endpointOf(endpoint);
    // The refusal is tested before the holder, so a refused endpoint answers with its set state
    // even when it is taken.
    if (end.refusal != ConnectionState::VALID)
        return end.refusal;
    // One connection per endpoint.
    if (end.attached != nullptr && end.attached != backend)
        return ConnectionState::PERMISSION_DENIED;
    end.attached = backend;
    return ConnectionState::VALID;
}

void LoopbackHub::detach(String const& endpoint, LoopbackBackend* backend)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    Endpoint& end = endpointOf(endpoint);
    // Only the current holder is cleared; another backend's detach leaves it attached.
    if (end.attached == backend)
        end.attached = nullptr;
}

String LoopbackHub::received(String const& endpoint, std::uint32_t count, bool take)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    Endpoint& end = endpointOf(endpoint);
    // Limits the count to what is queued: with 10 bytes waiting, a count of 4 takes 4 and leaves
    // 6, and 4294967295 takes all 10.
    std::uint32_t const length = std::min<std::uint32_t>(count, end.to_connection.size());
    String result(end.to_connection.c_str(), length);
    if (take)
        end.to_connection = String(end.to_connection.c_str() + length, end.to_connection.size() - length);
    return result;
}

void LoopbackHub::transmitted(String const& endpoint, String const& bytes)
{
    std::lock_guard<std::mutex> const guard(m_mutex);
    Endpoint& end = endpointOf(endpoint);
    if (!end.echo)
    {
        // Without echo the bytes wait for take(), and the connection is not notified since nothing
        // came in for it.
        end.from_connection.append(bytes);
        return;
    }
    end.to_connection.append(bytes);
    m_arrived.notify_all();
    if (end.attached != nullptr && !bytes.isEmpty())
        end.attached->arrived();
}

bool LoopbackHub::waitForData(String const& endpoint, std::int64_t nanoseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::string const key = LoopbackKey(endpoint);
    // The wait releases the mutex, so send() can get in, and holds it again whenever the queue is
    // tested. The test runs before any waiting, so data already queued returns true even with a
    // wait of 0, to which negative waits are raised.
    return m_arrived.wait_for(lock, std::chrono::nanoseconds(std::max<std::int64_t>(nanoseconds, 0)),
                              [&]() { return !m_endpoints[key].to_connection.isEmpty(); });
}

bool LoopbackConnectionFactory::handlesType(String const& type) const
{
    return type == String(LoopbackType);
}

bool LoopbackConnectionFactory::canConnectTo(ConnectionInfo const& info) const
{
    // Stricter than the inherited test: an empty address is turned down here, before any backend
    // is made.
    return handlesType(info.type) && !info.address.isEmpty();
}

std::unique_ptr<ConnectionBackend> LoopbackConnectionFactory::createBackend(ConnectionInfo const& info)
{
    return std::make_unique<LoopbackBackend>(m_hub, info.address);
}
} // namespace KALTO
