/*
 * Ties an environment variable to an observable value: the constructor reads the variable and then
 * listens, and each reported change is written back until destruction.
 */
#include "Base/Application/EnvironmentalVariable.h"

#include "Base/Application/ApplicationResource.h"

namespace KALTO
{
EnvironmentalVariable::EnvironmentalVariable(String const& name)
    : value(ApplicationResource::GetEnvironmentalVariable(name)), name(name)
{
    value.addListener(this, true);
}

EnvironmentalVariable::~EnvironmentalVariable()
{
    value.removeListener(this);
}

void EnvironmentalVariable::onValueChanged()
{
    ApplicationResource::SetUserEnvironmentalVariable(name, value.get(), false, nullptr);
}
} // namespace KALTO
