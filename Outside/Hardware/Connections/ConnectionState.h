/*
 * Numbers the phases and outcomes of a connection and declares the type to Qt's metatype system,
 * so that a QVariant can hold it.
 */
#pragma once
#include <QMetaType>
#include <cstdint>

namespace KALTO
{
/// The state of a connection.
enum class ConnectionState : std::uint32_t
{
    NO_CONNECTION = 0,
    VALID = 1,
    TESTING = 2,
    ATTEMPTING = 3,
    INVALID = 4,
    NO_RESPONSE = 5,
    NO_SERVICE = 6,
    PERMISSION_DENIED = 7,
    ERROR = 8,
    RESETTING = 9,
    INITIALIZING = 10,
    TIMEOUT = 11,
    INVALID_CONNECTION = 12
};
} // namespace KALTO

// The macro specialises a Qt template, so it stands outside the namespace and names the type in
// full.
Q_DECLARE_METATYPE(KALTO::ConnectionState)
