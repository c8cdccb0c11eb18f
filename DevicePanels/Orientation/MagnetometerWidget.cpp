/*
 * Builds a settings panel for one orientation sensor's magnetometer and keeps it in step with that
 * sensor. Control enters through setSensor, which moves the onUpdated connection to the new sensor
 * and refreshes at once; from then on the sensor's updates call updateReadings, which pulls its
 * current values and writes them to the widgets built by init. The two dialog actions start a
 * separate dialog or function and then hide the panel. The angle field belongs to an application
 * option, so changing the sensor leaves it alone.
 */
#include "DevicePanels/Orientation/MagnetometerWidget.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Text/StringStream.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Hardware/Orientation/MagneticDeclinationDialogFactory.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "Outside/Widgets/Views/ProgressWidget.h"
#include "Outside/Widgets/Views/QCustomLabel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

using namespace KALTO;

// Shared by all panels and looked up when the button is pressed, not when a panel is built, so a
// function set later still reaches panels already open.
std::function<void(PopupInfo, OrientationSensor*)> MagnetometerWidget::s_calibration_function;

namespace
{
TranslatedString MagnetometerText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), String(english));
}

QString MagnetometerQt(String const& text)
{
    return QString::fromUtf8(text.c_str(), qsizetype(text.size()));
}
} // namespace

MagnetometerWidget::MagnetometerWidget(QWidget* parent) : QWidget(parent)
{
    init();
}

// Runs once, from the constructor. Widgets start as children of the panel, and the layouts move
// those placed in a group box under that box; Qt's parent chain then deletes them, so nothing here
// needs a delete.
void MagnetometerWidget::init()
{
    setWindowTitle(MagnetometerQt(MagnetometerText("Magnetometer Settings").translation()));
    m_enable_button = new Button(this);
    m_enable_button->setup(MagnetometerText("Enable"), String(),
                           [this](Button* button)
                           {
                               if (!m_sensor.isNull())
                                   m_sensor->setMagnetometerEnabled(button->isChecked());
                           });
    m_enable_button->setCheckable(true);
    m_enable_button->setButtonState(Button::e_text_beside_icon_flat);
    m_compass_label = new QCustomLabel(this);
    m_compass_label->setFontMultiplier(1.2f);
    m_compass_label->setLabelTheme(QCustomLabel::e_heading);
    m_angle_field = new QCustomLineEdit(this);
    m_angle_field->setConstantUnit(UnitManager::DefaultManager().orientationOffsetUnit(), 2);
    m_angle_field->setup<Angle<double>>(MagnetometerText("Grid Magnetic Angle"),
                                        CoordinateOptions::magnetic_declination.value);
    QFont font = m_angle_field->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    m_angle_field->setFont(font);
    m_progress = new ProgressWidget(this);
    m_progress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* calculate = new Button(
        MagnetometerText("Calculate"), String(),
        [this](Button*)
        {
            MagneticDeclinationDialogFactory::OnRequestMagneticDeclination();
            QTTools::HideDialog(this, PopupInfo());
        },
        this);
    calculate->setButtonState(Button::e_text_beside_icon_flat);
    auto* calibration = new Button(
        MagnetometerText("Calibration"), String(),
        [this](Button* button)
        {
            // The function may receive a null sensor, since the button works without one. With no
            // function registered, the press just hides the panel.
            if (s_calibration_function)
                s_calibration_function(PopupInfo(button), m_sensor.data());
            QTTools::HideDialog(this, PopupInfo());
        },
        this);
    calibration->setButtonState(Button::e_text_beside_icon_flat);

    auto* compass = new QGroupBox(MagnetometerQt(MagnetometerText("Compass Reading").translation()), this);
    auto* compass_layout = new QVBoxLayout(compass);
    compass_layout->addWidget(m_compass_label);
    auto* angle = new QGroupBox(MagnetometerQt(MagnetometerText("Grid Magnetic Angle").translation()), this);
    auto* angle_layout = new QVBoxLayout(angle);
    angle_layout->addWidget(m_angle_field);
    angle_layout->addWidget(calculate);

    auto* readings = new QVBoxLayout;
    readings->addWidget(compass);
    readings->addWidget(angle);
    auto* top = new QHBoxLayout;
    top->addWidget(m_progress);
    top->addLayout(readings);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_enable_button);
    actions->addWidget(calibration);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(actions);
}

