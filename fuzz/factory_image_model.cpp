// Reads arbitrary bytes as a picture file through the image object factory into a fresh lookup: a picture that
// does not decode throws the store's exception and adds nothing; one that reads becomes one image object with
// its rectangle, saves as PNG, and the saved file reads again.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Survey/ImageModelFactory.h"
#include "Outside/Design/Images/ImageFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Models/ImageModel.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace KALTO;

namespace
{
FileFormat FormatFor(char const* extension)
{
    for (FileFormat const& format : ImageModelFactory::ImageFormats())
        if (format.extension == String(extension))
            return format;
    return ImageModelFactory::ImageFormats()[0];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    // The process's image store keeps what every read decodes: pictures whose header asks for more than a
    // few million pixels are not worth the memory here.
    {
        Buffer<std::uint8_t> bytes;
        bytes.setSize(static_cast<std::uint32_t>(size));
        if (size > 0)
            std::memcpy(bytes.data(), data, size);
        ImageFactory probe;
        probe.addImageCompressed("probe", bytes, true);
        Vector<2, std::uint32_t> const header = probe.getSize("probe");
        if (std::uint64_t(header[0]) * header[1] > 4000000u && header[0] != ImageFactory::NoSize)
            return 0;
    }
    static char const* const extensions[] = {".png", ".jpg", ".bmp", ".gif"};
    char const* const extension = extensions[size > 0 ? data[0] & 3 : 0];
    std::string const path = Fuzzing::ScratchFolder::Path() + "picture" + extension;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    ImageModelFactory factory;
    DesignObjectLookup lookup;
    FactoryParameters reading(File(path.c_str()), FormatFor(extension), "default");
    reading.lookup = &lookup;
    (void)factory.canRead(reading);
    try
    {
        factory.readFile(reading);
    }
    catch (Exception const&)
    {
        if (!reading.ids.isEmpty())
            std::abort();
        return 0;
    }
    if (reading.ids.size() != 1 || !lookup.model(reading.ids[0]).isOfType(ImageModel::TypeName()))
        std::abort();

    std::string const saved = Fuzzing::ScratchFolder::Path() + "saved.png";
    FactoryParameters writing(File(saved.c_str()), FormatFor(".png"), "default");
    writing.lookup = &lookup;
    writing.ids = reading.ids;
    if (!factory.writeFile(writing))
        std::abort();
    DesignObjectLookup again;
    FactoryParameters back(File(saved.c_str()), FormatFor(".png"), "default");
    back.lookup = &again;
    factory.readFile(back);
    if (back.ids.size() != 1)
        std::abort();
    return 0;
}
