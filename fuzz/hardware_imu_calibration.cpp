// Reads arbitrary bytes as the inertial unit's calibration settings (the text file, or its binary twin when
// the text file is missing): a file that does not read leaves the bias unset; one that reads is written back
// and reads again to the same bias, component for component.
#include "Base/Files/File.h"
#include "Outside/Hardware/Orientation/IMUCalibrator.h"
#include "ScratchFolder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

using namespace KALTO;

namespace
{
bool SameBias(Vertex<3, double> const& a, Vertex<3, double> const& b)
{
    for (unsigned c = 0; c < 3; ++c)
        if (!(a[c] == b[c] || (std::isnan(a[c]) && std::isnan(b[c]))))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    std::string const text = Fuzzing::ScratchFolder::Path() + "imu_calibration.ini";
    std::error_code ignored;
    std::filesystem::remove(text, ignored);
    std::filesystem::remove(text + "b", ignored);
    // An input that starts with a control character (as the binary form's record count does) is the binary twin.
    bool const binary = size > 0 && data[0] < 0x20 && data[0] != '\t' && data[0] != '\n' && data[0] != '\r';
    {
        std::ofstream out(binary ? text + "b" : text, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    IMUCalibrator reader(Model(), nullptr, nullptr);
    File file(String(text.c_str()));
    if (!reader.readINIOptions(file))
    {
        for (unsigned c = 0; c < 3; ++c)
            if (!std::isnan(reader.gyroBias()[c]))
                std::abort();
        return 0;
    }
    File written(String((Fuzzing::ScratchFolder::Path() + "written.ini").c_str()));
    if (!reader.saveINIOptions(written, false))
        std::abort();
    IMUCalibrator again(Model(), nullptr, nullptr);
    if (!again.readINIOptions(written) || !SameBias(reader.gyroBias(), again.gyroBias()))
        std::abort();
    return 0;
}
