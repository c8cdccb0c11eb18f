#pragma once
#include "Base/Math/Vertex.h"
#include "Base/Settings/INIInterface.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Outside/Hardware/Devices/Device.h"

namespace KALTO
{
/// The calibration of an inertial unit's gyro: a run that a device drives (progress, message and icon) and the
/// gyro bias it finds, kept in an INI file ("gyro_bias_x", "gyro_bias_y", "gyro_bias_z"; by default
/// "imu_calibration.ini" in the user settings folder). Used on the device's thread.
class IMUCalibrator : public Device, public INIInterface
{
    Q_OBJECT

  public:
    IMUCalibrator(Model const& model, InfoPipe* log, QObject* parent);
    ~IMUCalibrator() override;

    [[nodiscard]] bool isActive() const { return m_active; }
    /// Active, progress 0, no bias yet. A device starts its run on top.
    virtual void startCalibration();
    /// Idle, no bias. A device stops its run on top.
    virtual void cancelCalibration();
    /// NaN components when there is none.
    [[nodiscard]] Vertex<3, double> gyroBias() const { return m_bias; }
    /// 0 to 1.
    [[nodiscard]] float calibrationProgress() const { return m_progress; }
    [[nodiscard]] TranslatedString calibrationMessage() const { return m_message; }
    [[nodiscard]] String calibrationIconId() const { return m_icon_id; }

    void getINI(INIFactory& factory) override;
    using INIInterface::saveINIOptions;

  protected:
    /// Reports the running calibration's progress.
    void setProgress(float progress, TranslatedString const& message, String const& icon_id);
    /// Ends the run with the bias found: idle, progress 1.
    void finishCalibration(Vertex<3, double> const& bias);

  private:
    bool m_active = false;
    Vertex<3, double> m_bias;
    float m_progress = 0.0f;
    TranslatedString m_message;
    String m_icon_id;
};
} // namespace KALTO
