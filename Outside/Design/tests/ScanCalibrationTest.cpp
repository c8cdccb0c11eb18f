/*
 * Checks how calibrating a scan turns its points about the z axis, and how a scan keeps its
 * calibration data. The fixture builds a scan with four points, with or without a time for each,
 * and runs commands through the lookup so that its command manager can undo them. The tests
 * compare point positions and the stored angle offset after each step, then read back calibration
 * records, rings and scan modes.
 */
#include "Base/Text/TranslatedString.h"
#include "Outside/Database/Tables/ColumnTypes.h"
#include "Outside/Design/Commands/ManagedDesignCommand.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Design/Survey/Scan.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace KALTO;

namespace
{
constexpr TypeInfo ScanTestDouble3{24, 8, 3, true, false, true};

/// A scan of four points on the x axis (x = 1 ... 4), taken over 10 s, the i-th at 10 × i / 3 s.
struct ScanSite
{
    explicit ScanSite(bool timed)
    {
        lookup.addScene(scene, false);
        scan = Scan(scene.createChild());
        scan.setType(Scan::TypeName());
        scan.setScanDuration(TimeSpan(10.0));
        Geometry const geometry = scan.createChildGeometry();
        geometry.setGeometryType(GeometryType::POINTS);
        geometry.setVertexSize(4);
        TableColumn& positions = geometry.createVertexProperty(VertexProperty::POSITION, ScanTestDouble3);
        for (std::uint32_t v = 0; v < 4; ++v)
        {
            positions.set(v, 0u, double(v + 1));
            positions.set(v, 1u, 0.0);
            positions.set(v, 2u, 0.5);
        }
        // The time column is what lets a correction be spread over the scan; without it all points
        // turn by the full angle.
        if (timed)
        {
            TableColumn& times = geometry.createVertexProperty(String("scan_time"), ColumnTypes::Double);
            for (std::uint32_t v = 0; v < 4; ++v)
                times.set(v, 10.0 * v / 3.0);
        }
    }
    Vector<3, double> point(std::uint32_t v) const
    {
        Vector<3, double> p;
        for (std::uint32_t c = 0; c < 3; ++c)
            scan.getGeometry().column(VertexProperty::POSITION).get(v, c, p[c]);
        return p;
    }
    void run(DynamicPointer<DesignCommand> const& command)
    {
        // The command finds the scan by its id, so the id must be added before the command runs.
        command->target_ids.add(scan.uuid());
        lookup.runCommand(command);
    }
    DesignObjectLookup lookup;
    Scene scene{TranslatedString("site")};
    Scan scan;
};
} // namespace

TEST(ScanCalibrationTest, DriftTurnsEachPointByItsShareOfTheScanAndUndoRestoresIt)
{
    ScanSite site(true);
    std::vector<Vector<3, double>> before;
    for (std::uint32_t v = 0; v < 4; ++v)
        before.push_back(site.point(v));
    // An angle of 16384 is a quarter turn. With linear interpolation the points at 0, 1/3, 2/3 and
    // all of the duration turn by 0, 30, 60 and 90 degrees, so the last moves from (4, 0) to (0,
    // 4).
    site.run(ManagedDesignCommand::CalibrateScan(Angle<double>(16384.0), false, InterpolationValues::LINEAR));
    EXPECT_DOUBLE_EQ(site.scan.angleCalibrationOffset()[2].value(), 16384.0);
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(v);
        double const turn = std::numbers::pi / 2.0 * v / 3.0;
        Vector<3, double> const p = site.point(v);
        EXPECT_NEAR(p[0], (v + 1) * std::cos(turn), 1e-12);
        EXPECT_NEAR(p[1], (v + 1) * std::sin(turn), 1e-12);
        EXPECT_DOUBLE_EQ(p[2], 0.5);
    }
    // An absolute angle replaces the correction: back to 0 turns the points back.
    site.run(ManagedDesignCommand::CalibrateScan(Angle<double>(0.0), false, InterpolationValues::LINEAR));
    for (std::uint32_t v = 0; v < 4; ++v)
        EXPECT_NEAR(site.point(v)[0], before[v][0], 1e-12);
    // One undo for each of the two runs, the latest first.
    site.lookup.commandManager().undo();
    site.lookup.commandManager().undo();
    // Undo must give back the very same values, whereas turning back by a second command may leave
    // rounding errors.
    for (std::uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(site.point(v), before[v]); // exactly
    EXPECT_DOUBLE_EQ(site.scan.angleCalibrationOffset()[2].value(), 0.0);
}

TEST(ScanCalibrationTest, UntimedScansTurnWholeAndRecordsKeepTheirFields)
{
    ScanSite site(false);
    // Sets only the stored offset, an eighth of a turn; the points stay on the x axis.
    site.scan.setAngleCalibrationOffset(
        Vector<3, Angle<double>>(Angle<double>(0.0), Angle<double>(0.0), Angle<double>(8192.0)));
    // With true the angle is added to the stored offset, 8192 + 8192 = 16384, but the points turn
    // only by the added 45 degrees.
    site.run(ManagedDesignCommand::CalibrateScan(Angle<double>(8192.0), true, InterpolationValues::LINEAR));
    EXPECT_DOUBLE_EQ(site.scan.angleCalibrationOffset()[2].value(), 16384.0);
    EXPECT_NEAR(site.point(3)[0], 4.0 * std::cos(std::numbers::pi / 4.0), 1e-12);
    EXPECT_NEAR(site.point(0)[1], std::sin(std::numbers::pi / 4.0), 1e-12);

    Scan::ScanCalibration calibration = site.scan.getCalibration();
    // A scan that was given no record returns a default one.
    EXPECT_EQ(calibration, Scan::ScanCalibration());
    calibration.lens_offset = 0.012;
    calibration.laser_tilt = -3.5;
    site.scan.setCalibration(calibration, site.lookup.lockPtr());
    EXPECT_EQ(site.scan.getCalibration(), calibration);

    EXPECT_FALSE(site.scan.hasCalibrationRing(0));
    // The ring is a child model of the scan, and rings are counted from 0 in the queries below.
    Calibration const ring(site.scan.createChild());
    EXPECT_TRUE(ring.isOfType("calibration"));
    EXPECT_TRUE(site.scan.hasCalibrationRing(0));
    EXPECT_FALSE(site.scan.hasCalibrationRing(1));
    EXPECT_EQ(site.scan.calibrationRing(0).uuid(), ring.uuid());

    EXPECT_DOUBLE_EQ(site.scan.scanDuration().seconds(), 10.0);
    site.scan.setScanMode(ScanMode::PANORAMIC_SCAN);
    String text;
    StringStream<ScanMode>::toString(site.scan.scanMode(), text);
    EXPECT_EQ(text, String("panoramic"));
    // Starts from another mode, so the check fails if the text is not recognised. The capital
    // letter shows that reading accepts more than the lower-case form that is written.
    ScanMode mode = ScanMode::UNKNOWN_SCAN;
    StringStream<ScanMode>::fromString(String("Profile"), mode);
    EXPECT_EQ(mode, ScanMode::PROFILE_SCAN);
}
