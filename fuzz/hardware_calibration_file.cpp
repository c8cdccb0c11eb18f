// Reads arbitrary bytes as a magnetometer calibration file into a record holding samples of its own: a damaged
// file throws and leaves the record exactly as it was; a file that reads is written back, and the written file
// reads back to the same samples, offset and scale, whatever the statistics make of them.
#include "Base/Errors/Exception.h"
#include "Base/Files/File.h"
#include "Outside/Hardware/Orientation/MagneticCalibrationData.h"
#include "ScratchFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace KALTO;

namespace
{
Vector<3, double> FuzzSample(double x, double y, double z)
{
    Vector<3, double> v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

bool SameSamples(MagneticCalibrationData const& a, MagneticCalibrationData const& b)
{
    Buffer<Vector<3, double>> const left = a.data();
    Buffer<Vector<3, double>> const right = b.data();
    if (left.size() != right.size())
        return false;
    for (std::uint32_t i = 0; i < left.size(); ++i)
        for (unsigned c = 0; c < 3; ++c)
            if (left[i][c] != right[i][c])
                return false;
    Vector<3, double> const ab = a.B();
    Vector<3, double> const bb = b.B();
    return a.A() == b.A() && ab[0] == bb[0] && ab[1] == bb[1] && ab[2] == bb[2];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const path = Fuzzing::ScratchFolder::Path() + "input.cal";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    MagneticCalibrationData record;
    record.addSample(FuzzSample(1, 2, 3));
    record.addSample(FuzzSample(-1, -2, -3));
    MagneticCalibrationData before;
    before.addSample(FuzzSample(1, 2, 3));
    before.addSample(FuzzSample(-1, -2, -3));
    File file(String(path.c_str()));
    try
    {
        record.readFromFile(file, false);
    }
    catch (Exception const&)
    {
        if (!SameSamples(record, before))
            std::abort();
        return 0;
    }
    (void)record.stdDev();
    (void)record.meanVectorLength();
    (void)record.hasSufficientData();
    (void)record.calibrationPercent();
    File written(String((Fuzzing::ScratchFolder::Path() + "written.cal").c_str()));
    if (!record.writeToFile(written, false))
        std::abort();
    MagneticCalibrationData again;
    again.readFromFile(written, false);
    if (!SameSamples(record, again))
        std::abort();
    return 0;
}
