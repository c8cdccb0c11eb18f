/*
 * Checks that a thread has an alternate signal stack and a known stack guard, once started through
 * BasicThread and once as a plain std::thread that installs the signal stack itself.
 * LookAtThisThread describes its caller, so it has to run on the thread under test.
 */
#include "Base/Platform/ThreadStack.h"
#include "Base/Threads/BasicThread.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

using namespace KALTO;

namespace
{
// The defaults are the failing answers, so a probe that never ran cannot pass.
struct StackSeen
{
    bool altStackOn = false;
    std::size_t altStackSize = 0;
    bool guardKnown = false;
    bool localBelowGuard = true;
};

StackSeen LookAtThisThread()
{
    StackSeen seen;
    stack_t current{};
    // A null new stack only queries the current one.
    if (sigaltstack(nullptr, &current) == 0)
    {
        seen.altStackOn = !(current.ss_flags & SS_DISABLE);
        seen.altStackSize = current.ss_size;
    }
    std::uintptr_t low = 0, high = 0;
    seen.guardKnown = Platform::CurrentThreadGuardRange(low, high);
    int local = 0;
    auto const here = reinterpret_cast<std::uintptr_t>(&local);
    seen.localBelowGuard = here < high;  // a live local lies above the guard
    return seen;
}
}  // namespace

TEST(ThreadStack, ThreadsRunWithAnAlternateSignalStackAndAKnownGuard)
{
    StackSeen seen;
    BasicThread worker("Stack Probe", false, [&seen] { seen = LookAtThisThread(); });
    worker.start();
    // The worker writes to seen by reference; joining first makes reading it free of a race.
    worker.join();
    EXPECT_TRUE(seen.altStackOn);
    EXPECT_GE(seen.altStackSize, Platform::AlternateSignalStack::Size);
    EXPECT_TRUE(seen.guardKnown);
    EXPECT_FALSE(seen.localBelowGuard);
}

TEST(ThreadStack, FirstThreadCanBeGivenOne)
{
    std::thread plain([] {
        Platform::InstallAlternateSignalStack();
        StackSeen const seen = LookAtThisThread();
        EXPECT_TRUE(seen.altStackOn);
        EXPECT_TRUE(seen.guardKnown);
    });
    plain.join();
}
