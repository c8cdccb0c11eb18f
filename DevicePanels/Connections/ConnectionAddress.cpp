/*
 * Translates between connection records and the text forms of their addresses. The parse methods
 * read the fields out of an address, while NetworkRecord joins a protocol, host and port into a
 * record that SplitNetworkRecord takes apart again. No state is kept between calls, so a result
 * depends on the arguments alone.
 */
#include "DevicePanels/Connections/ConnectionAddress.h"

#include "Base/Text/StringStream.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Hardware/Connections/ConnectionInfo.h"

namespace KALTO
{
bool ConnectionAddress::IsKnownType(String const& type)
{
    return type == ConnectionInfo::TCPType || type == ConnectionInfo::UDPType ||
           type == ConnectionInfo::UDPListenType || type == ConnectionInfo::BluetoothDeviceType ||
           type == ConnectionInfo::BluetoothServiceType;
}

bool ConnectionAddress::IsHostAndPortType(String const& type)
{
    // UDPLH is left out because its address is a port alone, with no host to split off.
    return type == ConnectionInfo::TCPType || type == ConnectionInfo::UDPType;
}

String ConnectionAddress::ConnectionString(ConnectionInfo const& info)
{
    String text(info.type);
    text.append('|').append(info.address);
    return text;
}

ConnectionAddress::HostAndPort ConnectionAddress::ParseHostAndPort(String const& address)
{
    HostAndPort result;
    StringBuffer const parts = address.splitString(':', true);
    if (parts.isEmpty())
        return result;
    result.host = parts[0];
    // Without a second part the default port stands: "box" gives port 6000, "box:7000" gives 7000.
    if (parts.size() > 1)
    {
        int value = 0;
        StringStream<int>::fromString(parts[1], value);
        // Only the low 16 bits name the port: 70000 is port 4464.
        result.port = static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu);
    }
    return result;
}

bool ConnectionAddress::ParseListenPort(String const& address, std::uint16_t& port)
{
    // True means only that there was text to read; on an empty address port keeps the caller's
    // value.
    if (address.isEmpty())
        return false;
    unsigned short value = 0;
    StringStream<unsigned short>::fromString(address, value);
    port = value;
    return true;
}

ConnectionAddress::BluetoothDevice ConnectionAddress::ParseBluetoothDevice(String const& address)
{
    BluetoothDevice result;
    StringBuffer const parts = address.splitString('|', true);
    if (parts.isEmpty())
        return result;
    result.device = parts[0];
    if (parts.size() > 1)
        result.service_uuid = parts[1];
    return result;
}

ConnectionAddress::BluetoothService ConnectionAddress::ParseBluetoothService(String const& text)
{
    BluetoothService result;
    StringBuffer const parts = text.splitString('|', true);
    // The type in front counts as a field, so the name is at index 1; parts[0] is not compared
    // with "BTS".
    if (parts.size() != 6)
        return result;
    result.name = parts[1];
    result.description = parts[2];
    result.provider = parts[3];
    result.uuid = parts[4];
    unsigned char availability = 0;
    StringStream<unsigned char>::fromString(parts[5], availability);
    result.availability = availability;
    result.valid = true;
    return result;
}

ConnectionInfo ConnectionAddress::NetworkRecord(String const& protocol, String const& host, String const& port)
{
    ConnectionInfo info;
    info.type = protocol;
    if (protocol == ConnectionInfo::UDPListenType)
        info.address = port;
    else
    {
        info.address = host;
        if (!port.isEmpty())
            info.address.append(':').append(port);
    }
    // Built last because the connection string reads the type and address set above: "TCP", "box"
    // and "7000" give "TCP|box:7000".
    info.name = TranslatedString(String(), ConnectionString(info));
    return info;
}

void ConnectionAddress::SplitNetworkRecord(ConnectionInfo const& info, String& host, String& port)
{
    // Both outputs are emptied before the record is read, so neither may be a string inside info.
    host.clear();
    port.clear();
    if (info.type == ConnectionInfo::UDPListenType)
    {
        port = info.address;
        return;
    }
    if (!IsHostAndPortType(info.type))
        return;
    StringBuffer const parts = info.address.splitString(':', true);
    if (parts.isEmpty())
        return;
    host = parts[0];
    if (parts.size() > 1)
        port = parts[1];
}
} // namespace KALTO
