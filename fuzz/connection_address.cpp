// Reads arbitrary bytes as connection addresses of every type and as the network page's fields: no reader may
// crash or throw, and a record the network page builds from a host and a port without ":" splits back into them.
#include "Base/Text/String.h"
#include "DevicePanels/Connections/ConnectionAddress.h"
#include "Outside/Hardware/Connections/ConnectionInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    (void)ConnectionAddress::ParseHostAndPort(text);
    std::uint16_t port = 0;
    if (ConnectionAddress::ParseListenPort(text, port) == text.isEmpty())
        std::abort();
    ConnectionAddress::BluetoothDevice const device = ConnectionAddress::ParseBluetoothDevice(text);
    if (device.device.size() > text.size())
        std::abort();
    ConnectionAddress::BluetoothService const service = ConnectionAddress::ParseBluetoothService(text);
    if (!service.valid && !(service.name.isEmpty() && service.uuid.isEmpty()))
        std::abort();

    // The first newline splits the input into a host and a port text.
    unsigned int const cut = text.indexOf('\n');
    String const host = cut == String::npos ? text : String(text.c_str(), cut);
    String const port_text = cut == String::npos ? String() : String(text.c_str() + cut + 1, text.size() - cut - 1);
    for (char const* protocol : {"TCP", "UDP", "UDPLH"})
    {
        ConnectionInfo const info = ConnectionAddress::NetworkRecord(String(protocol), host, port_text);
        if (ConnectionAddress::ConnectionString(info) != info.name.translation())
            std::abort();
        String host_back;
        String port_back;
        ConnectionAddress::SplitNetworkRecord(info, host_back, port_back);
        bool const plain = host.indexOf(':') == String::npos && port_text.indexOf(':') == String::npos;
        if (String(protocol) == "UDPLH" && port_back != port_text)
            std::abort();
        if (String(protocol) != "UDPLH" && plain && (host_back != host || port_back != port_text))
            std::abort();
    }
    return 0;
}
