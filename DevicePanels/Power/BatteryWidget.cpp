/*
 * Turns the readings of the watched batteries into one coloured bar each, a tooltip that lists
 * them and the colour of the button itself. The base class watches the batteries and calls
 * updatedSlot, which works everything out again from m_set and keeps nothing from the call before.
 * A bar takes its colour from its battery's own state, the button and the pop-up from the highest
 * group state. Bars are made and placed by the base class, so updatedSlot relies on a bar being
 * there for every battery still alive.
 */
#include "DevicePanels/Power/BatteryWidget.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "DevicePanels/Power/SensorBarGrid.h"
#include "Outside/Hardware/Power/Battery.h"
#include "Outside/Hardware/Power/LocalBattery.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"

#include <QGridLayout>
#include <cmath>

namespace KALTO
{
namespace
{
String Number(double value, unsigned decimals)
{
    String text;
    text.append(value);
    text.formatNumberString(false, 0, decimals, 0, '.', ',');
    return text;
}

/// Device names go into the tooltip's markup as text.
String Escaped(String const& text)
{
    // The detour through QString is for toHtmlEscaped, which replaces angle brackets, ampersands
    // and double quotes, so a name cannot open or close a tag in the tooltip.
    String escaped;
    StringStream<QString>::toString(StringStream<QString>::fromString(text).toHtmlEscaped(), escaped);
    return escaped;
}
} // namespace

BatteryWidget::BatteryWidget(QWidget* parent) : SensorButton(_t("Battery"), String("battery"), parent)
{
    // Drawn empty at once: disabled, in the colour of no state.
    updatedSlot();
}

BatteryWidget::~BatteryWidget() = default;

void BatteryWidget::addLocalBatteries()
{
    for (Battery* const battery : LocalBattery::GetLocalBatteries())
        addSensor(battery, true);
}

// State 1 has the valid colour and 3, 4 and 5 the error colour; any other number, 0 and 2 among
// them, falls to the warning colour.
RGBColor BatteryWidget::getColor(unsigned state)
{
    switch (state)
    {
    case 1:
        return ColorOptions::valid_color.get();
    case 3:
    case 4:
    case 5:
        return ColorOptions::error_color.get();
    default:
        return ColorOptions::warning_color.get();
    }
}

void BatteryWidget::updatedSlot()
{
    String tooltip;
    unsigned highest = 0;
    for (auto const& [id, watched] : m_set.sensors)
    {
        Battery const* const battery = watched.data();
        if (battery == nullptr)
            continue;
        float const p = battery->percent();
        float const v = battery->capacityInfo(Battery::voltage_capacity).volts;
        unsigned const s = battery->state();
        String const name = battery->displayName();
        if (!tooltip.isEmpty())
            tooltip += "\n";
        tooltip += "<p><strong>";
        tooltip += Escaped(name);
        tooltip += "</strong></p>";

        String text;
        // Stays 1.0 unless a charge is known, so a bar reading "N/A" or only a voltage is drawn
        // full.
        double value = 1.0;
        TranslatedString bar_tooltip;
        if (s == Battery::state_no_reading || (std::isnan(p) && std::isnan(v)))
            text = String("N/A");
        else if (!std::isnan(p))
        {
            // The charge is a fraction: 0.42 gives the text "42%" and fills the bar to 0.42.
            text = Number(static_cast<double>(p * 100.0f), 0) + "%";
            tooltip += text;
            value = p;
            if (!std::isnan(v))
            {
                bar_tooltip = _td("battery_widget_tooltip", "Voltage: [voltage]V");
                bar_tooltip.replace(String("[voltage]"), Number(static_cast<double>(v), 2));
                String written;
                StringStream<TranslatedString>::toString(bar_tooltip, written);
                tooltip += " ";
                tooltip += written;
            }
        }
        else
        {
            text = Number(static_cast<double>(v), 2) + "V";
            tooltip += text;
        }
        // The name joins the text only after the tooltip took its copy, because the tooltip
        // already has the name as its heading.
        text += "\n";
        text += name;

        // Charging replaces the state colour on this bar alone; the battery's group state still
        // counts for the button.
        RGBColor const color = battery->isCharging() ? RGBColor(0, 0, 255) : getColor(s);
        highest = std::max(highest, battery->groupState());

        ProgressWidget* const bar = m_set.bars.at(id);
        bar->setPercent(value);
        QString const format = StringStream<QString>::fromString(text);
        bar->setFormat(format);
        bar->setPalette(BarPalette(this, color));
        bar->setFormat(format);
        bar->setToolTip(StringStream<QString>::fromString(bar_tooltip.translation()));
    }
    // Without a live battery the highest state is still 0, which gives the warning colour.
    RGBColor const color = getColor(highest);
    setBackgroundColor(color, true);
    QPalette const palette = ButtonPalette(this, color);
    m_set.popup->setPalette(palette);
    setPalette(palette);
    setToolTip(TranslatedString(tooltip));
    setEnabled(!m_set.sensors.empty());
}
} // namespace KALTO
