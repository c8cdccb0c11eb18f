/*
 * Hands a transport's news of arriving data to the handler its connection has set; one mutex
 * covers both replacing the handler and running it.
 */
#include "Outside/Hardware/Connections/ConnectionBackend.h"

namespace KALTO
{
ConnectionBackend::ConnectionBackend() = default;

ConnectionBackend::~ConnectionBackend() = default;

void ConnectionBackend::setDataArrivedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> const guard(m_handler_mutex);
    m_handler = std::move(handler);
}

void ConnectionBackend::notifyDataArrived()
{
    // Held while the handler runs, so a handler must not call setDataArrivedHandler() or
    // notifyDataArrived() on the same backend.
    std::lock_guard<std::mutex> const guard(m_handler_mutex);
    if (m_handler)
        m_handler();
}
} // namespace KALTO
