// Reads the input as the text of every value type and checks that reading stays inside the text, never throws,
// and that what the value writes reads back to the same text; also checks the input against the validating
// expressions of the run-time types.
#include "Base/Files/File.h"
#include "Base/Math/Angle.h"
#include "Base/Text/BitFlag.h"
#include "Base/Text/BitReference.h"
#include "Base/Text/InterpolationValues.h"
#include "Base/Text/PasswordString.h"
#include "Base/Text/String.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/StringStreamFile.h"
#include "Base/Text/StringStreamTime.h"
#include "Base/Text/StringValidator.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/TypeInfo.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace KALTO;

namespace
{
/// Reads the text, writes the value and reads that again: the second reading must give the same text.
template <class T> void Stable(String const& text, T value = T())
{
    StringStream<T>::fromString(text, value);
    String written;
    StringStream<T>::toString(value, written);
    T again = value;
    StringStream<T>::fromString(written, again);
    String rewritten;
    StringStream<T>::toString(again, rewritten);
    if (!(rewritten == written))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));

    Stable<bool>(text);
    Stable<char>(text);
    Stable<char16_t>(text);
    Stable<signed char>(text);
    Stable<short>(text);
    Stable<int>(text);
    Stable<long>(text);
    Stable<long long>(text);
    Stable<unsigned char>(text);
    Stable<unsigned short>(text);
    Stable<unsigned int>(text);
    Stable<unsigned long>(text);
    Stable<unsigned long long>(text);
    Stable<float>(text);
    Stable<double>(text);
    Stable<Angle<double>>(text);
    Stable<Angle<int>>(text);
    Stable<String>(text);
    // The translated text form belongs to TranslatedString; here only reading and writing are exercised.
    TranslatedString translated;
    StringStream<TranslatedString>::fromString(text, translated);
    String translatedText;
    StringStream<TranslatedString>::toString(translated, translatedText);
    Stable<PasswordString>(text);
    Stable<std::string>(text);
    Stable<UUID>(text);
    Stable<Time>(text);
    Stable<TimeSpan>(text);
    Stable<File>(text);
    Stable<BitFlag>(text);
    Stable<InterpolationValues>(text);
    Stable<TypeInfo>(text);

    std::u16string wide;
    StringStream<std::u16string>::fromString(text, wide);
    String back;
    StringStream<std::u16string>::toString(wide, back);

    std::uint8_t byte = 0;
    BitReference bit(&byte, 5);
    StringStream<BitReference>::fromString(text, bit);
    if (byte & ~0x20u)
        std::abort();

    char const* bytes = nullptr;
    StringStream<char const*>::fromString(text, bytes);
    std::unique_ptr<char const[]> ownedBytes(bytes);
    if (std::memcmp(bytes, text.c_str(), text.size() + 1) != 0)
        std::abort();
    char16_t const* units = nullptr;
    StringStream<char16_t const*>::fromString(text, units);
    std::unique_ptr<char16_t const[]> ownedUnits(units);

    // Compiling an expression is slow under the sanitizers: one type per input, chosen by its first byte, and
    // a built expression for one input in eight.
    static TypeInfo const types[] = {
        {4, 4, 0, true, false, true}, {8, 8, 0, true, false, true},
        {1, 1, 0, true, true},        {1, 1, 0, true},
        {2, 2, 0, true, true},        {2, 2, 0, true},
        {4, 4, 0, true, true},        {4, 4, 0, true},
        {8, 8, 0, true, true},        {8, 8, 0, true},
    };
    if (size > 0)
    {
        StringValidator::isValid(text, types[data[0] % (sizeof types / sizeof types[0])]);
        if (data[0] % 8 == 0)
            StringValidator::checkRegex(text, String("(?=[^]*?x[^]*)[^]*"), data[0] % 4, data[size - 1] % 8, 4096);
    }
    return 0;
}
