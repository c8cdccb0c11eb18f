#pragma once
#include "Base/Text/String.h"
#include "Outside/Hardware/Connections/ConnectionState.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace KALTO
{
class TimeSpan;

/// One open transport of a connection. The connection calls it on its own thread; the transport may report
/// arriving data from any thread through notifyDataArrived().
class ConnectionBackend
{
  public:
    ConnectionBackend();
    virtual ~ConnectionBackend();
    ConnectionBackend(ConnectionBackend const&) = delete;
    ConnectionBackend& operator=(ConnectionBackend const&) = delete;

    /// Opens the transport: VALID when open, else the state of the refusal (ERROR when there is no better one).
    virtual ConnectionState open() = 0;
    /// After close() the transport reports no more data.
    virtual void close() = 0;
    /// The received data not taken yet, left in place.
    [[nodiscard]] virtual String peek() const = 0;
    /// Takes up to count bytes of the received data.
    virtual String receive(std::uint32_t count) = 0;
    /// Sends the bytes; false when nothing could be sent.
    virtual bool transmit(String const& data) = 0;
    /// Waits at most that long for received data; true when some is there.
    virtual bool waitForData(TimeSpan const& wait) = 0;

    /// What runs, on the transport's thread, when data arrives. Set by the connection before open().
    void setDataArrivedHandler(std::function<void()> handler);

  protected:
    /// Tells the connection that data arrived; any thread.
    void notifyDataArrived();

  private:
    std::mutex m_handler_mutex;
    std::function<void()> m_handler;
};
} // namespace KALTO
