#pragma once
#include "Base/Settings/ResourceListener.h"

#include <functional>

namespace KALTO
{
/// A listener that calls a stored function on every change.
class BasicResourceListener : public ResourceListener
{
  public:
    explicit BasicResourceListener(std::function<void()> function);
    /// Releases the function first, then detaches from every resource.
    ~BasicResourceListener() override;

    /// Calls the function; an empty function raises std::bad_function_call.
    void onValueChanged() override;

  private:
    std::function<void()> m_function;
};
} // namespace KALTO
