#pragma once
#include "Base/Colors/RGBColor.h"
#include "DevicePanels/Power/SensorButton.h"

namespace KALTO
{
class Battery;

/// The battery button of a device panel: coloured by the worst group state of its batteries, with a pop-up of one
/// bar per battery (charge, or voltage when the charge is unknown, or "N/A"; blue while charging) and a tooltip
/// listing them. Batteries are watched, not owned; every update of any of them redraws all bars. Bars fill columns
/// of the column count (2 by default). User-interface thread only.
class BatteryWidget : public SensorButton<Battery>
{
    Q_OBJECT

  public:
    explicit BatteryWidget(QWidget* parent = nullptr);
    ~BatteryWidget() override;

    void addLocalBatteries();

  protected:
    [[nodiscard]] RGBColor getColor(unsigned state);

  protected slots:
    void updatedSlot() override;
};
} // namespace KALTO
