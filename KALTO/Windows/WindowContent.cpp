/*
 * Creates the shared slot table on first use, so static registrars may run in any order.
 */
#include "KALTO/Windows/WindowContent.h"

#include <cstdio>
#include <cstdlib>

namespace KALTO
{
WindowContent& WindowContent::Get()
{
    static WindowContent content;
    return content;
}

void WindowContent::FilledTwice()
{
    std::fputs("WindowContent: a content slot was filled twice\n", stderr);
    std::abort();
}
} // namespace KALTO
