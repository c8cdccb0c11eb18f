#pragma once

// Marks for the thread checker (-fsanitize=thread). Qt hands a posted event from one thread to another under a
// lock of its own that the checker cannot see; these marks state that hand-over: everything the posting thread
// did before HandOver(token) happens before what the receiving thread does after TakeOver(token). In other
// builds they are nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace KALTO::ThreadHandoff
{
inline void HandOver([[maybe_unused]] void const* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void TakeOver([[maybe_unused]] void const* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}
} // namespace KALTO::ThreadHandoff
