// Arbitrary text and doubles into the text readers and writers of every unit class.
#include "fuzz/unit_text.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    UnitTextFuzz::Run(data, size);
    return 0;
}
