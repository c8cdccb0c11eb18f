// One input of the column-template fuzz targets: the input's first line picks the template (its first byte
// the delimiter, the next two the first and last line (0: the defaults), every further byte one column from the
// format's offered columns, or "none"); the rest of the input is the file, written under the given name and
// read in the given format. A damaged file must raise an exception or read as far as it can, never crash,
// hang or read outside its data.
#pragma once
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "FormatHub/Delimited/AsciiFactory.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace AsciiTemplateFuzz
{
using namespace KALTO;

inline int ReadThroughTemplate(std::uint8_t const* data, std::size_t size, char const* file_name,
                               FileFormat const& format)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::size_t const line_end = input.find('\n');
    std::string const header = input.substr(0, line_end);
    std::string const body = line_end == std::string::npos ? std::string() : input.substr(line_end + 1);

    std::string const path = Fuzzing::ScratchFolder::Path() + file_name;
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr)
        return 0;
    if (!body.empty())
        std::fwrite(body.data(), 1, body.size(), stream);
    std::fclose(stream);

    AsciiFactory factory;
    FactoryParameters parameters(File(path.c_str()), format, "default");
    Buffer<DesignParameter> const offered = factory.factoryFeatures(parameters, true).parameters;
    static char const delimiters[] = {'\t', ',', ' ', ';'};
    // Counted from '0', so a seed's first line is readable: "1" is a comma, "3" the fourth column.
    auto const value = [&header](std::size_t i) { return static_cast<unsigned char>(header[i] - '0'); };
    AsciiOptions& options = parameters.options;
    if (header.size() > 0)
        options.delimiter = delimiters[value(0) % 4];
    if (header.size() > 1)
        options.start_line = value(1) % 4;
    if (header.size() > 2 && value(2) % 8 != 0)
        options.end_line = value(2) % 8;
    for (std::size_t i = 3; i < header.size() && i < 19; ++i)
    {
        unsigned const pick = value(i) % (offered.size() + 1);
        options.parameters.add(pick < offered.size() ? offered[pick] : DesignParameter(String("none")));
    }
    try
    {
        DesignObjectLookup lookup;
        parameters.lookup = &lookup;
        (void)factory.readFile(parameters);
    }
    catch (Exception const&)
    {
    }
    return 0;
}
} // namespace AsciiTemplateFuzz
