#pragma once
#include "Base/Math/Angle.h"
#include "Outside/Hardware/Orientation/OrientationSensor.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"

#include <QPointer>
#include <QWidget>
#include <limits>

class QGroupBox;
class QTimer;

namespace KALTO
{
class Button;
class DesignObjectLookup;
class MagnetometerWidget;
class OrientationOperationsWidget;
class QCustomLineEdit;

/// The "Grid-Magnetic Angle" dialog: sets the application's grid-magnetic angle, typed, computed from a grid
/// reference and a magnetic heading (typed or measured by the registered sensor), or looked up on a public web
/// page. Every computed angle is wrapped into (-180 deg, 180 deg].
///
/// One dialog serves the program: RegisterDialog makes every request for the magnetic declination show it on the
/// user-interface thread. The sensor set by SetSensor is watched, not owned; once destroyed it reads as none.
class MagneticDeclinationDialog : public QWidget
{
    Q_OBJECT

  public:
    /// The public declination calculator the Lookup button opens; a fixed https address.
    static constexpr char const* lookup_address = "https://www.ngdc.noaa.gov/geomag/calculators/magcalc.shtml";

    MagneticDeclinationDialog(DesignObjectLookup* lookup, QWidget* parent);
    ~MagneticDeclinationDialog() override;

    /// Makes requests for the magnetic declination show the shared dialog, and the orientation editors' grid
    /// magnet button ask for it.
    static void RegisterDialog(DesignObjectLookup* lookup);
    static void SetSensor(OrientationSensor* sensor);
    /// The shared dialog, made by the first request after RegisterDialog; null before.
    [[nodiscard]] static MagneticDeclinationDialog* SharedDialog();

    /// Wraps an angle difference into (-32768, 32768] units.
    [[nodiscard]] static Angle<double> Wrap(double units);

    void showMagnetometerOptionsPopup(PopupInfo info);

    [[nodiscard]] QCustomLineEdit* headingField() const { return m_heading_field; }
    [[nodiscard]] QCustomLineEdit* angleField() const { return m_angle_field; }
    [[nodiscard]] OrientationOperationsWidget* orientationWidget() const { return m_orientation_widget; }
    [[nodiscard]] Button* measureButton() const { return m_measure_button; }
    [[nodiscard]] Button* magnetometerButton() const { return m_magnetometer_button; }
    [[nodiscard]] Button* lookupButton() const { return m_lookup_button; }
    [[nodiscard]] Button* acceptButton() const { return m_accept_button; }

  signals:
    void onFinishedSignal(PopupInfo info);

  public slots:
    void updateMagneticReference(Angle<double> const& angle);
    void updateCalculation();
    void updateMagnetReadingButton();

  private:
    void measure();
    void gridHeadingFromAngle();

    Button* m_lookup_button = nullptr;
    Button* m_accept_button = nullptr;
    Button* m_measure_button = nullptr;
    Button* m_magnetometer_button = nullptr;
    QCustomLineEdit* m_angle_field = nullptr;
    QCustomLineEdit* m_heading_field = nullptr;
    MagnetometerWidget* m_magnetometer_panel = nullptr;
    OrientationOperationsWidget* m_orientation_widget = nullptr;
    QGroupBox* m_heading_box = nullptr;
    QGroupBox* m_angle_box = nullptr;
    Angle<double> m_grid_reference{std::numeric_limits<double>::quiet_NaN()};

    static QPointer<OrientationSensor> s_magnetic_reading_callback;
};
} // namespace KALTO
