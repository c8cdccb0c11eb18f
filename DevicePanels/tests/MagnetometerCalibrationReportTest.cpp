// The calibration report: the panel written as a PDF through whatever writer is registered for ".pdf".
#include "Base/Application/FileResource.h"
#include "Base/Files/File.h"
#include "DevicePanels/Orientation/MagnetometerCalibrationDialog.h"
#include "FormatHub/Factories/FactoryParameters.h"
#include "FormatHub/Factories/ModelFactory.h"
#include "FormatHub/tests/TestFactory.h"
#include "Outside/Design/Lookup/DesignObjectLookup.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Support/DevicePanelTestSupport.h"
#include "Support/RecordingOpener.h"

#include <QApplication>
#include <QResizeEvent>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>

using namespace KALTO;
using KALTO::Testing::PanelRig;

namespace
{
/// A panel on a sensor with a few samples, a recording opener, and the format registry emptied for the test.
class CalibrationReportFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_restorer = std::make_unique<FormatHubTest::DefaultFactoriesRestorer>();
        ModelFactory::DefaultFactory().clearFactories();
        File(ReportFile()).deleteFile();
        writer.write_formats.clear();
        writer.write_formats.add(FormatHubTest::Format("Recording PDF", ".pdf", false, true));
        writer.writes = 0;
        writer.on_write = [this](FactoryParameters& parameters)
        {
            std::lock_guard const guard(mutex);
            ids = parameters.ids;
            has_lookup = parameters.lookup != nullptr;
        };
        sensor = rig.instrument.addOrientationSensor(String("Gyro"));
        rig.feed("orientation Gyro magnetometer_enabled=1 magnetometer_state=3\n");
        sensor->setRecordingMagnetometerCalibration(true);
        rig.feed("orientation Gyro sample=1,1,1\norientation Gyro sample=-1,-1,-1\n");
        rig.sent();
        dialog.setSensor(sensor);
        dialog.resize(300, 200);
        dialog.show();
        dialog.installEventFilter(&sizes);
    }
    void TearDown() override
    {
        writer.on_write = nullptr;
        m_restorer.reset();
        File(ReportFile()).deleteFile();
    }
    static String ReportFile()
    {
        return FileResource::ProgramTempPath().getPath() + "Reports/Magnetometer Calibration.pdf";
    }
    static std::string Read(String const& path)
    {
        std::ifstream in(path.c_str());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    /// The registry keeps the factories it has seen: the writer lives as long as it.
    static inline FormatHubTest::TestFactory writer{"Recording PDF"};
    std::mutex mutex;
    Buffer<UUID> ids;
    bool has_lookup = false;
    /// The sizes the panel is given, in order.
    struct SizeRecorder : QObject
    {
        std::vector<QSize> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Resize)
                seen.push_back(static_cast<QResizeEvent*>(event)->size());
            return false;
        }
    } sizes;
    Testing::RecordingOpener opener;
    PanelRig rig;
    Testing::ScriptedOrientationSensor* sensor = nullptr;
    MagnetometerCalibrationDialog dialog{nullptr};

  private:
    std::unique_ptr<FormatHubTest::DefaultFactoriesRestorer> m_restorer;
};
} // namespace

TEST_F(CalibrationReportFixture, WithoutAPdfWriterTheUserIsToldAndNothingIsWritten)
{
    dialog.toPDF();
    ASSERT_TRUE(Testing::PanelPumpUntil([] { return PanelRig::openBox() != nullptr; }, 5000));
    std::vector<std::pair<QString, QString>> seen;
    EXPECT_EQ(PanelRig::closeBoxes(&seen), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, QString("No PDF Engine Detected"));
    EXPECT_EQ(seen[0].second, QString("No PDF Engine Detected."));
    EXPECT_FALSE(File(ReportFile()).exists());
    QTest::qWait(100);
    EXPECT_FALSE(opener.opened());
}

TEST_F(CalibrationReportFixture, TheWriterGetsThePanelAtItsReportSizeAndTheReportOpens)
{
    ModelFactory::DefaultFactory().addFactory(&writer);
    QSize const shown = dialog.size();
    dialog.toPDF();
    // Nothing happens before the half second has passed.
    EXPECT_EQ(writer.writes.load(), 0);
    ASSERT_TRUE(Testing::PanelPumpUntil([&] { return opener.opened(); }, 10000));
    EXPECT_EQ(writer.writes.load(), 1);
    EXPECT_EQ(opener.arguments(),
              QUrl::fromLocalFile(QString::fromUtf8(ReportFile().c_str())).toEncoded().toStdString() + "\n");
    EXPECT_EQ(Read(ReportFile()), "written");
    EXPECT_EQ(PanelRig::closeBoxes(), 0);
    {
        std::lock_guard const guard(mutex);
        // One page: the panel's own camera in a scene of its own.
        EXPECT_EQ(ids.size(), 1u);
        EXPECT_TRUE(has_lookup);
    }
    // The panel was laid out 800 pixels square for it (the size is given in the application font's points).
    QFont const font = QApplication::font();
    double const points = QTTools::PointSize(font);
    double const pixels = QTTools::PixelSize(font);
    auto const side = int(std::round(std::round(double(std::lround(800.0 / (pixels / points))) * pixels) / points));
    EXPECT_NEAR(side, 800, 1);
    EXPECT_NE(std::find(sizes.seen.begin(), sizes.seen.end(), QSize(side, side)), sizes.seen.end());
    // The panel is given back as it was shown.
    EXPECT_EQ(dialog.size(), shown);
    EXPECT_TRUE(dialog.isVisible());
}
