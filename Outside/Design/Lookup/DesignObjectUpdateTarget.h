#pragma once
#include "Base/Time/Time.h"

namespace KALTO
{
class DesignObjectLookup;

/// Told of every periodic update of a lookup it is registered with (DesignObjectLookup::addUpdateTarget),
/// after the lookup has run the queued commands and moved the cameras.
class DesignObjectUpdateTarget
{
  public:
    virtual ~DesignObjectUpdateTarget();
    virtual void update(DesignObjectLookup* lookup, Time const& time) = 0;
};
} // namespace KALTO
