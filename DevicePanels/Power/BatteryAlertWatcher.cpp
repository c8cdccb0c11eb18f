/*
 * Plays a sound and shows a message box when a watched battery reports a change into a low,
 * critical or shutdown state. addSensors records batteries by id and connects their state signal
 * to stateChangeSlot, which does the reporting; removeSensors undoes both. The map holds guarded
 * pointers and owns nothing, so a battery may be destroyed while watched. The slot doesn't consult
 * the map: it works from the signal's sender.
 */
#include "DevicePanels/Power/BatteryAlertWatcher.h"

#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "Base/Text/Translator.h"
#include "Outside/Hardware/Power/Battery.h"
#include "Outside/Hardware/Power/LocalBattery.h"
#include "Outside/Widgets/Services/SoundManager.h"
#include "Outside/Widgets/Threads/QTTools.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>

namespace KALTO
{
namespace
{
String Formatted(double value)
{
    String text;
    text.append(value);
    text.formatNumberString(2);
    return text;
}
} // namespace

BatteryAlertWatcher& BatteryAlertWatcher::Default()
{
    // Never deleted, so no destructor runs at exit, when the Qt application may already be gone.
    static BatteryAlertWatcher* const watcher = new BatteryAlertWatcher();
    return *watcher;
}

// The move to the application's thread works because the object has no parent and still belongs to
// the thread constructing it, as Qt requires.
BatteryAlertWatcher::BatteryAlertWatcher() : QObject(nullptr)
{
    m_batteries.max_load_factor(0.5f);
    // Boxes belong on the application's thread, whichever thread first asked for the watcher.
    if (QCoreApplication* const application = QCoreApplication::instance();
        application != nullptr && thread() != application->thread())
        moveToThread(application->thread());
}

BatteryAlertWatcher::~BatteryAlertWatcher() = default;

void BatteryAlertWatcher::addSensors(Buffer<Battery*> const& batteries)
{
    for (Battery* const battery : batteries)
    {
        if (battery == nullptr)
            continue;
        UUID const id = battery->uuid();
        auto const found = m_batteries.find(id);
        // A live entry means the signal is already connected; a second connection would repeat the
        // alert. An entry whose battery is gone doesn't count, so a new object with the same id
        // gets connected.
        if (found != m_batteries.end() && !found->second.isNull())
            continue;
        m_batteries.add(id, QPointer<Battery>(battery));
        connect(battery, &Battery::batteryGroupStateChangedSignal, this, &BatteryAlertWatcher::stateChangeSlot,
                Qt::AutoConnection);
    }
}

void BatteryAlertWatcher::removeSensors(Buffer<Battery*> const& batteries)
{
    for (Battery* const battery : batteries)
    {
        if (battery == nullptr)
            continue;
        auto const found = m_batteries.find(battery->uuid());
        if (found == m_batteries.end() || found->second.isNull())
            continue;
        // Taken from the map, since the object passed in may be another one with the same id, and
        // read before the erase invalidates the iterator.
        Battery* const watched = found->second.data();
        m_batteries.erase(found);
        disconnect(watched, &Battery::batteryGroupStateChangedSignal, this, &BatteryAlertWatcher::stateChangeSlot);
    }
}

void BatteryAlertWatcher::addLocalBatteries()
{
    addSensors(LocalBattery::GetLocalBatteries());
}

// Keeps no record of past alerts, so a further true signal in a warning state opens another box.
void BatteryAlertWatcher::stateChangeSlot(bool changed)
{
    if (!changed)
        return;
    // A battery destroyed before a queued signal arrived has nothing left to tell.
    auto* const battery = qobject_cast<Battery*>(sender());
    if (battery == nullptr)
        return;

    float const percent = battery->percent();
    float const volts = battery->capacityInfo(Battery::voltage_capacity).volts;
    String charge;
    // The percentage arrives as a fraction: 0.25 is multiplied to 25 for display. When it is NaN
    // the voltage stands in; when both are NaN the placeholder is replaced by nothing.
    if (!std::isnan(percent))
        charge = String(" (") + Formatted(static_cast<double>(percent) * 100.0) + "%)";
    else if (!std::isnan(volts))
        charge = String(" (") + Formatted(static_cast<double>(volts)) + "V)";

    TranslatedString title;
    TranslatedString message;
    switch (battery->groupState())
    {
    case Battery::group_low:
        title = _t("Low Battery Warning");
        message = _td("low_battery_warning_msg",
                      "Low Battery\n[battery_name][current_voltage]\nPlease ensure device is charged.");
        break;
    case Battery::group_critical:
        title = _t("Critical Battery Warning");
        message = _td("critical_battery_warning_msg",
                      "Critical Battery\n[battery_name][current_voltage]\nPlease ensure device is charged.");
        break;
    case Battery::group_shutdown:
        title = _t("Battery Shutdown");
        message = _td("low_battery_shutdown_warning_msg",
                      "Critical Battery\n[battery_name][current_voltage]: Device may shutdown at any time.");
        break;
    default:
        return;
    }
    // The name goes in last, so a battery name that happens to contain the charge placeholder
    // isn't expanded.
    message.replace(String("[current_voltage]"), charge);
    message.replace(String("[battery_name]"), TranslatedString(battery->displayName()));
    if (title.translation().isEmpty())
        return;
    SoundManager::PlaySound(String("error"));
    QTTools::ShowMessageBox(
        title, String("deployment_invalid_reading+shadow+battery"), message, QMessageBox::Ok,
        [](QMessageBox::StandardButton, PopupInfo) {}, PopupInfo());
}
} // namespace KALTO
