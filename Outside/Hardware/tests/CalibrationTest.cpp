/*
 * Checks the stored magnetic calibration record, the scripted calibrator and orientation sensor,
 * and the kept declination callback against worked numbers. Two helpers carry the magnetic tests:
 * one feeds points of a known ellipsoid, so that centre, scale and sphere radius can be foretold
 * by hand; the other recomputes the statistics from a record's samples and compares them exactly
 * with what the record reports. Several handles may refer to one record, so a change made through
 * one must show in the answers of another. File tests work in a scratch folder and end by reading
 * back what was written or by proving that a rejected file changed nothing.
 */
#include "Base/Application/FileResource.h"
#include "Base/Errors/FileException.h"
#include "Base/Files/File.h"
#include "Base/Settings/INIFactory.h"
#include "FileTestSupport.h"
#include "HardwareTestSupport.h"
#include "Outside/Design/Objects/Geometry.h"
#include "Outside/Hardware/Orientation/MagneticCalibrationData.h"
#include "Outside/Hardware/Orientation/MagneticDeclinationDialogFactory.h"
#include "Outside/Hardware/testing/FakeDevices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

using namespace KALTO;
using KALTO::Testing::ScratchFolder;

namespace
{
Vector<3, double> V(double x, double y, double z)
{
    Vector<3, double> v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

/// Samples on an ellipsoid around (10, -5, 2) with half-axes 2, 4 and 6: eight octant corners and more.
void FeedEllipsoid(MagneticCalibrationData const& record, unsigned count)
{
    // The low three bits of i choose the signs, so eight consecutive samples visit each octant
    // once and later ones repeat the same eight points. Sample 0 takes all three minus signs and
    // sample 5 (binary 101) is plus in x and z, minus in y.
    for (unsigned i = 0; i < count; ++i)
    {
        double const sx = (i & 1u) ? 1.0 : -1.0;
        double const sy = (i & 2u) ? 1.0 : -1.0;
        double const sz = (i & 4u) ? 1.0 : -1.0;
        // Three components of 1/sqrt(3) have length 1, so scaling them by the half-axes 2, 4 and 6
        // puts the point exactly on the ellipsoid. The range reached along x is therefore 10 ±
        // 2/sqrt(3), not 10 ± 2.
        double const f = 1.0 / std::sqrt(3.0);
        record.addSample(V(10 + sx * 2 * f, -5 + sy * 4 * f, 2 + sz * 6 * f));
    }
}

/// The statistics worked out afresh from the samples and the stored pair, one pass each.
struct FreshStatistics
{
    // These starting values are the expected answer for a record without samples: no mean, no
    // deviation, zero percent and not sufficient.
    double mean = std::numeric_limits<double>::quiet_NaN();
    double deviation = std::numeric_limits<double>::quiet_NaN();
    float percent = 0.0f;
    bool sufficient = false;

    explicit FreshStatistics(MagneticCalibrationData const& record)
    {
        Buffer<Vector<3, double>> const samples = record.data();
        if (samples.isEmpty())
            return;
        // The length is taken after the record's own correction, so this pass checks only the
        // statistics; the pair A and B is checked by worked numbers in the tests.
        auto length = [&](Vector<3, double> const& s)
        {
            Vector<3, double> const v = record.corrected(s);
            return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        };
        // The sum runs in sample order because floating-point addition depends on order: another
        // order could differ in the last bits and fail the exact comparison. One NaN length makes
        // both the mean and the deviation NaN.
        double sum = 0;
        for (Vector<3, double> const& s : samples)
            sum += length(s);
        mean = sum / static_cast<double>(samples.size());
        double squares = 0;
        for (Vector<3, double> const& s : samples)
        {
            double const d = length(s) - mean;
            squares += d * d;
        }
        deviation = std::sqrt(squares / static_cast<double>(samples.size()));
        Vector<3, double> const b = record.B();
        // The octant number has bit 1 for x, 2 for y and 4 for z, set when the component is at or
        // above the centre. With centre (10, -5, 2), the sample (11, -7, 5) gives 1 + 0 + 4 = 5. A
        // sample with a non-finite component marks no octant, yet still counts in the number of
        // samples.
        bool seen[8] = {};
        for (Vector<3, double> const& s : samples)
            if (std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]))
                seen[(s[0] >= b[0] ? 1 : 0) | (s[1] >= b[1] ? 2 : 0) | (s[2] >= b[2] ? 4 : 0)] = true;
        double const octants = static_cast<double>(std::count(std::begin(seen), std::end(seen), true));
        // Coverage times fill, with fill capped at 1: eight octants with 8 of 64 samples give 1.0
        // * 0.125. The casts keep the division from being done in integers, and narrowing to float
        // comes last so that the result can be compared exactly.
        percent = static_cast<float>(
            octants / 8.0 *
            std::min(1.0, static_cast<double>(samples.size()) / MagneticCalibrationData::sufficient_samples));
        // Both conditions are needed: many samples in half the octants are not sufficient, nor are
        // eight samples that cover all of them.
        sufficient = samples.size() >= MagneticCalibrationData::sufficient_samples && octants == 8;
    }
};

