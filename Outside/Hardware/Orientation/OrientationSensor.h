#pragma once
#include "Base/Math/Angle.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/UUID.h"
#include "Base/Time/Time.h"
#include "Outside/Hardware/Devices/Device.h"

namespace KALTO
{
class MagneticCalibrationData;

/// The gyro and magnetometer of a probe: their states, the deployment modes, the gyro alignment and its record,
/// the magnetic reading and its calibration. What the states mean inside the sensor and what the requests do on
/// the instrument are the sensor's own.
class OrientationSensor : public Device
{
    Q_OBJECT

  public:
    OrientationSensor(Model const& model, InfoPipe* log, QObject* parent);
    ~OrientationSensor() override;

    // --- Gyro and alignment ----------------------------------------------------------------------------------
    /// The time of the last gyro alignment; the invalid time when there is none.
    [[nodiscard]] virtual Time alignmentTime() const = 0;
    /// 0 no magnetometer, 1 calibration valid, 2 invalid, 3 collecting samples.
    [[nodiscard]] virtual int magnetometerState() const = 0;
    /// 0 no gyro; 1 and 2 aligned; 6 aligning; 7 verifying.
    [[nodiscard]] virtual int gyroState() const = 0;
    [[nodiscard]] virtual Matrix<double, 4, 4> orientationMatrix() const = 0;
    [[nodiscard]] virtual bool isMagnetometerEnabled() const = 0;
    [[nodiscard]] virtual bool isGyroEnabled() const = 0;
    [[nodiscard]] virtual bool isGyroFlagged() const = 0;
    /// The instructions shown before a new alignment.
    [[nodiscard]] virtual TranslatedString gyroAlignmentMessage() const = 0;
    virtual void startGyroAlignment() = 0;
    /// The reference direction that the drift check turns by the orientation matrix.
    [[nodiscard]] virtual Vector<3, double> alignmentReference() const = 0;
    /// The design object that records the alignment; the unset id when there is none.
    [[nodiscard]] virtual UUID alignmentObjectId() const = 0;

    // --- Deployment modes -------------------------------------------------------------------------------------
    [[nodiscard]] virtual bool isRoddedMode() const = 0;
    /// True: the heading comes from the fixed or rodded settings rather than being measured.
    virtual void setManualHeading(bool manual) = 0;
    virtual void setMagnetometerEnabled(bool enabled) = 0;
    /// The second flag asks for a new alignment (false keeps the last one).
    virtual void setGyroEnabled(bool enabled, bool realign) = 0;
    /// 0 and 0 take the surveyed azimuth; NaN and NaN keep the last heading.
    virtual void setRoddedHeading(bool rodded, double const& first, double const& second) = 0;
    /// 0 takes the surveyed azimuth; NaN keeps the last heading.
    virtual void setFixedHeading(bool fixed, double const& heading) = 0;
    [[nodiscard]] virtual bool supportsFixedHeading() const = 0;
    [[nodiscard]] virtual bool supportsRoddedMode() const = 0;
    /// Whether a user may pick the mode.
    [[nodiscard]] virtual bool allowsModeSelection() const = 0;

    // --- Magnetometer -----------------------------------------------------------------------------------------
    [[nodiscard]] virtual Angle<double> magneticHeading() const = 0;
    /// The measured field.
    [[nodiscard]] virtual Vector<3, double> magneticVector() const = 0;
    [[nodiscard]] virtual bool needsMagnetometerCalibration() const = 0;
    /// The calibration record the sensor collects into and uses; may be null.
    [[nodiscard]] virtual MagneticCalibrationData* magnetometerCalibration() = 0;
    /// Starts or stops collecting samples into the record.
    virtual void setRecordingMagnetometerCalibration(bool recording) = 0;
    /// Makes the record the sensor's active calibration.
    virtual void applyMagnetometerCalibration() = 0;

    /// The progress of a running alignment or verification, 0 to 1.
    [[nodiscard]] float calibrationPercent() const { return m_calibration_percent; }

  signals:
    /// The modes or their states changed.
    void deploymentModeOptionsUpdatedSignal();
    /// The calibration record changed.
    void magnetometerCalibrationUpdatedSignal();

  protected:
    void setCalibrationPercent(float percent) { m_calibration_percent = percent; }

  private:
    float m_calibration_percent = 0.0f;
};
} // namespace KALTO
