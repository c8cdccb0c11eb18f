/*
 * Mirrors the state of a gyro on a button and runs the dialogs for aligning it and checking its
 * drift. Sensor updates, a timer, a change of sensor and its destruction all lead to updatedSlot,
 * which reads the state afresh and rebuilds the whole appearance. A click goes through
 * showCalibrationOptionsPopup to calibrateGyro or verifyGyro, and from the latter to showDrift.
 * The answers of the boxes arrive in callbacks, so these hold guarded pointers and check them
 * before acting. The time and state of the last complete refresh decide on throttling and sounds.
 */
#include "DevicePanels/Orientation/AlignGyroButton.h"

#include "Base/Colors/ColorOptions.h"
#include "Base/Text/Translator.h"
#include "Base/Time/Time.h"
#include "Base/Time/TimeSpan.h"
#include "Base/Units/Unit.h"
#include "Base/Units/UnitDefinitions.h"
#include "Base/Units/UnitManager.h"
#include "Outside/Hardware/Orientation/OrientationSensor.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTResourceListener.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QTimer>
#include <cmath>
#include <limits>

namespace KALTO
{
namespace
{
std::int64_t const throttle_ns = 100000000;
std::int64_t const hour_ns = 3600000000000;
std::int64_t const two_days_ns = 172800000000000;
// Not a number stands for "no progress", which keeps it apart from a real 0 percent.
float const no_progress = std::numeric_limits<float>::quiet_NaN();

TranslatedString StateText(bool wide, char const* wide_text, char const* narrow_text)
{
    return _t(wide ? wide_text : narrow_text);
}
} // namespace

AlignGyroButton::AlignGyroButton(QWidget* parent)
    : Button(
          _t("Align Gyro"), String(), [this](Button*) { showCalibrationOptionsPopup(PopupInfo(this)); }, parent)
{
    setButtonState(ButtonState(2));
    auto* const listener = new QTResourceListener(
        [this]()
        { setIconName(WidgetOptions::widget_mode.value.get() == WidgetMode(2) ? String() : String("orient")); },
        this);
    WidgetOptions::widget_mode.value.addListener(listener, false);
}

AlignGyroButton::~AlignGyroButton() = default;

void AlignGyroButton::setSensor(OrientationSensor* sensor)
{
    // Setting the same sensor again must not reach the connects below: Qt would keep duplicate
    // connections and refresh twice per update.
    if (sensor == m_sensor.data())
        return;
    if (OrientationSensor* const old = m_sensor.data())
    {
        // Only the two connections made by this method are removed; others between the two objects
        // stay.
        disconnect(old, &Device::onUpdated, this, &AlignGyroButton::updatedSlot);
        disconnect(old, &QObject::destroyed, this, &AlignGyroButton::sensorDestroyedSlot);
    }
    m_sensor = sensor;
    if (sensor != nullptr)
    {
        connect(sensor, &Device::onUpdated, this, &AlignGyroButton::updatedSlot);
        connect(sensor, &QObject::destroyed, this, &AlignGyroButton::sensorDestroyedSlot);
    }
    updatedSlot();
}

void AlignGyroButton::sensorDestroyedSlot()
{
    // The guard already reads as none here, and the sensor's connections went with it.
    m_sensor.clear();
    // Takes the branch without a sensor, which disables the button and stops the timer.
    updatedSlot();
}

void AlignGyroButton::updatedSlot()
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr)
    {
        setTitle(TranslatedString(String("-")));
        setEnabled(false);
        setDisabledToolTip(_t("No Sensor Set"));
        if (m_timer != nullptr)
            m_timer->stop();
        // This exit leaves m_last_state as it was and emits no updatedSignal.
        return;
    }
    // The timer is needed because the time since alignment grows even when the sensor sends
    // nothing. It is a child of the button, and each known state below starts or stops it.
    if (m_timer == nullptr)
    {
        m_timer = new QTimer(this);
        m_timer->setInterval(1000);
        m_timer->setSingleShot(false);
        connect(m_timer, &QTimer::timeout, this, &AlignGyroButton::updatedSlot);
    }
    RGBColor const valid = ColorOptions::valid_color.get();
    RGBColor const warning = ColorOptions::warning_color.get();
    RGBColor const error = ColorOptions::error_color.get();
    int const s = sensor->gyroState();

    // Compares against the last complete refresh: 40 ms after it, 40000000 < 100000000 holds and
    // the refresh is skipped. The stored time starts at 0, so the first refresh goes through.
    auto throttled = [this]() { return (Time::SystemTime() - Time(m_last_refresh)).duration < throttle_ns; };
    // Plays only when the state differs from that of the last complete refresh. A throttled
    // refresh leaves m_last_state alone, so a change seen during it still gets its sound from the
    // next refresh that goes through.
    auto sound = [this, s](char const* name)
    {
        if (!m_ignore_sounds && s != m_last_state)
            SoundManager::PlaySound(String(name));
    };

    TranslatedString text;
    TranslatedString tooltip;
    float progress = no_progress;
    switch (s)
    {
    case 0:
        m_timer->stop();
        text = _t("No Gyro");
        sound("disconnected_b");
        setEnabled(false);
        setBackgroundColor(error, true);
        break;
    case 1:
    case 2:
    {
        // Starting a running timer restarts its second, so it fires only after a full second
        // without a sensor update. It is started before the throttle check so that a skipped
        // refresh is still followed by a later one.
        m_timer->start();
        if (throttled())
            return;
        Time const aligned = sensor->alignmentTime();
        if (!aligned.isValid())
            text = TranslatedString(String("-"));
        else
        {
            String const since = (Time::SystemTime() - aligned).getTimeString(String("mmm:ss"));
            if (m_show_wide)
            {
                text = _td("align_button_label", "Align: [time]");
                // The time is put in after the lookup, so the translation is found by the fixed
                // text with its placeholder.
                text.replace(String("[time]"), since);
            }
            else
                text = TranslatedString(since);
            tooltip = _td("align_button_tooltip", "Time Since Alignment: [time]");
            tooltip.replace(String("[time]"), since);
        }
        sound("connected_b");
        setEnabled(sensor->isGyroEnabled());
        setBackgroundColor(valid, true);
        break;
    }
    case 3:
        m_timer->start();
        text = StateText(m_show_wide, "Initializing Gyro", "Initializing");
        sound("disconnected_b");
        setEnabled(false);
        setBackgroundColor(warning, true);
        break;
    case 4:
        m_timer->stop();
        text = StateText(m_show_wide, "Gyro Disabled", "Disabled");
        sound("disconnected_b");
        setEnabled(false);
        setBackgroundColor(error, true);
        break;
    // Unlike the other known states, heating does not touch the enabled state: the button stays as
    // it was before.
    case 5:
        m_timer->start();
        if (throttled())
            return;
        text = StateText(m_show_wide, "Gyro Heating", "Heating");
        sound("connected_b");
        setBackgroundColor(warning, true);
        break;
    case 6:
    case 7:
        m_timer->start();
        if (throttled())
            return;
        text = s == 6 ? StateText(m_show_wide, "Aligning Gyro", "Aligning")
                      : StateText(m_show_wide, "Verifying Alignment", "Verifying");
        sound("connected_b");
        setEnabled(sensor->isGyroEnabled());
        setBackgroundColor(warning, true);
        // Only states 6 and 7 report a percentage; the others pass on the not-a-number value,
        // which takes an earlier progress away.
        progress = sensor->calibrationPercent();
        break;
    case 8:
    {
        m_timer->stop();
        // The magnetometer counts only while it is enabled: enabled with a state other than 1
        // blocks the alignment, whereas a disabled one does not matter.
        bool const magnet_invalid = sensor->isMagnetometerEnabled() && sensor->magnetometerState() != 1;
        if (magnet_invalid)
        {
            text = _t("Magnet Invalid");
            setEnabled(false);
        }
        else
        {
            text = m_show_wide ? _t("Align Gyro") : TranslatedString(String("Align"));
            setEnabled(sensor->isGyroEnabled());
        }
        // m_last_state still holds the previous state here. Going from 5 to 8 means heating has
        // ended and gets the connected sound; coming from 1 or another state gets the disconnected
        // one.
        sound(m_last_state == 5 ? "connected_b" : "disconnected_b");
        setBackgroundColor(error, true);
        break;
    }
    // An unknown state keeps the colour, timer and enabled state, but the title becomes a single
    // space.
    default:
        break;
    }

    // Recorded only by refreshes that got this far. With an update every 40 ms after a refresh at
    // 0, those at 40 and 80 are skipped and the one at 120 passes; if skipped ones counted too,
    // steady updates would block the refresh for good.
    m_last_refresh = Time::SystemTime().time();
    String title = text.translation();
    // One character is added in each case: a star in state 1 and in state 2 with a flagged gyro,
    // otherwise a space.
    title += s == 1 ? "*" : s == 2 ? (sensor->isGyroFlagged() ? "*" : " ") : " ";
    setTitle(TranslatedString(title));
    // Empty except in states 1 and 2 with a valid alignment time, so an outdated time does not
    // linger.
    setToolTip(tooltip);
    // Must come after the switch, since the sounds compare against the old value.
    m_last_state = s;
    setProgressPercent(progress);
    emit updatedSignal();
}

