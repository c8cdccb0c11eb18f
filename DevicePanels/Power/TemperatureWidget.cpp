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
    if (text.isEmpty() || text.toLower() == String("temperature"))
        return _t("Temp").translation();
    return sensor->displayName();
}
} // namespace

TemperatureWidget::TemperatureWidget(QWidget* parent)
    : Button(
          _t("Temperature"), String("temperature"),
          [this](Button*)
          {
              if (m_set.popup->isVisible())
                  QTTools::HideDialog(m_set.popup, PopupInfo(this));
              else
                  showPopupMenu(m_set.popup, true);
          },
          parent),
      m_set(
          [this](TemperatureSensor* sensor, bool watch)
          {
              if (watch)
                  connect(sensor, &Device::onUpdated, this, &TemperatureWidget::updatedSlot);
              else
                  disconnect(sensor, &Device::onUpdated, this, &TemperatureWidget::updatedSlot);
          })
{
    setButtonState(ButtonState(5));
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The state colour is given through the palette alone, so the button fills its background from it.
    setAutoFillBackground(true);
    // Drawn empty at once: disabled, in the colour of no state.
    updatedSlot();
}

TemperatureWidget::~TemperatureWidget() = default;

ProgressWidget* TemperatureWidget::bar(TemperatureSensor* sensor) const
{
    return m_set.bar(sensor);
}

void TemperatureWidget::addSensor(TemperatureSensor* sensor, bool update)
{
    if (sensor == nullptr)
        return;
    m_set.add(sensor);
    if (update)
    {
        updatedSlot();
        updateLayout();
    }
}

void TemperatureWidget::removeSensor(TemperatureSensor* sensor, bool update)
{
    if (sensor != nullptr)
        m_set.remove(sensor);
    if (update)
    {
        updatedSlot();
        updateLayout();
    }
}

void TemperatureWidget::clearSensors(bool update)
{
    m_set.clear();
    if (update)
    {
        updatedSlot();
        updateLayout();
    }
}

void TemperatureWidget::setSensor(TemperatureSensor* sensor)
{
    if (sensor == nullptr)
    {
        clearSensors(true);
        return;
    }
    if (m_set.isOnly(sensor))
        return;
    clearSensors(false);
    addSensor(sensor, true);
}

void TemperatureWidget::setSensors(Buffer<TemperatureSensor*> sensors)
{
    if (!m_set.differs(sensors))
        return;
    clearSensors(false);
    for (TemperatureSensor* const sensor : sensors)
        addSensor(sensor, false);
    updatedSlot();
    updateLayout();
}

void TemperatureWidget::setColumnCount(unsigned count)
{
    if (count == m_set.column_count)
        return;
    m_set.column_count = count;
    updateLayout();
}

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

void TemperatureWidget::updateLayout()
{
    m_set.layOut();
}

void TemperatureWidget::updatedSlot()
{
    unsigned highest = 0;
    for (auto const& [id, sensor] : m_set.sensors)
    {
        if (sensor == nullptr)
            continue;
        double const t = sensor->temperature();
        String text = std::isnan(t) ? String("N/A") : UnitDefinitions::Degrees()->toString(t, false, 0, 1, 0, true, 0);
        text += "\n";
        text += SensorName(sensor);
        unsigned const state = sensor->state();
        RGBColor const color = getColor(state);
        highest = std::max(highest, state);
        ProgressWidget* const bar = m_set.bars.at(id);
        bar->setPercent(1.0);
        bar->setPalette(BarPalette(this, color));
        bar->setFormat(StringStream<QString>::fromString(text));
    }
    QPalette const palette = ButtonPalette(this, getColor(highest));
    m_set.popup->setPalette(palette);
    setPalette(palette);
    setEnabled(!m_set.sensors.empty());
}
} // namespace KALTO
