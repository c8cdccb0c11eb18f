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
        a->close();
        return false;
    }
    m_a = std::move(a);
    m_b = std::move(b);
    Connection* const a_side = m_a.get();
    Connection* const b_side = m_b.get();
    connect(a_side, &Connection::dataAvailableSignal, this,
            [this, a_side, b_side]() { relay(a_side, b_side, m_a_to_b); });
    connect(b_side, &Connection::dataAvailableSignal, this,
            [this, a_side, b_side]() { relay(b_side, a_side, m_b_to_a); });
    emit onUpdated();
    return true;
}

void ConnectionForwarding::close()
{
    bool const was_open = isOpen();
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
    String const data = from->rx(4294967295u);
    if (forward && !data.isEmpty())
        to->tx(data);
}

bool ConnectionForwarding::reopen()
{
    if (!isOpen())
        return false;
    close();
    return open(false);
}

void ConnectionForwarding::setAConnectionInfo(ConnectionInfo const& info)
{
    m_a_info = info;
    reopen();
}

void ConnectionForwarding::setBConnectionInfo(ConnectionInfo const& info)
{
    m_b_info = info;
    reopen();
}
} // namespace KALTO