void AlignGyroButton::showCalibrationOptionsPopup(PopupInfo info)
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr)
        return;
    int const state = sensor->gyroState();
    // Outside states 1 and 2 there is no active alignment to verify or edit, so the choice is
    // skipped.
    if (state != 1 && state != 2)
    {
        calibrateGyro(info);
        return;
    }
    if (!m_allow_new && !m_allow_verify && !m_allow_edit)
        return;

    TranslatedString const title = _t("Alignment Options");
    TranslatedString message =
        _td("active_alignment_message", "Gyro is currently active.\nTime Since Alignment: [time]");
    TranslatedString const verify = _t("Verify");
    TranslatedString const renew = _t("New");
    TranslatedString const edit = _t("Edit");

    Time const aligned = sensor->alignmentTime();
    if (!aligned.isValid())
        message.replace(String("[time]"), String("-"));
    else
    {
        TimeSpan const since = Time::SystemTime() - aligned;
        // The format follows the age: 45 minutes use minutes and seconds, 5 hours add the hours,
        // and 3 days (259200 s, above the limit of 172800 s) are given in days. Exactly one hour
        // already takes the second form, exactly 48 hours the third.
        if (since.duration < hour_ns)
            message.replace(String("[time]"), since.getTimeString(String("mmm:ss")));
        else if (since.duration < two_days_ns)
            message.replace(String("[time]"), since.getTimeString(String("hhh:mm:ss")));
        else
            message.replace(String("[time]"), since.getTimeString(String("DD")) + " days");
    }

    // An id equal to a default UUID means there is no alignment record, and then only a new
    // alignment can be offered.
    bool const has_record = !(sensor->alignmentObjectId() == UUID());
    Buffer<TranslatedString> labels;
    if (m_allow_new)
        labels.add(renew);
    if (m_allow_verify && has_record)
        labels.add(verify);
    if (m_allow_edit && has_record)
        labels.add(edit);

    info.setFlag(PopupInfo::e_first);
    QPointer<AlignGyroButton> const self(this);
    QTTools::ShowMessageBox(
        title, message, labels,
        [self, verify, renew, edit](TranslatedString answer, PopupInfo placed)
        {
            if (self.isNull())
                return;
            // The answer is matched by its label, so the three labels must differ in each
            // translation. Any other answer does nothing.
            if (answer == verify)
                self->verifyGyro(placed);
            else if (answer == renew)
                self->calibrateGyro(placed);
            else if (answer == edit)
                emit self->editCalibrationSignal();
        },
        info);
}

