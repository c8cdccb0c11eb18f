// Reads arbitrary bytes as a down-the-hole drill file through the factory's read path, and the same bytes as a
// "Date" text through its date reader. Neither may crash, hang or read outside its data.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Survey/DTHFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Fuzzing::ScratchFolder::Path() + "input.dth";
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, stream);
    std::fclose(stream);
    try
    {
        DTHFactory factory;
        DesignObjectLookup lookup;
        FactoryParameters parameters(File(path.c_str()), DTHFactory::Format(), "default");
        parameters.lookup = &lookup;
        factory.readFile(parameters);
    }
    catch (Exception const&)
    {
    }
    try
    {
        (void)DTHFactory::ReadDate(String(reinterpret_cast<char const*>(data), static_cast<unsigned>(size)));
    }
    catch (Exception const&)
    {
    }
    return 0;
}
