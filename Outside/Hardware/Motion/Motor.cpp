/*
 * Passes a motor's model, log and parent on to Device.
 */
#include "Outside/Hardware/Motion/Motor.h"

namespace KALTO
{
Motor::Motor(Model const& model, InfoPipe* log, QObject* parent) : Device(model, log, parent) {}

Motor::~Motor() = default;
} // namespace KALTO
