/*
 * Turns a firewall exception into its text record and back. Nothing is escaped, so protocol,
 * profile and scope must not contain the bar that separates the fields.
 */
#include "Base/Application/FireWallException.h"

#include "Base/Text/StringStream.h"

namespace KALTO
{
String FireWallException::toString() const
{
    String text = protocol;
    text.append('|');
    text.append(profile);
    text.append('|');
    text.append(scope);
    text.append('|');
    StringStream<std::uint32_t>::toString(port, text);
    text.append('|');
    text.append(enabled ? 'T' : 'F');
    return text;
}

FireWallException FireWallException::FromString(String const& text)
{
    FireWallException exception;
    Buffer<String> const parts = text.splitString('|', true);
    if (parts.size() > 0)
        exception.protocol = parts[0];
    if (parts.size() > 1)
        exception.profile = parts[1];
    if (parts.size() > 2)
        exception.scope = parts[2];
    if (parts.size() > 3)
        StringStream<std::uint32_t>::fromString(parts[3], exception.port);
    if (parts.size() > 4)
    {
        char const c = parts[4].isEmpty() ? '\0' : parts[4][0];
        // Accepts 1 and t besides the T that toString writes. An empty or different part disables
        // the exception, whereas a missing part leaves it enabled.
        exception.enabled = c == '1' || c == 'T' || c == 't';
    }
    return exception;
}
} // namespace KALTO
