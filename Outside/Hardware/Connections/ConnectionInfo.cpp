/*
 * Gives a new connection record its default timeout of five seconds.
 */
#include "Outside/Hardware/Connections/ConnectionInfo.h"

namespace KALTO
{
ConnectionInfo::ConnectionInfo() : timeout(5.0) {}
} // namespace KALTO
