#pragma once
// Lets the system's containers hold guarded Qt pointers. One rule for every QPointer<T>: a second,
// narrower rule elsewhere would clash with it where both are seen.
#include "Base/Containers/Relocatable.h"

#include <QPointer>

namespace KALTO
{
// A QPointer holds a pointer to its shared guard block and the object; nothing points into it, so it
// may be moved bitwise.
template <class T> struct IsBitwiseRelocatable<QPointer<T>> : std::true_type
{
};
} // namespace KALTO
