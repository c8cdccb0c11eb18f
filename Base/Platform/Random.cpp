/*
 * Fills a caller's buffer from getrandom in a loop, since one call may deliver fewer bytes than
 * asked or be interrupted by a signal.
 */
#include "Base/Platform/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace KALTO::Platform
{
void FillRandomBytes(void* buffer, std::size_t length)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0)
    {
        ssize_t const got = getrandom(out, length, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        // After a short delivery only the rest is asked for: 20 of 32 bytes leaves 12.
        out += got;
        length -= static_cast<std::size_t>(got);
    }
}
}  // namespace KALTO::Platform
