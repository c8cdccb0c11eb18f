// Resolves arbitrary text against program variables that the input defines, self-referring ones
// included. Input: up to four lines "value" for the variables A, B, C and D (in that order), the
// rest is the text. Besides the sanitizers' checks: every defined reference is replaced once and
// never scanned again, so the result is at most as long as the text with every byte replaced by
// the longest value, and a text without '%' or '$' comes back unchanged.
#include "Base/Application/ApplicationResource.h"
#include "Base/Errors/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 16384)
        return 0;
    char const* text = reinterpret_cast<char const*>(data);
    std::size_t rest = size;
    char const* const names[] = {"A", "B", "C", "D"};
    // Values of earlier inputs stay defined: the bound takes the longest value ever set.
    static std::size_t longest = 0;
    for (char const* name : names)
    {
        void const* end = std::memchr(text, '\n', rest);
        if (end == nullptr)
            break;
        std::size_t const length = std::size_t(static_cast<char const*>(end) - text);
        String const value(text, static_cast<unsigned int>(length));
        try
        {
            ApplicationResource::SetProgramEnvironmentalVariable(String(name), value);
            longest = length > longest ? length : longest;
        }
        catch (Exception const&)
        {
            // A value with a carriage return or a zero byte is refused; the old one stays.
        }
        text += length + 1;
        rest -= length + 1;
    }
    String const input(text, static_cast<unsigned int>(rest));
    String const out = ApplicationResource::ResolveEnvironmentalVariables(input);
    // Besides these, the operating-system folder names and the process environment may be read.
    std::size_t const limit = (rest + 1) * (longest + 65536);
    if (out.size() > limit)
        std::abort();
    if (std::memchr(text, '%', rest) == nullptr && std::memchr(text, '$', rest) == nullptr && out != input)
        std::abort();
    return 0;
}
