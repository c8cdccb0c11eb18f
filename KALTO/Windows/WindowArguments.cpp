/*
 * Reads a command line in two stages: ForEachOption groups the elements into names and values,
 * with Split as its collecting form, and the remaining functions interpret one name or value. A
 * name goes to Recognise, whose answer tells whether the value suits ScreenCount or OpenPaths. No
 * state is kept between calls.
 */
#include "KALTO/Windows/WindowArguments.h"

#include "Base/Logging/InfoPipe.h"

#include <algorithm>

namespace KALTO
{
namespace
{
bool StartsOption(String const& element) noexcept
{
    return element.first() == '-';
}

struct Name
{
    char const* text;
    WindowArguments::Option option;
};

// Long and short spellings are separate rows with the same option, so a further spelling needs
// only a row.
constexpr Name Names[] = {
    {WindowArguments::NewName, WindowArguments::Option::New},       {"-n", WindowArguments::Option::New},
    {WindowArguments::OpenName, WindowArguments::Option::Open},     {"-o", WindowArguments::Option::Open},
    {WindowArguments::ScreenName, WindowArguments::Option::Screen}, {"-s", WindowArguments::Option::Screen},
    {WindowArguments::TouchName, WindowArguments::Option::Touch},   {"-t", WindowArguments::Option::Touch},
};
} // namespace

void WindowArguments::ForEachOption(Buffer<String> const& args,
                                    std::function<void(String const& name, String const& value)> const& visit)
{
    std::uint32_t i = 0;
    std::uint32_t const count = args.size();
    while (i < count && !StartsOption(args[i]))
        ++i;
    while (i < count)
    {
        // Refers into args, so visit must not change that list.
        String const& name = args[i++];
        String value;
        // The list "--open", "a", "b", "-t" yields "--open" with "a|b", then "-t" with an empty
        // value.
        for (; i < count && !StartsOption(args[i]); ++i)
        {
            if (!value.isEmpty())
                value.append('|');
            value.append(args[i]);
        }
        visit(name, value);
    }
}

Buffer<WindowArguments::Argument> WindowArguments::Split(Buffer<String> const& args)
{
    Buffer<Argument> options;
    ForEachOption(args, [&options](String const& name, String const& value) { options.add(Argument{name, value}); });
    return options;
}

WindowArguments::Option WindowArguments::Recognise(String const& name) noexcept
{
    std::uint64_t const hash = name.hashLower();
    for (Name const& known : Names)
    {
        String const text(known.text);
        if (text.hashLower() == hash && text.isSameNoCase(name))
            return known.option;
    }
    return Option::Unknown;
}

std::optional<std::uint32_t> WindowArguments::ScreenCount(String const& value, InfoPipe* log)
{
    bool whole = !value.isEmpty();
    std::uint32_t count = 0;
    // For "17" the count is 1, then min(17, 16) = 16. As it never exceeds 16, the next step
    // reaches at most 169, so no length of input overflows.
    for (char const c : value)
    {
        if (c < '0' || c > '9')
        {
            whole = false;
            break;
        }
        // Saturates: every count beyond the limit means the limit.
        count = std::min<std::uint32_t>(count * 10 + static_cast<std::uint32_t>(c - '0'), MaxScreens);
    }
    // A stray character discards the digits before it: "12a" gives no count, not 12.
    if (whole)
        return count;
    if (log)
        log->addMessage(InvalidScreenMessage(value), InvalidScreenLevel);
    return std::nullopt;
}

String WindowArguments::InvalidScreenMessage(String const& value)
{
    return String("Ignored the window count \"") + value + "\" of " + ScreenName + ": it is not a whole number";
}

Buffer<String> WindowArguments::OpenPaths(String const& value)
{
    return value.splitString('|', true);
}
} // namespace KALTO
