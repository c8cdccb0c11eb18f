/*
 * Hands a failed assertion to the callback and returns to the caller; without a callback it
 * throws, taking a null title or message as empty.
 */
#include "Base/Errors/LibAssert.h"

#include "Base/Errors/Exception.h"

#include <cstdio>

namespace KALTO
{
std::function<void(char const*, char const*, char const*, unsigned int)> LibAssert::s_assert_callback;

void LibAssert::NAssert(char const* a, char const* b, char const* c, unsigned int line)
{
    if (s_assert_callback)
    {
        s_assert_callback(a, b, c, line);
        return;
    }
    std::perror(b);
    throw Exception(TranslatedString(b ? b : ""), TranslatedString(c ? c : ""), false);
}
} // namespace KALTO
