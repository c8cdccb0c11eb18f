/*
 * Checks how connection addresses are taken apart and put together: host and port, listening port,
 * Bluetooth device and service, and the records of the network page. It also checks which type
 * names are known and which factory takes them. Apart from the factories, which are registered
 * first, the tests work on text alone and share nothing.
 */
#include "DevicePanels/Connections/ConnectionAddress.h"

#include "Outside/Hardware/Connections/ConnectionInfo.h"
#include "Support/TestConnectionPages.h"

#include <gtest/gtest.h>
#include <string>

using namespace KALTO;

using KALTO::Testing::StdText;

TEST(ConnectionAddressTest, HostAndPortAddresses)
{
    struct Case
    {
        char const* address;
        char const* host;
        unsigned port;
    };
    // A port too large for 16 bits wraps instead of failing: 70000 - 65536 = 4464.
    Case const cases[] = {
        {"probe.local", "probe.local", 6000}, // no port: 6000
        {"10.0.0.2:7000", "10.0.0.2", 7000},
        {"h:70000", "h", 4464},  // the low 16 bits
        {"h:5000:9", "h", 5000}, // further parts ignored
        {":81", "", 81},         // empty parts kept
        {"", "", 6000},
    };
    for (Case const& c : cases)
    {
        ConnectionAddress::HostAndPort const parsed = ConnectionAddress::ParseHostAndPort(String(c.address));
        EXPECT_EQ(StdText(parsed.host), c.host) << c.address;
        EXPECT_EQ(parsed.port, c.port) << c.address;
    }
}

TEST(ConnectionAddressTest, ListenPortAndBluetoothAddresses)
{
    std::uint16_t port = 0;
    EXPECT_TRUE(ConnectionAddress::ParseListenPort(String("5000"), port));
    EXPECT_EQ(port, 5000u);
    // Empty text is refused rather than given a default port, unlike a host address, where a
    // missing port becomes 6000.
    EXPECT_FALSE(ConnectionAddress::ParseListenPort(String(), port));

    // Without a bar the whole text is the device address, colons included, and the service stays
    // empty.
    ConnectionAddress::BluetoothDevice const plain =
        ConnectionAddress::ParseBluetoothDevice(String("00:11:22:33:44:55"));
    EXPECT_EQ(StdText(plain.device), "00:11:22:33:44:55");
    EXPECT_TRUE(plain.service_uuid.isEmpty());
    ConnectionAddress::BluetoothDevice const service =
        ConnectionAddress::ParseBluetoothDevice(String("00:11:22:33:44:55|00001101-0000-1000-8000-00805f9b34fb"));
    EXPECT_EQ(StdText(service.service_uuid), "00001101-0000-1000-8000-00805f9b34fb");

    // Six parts are needed: the tag, name, description, provider, service id and availability.
    ConnectionAddress::BluetoothService const full = ConnectionAddress::ParseBluetoothService(
        String("BTS|Serial|Port|Maker|{00001101-0000-1000-8000-00805f9b34fb}|200"));
    EXPECT_TRUE(full.valid);
    EXPECT_EQ(StdText(full.name), "Serial");
    EXPECT_EQ(StdText(full.provider), "Maker");
    EXPECT_EQ(full.availability, 200u);
    // One part short makes the whole address invalid, and the parts that could be read are not
    // handed out either.
    ConnectionAddress::BluetoothService const five =
        ConnectionAddress::ParseBluetoothService(String("BTS|Serial|Port|Maker|{uuid}"));
    EXPECT_FALSE(five.valid);
    EXPECT_TRUE(five.name.isEmpty() && five.description.isEmpty() && five.provider.isEmpty() && five.uuid.isEmpty());
}

// Type names are case sensitive, both for the list of known types and for the factories.
TEST(ConnectionAddressTest, TypesCompareExactly)
{
    Testing::RegisterTestConnectionFactories();
    for (char const* type : {"TCP", "UDP", "UDPLH", "BTD", "BTS"})
        EXPECT_TRUE(ConnectionAddress::IsKnownType(String(type))) << type;
    EXPECT_FALSE(ConnectionAddress::IsKnownType(String("tcp")));
    ConnectionInfo info;
    info.type = String("tcp");
    EXPECT_FALSE(Testing::NetworkTestFactory().handlesConnection(info));
    info.type = String("UDPLH");
    // A listening address would be a port number; the factory still accepts this one, because it
    // decides by the type and leaves the address unread.
    info.address = String("anything");
    EXPECT_TRUE(Testing::NetworkTestFactory().handlesConnection(info));
    info.type = String("BTD");
    EXPECT_FALSE(Testing::NetworkTestFactory().handlesConnection(info));
    EXPECT_TRUE(Testing::BluetoothTestFactory().handlesConnection(info));
}

// Builds a record from the page's fields and splits it again, so both directions must agree on the
// format.
TEST(ConnectionAddressTest, NetworkPageRecordsAndTheirFields)
{
    struct Case
    {
        char const* protocol;
        char const* host;
        char const* port;
        char const* address;
        char const* name;
    };
    // An empty port leaves out the colon too. UDPLH keeps the port alone as its address and drops
    // the host. The name is the type, a bar and the address.
    Case const cases[] = {
        {"TCP", "h", "5000", "h:5000", "TCP|h:5000"},
        {"UDP", "10.0.0.1", "", "10.0.0.1", "UDP|10.0.0.1"},
        {"UDPLH", "ignored", "6001", "6001", "UDPLH|6001"},
    };
    for (Case const& c : cases)
    {
        ConnectionInfo const info =
            ConnectionAddress::NetworkRecord(String(c.protocol), String(c.host), String(c.port));
        EXPECT_EQ(StdText(info.type), c.protocol);
        EXPECT_EQ(StdText(info.address), c.address);
        EXPECT_EQ(StdText(info.name.translation()), c.name);
        String host;
        String port;
        ConnectionAddress::SplitNetworkRecord(info, host, port);
        EXPECT_EQ(StdText(port), c.port) << c.address;
        // The host of a UDPLH record was never stored, so it cannot come back and is not compared.
        if (std::string(c.protocol) != "UDPLH")
        {
            EXPECT_EQ(StdText(host), c.host);
        }
    }
}
