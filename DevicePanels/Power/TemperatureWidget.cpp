/*
 * Shows each watched thermometer as a full bar with its reading and name, and colours the button
 * and pop-up by the highest state among them. The base class calls updatedSlot on every sensor
 * update and after changes to the set; it reads all sensors again and keeps nothing between calls.
 */
#include "DevicePanels/Power/TemperatureWidget.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Text/Translator.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitDefinitions.h"
#include "DevicePanels/Power/SensorBarGrid.h"
#include "Outside/Design/Objects/DesignObjectBase.h"
#include "Outside/Hardware/Power/TemperatureSensor.h"
#include "Outside/Widgets/Text/StringStreamQString.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"

#include <QGridLayout>
#include <cmath>

namespace KALTO
{
namespace
{
/// The sensor's own name; "Temp" for one that is not named or merely named "temperature".
String SensorName(TemperatureSensor const* sensor)
{
    TranslatedString name;
    sensor->getProperty(DesignObjectBase::name_cell, name);
    String const text = name.translation();
    // Compared in lower case, so "Temperature" also becomes "Temp", while "Temperature 2" goes on
    // to the display name.
    if (text.isEmpty() || text.toLower() == String("temperature"))
        return _t("Temp").translation();
    return sensor->displayName();
}
} // namespace

TemperatureWidget::TemperatureWidget(QWidget* parent) : SensorButton(_t("Temperature"), String("temperature"), parent)
{
    // The state colour is given through the palette alone, so the button fills its background from it.
    setAutoFillBackground(true);
    // Drawn empty at once: disabled, in the colour of no state.
    updatedSlot();
}

TemperatureWidget::~TemperatureWidget() = default;

// Only state 2 has the valid colour and only 4 the error colour; any other number, 0 included,
// gives the warning colour.
RGBColor TemperatureWidget::getColor(unsigned state)
{
    switch (state)
    {
    case 2:
        return ColorOptions::valid_color.get();
    case 4:
        return ColorOptions::error_color.get();
    default:
        return ColorOptions::warning_color.get();
    }
}

void TemperatureWidget::updatedSlot()
{
    unsigned highest = 0;
    for (auto const& [id, watched] : m_set.sensors)
    {
        TemperatureSensor const* const sensor = watched.data();
        if (sensor == nullptr)
            continue;
        double const t = sensor->temperature();
        // A missing reading arrives as NaN and is caught before the unit formats it.
        String text = std::isnan(t) ? String("N/A") : UnitDefinitions::Degrees()->toString(t, false, 0, 1, 0, true, 0);
        text += "\n";
        text += SensorName(sensor);
        unsigned const state = sensor->state();
        RGBColor const color = getColor(state);
        highest = std::max(highest, state);
        ProgressWidget* const bar = m_set.bars.at(id);
        // A temperature has no full scale to fill, so the bar is always full and its colour alone
        // carries the state.
        bar->setPercent(1.0);
        bar->setPalette(BarPalette(this, color));
        bar->setFormat(StringStream<QString>::fromString(text));
    }
    // States are compared as numbers: sensors in states 2 and 4 give 4, the error colour. With no
    // live sensor the value is still 0, the warning colour.
    QPalette const palette = ButtonPalette(this, getColor(highest));
    m_set.popup->setPalette(palette);
    setPalette(palette);
    setEnabled(!m_set.sensors.empty());
}
} // namespace KALTO
