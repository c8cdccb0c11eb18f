/*
 * Joins two connections so that what one receives is sent on the other. Opening builds both sides
 * locally and stores them only when both are open; then each side's data signal is tied to a relay
 * that drains it and sends according to that direction's switch. Changing a record while open
 * replaces just that side, and a failure there closes the pair. Opening, replacing and closing
 * announce themselves through onUpdated().
 */
#include "Outside/Hardware/Connections/ConnectionForwarding.h"

#include "Base/Logging/InfoPipe.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Design/Objects/Scene.h"
#include "Outside/Hardware/Connections/Connection.h"

namespace KALTO
{
namespace
{
Model ForwardingModel()
{
    return Scene(TranslatedString(Translator::DefaultLabel("Connection Forwarding"), "Connection Forwarding"));
}

String ForwardingSideText(ConnectionInfo const& info)
{
    return info.type + "|" + info.address;
}
} // namespace

ConnectionForwarding::ConnectionForwarding(InfoPipe* log) : Device(ForwardingModel(), log, nullptr) {}

ConnectionForwarding::ConnectionForwarding(ConnectionInfo const& a, ConnectionInfo const& b, InfoPipe* log)
    : Device(ForwardingModel(), log, nullptr), m_a_info(a), m_b_info(b)
{
}

ConnectionForwarding::~ConnectionForwarding()
{
    close();
}

std::unique_ptr<Connection> ConnectionForwarding::openSide(ConnectionInfo const& info, bool& opened)
{
    // No parent is given because the returned pointer owns the connection. No traffic log is given
    // either, so each side keeps its own.
    auto connection = std::make_unique<Connection>(info, Model(), this->log(), nullptr, nullptr);
    opened = connection->open();
    if (!opened && this->log() != nullptr)
        this->log()->addMessage(String("Connection forwarding could not open ") + ForwardingSideText(info), 50);
    return connection;
}

bool ConnectionForwarding::open(bool flag)
{
    (void)flag;
    if (isOpen())
        return true;
    bool a_open = false;
    std::unique_ptr<Connection> a = openSide(m_a_info, a_open);
    if (!a_open)
        return false;
    bool b_open = false;
    std::unique_ptr<Connection> b = openSide(m_b_info, b_open);
    if (!b_open)
    {
        // Side A is already open at this point and is released again; m_a and m_b have not been
        // touched yet.
        a->close();
        return false;
    }
    m_a = std::move(a);
    m_b = std::move(b);
    relayFrom(true);
    relayFrom(false);
    emit onUpdated();
    return true;
}

void ConnectionForwarding::relayFrom(bool a_side)
{
    Connection* const from = a_side ? m_a.get() : m_b.get();
    // The sides are looked up when data comes, so a side reopened with a new record is used at once.
    connect(from, &Connection::dataAvailableSignal, this,
            [this, a_side]()
            {
                // The switch is read at each arrival, so turning a direction on or off acts on the
                // next data without reconnecting. While reopenSide() has one side empty, the test
                // skips the relay.
                if (m_a && m_b)
                    relay(a_side ? m_a.get() : m_b.get(), a_side ? m_b.get() : m_a.get(), a_side ? m_a_to_b : m_b_to_a);
            });
}

void ConnectionForwarding::reopenSide(bool a_side)
{
    // While closed, the new record is only stored and the next open() uses it.
    if (!isOpen())
        return;
    std::unique_ptr<Connection>& side = a_side ? m_a : m_b;
    // The old connection goes before the new one opens, since a transport may admit a single
    // connection per address, as the loopback endpoints do.
    side->close();
    side.reset();
    bool opened = false;
    std::unique_ptr<Connection> fresh = openSide(a_side ? m_a_info : m_b_info, opened);
    if (!opened)
    {
        // Both sides or neither.
        close();
        return;
    }
    side = std::move(fresh);
    // Qt dropped the old side's signal link when that connection was destroyed, so only the new
    // one needs linking; the other side's link still stands.
    relayFrom(a_side);
    emit onUpdated();
}

void ConnectionForwarding::close()
{
    // One remaining side counts as open, so a failed reopen, which arrives here with the other
    // side already empty, is still announced.
    bool const was_open = m_a || m_b;
    // Closed before they are destroyed, so no relay runs half-way.
    if (m_a)
        m_a->close();
    if (m_b)
        m_b->close();
    m_a.reset();
    m_b.reset();
    if (was_open)
        emit onUpdated();
}

bool ConnectionForwarding::isOpen() const
{
    return m_a && m_b && m_a->isOpen() && m_b->isOpen();
}

void ConnectionForwarding::relay(Connection* from, Connection* to, bool forward)
{
    // Reads before looking at the switch, so data of a direction that is off is discarded and does
    // not appear later when it is turned on.
    String const data = from->rx(4294967295u);
    if (forward && !data.isEmpty())
        to->tx(data);
}

void ConnectionForwarding::setAConnectionInfo(ConnectionInfo const& info)
{
    m_a_info = info;
    reopenSide(true);
}

void ConnectionForwarding::setBConnectionInfo(ConnectionInfo const& info)
{
    m_b_info = info;
    reopenSide(false);
}
} // namespace KALTO
