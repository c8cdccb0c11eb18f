// Reads arbitrary bytes as the binary form of a settings file with text, bool and fixed-size values
// bound: records are read only as far as the file holds them, whatever their counts and lengths say.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Base/Math/Angle.h"
#include "Base/Settings/INIFactory.h"
#include "Base/Settings/INIObject.h"
#include "Base/Time/Time.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static std::string const path = Fuzzing::ScratchFolder::Path() + "s.inib";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    String text;
    bool flag = false;
    Angle<double> angle;
    Time time;
    INIFactory factory;
    factory.addINIOption("text", new INIFactory::INIObject<String>(text));
    factory.addINIOption("flag", new INIFactory::INIObject<bool>(flag));
    factory.addINIOption("angle", new INIFactory::INIObject<Angle<double>>(angle));
    factory.addINIOption("time", new INIFactory::INIObject<Time>(time));
    File file(String(path.c_str()));
    try
    {
        factory.readBinaryFile(file);
    }
    catch (Exception const&)
    {
    }
    if (text.size() > size)
        std::abort();
    return 0;
}
