// Command-line arguments from arbitrary bytes (one argument per line): reading them as build actions and
// parameter values never fails, every action comes from a key, and every value is either an argument that is
// not a key or the flag text "T".
#include "Modules/KALTOBuildTools/engine/StartupOptions.h"

#include <cstdint>
#include <cstdlib>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    String const input(reinterpret_cast<char const*>(data), static_cast<unsigned>(size));
    Buffer<String> const arguments = input.splitString('\n', true);
    StartupOptions const options = ParseStartupOptions(arguments);

    unsigned int keys = 0;
    for (String const& argument : arguments)
        keys += !argument.isEmpty() && argument[0] == '-' ? 1 : 0;
    if (options.actions.size() + options.values.size() > keys)
        std::abort();
    for (BuildAction const kind : options.actions)
    {
        if (kind == BuildAction::invalid)
            std::abort();
    }
    for (auto const& [key, value] : options.values)
    {
        if (!value.isEmpty() && value[0] == '-')
            std::abort();
        bool found = value == "T";
        for (unsigned int i = 0; !found && i < arguments.size(); ++i)
            found = arguments[i] == value;
        if (!found)
            std::abort();
    }
    return 0;
}