void MagnetometerWidget::setSensor(OrientationSensor* sensor)
{
    if (sensor == m_sensor.data())
        return;
    // The old sensor has to be disconnected while m_sensor still points to it; otherwise its
    // updates would go on triggering refreshes that read the new one. A destroyed sensor reads as
    // null here, and Qt has dropped its connections by then.
    if (!m_sensor.isNull())
        disconnect(m_sensor.data(), &Device::onUpdated, this, nullptr);
    m_sensor = sensor;
    if (sensor != nullptr)
        connect(sensor, &Device::onUpdated, this, &MagnetometerWidget::updateReadings);
    // With a null sensor this returns early, and the panel keeps the values it last showed.
    updateReadings();
}

void MagnetometerWidget::updateReadings()
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr)
        return;
    bool const enabled = sensor->isMagnetometerEnabled();
    m_enable_button->setChecked(enabled);
    Vector<3, double> const field = sensor->magneticVector();
    double const strength = std::sqrt(field[0] * field[0] + field[1] * field[1] + field[2] * field[2]);
    // The bar gets half the strength while its text gets all of it: a field of (3, 4, 12) has
    // length 13, so the bar is set to 6.5 and the number written is 13.
    m_progress->setPercent(strength * 0.5);

    // Starts from the panel's palette, not the bar's, so a colour set for an earlier state
    // disappears once the state has none, as with "Off".
    QPalette palette = this->palette();
    TranslatedString state;
    RGBColor color;
    bool colored = false;
    if (sensor->needsMagnetometerCalibration())
    {
        // While calibration is needed, the button shows just for an enabled magnetometer: it can
        // be switched off here, but not on.
        m_enable_button->setVisible(enabled);
        color = ColorOptions::error_color.get();
        colored = true;
        state = MagnetometerText("Calibration\nNeeded");
    }
    else
    {
        m_enable_button->setVisible(true);
        if (!enabled)
            state = MagnetometerText("Off");
        else
        {
            // Reached with the magnetometer enabled and no calibration pending. A value outside 0
            // to 3 leaves the state text empty and the bar uncoloured.
            switch (sensor->magnetometerState())
            {
            case 0:
                color = ColorOptions::error_color.get(), colored = true, state = MagnetometerText("No Compass");
                break;
            case 1:
                color = ColorOptions::valid_color.get(), colored = true, state = MagnetometerText("Valid");
                break;
            case 2:
                color = ColorOptions::error_color.get(), colored = true, state = MagnetometerText("Invalid");
                break;
            case 3:
                color = ColorOptions::error_color.get(), colored = true, state = MagnetometerText("Calculating");
                break;
            default:
                break;
            }
        }
    }
    if (colored)
        palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(QTTools::convert(color)));

    ConstPointer<Unit> unit = UnitManager::DefaultManager().unit(UnitCategory::ORIENTATION);
    // A manager without an orientation unit shows the heading in its angle unit.
    if (!unit)
        unit = UnitManager::DefaultManager().unit(UnitCategory::ANGLE);
    // With neither unit available, the label keeps its previous text.
    if (unit)
        m_compass_label->setText(
            MagnetometerQt(unit->convertToString(sensor->magneticHeading().units(), false, 2, 2, 2, true, 2)));

    String number;
    StringStream<double>::toString(strength, number);
    number.formatNumberString(2);
    m_progress->setFormat(MagnetometerQt(state.translation()) + "\n" + MagnetometerQt(number));
    m_progress->setPalette(palette);
}

void MagnetometerWidget::SetMagneticCalibrationCallback(
    std::function<void(PopupInfo, OrientationSensor*)> const& function)
{
    s_calibration_function = function;
}
