/*
 * Drives the battery and temperature buttons through a PanelRig: devices are added to its loopback
 * instrument, handed to a widget and fed text lines, and the effect is read back from each bar's
 * text, fill and colour and from the button's own colour and tool tip. Cell and BarCount look into
 * the pop-up, one at where a bar lies, the other at how many are left. Each test declares the rig
 * before its widgets, so the widgets are destroyed while the instrument they watch still stands.
 */
#include "Base/Colors/ColorOptions.h"
#include "DevicePanels/Power/BatteryWidget.h"
#include "DevicePanels/Power/TemperatureWidget.h"
#include "Outside/Hardware/testing/FakeDevices.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomProgressBar.h"
#include "Support/DevicePanelTestSupport.h"
#include "Support/TestConnectionPages.h"

#include <QGridLayout>
#include <QStyle>
#include <gtest/gtest.h>
#include <set>

using namespace KALTO;
using KALTO::Testing::BarText;
using KALTO::Testing::PanelRig;

namespace
{
// The colour is read from the palette's Highlight role in the active group, so no bar has to be
// painted or focused for the check.
QColor BarColor(ProgressWidget const* bar)
{
    return bar->palette().color(QPalette::Active, QPalette::Highlight);
}

// Converts the option's present value to a QColor, so that it can be compared with palette
// colours.
QColor Option(Resource<RGBColor>& option)
{
    return QTTools::convert(option.get());
}

/// Row and column of the bar in the pop-up's grid; (-1, -1) when it is not there.
std::pair<int, int> Cell(QWidget* popup, QWidget* bar)
{
    // The cast is unchecked: the pop-up must already have a grid as its layout.
    auto* const grid = static_cast<QGridLayout*>(popup->layout());
    int const index = grid->indexOf(bar);
    // indexOf gives -1 for a widget the layout doesn't hold, and getItemPosition needs a valid
    // index.
    if (index < 0)
        return {-1, -1};
    int row = 0;
    int column = 0;
    // The spans are only here because getItemPosition fills four values.
    int row_span = 0;
    int column_span = 0;
    grid->getItemPosition(index, &row, &column, &row_span, &column_span);
    return {row, column};
}
} // namespace

