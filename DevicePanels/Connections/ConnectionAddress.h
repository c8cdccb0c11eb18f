#pragma once
#include "Base/Text/String.h"

#include <cstdint>

namespace KALTO
{
class ConnectionInfo;

/// The connection type strings and the layout of their address fields, and the network page's conversion between
/// a record and its protocol, host and port fields (static members only; no Qt). Types compare exactly: "tcp" is
/// no type. Every reader accepts any text and never throws.
class ConnectionAddress
{
  public:
    ConnectionAddress() = delete;

    /// The port of "TCP" and "UDP" addresses that name none.
    static constexpr std::uint16_t DefaultPort = 6000;

    /// A host and a port ("TCP", "UDP").
    struct HostAndPort
    {
        String host;
        std::uint16_t port = DefaultPort;
    };

    /// A Bluetooth device and, optionally, one of its services ("BTD").
    struct BluetoothDevice
    {
        String device;
        /// 36 characters without braces; empty when the address names no service.
        String service_uuid;
    };

    /// A Bluetooth service described in full ("BTS"); every field empty when the text is not six fields.
    struct BluetoothService
    {
        String name;
        String description;
        String provider;
        /// In braces, as written.
        String uuid;
        std::uint8_t availability = 0;
        bool valid = false;
    };

    /// One of "TCP", "UDP", "UDPLH", "BTD" and "BTS".
    [[nodiscard]] static bool IsKnownType(String const& type);
    /// "TCP" or "UDP": the address names a host and a port.
    [[nodiscard]] static bool IsHostAndPortType(String const& type);
    /// The type, "|" and the address.
    [[nodiscard]] static String ConnectionString(ConnectionInfo const& info);

    /// The address split at ":" (empty parts kept): the host, and the low 16 bits of the decimal second part
    /// (6000 without one). Further parts are ignored.
    [[nodiscard]] static HostAndPort ParseHostAndPort(String const& address);
    /// The local port of a "UDPLH" address, read as an unsigned 16-bit decimal number; false for the empty
    /// address, which no transport opens.
    [[nodiscard]] static bool ParseListenPort(String const& address, std::uint16_t& port);
    /// The address split at "|" (empty parts kept): the device address and the service UUID when present.
    [[nodiscard]] static BluetoothDevice ParseBluetoothDevice(String const& address);
    /// "BTS|name|description|provider|{uuid}|availability"; any other number of fields gives an empty
    /// description (valid false).
    [[nodiscard]] static BluetoothService ParseBluetoothService(String const& text);

    // The network page ------------------------------------------------------------------------------

    /// The record the network page produces: the protocol as the type; for "TCP" and "UDP" the host followed,
    /// when the port text is not empty, by ":" and the port text; for "UDPLH" the port text alone. The name's
    /// text is the connection string (a plain text, never read as a stored translation).
    [[nodiscard]] static ConnectionInfo NetworkRecord(String const& protocol, String const& host, String const& port);
    /// The reverse: the host and port fields of a record ("TCP" and "UDP" split at ":", the port cleared without a
    /// second part; "UDPLH" the whole address as the port). Other types leave both fields empty.
    static void SplitNetworkRecord(ConnectionInfo const& info, String& host, String& port);
};
} // namespace KALTO