void AlignGyroButton::calibrateGyro(PopupInfo info)
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr)
        return;
    // Disabled while the question is open. Cancelling enables the button again; after Yes this is
    // left to updatedSlot, which decides by the new gyro state.
    setEnabled(false);
    QPointer<AlignGyroButton> const self(this);
    QPointer<OrientationSensor> const asked(sensor);
    QTTools::ShowMessageBox(
        _t("Gyro Alignment"), sensor->gyroAlignmentMessage(), QMessageBox::Yes | QMessageBox::Cancel,
        [self, asked](QMessageBox::StandardButton answer, PopupInfo)
        {
            if (self.isNull())
                return;
            // A sensor gone or replaced meanwhile is not the one the user answered for.
            if (answer != QMessageBox::Yes || asked.isNull() || asked != self->m_sensor)
            {
                self->setEnabled(true);
                return;
            }
            asked->startGyroAlignment();
            emit self->requestedCalibrationSignal();
        },
        info);
}

// Turns the alignment reference by the current orientation and measures its direction in the x-y
// plane; the z component is left out, so tilt is not reported as such. The matrix is indexed
// column by column: elements 0, 4 and 8 form the first row.
double AlignGyroButton::Drift(OrientationSensor const& sensor)
{
    Matrix<double, 4, 4> const m = sensor.orientationMatrix();
    Vector<3, double> const v = sensor.alignmentReference();
    double const x = m[0] * v[0] + m[4] * v[1] + m[8] * v[2];
    double const y = m[1] * v[0] + m[5] * v[1] + m[9] * v[2];
    // Scales -pi..pi to -32768..32768, half a turn each way.
    double const u = std::atan2(y, x) / M_PI * 32768.0;
    // Wraps the angle to a signed half turn and drops the sign: -364 becomes 364, then 65172, then
    // -364 again, and the result is 364.
    double r = std::fmod(std::fabs(u), 65536.0);
    if (u < 0)
        r = 65536.0 - r;
    if (r > 32768.0)
        r -= 65536.0;
    return std::fabs(r);
}

