// The input as an argument list (elements end at each zero byte) through the window manager's command-line
// grammar, its name matching and its reading of window counts and path lists.
#include "Base/Logging/Log.h"
#include "Base/Logging/LogMessage.h"
#include "Base/Text/String.h"
#include "KALTO/Windows/WindowArguments.h"

#include <cstdint>
#include <cstdlib>

using namespace KALTO;

namespace
{
// Keep these in lower case: IsKnown lowers only the name it is given, so an entry with a capital
// would never match.
constexpr char const* KnownNames[] = {"--new", "-n", "--open", "-o", "--screen", "-s", "--touch", "-t"};

// A separate list of the accepted names, against which Recognise is checked in both directions.
bool IsKnown(String const& name)
{
    String const lower = name.toLower();
    for (char const* known : KnownNames)
    {
        if (lower == known)
            return true;
    }
    return false;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    String const input(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    Buffer<String> const args = input.splitString('\0', true);

    // The expected result, counted independently of Split. For x, -o, a, b, --new it gives two
    // options and four value bytes; x comes before any option and is not counted.
    std::uint32_t optionElements = 0;
    std::uint64_t valueBytes = 0;
    for (String const& element : args)
    {
        if (element.first() == '-')
            ++optionElements;
        else if (optionElements)
            valueBytes += element.size() + 1;
    }

    Buffer<WindowArguments::Argument> const options = WindowArguments::Split(args);
    Check(options.size() == optionElements);
    for (WindowArguments::Argument const& option : options)
    {
        Check(option.name.first() == '-');
        // A loose bound, as valueBytes covers the values of all options together. The extra byte
        // per element leaves room for a separator between joined elements.
        Check(option.value.size() <= valueBytes);

        WindowArguments::Option const meaning = WindowArguments::Recognise(option.name);
        Check((meaning != WindowArguments::Option::Unknown) == IsKnown(option.name));

        // A fresh log per option, so the sizes below count only the messages of this one call.
        Log log;
        std::optional<std::uint32_t> const count = WindowArguments::ScreenCount(option.value, &log);
        if (count)
        {
            Check(*count <= WindowArguments::MaxScreens);
            Check(log.size() == 0);
        }
        else
        {
            Check(log.size() == 1 && log[0].logRecordLevel() == WindowArguments::InvalidScreenLevel);
        }

        // Empty pieces count as paths too: a||b has two bars and must give three, and an empty
        // value must give one.
        std::uint32_t bars = 0;
        for (char const c : option.value)
            bars += c == '|';
        Check(WindowArguments::OpenPaths(option.value).size() == bars + 1);
    }
    return 0;
}
