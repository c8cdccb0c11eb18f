// Feeds arbitrary bytes to the UTF-8 and UTF-16 conversions of String. Besides the sanitizers'
// checks: UTF-16 text without surrogates and zeros must survive the trip to UTF-8 and back.
#include "Base/Text/String.h"
#include "Base/Text/UTF8Iterator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));

    // Decoding stays inside the text, also for sequences cut off at its end.
    std::u16string const wide = text.toWideString();
    UTF8Iterator it(text);
    std::size_t count = 0;
    while (it.position() < text.size())
    {
        it.nextChar();
        ++count;
    }
    if (count != wide.size() || it.nextChar() != 0)
        std::abort();
    if (size > 0)
    {
        String const wrapped = text.insertNewLines(1u + data[0] % 16u);
        (void)wrapped;
    }

    // The bytes as UTF-16 units.
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    String utf8;
    utf8.addUTF16AsUTF8(units.c_str());
    bool plain = true;
    for (char16_t u : units)
        if (u == 0 || (u >= 0xD800 && u <= 0xDFFF))
            plain = false;
    if (plain && utf8.toWideString() != units)
        std::abort();
    for (char16_t u : units)
    {
        String one;
        one.appendAsUTF8(u);
        unsigned position = 0;
        if (u != 0 && (String::UTF8toUTF16(one.c_str(), position) != u || position != one.size()))
            std::abort();
    }
    return 0;
}
