/*
 * Relates three angles: a grid reference, a magnetic heading and the grid-magnetic angle, which is
 * the reference minus the heading. A new reference, a typed heading or a measurement leads to
 * updateCalculation, which writes the result to the application option at once; a typed angle goes
 * the other way, through gridHeadingFromAngle, and moves the reference. The sensor is static and
 * shared, so each dialog polls it with a timer. RegisterDialog must run before a request can show
 * the shared dialog, which the first request creates.
 */
#include "DevicePanels/Orientation/MagneticDeclinationDialog.h"

#include "Base/Application/ApplicationResource.h"
#include "Base/Colors/ColorOptions.h"
#include "Base/Text/Translator.h"
#include "Base/Units/UnitManager.h"
#include "DevicePanels/Orientation/MagnetometerWidget.h"
#include "KALTO/Editors/OrientationOperationsWidget.h"
#include "Outside/Design/Options/CoordinateOptions.h"
#include "Outside/Hardware/Orientation/MagneticDeclinationDialogFactory.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Inputs/QCustomLineEdit.h"
#include "Outside/Widgets/Layout/InterfaceOrientationController.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

using namespace KALTO;

// The guarded pointer turns null when the sensor is destroyed, so it is tested before each use.
QPointer<OrientationSensor> MagneticDeclinationDialog::s_magnetic_reading_callback;

namespace
{
TranslatedString DeclinationText(char const* english)
{
    return TranslatedString(Translator::DefaultLabel(english), String(english));
}

QString DeclinationQt(TranslatedString const& text)
{
    String const& translation = text.translation();
    // The length is given in bytes of UTF-8, and fromUtf8 copies them, so the result does not
    // depend on how long the text lives.
    return QString::fromUtf8(translation.c_str(), qsizetype(translation.size()));
}

// Created only inside the task that RegisterDialog posts to the user-interface thread, so the
// creation needs no lock.
MagneticDeclinationDialog* s_shared_declination_dialog = nullptr;
} // namespace

Angle<double> MagneticDeclinationDialog::Wrap(double units)
{
    // A full turn is 65536 units. The remainder is taken from the magnitude, and a negative input
    // is then counted back from a full turn: 70000 gives 4464, while -100 gives 65436 here and
    // -100 again after the last step.
    double b = std::fmod(std::fabs(units), 65536.0);
    if (units < 0)
        b = 65536.0 - b;
    // Exactly half a turn stays positive, so 32768 and -32768 both give 32768, while 40000 becomes
    // -25536. NaN fails each comparison and comes out as NaN.
    if (b > 32768.0)
        b -= 65536.0;
    return Angle<double>(b);
}