void AlignGyroButton::verifyGyro(PopupInfo info)
{
    OrientationSensor* const sensor = m_sensor.data();
    if (sensor == nullptr)
        return;
    setEnabled(false);
    QPointer<AlignGyroButton> const self(this);
    QPointer<OrientationSensor> const asked(sensor);
    QTTools::ShowMessageBox(
        _t("Verify Alignment"),
        _td("verify_alignment_message", "To check drift, please ensure device is in its original alignment position"),
        QMessageBox::Ok | QMessageBox::Cancel,
        [self, asked](QMessageBox::StandardButton answer, PopupInfo placed)
        {
            if (self.isNull())
                return;
            if (answer != QMessageBox::Ok || asked.isNull() || asked != self->m_sensor)
            {
                self->setEnabled(true);
                return;
            }
            // Measured on the answer, not when the box opens, so the user has time to put the
            // device back. The button stays disabled until the result box is answered.
            self->showDrift(Drift(*asked), placed);
        },
        info);
}

// The comparison is strict: a drift of 1.5 degrees (about 273.07 units) is within tolerance, while
// one of exactly the tolerance gets the warning.
void AlignGyroButton::showDrift(double drift, PopupInfo const& info)
{
    // Not a number counts as outside the tolerance.
    TranslatedString message =
        drift < drift_tolerance
            ? _td("align_drift_check_message",
                  "The device has drifted [drift] since alignment. Drift is within recommended tolerance.")
            : _td("align_drift_check_warning", "Warning: The device has drifted [drift] since alignment. Drift is "
                                               "OUTSIDE of recommended tolerance.");
    // Degrees until the user's units are loaded.
    ConstPointer<Unit> unit = UnitManager::DefaultManager().unit(UnitCategory::ANGLE);
    if (!unit)
        unit = UnitDefinitions::Degrees();
    String const text = unit->convertToString(drift, false, 2, 2, 0, true, 2);
    message.replace(String("[drift]"), text);
    QPointer<AlignGyroButton> const self(this);
    QTTools::ShowMessageBox(
        _t("Alignment Drift"), message, QMessageBox::Ok,
        [self](QMessageBox::StandardButton, PopupInfo)
        {
            // Ends the disabling begun in verifyGyro, whichever way the drift turned out.
            if (!self.isNull())
                self->setEnabled(true);
        },
        info);
}
} // namespace KALTO
