#pragma once
#include "Base/Colors/RGBColor.h"
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/UUID.h"
#include "DevicePanels/Power/SensorBarSet.h"
#include "Outside/Widgets/Buttons/Button.h"

namespace KALTO
{
class Battery;
class ProgressWidget;

/// The battery button of a device panel: coloured by the worst group state of its batteries, with a pop-up of one
/// bar per battery (charge, or voltage when the charge is unknown, or "N/A"; blue while charging) and a tooltip
/// listing them. Batteries are watched, not owned; every update of any of them redraws all bars. Bars fill columns
/// of the column count (2 by default). User-interface thread only.
class BatteryWidget : public Button
{
    Q_OBJECT

  public:
    explicit BatteryWidget(QWidget* parent = nullptr);
    ~BatteryWidget() override;

    /// A null battery is ignored; with update the bars are redrawn and laid out again.
    void addSensor(Battery* sensor, bool update);
    void removeSensor(Battery* sensor, bool update);
    void clearSensors(bool update);
    /// Watches this battery alone; null watches none.
    void setSensor(Battery* sensor);
    /// Watches these batteries; nothing happens when they are the ones watched, in any order.
    void setSensors(Buffer<Battery*> const& sensors);
    /// Bars per column; 0 counts as 1.
    void setColumnCount(unsigned count);
    void addLocalBatteries();

    [[nodiscard]] QWidget* popup() const { return m_set.popup; }
    /// The bar of a watched battery; null for another.
    [[nodiscard]] ProgressWidget* bar(Battery* sensor) const;

  protected:
    [[nodiscard]] RGBColor getColor(unsigned state);
    void updateLayout();

  protected slots:
    void updatedSlot();

  private:
    SensorBarSet<Battery> m_set;
};
} // namespace KALTO