MagneticDeclinationDialog::MagneticDeclinationDialog(DesignObjectLookup* lookup, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(DeclinationQt(DeclinationText("Grid-Magnetic Angle")));
    auto* layout = new QVBoxLayout(this);

    auto* reference_box = new QGroupBox(DeclinationQt(DeclinationText("Compute From Grid Reference")), this);
    auto* reference_layout = new QVBoxLayout(reference_box);
    reference_layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; adding it to the group box's layout makes it a child, so it is
    // deleted with the dialog.
    m_orientation_widget = new OrientationOperationsWidget(2, lookup, nullptr);
    if (QLayout* own = m_orientation_widget->layout(); own != nullptr)
        own->setContentsMargins(0, 0, 0, 0);
    reference_layout->addWidget(m_orientation_widget);
    connect(m_orientation_widget, &OrientationOperationsWidget::updateMagneticReferenceSignal, this,
            &MagneticDeclinationDialog::updateMagneticReference);
    m_orientation_widget->setIsMagneticReference(true, lookup);
    layout->addWidget(reference_box);

    auto* row = new QHBoxLayout;
    InterfaceOrientationController::Default().run(row, QBoxLayout::LeftToRight, QBoxLayout::TopToBottom);

    m_heading_box = new QGroupBox(DeclinationQt(DeclinationText("Magnetic Heading")), this);
    m_heading_box->setFlat(true);
    QPalette palette = m_heading_box->palette();
    QColor const green(0, 128, 0, 255);
    palette.setColor(QPalette::All, m_heading_box->foregroundRole(), green);
    palette.setColor(QPalette::All, m_heading_box->backgroundRole(), green);
    m_heading_box->setPalette(palette);
    auto* heading_layout = new QHBoxLayout(m_heading_box);
    heading_layout->setSpacing(0);
    m_heading_field = new QCustomLineEdit(m_heading_box);
    m_heading_field->setUnitType(UnitCategory::ORIENTATION, 2);
    QPalette field_palette = m_heading_field->palette();
    field_palette.setColor(QPalette::All, QPalette::Base, green);
    m_heading_field->setPalette(field_palette);
    m_measure_button = new Button(
        DeclinationText("Measure"), String(), [this](Button*) { measure(); }, m_heading_box);
    m_measure_button->setButtonState(Button::e_text_beside_icon_flat);
    m_magnetometer_button = new Button(
        DeclinationText("Magnetometer"), "compass",
        [this](Button* button) { showMagnetometerOptionsPopup(PopupInfo(button)); }, m_heading_box);
    m_magnetometer_button->setButtonState(Button::e_icon_only);
    heading_layout->addWidget(m_heading_field);
    heading_layout->addWidget(m_measure_button);
    heading_layout->addWidget(m_magnetometer_button);

    m_angle_box = new QGroupBox(DeclinationQt(DeclinationText("Grid Magnetic Angle")), this);
    auto* angle_layout = new QHBoxLayout(m_angle_box);
    m_angle_field = new QCustomLineEdit(m_angle_box);
    m_angle_field->setConstantUnit(UnitManager::DefaultManager().orientationOffsetUnit(), 2);
    // The field is set up on the application option itself, not on a member of the dialog, so the
    // dialog keeps no angle of its own to store later.
    m_angle_field->setup<Angle<double>>(CoordinateOptions::magnetic_declination.name(),
                                        CoordinateOptions::magnetic_declination.value);
    m_lookup_button = new Button(
        DeclinationText("Lookup"), String(),
        [](Button*)
        {
            // A fixed address: nothing of the user's input goes into what is opened.
            ApplicationResource::OpenExplorerWindow(String(lookup_address));
        },
        m_angle_box);
    // Accept stores nothing, because updateCalculation has already written its result to the
    // option. It only announces the end, and for the shared dialog the handler connected in
    // RegisterDialog then hides it.
    m_accept_button = new Button(
        DeclinationText("Accept"), String(), [this](Button* button) { emit onFinishedSignal(PopupInfo(button)); },
        m_angle_box);
    m_accept_button->setDefault(true);
    angle_layout->addWidget(m_angle_field);
    angle_layout->addWidget(m_lookup_button);
    angle_layout->addWidget(m_accept_button);

    row->addWidget(m_heading_box);
    row->addWidget(m_angle_box);
    layout->addLayout(row);

    // The two edits run in opposite directions: a new heading recalculates the angle, and a new
    // angle recalculates the grid reference.
    connect(m_heading_field, &QCustomLineEdit::editedSignal, this, &MagneticDeclinationDialog::updateCalculation);
    connect(m_angle_field, &QCustomLineEdit::editedSignal, this, &MagneticDeclinationDialog::gridHeadingFromAngle);

    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this,
            [this]()
            {
                // A hidden dialog skips the work, so after it is shown its buttons may be up to a
                // second behind the sensor.
                if (isVisible())
                    updateMagnetReadingButton();
            });
    timer->start();
    // The first tick is a second away and does nothing while the dialog is hidden, so the buttons
    // get their first state here.
    updateMagnetReadingButton();
}

MagneticDeclinationDialog::~MagneticDeclinationDialog()
{
    // The panel and the orientation widget's owner are this dialog.
    delete m_magnetometer_panel;
}

// Nothing is signalled: a visible dialog notices the new sensor at its next timer tick.
void MagneticDeclinationDialog::SetSensor(OrientationSensor* sensor)
{
    s_magnetic_reading_callback = sensor;
}

MagneticDeclinationDialog* MagneticDeclinationDialog::SharedDialog()
{
    return s_shared_declination_dialog;
}