TEST(BatteryWidgetTest, BarsShowChargeVoltageOrNotAvailableAndTheButtonTheWorstGroup)
{
    PanelRig rig;
    BatteryWidget widget;
    EXPECT_FALSE(widget.isEnabled());
    EXPECT_EQ(widget.backgroundColor(), ColorOptions::warning_color.get());
    Testing::FakeBattery* const main = rig.instrument.addBattery(String("Main"));
    // The markup in this name serves the tool tip checks below, which expect it escaped.
    Testing::FakeBattery* const spare = rig.instrument.addBattery(String("<b>Spare</b>"));
    widget.setSensors(Buffer<Battery*>{main, spare});
    EXPECT_TRUE(widget.isEnabled());
    // Bars are square, with a side of twice the style's large icon size.
    int const side = 2 * widget.style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, nullptr);
    EXPECT_EQ(widget.bar(main)->size(), QSize(side, side));

    struct Case
    {
        // The line fed to the instrument, also used as the trace shown when a case fails.
        char const* line;
        char const* text;
        // The fill as a fraction from 0 to 1. A bar that shows a voltage or N/A in place of a
        // charge is expected to be full.
        double percent;
        char const* color; // "valid", "warning", "error", "blue"
    };
    // The cases share one battery and run in order. The third sets charging=1 and turns the bar
    // blue; the fourth sets charging=0 and expects the valid colour again.
    Case const cases[] = {
        {"battery Main percent=0.456 volts=11.2\n", "46%\nMain", 0.456, "valid"},
        {"battery Main state=5\n", "N/A\nMain", 1.0, "error"},
        {"battery Main percent=0.8 state=1 charging=1\n", "80%\nMain", 0.8, "blue"},
        {"battery Main percent=nan volts=12.3 state=1 charging=0\n", "12.3V\nMain", 1.0, "valid"},
        {"battery Main percent=nan volts=nan state=1\n", "N/A\nMain", 1.0, "valid"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.line);
        rig.feed(c.line);
        ProgressWidget* const bar = widget.bar(main);
        EXPECT_EQ(BarText(bar), QString(c.text));
        // The fill keeps the exact fraction although the text rounds it: 0.456 reads 46% but fills
        // 0.456 of the bar.
        EXPECT_NEAR(bar->progressBar()->percent(), c.percent, 1e-6);
        // The names are wrapped in std::string so that their contents are compared, not their
        // pointers. A name other than the three tested here means the warning colour.
        QColor const expected = std::string(c.color) == "blue"    ? QColor(0, 0, 255)
                                : std::string(c.color) == "valid" ? Option(ColorOptions::valid_color)
                                : std::string(c.color) == "error" ? Option(ColorOptions::error_color)
                                                                  : Option(ColorOptions::warning_color);
        EXPECT_EQ(BarColor(bar), expected);
    }
    // The button follows the highest group state, not the bars' own colours.
    rig.feed("battery Main percent=0.5 volts=12\nbattery <b>Spare</b> percent=0.08\n");
    // Spare at 8% is enough to turn the button to the error colour while Main stands at 50%.
    EXPECT_EQ(widget.backgroundColor(), ColorOptions::error_color.get());
    EXPECT_EQ(widget.palette().color(QPalette::Active, QPalette::Highlight), Option(ColorOptions::error_color));
    QString const tooltip = widget.toolTip();
    EXPECT_TRUE(tooltip.contains("<p><strong>Main</strong></p>50%")) << tooltip.toStdString();
    // The name must appear as literal text; unescaped, its tags would be taken as formatting by
    // the rich text tool tip.
    EXPECT_TRUE(tooltip.contains("&lt;b&gt;Spare&lt;/b&gt;")) << tooltip.toStdString();
    EXPECT_FALSE(tooltip.contains("<b>Spare")) << tooltip.toStdString();
    // The bar's own tool tip carries the voltage, which the bar leaves out of its text while the
    // charge is known.
    EXPECT_EQ(widget.bar(main)->toolTip(), QString("Voltage: 12V"));
    // A null sensor empties the widget, which returns to the disabled state and warning colour it
    // started with.
    widget.setSensor(nullptr);
    EXPECT_FALSE(widget.isEnabled());
    EXPECT_EQ(widget.backgroundColor(), ColorOptions::warning_color.get());
}

TEST(BatteryWidgetTest, EveryAddedBarHasItsOwnCellAndTheSameSetChangesNothing)
{
    PanelRig rig;
    BatteryWidget widget;
    std::vector<Battery*> batteries;
    for (char const* name : {"A", "B", "C", "D", "E"})
        batteries.push_back(rig.instrument.addBattery(String(name)));
    for (Battery* battery : batteries)
        widget.addSensor(battery, true);
    // Equal cells collapse in a set, so two bars sharing a cell would leave fewer than five
    // entries and fail the comparison.
    std::set<std::pair<int, int>> cells;
    for (Battery* battery : batteries)
        cells.insert(Cell(widget.popup(), widget.bar(battery)));
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}));

    // With 3 the cells go three rows down before the next column starts, so five bars take rows 0
    // to 2 of column 0 and rows 0 and 1 of column 1.
    widget.setColumnCount(3);
    cells.clear();
    for (Battery* battery : batteries)
        cells.insert(Cell(widget.popup(), widget.bar(battery)));
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}));

    // The bar's address is kept to show that passing the same batteries in reverse order keeps the
    // existing bar and doesn't build a new one.
    ProgressWidget* const first = widget.bar(batteries[0]);
    widget.setSensors(Buffer<Battery*>{batteries[4], batteries[3], batteries[2], batteries[1], batteries[0]});
    EXPECT_EQ(widget.bar(batteries[0]), first);
    // A count of zero is accepted and puts all bars in row 0.
    widget.setColumnCount(0);
    for (Battery* battery : batteries)
        EXPECT_EQ(Cell(widget.popup(), widget.bar(battery)).first, 0);
    widget.removeSensor(batteries[2], true);
    EXPECT_EQ(widget.bar(batteries[2]), nullptr);
}

