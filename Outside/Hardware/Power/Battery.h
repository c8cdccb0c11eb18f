#pragma once
#include "Outside/Hardware/Devices/Device.h"

#include <cstdint>
#include <limits>

namespace KALTO
{
/// One reading of a battery's capacity; NaN where the battery cannot tell.
struct BatteryCapacityInfo
{
    /// Volts for capacity type 2.
    float volts = std::numeric_limits<float>::quiet_NaN();
};

/// A battery: its charge, voltage and charging flag, its own state and the state of its group.
class Battery : public Device
{
    Q_OBJECT

  public:
    /// The kind of capacityInfo that carries the voltage.
    static constexpr std::uint32_t voltage_capacity = 2;
    /// Own states.
    static constexpr unsigned state_valid = 1;
    static constexpr unsigned state_no_reading = 5;
    /// Group states: the alerts of the battery's group.
    static constexpr unsigned group_good = 1;
    static constexpr unsigned group_low = 2;
    static constexpr unsigned group_critical = 3;
    static constexpr unsigned group_shutdown = 4;

    Battery(Model const& model, InfoPipe* log, QObject* parent);
    ~Battery() override;

    /// The charge from 0 to 1; NaN when unknown.
    [[nodiscard]] virtual float percent() const = 0;
    /// The reading of that capacity type (volts for type 2); NaN fields when unknown.
    [[nodiscard]] virtual BatteryCapacityInfo capacityInfo(std::uint32_t type) const = 0;
    [[nodiscard]] virtual bool isCharging() const = 0;
    /// state_no_reading without a charge, else the group state.
    [[nodiscard]] virtual unsigned state() const;
    /// By the charge: below 5 % shutdown, below 10 % critical, below 20 % low, else good; 0 without a charge.
    [[nodiscard]] virtual unsigned groupState() const;
    /// The group state of a charge (see groupState).
    [[nodiscard]] static unsigned GroupStateOf(float percent);

  signals:
    /// The group state changed (true) or was told again (false).
    void batteryGroupStateChangedSignal(bool changed);
};
} // namespace KALTO
