#pragma once
#include "Base/Settings/ResourceBase.h"

#include <utility>

namespace KALTO
{
/// An observable value: setting a value that differs from the held one stores it and tells the
/// listeners; setting an equal one does nothing. The owner may also write value directly and then call
/// refreshListeners() itself. The value is not guarded: code that shares it orders its writes itself.
template <class T> class Resource : public ResourceBase
{
  public:
    Resource() : value() {}
    Resource(T const& initial) : value(initial) {}
    Resource(Resource const& other) : ResourceBase(other), value(other.value) {}
    Resource& operator=(Resource const&) = delete;
    ~Resource() override = default;

    T const& get() const { return value; }

    void set(T const& newValue)
    {
        if (!Differs(value, newValue))
            return;
        value = newValue;
        refreshListeners();
    }

    /// On a change the argument receives the old value.
    void set(T&& newValue)
    {
        if (!Differs(value, newValue))
            return;
        using std::swap;
        swap(value, newValue);
        refreshListeners();
    }

    /// With compare false the value is stored and the listeners told even when it is equal.
    void set(T const& newValue, bool compare)
    {
        if (compare)
        {
            set(newValue);
            return;
        }
        value = newValue;
        refreshListeners();
    }

    T value;

  private:
    // Written as "not equal" so that a NaN always counts as a change.
    static bool Differs(T const& a, T const& b) { return !(a == b); }
};
} // namespace KALTO
