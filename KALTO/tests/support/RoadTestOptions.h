// The options a road test through the main window runs with: desktop mode on a landscape screen, no
// new-project dialog and the initial setup done. Set while the object lives, put back when it goes.
#pragma once

#include "Base/Application/ApplicationResource.h"
#include "KALTO/Startup/WindowOptions.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"
#include "Outside/Widgets/Threads/QTTools.h"

namespace KALTO::Testing
{
class RoadTestOptions
{
  public:
    RoadTestOptions()
        : m_mode(WidgetOptions::widget_mode.value.get()), m_horizontal(QTTools::is_horizontal.get()),
          m_new_dialog(WindowOptions::show_new_project_dialog.value.get()),
          m_finished(ApplicationResource::has_finished_initial_setup.value.get())
    {
        WidgetOptions::widget_mode.value.set(e_desktop);
        QTTools::is_horizontal.set(true);
        WindowOptions::show_new_project_dialog.value.set(false);
        ApplicationResource::has_finished_initial_setup.value.set(true);
    }
    ~RoadTestOptions()
    {
        WidgetOptions::widget_mode.value.set(m_mode);
        QTTools::is_horizontal.set(m_horizontal);
        WindowOptions::show_new_project_dialog.value.set(m_new_dialog);
        ApplicationResource::has_finished_initial_setup.value.set(m_finished);
    }
    RoadTestOptions(RoadTestOptions const&) = delete;
    RoadTestOptions& operator=(RoadTestOptions const&) = delete;

  private:
    WidgetMode m_mode;
    bool m_horizontal;
    bool m_new_dialog;
    bool m_finished;
};
} // namespace KALTO::Testing
