/*
 * Renders a command as one line of text and recognises the CALL form, which the runner unwraps
 * before starting the program.
 */
#include "Modules/KALTOBuildTools/engine/BuildCommand.h"

#include "Base/Application/ApplicationResource.h"

#include <strings.h>

namespace KALTO
{
String BuildCommand::commandLine() const
{
    String line = ApplicationResource::MakeSafeForCommandLine(program);
    for (String const& argument : arguments)
    {
        line.append(' ');
        line.append(ApplicationResource::MakeSafeForCommandLine(argument));
    }
    return line;
}

bool BuildCommand::isCall() const
{
    // The length test keeps a longer name such as "CALLER" from matching on its first four
    // letters.
    return program.size() == 4 && strncasecmp(program.c_str(), "CALL", 4) == 0;
}
} // namespace KALTO
