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
              if (m_popup->isVisible())
                  QTTools::HideDialog(m_popup, PopupInfo(this));
              else
                  showPopupMenu(m_popup, true);
          },
          parent),
      m_popup(new QWidget(nullptr)), m_grid(new QGridLayout(m_popup))
{
    m_sensors.max_load_factor(0.5f);
    m_bars.max_load_factor(0.5f);
    setButtonState(ButtonState(5));
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The state colour is given through the palette alone, so the button fills its background from it.
    setAutoFillBackground(true);
    // Drawn empty at once: disabled, in the colour of no state.
    updatedSlot();
}

TemperatureWidget::~TemperatureWidget()
{
    for (auto const& [id, bar] : m_bars)
        if (bar->parent() == nullptr)
            delete bar;
    delete m_popup;
}

ProgressWidget* TemperatureWidget::bar(TemperatureSensor* sensor) const
{
    if (sensor == nullptr)
        return nullptr;
    auto const found = m_bars.find(sensor->uuid());
    return found == m_bars.end() ? nullptr : found->second;
}

void TemperatureWidget::addSensor(TemperatureSensor* sensor, bool update)
{
    if (sensor == nullptr)
        return;
    UUID const id = sensor->uuid();
    if (m_sensors.find(id) == m_sensors.end())
    {
        m_sensors.add(id, sensor);
        connect(sensor, &Device::onUpdated, this, &TemperatureWidget::updatedSlot);
        m_bars.add(id, MakeSensorBar());
    }
    if (update)
    {
        updatedSlot();
        updateLayout();
    }
}

void TemperatureWidget::removeSensor(TemperatureSensor* sensor, bool update)
{
    if (sensor != nullptr)
    {
        UUID const id = sensor->uuid();
        auto const found = m_sensors.find(id);
        if (found != m_sensors.end())
        {
            TemperatureSensor* const watched = found->second;
            m_sensors.erase(found);
            disconnect(watched, &Device::onUpdated, this, &TemperatureWidget::updatedSlot);
            auto const bar = m_bars.find(id);
            if (bar != m_bars.end())
            {
                m_grid->removeWidget(bar->second);
                bar->second->deleteLater();
                m_bars.erase(bar);
            }
        }
    }
    if (update)
    {
        updatedSlot();
        updateLayout();
    }
}

void TemperatureWidget::clearSensors(bool update)
{
    Dictionary<UUID, TemperatureSensor*> const copy = m_sensors;
    for (auto const& [id, sensor] : copy)
        removeSensor(sensor, false);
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
    if (m_sensors.size() == 1 && m_sensors.begin()->first == sensor->uuid())
        return;
    clearSensors(false);
    addSensor(sensor, true);
}

void TemperatureWidget::setSensors(Buffer<TemperatureSensor*> sensors)
{
    bool changed = sensors.size() != m_sensors.size();
    for (TemperatureSensor* const sensor : sensors)
        if (sensor != nullptr && m_sensors.find(sensor->uuid()) == m_sensors.end())
            changed = true;
    if (!changed)
        return;
    clearSensors(false);
    for (TemperatureSensor* const sensor : sensors)
        addSensor(sensor, false);
    updatedSlot();
    updateLayout();
}

void TemperatureWidget::setColumnCount(unsigned count)
{
    if (count == m_column_count)
        return;
    m_column_count = count;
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
    Buffer<QWidget*> bars;
    for (auto const& [id, sensor] : m_sensors)
        bars.add(m_bars.at(id));
    LayOutSensorBars(m_grid, bars, m_column_count);
}

void TemperatureWidget::updatedSlot()
{
    unsigned highest = 0;
    for (auto const& [id, sensor] : m_sensors)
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
        ProgressWidget* const bar = m_bars.at(id);
        bar->setPercent(1.0);
        bar->setPalette(BarPalette(this, color));
        bar->setFormat(StringStream<QString>::fromString(text));
    }
    QPalette const palette = ButtonPalette(this, getColor(highest));
    m_popup->setPalette(palette);
    setPalette(palette);
    setEnabled(!m_sensors.empty());
}
} // namespace KALTO
