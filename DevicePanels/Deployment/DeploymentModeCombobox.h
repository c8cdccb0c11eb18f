#pragma once
#include "Outside/Hardware/Orientation/OrientationSensor.h"
#include "Outside/Widgets/Inputs/QCustomComboBox.h"

#include <QMessageBox>
#include <QPointer>
#include <cstdint>
#include <functional>

namespace KALTO
{
/// The deployment modes an orientation sensor offers ("Fixed", "Rodded", "Compass", "Gyro", "Gyro+Compass"),
/// showing the one in use; a pick switches the sensor, asking first whether to keep the last heading or the last
/// gyro alignment where one is valid. The sensor is watched, not owned: once destroyed it reads as none, and the
/// answer of a question asked for it does nothing. User-interface thread only.
class DeploymentModeCombobox : public QCustomComboBox
{
    Q_OBJECT

  public:
    static constexpr std::uint32_t not_offered = 0xFFFFFFFFu;

    explicit DeploymentModeCombobox(QWidget* parent = nullptr);
    ~DeploymentModeCombobox() override;

    void setSensor(OrientationSensor* sensor);
    [[nodiscard]] unsigned modeCount() const { return m_mode_count; }

  signals:
    /// The offered modes were rebuilt.
    void optionsChangedSignal();

  public slots:
    void updatedSlot();
    void deploymentModeChoosenSlot();

  protected:
    void fixedHeadingChosen(bool heading_valid);
    void roddedModeChosen(bool heading_valid);
    /// The second flag has no effect.
    void gyroModeChosen(bool with_compass, bool unused);

  private:
    /// Asks the question beside the box; the answer acts on the sensor asked for, if it is still the one watched.
    void ask(char const* title, TranslatedString const& message,
             std::function<void(QMessageBox::StandardButton, OrientationSensor&)> act);

    std::uint32_t m_fixed_position = not_offered;
    std::uint32_t m_rodded_position = not_offered;
    std::uint32_t m_compass_position = not_offered;
    std::uint32_t m_gyro_compass_position = not_offered;
    std::uint32_t m_gyro_position = not_offered;
    std::uint32_t m_mode_count = 0;
    QPointer<OrientationSensor> m_sensor;
};
} // namespace KALTO