TEST(BatteryWidgetTest, AClickShowsThePopupAndALostLinkTurnsEveryBarToNotAvailable)
{
    PanelRig rig;
    QWidget panel;
    // The panel is the parent and deletes the widget, so the test doesn't.
    auto* const widget = new BatteryWidget(&panel);
    panel.resize(200, 80);
    widget->resize(120, 60);
    panel.show();
    Testing::FakeBattery* const main = rig.instrument.addBattery(String("Main"));
    Testing::FakeBattery* const spare = rig.instrument.addBattery(String("Spare"));
    widget->setSensors(Buffer<Battery*>{main, spare});
    rig.feed("battery Main percent=0.72 volts=12.4\nbattery Spare percent=0.18 charging=1\n");
    QTest::mouseClick(widget, Qt::LeftButton);
    // The pop-up may need events before it is visible. The test stops here if it never shows,
    // since the screenshot and the second click rely on it.
    ASSERT_TRUE(Testing::PanelPumpUntil([&] { return widget->popup()->isVisible(); }));
    Testing::SaveScreenshot(*widget->popup(), "battery_popup.png");
    // No line is fed after this; closing the connection alone must reset both bars, though they
    // keep their names.
    rig.instrument.connection()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(BarText(widget->bar(main)), QString("N/A\nMain"));
    EXPECT_EQ(BarText(widget->bar(spare)), QString("N/A\nSpare"));
    QTest::mouseClick(widget, Qt::LeftButton);
    EXPECT_TRUE(Testing::PanelPumpUntil([&] { return !widget->popup()->isVisible(); }));
}

TEST(TemperatureWidgetTest, BarsReadTheTemperatureAndNameAndFillColumns)
{
    PanelRig rig;
    TemperatureWidget widget;
    EXPECT_FALSE(widget.isEnabled());
    // The three names cover a bar's caption: a name of its own is shown, while "TEMPERATURE" and
    // an empty name both become "Temp".
    Testing::FakeTemperatureSensor* const named = rig.instrument.addThermometer(String("Case"));
    Testing::FakeTemperatureSensor* const generic = rig.instrument.addThermometer(String("TEMPERATURE"));
    Testing::FakeTemperatureSensor* const unnamed = rig.instrument.addThermometer(String(""));
    widget.setSensors(Buffer<TemperatureSensor*>{named, generic, unnamed});
    // The unnamed sensor gets no reading, so its bar stays at N/A, full and in the warning colour.
    // 21.54 is shown with one decimal as 21.5, and -3 without any.
    rig.feed("thermometer Case celsius=21.54\nthermometer TEMPERATURE celsius=-3 state=4\n");
    EXPECT_EQ(BarText(widget.bar(named)), QString::fromUtf8("21.5°\nCase"));
    EXPECT_EQ(BarText(widget.bar(generic)), QString::fromUtf8("-3°\nTemp"));
    EXPECT_EQ(BarText(widget.bar(unnamed)), QString("N/A\nTemp"));
    EXPECT_DOUBLE_EQ(widget.bar(unnamed)->progressBar()->percent(), 1.0);
    EXPECT_EQ(BarColor(widget.bar(named)), Option(ColorOptions::valid_color));
    EXPECT_EQ(BarColor(widget.bar(generic)), Option(ColorOptions::error_color));
    EXPECT_EQ(BarColor(widget.bar(unnamed)), Option(ColorOptions::warning_color));
    EXPECT_EQ(widget.palette().color(QPalette::Active, QPalette::Highlight), Option(ColorOptions::error_color));
    EXPECT_EQ(widget.sensors().size(), 3u);

    std::vector<TemperatureSensor*> more{named, generic, unnamed};
    more.push_back(rig.instrument.addThermometer(String("Oil")));
    more.push_back(rig.instrument.addThermometer(String("Water")));
    // The count changes before the last two sensors are added, so both the bars already placed and
    // the new ones must follow it.
    widget.setColumnCount(3);
    for (std::size_t i = 3; i < more.size(); ++i)
        widget.addSensor(more[i], true);
    std::set<std::pair<int, int>> cells;
    for (TemperatureSensor* sensor : more)
        cells.insert(Cell(widget.popup(), widget.bar(sensor)));
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}));

    rig.instrument.connection()->close();
    QCoreApplication::processEvents();
    for (TemperatureSensor* sensor : more)
        EXPECT_TRUE(BarText(widget.bar(sensor)).startsWith("N/A\n"));
}

