// Reads arbitrary bytes as a project file with every reader of the format: the full read into a fresh
// lookup, the icon and file-info readers, and the header probes. A damaged file must raise an exception and
// never crash, hang or read outside its data.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Project/KTOFactory.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Fuzzing::ScratchFolder::Path() + "input.kto";
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    if (stream == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, stream);
    std::fclose(stream);
    File const file(path.c_str());

    (void)KTOFactory::version(file);
    String extension;
    (void)KTOFactory::DefaultFactory().determineExtension(file, extension);
    try
    {
        DesignObjectLookup lookup;
        FactoryParameters parameters(file, KTOFactory::KTOFormat(), "default");
        parameters.lookup = &lookup;
        KTOFactory::DefaultFactory().readFile(parameters);
    }
    catch (Exception const&)
    {
    }
    try
    {
        ImageFactory images;
        (void)KTOFactory::ReadIcon(file, images);
    }
    catch (Exception const&)
    {
    }
    try
    {
        (void)KTOFactory::getData(file);
    }
    catch (Exception const&)
    {
    }
    return 0;
}
