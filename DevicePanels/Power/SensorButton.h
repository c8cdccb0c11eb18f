#pragma once
#include "Base/Containers/Buffer.h"
#include "Base/Text/String.h"
#include "Base/Text/TranslatedString.h"
#include "DevicePanels/Power/SensorBarSet.h"
#include "Outside/Hardware/Devices/Device.h"
#include "Outside/Widgets/Buttons/Button.h"
#include "Outside/Widgets/Dialogs/PopupInfo.h"
#include "Outside/Widgets/Threads/QTTools.h"

namespace KALTO
{
class ProgressWidget;

/// A device panel button of sensors of type T (batteries, thermometers): a click shows or hides its pop-up of one
/// bar per watched sensor. Sensors are watched, not owned; every update of any of them calls `updatedSlot`, which
/// redraws all bars. A sensor destroyed while watched is let go with its bar, as removeSensor would.
/// User-interface thread only.
template <class T> class SensorButton : public Button
{
  public:
    /// A null sensor is ignored; with update the bars are redrawn and laid out again.
    void addSensor(T* sensor, bool update)
    {
        if (sensor == nullptr)
            return;
        m_set.add(sensor);
        // Every new bar gets its own cell at once, never one shared with another bar until a later layout.
        if (update)
            refresh();
    }
    void removeSensor(T* sensor, bool update)
    {
        if (sensor != nullptr)
            m_set.remove(sensor);
        if (update)
            refresh();
    }
    void clearSensors(bool update)
    {
        m_set.clear();
        if (update)
            refresh();
    }
    /// Watches this sensor alone; null watches none.
    void setSensor(T* sensor)
    {
        if (sensor == nullptr)
        {
            clearSensors(true);
            return;
        }
        if (m_set.isOnly(sensor))
            return;
        clearSensors(false);
        addSensor(sensor, true);
    }
    /// Watches these sensors; nothing happens when they are the ones watched, in any order.
    void setSensors(Buffer<T*> const& sensors)
    {
        if (!m_set.differs(sensors))
            return;
        clearSensors(false);
        for (T* const sensor : sensors)
            addSensor(sensor, false);
        refresh();
    }
    /// Bars per column; 0 counts as 1.
    void setColumnCount(unsigned count)
    {
        if (count == m_set.column_count)
            return;
        m_set.column_count = count;
        updateLayout();
    }

    [[nodiscard]] QWidget* popup() const { return m_set.popup; }
    /// The bar of a watched sensor; null for another.
    [[nodiscard]] ProgressWidget* bar(T* sensor) const { return m_set.bar(sensor); }

  protected:
    SensorButton(TranslatedString const& title, String const& icon, QWidget* parent)
        : Button(
              title, icon,
              [this](Button*)
              {
                  if (m_set.popup->isVisible())
                      QTTools::HideDialog(m_set.popup, PopupInfo(this));
                  else
                      showPopupMenu(m_set.popup, true);
              },
              parent),
          m_set(
              [this](T* sensor, bool watch)
              {
                  if (watch)
                  {
                      connect(sensor, &Device::onUpdated, this, &SensorButton::updatedSlot);
                      // By then the sensor is gone but for its QObject part: its id is taken now.
                      UUID const id = sensor->uuid();
                      connect(sensor, &QObject::destroyed, this,
                              [this, id]()
                              {
                                  m_set.drop(id);
                                  refresh();
                              });
                  }
                  else
                  {
                      disconnect(sensor, &Device::onUpdated, this, &SensorButton::updatedSlot);
                      disconnect(sensor, &QObject::destroyed, this, nullptr);
                  }
              })
    {
        setButtonState(ButtonState(5));
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }

    /// Redraws the bars and the button from the watched sensors.
    virtual void updatedSlot() = 0;
    void updateLayout() { m_set.layOut(); }

    SensorBarSet<T> m_set;

  private:
    void refresh()
    {
        updatedSlot();
        updateLayout();
    }
};
} // namespace KALTO
