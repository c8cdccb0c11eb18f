// Reads arbitrary bytes as a drill plan (binary encoding) through the factory into a fresh lookup. A damaged file must
// raise an exception and never crash, hang or read outside its data.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Survey/QPHFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Fuzzing::ScratchFolder::Path() + "input.bin.qph";
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, stream);
    std::fclose(stream);
    try
    {
        QPHFactory factory;
        DesignObjectLookup lookup;
        FactoryParameters parameters(File(path.c_str()), QPHFactory::BinaryFormat(), "default");
        parameters.lookup = &lookup;
        factory.readFile(parameters);
    }
    catch (Exception const&)
    {
    }
    return 0;
}
