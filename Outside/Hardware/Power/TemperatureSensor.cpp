/*
 * Derives a thermometer's state from its temperature alone: NaN gives state_no_reading, and any
 * other value gives state_valid.
 */
#include "Outside/Hardware/Power/TemperatureSensor.h"

#include <cmath>

namespace KALTO
{
TemperatureSensor::TemperatureSensor(Model const& model, InfoPipe* log, QObject* parent) : Device(model, log, parent) {}

TemperatureSensor::~TemperatureSensor() = default;

unsigned TemperatureSensor::state() const
{
    return std::isnan(temperature()) ? state_no_reading : state_valid;
}
} // namespace KALTO
