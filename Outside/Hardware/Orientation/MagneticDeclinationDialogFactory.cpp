#include "Outside/Hardware/Orientation/MagneticDeclinationDialogFactory.h"

#include <mutex>

namespace KALTO
{
namespace
{
struct DeclinationHook
{
    std::mutex mutex;
    std::function<void()> function;
};

DeclinationHook& TheDeclinationHook()
{
    // Never destroyed: requests may come while the process ends.
    static auto* const hook = new DeclinationHook();
    return *hook;
}
} // namespace

void MagneticDeclinationDialogFactory::SetMagneticDeclination(std::function<void()> function)
{
    DeclinationHook& hook = TheDeclinationHook();
    std::lock_guard<std::mutex> const guard(hook.mutex);
    hook.function = std::move(function);
}

void MagneticDeclinationDialogFactory::OnRequestMagneticDeclination()
{
    DeclinationHook& hook = TheDeclinationHook();
    std::function<void()> function;
    {
        std::lock_guard<std::mutex> const guard(hook.mutex);
        function = hook.function;
    }
    // Called outside the lock, so the function may set a new one.
    if (function)
        function();
}
} // namespace KALTO
