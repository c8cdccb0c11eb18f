// Image bytes as a project file hands them to the image store: adding never decodes, and every later
// use either works or throws Exception / FileException.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Outside/Design/Images/ImageFactory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace KALTO;

namespace
{
std::string const& OutputPath()
{
    // Set up once per process, so all inputs share one folder. mkdtemp fills in the six X in place
    // and needs a writable string; if it fails, the path becomes /tmp/image.png.
    static std::string const path = []
    {
        char const* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kalto-fuzz-XXXXXX";
        char* made = mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp") + "/image.png";
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // Inputs above 1048576 bytes are skipped, so the cast to 32 bits below loses nothing.
    if (size > (1u << 20))
        return 0;
    Buffer<std::uint8_t> bytes;
    bytes.setSize(static_cast<std::uint32_t>(size));
    if (size > 0)
        std::memcpy(bytes.data(), data, size);
    ImageFactory store;
    store.addImageCompressed("input", bytes, true);
    (void)store.getSize("input");
    // Each use has its own try block, so one that throws does not keep the next from running.
    try
    {
        (void)store.getImageData("input");
    }
    catch (Exception const&)
    {
    }
    try
    {
        (void)store.getCompressed("input", ".png");
    }
    catch (Exception const&)
    {
    }
    try
    {
        store.writeToFile("input", File(OutputPath().c_str()));
    }
    catch (Exception const&)
    {
    }
    // Reached after a refused write too, so no image is left for the next input.
    std::remove(OutputPath().c_str());
    return 0;
}
