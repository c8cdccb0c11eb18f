#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/UUID.h"

#include <QObject>
#include <QPointer>

namespace KALTO
{
class Battery;

/// Warns the user when a watched battery runs low: every change of a battery's group state to low (2), critical
/// (3) or shutdown (4) plays the sound "error" and shows one warning box naming the battery and its charge (the
/// percentage when known, else the voltage, else nothing). There is no memory of earlier alerts.
///
/// A battery is watched once however often it is added, until it is removed or destroyed; a new battery object
/// with the id of a destroyed one is watched anew. The watcher lives on the application's thread (it is moved
/// there when made on another), so its boxes always open there; batteries may signal from any thread.
class BatteryAlertWatcher : public QObject
{
    Q_OBJECT

  public:
    /// The process-wide watcher, made by the first call (from any thread) and never destroyed.
    static BatteryAlertWatcher& Default();

    BatteryAlertWatcher();
    ~BatteryAlertWatcher() override;

    void addSensors(Buffer<Battery*> const& batteries);
    void removeSensors(Buffer<Battery*> const& batteries);
    /// Watches the computer's own batteries.
    void addLocalBatteries();

  protected slots:
    void stateChangeSlot(bool changed);

  private:
    Dictionary<UUID, QPointer<Battery>> m_batteries;
};
} // namespace KALTO