// The callback keeps the bare lookup pointer and hands it to the dialog on the first request, so
// the lookup must outlive both. A dialog that already exists keeps the lookup it was built with.
void MagneticDeclinationDialog::RegisterDialog(DesignObjectLookup* lookup)
{
    MagneticDeclinationDialogFactory::SetMagneticDeclination(
        [lookup]()
        {
            // Widgets may be touched only on the user-interface thread, so the work is posted
            // there whichever thread makes the request.
            QTTools::postToThread(
                [lookup]()
                {
                    if (s_shared_declination_dialog == nullptr)
                    {
                        s_shared_declination_dialog = new MagneticDeclinationDialog(lookup, nullptr);
                        MagneticDeclinationDialog* const dialog = s_shared_declination_dialog;
                        // Connected once, together with the creation; a connection per request
                        // would hide the dialog several times for one Accept.
                        connect(dialog, &MagneticDeclinationDialog::onFinishedSignal, dialog,
                                [dialog](PopupInfo info) { QTTools::HideDialog(dialog, info); });
                    }
                    PopupInfo info;
                    bool const field_mode = int(WidgetOptions::widget_mode.value.get()) != 0;
                    info.setFlag(PopupInfo::e_first, field_mode);
                    info.setFlag(PopupInfo::e_second, field_mode);
                    QTTools::ShowDialog(s_shared_declination_dialog, info, PopupInfo());
                },
                nullptr);
        });
    OrientationOperationsWidget::SetGridMagnetCallback(
        [](Button*) { MagneticDeclinationDialogFactory::OnRequestMagneticDeclination(); });
}

void MagneticDeclinationDialog::updateMagneticReference(Angle<double> const& angle)
{
    // Kept because each later change of the heading needs the reference again; until the first one
    // arrives it is NaN and blocks the calculation.
    m_grid_reference = angle;
    updateCalculation();
}

void MagneticDeclinationDialog::measure()
{
    if (s_magnetic_reading_callback.isNull())
        return;
    m_heading_field->setUnitValue(s_magnetic_reading_callback->magneticHeading().units());
    // Called directly, so that measuring does not depend on the field reporting a value set by
    // code as an edit.
    updateCalculation();
}

void MagneticDeclinationDialog::updateCalculation()
{
    double const heading = m_heading_field->getUnitValue(true);
    // Until both the heading and the reference are known, the option keeps the value it has.
    if (std::isnan(heading) || !m_grid_reference.isValid())
        return;
    // A reference of 100 and a heading of 65500 differ by -65400, which wraps to 136: the short
    // way round, not almost a full turn.
    Angle<double> const angle = Wrap(m_grid_reference.units() - heading);
    Angle<double> const current = CoordinateOptions::magnetic_declination.value.get();
    // An equal angle is not written again, which spares whatever follows the option a change that
    // is none.
    if (!current.isValid() || current.units() != angle.units())
        CoordinateOptions::magnetic_declination.value.set(angle);
}

void MagneticDeclinationDialog::gridHeadingFromAngle()
{
    double const heading = m_heading_field->getUnitValue(true);
    double const angle = m_angle_field->getUnitValue(true);
    if (std::isnan(heading) || std::isnan(angle))
        return;
    // The inverse of updateCalculation: a heading of 65500 plus an angle of 136 is 65636, which
    // wraps to 100, the reference it came from.
    m_orientation_widget->setAngle(Wrap(heading + angle));
}

void MagneticDeclinationDialog::updateMagnetReadingButton()
{
    OrientationSensor* const sensor = s_magnetic_reading_callback.data();
    // Without a sensor Measure disappears, while the Magnetometer button stays in place but
    // disabled.
    m_measure_button->setVisible(sensor != nullptr);
    m_magnetometer_button->setEnabled(sensor != nullptr);
    if (sensor == nullptr)
        return;
    if (sensor->isMagnetometerEnabled())
    {
        int const state = sensor->magnetometerState();
        // State 1 allows measuring; state 2 shows the warning colour and blocks it. Other states
        // leave the colours and the Measure button as they were.
        if (state == 1 || state == 2)
        {
            RGBColor const colour = state == 1 ? ColorOptions::valid_color.get() : ColorOptions::warning_color.get();
            m_measure_button->setBackgroundColor(colour, true);
            m_magnetometer_button->setBackgroundColor(colour, true);
            m_measure_button->setEnabled(state == 1);
        }
    }
    else
    {
        m_measure_button->setEnabled(false);
        QTTools::ClearPallete(m_measure_button);
        QTTools::ClearPallete(m_magnetometer_button);
    }
}

void MagneticDeclinationDialog::showMagnetometerOptionsPopup(PopupInfo info)
{
    if (!s_magnetic_reading_callback.isNull())
    {
        if (m_magnetometer_panel == nullptr)
            m_magnetometer_panel = new MagnetometerWidget(nullptr);
        // Passed at each opening, since SetSensor may have changed the sensor since the panel was
        // last shown.
        m_magnetometer_panel->setSensor(s_magnetic_reading_callback.data());
        info.setFlag(PopupInfo::e_first);
        info.setFlag(PopupInfo::e_second);
        QTTools::ShowDialog(m_magnetometer_panel, info, PopupInfo());
    }
    info.callback = nullptr;
}