namespace
{
/// The bars the button's pop-up holds once deleted ones are gone.
int BarCount(QWidget* popup)
{
    // Widgets released with deleteLater stay children of the pop-up until this event is delivered,
    // and processEvents called from a test body doesn't deliver it. Without this line, bars
    // already let go would still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(popup->findChildren<ProgressWidget*>().size());
}
} // namespace

TEST(SensorButtonTest, ASensorDestroyedWhileWatchedIsLetGoWithItsBar)
{
    PanelRig rig;
    BatteryWidget batteries;
    TemperatureWidget thermometers;
    // Only Spare and Oil are kept by pointer; Main and Case are destroyed first, and their
    // pointers must not be used after that.
    Testing::FakeBattery* const spare = rig.instrument.addBattery(String("Spare"));
    Testing::FakeTemperatureSensor* const oil = rig.instrument.addThermometer(String("Oil"));
    batteries.setSensors(Buffer<Battery*>{rig.instrument.addBattery(String("Main")), spare});
    thermometers.setSensors(Buffer<TemperatureSensor*>{rig.instrument.addThermometer(String("Case")), oil});
    ASSERT_EQ(BarCount(batteries.popup()), 2);
    ASSERT_EQ(BarCount(thermometers.popup()), 2);

    // The instrument drops the devices without telling the buttons.
    rig.instrument.removeDevice(String("Main"));
    rig.instrument.removeDevice(String("Case"));
    EXPECT_EQ(BarCount(batteries.popup()), 1);
    EXPECT_EQ(BarCount(thermometers.popup()), 1);
    // The sensor list has to shrink along with the bars, so no pointer to the destroyed device
    // stays behind.
    EXPECT_EQ(thermometers.sensors().size(), 1u);
    EXPECT_FALSE(batteries.toolTip().contains("Main"));

    // Updates of the others redraw what is left.
    rig.feed("battery Spare percent=0.5\nthermometer Oil celsius=20\n");
    EXPECT_EQ(BarText(batteries.bar(spare)), QString("50%\nSpare"));
    EXPECT_EQ(BarText(thermometers.bar(oil)), QString::fromUtf8("20°\nOil"));
    EXPECT_TRUE(batteries.isEnabled());

    // The last one gone leaves the buttons empty and disabled; a removed sensor destroyed later is no concern.
    thermometers.removeSensor(oil, true);
    // Spare is destroyed while still watched, Oil after it was taken out, so the two buttons
    // become empty in different ways.
    rig.instrument.removeDevice(String("Spare"));
    rig.instrument.removeDevice(String("Oil"));
    EXPECT_EQ(BarCount(batteries.popup()), 0);
    EXPECT_EQ(BarCount(thermometers.popup()), 0);
    EXPECT_FALSE(batteries.isEnabled());
    EXPECT_FALSE(thermometers.isEnabled());
}
