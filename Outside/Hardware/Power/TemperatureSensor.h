#pragma once
#include "Outside/Hardware/Devices/Device.h"

namespace KALTO
{
/// A thermometer of an instrument.
class TemperatureSensor : public Device
{
    Q_OBJECT

  public:
    static constexpr unsigned state_no_reading = 0;
    static constexpr unsigned state_valid = 2;

    TemperatureSensor(Model const& model, InfoPipe* log, QObject* parent);
    ~TemperatureSensor() override;

    /// Degrees Celsius; NaN when unknown.
    [[nodiscard]] virtual double temperature() const = 0;
    /// state_no_reading without a temperature, else state_valid.
    [[nodiscard]] virtual unsigned state() const;
};
} // namespace KALTO
