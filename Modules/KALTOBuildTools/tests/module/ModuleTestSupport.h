#pragma once
// Pieces the module's window tests share: still windows, driving the model manager's ticks, adding actions.
#include "KALTO/ModelManager/QTModelManager.h"
#include "Modules/KALTOBuildTools/tests/BuildRunTestSupport.h"
#include "Outside/Design/Options/ViewportOptions.h"
#include "Outside/Widgets/Settings/WidgetOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace KALTO::Testing
{
/// For its lifetime pages and buttons take their places at once (no animation) and no render frame timer
/// runs, so that pictures show them in place; both options come back afterwards.
class StillWindows
{
  public:
    StillWindows()
        : m_animation_scale(WidgetOptions::animation_scale.value.get()),
          m_fps(ViewportOptions::default_render_engine_fps.value.get())
    {
        WidgetOptions::animation_scale.value.set(0.0);
        ViewportOptions::default_render_engine_fps.value.set(0.0);
    }
    ~StillWindows()
    {
        ViewportOptions::default_render_engine_fps.value.set(m_fps);
        WidgetOptions::animation_scale.value.set(m_animation_scale);
    }
    StillWindows(StillWindows const&) = delete;
    StillWindows& operator=(StillWindows const&) = delete;

  private:
    double m_animation_scale;
    double m_fps;
};

/// One update round of the manager, then the pending events.
inline void TickManager(QTModelManager& manager)
{
    manager.requestQTUpdate();
    QApplication::processEvents();
}

/// Ticks until the condition holds or the time is up; returns the condition.
inline bool TickManagerUntil(QTModelManager& manager, std::function<bool()> const& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition())
    {
        if (timer.elapsed() > milliseconds)
            return false;
        TickManager(manager);
        QTest::qWait(5);
    }
    return true;
}

/// A new build action of the kind below the parent, with those parameter values, announced to the manager.
inline Model AddBuildAction(QTModelManager& manager, Model const& parent, BuildAction kind,
                            std::initializer_list<std::pair<char const*, std::string>> values = {})
{
    WLock const lock = manager.writeLock();
    Model const model = NewBuildAction(parent, kind, values);
    manager.addModel(model);
    return model;
}
} // namespace KALTO::Testing
