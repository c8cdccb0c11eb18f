#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/UUID.h"
#include "DevicePanels/Power/SensorBarSet.h"
#include "Outside/Widgets/Buttons/Button.h"

namespace KALTO
{
class ProgressWidget;
class TemperatureSensor;

/// The temperature button of a device panel: coloured by the highest state of its thermometers, with a pop-up of
/// one full bar per thermometer reading its temperature ("21.5°", or "N/A") and its name ("Temp" for one named
/// "temperature" or not named). Thermometers are watched, not owned; every update of any of them redraws all bars.
/// User-interface thread only.
class TemperatureWidget : public Button
{
    Q_OBJECT

  public:
    explicit TemperatureWidget(QWidget* parent = nullptr);
    ~TemperatureWidget() override;

    void addSensor(TemperatureSensor* sensor, bool update);
    void removeSensor(TemperatureSensor* sensor, bool update);
    void clearSensors(bool update);
    void setSensor(TemperatureSensor* sensor);
    void setSensors(Buffer<TemperatureSensor*> sensors);
    /// Bars per column; 0 counts as 1.
    void setColumnCount(unsigned count);
    [[nodiscard]] Dictionary<UUID, TemperatureSensor*> const& sensors() const { return m_set.sensors; }

    [[nodiscard]] QWidget* popup() const { return m_set.popup; }
    [[nodiscard]] ProgressWidget* bar(TemperatureSensor* sensor) const;

  protected:
    [[nodiscard]] RGBColor getColor(unsigned state);
    void updateLayout();

  protected slots:
    void updatedSlot();

  private:
    SensorBarSet<TemperatureSensor> m_set;
};
} // namespace KALTO
