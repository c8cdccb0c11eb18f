/*
 * Runs a device connection over a transport backend chosen from the registered factories, and
 * buffers and logs what passes through. The backend reports arrivals through a handler, which
 * posts gatherReceived() to this object's thread; that moves the data into a buffer guarded by a
 * mutex, from which rx() takes it. An existing m_backend is what counts as open, while the state
 * is kept beside it and announced by signal when it changes.
 */
#include "Outside/Hardware/Connections/Connection.h"

#include "Base/Logging/Log.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Hardware/Connections/ConnectionBackend.h"
#include "Outside/Hardware/Connections/ConnectionFactory.h"

#include <QMetaObject>
#include <algorithm>

namespace KALTO
{
namespace
{
// Registers the state type under its qualified name, so that the state signal can carry it through
// queued connections.
int const connection_state_type_id = qRegisterMetaType<KALTO::ConnectionState>("KALTO::ConnectionState");
unsigned char const traffic_level = 10;
} // namespace

Connection::Connection(ConnectionInfo const& info, Model const& model, InfoPipe* device_log, InfoPipe* traffic_log,
                       QObject* parent)
    : Device(model, device_log, parent), m_info(info), m_traffic_log(traffic_log)
{
    (void)connection_state_type_id;
    // A connection made without a model of its own is named by its record.
    if (!model.isValid() && !info.name.isEmpty())
        setProperty(DesignObjectBase::name_cell, info.name);
    // A log passed in is not owned and has to outlive the connection; without one the connection
    // makes its own.
    if (m_traffic_log == nullptr)
    {
        m_own_traffic_log = std::make_unique<Log>();
        m_traffic_log = m_own_traffic_log.get();
    }
}

Connection::~Connection()
{
    if (m_backend)
    {
        // The handler captures this object, so it is detached before the transport closes.
        m_backend->setDataArrivedHandler({});
        m_backend->close();
    }
}

bool Connection::open()
{
    if (m_backend)
        return true;
    setState(ConnectionState::ATTEMPTING);
    ConnectionFactory* chosen = nullptr;
    // The first factory that accepts the record wins, so the order of the list decides between
    // several.
    for (ConnectionFactory* factory : ConnectionFactory::ConnectionFactories())
        if (factory->canConnectTo(m_info))
        {
            chosen = factory;
            break;
        }
    if (chosen == nullptr)
    {
        setState(ConnectionState::NO_SERVICE);
        return false;
    }
    std::unique_ptr<ConnectionBackend> backend = chosen->createBackend(m_info);
    if (!backend)
    {
        setState(ConnectionState::ERROR);
        return false;
    }
    // Arrivals reported on a transport thread are gathered on this connection's thread; a connection destroyed
    // meanwhile drops the posted call (Qt removes it with the object).
    backend->setDataArrivedHandler([this]() { postGatherReceived(); });
    ConnectionState const result = backend->open();
    if (result != ConnectionState::VALID)
    {
        backend->setDataArrivedHandler({});
        backend->close();
        // A failed attempt must not end in a state that reads as still trying or never tried, so
        // these two become ERROR; other results are passed on.
        setState(result == ConnectionState::ATTEMPTING || result == ConnectionState::NO_CONNECTION
                     ? ConnectionState::ERROR
                     : result);
        return false;
    }
    // Stored before the state changes, so a slot reacting to VALID already finds the connection
    // open.
    m_backend = std::move(backend);
    setState(ConnectionState::VALID);
    // Data that arrived before the transport was handed over.
    if (!m_backend->peek().isEmpty())
        postGatherReceived();
    return true;
}

void Connection::close()
{
    if (m_backend)
    {
        m_backend->setDataArrivedHandler({});
        m_backend->close();
        // Released before the signal, so slots see the connection as closed. Data already gathered
        // stays in the buffer and can still be read with rx().
        m_backend.reset();
    }
    setState(ConnectionState::NO_CONNECTION);
}

bool Connection::isOpen() const
{
    return static_cast<bool>(m_backend);
}

bool Connection::tx(String const& data)
{
    if (!m_backend)
        return false;
    if (!m_backend->transmit(data))
        return false;
    m_traffic_log->addMessage(String("Tx: ") + data, traffic_level);
    return true;
}

String Connection::rx(unsigned count)
{
    // Data the transport holds but has not announced yet is taken too.
    gatherReceived();
    std::lock_guard<std::mutex> const guard(m_received_mutex);
    unsigned const taken = std::min(count, m_received.size());
    String result(m_received.c_str(), taken);
    // The rest is kept for the next call: with "abcdef" buffered and a count of 4, "abcd" is
    // returned and "ef" stays.
    m_received = String(m_received.c_str() + taken, m_received.size() - taken);
    return result;
}

void Connection::postGatherReceived()
{
    // The method is looked up by name at run time, so renaming gatherReceived() without changing
    // this string would still compile but stop the delivery.
    QMetaObject::invokeMethod(this, "gatherReceived", Qt::QueuedConnection);
}

void Connection::gatherReceived()
{
    if (!m_backend)
        return;
    String const arrived = m_backend->receive(4294967295u);
    // An earlier call may already have taken the data, in which case no signal is sent.
    if (arrived.isEmpty())
        return;
    {
        // The lock ends with this block, so a slot connected to the signal below can call rx()
        // without a deadlock.
        std::lock_guard<std::mutex> const guard(m_received_mutex);
        m_received.append(arrived);
    }
    m_traffic_log->addMessage(String("Rx: ") + arrived, traffic_level);
    emit dataAvailableSignal();
}

void Connection::setState(ConnectionState state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so that slots find the new state in place.
    m_state = state;
    emit connectionStateChangedSignal(state);
}
} // namespace KALTO
