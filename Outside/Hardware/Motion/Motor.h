#pragma once
#include "Base/Math/Angle.h"
#include "Outside/Hardware/Devices/Device.h"

namespace KALTO
{
/// A motor that turns by angles (65536 units to a full turn).
class Motor : public Device
{
    Q_OBJECT

  public:
    Motor(Model const& model, InfoPipe* log, QObject* parent);
    ~Motor() override;

    /// Turns by the angle (a negative angle turns back).
    virtual void rotate(Angle<double> const& angle) = 0;
};
} // namespace KALTO
