// Reads arbitrary bytes as the log section of a log manager, optionally after a string table: counts, names
// and nesting are checked against the lists and the data, so a damaged section throws and never reads past them.
#include "Base/Errors/Exception.h"
#include "Base/Files/BinaryFile.h"
#include "Base/Files/File.h"
#include "Base/Logging/LogManager.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const path = Fuzzing::ScratchFolder::Path() + "section.bin";
    if (size < 1)
        return 0;
    // First byte: 1 large counts, 2 a string table comes first, 4 the table has its lengths block.
    std::uint8_t const options = data[0];
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    if (size > 1)
        std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);

    LogManager manager;
    try
    {
        BinaryFile file{File(String(path.c_str()))};
        file.cachedOpen(true);
        file.setUseLargeCompression((options & 1) != 0);
        if (options & 2)
            file.readStringData((options & 4) != 0);
        manager.readFromFile(file);
    }
    catch (Exception const&)
    {
    }
    return 0;
}
