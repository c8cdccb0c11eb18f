#include "Outside/Design/Commands/DesignCommand.h"

namespace KALTO
{
DesignCommand::DesignCommand() : id(UUID::CreateUUID()) {}

DesignCommand::~DesignCommand() = default;

bool DesignCommand::canGroupWith(DesignCommand const& other) const
{
    // Commands posted without a stamp would otherwise all fall into one step.
    return groupable && other.groupable && time_stamp.isValid() && time_stamp.time() != 0 &&
           time_stamp.time() == other.time_stamp.time();
}

bool DesignCommand::canCombineWith(DesignCommand const&) const
{
    return false;
}

void DesignCommand::combineWith(DesignCommand const&) {}

bool DesignCommand::isAsyncExecution() const
{
    return false;
}

String DesignCommand::icon() const
{
    return String();
}
} // namespace KALTO
