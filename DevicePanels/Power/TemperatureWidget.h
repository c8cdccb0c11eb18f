#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/UUID.h"
#include "DevicePanels/Power/SensorButton.h"

namespace KALTO
{
class TemperatureSensor;

/// The temperature button of a device panel: coloured by the highest state of its thermometers, with a pop-up of
/// one full bar per thermometer reading its temperature ("21.5°", or "N/A") and its name ("Temp" for one named
/// "temperature" or not named). Thermometers are watched, not owned; every update of any of them redraws all bars.
/// User-interface thread only.
class TemperatureWidget : public SensorButton<TemperatureSensor>
{
    Q_OBJECT

  public:
    explicit TemperatureWidget(QWidget* parent = nullptr);
    ~TemperatureWidget() override;

    [[nodiscard]] Dictionary<UUID, QPointer<TemperatureSensor>> const& sensors() const { return m_set.sensors; }

  protected:
    [[nodiscard]] RGBColor getColor(unsigned state);

  protected slots:
    void updatedSlot() override;
};
} // namespace KALTO
