#pragma once
#include "Base/Settings/Resource.h"
#include "Base/Settings/ResourceListener.h"
#include "Base/Text/String.h"

namespace KALTO
{
/// One user environment variable as an observable value: every change of the value sets the user
/// variable (ApplicationResource::SetUserEnvironmentalVariable).
class EnvironmentalVariable : public ResourceListener
{
  public:
    /// Starts with the variable's current value.
    explicit EnvironmentalVariable(String const& name);
    ~EnvironmentalVariable() override;

    void onValueChanged() override;

    Resource<String> value;
    String name;
};
} // namespace KALTO
