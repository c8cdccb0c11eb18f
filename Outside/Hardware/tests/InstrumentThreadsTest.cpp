/*
 * Feeds device lines from a worker thread through a loopback hub while the test thread sends motor
 * requests, then checks both directions. Each line must arrive whole and in order, and no request
 * may be lost.
 */
#include "HardwareTestSupport.h"
#include "Outside/Hardware/Connections/Connection.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Hardware/testing/LoopbackInstrument.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace KALTO;
using KALTO::Testing::LoopbackInstrument;
using KALTO::Testing::WaitForCondition;

TEST(InstrumentThreadsTest, LinesSentFromAWorkerApplyInOrderWhileTheInstrumentSendsRequests)
{
    LoopbackHub hub;
    LoopbackInstrument instrument(hub, String("threads"));
    Testing::FakeBattery* const battery = instrument.addBattery(String("Main"));
    Testing::RecordingMotor* const motor = instrument.addMotor(String("Winch"));
    std::vector<float> seen;
    QObject::connect(battery, &Device::onUpdated, [&]() { seen.push_back(battery->percent()); });
    std::thread worker(
        [&hub]()
        {
            // Lines cut at odd places, as a serial link would deliver them.
            std::string all;
            for (int i = 1; i <= 100; ++i)
                all += "battery Main percent=" + std::to_string(i / 100.0) + "\n";
            // Each line is 30 characters long, such as "battery Main percent=0.010000" plus its
            // newline, so pieces of 7 often straddle two lines and the receiver must join them
            // again.
            for (std::size_t at = 0; at < all.size(); at += 7)
                hub.send(String("threads"), String(all.substr(at, 7).c_str()));
        });
    for (int sent = 0; sent < 20; ++sent)
    {
        motor->rotate(Angle<double>(1.0));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(WaitForCondition([&] { return seen.size() >= 100; }));
    worker.join();
    // The wait accepts 100 or more updates; this exact check also catches a line applied twice.
    ASSERT_EQ(seen.size(), 100u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_FLOAT_EQ(seen[i], static_cast<float>((i + 1) / 100.0)) << i;
    String const out = hub.take(String("threads"));
    // Twenty requests of 9 characters each give 180.
    EXPECT_EQ(out.size(), 20u * std::string("rotate 1\n").size());
    EXPECT_EQ(instrument.deviceLog().messages().size(), 0u);
}