/// Bit for bit, NaN equal to NaN.
bool SameNumber(double a, double b)
{
    // The bit comparison tells 0.0 from -0.0, which == would not. NaNs may carry different bits,
    // hence the separate test for them.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

/// The record's statistics are exactly those of a fresh pass.
void ExpectFreshStatistics(MagneticCalibrationData const& record, std::string const& where)
{
    FreshStatistics const fresh(record);
    EXPECT_TRUE(SameNumber(record.meanVectorLength(), fresh.mean)) << where << ": " << record.meanVectorLength();
    EXPECT_TRUE(SameNumber(record.stdDev(), fresh.deviation)) << where << ": " << record.stdDev();
    EXPECT_EQ(record.calibrationPercent(), fresh.percent) << where;
    EXPECT_EQ(record.hasSufficientData(), fresh.sufficient) << where;
}

std::string ReadText(std::string const& path)
{
    // A file that cannot be opened gives an empty string and no error, so callers notice it only
    // through their checks of the content.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

// Starts from an unfitted record, whose A is the identity, and follows the fit as samples arrive.
// The expected values follow from the ellipsoid's half-axes, and a second, flat record shows
// coverage limiting the percentage.
TEST(MagneticCalibrationTest, CentreScaleStatisticsAndSufficiency)
{
    MagneticCalibrationData record;
    ASSERT_TRUE(record.isValid());
    EXPECT_TRUE(record.isOfType("magnetic_calibration"));
    EXPECT_EQ(record.A(), (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_TRUE(std::isnan(record.stdDev()));
    EXPECT_TRUE(std::isnan(record.meanVectorLength()));
    EXPECT_EQ(record.calibrationPercent(), 0.0f);
    EXPECT_FALSE(record.hasSufficientData());

    Time const before = record.getModifiedTime();
    FeedEllipsoid(record, 8);
    EXPECT_NE(record.getModifiedTime(), before);
    // The centre is the middle of the range on each axis: in x, (10 - 2/sqrt(3) + 10 + 2/sqrt(3))
    // / 2 = 10.
    Vector<3, double> const b = record.B();
    EXPECT_NEAR(b[0], 10, 1e-12);
    EXPECT_NEAR(b[1], -5, 1e-12);
    EXPECT_NEAR(b[2], 2, 1e-12);
    // Half-ranges 2, 4, 6 / sqrt(3) scaled to their mean 4 / sqrt(3).
    std::array<double, 9> const a = record.A();
    // Each diagonal entry is the mean half-range divided by that axis's own: 4/2 = 2 for x, 4/4 =
    // 1 for y and 4/6 for z. The factor 1/sqrt(3) cancels.
    EXPECT_NEAR(a[0], 2.0, 1e-12);
    EXPECT_NEAR(a[4], 1.0, 1e-12);
    EXPECT_NEAR(a[8], 4.0 / 6.0, 1e-12);
    EXPECT_EQ(a[1], 0.0);
    // Corrected, every sample lies on one sphere.
    EXPECT_NEAR(record.meanVectorLength(), 4.0, 1e-9);
    // Each corrected component is ±4/sqrt(3), for instance 2 * 2/sqrt(3) in x, so every length is
    // 4 and the spread is zero but for rounding.
    EXPECT_NEAR(record.stdDev(), 0.0, 1e-9);
    // All octants, 8 of 64 samples.
    EXPECT_FLOAT_EQ(record.calibrationPercent(), 0.125f);
    EXPECT_FALSE(record.hasSufficientData());
    // Another 56 samples are seven more rounds of the same eight points, so the count reaches 64
    // while the ranges stay as they were. Repeated samples are kept, not merged.
    FeedEllipsoid(record, 56);
    EXPECT_EQ(record.data().size(), 64u);
    EXPECT_TRUE(record.hasSufficientData());
    EXPECT_FLOAT_EQ(record.calibrationPercent(), 1.0f);
    // The samples are the points of its geometry.
    EXPECT_EQ(record.getGeometry().vertexCount(), 64u);

    // Samples in one plane cover the four octants above the centre only.
    MagneticCalibrationData flat;
    // The x values run over -1 to 1 and the y values over -2 to 2, but z stays 7, which is then
    // also the centre's z. Being at the centre counts as above it, so only octants 4 to 7 are
    // seen; 70 samples fill the quota, leaving 4/8 * 1 = 0.5.
    for (int i = 0; i < 70; ++i)
        flat.addSample(V(i % 3 - 1, i % 5 - 2, 7));
    EXPECT_FALSE(flat.hasSufficientData());
    EXPECT_FLOAT_EQ(flat.calibrationPercent(), 0.5f);
}

// Separates the pair in use from the applied one: resetting goes back to the applied pair,
// clearing goes back to a zero centre, and both drop the samples.
TEST(MagneticCalibrationTest, ApplyResetAndClearAndRecordsOfOtherTypes)
{
    MagneticCalibrationData record;
    FeedEllipsoid(record, 8);
    std::array<double, 9> const fitted = record.A();
    record.markApplied();
    // This point stretches the x range to about 8.85 to 30, moving the centre's x from 10 to about
    // 19.4, so the later reset has a real change to undo.
    record.addSample(V(30, 30, 30));
    EXPECT_NE(record.A(), fitted);
    record.resetToActive();
    EXPECT_TRUE(record.data().isEmpty());
    // Exact equality is right here, since the applied pair is put back as it was kept and there
    // are no samples left to fit.
    EXPECT_EQ(record.A(), fitted);
    EXPECT_NEAR(record.B()[0], 10, 1e-12);
    record.clearData();
    EXPECT_TRUE(record.data().isEmpty());
    EXPECT_EQ(record.B()[0], 0.0);
    // Clearing leaves the applied pair alone, so it can still be read afterwards.
    EXPECT_EQ(record.appliedA(), fitted);

    // Built on a model: the same record; on a model of another type: empty.
    MagneticCalibrationData const shared{Model(record)};
    EXPECT_TRUE(shared.isValid());
    EXPECT_EQ(shared.uuid(), record.uuid());
    MagneticCalibrationData const other{Model::Create("model")};
    // A handle on a model of another type, or on no model, is merely invalid; asking the former
    // for its data gives an empty buffer instead of an error.
    EXPECT_FALSE(other.isValid());
    EXPECT_TRUE(other.data().isEmpty());
    MagneticCalibrationData const none{Model()};
    EXPECT_FALSE(none.isValid());
}

TEST(MagneticCalibrationTest, FilesRoundTripExactlyAndDamagedFilesChangeNothing)
{
    ScratchFolder folder;
    MagneticCalibrationData record;
    FeedEllipsoid(record, 9);
    // Awkward numbers for a text format: 0.1 has no exact binary form, -1e-300 needs its exponent,
    // and the last has more digits than a double holds. They come back equal only if enough digits
    // are written.
    record.addSample(V(0.1, -1e-300, 123456789.123456789));
    File file(String((folder.path() + "probe.cal").c_str()));
    ASSERT_TRUE(record.writeToFile(file, false));
    std::string const written = ReadText(folder.path() + "probe.cal");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix, including the order of header and B line.
    EXPECT_EQ(written.rfind("KALTO Magnetic Calibration 1\nB ", 0), 0u);

    MagneticCalibrationData copy;
    copy.readFromFile(file, false);
    EXPECT_EQ(copy.A(), record.A());
    EXPECT_EQ(copy.B()[0], record.B()[0]);
    EXPECT_EQ(copy.B()[1], record.B()[1]);
    EXPECT_EQ(copy.B()[2], record.B()[2]);
    Buffer<Vector<3, double>> const original = record.data();
    Buffer<Vector<3, double>> const restored = copy.data();
    // An assertion rather than an expectation, because the loop below indexes the restored buffer
    // by the original's size.
    ASSERT_EQ(restored.size(), original.size());
    for (std::uint32_t i = 0; i < original.size(); ++i)
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_EQ(restored[i][c], original[i][c]) << i << " " << c;

    std::string const header = "KALTO Magnetic Calibration 1\n";
    // A valid pair that differs from the one the copy holds: a reader that stored it before
    // finding a bad sample would change A and fail the check below.
    std::string const pair = "B 1 2 3\nA 1 0 0 0 1 0 0 0 1\n";
    struct Case
    {
        char const* what;
        std::string text;
    };
    // Each text departs from the format in one way, so a failure points to one rule. The count
    // must match the sample lines in both directions, and NaN is refused although the number
    // reader might know it.
    Case const cases[] = {
        {"empty", ""},
        {"bad header", "KALTO Magnetic Calibration 2\n" + pair + "N 0\n"},
        {"count past the end", header + pair + "N 3\n1 2 3\n4 5 6\n"},
        {"count short of the lines", header + pair + "N 1\n1 2 3\n4 5 6\n"},
        {"negative count", header + pair + "N -1\n"},
        {"non-number sample", header + pair + "N 1\n1 two 3\n"},
        {"NaN sample", header + pair + "N 1\n1 NaN 3\n"},
        {"sample with four numbers", header + pair + "N 1\n1 2 3 4\n"},
        {"short A", header + "B 1 2 3\nA 1 0 0\nN 0\n"},
        {"missing B", header + "A 1 0 0 0 1 0 0 0 1\nN 0\n"},
        {"trailing text", header + "B 1 2 3x\nA 1 0 0 0 1 0 0 0 1\nN 0\n"},
    };
    Buffer<Vector<3, double>> const kept = copy.data();
    std::array<double, 9> const kept_a = copy.A();
    for (Case const& c : cases)
    {
        std::string const path = folder.path() + "damaged.cal";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the file is read. Truncating lets all cases share one path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        File damaged(String(path.c_str()));
        EXPECT_THROW(copy.readFromFile(damaged, false), FileException) << c.what;
        EXPECT_EQ(copy.data().size(), kept.size()) << c.what;
        EXPECT_EQ(copy.A(), kept_a) << c.what;
    }
    // Caught by hand because the message itself is examined: it must name the file and the faulty
    // line.
    try
    {
        std::ofstream(folder.path() + "named.cal", std::ios::trunc) << header << pair << "N 1\n1 x 3\n";
        File named(String((folder.path() + "named.cal").c_str()));
        copy.readFromFile(named, false);
        ADD_FAILURE() << "no exception";
    }
    catch (FileException const& error)
    {
        std::string const text = Testing::Std(error.message().translation());
        EXPECT_NE(text.find("line 5"), std::string::npos) << text;
        EXPECT_NE(text.find("named.cal"), std::string::npos) << text;
    }
    // A file that cannot be written leaves no file and says so.
    File unwritable(String((folder.path() + "probe.cal/inside.cal").c_str()));
    // The parent in this path is the regular file written above, so nothing can be created beneath
    // it. Writing reports this by returning false, whereas reading a damaged file throws.
    EXPECT_FALSE(record.writeToFile(unwritable, false));
}

// Guards against stale statistics: after each kind of change, a handle that did not make the
// change must answer as a fresh pass does.
TEST(MagneticCalibrationTest, KeptStatisticsAreThoseOfAFreshPassWhicheverHandleChangedTheRecord)
{
    ScratchFolder folder;
    MagneticCalibrationData record;
    MagneticCalibrationData const copy = record;
    // Another handle of the same record, with statistics of its own.
    MagneticCalibrationData const other{Model(record)};
    // Asking while the record is empty gives this handle an early answer, which must not survive
    // the samples added through the first one.
    ExpectFreshStatistics(other, "empty");
    // A spiral that keeps widening the box now and then, with samples lacking a component among them.
    for (int i = 0; i < 150; ++i)
    {
        // The radius grows from 1.0 to 1.298 over the loop, so the extremes keep moving. The z
        // component is missing at i = 5, 42, 79 and 116; those samples count in the total but in
        // no octant.
        double const r = 1.0 + 0.002 * i;
        double const z = i % 37 == 5 ? std::numeric_limits<double>::quiet_NaN() : 0.3 + r * std::sin(i * 0.13);
        record.addSample(V(0.2 + r * std::cos(i * 0.7), -0.1 + r * std::sin(i * 0.7), z));
        std::string const where = "sample " + std::to_string(i);
        ExpectFreshStatistics(record, where);
        // Asked only every seventh time, the other handle has seven new samples to catch up with,
        // while the first is asked after each one.
        if (i % 7 == 0)
            ExpectFreshStatistics(other, where + " (other handle)");
    }
    // This handle was copied before any sample and is asked here for the first time, with 150
    // samples already present.
    ExpectFreshStatistics(copy, "copy");
    ExpectFreshStatistics(other, "other handle");

    // Changes through the other handle reach the first: samples added, a file read with as many samples as the
    // record holds, and the samples dropped.
    other.addSample(V(5, 5, 5));
    ExpectFreshStatistics(record, "added through the other handle");
    File file(String((folder.path() + "same_count.cal").c_str()));
    {
        MagneticCalibrationData written;
        // The count is 150 from the spiral plus the one added through the other handle. With equal
        // counts, the number of samples alone cannot reveal that the content was replaced.
        for (int i = 0; i < 151; ++i)
            written.addSample(V(i % 2 ? 3.0 : -3.0, i % 3 ? 1.0 : -2.0, i % 5 ? 0.5 : -0.5));
        ASSERT_TRUE(written.writeToFile(file, false));
    }
    ASSERT_EQ(record.data().size(), 151u);
    double const before = record.meanVectorLength();
    other.readFromFile(file, false);
    ExpectFreshStatistics(record, "file read through the other handle");
    // Confirms that the file changed the mean, so that the comparison above could not have passed
    // on the old value.
    EXPECT_FALSE(SameNumber(record.meanVectorLength(), before));
    record.addSample(V(0, 0, 0));
    ExpectFreshStatistics(other, "added after the file");
    other.resetToActive();
    ExpectFreshStatistics(record, "reset through the other handle");
    // Nothing was marked as applied in this test, but the reset still drops the samples, and
    // without samples there is no deviation.
    EXPECT_TRUE(std::isnan(record.stdDev()));
    record.addSample(V(1, 2, 3));
    other.clearData();
    ExpectFreshStatistics(record, "cleared through the other handle");
    EXPECT_EQ(record.calibrationPercent(), 0.0f);
}

// Follows a cancelled run and then a finished one: the bias stays NaN until a run finishes, and is
// then carried through a settings file into a second calibrator.
TEST(IMUCalibratorTest, RunsTheirBiasAndTheSettingsFile)
{
    Testing::ScriptedIMUCalibrator calibrator;
    EXPECT_FALSE(calibrator.isActive());
    EXPECT_TRUE(std::isnan(calibrator.gyroBias()[0]));
    calibrator.startCalibration();
    EXPECT_TRUE(calibrator.isActive());
    EXPECT_EQ(calibrator.calibrationProgress(), 0.0f);
    calibrator.report(0.5f, TranslatedString("Hold still"), String("imu"));
    EXPECT_EQ(calibrator.calibrationProgress(), 0.5f);
    EXPECT_EQ(calibrator.calibrationMessage().translation(), String("Hold still"));
    EXPECT_EQ(calibrator.calibrationIconId(), String("imu"));
    calibrator.cancelCalibration();
    EXPECT_FALSE(calibrator.isActive());
    EXPECT_TRUE(std::isnan(calibrator.gyroBias()[1]));
    calibrator.startCalibration();
    Vertex<3, double> bias;
    bias[0] = 0.25;
    bias[1] = -0.5;
    // Unlike 0.25 and -0.5, this value has no exact binary form, so the equality after reading
    // requires the file to hold enough digits.
    bias[2] = 1e-7;
    calibrator.finish(bias);
    EXPECT_FALSE(calibrator.isActive());
    EXPECT_EQ(calibrator.calibrationProgress(), 1.0f);
    // The cancelled run counts as a start too, hence two starts and one cancel.
    EXPECT_EQ(calibrator.starts, 2u);
    EXPECT_EQ(calibrator.cancels, 1u);

    ScratchFolder folder;
    File file(String((folder.path() + "bias.ini").c_str()));
    ASSERT_TRUE(calibrator.saveINIOptions(file, false));
    std::string const text = ReadText(folder.path() + "bias.ini");
    EXPECT_NE(text.find("gyro_bias_x"), std::string::npos) << text;
    EXPECT_NE(text.find("gyro_bias_z"), std::string::npos) << text;
    Testing::ScriptedIMUCalibrator reader;
    ASSERT_TRUE(reader.readINIOptions(file));
    EXPECT_EQ(reader.gyroBias()[0], 0.25);
    EXPECT_EQ(reader.gyroBias()[1], -0.5);
    EXPECT_EQ(reader.gyroBias()[2], 1e-7);

    // The default file: imu_calibration.ini in the user settings folder.
    EXPECT_EQ(calibrator.defaultINIFile().getPath(4 | 8), String("imu_calibration.ini"));
    EXPECT_EQ(calibrator.defaultINIFile().getParentDirectory().getPath(), FileResource::PathToUserSettings().getPath());
    // The folder is created first because the save without a file argument goes to the default
    // file inside it.
    FileResource::PathToUserSettings().create();
    EXPECT_TRUE(calibrator.saveINIOptions(false));
    EXPECT_TRUE(calibrator.defaultINIFile().exists());
}

TEST(OrientationSensorTest, TheScriptedSensorRecordsRequestsAndCollectsOnlyWhileRecording)
{
    Testing::ScriptedOrientationSensor sensor;
    // Requests go through the base class, as from code that knows no scripted sensor, while
    // samples and results are fed through the scripted type.
    OrientationSensor& probe = sensor;
    int calibration_updates = 0;
    QObject::connect(&sensor, &OrientationSensor::magnetometerCalibrationUpdatedSignal,
                     [&calibration_updates]() { ++calibration_updates; });
    EXPECT_FALSE(probe.alignmentTime().isValid());
    EXPECT_EQ(probe.alignmentObjectId(), UUID());
    // Recording is still off, so this sample is dropped; of the two identical samples fed, only
    // the later one is counted below.
    sensor.feedMagnetometerSample(V(1, 2, 3));
    EXPECT_TRUE(probe.magnetometerCalibration()->data().isEmpty());
    probe.setRecordingMagnetometerCalibration(true);
    sensor.feedMagnetometerSample(V(1, 2, 3));
    probe.setRecordingMagnetometerCalibration(false);
    probe.setGyroEnabled(true, false);
    probe.setRoddedHeading(true, 0.0, NAN);
    probe.setFixedHeading(false, 12.5);
    probe.setManualHeading(true);
    probe.setMagnetometerEnabled(false);
    probe.startGyroAlignment();
    probe.applyMagnetometerCalibration();
    EXPECT_EQ(probe.magnetometerCalibration()->data().size(), 1u);
    EXPECT_EQ(calibration_updates, 2);
    // The list fixes order and spelling: flags as 1 or 0, a missing number as NaN. Fed samples are
    // not requests and do not appear in it.
    EXPECT_EQ(sensor.calls, (std::vector<std::string>{"setRecordingMagnetometerCalibration(1)",
                                                      "setRecordingMagnetometerCalibration(0)", "setGyroEnabled(1,0)",
                                                      "setRoddedHeading(1,0,NaN)", "setFixedHeading(0,12.5)",
                                                      "setManualHeading(1)", "setMagnetometerEnabled(0)",
                                                      "startGyroAlignment()", "applyMagnetometerCalibration()"}));
    sensor.setAlignmentPercent(0.75f);
    EXPECT_EQ(probe.calibrationPercent(), 0.75f);
    // Without a calibration the sensor returns a null pointer, so callers must test it before use.
    sensor.has_calibration = false;
    EXPECT_EQ(probe.magnetometerCalibration(), nullptr);
}

TEST(MagneticDeclinationTest, TheKeptFunctionRunsOnRequestFromAnyThread)
{
    // A request with no function set does nothing.
    MagneticDeclinationDialogFactory::OnRequestMagneticDeclination();
    // Atomic because the function runs once on the other thread and once on this one; the join
    // orders the two calls before the count is read.
    std::atomic<int> calls{0};
    MagneticDeclinationDialogFactory::SetMagneticDeclination([&calls]() { ++calls; });
    std::thread other([]() { MagneticDeclinationDialogFactory::OnRequestMagneticDeclination(); });
    other.join();
    MagneticDeclinationDialogFactory::OnRequestMagneticDeclination();
    EXPECT_EQ(calls.load(), 2);
    // The kept function refers to a local counter, so it is replaced by an empty one before the
    // counter goes out of scope. The next request must then leave the count at 2.
    MagneticDeclinationDialogFactory::SetMagneticDeclination({});
    MagneticDeclinationDialogFactory::OnRequestMagneticDeclination();
    EXPECT_EQ(calls.load(), 2);
}
