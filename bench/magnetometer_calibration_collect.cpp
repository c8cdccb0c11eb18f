// 5 000 magnetometer samples sent through the loopback instrument into a shown calibration dialog while the sensor
// collects (each sample refreshes the dialog), against adding the same samples to a record with no dialog. The
// ratio of the two times is the figure to watch.
#include "DevicePanels/Orientation/MagnetometerCalibrationDialog.h"
#include "Outside/Hardware/Connections/LoopbackConnection.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Hardware/testing/LoopbackInstrument.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KALTO;

namespace
{
constexpr int SampleCount = 5000;

QApplication& CalibrationBenchApplication()
{
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals.
    static int argc = 1;
    static char name[] = "bench_magnetometer_calibration_collect";
    static char* argv[] = {name, nullptr};
    // Qt reads this variable when the application is constructed, so it has to be set first; the 1
    // replaces a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: the process ends with it, after every benchmark.
    static QApplication* const application = new QApplication(argc, argv);
    return *application;
}

/// Samples on a sphere around an offset, as a turned probe gives them.
std::vector<Vector<3, double>> const& CalibrationBenchSamples()
{
    static std::vector<Vector<3, double>> const samples = []
    {
        std::vector<Vector<3, double>> out;
        for (int i = 0; i < SampleCount; ++i)
        {
            double const a = i * 0.7;
            double const b = i * 0.13;
            // A unit sphere around (0.2, -0.1, 0.05): i = 0 gives (1.2, -0.1, 0.05).
            out.push_back(Vector<3, double>(
                {0.2 + std::cos(a) * std::cos(b), -0.1 + std::sin(a) * std::cos(b), 0.05 + std::sin(b)}));
        }
        return out;
    }();
    return samples;
}

// The samples as lines of text for the instrument, formatted once and reused by later iterations.
// std::to_string writes six decimals, so the first line ends in
// sample=1.200000,-0.100000,0.050000.
std::vector<std::string> const& CalibrationBenchLines()
{
    static std::vector<std::string> const lines = []
    {
        std::vector<std::string> out;
        for (Vector<3, double> const& s : CalibrationBenchSamples())
            out.push_back("orientation Probe sample=" + std::to_string(s[0]) + "," + std::to_string(s[1]) + "," +
                          std::to_string(s[2]) + "\n");
        return out;
    }();
    return lines;
}

void BM_CollectIntoShownDialog(benchmark::State& state)
{
    CalibrationBenchApplication();
    WidgetOptions::animation_scale.value.set(0.0);
    for (auto _ : state)
    {
        // A fresh hub, instrument, sensor and dialog per iteration keep the samples of one run out
        // of the next; building them is not timed.
        state.PauseTiming();
        LoopbackHub hub;
        Testing::LoopbackInstrument instrument(hub, String("bench"));
        Testing::ScriptedOrientationSensor* const sensor = instrument.addOrientationSensor(String("Probe"));
        instrument.receive(String("orientation Probe magnetometer_enabled=1 magnetometer_state=3\n"));
        // Declared last, so it is destroyed first, while the instrument behind its sensor still
        // exists.
        MagnetometerCalibrationDialog dialog(nullptr);
        dialog.setSensor(sensor);
        dialog.show();
        sensor->setRecordingMagnetometerCalibration(true);
        // Handles the events left from showing the dialog, so that they are not charged to the
        // samples.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (std::string const& line : CalibrationBenchLines())
            instrument.receive(String(line.c_str()));
        // Inside the timed part, so that refreshes the samples only queued are paid for too.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(sensor->magnetometerCalibration()->data().size());
    }
    // Lets the result be given in samples per second: 3 iterations count as 15 000 items.
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_CollectIntoShownDialog)->Unit(benchmark::kMillisecond);

void BM_CollectIntoRecordAlone(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Made anew in each iteration, so the record does not grow from one to the next.
        MagneticCalibrationData const record;
        for (Vector<3, double> const& sample : CalibrationBenchSamples())
            record.addSample(sample);
        benchmark::DoNotOptimize(record.data().size());
    }
    state.SetItemsProcessed(state.iterations() * SampleCount);
}
BENCHMARK(BM_CollectIntoRecordAlone)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
