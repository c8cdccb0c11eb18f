#pragma once

namespace KALTO
{
/// A measurement unit, shared through `ConstPointer<Unit>`; each kind of unit derives from it.
class Unit
{
  public:
    virtual ~Unit() = default;
};
} // namespace KALTO
