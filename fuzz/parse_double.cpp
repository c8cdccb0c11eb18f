// Reads the input as one number text with StringStream<double>::Parse and checks what was read: the end lies
// inside the text, reading the consumed part again gives the same value and end, and a plain decimal span
// agrees bit for bit with the C library's correctly rounded strtod.
#include "Base/Text/StringStream.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A span of the form -?digits[.digits][e[+-]digits] with at least one mantissa digit.
bool IsPlainDecimal(std::string const& span)
{
    std::size_t i = 0;
    if (i < span.size() && span[i] == '-')
        ++i;
    std::size_t digits = 0;
    while (i < span.size() && IsDigit(span[i]))
        ++i, ++digits;
    if (i < span.size() && span[i] == '.')
        ++i;
    while (i < span.size() && IsDigit(span[i]))
        ++i, ++digits;
    if (digits == 0)
        return false;
    if (i < span.size() && (span[i] == 'e' || span[i] == 'E'))
    {
        ++i;
        if (i < span.size() && (span[i] == '+' || span[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < span.size() && IsDigit(span[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == span.size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size); // zero-terminated by c_str()
    constexpr double Fallback = 12345.678;
    char const* end = nullptr;
    double const value = KALTO::StringStream<double>::Parse(text.c_str(), &end, Fallback);
    if (end < text.c_str() || end > text.c_str() + std::strlen(text.c_str()))
        std::abort();

    std::string const span(text.c_str(), end);
    char const* spanEnd = nullptr;
    double const again = KALTO::StringStream<double>::Parse(span.c_str(), &spanEnd, Fallback);
    bool const exponentCut = IsDigit(*end) && span.find_first_of("eE") != std::string::npos;
    if (!exponentCut && (std::bit_cast<std::uint64_t>(again) != std::bit_cast<std::uint64_t>(value) ||
                         spanEnd != span.c_str() + span.size()))
        std::abort();

    if (!exponentCut && IsPlainDecimal(span) && span.size() < 4000)
    {
        double const reference = std::strtod(span.c_str(), nullptr);
        if (std::bit_cast<std::uint64_t>(reference) != std::bit_cast<std::uint64_t>(value))
            std::abort();
    }
    return 0;
}
