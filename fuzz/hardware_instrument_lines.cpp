// Feeds arbitrary bytes to a fresh loopback instrument, in two pieces cut where the first byte says, as a link
// delivers them: whatever arrives, every warning stays one line of at most 80 bytes of the message, and a good line
// sent after the bytes (and a line end) still applies.
#include "Base/Logging/Log.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Hardware/testing/LoopbackInstrument.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace KALTO;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    LoopbackHub hub;
    Testing::LoopbackInstrument instrument(hub, String("fuzz"));
    Testing::FakeBattery* const battery = instrument.addBattery(String("Main"));
    instrument.addThermometer(String("Case"));
    Testing::ScriptedOrientationSensor* const sensor = instrument.addOrientationSensor(String("Gyro"));
    sensor->setRecordingMagnetometerCalibration(true);
    instrument.addIMUCalibrator(String("IMU"));
    instrument.addMotor(String("Winch"));

    char const* const bytes = reinterpret_cast<char const*>(data);
    std::size_t const cut = size == 0 ? 0 : data[0] % (size + 1);
    instrument.receive(String(bytes, static_cast<std::uint32_t>(cut)));
    instrument.receive(String(bytes + cut, static_cast<std::uint32_t>(size - cut)));
    std::size_t const prefix = std::strlen("Malformed device message: ");
    for (LogMessage const& message : instrument.deviceLog().messages())
        if (message.rawMessage().size() > prefix + 80)
            std::abort();

    instrument.receive(String("\n\nbattery Main percent=0.25\n"));
    if (battery->percent() != 0.25f)
        std::abort();
    return 0;
}
