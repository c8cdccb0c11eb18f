/*
 * Passes the model, log and parent to Device and defines the destructor.
 */
#include "Outside/Hardware/Orientation/OrientationSensor.h"

namespace KALTO
{
OrientationSensor::OrientationSensor(Model const& model, InfoPipe* log, QObject* parent) : Device(model, log, parent) {}

OrientationSensor::~OrientationSensor() = default;
} // namespace KALTO
