#pragma once
#include <functional>

namespace KALTO
{
/// Turns a failed internal assertion into a call of the settable callback or, without one, an
/// Exception.
class LibAssert
{
  public:
    /// Calls s_assert_callback with all four arguments when one is set. Otherwise writes `b` and the
    /// current C error text to stderr (perror) and throws an Exception with title `b` and message `c`,
    /// without a stack trace.
    static void NAssert(char const* a, char const* b, char const* c, unsigned int line);

    /// Empty at start; setting it is not guarded.
    static std::function<void(char const*, char const*, char const*, unsigned int)> s_assert_callback;
};
} // namespace KALTO
