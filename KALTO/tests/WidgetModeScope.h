#pragma once

#include "Outside/Widgets/Settings/WidgetOptions.h"

namespace KALTO::Testing
{
/// Sets the widget mode and gives back the one it found when it goes.
class WidgetModeScope
{
  public:
    explicit WidgetModeScope(WidgetMode mode) : m_old(WidgetOptions::widget_mode.value.get())
    {
        WidgetOptions::widget_mode.value.set(mode);
    }
    WidgetModeScope(WidgetModeScope const&) = delete;
    WidgetModeScope& operator=(WidgetModeScope const&) = delete;
    ~WidgetModeScope() { WidgetOptions::widget_mode.value.set(m_old); }

  private:
    WidgetMode m_old;
};
} // namespace KALTO::Testing
