// Reads arbitrary text through a column template as stations (the input's layout: ascii_template_read.h).
#include "ascii_template_read.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return AsciiTemplateFuzz::ReadThroughTemplate(data, size, "stations.csv", KALTO::AsciiFactory::StationFormat(true));
}
