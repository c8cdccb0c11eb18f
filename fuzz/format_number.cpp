// Feeds arbitrary number text and options to String::formatNumberString, and arbitrary doubles to
// the double text, which must read back to the same value.
#include "Base/Text/String.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 4 || size > 4096)
        return 0;
    bool const group = data[0] & 1;
    unsigned const minDecimals = data[1] % 24u;
    unsigned const maxDecimals = data[2] % 24u;
    unsigned const minDigits = data[3] % 32u;
    String text(reinterpret_cast<char const*>(data + 4), static_cast<unsigned int>(size - 4));
    text.formatNumberString(group, minDecimals, maxDecimals, minDigits, '.', ',');
    if (text.isEmpty())
        std::abort();

    if (size >= 12)
    {
        double value;
        std::memcpy(&value, data + 4, sizeof(value));
        String number;
        number.append(value);
        if (std::isfinite(value) && std::strtod(number.c_str(), nullptr) != value)
            std::abort();
        String const shown = String::NumberString(value, group, minDecimals, maxDecimals, minDigits);
        (void)shown;
    }
    return 0;
}
