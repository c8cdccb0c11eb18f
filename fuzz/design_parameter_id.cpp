// Any text read as a design parameter gives an id that reads back as an equal parameter and holds no
// template separator; the names, types and display names of every kind (special values included) are
// answered for it.
#include "Outside/Design/Parameters/DesignParameter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    DesignParameter const parameter(text);
    String const id = parameter.stringID();
    if (std::memchr(id.c_str(), ',', id.size()) != nullptr || std::memchr(id.c_str(), '|', id.size()) != nullptr)
        std::abort();
    if (DesignParameter(id) != parameter || DesignParameter(id).stringID() != id)
        std::abort();
    if (parameter.kind() == DesignParameter::Kind::SPECIAL &&
        (id.size() < 2 || id.c_str()[0] != 's' ||
         DesignParameter(parameter.specialParameter(), parameter.component()) != parameter))
        std::abort();
    (void)parameter.displayName();
    (void)parameter.defaultType();
    (void)parameter.parameterName();
    (void)parameter.isIgnored();
    return 0;
}
