#pragma once
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Time/TimeSpan.h"

#include <cstdint>

namespace KALTO
{
class InfoPipe;

/// How a transport opens; a value other than 0, 1 and 2 reads and writes.
enum class ConnectionOpenMode : std::uint32_t
{
    NOT_OPEN = 0,
    READ_ONLY = 1,
    WRITE_ONLY = 2,
    READ_WRITE = 3
};

/// The record of one device connection: which transport (the type), where it goes (the address, laid out as the
/// type's transport reads it) and how it opens. Copied field by field; the log is copied as a pointer.
class ConnectionInfo
{
  public:
    static constexpr char const* TCPType = "TCP";
    static constexpr char const* UDPType = "UDP";
    static constexpr char const* UDPListenType = "UDPLH";
    static constexpr char const* BluetoothDeviceType = "BTD";
    static constexpr char const* BluetoothServiceType = "BTS";

    ConnectionInfo();

    /// What the user interface shows for the connection.
    TranslatedString name;
    /// The connection type string, compared exactly.
    String type;
    String address;
    ConnectionOpenMode open_mode = ConnectionOpenMode::READ_WRITE;
    /// How long a transport waits for the connection (5 s, no start time).
    TimeSpan timeout;
    /// Progress messages and cancel requests while connecting; not owned.
    InfoPipe* log = nullptr;
    /// A further text that is only carried along.
    String extra;

    /// Neither a type nor an address.
    [[nodiscard]] bool isEmpty() const { return type.isEmpty() && address.isEmpty(); }
};
} // namespace KALTO
