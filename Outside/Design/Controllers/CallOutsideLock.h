#pragma once
#include <functional>
#include <mutex>
#include <utility>

namespace KALTO
{
/// Calls a callback that is set and read under the mutex: copied under it, called after it is released, so the
/// callback may call back into its owner.
template <class Mutex, class Signature, class... Arguments>
void CallOutsideLock(Mutex& mutex, std::function<Signature> const& callback, Arguments&&... arguments)
{
    std::function<Signature> copy;
    {
        std::lock_guard lock(mutex);
        copy = callback;
    }
    if (copy)
        copy(std::forward<Arguments>(arguments)...);
}
} // namespace KALTO
