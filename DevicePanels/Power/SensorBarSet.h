#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Containers/Dictionary.h"
#include "Base/Text/UUID.h"
#include "DevicePanels/Power/SensorBarGrid.h"
#include "Outside/Widgets/Views/ProgressWidget.h"

#include <QGridLayout>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace KALTO
{
/// The watched sensors of a sensor button and their bars in its pop-up: one bar per sensor, both keyed by the
/// sensor's id and visited in the dictionary's order. Watching and letting go call the owner's functions (which
/// connect and disconnect the sensor's updates). A sensor is held by a guarded pointer: one destroyed while
/// watched reads as null until the owner drops it. Owns the pop-up and the bars. User-interface thread only.
template <class T> class SensorBarSet
{
  public:
    using Watch = std::function<void(T*, bool)>;

    explicit SensorBarSet(Watch watch)
        : popup(new QWidget(nullptr)), grid(new QGridLayout(popup)), m_watch(std::move(watch))
    {
        sensors.max_load_factor(0.5f);
        bars.max_load_factor(0.5f);
    }
    ~SensorBarSet()
    {
        // Bars not laid out yet have no parent.
        for (auto const& [id, bar] : bars)
            if (bar->parent() == nullptr)
                delete bar;
        delete popup;
    }
    SensorBarSet(SensorBarSet const&) = delete;
    SensorBarSet& operator=(SensorBarSet const&) = delete;

    /// Watches a sensor not watched yet and makes its bar.
    void add(T* sensor)
    {
        UUID const id = sensor->uuid();
        if (sensors.find(id) != sensors.end())
            return;
        sensors.add(id, QPointer<T>(sensor));
        m_watch(sensor, true);
        bars.add(id, MakeSensorBar());
    }
    /// Lets the sensor go and deletes its bar later; nothing for one not watched.
    void remove(T* sensor) { drop(sensor->uuid()); }
    /// Lets the sensor of that id go (a destroyed one is only forgotten) and deletes its bar later; nothing for
    /// an id not watched.
    void drop(UUID const& id)
    {
        auto const found = sensors.find(id);
        if (found == sensors.end())
            return;
        T* const watched = found->second.data();
        sensors.erase(found);
        if (watched != nullptr)
            m_watch(watched, false);
        auto const bar = bars.find(id);
        if (bar != bars.end())
        {
            grid->removeWidget(bar->second);
            bar->second->deleteLater();
            bars.erase(bar);
        }
    }
    void clear()
    {
        Buffer<UUID> ids;
        for (auto const& [id, sensor] : sensors)
            ids.add(id);
        for (UUID const& id : ids)
            drop(id);
    }
    /// Whether the sensor is the only one watched.
    [[nodiscard]] bool isOnly(T const* sensor) const
    {
        return sensors.size() == 1 && sensors.begin()->first == sensor->uuid();
    }
    /// Whether the list names other sensors than those watched (in any order).
    [[nodiscard]] bool differs(Buffer<T*> const& list) const
    {
        if (list.size() != sensors.size())
            return true;
        for (T* const sensor : list)
            if (sensor != nullptr && sensors.find(sensor->uuid()) == sensors.end())
                return true;
        return false;
    }
    [[nodiscard]] ProgressWidget* bar(T const* sensor) const
    {
        if (sensor == nullptr)
            return nullptr;
        auto const found = bars.find(sensor->uuid());
        return found == bars.end() ? nullptr : found->second;
    }
    /// Lays the bars out in the sensors' order; a watched sensor without a bar throws std::out_of_range.
    void layOut()
    {
        Buffer<QWidget*> in_order;
        for (auto const& [id, sensor] : sensors)
            in_order.add(bars.at(id));
        LayOutSensorBars(grid, in_order, column_count);
    }

    Dictionary<UUID, QPointer<T>> sensors;
    Dictionary<UUID, ProgressWidget*> bars;
    QWidget* popup;
    QGridLayout* grid;
    unsigned column_count = 2;

  private:
    Watch m_watch;
};
} // namespace KALTO
