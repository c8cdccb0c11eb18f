// Reads arbitrary bytes as a coordinate file, with the plain reader and through the factory into a fresh lookup.
// A damaged file must never crash, hang or read outside its data.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Units/UnitDefinitions.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Survey/CRDFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Fuzzing::ScratchFolder::Path() + "input.crd";
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, stream);
    std::fclose(stream);
    File const file(path.c_str());
    try
    {
        CRDFactory::CRDInfo info;
        info.coordinate_unit = UnitDefinitions::EastingNorthingElevation(UnitDefinitions::Meters());
        ProgressInfo progress;
        CRDFactory::ReadCRD(info, file, progress);
    }
    catch (Exception const&)
    {
    }
    try
    {
        CRDFactory factory;
        DesignObjectLookup lookup;
        FactoryParameters parameters(file, CRDFactory::Format(), "default");
        parameters.lookup = &lookup;
        factory.readFile(parameters);
    }
    catch (Exception const&)
    {
    }
    return 0;
}
