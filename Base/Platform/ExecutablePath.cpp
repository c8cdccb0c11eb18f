/*
 * Finds the running program's path through the /proc/self/exe link.
 */
#include "Base/Platform/ExecutablePath.h"

#include <unistd.h>
#include <vector>

namespace KALTO::Platform
{
std::string ExecutablePath()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        ssize_t const length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        // readlink() cuts a long path silently, so a full buffer may be incomplete and is doubled
        // for another try.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}
} // namespace KALTO::Platform
