// Feeds arbitrary bytes to File's normalisation and part splitting. Besides the sanitizers' checks:
// a normalised path holds no '\' and no run of separators, normalising again changes nothing, and
// the drive, directory, name and extension parts add up to the whole path.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 8192)
        return 0;
    String const text(reinterpret_cast<char const*>(data), static_cast<unsigned int>(size));
    try
    {
        File const file(text);
        String const path = file.getPath();
        if (path.size() > text.size() || path.size() >= File::MaxPathLength)
            std::abort();
        bool const device = path.size() > 0 && path[0] == '<';
        for (unsigned int i = 0; i < path.size(); ++i)
        {
            if (path[i] == '\\' || path[i] == 0 || (i > 0 && path[i] == '/' && path[i - 1] == '/'))
                std::abort();
            if (!device && (path[i] == '*' || path[i] == '?' || path[i] == '|'))
                std::abort();
        }
        String const parts = file.getPath(1) + file.getPath(2) + file.getPath(4) + file.getPath(8);
        if (parts != path)
            std::abort();
        if (File(path).getPath() != path)
            std::abort();
        // Every selection stays inside the path.
        for (unsigned int selection = 0; selection < 32; ++selection)
        {
            if (file.getPath(static_cast<unsigned char>(selection)).size() > path.size() + 1)
                std::abort();
        }
        File const parent = file.getParentDirectory();
        if (parent.getPath().size() > path.size())
            std::abort();
        file.getFolderName();
        file.isDrive();
    }
    catch (Exception const&)
    {
        // Only a path beyond the limit may be refused.
        if (size < File::MaxPathLength)
            std::abort();
    }
    return 0;
}
