#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Outside/Hardware/Power/Battery.h"

class QTimer;

namespace KALTO
{
/// A battery of the computer itself: a power-supply entry of the system whose type reads "Battery". Its charge
/// ("capacity", percent), voltage ("voltage_now", microvolts) and charging flag ("status" "Charging") are read
/// anew at each query; a missing or unreadable value is unknown (NaN). Every 60 s it announces new readings, and
/// a change of its group state.
class LocalBattery : public Battery
{
    Q_OBJECT

  public:
    /// The batteries the system lists now (none on a machine without one), read under Platform::SystemRoot().
    /// One object per entry for the whole process, made on the first call that finds it, on the calling thread
    /// (which then runs its timer); the objects live until the process ends.
    static Buffer<Battery*> GetLocalBatteries();

    [[nodiscard]] float percent() const override;
    [[nodiscard]] BatteryCapacityInfo capacityInfo(std::uint32_t type) const override;
    [[nodiscard]] bool isCharging() const override;

    /// The folder of the entry, ending with '/'.
    [[nodiscard]] String const& folder() const { return m_folder; }
    /// What the timer does: announces new readings and, when the group state changed, the change.
    void poll();

  private:
    LocalBattery(String const& folder, String const& name);

    String m_folder;
    unsigned m_last_group = 0;
    QTimer* m_timer = nullptr;
};
} // namespace KALTO
