/*
 * Holds the state of a gyro calibration and ties its bias to an INI file in the user settings. The
 * measuring is done by a caller or subclass, which starts a run, reports progress and finishes
 * with a bias or cancels. Each of these steps updates the fields first and then emits onUpdated(),
 * so listeners read the new values.
 */
#include "Outside/Hardware/Orientation/IMUCalibrator.h"

#include "Base/Application/FileResource.h"
#include "Base/Settings/INIObject.h"

#include <limits>

namespace KALTO
{
namespace
{
Vertex<3, double> NoGyroBias()
{
    // NaN in all three axes stands for no bias. NaN is unequal even to itself, so test for it with
    // std::isnan, not with ==.
    return Vertex<3, double>(Vector<3, double>::Filled(std::numeric_limits<double>::quiet_NaN()));
}

File IMUCalibrationFile()
{
    File file = FileResource::PathToUserSettings();
    file.appendPath(String("imu_calibration.ini"));
    return file;
}
} // namespace

// The file path comes from a free function because the INIInterface base is built before this
// class's own members.
IMUCalibrator::IMUCalibrator(Model const& model, InfoPipe* log, QObject* parent)
    : Device(model, log, parent), INIInterface(IMUCalibrationFile()), m_bias(NoGyroBias())
{
}

IMUCalibrator::~IMUCalibrator() = default;

void IMUCalibrator::startCalibration()
{
    m_active = true;
    m_progress = 0.0f;
    // The earlier bias is dropped at once, so it cannot pass for the result of the new run.
    m_bias = NoGyroBias();
    emit onUpdated();
}

void IMUCalibrator::cancelCalibration()
{
    // The progress keeps its last value; startCalibration() is what sets it back to 0.
    m_active = false;
    m_bias = NoGyroBias();
    emit onUpdated();
}

void IMUCalibrator::setProgress(float progress, TranslatedString const& message, String const& icon_id)
{
    // Stored as given, without clamping; a finished run stands at 1.0, so fractions from 0 to 1
    // fit.
    m_progress = progress;
    m_message = message;
    m_icon_id = icon_id;
    emit onUpdated();
}

void IMUCalibrator::finishCalibration(Vertex<3, double> const& bias)
{
    m_active = false;
    m_progress = 1.0f;
    m_bias = bias;
    emit onUpdated();
}

void IMUCalibrator::getINI(INIFactory& factory)
{
    // The key names identify the values in the saved file; renaming one would leave the value
    // stored under the old name unread.
    factory.addINIOption("gyro_bias_x", new INIFactory::INIObject<double>(m_bias[0]));
    factory.addINIOption("gyro_bias_y", new INIFactory::INIObject<double>(m_bias[1]));
    factory.addINIOption("gyro_bias_z", new INIFactory::INIObject<double>(m_bias[2]));
}
} // namespace KALTO
